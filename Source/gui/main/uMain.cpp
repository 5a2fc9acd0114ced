#include "gui/main/uMain.h"

#include "gui/tray/DesktopNotifier.h"
#include "gui/main/ErrorBox.h"
#include "core/remote/ProbeFactory.h"
#include "gui/widgets/StateIcons.h"
#include "gui/tray/TrayIcon.h"
#include "core/session/Autostart.h"
#include "core/machines/WaitTargets.h"
#include "platform/text/Catalog.h"
#include "platform/text/TimeText.h"
#include "gui/dialogs/uAboutForm.h"
#include "gui/dialogs/uFavoriten.h"
#include "gui/dialogs/uFindForm.h"
#include "gui/dialogs/ImportForm.h"
#include "gui/dialogs/uSettings.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Mnemonics.h"
#include "gui/widgets/Contrast.h"
#include "gui/widgets/ViewText.h"
#include "gui/widgets/GroupChoice.h"
#include "core/favourites/FavouriteGroups.h"
#include "ui_uMain.h"
#include "platform/system/ProgramPaths.h"
#include "platform/system/Log.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

// A picture from the desktop's icon theme, else our own.
QIcon MenuIcon(const char* aThemeName, const QString& aOwnName)
{
    QIcon own;
    own.addFile(QStringLiteral(":/icons/%1-16.png").arg(aOwnName));
    own.addFile(QStringLiteral(":/icons/%1-32.png").arg(aOwnName));
    return QIcon::fromTheme(QString::fromLatin1(aThemeName), own);
}

// Only the name column can be edited in place. The new name is saved by the
// session; a refusal is shown once the editor has closed, as Qt's item views
// are not built to be unwound by an exception.
class TNameColumnDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override
    {
        return aIndex.column() == 0 ? QStyledItemDelegate::createEditor(aParent, aOption, aIndex) : nullptr;
    }
    void setModelData(QWidget* aEditor, QAbstractItemModel* aModel, const QModelIndex& aIndex) const override
    {
        try {
            QStyledItemDelegate::setModelData(aEditor, aModel, aIndex);
        } catch (const Exception& e) {
            QMetaObject::invokeMethod(
                qApp, [message = e.Message()] { ShowDefaultError(message); }, Qt::QueuedConnection);
        }
    }
};

// Restarts the timer however the tick ends.
class TTimerRestart
{
public:
    explicit TTimerRestart(QTimer* aTimer) : FTimer(aTimer) {}
    ~TTimerRestart() { FTimer->start(); }
    TTimerRestart(const TTimerRestart&) = delete;
    TTimerRestart& operator=(const TTimerRestart&) = delete;

private:
    QTimer* FTimer;
};

} // namespace

