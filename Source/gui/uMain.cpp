/*
 * Runs the main window: a MAC field with a wake button, the list of favourites, an output memo and
 * a one-line status bar. The work itself goes to a TWakeSession, which calls back to fill the list
 * and to report favourites being woken or shut down; those reports feed the machine monitor, whose
 * states the list's model shows. The widgets are built first, then FSession is set, then
 * AttachSession joins the session's model to the list. FFilling is shared by the methods that
 * change rows or selection, and keeps such changes out of the MAC field.
 */
#include "uMain.h"

#include "ErrorBox.h"
#include "StateIcons.h"
#include "platform/Catalog.h"
#include "platform/TimeText.h"
#include "uAboutForm.h"
#include "uFavoriten.h"
#include "uFindForm.h"
#include "uSettings.h"
#include "ViewText.h"
#include "ui_uMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// A picture from the desktop's icon theme, else our own.
QIcon MenuIcon(const char* aThemeName, const QString& aOwnName)
{
    // Both sizes go into one icon, so that Qt can pick the one nearer to the size drawn. fromTheme
    // returns it only when the theme has no picture of that name.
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
        // Without an editor the view starts no editing, so the other columns stay closed whatever
        // flags the model gives them.
        return aIndex.column() == 0 ? QStyledItemDelegate::createEditor(aParent, aOption, aIndex) : nullptr;
    }
    void setModelData(QWidget* aEditor, QAbstractItemModel* aModel, const QModelIndex& aIndex) const override
    {
        try {
            QStyledItemDelegate::setModelData(aEditor, aModel, aIndex);
        } catch (const Exception& e) {
            // The message is copied into the queued call, because the exception is gone by the
            // time the event loop runs it.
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
    // A copy would start the timer when it was destroyed, possibly before the tick is over.
    TTimerRestart(const TTimerRestart&) = delete;
    TTimerRestart& operator=(const TTimerRestart&) = delete;

private:
    // Not owned; the timer must outlive this object.
    QTimer* FTimer;
};

} // namespace

// Given at construction: changed afterwards, they cost a second set-up of the window.
TMainform::TMainform(QWidget* aParent)
    : QMainWindow(aParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainform>())
{
    // Creates the widgets that everything below refers to, so it comes first.
    ui->setupUi(this);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ui->MaskEdit_MAC->SetHexOnly(true);
    // The families are tried in order; the style hint steers Qt to another typewriter face when
    // none of them is installed.
    QFont memoFont = ui->Memo_Output->font();
    memoFont.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    memoFont.setStyleHint(QFont::TypeWriter);
    ui->Memo_Output->setFont(memoFont);

    ui->StatusBar1->setFixedHeight(19);
    FStatusText = new QLabel(ui->StatusBar1);
    FStatusText->setObjectName(QStringLiteral("StatusText"));
    ui->StatusBar1->addWidget(FStatusText, 1);

    QTreeView* list = ui->ListView_Favourite;
    // A view does not take ownership of its delegate, so the list is made its parent.
    list->setItemDelegate(new TNameColumnDelegate(list));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &TMainform::ListView_FavouriteContextMenu);
    // Mouse events and the resizing of the visible area reach the viewport, not the list itself;
    // eventFilter picks them up.
    list->viewport()->installEventFilter(this);

    // With no favourites yet, the way to find some is shown in the list.
    FEmptyHint = new QLabel(list->viewport());
    FEmptyHint->setObjectName(QStringLiteral("EmptyHint"));
    FEmptyHint->setAlignment(Qt::AlignCenter);
    FEmptyHint->setWordWrap(true);
    FEmptyHint->setTextFormat(Qt::RichText);
    FEmptyHint->hide();
    connect(FEmptyHint, &QLabel::linkActivated, this, &TMainform::Find1Click);

    // Made before the start-up sends, which may wake favourites.
    FMonitor = new TMachineMonitor(MakeMachineProbe(), this);
    FMonitor->setObjectName(QStringLiteral("MachineMonitor"));
    connect(&FMonitor->States(), &TMachineStates::StatusText, this, &TMainform::ShowStatusText);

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
    // LanguageClick hands these codes to the session.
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
    connect(ui->Settings2, &QAction::triggered, this, &TMainform::Settings2Click);
    connect(ui->About1, &QAction::triggered, this, &TMainform::About1Click);
    for (QAction* language : {ui->German1, ui->English1, ui->Spanish1})
        connect(language, &QAction::triggered, this, [this, language] { LanguageClick(language->data().toString()); });

    // The schedule's timer runs from the moment the window's parts exist.
    Timer2s = new QTimer(this);
    Timer2s->setObjectName(QStringLiteral("Timer2s"));
    Timer2s->setInterval(2000);
    connect(Timer2s, &QTimer::timeout, this, &TMainform::Timer2sTimer);
    // A tick needs a running event loop, and both constructors below set FSession before they do
    // anything that could start one.
    Timer2s->start();
}

