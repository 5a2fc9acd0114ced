/*
 * Runs the real main window over a temporary program directory and a local UDP receiver and checks
 * it from outside: keys, clicks and menu actions go in, and packets, status texts, ini files and
 * recorded boxes come out. Start() replaces directory and window and then empties the receiver and
 * the boxes, so what a test finds later is its own doing. Fake probes and runners play the
 * machines and ssh, and several tests replace the monitor's clock and call Tick() themselves
 * instead of waiting. After each test cleanup() drops the window and restores English, since the
 * language belongs to the whole process.
 */
#include "ExpectException.h"
#include "GuiTest.h"
#include "RecordingView.h"
#include "gui/widgets/StateIcons.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Mnemonics.h"
#include "gui/widgets/Contrast.h"

#include "core/remote/Relay.h"
#include "gui/tray/InstanceServer.h"
#include "core/settings/uConfig.h"
#include "platform/text/Catalog.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOption>
#include <QTimeEdit>
#include "gui/widgets/FavouritesView.h"
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <atomic>
#include <thread>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// One favourite with a schedule, one that sends at the start and one with neither. Several tests
// compare the file with this text byte for byte to show that nothing was written, so a change here
// has to keep to the form of the file. Laptop sends a packet whenever a window starts over it.
const QByteArray ThreeFavourites =
    "[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=0\nSendOnSchedule=1\nSchedule=07:30:00\n"
    "[Laptop]\nMAC=11:22:33:44:55:66\nSendOnStart=1\nSendOnSchedule=0\nSchedule=00:00:00\n"
    "[media]\nMAC=AA:BB:CC:DD:EE:FF\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n";

// Times that are long on a 12-hour clock ("11:15:00 PM") and on a 24-hour one.
const QByteArray LongTimes = ThreeFavourites +
                             "[Night]\nMAC=00:00:00:00:00:01\nSendOnStart=0\nSendOnSchedule=1\nSchedule=23:15:00\n"
                             "[Noon]\nMAC=00:00:00:00:00:02\nSendOnStart=0\nSendOnSchedule=1\nSchedule=12:58:58\n";

// A stand-in machine: answers what the test set, counts the probes.
class TScriptedProbe final : public IMachineProbe
{
public:
    // Both values are atomic because the test sets and reads them while a probe may be running on
    // another thread. The state is kept as an int and cast back in Probe.
    std::atomic<int> Answer{int(TMachineState::Down)};
    std::atomic<int> Count{0};
    TProbeVerdict Probe(const QString&, const QString&) override
    {
        ++Count;
        // Loaded once, so that the state and its reason belong together even if the test changes
        // Answer in between.
        const auto state = TMachineState(Answer.load());
        return TProbeVerdict{state, state == TMachineState::Up ? QStringLiteral("TCP") : QStringLiteral("no answer"),
                             QString()};
    }
};

// Answers probes with the state it is told and every other command with
// success; called from the probe thread too.
class TThreadedFakeRunner final : public IRemoteRunner
{
public:
    // Notes the call as "destination, tab, command", with a further tab and "shared" when aShared
    // is set, for example "admin@office\tsystemctl poweroff". Tests compare these texts, so the
    // form must stay as it is.
    TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared, const QByteArray&) override
    {
        const QMutexLocker lock(&FMutex);
        FCalls.append(aDestination + u'\t' + aCommand + (aShared ? QStringLiteral("\tshared") : QString()));
        // Probes are told from other commands by their text alone. A probe gets the output set by
        // the test, any other command an empty one.
        const bool probe = aCommand.contains(QStringLiteral("rouzel -probe"));
        return TRemoteResult{true, false, 0, probe ? FProbeOut : QByteArray(), QString()};
    }
    // Takes effect with the next probe; one that has already read the old output keeps it.
    void SetProbeOut(const QByteArray& aOut)
    {
        const QMutexLocker lock(&FMutex);
        FProbeOut = aOut;
    }
    // Returns a copy made under the lock, so the caller can go through it while another thread
    // appends.
    QStringList Calls()
    {
        const QMutexLocker lock(&FMutex);
        return FCalls;
    }

private:
    // Guards both members below; Run is called from other threads than the one that reads the
    // calls.
    QMutex FMutex;
    QByteArray FProbeOut;
    QStringList FCalls;
};

// Holds every run until released, as ssh does with a relay that accepts the
// connection and stalls; lets go by itself after aMs so that a window that
// waits for it fails the test rather than hanging it.
class TStallingRunner final : public IRemoteRunner
{
public:
    // The watchdog thread starts here and sleeps until Release() or until aMs have passed,
    // whichever comes first. In both cases it sets FReleased and wakes all, so a run that nobody
    // releases still ends.
    explicit TStallingRunner(int aMs)
        : FWatchdog([this, aMs] {
              QMutexLocker lock(&FMutex);
              QDeadlineTimer deadline(aMs);
              // The loop goes back to sleep after a wake-up without a release. The deadline was
              // fixed before it, so waiting again does not prolong the time; wait() returns false
              // once it has passed.
              while (!FReleased && FChanged.wait(&FMutex, deadline)) {
              }
              FReleased = true;
              FChanged.wakeAll();
          })
    {
    }
    // Releases before joining, or the join would last until the watchdog's time is up. The join
    // itself is needed, because destroying a std::thread that is still joinable ends the program.
    ~TStallingRunner() override
    {
        Release();
        FWatchdog.join();
    }
    // Counts itself in and sleeps until the release. The wait gives the mutex up, so several runs
    // can be inside together, and the test can ask for their number meanwhile. After the release a
    // new run returns at once.
    TRemoteResult Run(const QString&, const QString&, bool, const QByteArray&) override
    {
        QMutexLocker lock(&FMutex);
        ++FInside;
        while (!FReleased)
            FChanged.wait(&FMutex);
        --FInside;
        return TRemoteResult{true, false, 0, QByteArray(), QString()};
    }
    void Release()
    {
        const QMutexLocker lock(&FMutex);
        FReleased = true;
        FChanged.wakeAll();
    }
    // True after the watchdog has given up as well as after Release(), which lets a test see
    // whether something waited out the whole time.
    bool Released()
    {
        const QMutexLocker lock(&FMutex);
        return FReleased;
    }
    int Inside()
    {
        const QMutexLocker lock(&FMutex);
        return FInside;
    }

private:
    QMutex FMutex;
    QWaitCondition FChanged;
    bool FReleased = false;
    int FInside = 0;
    // Has to stay the last member: members are built in the order they are declared, and the
    // thread uses the mutex, the condition and the flag as soon as it starts.
    std::thread FWatchdog;
};

// Refuses every run as an unreachable relay does.
class TRefusingRunner final : public IRemoteRunner
{
public:
    // 255 is the status with which ssh reports a failure of its own, as opposed to the status of
    // the remote command. The text is what the window is expected to pass on to the user.
    TRemoteResult Run(const QString&, const QString&, bool, const QByteArray&) override
    {
        return TRemoteResult{
            true, false, 255, {}, QStringLiteral("ssh: connect to host nas port 22: No route to host")};
    }
};

// Keeps notifications as texts instead of showing them on the desktop.
class TRecordingNotifier final : public INotifier
{
public:
    QStringList Notes; // "summary: body"
    void Notify(const QString& aSummary, const QString& aBody) override
    {
        Notes.append(aSummary + QStringLiteral(": ") + aBody);
    }
};

// QIcon has no comparison, so icons are compared by their cache key, which copies of one icon
// share. This holds as long as StateIcon hands out the same icon for a state each time. A cell
// without an icon gives the key of an empty QIcon.
qint64 IconKey(const QModelIndex& aIndex)
{
    return aIndex.data(Qt::DecorationRole).value<QIcon>().cacheKey();
}

// German for a few of the windows' texts, answered while "de" is active.
class TTestTranslator : public TCatalogTranslator
{
public:
    using TCatalogTranslator::TCatalogTranslator;
    // Looks a text up in the small table while German is active and leaves everything else to the
    // real catalog. The tests thus know the German of these texts for certain, and the window
    // title gets a translation that differs from the English one.
    QString translate(const char* aContext, const char* aSourceText, const char* aDisambiguation, int aN) const override
    {
        static const QHash<QString, QString> german{
            {QStringLiteral("Rouzel v2"), QStringLiteral("Rouzel v2 (Deutsch)")},
            {QStringLiteral("Send packet"), QStringLiteral("Paket senden")},
            {QStringLiteral("MAC address"), QStringLiteral("MAC-Adresse")},
            {QStringLiteral("Favourites"), QStringLiteral("Favoriten")},
            {QStringLiteral("Tools"), QStringLiteral("Extras")},
            {QStringLiteral("Favourite"), QStringLiteral("Favorit")},
            {QStringLiteral("Settings"), QStringLiteral("Einstellungen")},
            {QStringLiteral("Cancel"), QStringLiteral("Abbrechen")},
        };
        // A null source text is passed on to the base class untouched; it must not reach the
        // lookup.
        if (CurrentLanguage() == u"de" && aSourceText) {
            const auto it = german.find(QString::fromUtf8(aSourceText));
            if (it != german.end())
                return *it;
        }
        return TCatalogTranslator::translate(aContext, aSourceText, aDisambiguation, aN);
    }
};

// The captions of a window that its fixed geometry cuts off, named by the
// window and the object name of the label, check box or button, or the text
// of the header section.
QStringList ClippedCaptions(QWidget* aWindow)
{
    // Style and font are applied to a window when it is first shown; this forces it now, so that
    // windows that are not shown, as the dialogs here, are measured with their final font.
    aWindow->ensurePolished();
    QStringList clipped;
    const auto clip = [&](const QString& aWhat) { clipped.append(aWindow->objectName() + u'/' + aWhat); };
    for (QWidget* widget : aWindow->findChildren<QWidget*>()) {
        // findChildren also reaches into windows that belong to aWindow. Their widgets have a
        // geometry of their own and would be reported under the wrong window.
        if (widget->window() != aWindow)
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label that wraps needs the height its width asks for.
            if (label->wordWrap()
                    ? label->heightForWidth(label->width()) > label->height()
                    : label->sizeHint().width() > label->width() || label->sizeHint().height() > label->height())
                clip(label->objectName());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // A check box stands on one line, so its width alone decides.
            if (box->sizeHint().width() > box->width())
                clip(box->objectName());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The frame and margins of a button take part of its width, so the text is held
            // against the contents rectangle that the style gives and not against width(). An "&"
            // in the text is measured too, which makes the check slightly stricter than the
            // screen.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (metrics.horizontalAdvance(button->text()) > room.width())
                clip(button->objectName());
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            // The sections of a header are no widgets. For each one an option is filled in as the
            // header would do for painting, and the style is asked how much room is left for the
            // label.
            for (int i = 0; i < header->count(); ++i) {
                QStyleOptionHeader option;
                option.initFrom(header);
                option.rect = QRect(0, 0, header->sectionSize(i), header->height());
                option.section = i;
                option.text = header->model()->headerData(i, header->orientation()).toString();
                const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
                if (metrics.horizontalAdvance(option.text) > room.width())
                    clip(option.text);
            }
        } else if (auto* view = qobject_cast<TFavouritesView*>(widget)) {
            // The cells of the fixed-width columns (the flags and the time); names may be cut.
            const QAbstractItemModel* model = view->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                // Columns that stretch hold texts of any length and are allowed to cut them, so
                // they are passed over.
                if (view->horizontalHeader()->sectionResizeMode(column) != QHeaderView::Fixed)
                    continue;
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, column);
                    // Describes the cell to the style as the view's painting does. HasDisplay
                    // tells it that there is text; otherwise it would not have to leave room for
                    // one.
                    QStyleOptionViewItem option;
                    option.initFrom(view);
                    option.rect = view->visualRect(index);
                    option.text = index.data().toString();
                    option.features = QStyleOptionViewItem::HasDisplay;
                    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
                    const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
                    if (view->fontMetrics().horizontalAdvance(option.text) > room.width())
                        clip(option.text);
                }
            }
        }
    }
    return clipped;
}