// Given at construction: changed afterwards, they cost a second set-up of the window.
TMainform::TMainform(QWidget* aParent)
    : QMainWindow(aParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainform>())
{
    ui->setupUi(this);
    FLanguage = CurrentLanguage();
    AssignMnemonics(menuBar()->actions());
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ui->MaskEdit_MAC->SetHexOnly(true);
    QFont memoFont = ui->Memo_Output->font();
    memoFont.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    memoFont.setStyleHint(QFont::TypeWriter);
    ui->Memo_Output->setFont(memoFont);

    ui->StatusBar1->setFixedHeight(19);
    FStatusText = new TElidedLabel(ui->StatusBar1);
    FStatusText->setObjectName(QStringLiteral("StatusText"));
    ui->StatusBar1->addWidget(FStatusText, 1);

    TFavouritesView* list = ui->ListView_Favourite;
    list->setItemDelegate(new TNameColumnDelegate(list));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &TMainform::ListView_FavouriteContextMenu);
    list->viewport()->installEventFilter(this);

    // With no favourites yet, the way to find some is shown over the list.
    // A sibling of the list rather than a child of its viewport: a list's
    // accessible children are its cells, so a screen reader would not find it.
    FEmptyHint = new QLabel(ui->GroupBox_Favourite);
    FEmptyHint->setObjectName(QStringLiteral("EmptyHint"));
    FEmptyHint->setAlignment(Qt::AlignCenter);
    FEmptyHint->setWordWrap(true);
    FEmptyHint->setTextFormat(Qt::RichText);
    // Tab reaches the link after the list, Enter follows it.
    FEmptyHint->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    FEmptyHint->hide();
    setTabOrder(list, FEmptyHint);
    FEmptyHint->installEventFilter(this);
    connect(FEmptyHint, &QLabel::linkActivated, this, &TMainform::Find1Click);

    // Made before the start-up sends, which may wake favourites.
    FMonitor = new TMachineMonitor(MakeMachineProbe(), this);
    FMonitor->setObjectName(QStringLiteral("MachineMonitor"));
    connect(&FMonitor->States(), &TMachineStates::StatusText, this, &TMainform::ShowStatusText);
    FNotifier = std::make_shared<TDesktopNotifier>();
    connect(&FMonitor->States(), &TMachineStates::WaitEnded, this, [this](const QString& aText) { Notify(aText); });

    // Searching the icon theme costs a fifth of the start: the pictures are
    // looked up when their menu first opens.
    connect(ui->File1, &QMenu::aboutToShow, this, [this] {
        if (ui->Close1->icon().isNull())
            ui->Close1->setIcon(MenuIcon("application-exit", QStringLiteral("close")));
    });
    connect(ui->Favourites1, &QMenu::aboutToShow, this, [this] {
        if (!ui->Add1->icon().isNull())
            return;
        ui->Add1->setIcon(MenuIcon("list-add", QStringLiteral("add")));
        ui->Edit1->setIcon(MenuIcon("document-edit", QStringLiteral("edit")));
        ui->Delete1->setIcon(MenuIcon("edit-delete", QStringLiteral("delete")));
    });
    ui->German1->setData(QStringLiteral("de"));
    ui->English1->setData(QStringLiteral("en"));
    ui->Spanish1->setData(QStringLiteral("es"));

    connect(ui->Button_WakeUp, &QPushButton::clicked, this, &TMainform::Button_WakeUpClick);
    connect(ui->Close1, &QAction::triggered, this, &TMainform::Close1Click);
    connect(ui->Add1, &QAction::triggered, this, &TMainform::Add1Click);
    connect(ui->Edit1, &QAction::triggered, this, &TMainform::Edit1Click);
    connect(ui->Delete1, &QAction::triggered, this, &TMainform::Delete1Click);
    connect(ui->ShutDown1, &QAction::triggered, this, &TMainform::ShutDown1Click);
    connect(ui->Find1, &QAction::triggered, this, &TMainform::Find1Click);
    connect(ui->Import1, &QAction::triggered, this, &TMainform::Import1Click);
    connect(ui->Export1, &QAction::triggered, this, &TMainform::Export1Click);
    connect(ui->Settings2, &QAction::triggered, this, &TMainform::Settings2Click);
    connect(ui->About1, &QAction::triggered, this, &TMainform::About1Click);
    for (QAction* language : {ui->German1, ui->English1, ui->Spanish1})
        connect(language, &QAction::triggered, this, [this, language] { LanguageClick(language->data().toString()); });

    // The schedule's timer runs from the moment the window's parts exist.
    Timer2s = new QTimer(this);
    Timer2s->setObjectName(QStringLiteral("Timer2s"));
    Timer2s->setInterval(2000);
    connect(Timer2s, &QTimer::timeout, this, &TMainform::Timer2sTimer);
    Timer2s->start();
}

TMainform::TMainform(const QString& aSettingsDirectory, TFavouritesPrefetch* aPrefetch, QWidget* aParent)
    : TMainform(aParent)
{
    FormCreate(aSettingsDirectory, aPrefetch);
}

TMainform::TMainform(TWakeSession& aSession, QWidget* aParent) : TMainform(aParent)
{
    FSession = &aSession;
    FSession->SetView(*this);
    FSession->SetRelaysAside(true);
    AttachSession();
}

TMainform::~TMainform() = default;

void TMainform::FormCreate(const QString& aSettingsDirectory, TFavouritesPrefetch* aPrefetch)
{
    FOwnSession = std::make_unique<TWakeSession>(*this, aSettingsDirectory);
    FSession = FOwnSession.get();
    FSession->SetFavouritesPrefetch(aPrefetch);
    // ssh never holds up the window, the start-up sends' neither.
    FSession->SetRelaysAside(true);
    // An error ends the sequence where it was raised; the window comes up with
    // what was built so far.
    try {
        if (FSession->Startup(TStartPara())) {
            hide();
            FCloseDirect = true;
        }
    } catch (...) {
        AttachSession();
        HandleCurrentException();
        return;
    }
    AttachSession();
}