// The delegated constructor has finished before FormCreate runs, so the widgets, the monitor and
// the timer are there for whatever the start-up calls back.
TMainform::TMainform(const QString& aProgramDirectory, QWidget* aParent) : TMainform(aParent)
{
    FormCreate(aProgramDirectory);
}

// The session stays the caller's and must outlive the window. No start-up sequence is run here.
TMainform::TMainform(TWakeSession& aSession, QWidget* aParent) : TMainform(aParent)
{
    FSession = &aSession;
    FSession->SetView(*this);
    AttachSession();
}

// Defined here, where the type behind the ui pointer is complete; the header only has to declare
// it.
TMainform::~TMainform() = default;

void TMainform::FormCreate(const QString& aProgramDirectory)
{
    FOwnSession = std::make_unique<TWakeSession>(*this, aProgramDirectory);
    // Set before Startup, because callbacks such as FavouriteWoken read FSession. The list has no
    // model yet, so a FavouriteShow during the start-up does nothing.
    FSession = FOwnSession.get();
    // An error ends the sequence where it was raised; the window comes up with
    // what was built so far.
    try {
        // True means the program is to end straight away: FCloseDirect keeps the probes off and
        // makes showEvent close the window if it is shown after all.
        if (FSession->Startup(TStartPara())) {
            hide();
            FCloseDirect = true;
        }
    } catch (...) {
        // The window is joined to the session on this path too. The handler is called inside the
        // catch block, where the current exception still exists.
        AttachSession();
        HandleCurrentException();
        return;
    }
    AttachSession();
}

// To be called once for each window: a second call would double the connections made here.
void TMainform::AttachSession()
{
    QTreeView* list = ui->ListView_Favourite;
    TFavouritesModel* model = FSession->FavouritesModel();
    // The model goes in first: the header has no sections to size without it, and setModel gives
    // the list a new selection model, which is connected further down.
    list->setModel(model);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Columns 2, 3 and 4 read entries 0, 1 and 2, so column 3 becomes 100 pixels wide. The 60 of
    // column 4 is then replaced by a width measured from the font and the system's locale.
    const int fixedWidths[] = {80, 100, 60};
    for (int column = 2; column < 5; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, fixedWidths[column - 2]);
    }
    // A 12-hour clock needs more than the design width to tell AM from PM.
    header->resizeSection(4, LongTimeColumnWidth(list->fontMetrics(), QLocale::system(), CellTextPadding(list)));
    RetranslateList();
    model->SetStates(&FMonitor->States(), [](TFavouriteState aState) { return QVariant(StateIcon(aState)); });
    FMonitor->SetTargetSource([this] {
        // Built afresh at each call, so the targets follow edits and reloads. Without a list there
        // are none, and an address of nothing but spaces counts as no address.
        QList<TWaitTarget> targets;
        if (const TRouzelFavouriteList* favourites = FSession->Favourites())
            for (qsizetype i = 0; i < favourites->Count(); ++i) {
                const TRouzelFavouriteItem& item = (*favourites)[i];
                if (!item.Address().trimmed().isEmpty())
                    targets.append(WaitTargetOf(item));
            }
        return targets;
    });
    // Any change of the rows may add, move or drop an address; the states'
    // own changes do not.
    const auto changed = [this] {
        FMonitor->TargetsChanged();
        UpdateEmptyHint();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& aRoles) {
                // In Qt an empty role list means that anything may have changed, so it counts as a
                // change of the text. A change that names only other roles, such as a new state
                // icon, must not make the monitor read its targets again.
                if (aRoles.isEmpty() || aRoles.contains(Qt::DisplayRole))
                    FMonitor->TargetsChanged();
            });
    // Called by hand once, as the model may have been filled before the connections above were
    // made.
    UpdateEmptyHint();
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainform::ListView_FavouriteSelectItem);
    // A reload from another window refills the list; the selected favourite
    // stays selected when it is still there.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The row's pointer may not survive the reset, but its name does. A null name stands for
        // no selection.
        const TRouzelFavouriteItem* selected = SelectedFavourite();
        FSelectedName = selected ? selected->Name() : QString();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this, model, list] {
        // Slots run in the order they were connected, and the list connected its own in setModel,
        // so its reset is over before the selection is put back. With no name kept, or a name that
        // is gone, nothing is selected.
        const int row = FSelectedName.isNull() ? -1 : model->RowOfName(FSelectedName);
        if (row < 0)
            return;
        // Otherwise selecting the row again would overwrite what the user has typed into the MAC
        // field.
        const QScopedValueRollback<bool> filling(FFilling, true);
        list->selectionModel()->select(model->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Moves the keyboard position to the row as well; NoUpdate leaves the selection just made
        // untouched.
        list->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::NoUpdate);
    });
    // Comes last, so that a reload it sets off finds all the connections in place.
    FSession->WatchFiles();
}

