// The windowed program as the entry starts it: the window that takes over a
// failed silent start, the warnings left in the log, the style the user
// chooses, the folder the About box names, and a name for every control.
#include "ExpectException.h"
#include "GuiTest.h"
#include "gui/main/RouzelGui.h"
#include "platform/text/Catalog.h"
#include "platform/system/Exception.h"
#include "platform/system/ProgramPaths.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/dialogs/uAboutForm.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The warnings written in the "rouzel" category while it lives.
class TLogRecorder
{
public:
    QStringList Warnings;

    TLogRecorder() : FPrevious(qInstallMessageHandler(&Handle)) { GRecorder = this; }
    ~TLogRecorder()
    {
        qInstallMessageHandler(FPrevious);
        GRecorder = nullptr;
    }
    TLogRecorder(const TLogRecorder&) = delete;
    TLogRecorder& operator=(const TLogRecorder&) = delete;

private:
    static void Handle(QtMsgType aType, const QMessageLogContext& aContext, const QString& aText)
    {
        if (GRecorder && aType == QtWarningMsg && qstrcmp(aContext.category, "rouzel") == 0)
            GRecorder->Warnings.append(aText);
    }
    static inline TLogRecorder* GRecorder = nullptr;
    QtMessageHandler FPrevious;
};

// The MAC field, the output box and the status bar.
QStringList WindowTexts(const TMainform& aMain)
{
    return {aMain.findChild<TMacEdit*>(QStringLiteral("MaskEdit_MAC"))->Text(),
            aMain.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Output"))->toPlainText(),
            aMain.findChild<TElidedLabel*>(QStringLiteral("StatusText"))->FullText()};
}

// The process's command line for the windowed start's own reader.
class TCommandLine
{
public:
    explicit TCommandLine(const QStringList& aArguments)
    {
        for (const QString& argument : aArguments)
            FBytes.append(argument.toLocal8Bit());
        for (QByteArray& bytes : FBytes)
            FPointers.push_back(bytes.data());
        TStartPara::SetCommandLine(int(FPointers.size()), FPointers.data());
    }
    ~TCommandLine()
    {
        char program[] = "rouzel";
        char* arguments[] = {program};
        TStartPara::SetCommandLine(1, arguments);
    }

private:
    QList<QByteArray> FBytes;
    std::vector<char*> FPointers;
};

// The controls a user reaches: each must carry a name a screen reader speaks.
bool InsideComboBox(const QWidget* aWidget)
{
    for (const QObject* up = aWidget->parent(); up; up = up->parent())
        if (qobject_cast<const QComboBox*>(up))
            return true;
    return false;
}

QStringList UnnamedControls(QWidget* aWindow)
{
    QStringList unnamed;
    for (QWidget* widget : aWindow->findChildren<QWidget*>()) {
        // A spin box's line edit, a list's header and a combo box's edit
        // field and list are parts of their control, named with it.
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(widget->parentWidget()) || InsideComboBox(widget))
            continue;
        const bool control = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                             qobject_cast<QCheckBox*>(widget) || qobject_cast<QPushButton*>(widget) ||
                             qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget);
        if (!control)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(widget->objectName());
    }
    return unnamed;
}