void TMainform::AttachSession()
{
    TFavouritesView* list = ui->ListView_Favourite;
    TFavouritesModel* model = FSession->FavouritesModel();
    list->setModel(model);
    QHeaderView* header = list->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    const int fixedWidths[] = {80, 100, 60};
    for (int column = 2; column < 5; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, fixedWidths[column - 2]);
    }
    // A 12-hour clock needs more than the design width to tell AM from PM.
    header->resizeSection(4, LongTimeColumnWidth(list->fontMetrics(), QLocale::system(), CellTextPadding(list)));
    RetranslateList();
    model->SetStates(&FMonitor->States(), [](TFavouriteState aState) { return QVariant(StateIcon(aState)); });
    FMonitor->SetTargetSource([this] { return WatchedTargets(FSession->Favourites()); });
    // Any change of the rows may add, move or drop an address; the states'
    // own changes do not.
    const auto changed = [this] {
        FMonitor->TargetsChanged();
        UpdateEmptyHint();
        if (FTray)
            FTray->UpdateToolTip();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& aRoles) {
                if (aRoles.isEmpty() || aRoles.contains(Qt::DisplayRole))
                    FMonitor->TargetsChanged();
            });
    UpdateEmptyHint();
    UpdateTray();
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainform::ListView_FavouriteSelectItem);
    // A reload from another window refills the list; the selected favourite
    // stays selected when it is still there.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { FKeptSelection.Remember(SelectedFavourite()); });
    // Groups: the list's group choice follows every change of the favourites.
    FGroupChoice = new TGroupChoice(
        ui->LabelGroupChoice, ui->ComboGroupChoice, *model,
        [this] { return FSession->Favourites() ? FavouriteGroups(*FSession->Favourites()) : QStringList(); }, this);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, FGroupChoice, &TGroupChoice::Refill);
    connect(model, &QAbstractItemModel::dataChanged, FGroupChoice,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& aRoles) {
                if (aRoles.isEmpty() || aRoles.contains(Qt::DisplayRole))
                    FGroupChoice->Refill();
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this, model, list] {
        FGroupChoice->Refill();
        const int row = FKeptSelection.Row(*model);
        if (row < 0)
            return;
        const QScopedValueRollback<bool> filling(FFilling, true);
        list->selectionModel()->select(model->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::NoUpdate);
    });
    FSession->WatchFiles();
}

void TMainform::UpdateEmptyHint()
{
    const QAbstractItemModel* model = ui->ListView_Favourite->model();
    const bool empty = !model || model->rowCount() == 0;
    if (empty) {
        const QString text =
            QCoreApplication::translate("TMainform", "No favourites yet.<br><a href=\"find\">Find on network…</a>");
        // The application palette's link blue is hardly readable on the dark
        // list, and rich text takes a link's colour from there, not from the label.
        ui->ListView_Favourite->ensurePolished();
        const QColor link = ReadableLinkColour(ui->ListView_Favourite->palette().color(QPalette::Base));
        FEmptyHint->setText(
            QString(text).replace(QStringLiteral("<a "), QStringLiteral("<a style=\"color:%1\" ").arg(link.name())));
        FEmptyHint->setAccessibleName(QTextDocumentFragment::fromHtml(text).toPlainText().simplified());
        PlaceEmptyHint();
    }
    FEmptyHint->setVisible(empty);
    if (empty)
        FEmptyHint->raise();
}

void TMainform::PlaceEmptyHint()
{
    // Only as large as its text: a double-click elsewhere in the list still
    // wakes what the field holds.
    const QWidget* viewport = ui->ListView_Favourite->viewport();
    const QRect area =
        QRect(viewport->mapTo(ui->GroupBox_Favourite, QPoint(0, 0)), viewport->size()).adjusted(8, 0, -8, 0);
    const int height = qMin(area.height(), FEmptyHint->heightForWidth(area.width()));
    FEmptyHint->setGeometry(area.x(), area.center().y() - height / 2, area.width(), height);
}

void TMainform::RetranslateList()
{
    if (auto* model = qobject_cast<TFavouritesModel*>(ui->ListView_Favourite->model()))
        model->SetHeaderTexts({QCoreApplication::translate("TMainform", "Name"),
                               QCoreApplication::translate("TMainform", "MAC address"),
                               QCoreApplication::translate("TMainform", "Send on start"),
                               QCoreApplication::translate("TMainform", "Send on schedule"),
                               QCoreApplication::translate("TMainform", "Schedule")});
    UpdateEmptyHint();
}