void TMainform::UpdateEmptyHint()
{
    const QAbstractItemModel* model = ui->ListView_Favourite->model();
    // A list without a model, as before AttachSession, counts as empty.
    const bool empty = !model || model->rowCount() == 0;
    if (empty) {
        // Set anew each time, so that RetranslateList gets the hint into a new language by calling
        // this method. The link's target is not read: a click on it goes to Find1Click.
        FEmptyHint->setText(
            QCoreApplication::translate("TMainform", "No favourites yet.<br><a href=\"find\">Find on network…</a>"));
        // The height depends on the text, so the place is worked out after setting it.
        PlaceEmptyHint();
    }
    FEmptyHint->setVisible(empty);
}

void TMainform::PlaceEmptyHint()
{
    // Only as large as its text: a double-click elsewhere in the list still
    // wakes what the field holds.
    const QRect area = ui->ListView_Favourite->viewport()->rect().adjusted(8, 0, -8, 0);
    // The height is capped at the viewport's. In a viewport of 400 by 200 the area is 384 wide and
    // starts at x = 8, with its centre at y = 99; a text 40 high then goes to y = 79.
    const int height = qMin(area.height(), FEmptyHint->heightForWidth(area.width()));
    FEmptyHint->setGeometry(area.x(), area.center().y() - height / 2, area.width(), height);
}

void TMainform::RetranslateList()
{
    // The texts stand in column order. Other code counts on the first two places: the delegate
    // edits column 0, and the selection handler reads the MAC from column 1.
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
    // The check passes on FEditingName and ignores the item, because the dialog holds a copy that
    // is not in the list. The name is read when the check runs, so it must be set before the
    // dialog opens: empty for a new favourite, the old name for an edit.
    if (FFavForm)
        FFavForm->SetNameCheck(
            [this](const QString& aName, const TRouzelFavouriteItem*) { FSession->CheckNewName(aName, FEditingName); });
}

// Made when first opened: most runs never open them.
TFavForm* TMainform::FavForm()
{
    // Going through SetDialogs gives the new dialog its name check; the settings dialog is passed
    // along so that it is not lost. The window is the parent and deletes the dialog.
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
    if (!FCloseDirect)
        FMonitor->SetActive(true);
    // A spontaneous event comes from the window system, for example on a restore, and needs
    // nothing more.
    if (aEvent->spontaneous())
        return;
    // Queued, so that the window closes after this show has been dealt with and not in the middle
    // of it.
    if (FCloseDirect)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainform::hideEvent(QHideEvent* aEvent)
{
    QMainWindow::hideEvent(aEvent);
    // A minimize arrives as a hide event too, so probing pauses until showEvent turns it on again.
    FMonitor->SetActive(false);
}

void TMainform::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange) {
        // This renews only the texts from the form file; the column headers and the hint are set
        // in code and need RetranslateList.
        ui->retranslateUi(this);
        RetranslateList();
    }
    QMainWindow::changeEvent(aEvent);
}

