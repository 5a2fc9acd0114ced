// The window in the background: the tray icon and its menu, hiding on close,
// the schedule and the notifications while hidden, the hand-over of a later
// start, and the window's place. The tray's presence and the notification
// service are fakes; the instance socket is real.
#include "GuiTest.h"
#include "gui/tray/InstanceServer.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/ElidedLabel.h"
#include "core/session/Autostart.h"
#include "platform/text/Catalog.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray TwoFavourites = "[Office]\nMAC=00:1A:2B:3C:4D:5E\nAddress=127.0.0.1\n"
                                 "[Plain]\nMAC=00:00:00:00:00:0B\n";

class TRecordingNotifier final : public INotifier
{
public:
    QStringList Shown; // "summary | body"
    void Notify(const QString& aSummary, const QString& aBody) override { Shown.append(aSummary + u" | "_s + aBody); }
};

// Always answers the same: a machine that is up, or one that never answers.
class TFixedProbe final : public IMachineProbe
{
public:
    explicit TFixedProbe(TMachineState aState) : FState(aState) {}
    TProbeVerdict Probe(const QString&, const QString&) override
    {
        ++Count;
        return TProbeVerdict{FState, u"TCP"_s, QString()};
    }
    std::atomic<int> Count{0};

private:
    TMachineState FState;
};

// A socket file that nobody listens on, as a killed program leaves it.
bool MakeStaleSocket(const QString& aPath)
{
    const QByteArray path = QFile::encodeName(aPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(aPath);
}

} // namespace

class TestTrayWindow : public QObject
{
    Q_OBJECT

    TUdpReceiver FReceiver;
    std::unique_ptr<TProgramDir> FDir;
    std::unique_ptr<TMainform> FMain;
    std::shared_ptr<TRecordingNotifier> FNotifier;
    bool FTrayAvailable = true;

    template <typename T> T* Child(const char* aName) const
    {
        T* child = FMain->findChild<T*>(QString::fromLatin1(aName));
        if (!child)
            qFatal("no child %s", aName);
        return child;
    }
    QString Status() const { return Child<TElidedLabel>("StatusText")->FullText(); }

    // The window over a fresh folder; aSettings is added to settings.ini.
    void Start(const QByteArray& aSettings, const QByteArray& aFavourites = TwoFavourites, bool aShow = true)
    {
        FMain.reset();
        FDir = std::make_unique<TProgramDir>();
        FDir->PointAt(FReceiver, aSettings);
        FDir->Write("Favourites.ini", aFavourites);
        FMain = CreateWindows(*FDir);
        FNotifier = std::make_shared<TRecordingNotifier>();
        FMain->SetNotifier(FNotifier);
        if (aShow)
            QVERIFY(ShowActive(FMain.get()));
        FReceiver.Receive(50);
        Boxes().Clear();
    }

    // Opens the settings dialog and runs aAction in it.
    void ShowSettings(std::function<void(QDialog*)> aAction)
    {
        WhenModal([aAction](QDialog* aDialog) {
            QVERIFY(aDialog);
            aAction(aDialog);
        });
        Child<QAction>("Settings2")->trigger();
    }

private slots:
    void initTestCase()
    {
        SetTrayAvailability([this] { return FTrayAvailable; });
        UseLanguage(u"en"_s);
    }
    void init()
    {
        FTrayAvailable = true;
        SetMachineProbeFactory(nullptr);
    }
    void cleanup()
    {
        FMain.reset();
        SetMachineProbeFactory(nullptr);
    }

    // Without the setting, closing ends the program as it always did.
    void trayOffCloseEnds()
    {
        Start("");
        QVERIFY(!FMain->TrayOn());
        QVERIFY(!FMain->Tray());
        QVERIFY(FMain->close());
        QVERIFY(!FMain->isVisible());
    }

    // With it, closing hides the window; the schedule and the tray stay, and
    // the tray's Quit and File > Close end the program.
    void trayOnCloseHides()
    {
        Start("tray=1\n");
        QVERIFY(FMain->TrayOn());
        QVERIFY(FMain->Tray());
        QVERIFY(FMain->Tray()->Visible());
        QVERIFY(!FMain->close());
        QVERIFY(!FMain->isVisible());
        QVERIFY(Child<QTimer>("Timer2s")->isActive());
        QVERIFY(!FMain->Monitor().Active());

        FMain->ShowFromTray();
        QVERIFY(FMain->isVisible());
        FMain->findChild<QAction*>(u"Close1"_s)->trigger();
        QVERIFY(!FMain->isVisible());
        // The program ends: no close is turned into hiding any more.
        QVERIFY(FMain->close());

        Start("tray=1\n");
        FMain->Tray()->FillMenu();
        FMain->Tray()->Menu()->findChild<QAction*>(u"TrayQuit"_s)->trigger();
        QVERIFY(!FMain->isVisible());
        QVERIFY(FMain->close());
    }