void TMainform::SetDialogs(TFavForm* aFavForm, TFormSettings* aFormSettings)
{
    FFavForm = aFavForm;
    FFormSettings = aFormSettings;
    if (FFavForm)
        FFavForm->SetNameCheck(
            [this](const QString& aName, const TRouzelFavouriteItem*) { FSession->CheckNewName(aName, FEditingName); });
}

// Made when first opened: most runs never open them.
TFavForm* TMainform::FavForm()
{
    if (!FFavForm)
        SetDialogs(new TFavForm(this), FFormSettings);
    return FFavForm;
}

TFormSettings* TMainform::FormSettings()
{
    if (!FFormSettings)
        FFormSettings = new TFormSettings(this);
    return FFormSettings;
}

void TMainform::showEvent(QShowEvent* aEvent)
{
    QMainWindow::showEvent(aEvent);
    // Probes run while the window can be seen, a restore after a minimize too.
    FShown = true;
    UpdateProbing();
    if (aEvent->spontaneous())
        return;
    // Where the platform knows the frame as soon as the window exists, the
    // centre is found again with it.
    if (FPlaced && !FCloseDirect && frameGeometry().size() != FPlacedSize)
        PlaceWindow();
    if (FCloseDirect)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainform::setVisible(bool aVisible)
{
    // Placed before the window is made: a place given then is taken as the
    // frame's, as it is saved. Given once the window exists but before the
    // window manager has framed it, it was taken as the inside's, and every
    // start put the window a title bar higher.
    if (aVisible && !FPlaced && !FCloseDirect && !isVisible())
        PlaceWindow();
    QMainWindow::setVisible(aVisible);
}

void TMainform::hideEvent(QHideEvent* aEvent)
{
    QMainWindow::hideEvent(aEvent);
    FShown = false;
    UpdateProbing();
    SavePosition();
}

void TMainform::closeEvent(QCloseEvent* aEvent)
{
    // Hidden only where its icon is seen now: a tray that came since is taken
    // in first, and without one nothing could bring the window back.
    if (TrayPolicy().LooksBeforeClose())
        UpdateTray();
    if (TrayPolicy().HidesOnClose()) {
        aEvent->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(aEvent);
    // The program ends with this window, not with the last window that
    // closes: an error box closed while hidden in the tray must not end it.
    QCoreApplication::quit();
}

void TMainform::UpdateProbing()
{
    FMonitor->SetActive(FShown && !FCloseDirect);
}

TTrayPolicy TMainform::TrayPolicy() const
{
    const TConfig* config = FSession ? FSession->Config() : nullptr;
    TTraySituation situation;
    situation.Setting = config && config->Tray();
    situation.TrayStart = FTrayStart;
    situation.CloseDirect = FCloseDirect;
    situation.Quitting = FQuitting;
    situation.WindowVisible = isVisible();
    situation.WindowPlaced = FPlaced;
    situation.IconMade = FTray;
    situation.TrayAvailable = [] { return TrayAvailable(); };
    return TTrayPolicy(std::move(situation));
}

bool TMainform::TrayOn() const
{
    return TrayPolicy().IconShown();
}

void TMainform::SetTrayStart(bool aTrayStart)
{
    FTrayStart = aTrayStart;
    UpdateTray();
}

bool TMainform::StartsHidden() const
{
    return TrayPolicy().StartsHidden();
}

void TMainform::UpdateTray()
{
    const TTrayPolicy policy = TrayPolicy();
    // A panel may start after the program, or end and start again.
    if (policy.Wanted() && !FTrayWatch) {
        FTrayWatch = new TTrayWatch(this);
        connect(FTrayWatch, &TTrayWatch::Changed, this, &TMainform::UpdateTray);
    }
    if (FTrayWatch)
        FTrayWatch->SetWatching(policy.Wanted());
    const bool on = policy.IconShown();
    if (on && !FTray)
        FTray = new TTrayIcon(*this, this);
    if (FTray)
        FTray->SetVisible(on);
    if (policy.ShowsWindow())
        ShowFromTray();
}

void TMainform::Notify(const QString& aSummary, const QString& aBody)
{
    const TConfig* config = FSession ? FSession->Config() : nullptr;
    if (FNotifier && (!config || config->Notify()))
        FNotifier->Notify(aSummary, aBody);
}

void TMainform::ShowFromTray()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TMainform::Quit()
{
    FQuitting = true;
    close();
}

void TMainform::WakeFavourite(const QString& aName)
{
    const TRouzelFavouriteList* favourites = FSession->Favourites();
    const qsizetype index = favourites ? favourites->IndexOfExactName(aName) : -1;
    if (index < 0)
        return;
    // A copy: a reload during the send must not pull it away.
    const TRouzelFavouriteItem item = (*favourites)[index];
    FErrorShown = false;
    try {
        ShowMacText(item.MAC());
        FSession->WakeUp(item.MAC(), &item);
    } catch (...) {
        HandleCurrentException();
    }
}

void TMainform::HandOver(const THandOver& aHandOver)
{
    if (aHandOver.Show)
        ShowFromTray();
    if (aHandOver.Arguments.isEmpty() || !FSession->Favourites())
        return;
    FErrorShown = false;
    try {
        FSession->WakeFromCommandLine(TStartPara(QStringList{QStringLiteral("rouzel")} + aHandOver.Arguments));
    } catch (...) {
        HandleCurrentException();
    }
}

void TMainform::ScheduledWakeFailed(const QString& aFavourite, const QString& aReason)
{
    Notify(gettext(QStringLiteral("The scheduled wake of %1 failed")).arg(aFavourite), aReason);
}

void TMainform::RelayFailed(const QString& aSummary, const QString& aReason)
{
    Notify(aSummary, aReason);
    // The outcome may come long after the command: a box where the user is.
    if (isVisible())
        ShowDefaultError(aReason);
}

void TMainform::PlaceWindow()
{
    FPlaced = true;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const TConfig* config = FSession ? FSession->Config() : nullptr;
    // The size the layout gives the window; its frame counts once it is known.
    ensurePolished();
    layout()->activate();
    FPlacedSize = frameGeometry().size();
    move(WindowPlace(config ? config->WindowPosition() : std::nullopt, FPlacedSize, screens,
                     primary->availableGeometry()));
    FPlacedAt = pos();
}

void TMainform::SavePosition()
{
    if (!FPlaced || pos() == FPlacedAt || !FSession || !FSession->Config())
        return;
    try {
        FSession->SaveWindowPosition(pos());
        FPlacedAt = pos();
    } catch (const Exception& e) {
        // Not worth a box while the window goes; the log keeps it.
        qCWarning(RouzelLog).noquote() << e.Message();
    }
}

void TMainform::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        Retranslate();
    QMainWindow::changeEvent(aEvent);
}

void TMainform::Retranslate()
{
    ui->retranslateUi(this);
    AssignMnemonics(menuBar()->actions());
    RetranslateList();
    if (FGroupChoice)
        FGroupChoice->Refill();
}

bool TMainform::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // The hint holds one link: Enter or Space on the focused hint follows it,
    // whether or not Tab has put the label's own link focus on it yet.
    if (aWatched == FEmptyHint && aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(aEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Find1Click();
            return true;
        }
    }
    if (aWatched == ui->ListView_Favourite->viewport() && aEvent->type() == QEvent::MouseButtonDblClick)
        ListView_FavouriteDblClick(
            ui->ListView_Favourite->indexAt(static_cast<QMouseEvent*>(aEvent)->position().toPoint()));
    if (aWatched == ui->ListView_Favourite->viewport() && aEvent->type() == QEvent::Resize)
        PlaceEmptyHint();
    return QMainWindow::eventFilter(aWatched, aEvent);
}

