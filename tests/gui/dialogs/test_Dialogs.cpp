/*
 * Drives the favourite, settings and About dialogs through their real widgets, found by object
 * name, and checks what they show, store and refuse. A test first queues an action with WhenModal
 * and then opens the dialog; the action runs inside the dialog's own event loop, copies what it
 * sees into the test's local variables and closes the dialog. The checks mostly follow once the
 * dialog has returned. init gives every run a new favourite form and empties the shared message
 * recorder, while tests that need the main window or a settings file make their own TProgramDir.
 */
#include "GuiTest.h"

#include "VersionRecord.h"
#include "core/settings/uConfig.h"
#include "platform/text/Catalog.h"
#include "platform/system/ProgramPaths.h"
#include "platform/text/TimeText.h"
#include "gui/dialogs/uAboutForm.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QAbstractItemModel>
#include <QCompleter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QTimeEdit>
#include <numeric>

using namespace Qt::StringLiterals;

// Takes the place of the web browser: registered with QDesktopServices, it receives the addresses
// the About dialog opens and keeps them in order. It has to be a QObject with a real slot, because
// the handler is looked up by object and method name.
class TUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public slots:
    // Called by its name "Open" at run time; after a rename the registration in aboutDialog would
    // still compile but no longer reach it.
    void Open(const QUrl& aUrl) { Urls.append(aUrl); }
};