    // Where the desktop has no tray, the setting is off, disabled, and says
    // why; a stored tray=1 changes nothing there.
    void noTrayDisablesTheSetting()
    {
        FTrayAvailable = false;
        Start("tray=1\n");
        QVERIFY(!FMain->TrayOn());
        QVERIFY(!FMain->Tray());
        bool enabled = true, checked = true;
        QString tip;
        ShowSettings([&](QDialog* d) {
            auto* box = d->findChild<QCheckBox*>(u"CheckBoxTray"_s);
            enabled = box->isEnabled();
            checked = box->isChecked();
            tip = box->toolTip();
            d->findChild<QPushButton*>(u"ButtonOk"_s)->click();
        });
        QVERIFY(!enabled);
        QVERIFY(!checked);
        QCOMPARE(tip, u"This desktop shows no system tray: closing the window ends Rouzel."_s);
        // OK kept the stored choice for a desktop that has a tray.
        QVERIFY(FDir->Read("settings.ini").contains("tray=1\n"));
        QVERIFY(FMain->close());
    }

    // A panel that starts after the program: its icon comes then, and
    // closing hides the window only while the icon is seen.
    void trayThatComesLater()
    {
        FTrayAvailable = false;
        Start("tray=1\n");
        QVERIFY(!FMain->Tray());
        FTrayAvailable = true;
        QTRY_VERIFY(FMain->Tray() && FMain->Tray()->Visible());
        QVERIFY(!FMain->close());
        QVERIFY(!FMain->isVisible());
        // The panel ends: the window comes back, as nothing else could bring it.
        FTrayAvailable = false;
        QTRY_VERIFY(FMain->isVisible());
        QVERIFY(!FMain->Tray()->Visible());
        QVERIFY(FMain->close());
    }

    // Closed the moment a tray came, before the watch looked again: the
    // window hides only with the icon made and shown.
    void closeRightAfterTheTrayCame()
    {
        FTrayAvailable = false;
        Start("tray=1\n");
        FTrayAvailable = true;
        FMain->close();
        QVERIFY(FMain->isVisible() || (FMain->Tray() && FMain->Tray()->Visible()));
        FMain->Quit();
    }