bool TMainform::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // The event is only watched and still reaches the list. The first press of the pair has
    // already selected the row and put its MAC into the field.
    if (aWatched == ui->ListView_Favourite->viewport() && aEvent->type() == QEvent::MouseButtonDblClick)
        ListView_FavouriteDblClick();
    if (aWatched == ui->ListView_Favourite->viewport() && aEvent->type() == QEvent::Resize)
        PlaceEmptyHint();
    return QMainWindow::eventFilter(aWatched, aEvent);
}

void TMainform::WakeUp(const QString& aMacAddress)
{
    FSession->WakeUp(aMacAddress);
}

void TMainform::ShowMacText(const QString& aText)
{
    ui->MaskEdit_MAC->SetText(aText);
}

void TMainform::ShowOutputText(const QString& aText)
{
    // Replaces what the memo held, and as plain text, so that angle brackets are not taken for
    // markup.
    ui->Memo_Output->setPlainText(aText);
}

void TMainform::ShowStatusText(const QString& aText)
{
    // Transport errors end in a line break; the 19-pixel bar shows one line.
    FStatusText->setText(OneLineText(aText));
}

void TMainform::FavouriteWoken(const TRouzelFavouriteItem& aFavourite)
{
    // The waiting time is taken over before the wait begins, so a changed setting counts from the
    // next wake. Without a config the earlier value stays.
    if (const TConfig* config = FSession->Config())
        FMonitor->States().WaitSeconds = config->WaitSeconds();
    FMonitor->Woken(WaitTargetOf(aFavourite));
}

void TMainform::LanguageApplied()
{
    // Does the same as changeEvent on a LanguageChange; if both run for one change, the same texts
    // are merely set twice.
    ui->retranslateUi(this);
    RetranslateList();
}

void TMainform::FavouriteShow()
{
    // The rollback restores the earlier value and not plain false, so a call from within
    // FavouriteAdd's guard does not end that guard early.
    const QScopedValueRollback<bool> filling(FFilling, true);
    if (auto* model = qobject_cast<TFavouritesModel*>(ui->ListView_Favourite->model()))
        model->SetList(FSession->Favourites());
}

const TRouzelFavouriteItem* TMainform::SelectedFavourite() const
{
    // Null without a model or a selected row. Callers take a copy or the name before they open a
    // dialog, because the list may be read again while it is open.
    auto* model = qobject_cast<TFavouritesModel*>(ui->ListView_Favourite->model());
    const QModelIndexList rows = ui->ListView_Favourite->selectionModel()
                                     ? ui->ListView_Favourite->selectionModel()->selectedRows()
                                     : QModelIndexList();
    return model && !rows.isEmpty() ? model->Favourite(rows.first()) : nullptr;
}

void TMainform::ClearSelection()
{
    // A deselected row writes its MAC into the field, so clearing without the guard would
    // overwrite it.
    const QScopedValueRollback<bool> filling(FFilling, true);
    if (QItemSelectionModel* selection = ui->ListView_Favourite->selectionModel())
        selection->clear();
}

void TMainform::FavouriteAdd()
{
    // Without a loaded list there is nothing to add to.
    if (!FSession->Favourites())
        return;
    TRouzelFavouriteItem favourite;
    TFavForm* form = FavForm();
    FEditingName = QString();
    form->SetFavourite(&favourite);
    const int result = form->exec();
    // The dialog is kept for the next use, but the favourite lives only in this call, so the
    // pointer is taken back whatever the result.
    form->SetFavourite(nullptr);
    if (result != QDialog::Accepted)
        return;
    {
        // Rows that come and go with the change leave the MAC field alone.
        const QScopedValueRollback<bool> filling(FFilling, true);
        // If the session raises here, the guard still puts FFilling back, and ClearSelection is
        // skipped.
        FSession->AddFavourite(favourite);
    }
    ClearSelection();
}