// The text the list shows in aRow, aColumn.
QString Cell(TFavouritesView* aView, int aRow, int aColumn)
{
    return aView->model()->index(aRow, aColumn).data().toString();
}

// The names in the order shown, which is the locale's and not the file's; tests look a row up in
// here rather than assume its number.
QStringList RowNames(TFavouritesView* aView)
{
    QStringList names;
    for (int i = 0; i < aView->model()->rowCount(); ++i)
        names.append(Cell(aView, i, 0));
    return names;
}

// selectedRows() reports rows selected across all their columns, which is how the list selects.
bool NothingSelected(TFavouritesView* aView)
{
    return aView->selectionModel()->selectedRows().isEmpty();
}

} // namespace

// All tests share one receiver, whose port therefore stays the same, while directory and window
// are made anew, mostly by Start(). Tests that need other settings or a command line build the
// window themselves.
class TestMainform : public QObject
{
    Q_OBJECT

    TUdpReceiver FReceiver;
    // Declared before FMain, so the window is destroyed first and does not outlive the directory
    // it works in.
    std::unique_ptr<TProgramDir> FDir;
    std::unique_ptr<TMainform> FMain;

    // Finds a child by object name and type. A missing one ends the whole program through qFatal:
    // QVERIFY cannot be used in a function that returns a value, and a null pointer would crash
    // later without naming the child.
    template <typename T> T* Child(const char* aName) const
    {
        T* child = FMain->findChild<T*>(QString::fromLatin1(aName));
        if (!child)
            qFatal("no child %s", aName);
        return child;
    }
    TMacEdit* MacField() const { return Child<TMacEdit>("MaskEdit_MAC"); }
    TFavouritesView* List() const { return Child<TFavouritesView>("ListView_Favourite"); }
    // Asks for the full text, since the label itself may show it shortened with "…".
    QString Status() const { return Child<TElidedLabel>("StatusText")->FullText(); }
    QString Output() const { return Child<QPlainTextEdit>("Memo_Output")->toPlainText(); }
    // Runs the command directly, so an exception thrown by it arrives in the test. A test that
    // wants it in the error box has to go through an event instead, such as a shortcut.
    void Trigger(const char* aAction) const { Child<QAction>(aAction)->trigger(); }