// aWidget drawn at aScale device pixels per pixel.
QImage Render(QWidget* aWidget, qreal aScale)
{
    // The size is scaled before it is rounded: a 13 pixel wide widget at 1.5 gives 19.5 and so an
    // image 20 device pixels wide.
    QImage image((QSizeF(aWidget->size()) * aScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the drawing, so that the painter keeps working in widget pixels and the style
    // draws for the real scale instead of a small picture being enlarged.
    image.setDevicePixelRatio(aScale);
    // A new QImage holds undefined pixels. Black also makes sure that spots the widget leaves
    // unpainted are not counted as light.
    image.fill(Qt::black);
    aWidget->render(&image);
    return image;
}

// For each row of device pixels inside aRect (in widget pixels) that has
// any, how many are at least as light as aLevel in every channel.
QList<int> LightRows(const QImage& aImage, const QRect& aRect, int aLevel)
{
    const qreal scale = aImage.devicePixelRatio();
    // From widget pixels to device pixels: a rectangle at (2, 3) of 13 by 13 becomes, at scale 2,
    // one at (4, 6) of 26 by 26.
    const QRect device = QRectF(QPointF(aRect.topLeft()) * scale, QSizeF(aRect.size()) * scale).toRect();
    QList<int> rows;
    // QRect::bottom() and right() are the last pixel inside, not one past it, hence <= in both
    // loops: a top of 6 and a height of 26 give the rows 6 to 31.
    for (int y = device.top(); y <= device.bottom(); ++y) {
        int count = 0;
        for (int x = device.left(); x <= device.right(); ++x) {
            const QRgb c = aImage.pixel(x, y);
            // The comparison adds 1 or 0. All three channels must reach the level, so a strong
            // colour such as (255, 120, 0) does not count as light at 180.
            count += qRed(c) >= aLevel && qGreen(c) >= aLevel && qBlue(c) >= aLevel;
        }
        // Rows without a light pixel are left out, so first() and last() are the top and bottom
        // rows of the mark itself, wherever it sits in the rectangle.
        if (count > 0)
            rows.append(count);
    }
    return rows;
}

// The sum over the rows of LightRows, 0 when nothing in the rectangle is light enough.
int LightPixels(const QImage& aImage, const QRect& aRect, int aLevel)
{
    const QList<int> rows = LightRows(aImage, aRect, aLevel);
    return std::accumulate(rows.begin(), rows.end(), 0);
}

// The favourite dialog on its own, the settings dialog and the About dialog
// as the main window opens them.
class TestDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFavForm> FFavForm;

    // Finds a child at any depth by object name and class; a derived class matches too. A wrong
    // name ends the whole run through qFatal, so callers use the result without a null check.
    template <typename T> static T* Child(QWidget* aParent, const char* aName)
    {
        T* child = aParent->findChild<T*>(QString::fromLatin1(aName));
        if (!child)
            qFatal("no child %s", aName);
        return child;
    }

    // Shows the favourite dialog for aItem, runs aAction in it and returns the result.
    int ShowFavourite(TRouzelFavouriteItem& aItem, std::function<void(QDialog*)> aAction)
    {
        // The form is given a pointer and OK writes through it, so aItem has to live until exec()
        // has returned.
        FFavForm->SetFavourite(&aItem);
        // Queued before exec() blocks, since nothing after exec() runs while the dialog is open.
        // aAction is copied into the lambda; what the action itself captures by reference stays
        // valid, because the caller waits in here. The action has to close the dialog, or exec()
        // does not return.
        WhenModal([aAction](QDialog* aDialog) {
            if (aDialog)
                aAction(aDialog);
        });
        return FFavForm->exec();
    }

    // Opens the settings dialog from aMainform's menu and runs aAction in it.
    static void ShowSettings(QWidget& aMainform, std::function<void(QDialog*)> aAction)
    {
        WhenModal([aAction](QDialog* aDialog) {
            if (aDialog)
                aAction(aDialog);
        });
        // trigger() comes back after the settings dialog has closed, so a caller can check the
        // stored values right after ShowSettings.
        Child<QAction>(&aMainform, "Settings2")->trigger();
    }

private slots:
    void init()
    {
        // QtTest calls init and cleanup around each data row as well, so a row does not inherit
        // field texts, group choices or a favourite from the row before.
        FFavForm = std::make_unique<TFavForm>();
        // The recorder is one static object for the whole program; errors left in it would be
        // counted against the next test.
        Boxes().Clear();
    }
    void cleanup() { FFavForm.reset(); }

    void favouriteDialogShowsANewFavourite()
    {
        TRouzelFavouriteItem item;
        QString name, mac, timeText, title;
        // Both start as the opposite of what is expected, so the test fails if the action never
        // ran. Other tests here choose their starting values in the same way.
        bool start = true, schedule = true;
        QSize size;
        QStringList own;
        ShowFavourite(item, [&](QDialog* d) {
            title = d->windowTitle();
            size = d->size();
            name = Child<QLineEdit>(d, "EditBeschreibung")->text();
            mac = Child<TMacEdit>(d, "MaskEditMAC")->Text();
            start = Child<QCheckBox>(d, "CheckBoxSendOnStartup")->isChecked();
            schedule = Child<QCheckBox>(d, "CheckBoxSendOnSchedule")->isChecked();
            timeText = Child<QTimeEdit>(d, "JvTimeEditSchedule")->text();
            // Empty host, port and password fields stand for a favourite that has no destination
            // or password of its own.
            own = {Child<QLineEdit>(d, "EditHost")->text(), Child<QLineEdit>(d, "EditPort")->text(),
                   Child<QLineEdit>(d, "EditPassword")->text()};
            d->reject();
        });
        QCOMPARE(own, QStringList({QString(), QString(), QString()}));
        QCOMPARE(title, QStringLiteral("Favourite"));
        // grown for the host, port, password, address, relay, shutdown, groups and packet count
        QCOMPARE(size, QSize(257, 411));
        QCOMPARE(name, QString());
        QCOMPARE(mac, QStringLiteral("00:00:00:00:00:00"));
        QVERIFY(!start);
        QVERIFY(!schedule);
        QCOMPARE(timeText, QStringLiteral("00:00"));
    }

    void favouriteDialogWritesOnOk()
    {
        TRouzelFavouriteItem item(QStringLiteral("Old"));
        // Seconds are possible only from a hand-edited file; OK keeps whole minutes.
        item.SetSchedule(TimeToFraction(QTime(7, 30, 45)));
        item.SetAddress(QStringLiteral("192.168.1.20"));
        QString timeText, address;
        const int result = ShowFavourite(item, [&](QDialog* d) {
            timeText = Child<QTimeEdit>(d, "JvTimeEditSchedule")->text();
            Child<QLineEdit>(d, "EditBeschreibung")->clear();
            auto* mac = Child<TMacEdit>(d, "MaskEditMAC");
            // The field already holds the zero address. With the cursor at 0 the twelve digits
            // overwrite it, and the colons come from the mask: aabbccddeeff is read back as
            // AA:BB:CC:DD:EE:FF.
            mac->setFocus();
            mac->setCursorPosition(0);
            QTest::keyClicks(mac, QStringLiteral("aabbccddeeff"));
            Child<QCheckBox>(d, "CheckBoxSendOnStartup")->setChecked(true);
            // Read before the next line replaces it, to show that the stored address was put into
            // the field.
            address = Child<QLineEdit>(d, "EditAddress")->text();
            Child<QLineEdit>(d, "EditAddress")->setText(QStringLiteral(" office.lan "));
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(timeText, QStringLiteral("07:30"));
        QCOMPARE(item.Name(), QString()); // an empty name is accepted
        QCOMPARE(item.MAC(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
        QVERIFY(item.SendOnStart());
        QVERIFY(!item.SendOnSchedule());
        // The 45 seconds are gone: the field shows 07:30, and OK stores what the field holds
        // rather than the old value.
        QCOMPARE(item.Schedule(), TimeToFraction(QTime(7, 30)));
        QCOMPARE(address, QStringLiteral("192.168.1.20"));
        QCOMPARE(item.Address(), QStringLiteral("office.lan"));
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // The favourite's own destination and SecureOn password: shown, written on
    // OK, and a malformed one refused before anything is written.
    void favouriteDialogOwnDestination_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("all set") << " 192.168.7.255 "
                                 << "4000"
                                 << "01:02:03:04:05:06"
                                 << "";
        // A dotted IPv4 address is the other way to write a 4-byte password, and a leading $ marks
        // a hexadecimal port.
        QTest::newRow("password as IPv4, hex port") << "pc.example"
                                                    << "$10"
                                                    << "10.0.0.1"
                                                    << "";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "";
        // Written without the full stop, which the error box adds; the test appends it when
        // comparing.
        const QString password =
            QStringLiteral("SecureOn password must be 4 or 6 bytes as hexadecimal pairs separated by ':' or '-' "
                           "(01:23:45:67:89:AB), or 4 bytes as an IPv4 address");
        // Five well-formed pairs: the digits are right, but the count is neither 4 nor 6.
        QTest::newRow("5-byte password") << ""
                                         << ""
                                         << "01:02:03:04:05" << password;
        // The count of four groups is right here, and only the x in the last pair is wrong.
        QTest::newRow("password not hex") << ""
                                          << ""
                                          << "01:02:03:0x" << password;
        const QString port = QStringLiteral("Port must be a number from 0 to 65535, or empty");
        // One above the highest port, 65535.
        QTest::newRow("port too high") << ""
                                       << "65536"
                                       << "" << port;
        QTest::newRow("port not a number") << ""
                                           << "nine"
                                           << "" << port;
    }
    // The machine's address: an IP address or a host name; "abc" is neither
    // (one label that does not resolve) and is refused before anything is written.
    void favouriteDialogMachineAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("IPv4") << " 10.0.0.3 " << true;
        QTest::newRow("host name") << "office.lan" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("abc") << "abc" << false;
        // It has dots like office.lan, yet is refused: three numbers are not a full IPv4 address
        // and are not taken as a host name either.
        QTest::newRow("1.2.3") << "1.2.3" << false;
    }
    void favouriteDialogMachineAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        TRouzelFavouriteItem item(QStringLiteral("Old"));
        // A known address beforehand, so that a refusal can be seen to leave it alone.
        item.SetAddress(QStringLiteral("10.0.0.9"));
        bool stillOpen = false;
        ShowFavourite(item, [&](QDialog* d) {
            // A valid change next to the address under test. If the fields were written one by one
            // before all were checked, the name would be New even after a refusal.
            Child<QLineEdit>(d, "EditBeschreibung")->setText(QStringLiteral("New"));
            Child<QLineEdit>(d, "EditAddress")->setText(address);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
            // The click runs the whole OK handler before it returns, so the dialog is already
            // hidden here if the entry was accepted. After a refusal it is still open and has to
            // be closed by hand to end its event loop.
            stillOpen = d->isVisible();
            if (stillOpen)
                d->close();
        });
        QCOMPARE(stillOpen, !accepted);
        if (accepted) {
            QVERIFY(Boxes().Errors.isEmpty());
            QCOMPARE(item.Address(), address.trimmed());
            return;
        }
        // The message names the address as typed, followed by the full stop.
        QCOMPARE(Boxes().Errors,
                 QStringList{QStringLiteral("The machine's address must be an IP address or a host name: ") + address +
                             u'.'});
        QCOMPARE(item.Name(), QStringLiteral("Old"));
        QCOMPARE(item.Address(), QStringLiteral("10.0.0.9"));
    }

    // The dialog's refusals speak the language chosen.
    void refusalsAreTranslated_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("german");
        QTest::newRow("port") << "EditPort"
                              << "70000"
                              << "Der Port muss eine Zahl von 0 bis 65535 sein oder leer bleiben.";
        QTest::newRow("password") << "EditPassword"
                                  << "01:02"
                                  << "Das SecureOn-Passwort muss aus 4 oder 6 Bytes als Hexadezimalpaaren mit ':' "
                                     "oder '-' dazwischen (01:23:45:67:89:AB) oder aus 4 Bytes als IPv4-Adresse "
                                     "bestehen.";
        QTest::newRow("address") << "EditAddress"
                                 << "abc"
                                 << "Die Adresse des Rechners muss eine IP-Adresse oder ein Rechnername sein: abc.";
    }
    void refusalsAreTranslated()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, german);
        // Language and catalog directory belong to the whole program, not to the dialog, so the
        // old directory is kept for putting back.
        const QString directory = CatalogDirectory();
        // ROUZEL_BUILD_LOCALE is a path set by the build, so the German texts come from the
        // catalogs of the build tree.
        SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
        UseLanguage(QStringLiteral("de"));
        TRouzelFavouriteItem item(QStringLiteral("Old"));
        ShowFavourite(item, [&](QDialog* d) {
            Child<QLineEdit>(d, field.toLatin1().constData())->setText(text);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
            // No look at isVisible() first: every row holds a refused entry, so the dialog is
            // expected to be open still.
            d->close();
        });
        // Put back before the check, because a failed QCOMPARE leaves the function at once and the
        // tests after this one would run in German.
        UseLanguage(QStringLiteral("en"));
        SetCatalogDirectory(directory);
        QCOMPARE(Boxes().Errors, QStringList{german});
    }

    void favouriteDialogOwnDestination()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, error);
        TRouzelFavouriteItem item(QStringLiteral("Old"));
        // All three values are filled in beforehand, so the row with empty texts also shows that
        // OK can clear the host and the password.
        item.SetHost(QStringLiteral("10.0.0.255"));
        item.SetPort(7);
        item.SetPassword(QStringLiteral("aa-bb-cc-dd"));
        QStringList shown;
        bool stillOpen = false;
        bool masked = false;
        ShowFavourite(item, [&](QDialog* d) {
            auto* passwordField = Child<QLineEdit>(d, "EditPassword");
            shown = {Child<QLineEdit>(d, "EditHost")->text(), Child<QLineEdit>(d, "EditPort")->text(),
                     passwordField->text()};
            // text() returns the real password whatever the echo mode, so the masking has to be
            // checked on its own.
            masked = passwordField->echoMode() != QLineEdit::Normal;
            Child<QLineEdit>(d, "EditBeschreibung")->setText(QStringLiteral("New"));
            Child<QLineEdit>(d, "EditHost")->setText(host);
            Child<QLineEdit>(d, "EditPort")->setText(port);
            passwordField->setText(password);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
            stillOpen = d->isVisible();
            if (stillOpen)
                d->close();
        });
        // The fields show the stored values as they are, the password with its hyphens and in
        // lower case.
        QCOMPARE(shown, QStringList({u"10.0.0.255"_s, u"7"_s, u"aa-bb-cc-dd"_s}));
        QVERIFY(masked);
        if (!error.isEmpty()) {
            QVERIFY(stillOpen);
            QCOMPARE(Boxes().Errors, QStringList{error + u'.'}); // the error box adds the full stop
            // Name, host, port and password are all compared, because a refusal over one field
            // must leave every one of them as it was.
            QCOMPARE(item.Name(), QStringLiteral("Old"));
            QCOMPARE(item.Host(), QStringLiteral("10.0.0.255"));
            QCOMPARE(item.Port(), std::optional<quint16>(7));
            QCOMPARE(item.Password(), QStringLiteral("aa-bb-cc-dd"));
            return;
        }
        QVERIFY(!stillOpen);
        QVERIFY(Boxes().Errors.isEmpty());
        QCOMPARE(item.Name(), QStringLiteral("New"));
        QCOMPARE(item.Host(), host.trimmed());
        // The expected port comes from the same CheckPort that reads such texts, so this checks
        // that the dialog stores its result. It does not test the parsing of $10 itself.
        QCOMPARE(item.Port(), TRouzelFavouriteItem::CheckPort(port));
        QCOMPARE(item.Password(), password);
    }

    // Relay and shutdown: shown, written on OK, and a value ssh could take
    // for an option or split refused before anything is written.
    void favouriteDialogRelayAndShutdown_data()
    {
        QTest::addColumn<QString>("relay");
        QTest::addColumn<QString>("shutdown");
        QTest::addColumn<bool>("accepted");
        // Only the relay has blanks around it, which is why it is compared trimmed below and the
        // shutdown target as it is.
        QTest::newRow("set") << " pi@gateway "
                             << "ssh://admin@office:2222" << true;
        QTest::newRow("empty") << ""
                               << "" << true;
        QTest::newRow("option") << "-oProxyCommand=id"
                                << "" << false;
        QTest::newRow("space") << "pi@gateway id"
                               << "" << false;
        QTest::newRow("semicolon") << ""
                                   << "office;id" << false;
    }
    void favouriteDialogRelayAndShutdown()
    {
        QFETCH(QString, relay);
        QFETCH(QString, shutdown);
        QFETCH(bool, accepted);
        TRouzelFavouriteItem item(QStringLiteral("Old"));
        // Old values that differ from those of every row, so that kept and overwritten can be told
        // apart.
        item.SetRelay(QStringLiteral("nas"));
        item.SetShutdown(QStringLiteral("root@old"));
        item.SetShutdownCommand(QStringLiteral("systemctl suspend"));
        QStringList shown;
        bool stillOpen = false;
        ShowFavourite(item, [&](QDialog* d) {
            shown = {Child<QLineEdit>(d, "EditRelay")->text(), Child<QLineEdit>(d, "EditShutdown")->text(),
                     Child<QLineEdit>(d, "EditShutdownCommand")->text()};
            Child<QLineEdit>(d, "EditRelay")->setText(relay);
            Child<QLineEdit>(d, "EditShutdown")->setText(shutdown);
            // The command is free text: its inner blanks and slashes must survive, and only the
            // blanks at both ends go.
            Child<QLineEdit>(d, "EditShutdownCommand")->setText(QStringLiteral(" shutdown /s /t 0 "));
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
            stillOpen = d->isVisible();
            if (stillOpen)
                d->close();
        });
        QCOMPARE(shown, QStringList({u"nas"_s, u"root@old"_s, u"systemctl suspend"_s}));
        if (!accepted) {
            QVERIFY(stillOpen);
            QCOMPARE(Boxes().Errors.size(), 1);
            // Only the shared part of the message is compared, so that one check serves the relay
            // rows and the shutdown row.
            QVERIFY(Boxes().Errors.first().contains(QStringLiteral("must be an ssh destination")));
            QCOMPARE(item.Relay(), QStringLiteral("nas"));
            QCOMPARE(item.Shutdown(), QStringLiteral("root@old"));
            // The new command was valid, but it must not be stored when the relay or the shutdown
            // target beside it is refused.
            QCOMPARE(item.ShutdownCommand(), QStringLiteral("systemctl suspend"));
            return;
        }
        QVERIFY(!stillOpen);
        QCOMPARE(item.Relay(), relay.trimmed());
        QCOMPARE(item.Shutdown(), shutdown);
        QCOMPARE(item.ShutdownCommand(), QStringLiteral("shutdown /s /t 0"));
    }

    // Enter from a field presses nothing; Escape cancels, as the title bar's
    // close button does, from any field, the MAC field too.
    void enterPressesNothingEscapeCancels_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::newRow("favourite, name") << "favourite"
                                         << "EditBeschreibung";
        QTest::newRow("favourite, MAC") << "favourite"
                                        << "MaskEditMAC";
        QTest::newRow("settings, host") << "settings"
                                        << "EditHost";
        QTest::newRow("settings, bound IP") << "settings"
                                            << "EditBoundIp";
    }
    void enterPressesNothingEscapeCancels()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        TProgramDir dir;
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        TRouzelFavouriteItem item(QStringLiteral("Kept"));
        bool openAfterEnter = false, openAfterEscape = true;
        const auto action = [&](QDialog* d) {
            auto* widget = Child<QWidget>(d, field.toLatin1().constData());
            // A combo box hands typing to the line edit inside it, so the focus and the keys have
            // to go there.
            if (auto* combo = qobject_cast<QComboBox*>(widget))
                widget = combo->lineEdit();
            // Gives Escape something to throw away. The MAC field is left out, as "Typed" does not
            // fit its mask.
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !qobject_cast<TMacEdit*>(edit))
                edit->setText(QStringLiteral("Typed"));
            // A button that had the focus does not become the target of Enter.
            Child<QPushButton>(d, "ButtonOk")->setFocus();
            widget->setFocus();
            QTest::keyClick(widget, Qt::Key_Return);
            // Read between the two keys, because once Escape has closed the dialog nobody could
            // tell which key did it.
            openAfterEnter = d->isVisible();
            QTest::keyClick(widget, Qt::Key_Escape);
            openAfterEscape = d->isVisible();
            // Ends the event loop even if Escape did not, so that the test fails in its checks
            // instead of hanging.
            if (openAfterEscape)
                d->close();
        };
        int result = -1;
        if (dialog == u"favourite") {
            result = ShowFavourite(item, action);
        } else {
            ShowSettings(*mainform, action);
            // ShowSettings returns nothing, but the settings dialog belongs to the main window and
            // outlives its closing, so its result can still be asked for.
            result = Child<QDialog>(mainform.get(), "TFormSettings")->result();
        }
        QVERIFY(openAfterEnter);
        QVERIFY(!openAfterEscape);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(item.Name(), QStringLiteral("Kept"));
        // The directory starts out empty; a settings.ini in it would mean that a cancelled dialog
        // had saved.
        QVERIFY(!dir.Exists("settings.ini"));
    }

    // Enter on a focused button clicks it, in every dialog.
    void enterOnAFocusedButtonClicksIt_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result"); // -1: the dialog stays open
        // The rows use both keys: Key_Return is the one on the main keyboard, Key_Enter the one on
        // the keypad.
        QTest::newRow("favourite, Ok") << "favourite"
                                       << "ButtonOk" << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("favourite, Cancel") << "favourite"
                                           << "ButtonAbbrechen" << int(Qt::Key_Enter) << int(QDialog::Rejected);
        QTest::newRow("settings, Ok") << "settings"
                                      << "ButtonOk" << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("settings, Cancel") << "settings"
                                          << "ButtonAbbrechen" << int(Qt::Key_Return) << int(QDialog::Rejected);
        QTest::newRow("settings, Defaults") << "settings"
                                            << "ButtonDefaults" << int(Qt::Key_Return) << -1;
        // OK in the About dialog closes it with Rejected; there is nothing to accept.
        QTest::newRow("About, OK") << "about"
                                   << "bOk" << int(Qt::Key_Return) << int(QDialog::Rejected);
    }
    void enterOnAFocusedButtonClicksIt()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, result);
        TProgramDir dir;
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        bool ran = false, open = false;
        int closedWith = -1;
        QString host;
        WhenModal([&](QDialog* d) {
            if (!d)
                return;
            // Stays false if no dialog came up, which the values compared below might not show.
            ran = true;
            auto* pushButton = Child<QPushButton>(d, button.toLatin1().constData());
            // findChild and not Child: of the three dialogs About is without a host field, and
            // Child would end the program over it.
            auto* hostField = d->findChild<QLineEdit*>(QStringLiteral("EditHost"));
            if (hostField)
                hostField->setText(QStringLiteral("10.0.0.9"));
            pushButton->setFocus();
            QTest::keyClick(pushButton, Qt::Key(key));
            open = d->isVisible();
            // Asked while the dialog still exists, because the About dialog is deleted once it has
            // closed. An open dialog reports -1, which none of the results used here equals.
            closedWith = open ? -1 : d->result();
            if (hostField)
                host = hostField->text();
            if (open)
                d->close();
        });
        TRouzelFavouriteItem item(QStringLiteral("Kept"));
        if (dialog == u"favourite") {
            FFavForm->SetFavourite(&item);
            FFavForm->exec();
        } else {
            // Settings2 and About1 are the object names of the menu actions; both open their
            // dialog as a modal one, and trigger() waits for it to close.
            Child<QAction>(mainform.get(), dialog == u"settings" ? "Settings2" : "About1")->trigger();
        }
        QVERIFY(ran);
        QCOMPARE(closedWith, result);
        if (button == u"ButtonDefaults")
            QCOMPARE(host, QStringLiteral("255.255.255.255"));
    }

    // The style draws a tick in a checked box and arrows on the time field's
    // buttons, as light marks on the darker controls, at every scale.
    void checkBoxAndTimeFieldMarks_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    void checkBoxAndTimeFieldMarks()
    {
        QFETCH(qreal, scale);
        TRouzelFavouriteItem item(QStringLiteral("Marks"));
        item.SetSendOnStart(true);
        item.SetSchedule(TimeToFraction(QTime(7, 30)));
        int checkedTick = -1, uncheckedTick = -1;
        QList<int> upArrow, downArrow;
        ShowFavourite(item, [&](QDialog* d) {
            const auto tick = [scale](QCheckBox* aBox) {
                QStyleOptionButton option;
                // initFrom copies the widget's rectangle, state and palette into the option; the
                // style needs these to tell where it places the box inside the widget.
                option.initFrom(aBox);
                const QRect indicator = aBox->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, aBox);
                // Only the indicator's rectangle is counted, so the light letters of the label
                // beside it do not pass for a tick.
                return LightPixels(Render(aBox, scale), indicator, 200);
            };
            checkedTick = tick(Child<QCheckBox>(d, "CheckBoxSendOnStartup"));
            uncheckedTick = tick(Child<QCheckBox>(d, "CheckBoxSendOnSchedule"));
            auto* time = Child<QTimeEdit>(d, "JvTimeEditSchedule");
            QStyleOptionSpinBox option;
            option.initFrom(time);
            // The style works out the places of the two buttons from the option, so it has to be
            // told that they and the frame are there.
            option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
            option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            const QImage image = Render(time, scale);
            // The same picture serves both arrows, each measured inside the rectangle of its own
            // button. The row counts are kept instead of their sum, because the direction of an
            // arrow shows in how they change.
            upArrow = LightRows(
                image, time->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, time), 180);
            downArrow = LightRows(
                image, time->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, time), 180);
            d->close();
        });
        // 4, 6 and 8 light pixels at the scales 1, 1.5 and 2. This is a low bar: a real tick grows
        // with the square of the scale.
        const int least = qRound(4 * scale);
        // Faults are collected, not checked one by one, so a failing run reports the tick and both
        // arrows together with their counts.
        QStringList wrong;
        if (checkedTick < least)
            wrong.append(QStringLiteral("no tick in the checked box (%1)").arg(checkedTick));
        // Not a single light pixel is allowed here. The starting value -1 is reported too, should
        // the action never have run.
        if (uncheckedTick != 0)
            wrong.append(QStringLiteral("a tick in the unchecked box (%1)").arg(uncheckedTick));
        // An arrow narrows to its point; a plain rectangle does not.
        const auto rows = [](const QList<int>& aRows) {
            QStringList counts;
            for (int n : aRows)
                counts.append(QString::number(n));
            return counts.join(u' ');
        };
        // Rows run from top to bottom, so an up arrow widens, as in 2 4 6. The size is tested
        // first because first() and last() must not be called on an empty list.
        if (upArrow.size() < 2 || upArrow.first() >= upArrow.last())
            wrong.append(QStringLiteral("no up arrow (%1)").arg(rows(upArrow)));
        // The mirror case: a down arrow starts wide and ends in its point, as in 6 4 2.
        if (downArrow.size() < 2 || downArrow.first() <= downArrow.last())
            wrong.append(QStringLiteral("no down arrow (%1)").arg(rows(downArrow)));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    // Tab goes through the controls as they stand, row by row from the top
    // and left to right in a row, so Ok and Cancel come last.
    void tabOrderFollowsTheLayout_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("favourite") << u"favourite"_s
                                   << QStringList{u"EditBeschreibung"_s,
                                                  u"MaskEditMAC"_s,
                                                  u"CheckBoxSendOnStartup"_s,
                                                  u"CheckBoxSendOnSchedule"_s,
                                                  u"JvTimeEditSchedule"_s,
                                                  u"EditHost"_s,
                                                  u"EditPort"_s,
                                                  u"EditPassword"_s,
                                                  u"EditAddress"_s,
                                                  u"EditRelay"_s,
                                                  u"EditShutdown"_s,
                                                  u"EditShutdownCommand"_s,
                                                  u"EditGroups"_s,
                                                  u"SpinRepeat"_s,
                                                  u"ButtonOk"_s,
                                                  u"ButtonAbbrechen"_s};
        QTest::newRow("settings") << u"settings"_s << QStringList{u"EditBoundIp"_s,
                                                                  u"EditHost"_s,
                                                                  u"EditPort"_s,
                                                                  u"ButtonDefaults"_s,
                                                                  u"CheckBoxAllInterfaces"_s,
                                                                  u"CheckBoxTray"_s,
                                                                  u"CheckBoxNotify"_s,
                                                                  u"CheckBoxAutostart"_s,
                                                                  u"SpinRepeat"_s,
                                                                  u"SpinRepeatInterval"_s,
                                                                  u"ButtonOk"_s,
                                                                  u"ButtonAbbrechen"_s};
    }
    void tabOrderFollowsTheLayout()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, controls);
        // Owns the settings dialog for this test only. The favourite form belongs to the fixture,
        // so d is a plain pointer to whichever of the two is used.
        std::unique_ptr<QDialog> settings;
        QDialog* d = FFavForm.get();
        if (dialog == u"settings") {
            settings = std::make_unique<TFormSettings>();
            d = settings.get();
        }
        // The controls that take Tab, in the order they stand.
        QList<QWidget*> placed;
        // The dialogs are not shown here, so isVisible() would be false for every control;
        // isHidden() is true only for one hidden on its own. Direct children only, because spin
        // boxes and combo boxes have a line edit inside that is not a control of its own.
        for (QWidget* w : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() && !w->isHidden())
                placed.append(w);
        // Two controls share a row only if their top edges are equal to the pixel. One set a pixel
        // lower than its neighbour sorts behind the whole row, even if it stands further left.
        std::stable_sort(placed.begin(), placed.end(), [](const QWidget* a, const QWidget* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        QStringList byPlace;
        for (const QWidget* w : placed)
            byPlace.append(w->objectName());
        // First the places against the list, then the focus chain against the same list. When a
        // control is added or moved, this check tells whether the layout or the tab order is what
        // differs.
        QCOMPARE(byPlace, controls);

        QStringList order;
        QWidget* first = Child<QWidget>(d, qPrintable(controls.first()));
        QWidget* w = first;
        // The focus chain is a ring through all the widgets of the window, so the walk ends when
        // it is back at the first control. Labels and inner editors are part of it and are
        // skipped, as their names are not in the list.
        do {
            if (controls.contains(w->objectName()) && !order.contains(w->objectName()))
                order.append(w->objectName());
            w = w->nextInFocusChain();
        } while (w != first);
        QCOMPARE(order, controls);
    }

    // Groups and repeated packets: the favourite dialog shows and writes the
    // groups (offering the other favourites' groups for the part typed) and
    // its own packet count, 0 standing for "as settings".
    void favouriteDialogGroupsAndRepeat()
    {
        TRouzelFavouriteItem item(QStringLiteral("Lab PC"));
        item.SetGroups({QStringLiteral("lab"), QStringLiteral("Office")});
        // What the completer can offer; basement is in no group of this favourite.
        FFavForm->SetGroupChoices({QStringLiteral("basement"), QStringLiteral("lab"), QStringLiteral("Office")});
        QString groups, special;
        int repeat = -1;
        QStringList offered;
        const int result = ShowFavourite(item, [&](QDialog* d) {
            auto* field = Child<QLineEdit>(d, "EditGroups");
            groups = field->text();
            auto* spin = Child<QSpinBox>(d, "SpinRepeat");
            repeat = spin->value();
            // At 0 the spin box shows words instead of a number, so both value() and text() are
            // read.
            special = spin->text();
            field->setFocus();
            field->clear();
            // Real key presses, because setText() does not start the completer.
            QTest::keyClicks(field, QStringLiteral("lab, b"));
            // The entries that match the text typed so far. Each is the whole line, "lab,
            // basement", not just the group: a completer replaces all of the field's text, so
            // "basement" alone would lose the lab typed before it.
            QAbstractItemModel* model = field->completer()->completionModel();
            for (int row = 0; row < model->rowCount(); ++row)
                offered.append(model->index(row, 0).data().toString());
            // Tests the clean-up on OK: blanks around a name go, the empty name between the two
            // commas is dropped, and LAB counts as lab again, leaving lab and basement.
            field->setText(QStringLiteral(" lab ,, basement, LAB "));
            spin->setValue(4);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(groups, QStringLiteral("lab, Office"));
        QCOMPARE(repeat, 0);
        QCOMPARE(special, QStringLiteral("as settings"));
        QCOMPARE(offered, QStringList{QStringLiteral("lab, basement")});
        QCOMPARE(item.Groups(), (QStringList{QStringLiteral("lab"), QStringLiteral("basement")}));
        QCOMPARE(item.Repeat(), std::optional<int>(4));

        // A second round on the same favourite, which now has groups and a count, to show that
        // both can be taken away again.
        ShowFavourite(item, [&](QDialog* d) {
            Child<QSpinBox>(d, "SpinRepeat")->setValue(0);
            Child<QLineEdit>(d, "EditGroups")->clear();
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        // 0 in the field is stored as no value at all, not as the number 0.
        QCOMPARE(item.Repeat(), std::nullopt);
        QVERIFY(item.Groups().isEmpty());
    }

    void favouriteDialogRefusesAnIncompleteMac()
    {
        TRouzelFavouriteItem item;
        bool stillOpen = false;
        ShowFavourite(item, [&](QDialog* d) {
            auto* mac = Child<TMacEdit>(d, "MaskEditMAC");
            mac->setFocus();
            mac->setCursorPosition(0);
            QTest::keyClicks(mac, QStringLiteral("0011"));
            mac->SetText(mac->displayText()); // the same text: still edited
            // The field begins 00:11:, so position 6 is just behind the second colon. Backspace
            // steps back over the colon at 5 and empties the digit at 4, which leaves the address
            // incomplete.
            mac->setCursorPosition(6);
            QTest::keyClick(mac, Qt::Key_Backspace);
            // Sent through the window and not straight to the button, since the press has to pass
            // the focus guard, as a user's click does.
            ClickThroughWindow(Child<QPushButton>(d, "ButtonOk"));
            // Three things in one: the dialog is open, the focus has not moved to the button, and
            // the cursor stands on the gap at position 4.
            stillOpen = d->isVisible() && QApplication::focusWidget() == mac && mac->cursorPosition() == 4;
            d->close();
        });
        QVERIFY(stillOpen);
        QCOMPARE(Boxes().Errors.size(), 1);
        QCOMPARE(Boxes().Errors.first(),
                 QStringLiteral("Ungültiger Eingabewert. Mit der Taste ESC machen Sie die Änderungen rückgängig."));
        // Nothing of the half-typed address has reached the favourite.
        QCOMPARE(item.MAC(), TRouzelFavouriteItem::DefaultMac);
    }

    void settingsDialog_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("stored");
        QTest::newRow("7") << "7" << 7;
        QTest::newRow("blank before") << " 7" << 7;
        // A blank is tolerated before the number but not after it. Text that cannot be read as a
        // number gives the default port 9, without an error.
        QTest::newRow("blank after") << "7 " << 9;
        QTest::newRow("letters") << "abc" << 9;
        QTest::newRow("empty") << "" << 9;
        QTest::newRow("0x hex") << "0x1F" << 31;
        QTest::newRow("$ hex") << "$1F" << 31;
        // Numbers out of range are not refused but cut to 16 bits: 65536 is 0x10000 and leaves 0,
        // and -1 leaves 0xFFFF, that is 65535.
        QTest::newRow("65536") << "65536" << 0;
        QTest::newRow("-1") << "-1" << 65535;
    }
    void settingsDialog()
    {
        QFETCH(QString, port);
        QFETCH(int, stored);
        // No settings file: no send happens here, the dialog only edits.
        TProgramDir dir;
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        auto open = [&mainform](std::function<void(QDialog*)> aAction) { ShowSettings(*mainform, aAction); };

        QStringList shown;
        auto readFields = [&shown](QDialog* d) {
            shown = {Child<QComboBox>(d, "EditBoundIp")->currentText(), Child<QLineEdit>(d, "EditHost")->text(),
                     Child<QLineEdit>(d, "EditPort")->text()};
        };
        // Edits abandoned with Cancel leave the store and the file alone.
        open([&](QDialog* d) {
            readFields(d);
            Child<QLineEdit>(d, "EditHost")->setText(QStringLiteral("10.0.0.9"));
            // Defaults is pressed as well before Cancel, so neither the typed host nor the
            // button's own values may get out of the dialog.
            QTest::mouseClick(Child<QPushButton>(d, "ButtonDefaults"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonAbbrechen"), Qt::LeftButton);
        });
        // Read before any edit: without a settings file the dialog shows an empty bound address,
        // the broadcast address and port 9.
        QCOMPARE(shown, (QStringList{QString(), QStringLiteral("255.255.255.255"), QStringLiteral("9")}));
        QVERIFY(!dir.Exists("settings.ini"));

        open([&](QDialog* d) {
            Child<QComboBox>(d, "EditBoundIp")->setEditText(QStringLiteral("127.0.0.1"));
            Child<QLineEdit>(d, "EditHost")->setText(QStringLiteral(" 10.0.0.9 "));
            Child<QLineEdit>(d, "EditPort")->setText(port);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        TConfig* config = mainform->Session().Config();
        QCOMPARE(config->BoundIp(), QStringLiteral("127.0.0.1"));
        // The blanks around the host are kept here, unlike in the favourite dialog, which trims
        // its host field.
        QCOMPARE(config->Host(), QStringLiteral(" 10.0.0.9 "));
        QCOMPARE(int(config->Port()), stored);
        // A new TConfig reads the file again, so the port is checked both in the running program
        // and on disk.
        QCOMPARE(int(TConfig(dir.File("settings.ini")).Port()), stored);

        // The next opening shows the store; Defaults then OK saves the defaults.
        open([&](QDialog* d) {
            readFields(d);
            // Defaults only fills the fields; it takes the OK after it to store them.
            QTest::mouseClick(Child<QPushButton>(d, "ButtonDefaults"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral(" 10.0.0.9 "), QString::number(stored)}));
        const TConfig saved(dir.File("settings.ini"));
        QCOMPARE(saved.BoundIp(), QString());
        QCOMPARE(saved.Host(), QStringLiteral("255.255.255.255"));
        QCOMPARE(int(saved.Port()), 9);
    }

    // Repeated packets: the settings dialog edits the count and the interval;
    // left at their defaults, an older file keeps its form.
    void settingsDialogRepeat()
    {
        TProgramDir dir;
        // A file from before repeated packets, without keys for the count or the interval.
        const QByteArray older = "[settings]\nlanguage=en\nboundIp=\nhost=10.0.0.1\nport=9\n";
        dir.Write("settings.ini", older);
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        QList<int> shown;
        ShowSettings(*mainform, [&](QDialog* d) {
            shown = {Child<QSpinBox>(d, "SpinRepeat")->value(), Child<QSpinBox>(d, "SpinRepeatInterval")->value()};
            // The port is set to the value it already has, so OK finds nothing that differs.
            Child<QLineEdit>(d, "EditPort")->setText(QStringLiteral("9"));
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        QCOMPARE(shown, (QList<int>{1, 500}));
        // Compared byte for byte: the count 1 and the interval 500 are the defaults, and OK must
        // not add lines for them to the file.
        QCOMPARE(dir.Read("settings.ini"), older);
        ShowSettings(*mainform, [&](QDialog* d) {
            Child<QSpinBox>(d, "SpinRepeat")->setValue(3);
            Child<QSpinBox>(d, "SpinRepeatInterval")->setValue(250);
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        const TConfig saved(dir.File("settings.ini"));
        QCOMPARE(saved.Repeat(), 3);
        QCOMPARE(saved.RepeatInterval(), 250);
        // The session's own settings must follow as well, or the new count would wait for a reload
        // of the file.
        QCOMPARE(mainform->Session().Config()->Repeat(), 3);
    }

    // The bound address is a combo box whose text field a screen reader
    // lands in: that field carries the label's name, in the language shown.
    void boundIpFieldHasAName()
    {
        TProgramDir dir;
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        QString name;
        ShowSettings(*mainform, [&](QDialog* d) {
            QLineEdit* field = Child<QComboBox>(d, "EditBoundIp")->lineEdit();
            // Can be null when the widget offers no such interface; the name is then empty and the
            // comparison fails instead of the program crashing. The interface is kept by Qt's
            // cache and is not deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
            name = accessible ? accessible->text(QAccessible::Name) : QString();
            d->reject();
        });
        QCOMPARE(name, QStringLiteral("Bound IP"));
    }

    // Another window saves a host while this dialog is open; OK here with
    // only the port changed keeps that host.
    void settingsDialogKeepsAnotherWindowsSave()
    {
        TProgramDir dir;
        dir.Write("settings.ini", "[settings]\nlanguage=en\nboundIp=\nhost=10.0.0.1\nport=9\n");
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        ShowSettings(*mainform, [&](QDialog* d) {
            // A second TConfig on the same file plays the other window. Its changed copy goes to
            // Commit together with KeyHost, which names the host as the value to save.
            TConfig other(dir.File("settings.ini"));
            TConfig values(other);
            values.SetHost(QStringLiteral("10.0.0.2"));
            other.Commit(values, TConfig::KeyHost);
            // The session takes in the new file while the dialog is still open, as it would in a
            // running program.
            mainform->Session().ReloadChangedFiles();
            Child<QLineEdit>(d, "EditPort")->setText(QStringLiteral("7"));
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        const TConfig saved(dir.File("settings.ini"));
        QCOMPARE(saved.Host(), QStringLiteral("10.0.0.2"));
        QCOMPARE(int(saved.Port()), 7);
        // Host and port are right in the file; the copy in memory must hold the other window's
        // host too.
        QCOMPARE(mainform->Session().Config()->Host(), QStringLiteral("10.0.0.2"));
    }

    // The bound address is typed or picked from this machine's addresses (only
    // the address is stored); it disables the wake on every interface.
    void settingsDialogInterfaces()
    {
        TProgramDir dir;
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        auto open = [&mainform](std::function<void(QDialog*)> aAction) { ShowSettings(*mainform, aAction); };
        QStringList entries;
        bool enabledUnbound = false, enabledBound = true, enabledAfterClear = false;
        QString tipBound, tipUnbound = QStringLiteral("x"), picked;
        open([&](QDialog* d) {
            auto* combo = Child<QComboBox>(d, "EditBoundIp");
            auto* all = Child<QCheckBox>(d, "CheckBoxAllInterfaces");
            for (int i = 0; i < combo->count(); ++i)
                entries.append(combo->itemText(i));
            enabledUnbound = all->isEnabled();
            tipUnbound = all->toolTip();
            // Ticked while the box can still be used, so the test can follow what becomes of the
            // tick once an address is bound.
            all->setChecked(true);
            // lo is the name Linux gives the loopback interface; it is there without a network, so
            // the test can count on this entry.
            const int lo = combo->findText(QStringLiteral("127.0.0.1 (lo)"));
            QVERIFY(lo >= 0);
            combo->setFocus();
            combo->setCurrentIndex(lo);
            // Qt sends activated() when a user picks an entry, not for setCurrentIndex(), so the
            // test has to send it itself to reach the dialog's handler.
            emit combo->activated(lo);
            // After the pick the field holds the bare address; the interface name in brackets
            // belongs to the list alone.
            picked = combo->currentText();
            enabledBound = all->isEnabled();
            tipBound = all->toolTip();
            // Clearing the text must make the check box usable at once, without closing the
            // dialog.
            combo->setEditText(QString());
            enabledAfterClear = all->isEnabled();
            combo->setEditText(QStringLiteral("127.0.0.1 (lo)")); // a listed entry as its text: its address
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        // The list is joined into the failure text, because which addresses appear depends on the
        // machine running the test.
        QVERIFY2(entries.contains(QStringLiteral("127.0.0.1 (lo)")), qPrintable(entries.join(u',')));
        QVERIFY2(entries.contains(QStringLiteral("::1 (lo)")), qPrintable(entries.join(u',')));
        QVERIFY(enabledUnbound);
        QCOMPARE(tipUnbound, QString());
        QCOMPARE(picked, QStringLiteral("127.0.0.1"));
        QVERIFY(!enabledBound);
        // A disabled box explains itself in its tip; with no bound address the tip is empty, as
        // checked above.
        QCOMPARE(tipBound, QStringLiteral("A bound IP address is set: the packet leaves from that address alone."));
        QVERIFY(enabledAfterClear);
        const TConfig saved(dir.File("settings.ini"));
        QCOMPARE(saved.BoundIp(), QStringLiteral("127.0.0.1"));
        // Saved as ticked although an address is bound: binding disables the check box but does
        // not clear it.
        QVERIFY(saved.AllInterfaces());

        // Shown as stored; Defaults clears the check box too.
        bool checkedAtOpen = false, checkedAfterDefaults = true;
        // Opened again on the same main window, so the values now come from what the first round
        // stored.
        open([&](QDialog* d) {
            auto* all = Child<QCheckBox>(d, "CheckBoxAllInterfaces");
            checkedAtOpen = all->isChecked();
            QTest::mouseClick(Child<QPushButton>(d, "ButtonDefaults"), Qt::LeftButton);
            checkedAfterDefaults = all->isChecked();
            QTest::mouseClick(Child<QPushButton>(d, "ButtonOk"), Qt::LeftButton);
        });
        QVERIFY(checkedAtOpen);
        QVERIFY(!checkedAfterDefaults);
        QVERIFY(!TConfig(dir.File("settings.ini")).AllInterfaces());
    }

    void aboutDialog()
    {
        TProgramDir dir;
        std::unique_ptr<TMainform> mainform = CreateWindows(dir);
        TUrlCatcher catcher;
        // Both schemes are caught, so that the click on the picture starts no browser, whichever
        // of them the homepage uses.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");

        // A QPointer turns null when its object is deleted, which lets the test ask later whether
        // the dialog is gone without touching freed memory.
        QPointer<QDialog> first;
        QString title, name, version, date, copyright;
        bool openAfterClick = false;
        Qt::WindowFlags flags;
        WhenModal([&](QDialog* d) {
            if (!d)
                return;
            first = d;
            flags = d->windowFlags();
            // The texts are copied out now, because the labels are deleted along with the dialog.
            title = d->windowTitle();
            name = Child<QLabel>(d, "lbProgName")->text();
            version = Child<QLabel>(d, "lbVersion")->text();
            date = Child<QLabel>(d, "lbDatum")->text();
            copyright = Child<QLabel>(d, "lbCopyright")->text();
            QTest::mouseClick(Child<QLabel>(d, "Image"), Qt::LeftButton);
            // Following the link must leave the dialog open; the OK button closes it in the next
            // step.
            openAfterClick = d->isVisible();
            QTest::mouseClick(Child<QPushButton>(d, "bOk"), Qt::LeftButton);
        });
        Child<QAction>(mainform.get(), "About1")->trigger();
        // Removed before the checks, as a failed one returns at once and would leave the handlers
        // set for the tests that follow.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

        QVERIFY(first.isNull()); // made for this opening and gone with it
        QCOMPARE(title, QStringLiteral("Ueber Rouzel"));
        QCOMPARE(name, QStringLiteral("Rouzel"));
        // The expected text comes from the same version record as the program's, so a new version
        // needs no change here; the next line guards against an empty record.
        QCOMPARE(version, QString::fromUtf8(RouzelVersionRecord::FileVersion));
        QVERIFY(!version.isEmpty());
        QCOMPARE(copyright, QString::fromUtf8(RouzelVersionRecord::LegalCopyright));
        // The date shown is the last change of the program file itself, so it is asked for at run
        // time.
        QCOMPARE(date, TAboutForm::FileTimeText(QFileInfo(ProgramFilePath()).lastModified()));
        // One click, one address: a second opening would fail this too.
        QCOMPARE(catcher.Urls, QList<QUrl>{TAboutForm::HomepageUrl()});
        QVERIFY(!TAboutForm::HomepageUrl().isEmpty());
        QVERIFY(openAfterClick);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    }

    void fileTimeText()
    {
        const QDate day(2026, 3, 2);
        // Built with the system's locale, as the dialog does it, so the test passes whatever date
        // format the machine uses.
        const QString date = QLocale::system().toString(day, QLocale::ShortFormat);
        // Exactly midnight shows the date alone. One second later, in the next check, the time
        // follows the date after a blank.
        QCOMPARE(TAboutForm::FileTimeText(QDateTime(day, QTime(0, 0))), date);
        QCOMPARE(TAboutForm::FileTimeText(QDateTime(day, QTime(0, 0, 1))),
                 date + u' ' + FormatLongTime(QTime(0, 0, 1)));
        QCOMPARE(TAboutForm::FileTimeText(QDateTime(day, QTime(14, 5, 9))),
                 date + u' ' + FormatLongTime(QTime(14, 5, 9)));
    }

    void versionValuesAreTrimmed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // Trimming takes blanks and control characters from both ends. QString::trimmed() would
        // not do: it removes the no-break space, which has to stay, and stops at a character like
        // U+0001, which has to go.
        QTest::newRow("blanks") << "  2.0.0 "
                                << "2.0.0";
        QTest::newRow("control characters") << "\t\x01 Rouzel\r\n"
                                            << "Rouzel";
        QTest::newRow("inner blanks stay") << " Copyright (C) 2026 "
                                           << "Copyright (C) 2026";
        QTest::newRow("no-break space stays") << "\u00A0x\u00A0"
                                              << "\u00A0x\u00A0";
        // With nothing else in it, the text becomes empty.
        QTest::newRow("only blanks") << " \t "
                                     << "";
    }
    void versionValuesAreTrimmed()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(TAboutForm::TrimVersionValue(value), shown);
    }
};

// Provides main() with the program's own application class, the recorder in place of real message
// boxes, and no machine probes. The moc file is included below because the classes with Q_OBJECT
// are declared in this source file and not in a header.
ROUZEL_GUI_TEST_MAIN(TestDialogs)
#include "test_Dialogs.moc"