void TMainform::WakeUp(const QString& aMacAddress)
{
    FErrorShown = false;
    FSession->WakeUp(aMacAddress);
}

void TMainform::ShowMacText(const QString& aText)
{
    ui->MaskEdit_MAC->SetText(aText);
}

void TMainform::ShowOutputText(const QString& aText)
{
    ui->Memo_Output->setPlainText(aText);
}

void TMainform::ShowStatusText(const QString& aText)
{
    // A wait's count or a later outcome must not hide a failure unread.
    if (FErrorShown)
        return;
    // Transport errors end in a line break; the 19-pixel bar shows one line.
    FStatusText->SetFullText(OneLineText(aText));
}

void TMainform::ShowErrorText(const QString& aText)
{
    FErrorShown = true;
    FStatusText->SetFullText(OneLineText(aText));
}

void TMainform::FavouriteWoken(const TRouzelFavouriteItem& aFavourite)
{
    if (const TConfig* config = FSession->Config())
        FMonitor->States().WaitSeconds = config->WaitSeconds();
    FMonitor->Woken(WaitTargetOf(aFavourite));
}

void TMainform::LanguageApplied()
{
    // Another language sets every translated text back, the MAC field to
    // its empty pattern too; the same language again changes nothing.
    if (CurrentLanguage() == FLanguage)
        return;
    FLanguage = CurrentLanguage();
    Retranslate();
    ui->MaskEdit_MAC->SetText(QString());
    ui->MaskEdit_MAC->setModified(false);
}