    // The dialog's three boxes: tray and notify become keys, start at login the entry.
    void settingsDialogBackgroundBoxes()
    {
        QTemporaryDir config;
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        Start("");
        ShowSettings([](QDialog* d) {
            QVERIFY(d->findChild<QCheckBox*>(u"CheckBoxTray"_s)->isEnabled());
            QVERIFY(d->findChild<QCheckBox*>(u"CheckBoxNotify"_s)->isChecked());
            QVERIFY(!d->findChild<QCheckBox*>(u"CheckBoxAutostart"_s)->isChecked());
            d->findChild<QCheckBox*>(u"CheckBoxTray"_s)->setChecked(true);
            d->findChild<QCheckBox*>(u"CheckBoxNotify"_s)->setChecked(false);
            d->findChild<QCheckBox*>(u"CheckBoxAutostart"_s)->setChecked(true);
            d->findChild<QPushButton*>(u"ButtonOk"_s)->click();
        });
        const QByteArray settings = FDir->Read("settings.ini");
        QVERIFY2(settings.contains("tray=1\nnotify=0\n"), settings.constData());
        QVERIFY(FMain->TrayOn());
        QVERIFY(FMain->Tray() && FMain->Tray()->Visible());
        const QString entry = config.filePath(u"autostart/org.rouzel.Rouzel.desktop"_s);
        QVERIFY(QFileInfo::exists(entry));
        QVERIFY(ReadAll(entry).contains(
            QByteArray("\nExec=" + DesktopExecArgument(ProgramFilePath()).toUtf8() + " -tray\n")));

        ShowSettings([](QDialog* d) {
            QVERIFY(d->findChild<QCheckBox*>(u"CheckBoxAutostart"_s)->isChecked());
            d->findChild<QCheckBox*>(u"CheckBoxTray"_s)->setChecked(false);
            d->findChild<QCheckBox*>(u"CheckBoxAutostart"_s)->setChecked(false);
            d->findChild<QPushButton*>(u"ButtonOk"_s)->click();
        });
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!FMain->TrayOn());
        QVERIFY(!FMain->Tray()->Visible());
        qputenv("XDG_CONFIG_HOME", saved);
    }

    // The menu: each favourite (a click wakes it; a state icon where there is
    // an address), then Show Rouzel and Quit; the tooltip counts the states.
    void trayMenuWakesAndShowsStates()
    {
        auto probe = std::make_shared<TFixedProbe>(TMachineState::Up);
        SetMachineProbeFactory([probe] { return probe; });
        Start("tray=1\n");
        QTRY_COMPARE(FMain->Tray()->ToolTip(), u"Rouzel: 1 up"_s);
        FMain->close();
        QVERIFY(!FMain->isVisible());
        QMenu* menu = FMain->Tray()->Menu();
        FMain->Tray()->FillMenu();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(texts, (QStringList{u"Office (up)"_s, u"Plain"_s, u"-"_s, u"Show Rouzel"_s, u"Quit"_s}));
        QVERIFY(!menu->actions()[0]->icon().isNull());
        QVERIFY(menu->actions()[1]->icon().isNull());

        menu->actions()[1]->trigger();
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:0B"_s))});
        QVERIFY(!FMain->isVisible());

        menu->findChild<QAction*>(u"TrayShow"_s)->trigger();
        QVERIFY(FMain->isVisible());
    }

    // Groups: "Wake group" offers every group, kept up to date as the
    // favourites change, and wakes the group's favourites; a hand-over
    // from a later start's -group does the same.
    void trayMenuWakesAGroup()
    {
        Start("tray=1\n", "[Alpha]\nMAC=00:00:00:00:00:01\nGroups=lab\n[Beta]\nMAC=00:00:00:00:00:02\nGroups=Lab,office\n"
                         "[Gamma]\nMAC=00:00:00:00:00:03\n");
        FMain->close();
        QMenu* menu = FMain->Tray()->Menu();
        FMain->Tray()->FillMenu();
        auto* groups = menu->findChild<QMenu*>(u"WakeGroupMenu"_s);
        QVERIFY(groups);
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? u"-"_s : QString(action->text()).remove(u'&'));
        QCOMPARE(texts, (QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"-"_s, u"Wake group"_s, u"Show Rouzel"_s,
                                     u"Quit"_s}));
        QStringList offered;
        for (QAction* action : groups->actions())
            offered.append(action->text());
        QCOMPARE(offered, (QStringList{u"lab"_s, u"office"_s}));
        groups->actions().first()->trigger();
        QCOMPARE(FReceiver.Receive(), (QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:01"_s)),
                                                         ExpectedPacket(MacBytes(u"00:00:00:00:00:02"_s))}));
        QVERIFY(!FMain->isVisible());

        FMain->HandOver(THandOver{false, {u"-group"_s, u"OFFICE"_s}});
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:02"_s))});

        // A favourite without groups: no entry.
        Start("tray=1\n");
        FMain->Tray()->FillMenu();
        QVERIFY(!FMain->Tray()->Menu()->findChild<QMenu*>(u"WakeGroupMenu"_s));
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // Hidden, nothing is probed but a woken favourite; the open menu probes.
    void hiddenProbesOnlyWhatWasWoken()
    {
        auto probe = std::make_shared<TFixedProbe>(TMachineState::Down);
        SetMachineProbeFactory([probe] { return probe; });
        Start("tray=1\n", TwoFavourites, false);
        QVERIFY(!FMain->Monitor().Active());
        QTest::qWait(1200);
        QCOMPARE(probe->Count.load(), 0);
        // The menu opening starts the states' probes; its closing ends them.
        emit FMain->Tray()->Menu()->aboutToShow();
        QVERIFY(FMain->Monitor().Active());
        QTRY_COMPARE(probe->Count.load(), 1);
        emit FMain->Tray()->Menu()->aboutToHide();
        QVERIFY(!FMain->Monitor().Active());
    }

    // While the menu is open its entries follow the states in place: a
    // desktop that draws the menu itself is not sent a new menu each time.
    void menuEntriesChangeInPlace()
    {
        auto probe = std::make_shared<TFixedProbe>(TMachineState::Up);
        SetMachineProbeFactory([probe] { return probe; });
        Start("tray=1\n", TwoFavourites, false);
        QMenu* menu = FMain->Tray()->Menu();
        emit menu->aboutToShow();
        const QPointer<QAction> office = menu->actions().value(0);
        QVERIFY(office);
        QTRY_COMPARE(office->text(), u"Office (up)"_s);
        QVERIFY(office);
        QVERIFY(!office->icon().isNull());
        emit menu->aboutToHide();
        // Opened again with the same favourites: the same entries.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().value(0), office.data());
        emit menu->aboutToHide();
    }

    // A desktop may never say that the menu closed: its probing ends all the same.
    void menuProbingEndsWithoutTheClosing()
    {
        auto probe = std::make_shared<TFixedProbe>(TMachineState::Down);
        SetMachineProbeFactory([probe] { return probe; });
        Start("tray=1\n", TwoFavourites, false);
        FMain->Monitor().MenuProbeMs = 300;
        emit FMain->Tray()->Menu()->aboutToShow();
        QVERIFY(FMain->Monitor().Active());
        QTRY_COMPARE(probe->Count.load(), 1);
        QTRY_VERIFY(!FMain->Monitor().Active());
        QTRY_VERIFY(!FMain->Monitor().Probing());
        FMain->Monitor().States().IntervalMs = 0;
        QTest::qWait(2500);
        QCOMPARE(probe->Count.load(), 1);
    }

    // 200 favourites: no menu longer than a screen, Show and Quit in the
    // first, every favourite reachable, in the list's order.
    void longListFitsTheScreen()
    {
        QByteArray favourites;
        for (int i = 0; i < 200; ++i)
            favourites += QStringLiteral("[PC %1]\nMAC=00:00:00:00:%2:%3\n")
                              .arg(i, 3, 10, QChar(u'0'))
                              .arg(i / 256, 2, 16, QChar(u'0'))
                              .arg(i % 256, 2, 16, QChar(u'0'))
                              .toUtf8();
        Start("tray=1\n", favourites, false);
        QMenu* menu = FMain->Tray()->Menu();
        emit menu->aboutToShow();
        QVERIFY(menu->findChild<QAction*>(u"TrayShow"_s));
        QVERIFY(menu->actions().contains(menu->findChild<QAction*>(u"TrayShow"_s)));
        QVERIFY(menu->actions().contains(menu->findChild<QAction*>(u"TrayQuit"_s)));
        QList<QAction*> entries;
        CollectEntries(menu, entries);
        QCOMPARE(entries.size(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(entries[i]->text(), QStringLiteral("PC %1").arg(i, 3, 10, QChar(u'0')));
        QCOMPARE(menu->actions().value(15)->text(), u"More"_s);
        QCOMPARE(menu->actions().value(15)->menu()->actions().value(0)->text(), u"PC 015 – PC 030"_s);
        entries[199]->trigger();
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:C7"_s))});
        emit menu->aboutToHide();
    }

    // A name with '&' shows as written and marks no shortcut key.
    void ampersandInAName()
    {
        Start("tray=1\n", "[R&D Lab]\nMAC=00:00:00:00:00:0C\n", false);
        QAction* entry = FMain->Tray()->Menu()->actions().value(0);
        QCOMPARE(entry->text(), u"R&&D Lab"_s);
        QCOMPARE(entry->iconText(), u"R&D Lab"_s);
        QVERIFY(QKeySequence::mnemonic(entry->text()).isEmpty());
        entry->trigger();
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:0C"_s))});
    }

    // The schedule runs while hidden; a wait's outcome and a failed scheduled
    // wake are notified, and the latter also logged and put in the status bar.
    void notificationsWhileHidden()
    {
        const QString now = QTime::currentTime().toString(u"HH:mm:00"_s);
        Start("tray=1\nboundIp=192.0.2.1\n",
              "[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnSchedule=1\nSchedule=" + now.toUtf8() + "\n", false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Office: "_s));
        FMain->Session().ScheduleTick();
        QCOMPARE(FNotifier->Shown.size(), 1);
        const QString reason = FMain->Session().SendErrors().back().trimmed();
        QCOMPARE(FNotifier->Shown[0], u"The scheduled wake of Office failed | "_s + reason);
        QCOMPARE(Status(), reason);

        emit FMain->Monitor().States().WaitEnded(u"Office is up (after 23 s)"_s);
        QCOMPARE(FNotifier->Shown.last(), u"Office is up (after 23 s) | "_s);
    }

    void notifyOffShowsNothing()
    {
        Start("notify=0\nboundIp=192.0.2.1\n");
        emit FMain->Monitor().States().WaitEnded(u"Office did not answer within 120 s"_s);
        FMain->ScheduledWakeFailed(u"Office"_s, u"no route"_s);
        QCOMPARE(FNotifier->Shown, QStringList());
    }

    // A -tray start stays hidden with the tray on; without a tray it shows.
    void trayStart()
    {
        Start("", TwoFavourites, false);
        FMain->SetTrayStart(true);
        QVERIFY(FMain->StartsHidden());
        QVERIFY(FMain->Tray() && FMain->Tray()->Visible());
        FTrayAvailable = false;
        Start("", TwoFavourites, false);
        FMain->SetTrayStart(true);
        QVERIFY(!FMain->StartsHidden());
    }

    // What a later start hands over: the window comes forward (unless it was
    // a -tray start) and sends; a malformed MAC is refused as at a start.
    void handOver()
    {
        Start("tray=1\n");
        FMain->close();
        QVERIFY(!FMain->isVisible());
        FMain->HandOver(THandOver{false, {}});
        QVERIFY(!FMain->isVisible());
        FMain->HandOver(THandOver{true, {u"-fav"_s, u"office"_s}});
        QVERIFY(FMain->isVisible());
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:1A:2B:3C:4D:5E"_s))});
        FMain->HandOver(THandOver{true, {u"-mac"_s, u"00:11:22:33:44:5G"_s}});
        QCOMPARE(Boxes().Errors.size(), 1);
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>());
    }

    // The socket: a start hands over and gets its answer; a stale socket is
    // taken over; a second server on the same socket is refused; garbage is
    // answered with a refusal and never reaches the window.
    void instanceSocket()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.filePath(u"rouzel/"_s);
        QString error;
        QVERIFY2(PrepareSocketFolder(folder, error), qPrintable(error));
        struct stat info
        {
        };
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(PrepareSocketFolder(folder, error));
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        const QString path = folder + InstanceSocketName(runtime.path());
        QCOMPARE(HandOverToRunning(path, EncodeHandOver(THandOver{}), error), THandOverResult::NoneRunning);
        QVERIFY(MakeStaleSocket(path));
        QCOMPARE(HandOverToRunning(path, EncodeHandOver(THandOver{}), error), THandOverResult::NoneRunning);

        TInstanceServer server;
        QVERIFY(server.Listen(path));
        TInstanceServer second;
        QVERIFY(!second.Listen(path));
        QList<THandOver> received;
        connect(&server, &TInstanceServer::HandedOver, this, [&received](const THandOver& a) { received.append(a); });

        const THandOver office{true, {u"-fav"_s, u"Office"_s}};
        THandOverResult result = THandOverResult::NoneRunning;
        std::atomic<bool> done = false;
        std::thread client([&] {
            result = HandOverToRunning(path, EncodeHandOver(office), error);
            done = true;
        });
        QTRY_VERIFY(done.load());
        client.join();
        QCOMPARE(result, THandOverResult::Done);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0], office);

        done = false;
        client = std::thread([&] {
            result = HandOverToRunning(path, "rouzel-hand-over 1\n-silent\tx\nend\n", error);
            done = true;
        });
        QTRY_VERIFY(done.load());
        client.join();
        QCOMPARE(result, THandOverResult::Failed);
        QCOMPARE(error, u"The running Rouzel did not take the command line."_s);
        QTest::qWait(50);
        QCOMPARE(received.size(), 1);
    }

    // The window goes where it was moved to, and a place off every screen
    // falls back to the centre; only a move writes the key.
    void windowPosition()
    {
        Start("");
        const QPoint centre = FMain->pos();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(centre,
                 screen.center() - QPoint(FMain->frameGeometry().width() / 2, FMain->frameGeometry().height() / 2));
        FMain->close();
        QVERIFY(!FDir->Read("settings.ini").contains("windowPosition"));

        Start("");
        FMain->move(centre + QPoint(-17, 23));
        FMain->close();
        QVERIFY2(
            FDir->Read("settings.ini")
                .contains(QStringLiteral("windowPosition=%1,%2\n").arg(centre.x() - 17).arg(centre.y() + 23).toUtf8()),
            FDir->Read("settings.ini").constData());

        Start("windowPosition=40,50\n");
        QCOMPARE(FMain->pos(), QPoint(40, 50));
        Start("windowPosition=-5000,50\n");
        QCOMPARE(FMain->pos(), centre);
    }

private:
    // The favourites' entries of aMenu and its submenus, in the order shown.
    static void CollectEntries(QMenu* aMenu, QList<QAction*>& aEntries)
    {
        QVERIFY2(aMenu->actions().size() <= TrayMenuRows + 3, qPrintable(aMenu->title()));
        for (QAction* action : aMenu->actions()) {
            if (action->menu())
                CollectEntries(action->menu(), aEntries);
            else if (!action->isSeparator() && action->objectName().isEmpty())
                aEntries.append(action);
        }
    }

    static QByteArray ReadAll(const QString& aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

ROUZEL_GUI_TEST_MAIN(TestTrayWindow)
#include "test_TrayWindow.moc"