void TMainform::FavouriteEdit()
{
    const TRouzelFavouriteItem* selected = SelectedFavourite();
    if (!selected)
        return;
    // The dialog edits a copy; the session saves it in place of the favourite of that name.
    TRouzelFavouriteItem favourite = *selected;
    TFavForm* form = FavForm();
    // Kept before the dialog opens, since the user may change the name. Renaming "nas" to "server"
    // calls EditFavourite with "nas" and a favourite named "server".
    FEditingName = favourite.Name();
    form->SetFavourite(&favourite);
    const int result = form->exec();
    form->SetFavourite(nullptr);
    if (result != QDialog::Accepted)
        return;
    {
        // Rows that come and go with the change leave the MAC field alone.
        const QScopedValueRollback<bool> filling(FFilling, true);
        FSession->EditFavourite(FEditingName, favourite);
    }
    ClearSelection();
}

void TMainform::FavouriteDelete()
{
    const TRouzelFavouriteItem* selected = SelectedFavourite();
    if (!selected)
        return;
    // Only the name is carried past the question, as the list may change while the box is open.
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
    const QString name = selected->Name();
    if (!MessageBoxes().Confirm(this, gettext(QStringLiteral("Do you really want to shut down %1?")).arg(name)))
        return;
    // The list may have been read again while the box was open.
    const qsizetype at = FSession->Favourites() ? FSession->Favourites()->IndexOfExactName(name) : -1;
    // The index is -1 when the favourite has gone in the meantime, and then nothing is shut down.
    // Otherwise the entry as it stands now is used.
    if (at >= 0)
        FSession->ShutDown((*FSession->Favourites())[at]);
}

void TMainform::FavouriteShuttingDown(const TRouzelFavouriteItem& aFavourite)
{
    // As in FavouriteWoken, the waiting time has to be set before the wait starts.
    if (const TConfig* config = FSession->Config())
        FMonitor->States().WaitSeconds = config->WaitSeconds();
    FMonitor->ShuttingDown(WaitTargetOf(aFavourite));
}

void TMainform::ListView_FavouriteContextMenu(const QPoint& aPosition)
{
    QTreeView* list = ui->ListView_Favourite;
    const QModelIndex index = list->indexAt(aPosition);
    // A click below the last row opens no menu.
    if (!index.isValid())
        return;
    // The menu's actions work on the selected row, so the row under the pointer is selected first.
    // FFilling is not set here, so its MAC goes into the field as with a left click.
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const TRouzelFavouriteItem* selected = SelectedFavourite();
    // A favourite without a shutdown entry cannot be shut down from this menu.
    ui->ShutDown1->setEnabled(selected && !selected->Shutdown().isEmpty());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FavouriteContextMenu"));
    // popup returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(ui->Edit1);
    menu->addAction(ui->Delete1);
    menu->addSeparator();
    menu->addAction(ui->ShutDown1);
    // The action is shared with the rest of the window, so what was set for this one row is undone
    // when the menu goes.
    connect(menu, &QMenu::aboutToHide, this, [this] { ui->ShutDown1->setEnabled(true); });
    menu->popup(list->viewport()->mapToGlobal(aPosition));
}

void TMainform::ShowSettingsForm()
{
    if (!FSession->Config())
        return;
    // The dialog edits a copy; the session saves it and then takes it in.
    TConfig values(*FSession->Config());
    TFormSettings* form = FormSettings();
    form->SetConfig(&values);
    const int result = form->exec();
    // The copy ends with this call while the dialog is kept, so the dialog must let go of it.
    form->SetConfig(nullptr);
    if (result == QDialog::Accepted)
        FSession->SaveSettings(values);
}

void TMainform::ShowAboutForm()
{
    TAboutForm about(this);
    about.exec();
}

void TMainform::Button_WakeUpClick()
{
    // Only the MAC in the field counts here, even with a row selected; a double-click passes the
    // selected favourite as well.
    WakeUp(ui->MaskEdit_MAC->Text());
}

void TMainform::Close1Click()
{
    close();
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

void TMainform::ListView_FavouriteDblClick()
{
    // The favourite's own destination and password go with the MAC its row put in the field.
    FSession->WakeUp(ui->MaskEdit_MAC->Text(), SelectedFavourite());
}

// Going from row A to row B leaves B's MAC in the field, while a row that only loses the selection
// leaves its own. A selection holds an index for each selected cell, so the test for column 1
// makes a row write once.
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
    // Stopped for the length of the tick, so that a box or a nested event loop inside it cannot
    // start another. The two seconds count from the end: after a tick of 3 seconds the next comes
    // 5 seconds after that one began.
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