void TMainform::FavouriteShow()
{
    const QScopedValueRollback<bool> filling(FFilling, true);
    if (auto* model = qobject_cast<TFavouritesModel*>(ui->ListView_Favourite->model()))
        model->SetList(FSession->Favourites());
}

const TRouzelFavouriteItem* TMainform::SelectedFavourite() const
{
    auto* model = qobject_cast<TFavouritesModel*>(ui->ListView_Favourite->model());
    const QModelIndexList rows = ui->ListView_Favourite->selectionModel()
                                     ? ui->ListView_Favourite->selectionModel()->selectedRows()
                                     : QModelIndexList();
    return model && !rows.isEmpty() ? model->Favourite(rows.first()) : nullptr;
}

void TMainform::ClearSelection()
{
    const QScopedValueRollback<bool> filling(FFilling, true);
    if (QItemSelectionModel* selection = ui->ListView_Favourite->selectionModel())
        selection->clear();
}

void TMainform::FavouriteAdd()
{
    if (FSession->Favourites())
        EditInDialog(QString(), TRouzelFavouriteItem());
}

void TMainform::FavouriteEdit()
{
    if (const TRouzelFavouriteItem* selected = SelectedFavourite())
        EditInDialog(selected->Name(), *selected);
}

void TMainform::EditInDialog(QString aName, TRouzelFavouriteItem aFavourite)
{
    TFavForm* form = FavForm();
    FEditingName = aName;
    form->SetFavourite(&aFavourite);
    form->SetGroupChoices(FavouriteGroups(*FSession->Favourites()));
    const int result = form->exec();
    form->SetFavourite(nullptr);
    if (result != QDialog::Accepted)
        return;
    {
        // Rows that come and go with the change leave the MAC field alone.
        const QScopedValueRollback<bool> filling(FFilling, true);
        if (aName.isNull())
            FSession->AddFavourite(aFavourite);
        else
            FSession->EditFavourite(aName, aFavourite);
    }
    ClearSelection();
    // A favourite left out by the group chosen still brings its groups.
    if (FGroupChoice)
        FGroupChoice->Refill();
}

void TMainform::FavouriteDelete()
{
    const TRouzelFavouriteItem* selected = SelectedFavourite();
    if (!selected)
        return;
    const QString name = selected->Name();
    if (!MessageBoxes().Confirm(this, gettext(QStringLiteral("Do you really want to delete this favourite?"))))
        return;
    {
        // Rows that come and go with the change leave the MAC field alone.
        const QScopedValueRollback<bool> filling(FFilling, true);
        FSession->DeleteFavourite(name);
    }
    ClearSelection();
}

void TMainform::FavouriteShutDown()
{
    const TRouzelFavouriteItem* selected = SelectedFavourite();
    if (!selected)
        return;
    // Nothing to ask about without a destination.
    TWakeSession::CheckShutDown(*selected);
    const QString name = selected->Name();
    if (!MessageBoxes().Confirm(this, gettext(QStringLiteral("Do you really want to shut down %1?")).arg(name),
                                TConfirmDefault::No))
        return;
    // The list may have been read again while the box was open.
    const qsizetype at = FSession->Favourites() ? FSession->Favourites()->IndexOfExactName(name) : -1;
    FErrorShown = false;
    if (at >= 0)
        FSession->ShutDown((*FSession->Favourites())[at]);
}