    // A fresh program directory with aFavourites, and the windows over it.
    void Start(const QByteArray& aFavourites = QByteArray())
    {
        // The old window goes before its directory is replaced. The order after that matters too:
        // settings and favourites have to be on disk when CreateWindows reads them.
        FMain.reset();
        FDir = std::make_unique<TProgramDir>();
        FDir->PointAt(FReceiver);
        if (!aFavourites.isEmpty())
            FDir->Write("Favourites.ini", aFavourites);
        FMain = CreateWindows(*FDir);
        // A failure here leaves Start() alone; the calling test goes on.
        QVERIFY(ShowActive(FMain.get()));
        // Takes away the packets of favourites marked to send at the start, as Laptop is in
        // ThreeFavourites. Otherwise the test's first Receive() would return them.
        FReceiver.Receive(50);
        // Errors of the start-up are lost with this, so a test about them has to make the window
        // again without Start().
        Boxes().Clear();
    }
    void ClickRow(int aRow)
    {
        // Clicks go to the viewport, because that is the widget that gets the mouse in an item
        // view and whose coordinates visualRect() uses. aRow has to exist.
        TFavouritesView* list = List();
        const QRect rect = list->visualRect(list->model()->index(aRow, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Typed digits go in at the cursor, so it is put in front first. The keys come without colons,
    // and the field sets them in: "00a1b2c3d4e5" ends as 00:A1:B2:C3:D4:E5.
    void TypeMac(const QString& aKeys)
    {
        MacField()->setFocus();
        MacField()->setCursorPosition(0);
        QTest::keyClicks(MacField(), aKeys);
    }

private slots:
    // Runs once before all tests. The translator is in place before a language is chosen, so every
    // window built later finds its texts through it; qApp owns it.
    void initTestCase()
    {
        SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
        InstallCatalogTranslator(new TTestTranslator(qApp));
        UseLanguage(QStringLiteral("en"));
    }
    // Runs after each test and data row, failed ones included. The window is gone before the
    // language changes back, and the language events still queued are delivered here so that none
    // of them reaches the next test's window.
    void cleanup()
    {
        FMain.reset();
        UseLanguage(QStringLiteral("en"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

    void layoutAndMenu()
    {
        Start(ThreeFavourites);
        QCOMPARE(FMain->windowTitle(), QStringLiteral("Rouzel v2"));
        // A client area of 569 x 416 below the menu, fixed; minimisable, not maximisable.
        QCOMPARE(FMain->width(), 569);
        // The height of the menu bar depends on font and style, so it is taken off before
        // comparing with the fixed client area.
        QCOMPARE(FMain->height() - FMain->menuBar()->height(), 416);
        QCOMPARE(FMain->minimumSize(), FMain->maximumSize());
        QVERIFY(FMain->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(FMain->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Child<QStatusBar>("StatusBar1")->height(), 19);

        auto* memo = Child<QPlainTextEdit>("Memo_Output");
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(memo->palette().color(QPalette::Text), QColor(0, 255, 0));

        QCOMPARE(Child<QAction>("Add1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(Child<QAction>("Edit1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QCOMPARE(Child<QAction>("Delete1")->shortcut(), QKeySequence(Qt::Key_Delete));
        // The pictures are there once their menu opens.
        for (const char* menu : {"File1", "Favourites1"})
            emit Child<QMenu>(menu)->aboutToShow();
        // An icon that is missing is named in the failure message, since the loop covers four
        // actions.
        for (const char* name : {"Add1", "Edit1", "Delete1", "Close1"})
            QVERIFY2(!Child<QAction>(name)->icon().isNull(), name);
        QVERIFY(Child<QAction>("German1")->isVisible());
        QVERIFY(Child<QAction>("English1")->isVisible());
        // Spanish is not offered in the menu, but its action exists, and other tests switch to
        // Spanish by triggering it.
        QVERIFY(!Child<QAction>("Spanish1")->isVisible());
        const QList<QAction*> top = FMain->menuBar()->actions();
        QCOMPARE(top.size(), 4);
        QCOMPARE(top.last(), Child<QAction>("About1"));
        // The last entry of the bar is a command of its own and opens no menu.
        QVERIFY(!top.last()->menu());

        auto* timer = Child<QTimer>("Timer2s");
        // This timer drives the scheduled wakes; see timerTickSendsTheSchedule. At two seconds it
        // looks many times within the minute a schedule names.
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(timer->isActive());

        TFavouritesView* list = List();
        QCOMPARE(list->model()->columnCount(), 5);
        const QStringList captions{u"Name"_s, u"MAC address"_s, u"Send on start"_s, u"Send on schedule"_s,
                                   u"Schedule"_s};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
        // The widths of the two flag columns and the time column in pixels.
        // captionsFitInEveryLanguage checks that header and cells fit into the fixed ones in each
        // language.
        QCOMPARE(list->horizontalHeader()->sectionSize(2), 80);
        QCOMPARE(list->horizontalHeader()->sectionSize(3), 100);
        QCOMPARE(list->horizontalHeader()->sectionSize(4), 60);
    }

    // German and Spanish captions are longer than English ones; the windows'
    // fixed widths must still show them whole.
    void captionsFitInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // The column is called language but holds the object name of the menu action that chooses
        // it, which is what Trigger() needs.
        QTest::newRow("en") << "English1";
        QTest::newRow("de") << "German1";
        QTest::newRow("es") << "Spanish1";
    }
    void captionsFitInEveryLanguage()
    {
        QFETCH(QString, language);
        // Uses the favourites with long times, so that the narrow time column is measured with
        // more than "00:00:00".
        Start(LongTimes);
        Trigger(language.toLatin1().constData());
        // The dialogs made in that language, as at the next start.
        TFavForm favForm;
        TFormSettings formSettings;
        QStringList clipped = ClippedCaptions(FMain.get()) + ClippedCaptions(&favForm) + ClippedCaptions(&formSettings);
        // The status bar with each text a send leaves there, transport errors
        // in the form they take (a line break at the end).
        const auto socketError = [](int aNumber, const QString& aDescription) -> QString {
            // Builds the error text in the same steps as it is needed on the screen: first the
            // translation, then the number and description in place of %d and %s. The German
            // wording is the key into the catalog and has to stay letter for letter, also for the
            // English run.
            return gettext(QStringLiteral("Socket-Fehler # %d: %s"))
                       .replace(QStringLiteral("%d"), QString::number(aNumber))
                       .replace(QStringLiteral("%s"), aDescription) +
                   QStringLiteral("\r\n");
        };
        // The longest texts to be expected, with a full MAC, a two-digit number of packets and
        // system errors. Error 99 is EADDRNOTAVAIL on Linux, so its description is taken from the
        // system.
        const QStringList statusTexts{
            gettext(QStringLiteral("Packet sent to %s"))
                .replace(QStringLiteral("%s"), QStringLiteral("00:A1:B2:C3:D4:E5")),
            socketError(-2, gettext(QStringLiteral("Host nicht gefunden."))),
            socketError(99, QString::fromLocal8Bit(std::strerror(EADDRNOTAVAIL))),
            gettext(QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet.")),
            gettext(QStringLiteral("Es wurden nicht alle Bytes gesendet.")),
            gettext(QStringLiteral("Packet sent to %1 (%2 packets)")).arg(QStringLiteral("00:A1:B2:C3:D4:E5")).arg(10),
        };
        for (const QString& text : statusTexts) {
            FMain->ShowStatusText(text);
            // One label shows them all in turn, so it is measured after each text, and the text is
            // noted rather than the label's name.
            if (ClippedCaptions(FMain.get()).contains(FMain->objectName() + QStringLiteral("/StatusText")))
                clipped.append(QStringLiteral("status bar: ") + text.trimmed());
        }
        // Everything cut off is collected first, so one run names all places and not just the
        // first.
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
    }

    // A status text longer than the bar ends in "…" and shows whole in its
    // tooltip; the fixed window never grows for it.
    void longStatusTextIsElided()
    {
        Start();
        const QSize size = FMain->size();
        const QString name = QString(261, u'x');
        FMain->ShowStatusText(QStringLiteral("Packet sent to ") + name);
        QCoreApplication::processEvents();
        // adjustSize() would enlarge the window if the label asked for the width of its whole
        // text. Pending layout events are handled first, so that such a request is already in
        // effect.
        FMain->adjustSize();
        QCOMPARE(FMain->size(), size);
        auto* label = Child<TElidedLabel>("StatusText");
        // The label has to end inside the window; right() is the last column that still belongs to
        // it.
        QVERIFY(label->geometry().right() < FMain->width());
        QVERIFY2(label->text().endsWith(u'…'), qPrintable(label->text()));
        // The shortened text including its "…" must fit, or it would be cut a second time.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        QCOMPARE(label->toolTip(), QStringLiteral("Packet sent to ") + name);
        QCOMPARE(label->accessibleName(), QStringLiteral("Packet sent to ") + name);
        // A short one shows whole again.
        FMain->ShowStatusText(QStringLiteral("Packet sent to 00:11:22:33:44:55"));
        QCOMPARE(label->text(), QStringLiteral("Packet sent to 00:11:22:33:44:55"));
        // The tooltip of the long text has to go once a text fits, or it would describe something
        // no longer shown.
        QCOMPARE(label->toolTip(), QString());
        // A favourite's name in it is shown as written, not as markup.
        FMain->ShowStatusText(QStringLiteral("Waiting for <b>Lab</b>…"));
        // By default a QLabel guesses whether a text is markup and would show "Lab" in bold here
        // without its tags.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("Waiting for <b>Lab</b>…"));
    }

    void rowsAndTheirTexts()
    {
        Start(ThreeFavourites);
        TFavouritesView* list = List();
        QCOMPARE(list->model()->rowCount(), 3);
        // The position depends on the sort order, so the row is found by name.
        const int office = RowNames(list).indexOf(QStringLiteral("Office"));
        QVERIFY(office >= 0);
        QCOMPARE(Cell(list, office, 1), QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(Cell(list, office, 2), QStringLiteral("False"));
        QCOMPARE(Cell(list, office, 3), QStringLiteral("True"));
        QCOMPARE(Cell(list, office, 4), QStringLiteral("07:30:00"));
        // A freshly filled list selects nothing, so Edit and Delete have no target until the user
        // picks one.
        QVERIFY(NothingSelected(list));

        // The name can be edited in place, and the new name is saved.
        list->edit(list->model()->index(office, 0));
        // The editor of an item view is a child of its viewport, and it exists only while a cell
        // is being edited.
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("Renamed"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits, because the new name is taken over after the editor has closed and not
        // necessarily within the key press.
        QTRY_VERIFY(RowNames(list).contains(QStringLiteral("Renamed")));
        QVERIFY(!RowNames(list).contains(QStringLiteral("Office")));
        QCOMPARE(FMain->Session().Favourites()->IndexOfExactName(QStringLiteral("Office")), -1);
        const QByteArray file = FDir->Read("Favourites.ini");
        // All other values have to follow to the new section, here the MAC, both flags and the
        // time.
        QVERIFY2(file.contains("[Renamed]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=0\nSendOnSchedule=1\nSchedule=07:30:00"),
                 file.constData());
        QVERIFY2(!file.contains("[Office]"), file.constData());
        // The closed editor is deleted later, by the event loop. Without this wait the search
        // below could find the old one and take it for a new.
        QTRY_VERIFY(!list->viewport()->findChild<QLineEdit*>());
        // Only the name column is edited in place.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        // Qt answers this with a warning. It was announced just above, which keeps it out of the
        // log and also fails the test if it does not come.
        list->edit(list->model()->index(0, 1));
        QVERIFY(!list->viewport()->findChild<QLineEdit*>());

        // A name another favourite has is refused, after the editor has closed.
        const int renamed = RowNames(list).indexOf(QStringLiteral("Renamed"));
        list->edit(list->model()->index(renamed, 0));
        editor = list->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // Differs from "Laptop" in case alone, and names that differ only so count as the same.
        editor->setText(QStringLiteral("laptop"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(Boxes().Errors, QStringList{QStringLiteral("A favourite with this name already exists!")});
        QVERIFY(RowNames(list).contains(QStringLiteral("Renamed")));
        // The file still has exactly the content read after the first, accepted renaming.
        QCOMPARE(FDir->Read("Favourites.ini"), file.constData());
    }

    void rowsInTheLocalesOrder()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The Ä is written as its two UTF-8 bytes. German order treats it as an A, so Äpfel comes
        // before Apple at the third letter, f before p. The locale is set before this call because
        // the rows are sorted while the window is filled, and put back right after, as it is
        // shared by the process.
        Start("[zebra]\nMAC=00:00:00:00:00:01\n[Apple]\nMAC=00:00:00:00:00:02\n[banana]\nMAC=00:00:00:00:00:03\n"
              "[\xC3\x84pfel]\nMAC=00:00:00:00:00:04\n[apple "
              "pie]\nMAC=00:00:00:00:00:05\n[Zoo]\nMAC=00:00:00:00:00:06\n");
        QLocale::setDefault(QLocale::system());
        // Neither code-point order (Apple, Zoo, apple pie, ...) nor the file's (ASCII case folded).
        QCOMPARE(RowNames(List()),
                 (QStringList{QStringLiteral("Äpfel"), QStringLiteral("Apple"), QStringLiteral("apple pie"),
                              QStringLiteral("banana"), QStringLiteral("zebra"), QStringLiteral("Zoo")}));
    }

    // The window comes up with the focus in the MAC field, and what is typed
    // there at once fills it from the start, also when the stored language
    // was applied at the start (which sets the field back to empty).
    void typingRightAfterTheStart()
    {
        FMain.reset();
        // Not through Start(), because settings.ini has to name the language before the window is
        // built.
        FDir = std::make_unique<TProgramDir>();
        FDir->Write("settings.ini",
                    "[settings]\nlanguage=de\nhost=127.0.0.1\nport=" + QByteArray::number(FReceiver.Port()) + "\n");
        FMain = CreateWindows(*FDir);
        QVERIFY(ShowActive(FMain.get()));
        QCOMPARE(QApplication::focusWidget(), MacField());
        // The keys go to whatever has the focus, as a user's would, with no cursor set first. They
        // mix small and capital letters; the field turns all into capitals.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("001122aAbBcC"));
        QCOMPARE(MacField()->Text(), QStringLiteral("00:11:22:AA:BB:CC"));
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:11:22:AA:BB:CC")))});
        QVERIFY(Boxes().Errors.isEmpty());
    }

    void wakeSendsTheTypedAddress()
    {
        Start();
        TypeMac(QStringLiteral("00a1b2c3d4e5"));
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        // The packet is six bytes FF followed by the MAC sixteen times, 6 + 16 * 6 = 102 bytes.
        // The comparison with a list of one also shows that no second packet was sent.
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:A1:B2:C3:D4:E5")))});
        QCOMPARE(Status(), QStringLiteral("Packet sent to 00:A1:B2:C3:D4:E5"));
        // The same 102 bytes in hexadecimal, each followed by a blank, the last one too.
        QCOMPARE(Output(), QStringLiteral("FF FF FF FF FF FF ") + QStringLiteral("00 A1 B2 C3 D4 E5 ").repeated(16));
        QVERIFY(Boxes().Errors.isEmpty());
    }

    void wakeWithAnUntouchedEmptyField()
    {
        Start();
        // Known texts are put in first, so that a refused wake that cleared or replaced them would
        // show.
        FMain->ShowStatusText(QStringLiteral("before"));
        FMain->ShowOutputText(QStringLiteral("old"));
        // The field has not been edited, so the click is not held back by it as in the next test;
        // the wake itself refuses the empty address with a message of its own.
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        QCOMPARE(Boxes().Errors,
                 QStringList{QStringLiteral("MAC address is empty or contains illegal characters after cleaning.")});
        QCOMPARE(Status(), QStringLiteral("before"));
        QCOMPARE(Output(), QStringLiteral("old"));
        // Waits a moment before concluding that nothing was sent, since a packet would need some
        // time to arrive.
        QVERIFY(FReceiver.Receive(100).isEmpty());
    }

    void wakeRefusedWhileTheFieldIsIncomplete()
    {
        Start();
        TypeMac(QStringLiteral("00a1b2c3d4e5"));
        // Takes off the last digit, leaving eleven of the twelve.
        QTest::keyClick(MacField(), Qt::Key_Backspace);
        // The click goes through the window and not straight to the button, because the field gets
        // to refuse it on the way. The error and the focus that stays in the field show that it
        // did.
        ClickThroughWindow(Child<QPushButton>("Button_WakeUp"));
        // The field's message goes through the catalog of the active language.
        QCOMPARE(Boxes().Errors, QStringList{MessageWithFullStop(gettext(TMacEdit::InvalidInputMessage))});
        QCOMPARE(QApplication::focusWidget(), MacField());
        QVERIFY(FReceiver.Receive(100).isEmpty());
        // Completed, the field lets the click through.
        QTest::keyClick(MacField(), Qt::Key_9);
        ClickThroughWindow(Child<QPushButton>("Button_WakeUp"));
        QCOMPARE(FReceiver.Receive().size(), 1);
    }

    void enterDoesNotWake()
    {
        Start();
        TypeMac(QStringLiteral("00a1b2c3d4e5"));
        // Neither Enter key may work as a press on WAKE while the focus is in the field, although
        // the address is complete.
        QTest::keyClick(MacField(), Qt::Key_Return);
        QTest::keyClick(MacField(), Qt::Key_Enter);
        QVERIFY(FReceiver.Receive(100).isEmpty());
    }

    void enterOnWakeSends()
    {
        Start();
        TypeMac(QStringLiteral("00a1b2c3d4e5"));
        auto* wake = Child<QPushButton>("Button_WakeUp");
        wake->setFocus();
        QTest::keyClick(wake, Qt::Key_Return);
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:A1:B2:C3:D4:E5")))});
        // The Enter of the number pad comes with the keypad modifier on a real keyboard, so it is
        // sent that way.
        QTest::keyClick(wake, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(FReceiver.Receive().size(), 1);
    }

    void selectionFillsTheField()
    {
        Start(ThreeFavourites);
        ClickRow(0);
        QCOMPARE(MacField()->Text(), Cell(List(), 0, 1));
        // A second choice has to replace the MAC of the first.
        ClickRow(2);
        QCOMPARE(MacField()->Text(), Cell(List(), 2, 1));
        // Set by the selection, the field is not edited: WAKE sends without a refusal.
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(Cell(List(), 2, 1)))});
        QVERIFY(Boxes().Errors.isEmpty());
    }

    void doubleClickWakes()
    {
        Start(ThreeFavourites);
        TFavouritesView* list = List();
        const QRect row = list->visualRect(list->model()->index(1, 0));
        // A double-click starts with a click, which already selects the row. One packet is
        // expected in all, so the selecting alone must not send.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(Cell(list, 1, 1)))});
        // Below the last row it wakes what the field holds.
        MacField()->SetText(QStringLiteral("01:02:03:04:05:06"));
        // Five pixels above the lower edge, where the three rows do not reach, so the click meets
        // no row.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("01:02:03:04:05:06")))});
    }

    // A double-click on a row wakes that row's favourite, with its own host,
    // port and password, also when the field has since been given another
    // MAC (by the tray menu, a later start or the schedule) and the row stayed selected.
    void doubleClickWakesTheRowClicked_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("tray menu") << "tray";
        QTest::newRow("hand-over") << "handover";
        QTest::newRow("scheduled wake") << "schedule";
    }
    void doubleClickWakesTheRowClicked()
    {
        QFETCH(QString, how);
        // A second receiver on a port of its own. Which of the two gets the packet tells whether
        // the favourite's host and port were used or those of the settings.
        TUdpReceiver own;
        Start("[Printer]\nMAC=00:1A:2B:3C:4D:5E\nHost=localhost\nPort=" + QByteArray::number(own.Port()) +
              "\nPassword=01:02:03:04:05:06\n[Sleeper]\nMAC=11:22:33:44:55:66\n");
        ClickRow(0);
        QCOMPARE(Cell(List(), 0, 0), QStringLiteral("Printer"));
        if (how == u"tray") {
            // Sleeper is woken in the three ways that bring another MAC into the field without a
            // click in the list.
            FMain->WakeFavourite(QStringLiteral("Sleeper"));
        } else if (how == u"handover") {
            // The arguments are those a later start of the program would hand to the running one.
            FMain->HandOver(THandOver{false, {u"-fav"_s, u"Sleeper"_s}});
        } else {
            // Does by hand what a scheduled wake does, send and show the MAC, without having to
            // wait for a time.
            FMain->Session().WakeUp(QStringLiteral("11:22:33:44:55:66"));
            FMain->ShowMacText(QStringLiteral("11:22:33:44:55:66"));
        }
        QCOMPARE(FReceiver.Receive().size(), 1);
        QCOMPARE(MacField()->Text(), QStringLiteral("11:22:33:44:55:66"));
        // This is the state the test is about: the field holds Sleeper's MAC while Printer's row
        // is still selected.
        QVERIFY(!NothingSelected(List()));

        TFavouritesView* list = List();
        // A click in the MAC column, to show that the whole row counts and not the name alone.
        const QRect row = list->visualRect(list->model()->index(0, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        // The favourite's own packet: the usual 102 bytes and the six bytes of its password at the
        // end. It has to arrive at the favourite's port, and nothing at that of the settings.
        QCOMPARE(own.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:1A:2B:3C:4D:5E"))) +
                                                  QByteArray::fromHex("010203040506")});
        QVERIFY(FReceiver.Receive(50).isEmpty());
        QCOMPARE(MacField()->Text(), QStringLiteral("00:1A:2B:3C:4D:5E"));
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // WAKE on a selected favourite wakes it as a double-click does: its own
    // host, port and password, and the wait for its address.
    void wakeButtonWakesTheSelectedFavourite()
    {
        // As above, the receiver that gets the packet tells which host and port were used.
        TUdpReceiver own;
        Start("[Office]\nMAC=00:1A:2B:3C:4D:5E\nHost=localhost\nPort=" + QByteArray::number(own.Port()) +
              "\nPassword=01:02:03:04:05:06\nAddress=10.0.0.3\n");
        ClickRow(0);
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        QCOMPARE(own.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:1A:2B:3C:4D:5E"))) +
                                                  QByteArray::fromHex("010203040506")});
        QVERIFY(FReceiver.Receive(50).isEmpty());
        // Address= is what makes the program wait for a favourite after the wake. The seconds that
        // follow are left out of the comparison, as the real clock runs here.
        QVERIFY2(Status().startsWith(QStringLiteral("Waiting for Office…")), qPrintable(Status()));
        // Another MAC typed over it is a plain wake to the settings' host.
        TypeMac(QStringLiteral("001A2B3C4D5F"));
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        // The typed address ends in 5F instead of 5E. The password is gone too: the packet is the
        // plain one, and the favourite's port stays quiet.
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:1A:2B:3C:4D:5F")))});
        QVERIFY(own.Receive(50).isEmpty());
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // A favourite with an address shows its machine's state; a wake turns it
    // to waking, the status bar counts, and the answer turns it to up.
    void stateIconAndWait()
    {
        auto probe = std::make_shared<TScriptedProbe>();
        // The factory is set before Start(), because the window gets its probe while it is built.
        // The test keeps a share of the same probe, so it can change the answers later and read
        // the count.
        SetMachineProbeFactory([probe] { return probe; });
        Start("[Office]\nMAC=00:1A:2B:3C:4D:5E\nAddress=10.0.0.3\n[Plain]\nMAC=11:22:33:44:55:66\n");
        // Taken back right away, before a failing check can leave the test, so that later windows
        // do not get this probe.
        SetMachineProbeFactory(nullptr);
        TFavouritesView* list = List();
        const QModelIndex office = list->model()->index(0, 0);
        QCOMPARE(office.data().toString(), QStringLiteral("Office"));
        // Shown: probed at once, seen down.
        QTRY_COMPARE(IconKey(office), StateIcon(TFavouriteState::Down).cacheKey());
        QVERIFY(office.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Down since ")));
        // Without an address: no picture, and the texts stay.
        QVERIFY(list->model()->index(1, 0).data(Qt::DecorationRole).isNull());
        QCOMPARE(Cell(list, 1, 0), QStringLiteral("Plain"));
        // A screen reader hears the state in words from any cell of the row.
        {
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
            QVERIFY(table && table->tableInterface());
            // A screen reader stops at single cells, so the description must be there in each
            // column, while the name of the cell remains its text.
            for (int column = 0; column < TFavouritesModel::ColumnCount; ++column) {
                QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
                QVERIFY(cell);
                QCOMPARE(cell->text(QAccessible::Description), office.data(Qt::ToolTipRole).toString());
            }
            QCOMPARE(table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("Office"));
        }

        qint64 now = 0;
        // From here on time stands still unless the test moves it. The clock counts milliseconds,
        // so 12000 below shows as 12 s.
        FMain->Monitor().States().Clock = [&now] { return now; };
        const QRect row = list->visualRect(office);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        // The double-click sent one packet, and the wait starts at clock time 0.
        QCOMPARE(FReceiver.Receive().size(), 1);
        QCOMPARE(IconKey(office), StateIcon(TFavouriteState::Waking).cacheKey());
        QCOMPARE(Status(), QStringLiteral("Waiting for Office… 0 s"));
        now = 12000;
        // Does the work of one timer beat at once. The probe still answers Down, which must not
        // end the waiting.
        FMain->Monitor().Tick();
        QCOMPARE(Status(), QStringLiteral("Waiting for Office… 12 s"));
        QCOMPARE(IconKey(office), StateIcon(TFavouriteState::Waking).cacheKey());

        probe->Answer = int(TMachineState::Up);
        now = 23000;
        // This starts a probe whose answer arrives later. The 23 s are counted from the wake at 0
        // to the clock's present 23000.
        FMain->Monitor().Tick();
        QTRY_COMPARE(Status(), QStringLiteral("Office is up (after 23 s)"));
        QCOMPARE(IconKey(office), StateIcon(TFavouriteState::Up).cacheKey());
        QVERIFY(office.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Up since ")));

        // Hidden, nothing is probed any more.
        FMain->hide();
        QVERIFY(!FMain->Monitor().Active());
        // A probe begun before the hiding may still be running. It is waited for, so that it
        // cannot raise the count after it has been read.
        QTRY_VERIFY(!FMain->Monitor().Probing());
        const int probes = probe->Count;
        // Far enough on that a probe would be due if the hidden window still made them.
        now = 60000;
        FMain->Monitor().Tick();
        QVERIFY(!FMain->Monitor().Probing());
        QCOMPARE(probe->Count.load(), probes);
    }

    // The favourite dialog's relay and shutdown labels are not cut in any language.
    void relayLabelsFit()
    {
        for (const QString& code : {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es")}) {
            // Chosen before the form is made, since the labels take their texts and places when it
            // is built.
            UseLanguage(code);
            TFavForm form;
            for (const char* name : {"LabelRelay", "LabelShutdown", "LabelShutdownCommand"}) {
                auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
                QVERIFY(label);
                // Held against the width the label wants for its text, not against a count of
                // letters, so it follows the font in use.
                QVERIFY2(label->sizeHint().width() <= label->width(),
                         qPrintable(code + u' ' + label->text() + u' ' + QString::number(label->sizeHint().width())));
            }
        }
        UseLanguage(QStringLiteral("en"));
    }

    // ssh for a relayed favourite never holds up the window: a later start's
    // hand-over is answered while it runs, and each outcome comes after.
    void relayRunsAsideOfTheWindow()
    {
        Start("[Far]\nMAC=00:11:22:33:44:55\nRelay=nas\n");
        // The runner lets go by itself after 20 seconds, later than the 15 that the hand-over is
        // given below. A window that waited for ssh would therefore be late or find the runner
        // released.
        auto runner = std::make_shared<TStallingRunner>(20000);
        FMain->Session().SetRemoteRunner(runner);
        const QTemporaryDir sockets;
        const QString socket = sockets.filePath(QStringLiteral("instance"));
        // Lives in the test's thread, as it would in the window's: it can answer only while the
        // event loop runs.
        TInstanceServer server;
        QVERIFY(server.Listen(socket));
        connect(&server, &TInstanceServer::HandedOver, FMain.get(), &TMainform::HandOver);

        FMain->WakeFavourite(QStringLiteral("Far"));
        // Shown at once, before ssh has done anything, so the user sees that the command was
        // taken.
        QCOMPARE(Status(), QStringLiteral("Sending to 00:11:22:33:44:55 through nas…"));
        // The run begins on another thread, so its arrival is waited for.
        QTRY_COMPARE(runner->Inside(), 1);
        // -1 means that no answer has come yet. It is written by the other thread and read here,
        // hence atomic.
        std::atomic<int> handedOver{-1};
        // The later start blocks until it is answered, and the answer comes from this thread's
        // event loop, which turns in the QTRY below. On one thread the two would wait for each
        // other.
        std::thread later([&] {
            QString error;
            handedOver = int(HandOverToRunning(
                socket, EncodeHandOver(THandOver{false, {QStringLiteral("-fav"), QStringLiteral("Far")}}), error));
        });
        QTRY_VERIFY_WITH_TIMEOUT(handedOver != -1, 15000);
        later.join();
        // The hand-over was answered while the first run was still held, which is the point of the
        // test.
        QVERIFY2(!runner->Released(), "the window waited for ssh");
        QCOMPARE(handedOver.load(), int(THandOverResult::Done));
        // The handed-over wake started a second run beside the first; they do not queue behind
        // each other.
        QTRY_COMPARE(runner->Inside(), 2);
        runner->Release();
        QTRY_COMPARE(Status(), QStringLiteral("Packet sent to 00:11:22:33:44:55 through nas"));
        // Both runs have ended and reported back, so none is left to touch the window after the
        // test.
        QTRY_COMPARE(FMain->Session().RelayRunsPending(), 0);
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // A failure stays in the status bar until the user's next command: the
    // count of another favourite's wait does not hide it. A relay's failure,
    // known only when ssh is done, also comes as a box and a notification.
    void failureStaysUntilTheUserActs()
    {
        // Office has an address and is waited for, which keeps the seconds counting in the status
        // bar; Far goes through the relay that refuses.
        Start("[Office]\nMAC=00:1A:2B:3C:4D:5E\nAddress=10.0.0.3\n[Far]\nMAC=00:11:22:33:44:55\nRelay=nas\n");
        auto notes = std::make_shared<TRecordingNotifier>();
        FMain->SetNotifier(notes);
        FMain->Session().SetRemoteRunner(std::make_shared<TRefusingRunner>());
        qint64 now = 0;
        FMain->Monitor().States().Clock = [&now] { return now; };
        FMain->WakeFavourite(QStringLiteral("Office"));
        QCOMPARE(Status(), QStringLiteral("Waiting for Office… 0 s"));

        FMain->WakeFavourite(QStringLiteral("Far"));
        const QString refused =
            QStringLiteral("Could not reach nas through ssh: ssh: connect to host nas port 22: No route to host");
        // Waits for ssh to be done, as the failure is not known when WakeFavourite returns.
        QTRY_COMPARE(Status(), refused);
        // The box ends the text with a full stop, which status bar and notification go without.
        QCOMPARE(Boxes().Errors, QStringList{refused + u'.'});
        QCOMPARE(notes->Notes, QStringList{u"The wake of Far failed: "_s + refused});
        // Office is still being waited for at 1, 2 and 3 s, and each of these ticks would show its
        // count if the failure did not hold the place.
        for (now = 1000; now <= 3000; now += 1000) {
            FMain->Monitor().Tick();
            QCOMPARE(Status(), refused);
        }
        // The next command shows its own texts again.
        FMain->WakeFavourite(QStringLiteral("Office"));
        QCOMPARE(Status(), QStringLiteral("Waiting for Office… 0 s"));
        now += 1000;
        FMain->Monitor().Tick();
        QCOMPARE(Status(), QStringLiteral("Waiting for Office… 1 s"));
    }

    // A relayed favourite is probed through its relay; its context menu
    // shuts it down after a confirmation, and its state goes from shutting
    // down to down.
    void relayedStateAndShutDown()
    {
        // One runner serves both the probes and the session's commands, so Calls() lists them all
        // in the order they ran.
        auto runner = std::make_shared<TThreadedFakeRunner>();
        // A remote probe answers with the state, a tab and the reason, on one line.
        runner->SetProbeOut("up\tneighbour table\n");
        SetMachineProbeFactory([runner] { return std::make_shared<TRelayProbe>(runner, nullptr); });
        Start("[Office]\nMAC=00:1A:2B:3C:4D:5E\nAddress=10.0.0.3\nRelay=nas\nShutdown=admin@office\n"
              "[Plain]\nMAC=11:22:33:44:55:66\n");
        SetMachineProbeFactory(nullptr);
        // The probe got the runner through the factory; the session's commands need it as well, or
        // they would go to a real ssh.
        FMain->Session().SetRemoteRunner(runner);
        TFavouritesView* list = List();
        const QModelIndex office = list->model()->index(0, 0);
        QTRY_COMPARE(IconKey(office), StateIcon(TFavouriteState::Up).cacheKey());
        // The first call went to the relay and not to the favourite's own address, asked for both
        // address and MAC, and was marked shared.
        QCOMPARE(runner->Calls().first(),
                 u"nas\t"_s + RemoteProbeCommand(QStringLiteral("10.0.0.3"), QStringLiteral("00:1A:2B:3C:4D:5E")) +
                     u"\tshared"_s);

        // Asks for the menu as a right click would and finds it by its object name. The menu opens
        // without a loop of its own, otherwise emit would not return before it was closed.
        const auto openMenu = [&](int aRow) {
            emit list->customContextMenuRequested(list->visualRect(list->model()->index(aRow, 0)).center());
            auto* menu = FMain->findChild<QMenu*>(QStringLiteral("FavouriteContextMenu"));
            return menu;
        };
        // Returns null if the menu has no such entry. The cast is needed because a lambda must
        // return the same type everywhere.
        const auto shutDownAction = [](QMenu* aMenu) {
            for (QAction* action : aMenu->actions())
                if (action->objectName() == QStringLiteral("ShutDown1"))
                    return action;
            return static_cast<QAction*>(nullptr);
        };
        // Without a shutdown destination the entry cannot be chosen.
        QMenu* menu = openMenu(1);
        QVERIFY(menu);
        QVERIFY(shutDownAction(menu));
        QVERIFY(!shutDownAction(menu)->isEnabled());
        menu->close();
        // The closed menu is deleted later by the event loop. While it exists, the next openMenu
        // could find it instead of the new one.
        QTRY_VERIFY(!FMain->findChild<QMenu*>(QStringLiteral("FavouriteContextMenu")));

        menu = openMenu(0);
        QVERIFY(menu);
        QAction* shutDown = shutDownAction(menu);
        QVERIFY(shutDown && shutDown->isEnabled());
        QCOMPARE(QString(shutDown->text()).remove(u'&'), QStringLiteral("Shut down"));
        // Refused at the question: nothing runs. Enter answers No.
        Boxes().Answers = {false};
        shutDown->trigger();
        QCOMPARE(Boxes().Questions.last(), QStringLiteral("Do you really want to shut down Office?"));
        // With No as the default, an Enter pressed without reading does not shut a machine down.
        QCOMPARE(Boxes().Defaults.last(), TConfirmDefault::No);
        // The destination would stand in the recorded calls if the command had run.
        QVERIFY(!runner->Calls().join(u'\n').contains(QStringLiteral("admin@office")));

        qint64 now = 0;
        FMain->Monitor().States().Clock = [&now] { return now; };
        Boxes().Answers = {true};
        shutDown->trigger();
        menu->close();
        // ssh runs aside; its outcome comes through the event loop.
        QTRY_COMPARE(IconKey(office), StateIcon(TFavouriteState::ShuttingDown).cacheKey());
        // Sent to the favourite's own shutdown destination, not to the relay, and without the mark
        // for shared calls. The command is the one used when the favourite names none.
        QCOMPARE(runner->Calls().last(), QStringLiteral("admin@office\tsystemctl poweroff"));
        QVERIFY(office.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Shutting down since ")));

        runner->SetProbeOut("down\tno answer\n");
        // The wait began when the shutdown was accepted at 0, and a machine that stops answering
        // ends it, so the text counts 11 s.
        now = 11000;
        FMain->Monitor().Tick();
        QTRY_COMPARE(Status(), QStringLiteral("Office is down (after 11 s)"));
        QCOMPARE(IconKey(office), StateIcon(TFavouriteState::Down).cacheKey());
        QVERIFY(Boxes().Errors.isEmpty());

        // From the main menu, a favourite without a destination is told so
        // at once (the error goes to the error box), with no question before.
        list->selectionModel()->select(list->model()->index(1, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Drops the questions asked above, so that the check for none below speaks of this command
        // alone.
        Boxes().Clear();
        // Trigger() calls the command directly, so the exception arrives here instead of in the
        // error box.
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException,
                              u"Plain has no shutdown destination: set one in the favourite's dialog."_s,
                              Trigger("ShutDown1"));
        QVERIFY(Boxes().Questions.isEmpty());
    }

    // With the real probe on its thread: loopback refuses the connection,
    // which is an answer, so the machine at 127.0.0.1 shows as up.
    void realProbeOnLoopback()
    {
        SetMachineProbeFactory([] {
            auto probe = std::make_shared<TNetworkProbe>();
            // Nothing is expected to listen on this port, so the connection is refused at once. A
            // refusal proves the machine is there just as an open port does.
            probe->Ports = {9};
            probe->LoopbackAllowed = true;
            return probe;
        });
        Start("[Self]\nMAC=00:1A:2B:3C:4D:5E\nAddress=127.0.0.1\n");
        SetMachineProbeFactory(nullptr);
        const QModelIndex self = List()->model()->index(0, 0);
        QTRY_COMPARE(IconKey(self), StateIcon(TFavouriteState::Up).cacheKey());
        const QString tip = self.data(Qt::ToolTipRole).toString();
        // Either way of asking may get its answer first, so both reasons are accepted.
        QVERIFY2(tip.startsWith(QStringLiteral("Up since ")) &&
                     (tip.endsWith(QStringLiteral("(TCP)")) || tip.endsWith(QStringLiteral("(ICMP echo)"))),
                 qPrintable(tip));
        // Closing ends at once whatever round is running.
        FMain.reset();
    }

    // The wait time comes from the settings, and a favourite without an
    // address is not waited for.
    void waitTimeFromTheSettings()
    {
        FMain.reset();
        FDir = std::make_unique<TProgramDir>();
        // Adds the wait time to the settings, which Start() does not offer; the window is
        // therefore built by hand.
        FDir->PointAt(FReceiver, "waitSeconds=30\n");
        FDir->Write("Favourites.ini", "[Office]\nMAC=00:1A:2B:3C:4D:5E\nAddress=10.0.0.3\n"
                                      "[Plain]\nMAC=11:22:33:44:55:66\n");
        FMain = CreateWindows(*FDir);
        QVERIFY(ShowActive(FMain.get()));
        // The tests' windows have no probe: nothing answers.
        QVERIFY(!FMain->Monitor().Probing());
        qint64 now = 0;
        FMain->Monitor().States().Clock = [&now] { return now; };
        TFavouritesView* list = List();
        // Row 1 is Plain, which has no address, so its status stays with the packet and no count
        // begins.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(FReceiver.Receive().size(), 1);
        QCOMPARE(Status(), QStringLiteral("Packet sent to 11:22:33:44:55:66"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(FReceiver.Receive().size(), 1);
        QCOMPARE(Status(), QStringLiteral("Waiting for Office… 0 s"));
        // The limit counts as reached at exactly 30 s.
        now = 30000;
        FMain->Monitor().Tick();
        QCOMPARE(Status(), QStringLiteral("Office did not answer within 30 s"));
        // Unknown and not Down: no probe ever answered, so nothing is known of the machine.
        QCOMPARE(IconKey(list->model()->index(0, 0)), StateIcon(TFavouriteState::Unknown).cacheKey());
        // The settings file is as it was.
        QVERIFY(FDir->Read("settings.ini").endsWith("\nwaitSeconds=30\n"));
    }

    // An empty list says how to find machines; the menu offers it always.
    void emptyListOffersFind()
    {
        Start();
        auto* hint = Child<QLabel>("EmptyHint");
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("Find on network…")));
        QVERIFY(Child<QAction>("Find1")->isEnabled());
        TRouzelFavouriteItem lab(QStringLiteral("Lab"));
        lab.SetMAC(QStringLiteral("02:00:00:00:00:14"));
        // Added through the session and not the dialog, so the hint has to follow the list itself:
        // gone with the first favourite and back when the last is deleted.
        FMain->Session().AddFavourite(lab);
        QVERIFY(!hint->isVisible());
        QVERIFY(Child<QAction>("Find1")->isEnabled());
        FMain->Session().DeleteFavourite(QStringLiteral("Lab"));
        QVERIFY(hint->isVisible());
        // Beside the hint, a double-click still wakes what the field holds.
        MacField()->SetText(QStringLiteral("01:02:03:04:05:06"));
        // The hint lies over the list. The click goes near the lower left corner of the viewport,
        // beside it, and must still reach the list.
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, QPoint(20, List()->viewport()->height() - 5));
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("01:02:03:04:05:06")))});
        // The link opens the dialog.
        QString title;
        // Registered before the signal, because the dialog opened by it keeps emit from returning
        // until the dialog is closed.
        WhenModal([&title](QDialog* aDialog) {
            QVERIFY(aDialog);
            title = aDialog->objectName();
            aDialog->reject();
        });
        emit hint->linkActivated(QStringLiteral("find"));
        QCOMPARE(title, QStringLiteral("TFindForm"));
    }

    // The hint's link is reached by Tab from the list and followed by Enter,
    // a screen reader finds it among the window's parts, and its colour reads
    // on the list's dark ground (WCAG AA: 4.5:1).
    void emptyListHintForKeyboardAndScreenReader()
    {
        Start();
        auto* hint = Child<QLabel>("EmptyHint");
        QVERIFY(hint->isVisible());
        // The link is the second line: its strongest pixel against the ground.
        const QImage shot = FMain->grab().toImage();
        // The lower half of the label is the line with the link, turned into the window's
        // coordinates to match the picture.
        const QRect area(hint->mapTo(FMain.get(), QPoint(0, hint->height() / 2)),
                         QSize(hint->width(), hint->height() / 2));
        // A point two pixels into the label, clear of the letters, gives the ground as painted.
        const QColor ground = shot.pixelColor(hint->mapTo(FMain.get(), QPoint(2, 2)));
        double strongest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                strongest = std::max(strongest, ContrastRatio(shot.pixelColor(x, y), ground));
        QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest) + u' ' + ground.name()));
        List()->setFocus();
        QVERIFY(List()->hasFocus());
        // One Tab from the list has to arrive at the hint, with no other widget in between.
        QTest::keyClick(List(), Qt::Key_Tab);
        QVERIFY2(hint->hasFocus(),
                 QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none");
        QString title;
        WhenModal([&title](QDialog* aDialog) {
            // The pointer is null when no dialog came up. The title then stays empty and the
            // comparison below fails.
            if (!aDialog)
                return;
            title = aDialog->objectName();
            aDialog->reject();
        });
        QTest::keyClick(hint, Qt::Key_Return);
        QCOMPARE(title, QStringLiteral("TFindForm"));

        // Found by walking the accessible tree from the window.
        QStringList names;
        // A std::function, since a plain lambda cannot call itself by name. Missing children are
        // passed over, and the depth is bounded so that a tree that led back into itself would
        // still end.
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* aNode, int aDepth) {
            if (!aNode || aDepth > 12)
                return;
            names.append(aNode->text(QAccessible::Name));
            for (int i = 0; i < aNode->childCount(); ++i)
                walk(aNode->child(i), aDepth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(FMain.get()), 0);
        // The name is the plain text of both lines without the markup of the link, so it can be
        // read aloud.
        QVERIFY2(names.contains(QStringLiteral("No favourites yet. Find on network…")),
                 qPrintable(names.join(QStringLiteral(" | "))));

        QVERIFY(hint->text().contains(QStringLiteral("Find on network…")));
    }

    // Every entry of the menu bar and of each menu has an access key of its
    // own among its neighbours, in every language.
    void menusHaveAccessKeys_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "English1";
        QTest::newRow("de") << "German1";
        QTest::newRow("es") << "Spanish1";
    }
    void menusHaveAccessKeys()
    {
        QFETCH(QString, language);
        Start();
        Trigger(language.toLatin1().constData());
        // Delivers the language events still queued, so that the texts are the final ones when
        // they are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QStringList faults;
        // Goes through one level and calls itself for each submenu. The list of keys is made anew
        // for each level, because a key has to be unique among entries seen together, while two
        // menus may use the same one.
        std::function<void(const QList<QAction*>&)> check = [&](const QList<QAction*>& aActions) {
            QList<QKeySequence> keys;
            for (QAction* action : aActions) {
                // Separators and hidden entries cannot be chosen and need no key.
                if (action->isSeparator() || !action->isVisible())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                // mnemonic() is empty for a text without a marked letter, so this catches both a
                // missing key and one already used at this level.
                if (key.isEmpty() || keys.contains(key))
                    faults.append(action->text());
                keys.append(key);
                if (action->menu())
                    check(action->menu()->actions());
            }
        };
        check(FMain->menuBar()->actions());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
        // Marking runs again at each change of language; a second "&" would mean that the old mark
        // was not taken off first.
        QCOMPARE(FMain->menuBar()->actions().first()->text().count(u'&'), 1);
    }

    void accessKeysOfTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("marked");
        // First letters of texts go before inner ones: File, Tools and About get F, T and A.
        // Favourites finds its F and its a taken and moves on to the v.
        QTest::newRow("word starts first") << QStringList{u"File"_s, u"Favourites"_s, u"Tools"_s, u"About"_s}
                                           << QStringList{u"&File"_s, u"Fa&vourites"_s, u"&Tools"_s, u"&About"_s};
        // S is taken by the first text, so the second prefers the start of its next word, the o,
        // to the e that follows the S.
        QTest::newRow("a later word") << QStringList{u"Send on start"_s, u"Send on schedule"_s}
                                      << QStringList{u"&Send on start"_s, u"Send &on schedule"_s};
        // A doubled "&" stands for a real one and is kept, while the single one is an old mark and
        // is dropped before the keys are given out. That leaves P free for the second text.
        QTest::newRow("ampersand doubled, old key dropped")
            << QStringList{u"Salt && &Pepper"_s, u"P"_s} << QStringList{u"&Salt && Pepper"_s, u"&P"_s};
        QTest::newRow("umlaut") << QStringList{u"Über"_s, u"Datei"_s} << QStringList{u"&Über"_s, u"&Datei"_s};
        // Letters count without regard to case, so the second text finds nothing left and stays
        // without a key instead of sharing one.
        QTest::newRow("no letter left") << QStringList{u"A"_s, u"a"_s} << QStringList{u"&A"_s, u"a"_s};
    }
    void accessKeysOfTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, marked);
        QCOMPARE(WithMnemonics(texts), marked);
    }

    void addFavourite()
    {
        Start();
        bool shown = false;
        WhenModal([&](QDialog* aDialog) {
            // True only for a dialog that has the name field, so neither a missing dialog nor
            // another one passes.
            shown = aDialog && aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"));
            if (!shown)
                return;
            aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"))->setText(QStringLiteral("Office"));
            auto* mac = aDialog->findChild<TMacEdit*>(QStringLiteral("MaskEditMAC"));
            // The address is typed key by key, as a user would, so the field's own handling of
            // input is covered as well.
            mac->setFocus();
            mac->setCursorPosition(0);
            QTest::keyClicks(mac, QStringLiteral("0a1b2c3d4e5f"));
            aDialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxSendOnSchedule"))->setChecked(true);
            aDialog->findChild<QTimeEdit*>(QStringLiteral("JvTimeEditSchedule"))->setTime(QTime(7, 30));
            QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
        });
        // The shortcut goes to the window, which must be the active one; Start() has seen to that.
        QTest::keyClick(FMain.get(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(shown);
        QVERIFY(Boxes().Errors.isEmpty());
        // Read after the dialog has closed: OK alone saves, with no further command.
        const QByteArray file = FDir->Read("Favourites.ini");
        QVERIFY2(file.contains("[Office]"), file.constData());
        QVERIFY2(file.contains("MAC=0A:1B:2C:3D:4E:5F"), file.constData());
        QVERIFY2(file.contains("SendOnSchedule=1"), file.constData());
        QVERIFY2(file.contains("Schedule=07:30:00"), file.constData());
        QCOMPARE(RowNames(List()), QStringList{QStringLiteral("Office")});
        // The refilled list does not select the new favourite.
        QVERIFY(NothingSelected(List()));
    }

    void cancelledCommandsChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("add, Cancel") << "add";
        QTest::newRow("edit, Cancel") << "edit";
        QTest::newRow("edit, title-bar close") << "edit-close";
        QTest::newRow("delete, No") << "delete";
    }
    void cancelledCommandsChangeNothing()
    {
        QFETCH(QString, command);
        Start(ThreeFavourites);
        // Edit and Delete work on the selected row; without one they would do nothing, and the
        // test would prove nothing.
        ClickRow(0);
        const QString nameBefore = Cell(List(), 0, 0);
        bool shown = false;
        WhenModal([&](QDialog* aDialog) {
            // Null for the delete command, which asks through the recorded boxes and not through a
            // dialog seen here. No answer was queued for it, and the question then counts as
            // refused.
            shown = aDialog != nullptr;
            if (!shown)
                return;
            // Every field changed, then abandoned.
            aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"))->setText(QStringLiteral("changed"));
            aDialog->findChild<TMacEdit*>(QStringLiteral("MaskEditMAC"))->SetText(QStringLiteral("12:34:56:78:9A:BC"));
            aDialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxSendOnStartup"))->toggle();
            aDialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxSendOnSchedule"))->toggle();
            aDialog->findChild<QTimeEdit*>(QStringLiteral("JvTimeEditSchedule"))->setTime(QTime(12, 34));
            // Closing by the title bar has to give up the changes just as the Cancel button does.
            if (command == u"edit-close")
                aDialog->close();
            else
                QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonAbbrechen")), Qt::LeftButton);
        });
        if (command == u"add")
            Trigger("Add1");
        else if (command.startsWith(u"edit"))
            Trigger("Edit1");
        else
            Trigger("Delete1");
        QCOMPARE(shown, command != u"delete");
        QCOMPARE(FDir->Read("Favourites.ini"), ThreeFavourites);
        // A write leaves a copy of the earlier file behind, so its absence shows that the file was
        // not even rewritten with the same content.
        QVERIFY(!FDir->Exists("Favourites.ini.bak"));
        QCOMPARE(List()->model()->rowCount(), 3);
        QCOMPARE(Cell(List(), 0, 0), nameBefore);
        TRouzelFavouriteList* favourites = FMain->Session().Favourites();
        QCOMPARE(favourites->Count(), 3);
        // The favourite in memory must be untouched too: a dialog that worked on it directly would
        // leave the file right and the list wrong.
        for (qsizetype i = 0; i < favourites->Count(); ++i)
            QVERIFY((*favourites)[i].Name() != u"changed");
    }

    void editFavourite()
    {
        Start(ThreeFavourites);
        const int row = RowNames(List()).indexOf(QStringLiteral("Office"));
        ClickRow(row);
        QString shownName, shownMac;
        QTime shownTime;
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            auto* name = aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"));
            // Kept before the name is changed, to check afterwards that the dialog came up with
            // the values of the selected favourite.
            shownName = name->text();
            shownMac = aDialog->findChild<TMacEdit*>(QStringLiteral("MaskEditMAC"))->Text();
            shownTime = aDialog->findChild<QTimeEdit*>(QStringLiteral("JvTimeEditSchedule"))->time();
            // Name and flag change in one go, so the old section has to vanish and the new one
            // carry both the change and the untouched values.
            name->setText(QStringLiteral("Office 2"));
            aDialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxSendOnStartup"))->setChecked(true);
            QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
        });
        QTest::keyClick(FMain.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(shownName, QStringLiteral("Office"));
        QCOMPARE(shownMac, QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(shownTime, QTime(7, 30));
        const QByteArray file = FDir->Read("Favourites.ini");
        QVERIFY2(file.contains("[Office 2]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=1\nSendOnSchedule=1\nSchedule=07:30:00"),
                 file.constData());
        QVERIFY2(!file.contains("[Office]"), file.constData());
        QVERIFY(RowNames(List()).contains(QStringLiteral("Office 2")));
        QVERIFY(NothingSelected(List()));
        // Nothing selected after the refill: Edit and Delete do nothing.
        QTest::keyClick(FMain.get(), Qt::Key_E, Qt::ControlModifier);
        QTest::keyClick(FMain.get(), Qt::Key_Delete);
        QVERIFY(Boxes().Questions.isEmpty());
        QCOMPARE(List()->model()->rowCount(), 3);
    }

    void deleteFavourite()
    {
        Start(ThreeFavourites);
        const int row = RowNames(List()).indexOf(QStringLiteral("Laptop"));
        ClickRow(row);
        // Lets the one question of this test be answered with Yes.
        Boxes().Answers = {true};
        // Del reaches the menu also with the focus in the MAC field, which it leaves alone.
        MacField()->setFocus();
        const QString field = MacField()->Text();
        // The field would take Del as an editing key for itself. The text compared below shows
        // that the command got it instead.
        QTest::keyClick(MacField(), Qt::Key_Delete);
        QCOMPARE(Boxes().Questions, QStringList{QStringLiteral("Do you really want to delete this favourite?")});
        QCOMPARE(MacField()->Text(), field);
        QStringList names = RowNames(List());
        // Sorted by code, which puts capitals first whatever the locale, so the expected list is
        // the same on every system.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Office"), QStringLiteral("media")}));
        const QByteArray file = FDir->Read("Favourites.ini");
        QVERIFY2(!file.contains("Laptop"), file.constData());
        QVERIFY2(file.contains("[Office]") && file.contains("[media]"), file.constData());
        // The backup holds the file as it was before the deletion, byte for byte.
        QCOMPARE(FDir->Read("Favourites.ini.bak"), ThreeFavourites);
    }

    // Another process adds a favourite: the running window shows it within
    // moments, with the selected favourite still selected.
    void showsAnotherProcesssChange()
    {
        Start(ThreeFavourites);
        ClickRow(RowNames(List()).indexOf(QStringLiteral("Office")));
        const QString field = MacField()->Text();
        QProcess other;
        // The helper program adds two favourites, "Other 000" and "Other 001", as a second copy of
        // the program would.
        other.start(QStringLiteral(FAVOURITES_HELPER),
                    {QStringLiteral("add"), FDir->Path(), QStringLiteral("Other"), QStringLiteral("2")});
        // Waits without turning the window's event loop, so the window takes notice of the new
        // file only in the wait that follows.
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(other.exitCode(), 0);
        // The last of the two is looked for, so that a state with the first one alone is not taken
        // for the end.
        QTRY_VERIFY_WITH_TIMEOUT(RowNames(List()).contains(QStringLiteral("Other 001")), 5000);
        QCOMPARE(List()->model()->rowCount(), 5);
        // The list has been filled anew, and the selection has to be found again by favourite, not
        // by row number, since new rows may have moved it.
        const QModelIndexList selected = List()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].data().toString(), QStringLiteral("Office"));
        QCOMPARE(MacField()->Text(), field);
        QVERIFY(Boxes().Errors.isEmpty());

        // Editing it here now goes on from what the other process saved.
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            aDialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxSendOnStartup"))->setChecked(true);
            QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
        });
        Trigger("Edit1");
        const QByteArray file = FDir->Read("Favourites.ini");
        // Had the edit been written from the list as read at the start, the two sections of the
        // other process would be gone.
        QVERIFY2(file.contains("[Other 000]") && file.contains("[Other 001]"), file.constData());
        QVERIFY2(file.contains("[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=1"), file.constData());
    }

    // A favourite that another window deleted cannot be edited here: the
    // refusal says so and the list shows the file as it is.
    void editOfAFavouriteDeletedElsewhere()
    {
        Start(ThreeFavourites);
        ClickRow(RowNames(List()).indexOf(QStringLiteral("Office")));
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            // Meanwhile, in another window.
            TNullView view;
            TWakeSession other(view, FDir->Path());
            // Started with nothing but the program name, so that this session loads the favourites
            // and sends for no option.
            other.Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
            // Done while the dialog is open, so the favourite is there when Edit starts and gone
            // when OK is pressed.
            other.DeleteFavourite(QStringLiteral("Office"));
            aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"))->setText(QStringLiteral("Office 2"));
            QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
        });
        // Through the shortcut, so the refusal takes the way to the error box.
        QTest::keyClick(FMain.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(Boxes().Errors,
                 QStringList{QStringLiteral("The favourite \"Office\" was deleted or renamed in another window.")});
        // The list was read again together with the refusal, so the user sees what is left.
        QCOMPARE(RowNames(List()), (QStringList{QStringLiteral("Laptop"), QStringLiteral("media")}));
        const QByteArray file = FDir->Read("Favourites.ini");
        QVERIFY2(!file.contains("Office") && file.contains("[Laptop]") && file.contains("[media]"), file.constData());
    }

    void favouriteDialogRefusesABadMac()
    {
        Start(ThreeFavourites);
        ClickRow(RowNames(List()).indexOf(QStringLiteral("Office")));
        bool openAfterOk = false;
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"))->setText(QStringLiteral("Renamed"));
            auto* mac = aDialog->findChild<TMacEdit*>(QStringLiteral("MaskEditMAC"));
            mac->setFocus();
            mac->setCursorPosition(0);
            // The field accepts the letter g while typing; the check comes with OK.
            QTest::keyClicks(mac, QStringLiteral("001g2b3c4d5e"));
            QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
            // The dialog must stay open after the refusal, or the input would be lost.
            openAfterOk = aDialog->isVisible();
            // What the user typed is still there to be corrected.
            if (mac->Text() == u"00:1G:2B:3C:4D:5E")
                QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonAbbrechen")), Qt::LeftButton);
            else
                aDialog->reject();
        });
        Trigger("Edit1");
        QCOMPARE(Boxes().Errors, QStringList{QStringLiteral("MAC address contains wrong characters!")});
        QVERIFY(openAfterOk);
        QCOMPARE(FDir->Read("Favourites.ini"), ThreeFavourites);
        QVERIFY(RowNames(List()).contains(QStringLiteral("Office")));
        // The new name was valid, but it must not be taken over on its own when the MAC is
        // refused.
        TRouzelFavouriteList* favourites = FMain->Session().Favourites();
        for (qsizetype i = 0; i < favourites->Count(); ++i)
            QVERIFY((*favourites)[i].Name() != u"Renamed");
    }