QString AccessibleName(QWidget* aWindow, const char* aName)
{
    auto* widget = aWindow->findChild<QWidget*>(QString::fromLatin1(aName));
    if (!widget)
        return QStringLiteral("(missing)");
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    TUdpReceiver FReceiver;

private slots:
    // The built catalogs, for the English of the transport's messages.
    void initTestCase() { SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE)); }
    void init() { Boxes().Clear(); }

    // A silent start that fails where a window can open: the window shows
    // what the start-up's sends left, exactly as the same start without
    // -silent does, transport errors included.
    void windowOverFailedSilentStartShowsTheSends_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("bind failure, then a malformed -mac")
            << QByteArray("boundIp=192.0.2.1\n") << QByteArray("[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n")
            << QStringList{QStringLiteral("-mac"), QStringLiteral("00-11-22-33-44-55")}
            << QStringList{QStringLiteral("00:11:22:33:44:55"), QString(),
                           QStringLiteral("Could not bind socket. Address and port are already in use.")};
        QTest::newRow("a send, then a favourite the builder refuses")
            << QByteArray()
            << QByteArray("[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[B]\nMAC=00-00-00-00-00-02\nSendOnStart=1\n")
            << QStringList()
            << QStringList{QStringLiteral("00:00:00:00:00:02"), QString(),
                           QStringLiteral("Packet sent to 00:00:00:00:00:01")};
        QTest::newRow("faulty favourites file: nothing sent")
            << QByteArray() << QByteArray("[A]\nMAC=00:00:00:00:00:0G\nSendOnStart=1\n") << QStringList()
            << QStringList{QStringLiteral("  :  :  :  :  :  "), QString(), QString()};
    }
    void windowOverFailedSilentStartShowsTheSends()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, favourites);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, shown);
        TProgramDir dir;
        dir.PointAt(FReceiver, settings);
        dir.Write("Favourites.ini", favourites);

        // The silent start as the entry runs it.
        TLastTexts texts;
        TWakeSession session(texts, dir.Path());
        TSilentStartFailure failure{&session, &texts, QString()};
        const std::optional<QString> raised = RaisedMessage<Exception>([&] {
            session.Startup(TStartPara(QStringList{QStringLiteral("rouzel"), QStringLiteral("-silent")} + arguments));
        });
        QVERIFY2(raised.has_value(), "the start-up did not fail");
        failure.Error = *raised;
        const std::unique_ptr<TMainform> takenOver(CreateMainformOverSilentStart(failure));
        const QStringList silent = WindowTexts(*takenOver);

        // The same start without -silent.
        std::unique_ptr<TMainform> windowed;
        {
            const TCommandLine commandLine(QStringList{QStringLiteral("rouzel")} + arguments);
            windowed = std::make_unique<TMainform>(dir.Path());
        }
        QCOMPARE(Boxes().Errors.size(), 1);
        QCOMPARE(silent, WindowTexts(*windowed));

        QCOMPARE(silent[0], shown[0]);
        QCOMPARE(silent[2], shown[2]);
        // The packet of the last send that got that far, if any.
        QCOMPARE(silent[1].isEmpty(), shown[2].isEmpty());
        FReceiver.Receive(50);
    }

    // The error box leaves no trace once closed: each one is also a warning
    // in the log, with the text the box shows.
    void errorBoxIsLogged()
    {
        TLogRecorder log;
        ShowDefaultError(QStringLiteral("In /nowhere/settings.ini kann nicht geschrieben werden"));
        QCOMPARE(Boxes().Errors,
                 QStringList{QStringLiteral("In /nowhere/settings.ini kann nicht geschrieben werden.")});
        QCOMPARE(log.Warnings, QStringList{QStringLiteral("In /nowhere/settings.ini kann nicht geschrieben werden.")});
    }

    // A scheduled wake whose send fails shows it only until the next status
    // text: the log keeps it. A wake that went out writes nothing.
    void failedScheduledWakeIsLogged_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("sent") << QByteArray() << QStringList();
        QTest::newRow("bind failure") << QByteArray("boundIp=192.0.2.1\n")
                                      << QStringList{QStringLiteral(
                                             "Office: Could not bind socket. Address and port are already in use.")};
    }
    void failedScheduledWakeIsLogged()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, warnings);
        TProgramDir dir;
        dir.PointAt(FReceiver, settings);
        dir.Write("Favourites.ini", "[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnSchedule=1\nSchedule=07:30:00\n");
        const std::unique_ptr<TMainform> main(CreateWindows(dir));
        main->Session().SetClock([] { return QDateTime(QDate(2026, 3, 2), QTime(7, 30, 20)); });
        TLogRecorder log;
        main->Session().ScheduleTick();
        QCOMPARE(log.Warnings, warnings);
        QCOMPARE(FReceiver.Receive().size(), warnings.isEmpty() ? 1 : 0);
        QVERIFY(Boxes().Errors.isEmpty());
    }

    void userStyleRequested_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<bool>("requested");
        const QString program = QStringLiteral("rouzel");
        QTest::newRow("none") << QStringList{program, QStringLiteral("-mac"), QStringLiteral("x")} << QByteArray()
                              << false;
        QTest::newRow("-style NAME") << QStringList{program, QStringLiteral("-style"), QStringLiteral("Windows")}
                                     << QByteArray() << true;
        QTest::newRow("--style NAME") << QStringList{program, QStringLiteral("--style"), QStringLiteral("Windows")}
                                      << QByteArray() << true;
        QTest::newRow("-style=NAME") << QStringList{program, QStringLiteral("-style=Windows")} << QByteArray() << true;
        QTest::newRow("-style last, without a name")
            << QStringList{program, QStringLiteral("-style")} << QByteArray() << false;
        QTest::newRow("a favourite named -style")
            << QStringList{program, QStringLiteral("-fav"), QStringLiteral("-style=x")} << QByteArray() << true;
        QTest::newRow("QT_STYLE_OVERRIDE") << QStringList{program} << QByteArray("Windows") << true;
    }
    void userStyleRequested()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, override);
        QFETCH(bool, requested);
        if (override.isEmpty())
            qunsetenv("QT_STYLE_OVERRIDE");
        else
            qputenv("QT_STYLE_OVERRIDE", override);
        QCOMPARE(UserStyleRequested(arguments), requested);
        qunsetenv("QT_STYLE_OVERRIDE");
    }

    // The menu bar's overflow picture, made only when drawn, is Fusion's own.
    void overflowPictureIsFusions()
    {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(fusion);
        for (QStyle::StandardPixmap picture :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon ours = QApplication::style()->standardIcon(picture);
            const QIcon own = fusion->standardIcon(picture);
            QVERIFY(!own.pixmap(16).isNull());
            QCOMPARE(ours.availableSizes(), own.availableSizes());
            QCOMPARE(ours.pixmap(16).toImage(), own.pixmap(16).toImage());
            QCOMPARE(QIcon(ours).pixmap(16, QIcon::Disabled).toImage(), own.pixmap(16, QIcon::Disabled).toImage());
        }
    }

    // The About box names the folder of the settings in use.
    void aboutNamesTheSettingsFolder()
    {
        TAboutForm about;
        about.show();
        auto* folder = about.findChild<QLabel*>(QStringLiteral("lbConfigDirectory"));
        QVERIFY(folder);
        // The tests' folder carries the portable marker, so it is the one in use.
        QCOMPARE(ConfigDirectory(), ProgramDirectory());
        QCOMPARE(folder->toolTip(), ConfigDirectory());
        QVERIFY(folder->text().endsWith(QStringLiteral("tests/")));
        QVERIFY(folder->text().size() > 0 && folder->sizeHint().width() <= folder->width());
    }

    // Every control of every window is named for a screen reader: a field by
    // the label beside it, a box without a label by a name of its own.
    void everyControlHasAnAccessibleName()
    {
        TProgramDir dir;
        dir.PointAt(FReceiver);
        const std::unique_ptr<TMainform> main(CreateWindows(dir));
        auto* favForm = main->findChild<TFavForm*>();
        auto* settings = main->findChild<TFormSettings*>();
        TAboutForm about(main.get());
        QVERIFY(favForm && settings);
        for (QWidget* window : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(favForm),
                                static_cast<QWidget*>(settings), static_cast<QWidget*>(&about)})
            QCOMPARE(UnnamedControls(window), QStringList());

        QCOMPARE(AccessibleName(main.get(), "MaskEdit_MAC"), QStringLiteral("MAC address"));
        QCOMPARE(AccessibleName(main.get(), "Memo_Output"), QStringLiteral("Output"));
        QCOMPARE(AccessibleName(main.get(), "ListView_Favourite"), QStringLiteral("Favourites"));
        QCOMPARE(AccessibleName(favForm, "EditBeschreibung"), QStringLiteral("Name"));
        QCOMPARE(AccessibleName(favForm, "MaskEditMAC"), QStringLiteral("MAC address"));
        QCOMPARE(AccessibleName(favForm, "JvTimeEditSchedule"), QStringLiteral("Schedule"));
        QCOMPARE(AccessibleName(settings, "EditBoundIp"), QStringLiteral("Bound IP"));
        QCOMPARE(AccessibleName(settings, "EditHost"), QStringLiteral("Host"));
        QCOMPARE(AccessibleName(settings, "EditPort"), QStringLiteral("Port"));
    }
};

ROUZEL_GUI_TEST_MAIN(TestStartup)
#include "test_Startup.moc"