void TMainform::FavouriteShuttingDown(const TRouzelFavouriteItem& aFavourite)
{
    if (const TConfig* config = FSession->Config())
        FMonitor->States().WaitSeconds = config->WaitSeconds();
    FMonitor->ShuttingDown(WaitTargetOf(aFavourite));
}

void TMainform::ListView_FavouriteContextMenu(const QPoint& aPosition)
{
    TFavouritesView* list = ui->ListView_Favourite;
    const QModelIndex index = list->indexAt(aPosition);
    if (!index.isValid())
        return;
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const TRouzelFavouriteItem* selected = SelectedFavourite();
    ui->ShutDown1->setEnabled(selected && !selected->Shutdown().isEmpty());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FavouriteContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(ui->Edit1);
    menu->addAction(ui->Delete1);
    menu->addSeparator();
    menu->addAction(ui->ShutDown1);
    if (selected)
        AddWakeGroupMenu(menu, selected->Groups(), [this](const QString& aGroup) { FSession->WakeGroup(aGroup); });
    connect(menu, &QMenu::aboutToHide, this, [this] { ui->ShutDown1->setEnabled(true); });
    menu->popup(list->viewport()->mapToGlobal(aPosition));
}

void TMainform::ShowSettingsForm()
{
    if (!FSession->Config())
        return;
    // The dialog edits a copy; the session saves what the user changed in it
    // and then takes in the file.
    const TConfig shown(*FSession->Config());
    TConfig values(shown);
    TFormSettings* form = FormSettings();
    form->SetConfig(&values);
    form->SetTrayAvailable(TrayAvailable());
    const bool startAtLogin = AutostartEnabled();
    form->SetStartAtLogin(startAtLogin);
    const int result = form->exec();
    form->SetConfig(nullptr);
    if (result != QDialog::Accepted)
        return;
    FSession->SaveSettings(shown, values);
    if (form->StartAtLogin() != startAtLogin)
        SetAutostart(form->StartAtLogin(), ProgramFilePath());
    UpdateTray();
}

void TMainform::ShowAboutForm()
{
    TAboutForm about(this);
    about.exec();
}

void TMainform::Button_WakeUpClick()
{
    FErrorShown = false;
    FSession->WakeField(ui->MaskEdit_MAC->Text(), SelectedFavourite());
}

void TMainform::Close1Click()
{
    Quit();
}

void TMainform::Add1Click()
{
    FavouriteAdd();
}

void TMainform::Edit1Click()
{
    FavouriteEdit();
}

void TMainform::Find1Click()
{
    TFindForm form(*FSession, this);
    form.exec();
}

void TMainform::Delete1Click()
{
    FavouriteDelete();
}

void TMainform::ShutDown1Click()
{
    FavouriteShutDown();
}

void TMainform::ListView_FavouriteDblClick(const QModelIndex& aIndex)
{
    FErrorShown = false;
    auto* model = qobject_cast<TFavouritesModel*>(ui->ListView_Favourite->model());
    const TRouzelFavouriteItem* clicked = model && aIndex.isValid() ? model->Favourite(aIndex) : nullptr;
    if (!clicked) {
        FSession->WakeField(ui->MaskEdit_MAC->Text(), SelectedFavourite());
        return;
    }
    // The row clicked, not the field: a wake from the tray, a hand-over or
    // the schedule may have put another MAC there since the row was selected.
    // A copy: a reload during the send must not pull it away.
    const TRouzelFavouriteItem item = *clicked;
    ShowMacText(item.MAC());
    FSession->WakeUp(item.MAC(), &item);
}

void TMainform::ListView_FavouriteSelectItem(const QItemSelection& aSelected, const QItemSelection& aDeselected)
{
    if (FFilling)
        return;
    // A row losing the selection writes its MAC first, a row gaining it after.
    for (const QItemSelection* selection : {&aDeselected, &aSelected})
        for (const QModelIndex& index : selection->indexes())
            if (index.column() == 1)
                ui->MaskEdit_MAC->SetText(index.data().toString());
}

void TMainform::Timer2sTimer()
{
    Timer2s->stop();
    const TTimerRestart restart(Timer2s);
    FSession->ScheduleTick();
}

void TMainform::Settings2Click()
{
    ShowSettingsForm();
}

void TMainform::About1Click()
{
    ShowAboutForm();
}

void TMainform::LanguageClick(const QString& aCode)
{
    FSession->ChooseLanguage(aCode);
}