    void favouriteDialogRefusesATakenName_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString english = QStringLiteral("A favourite with this name already exists!");
        QTest::newRow("add, other case") << "add"
                                         << "oFFICE" << true << "English1" << english;
        QTest::newRow("add, free name") << "add"
                                        << "Desk" << false << "English1" << QString();
        QTest::newRow("edit, another's name") << "edit"
                                              << "laptop" << true << "English1" << english;
        // Changing the case of its own name is allowed, so the favourite being edited has to be
        // left out when the names are compared.
        QTest::newRow("edit, own name in other case") << "edit"
                                                      << "OFFICE" << false << "English1" << QString();
        // The message follows the language chosen in the menu.
        QTest::newRow("German") << "add"
                                << "Office" << true << "German1"
                                << QStringLiteral("Ein Favorit mit diesem Namen existiert bereits!");
        QTest::newRow("Spanish") << "edit"
                                 << "laptop" << true << "Spanish1"
                                 << QStringLiteral("¡Ya existe un favorito con este nombre!");
    }
    void favouriteDialogRefusesATakenName()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QFETCH(QString, language);
        QFETCH(QString, message);
        Start(ThreeFavourites);
        // Chosen before the dialog opens, as the message is looked up in the language active at
        // the refusal.
        Trigger(language.toLatin1().constData());
        ClickRow(RowNames(List()).indexOf(QStringLiteral("Office")));
        bool openAfterOk = false;
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            aDialog->findChild<QLineEdit*>(QStringLiteral("EditBeschreibung"))->setText(name);
            QTest::mouseClick(aDialog->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
            openAfterOk = aDialog->isVisible();
            // An open dialog is the expected outcome of a refusal, but it still has to be closed
            // for Trigger() to return.
            if (openAfterOk)
                aDialog->reject();
        });
        Trigger(command == u"add" ? "Add1" : "Edit1");
        QCOMPARE(openAfterOk, refused);
        if (refused) {
            QCOMPARE(Boxes().Errors, QStringList{message});
            QCOMPARE(FDir->Read("Favourites.ini"), ThreeFavourites);
        } else {
            QVERIFY(Boxes().Errors.isEmpty());
            QVERIFY(RowNames(List()).contains(name));
            QVERIFY(FDir->Read("Favourites.ini").contains(QByteArray("[" + name.toUtf8() + "]")));
        }
    }

    void languageSwitch()
    {
        Start();
        MacField()->SetText(QStringLiteral("00:11:22:33:44:55"));
        // The active language chosen again changes nothing on the screen.
        Trigger("English1");
        // A real switch empties this field, so the address still standing there shows that none
        // took place.
        QCOMPARE(MacField()->Text(), QStringLiteral("00:11:22:33:44:55"));
        Trigger("German1");
        // A new TConfig reads the file, so this checks what was saved and not what the window
        // remembers.
        QCOMPARE(TConfig(FDir->File("settings.ini")).Language(), QStringLiteral("de"));
        // The main window at once; the MAC field is set back to its empty pattern.
        QCOMPARE(FMain->windowTitle(), QStringLiteral("Rouzel v2 (Deutsch)"));
        QCOMPARE(Child<QGroupBox>("GroupBox_Send")->title(), QStringLiteral("Paket senden"));
        QCOMPARE(Child<QLabel>("Label_MacAdress")->text(), QStringLiteral("MAC-Adresse"));
        // The access key is placed by letters that differ between languages, so it is taken out
        // before the comparison.
        QCOMPARE(WithoutMnemonic(Child<QMenu>("Language1")->title()), QStringLiteral("Extras"));
        QCOMPARE(List()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("MAC-Adresse"));
        // The text is the empty pattern and the display shows a "_" for each open place. Not being
        // marked as modified matters as well: an edited, incomplete field would refuse to be left.
        QCOMPARE(MacField()->Text(), TMacEdit::EmptyText);
        QCOMPARE(MacField()->displayText(), QStringLiteral("__:__:__:__:__:__"));
        QVERIFY(!MacField()->isModified());
        // Delivers the queued language events to the dialogs before they are opened.
        QCoreApplication::sendPostedEvents();

        // The dialogs at their next showing.
        QString favTitle, favMacLabel, settingsTitle, settingsCancel;
        // One lambda for one dialog: each is registered just before the command that opens it.
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            favTitle = aDialog->windowTitle();
            favMacLabel = aDialog->findChild<QLabel*>(QStringLiteral("LabelMAC"))->text();
            aDialog->reject();
        });
        Trigger("Add1");
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            settingsTitle = aDialog->windowTitle();
            settingsCancel = aDialog->findChild<QPushButton*>(QStringLiteral("ButtonAbbrechen"))->text();
            aDialog->reject();
        });
        Trigger("Settings2");
        QCOMPARE(favTitle, QStringLiteral("Favorit"));
        QCOMPARE(favMacLabel, QStringLiteral("MAC-Adresse"));
        QCOMPARE(settingsTitle, QStringLiteral("Einstellungen"));
        QCOMPARE(settingsCancel, QStringLiteral("Abbrechen"));

        Trigger("English1");
        QCOMPARE(FMain->windowTitle(), QStringLiteral("Rouzel v2"));
        QCOMPARE(TConfig(FDir->File("settings.ini")).Language(), QStringLiteral("en"));
        // The active language chosen again is still saved.
        QVERIFY(QFile::remove(FDir->File("settings.ini")));
        Trigger("English1");
        QCOMPARE(TConfig(FDir->File("settings.ini")).Language(), QStringLiteral("en"));
    }

    void textsOfTheCodeFollowTheLanguage()
    {
        Start(ThreeFavourites);
        Trigger("German1");
        const QString question = QStringLiteral("Do you really want to delete this favourite?");
        const QString sent = QStringLiteral("Packet sent to %s");
        // Makes sure that the texts really are translated. The checks below compare with gettext()
        // as well and would pass with English on both sides if the catalog were not found.
        QVERIFY2(gettext(question) != question && gettext(sent) != sent && gettext(QStringLiteral("Ueber")) != u"Ueber",
                 "the German catalog translates the texts");

        ClickRow(0);
        // No answer is queued, so nothing is deleted and the selected row is still there for the
        // wake below.
        Trigger("Delete1");
        QCOMPARE(Boxes().Questions, QStringList{gettext(question)});
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        // The packet text has its "%s" filled after the translation, as the window does it.
        QCOMPARE(Status(), gettext(sent).replace(QStringLiteral("%s"), Cell(List(), 0, 1)));
        // Takes the packet out of the shared receiver so that no later test finds it.
        FReceiver.Receive();
        QString title;
        WhenModal([&](QDialog* aDialog) {
            if (!aDialog)
                return;
            title = aDialog->windowTitle();
            aDialog->reject();
        });
        Trigger("About1");
        QCOMPARE(title, gettext(QStringLiteral("Ueber")) + QStringLiteral(" Rouzel"));
    }

    void errorBoxLook()
    {
        // The box is built but not shown, so its parts can be read without a modal loop.
        const std::unique_ptr<QMessageBox> box = CreateErrorBox(nullptr, QStringLiteral("Something failed."));
        QCOMPARE(box->windowTitle(), QStringLiteral("Rouzel"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->text(), QStringLiteral("Something failed."));
    }

    // Enter in a question presses the button asked for.
    void confirmBoxDefault_data()
    {
        QTest::addColumn<bool>("defaultNo");
        QTest::addColumn<QMessageBox::StandardButton>("button");
        QTest::newRow("Yes") << false << QMessageBox::Yes;
        QTest::newRow("No") << true << QMessageBox::No;
    }
    void confirmBoxDefault()
    {
        QFETCH(bool, defaultNo);
        QFETCH(QMessageBox::StandardButton, button);
        const std::unique_ptr<QMessageBox> box =
            CreateConfirmBox(nullptr, QStringLiteral("Sure?"), defaultNo ? TConfirmDefault::No : TConfirmDefault::Yes);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // Both sides are pointers to the box's own button, so this compares which button it is,
        // not just its text.
        QCOMPARE(box->defaultButton(), box->button(button));
    }

    void errorBoxFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop follows letters, digits and the colon. Texts that end in "!", "." or a blank
        // stay as they are, and an empty text stays empty.
        QTest::newRow("letter") << "Failed"
                                << "Failed.";
        QTest::newRow("digit") << "Error 5"
                               << "Error 5.";
        QTest::newRow("exclamation mark") << "Wrong!"
                                          << "Wrong!";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("blank") << "Trailing "
                               << "Trailing ";
        QTest::newRow("colon") << "Path:"
                               << "Path:.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Boxes().Clear();
        // The way every handler's error takes: out of an event, into the application's notify.
        QObject thrower;
        // The slot throws when the name changes, standing for any handler that fails.
        QObject::connect(&thrower, &QObject::objectNameChanged, [message] { throw Exception(message); });
        // Queued, so the exception is thrown while an event is being delivered and the application
        // catches it. Called directly, it would come out in this test instead.
        QMetaObject::invokeMethod(
            &thrower, [&thrower] { thrower.setObjectName(QStringLiteral("x")); }, Qt::QueuedConnection);
        // Delivers just the events of this object, which runs the queued call now.
        QCoreApplication::sendPostedEvents(&thrower);
        QCOMPARE(Boxes().Errors, QStringList{shown});
    }

    void startupErrorIsShownAndTheWindowOpens()
    {
        Start("[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[B]\nMAC=00:00:00:00:00:02\n"
              "[C]\nMAC=00:00:00:00:00:0G\n[D]\nMAC=00:00:00:00:00:04\n");
        // Start() cleared the boxes after the window was made; make it again to see them.
        Boxes().Clear();
        // The favourites file is still the faulty one. The new window is complete before the
        // assignment destroys the old one.
        FMain = CreateWindows(*FDir);
        QCOMPARE(Boxes().Errors, QStringList{QStringLiteral("MAC address contains wrong characters!")});
        QVERIFY(ShowActive(FMain.get()));
        // Reading stops at the faulty MAC of C: A and B are kept, and D behind it does not appear
        // although it is in order.
        QCOMPARE(RowNames(List()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // The start-up sends did not run.
        QVERIFY(FReceiver.Receive(100).isEmpty());
        QVERIFY(!FMain->CloseDirect());
    }

    void nothingIsSavedAtClose()
    {
        Start(ThreeFavourites);
        const QByteArray settings = FDir->Read("settings.ini");
        Trigger("Close1");
        QVERIFY(!FMain->isVisible());
        // Destroying the window is checked as well as closing it, since either could be a place to
        // save.
        FMain.reset();
        QCOMPARE(FDir->Read("settings.ini"), settings);
        QCOMPARE(FDir->Read("Favourites.ini"), ThreeFavourites);
        QVERIFY(!FDir->Exists("Favourites.ini.bak"));
    }

    void silentStartClosesWhenShown_data()
    {
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<bool>("closes");
        QTest::newRow("clean start") << ThreeFavourites << true;
        QTest::newRow("start-up error") << QByteArray("[A]\nMAC=zz\n") << false;
    }
    void silentStartClosesWhenShown()
    {
        QFETCH(QByteArray, favourites);
        QFETCH(bool, closes);
        TProgramDir dir;
        dir.PointAt(FReceiver);
        dir.Write("Favourites.ini", favourites);
        // Arrays of their own, because the command line is passed as char* and literals must not
        // be.
        char program[] = "rouzel";
        char silent[] = "-silent";
        char* arguments[] = {program, silent};
        // Has to be set before the window is built, which is when the arguments are read.
        TStartPara::SetCommandLine(2, arguments);
        Boxes().Clear();
        FMain = CreateWindows(dir);
        // Back to the program name alone, as the command line is shared by the process and later
        // windows must not start silently.
        TStartPara::SetCommandLine(1, arguments);
        // Already settled when the window is made: a start without errors is to close, one with an
        // error is to stay so that the message can be seen.
        QCOMPARE(FMain->CloseDirect(), closes);
        QCOMPARE(Boxes().Errors.isEmpty(), closes);
        FMain->show();
        // The closing happens through the event loop after the window is shown, so it is given a
        // moment.
        QTest::qWait(20);
        QCOMPARE(FMain->isVisible(), !closes);
        if (closes) // Laptop is marked to send on start.
            QCOMPARE(FReceiver.Receive(),
                     QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("11:22:33:44:55:66")))});
    }

    // A -fav that wakes nothing says so in the status bar, after the start-up sends.
    void favMatchingNothingInStatusBar()
    {
        TProgramDir dir;
        dir.PointAt(FReceiver);
        dir.Write("Favourites.ini", ThreeFavourites);
        char program[] = "rouzel";
        char fav[] = "-fav";
        char nobody[] = "Nobody";
        char* arguments[] = {program, fav, nobody};
        // Three arguments here: the program, the option and the name that no favourite has.
        TStartPara::SetCommandLine(3, arguments);
        Boxes().Clear();
        FMain = CreateWindows(dir);
        TStartPara::SetCommandLine(1, arguments);
        // A name that is not found is no error box, only a text in the status bar.
        QVERIFY(Boxes().Errors.isEmpty());
        QCOMPARE(Status(), QStringLiteral("No favourite is named \"Nobody\" in %1.")
                               .arg(QDir::toNativeSeparators(dir.File("Favourites.ini"))));
        // Laptop's packet is the only one: the start-up sends took place, and the unknown name
        // added none.
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("11:22:33:44:55:66")))});
    }

    // A silent start whose favourites file is faulty in its third section,
    // with a display: the window comes up over that session as the entry
    // brings it up, shows the check's message and stays open.
    void comesUpOverAFailedSilentStart()
    {
        TProgramDir dir;
        dir.PointAt(FReceiver);
        dir.Write("Favourites.ini", "[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[B]\nMAC=00:00:00:00:00:02\n"
                                    "[C]\nMAC=00:00:00:00:00:0G\nSendOnStart=1\n[D]\nMAC=00:00:00:00:00:04\n");
        // Takes what the session reports while there is no window yet and drops it.
        class TQuietView final : public IWakeView
        {
        public:
            void ShowMacText(const QString&) override {}
            void ShowOutputText(const QString&) override {}
            void ShowStatusText(const QString&) override {}
        } view;
        TWakeSession session(view, dir.Path());
        const QString message =
            RaisedMessage<Exception>([&] {
                session.Startup(TStartPara(QStringList{QStringLiteral("rouzel"), QStringLiteral("-silent")}));
            }).value_or(QString());
        Boxes().Clear();
        // The window is put over a session that has already started, unlike CreateWindows, so it
        // must not run the start a second time.
        FMain = std::make_unique<TMainform>(session);
        // The window does not show the message of a failure that came before it; the caller passes
        // it on.
        ShowDefaultError(message);
        QCOMPARE(Boxes().Errors, QStringList{QStringLiteral("MAC address contains wrong characters!")});
        QVERIFY(!FMain->CloseDirect());
        QVERIFY(ShowActive(FMain.get()));
        QTest::qWait(20);
        QVERIFY(FMain->isVisible());
        QCOMPARE(RowNames(List()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(FReceiver.Receive(100).isEmpty());
        // The window now shows what the session reports.
        TypeMac(QStringLiteral("0a0b0c0d0e0f"));
        QTest::mouseClick(Child<QPushButton>("Button_WakeUp"), Qt::LeftButton);
        QCOMPARE(Status(), QStringLiteral("Packet sent to 0A:0B:0C:0D:0E:0F"));
        QCOMPARE(FReceiver.Receive().size(), 1);
        // The window uses the session and the view, which are local here and end with this
        // function. cleanup() would come too late.
        FMain.reset();
    }

    void timerTickSendsTheSchedule_data()
    {
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<QString>("error");
        QTest::newRow("sent") << ThreeFavourites << "";
        // The dashes get past the reading of the file, but no packet can be made of the address,
        // so the error comes up at the tick.
        QTest::newRow("builder refuses") << QByteArray(
                                                "[Bad]\nMAC=00-11-22-33-44-55\nSendOnSchedule=1\nSchedule=07:30:00\n")
                                         << "MAC address string must be 12 characters long after cleaning.";
    }
    void timerTickSendsTheSchedule()
    {
        QFETCH(QByteArray, favourites);
        QFETCH(QString, error);
        Start(favourites);
        // Twenty seconds past the scheduled 07:30:00: the same minute counts as due, so no tick
        // has to meet the exact second.
        FMain->Session().SetClock([] { return QDateTime(QDate(2026, 3, 2), QTime(7, 30, 20)); });
        auto* timer = Child<QTimer>("Timer2s");
        // A tick as the event loop delivers it, so an error takes the way to the error box.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::QueuedConnection));
        // Delivers just the queued call of the timer, without waiting two seconds for a real tick.
        QCoreApplication::sendPostedEvents(timer);
        // The timer must go on after an error, or one bad favourite would end all later schedules.
        QVERIFY(timer->isActive());
        if (error.isEmpty()) {
            QCOMPARE(FReceiver.Receive(),
                     QList<QByteArray>{ExpectedPacket(MacBytes(QStringLiteral("00:1A:2B:3C:4D:5E")))});
            // A scheduled wake also puts the MAC it sent to into the field.
            QCOMPARE(MacField()->Text(), QStringLiteral("00:1A:2B:3C:4D:5E"));
            QVERIFY(Boxes().Errors.isEmpty());
        } else {
            QVERIFY(FReceiver.Receive(100).isEmpty());
            QCOMPARE(Boxes().Errors, QStringList{error});
            // The check left this text before the send failed, and no later text replaced it.
            QCOMPARE(Status(), QStringLiteral("MinutesBetween: 0Send: 07:30:00")); // the check minute
        }
    }

    // Groups: the choice above the list shows one group's favourites and
    // keeps the selected one while it is shown; the context menu wakes the
    // selected favourite's groups in one go, each packet as often as asked.
    void groupChoiceAndWakeGroup()
    {
        // The group names differ in case: "LAB" is the same group as "lab" and "office" the same
        // as "Office". The choice shows each once, in the spelling met first.
        Start("[Alpha]\nMAC=00:00:00:00:00:01\nGroups=lab\n[Beta]\nMAC=00:00:00:00:00:02\nGroups=Office,LAB\n"
              "[Gamma]\nMAC=00:00:00:00:00:03\nGroups=office\nRepeat=2\n[Delta]\nMAC=00:00:00:00:00:04\n");
        auto* combo = Child<QComboBox>("ComboGroupChoice");
        QVERIFY(combo->isVisibleTo(FMain.get()));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        QCOMPARE(items, (QStringList{u"All groups"_s, u"lab"_s, u"Office"_s}));
        TFavouritesView* list = List();
        const auto names = [list] {
            QStringList shown;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                shown.append(list->model()->index(row, 0).data().toString());
            return shown;
        };
        // The list is sorted by name as Alpha, Beta, Delta, Gamma, so row 1 is Beta, which is in
        // both groups.
        list->selectRow(1); // Beta
        combo->setCurrentIndex(2);
        // Setting the index from code does not send activated(), which Qt keeps for a choice by
        // the user, so it is sent by hand.
        emit combo->activated(2);
        QCOMPARE(names(), (QStringList{u"Beta"_s, u"Gamma"_s}));
        // Beta is now the first row, and in the next group the second again: the selection has to
        // follow the favourite and not the row number.
        QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 0);
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        QCOMPARE(names(), (QStringList{u"Alpha"_s, u"Beta"_s}));
        QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 1);

        emit list->customContextMenuRequested(list->visualRect(list->model()->index(1, 0)).center());
        auto* wakeGroup = FMain->findChild<QMenu*>(QStringLiteral("WakeGroupMenu"));
        QVERIFY(wakeGroup);
        QStringList offered;
        for (QAction* action : wakeGroup->actions())
            offered.append(action->text());
        // The menu uses the favourite's own spelling and order, "Office,LAB", while the choice
        // above showed "lab".
        QCOMPARE(offered, (QStringList{u"Office"_s, u"LAB"_s}));
        // Wakes the group Office, which is Beta once and, through Repeat=2, Gamma twice.
        wakeGroup->actions().first()->trigger();
        FMain->findChild<QMenu*>(QStringLiteral("FavouriteContextMenu"))->close();
        QList<QByteArray> packets;
        // Collects whatever has arrived on each try until three packets are there; the comma makes
        // the count the value that is tested.
        QTRY_VERIFY((packets += FReceiver.Receive(0), packets.size() >= 3));
        QCOMPARE(packets, (QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:02"_s)),
                                             ExpectedPacket(MacBytes(u"00:00:00:00:00:03"_s)),
                                             ExpectedPacket(MacBytes(u"00:00:00:00:00:03"_s))}));
        // The text of the last favourite woken remains, with its number of packets because there
        // was more than one.
        QCOMPARE(Status(), u"Packet sent to 00:00:00:00:00:03 (2 packets)"_s);
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // No favourite has a group: the list stands as it always did.
    void noGroupsNoChoice()
    {
        Start("[Alpha]\nMAC=00:00:00:00:00:01\n");
        // isVisibleTo asks whether the widget would show with the window, so the answer does not
        // depend on the window being on the screen.
        QVERIFY(!Child<QComboBox>("ComboGroupChoice")->isVisibleTo(FMain.get()));
        QVERIFY(!Child<QLabel>("LabelGroupChoice")->isVisibleTo(FMain.get()));
    }
};

ROUZEL_GUI_TEST_MAIN(TestMainform)
#include "test_Mainform.moc"
