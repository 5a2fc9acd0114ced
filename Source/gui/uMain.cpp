#include "uMain.h"

#include "ErrorBox.h"
#include "platform/Catalog.h"
#include "platform/TimeText.h"
#include "uAboutForm.h"
#include "uFavoriten.h"
#include "uFindForm.h"
#include "uSettings.h"
#include "ViewText.h"
#include "ui_uMain.h"

#include <QCollator>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int FavouriteRole = Qt::UserRole;

QString BoolText(bool aValue)
{
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

// A picture from the desktop's icon theme, else our own.
QIcon MenuIcon(const char* aThemeName, const QString& aOwnName)
{
    QIcon own;
    own.addFile(QStringLiteral(":/icons/%1-16.png").arg(aOwnName));
    own.addFile(QStringLiteral(":/icons/%1-32.png").arg(aOwnName));
    return QIcon::fromTheme(QString::fromLatin1(aThemeName), own);
}

// Only the name column can be edited in place; the edit changes the row alone.
class TNameColumnDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override
    {
        return aIndex.column() == 0 ? QStyledItemDelegate::createEditor(aParent, aOption, aIndex) : nullptr;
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

TMainform::TMainform(QWidget* aParent) : QMainWindow(aParent), ui(std::make_unique<Ui::TMainform>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ui->MaskEdit_MAC->SetHexOnly(true);
    QFont memoFont = ui->Memo_Output->font();
    memoFont.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    memoFont.setStyleHint(QFont::TypeWriter);
    ui->Memo_Output->setFont(memoFont);

    ui->StatusBar1->setFixedHeight(19);
    FStatusText = new QLabel(ui->StatusBar1);
    FStatusText->setObjectName(QStringLiteral("StatusText"));
    ui->StatusBar1->addWidget(FStatusText, 1);

    QTreeWidget* list = ui->ListView_Favourite;
    list->setItemDelegate(new TNameColumnDelegate(list));
    QHeaderView* header = list->header();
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
    list->viewport()->installEventFilter(this);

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
    connect(ui->Find1, &QAction::triggered, this, &TMainform::Find1Click);
    connect(ui->Settings2, &QAction::triggered, this, &TMainform::Settings2Click);
    connect(ui->About1, &QAction::triggered, this, &TMainform::About1Click);
    for (QAction* language : {ui->German1, ui->English1, ui->Spanish1})
        connect(language, &QAction::triggered, this, [this, language] { LanguageClick(language->data().toString()); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainform::ListView_FavouriteSelectItem);

    // The schedule's timer runs from the moment the window's parts exist.
    Timer2s = new QTimer(this);
    Timer2s->setObjectName(QStringLiteral("Timer2s"));
    Timer2s->setInterval(2000);
    connect(Timer2s, &QTimer::timeout, this, &TMainform::Timer2sTimer);
    Timer2s->start();
}

TMainform::TMainform(const QString& aProgramDirectory, QWidget* aParent) : TMainform(aParent)
{
    FormCreate(aProgramDirectory);
}

TMainform::TMainform(TWakeSession& aSession, QWidget* aParent) : TMainform(aParent)
{
    FSession = &aSession;
    FSession->SetView(*this);
    FavouriteShow();
}

TMainform::~TMainform() = default;

void TMainform::FormCreate(const QString& aProgramDirectory)
{
    FOwnSession = std::make_unique<TWakeSession>(*this, aProgramDirectory);
    FSession = FOwnSession.get();
    // An error ends the sequence where it was raised; the window comes up with
    // what was built so far.
    try {
        if (FSession->Startup(TStartPara())) {
            hide();
            FCloseDirect = true;
        }
    } catch (...) {
        HandleCurrentException();
    }
}

void TMainform::SetDialogs(TFavForm* aFavForm, TFormSettings* aFormSettings)
{
    FFavForm = aFavForm;
    FFormSettings = aFormSettings;
    if (FFavForm)
        FFavForm->SetNameCheck([this](const QString& aName, const TRouzelFavouriteItem* aItem) {
            FSession->CheckFavouriteName(aName, aItem);
        });
}

void TMainform::showEvent(QShowEvent* aEvent)
{
    QMainWindow::showEvent(aEvent);
    if (aEvent->spontaneous())
        return;
    if (FCloseDirect)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    FavouriteShow();
}

void TMainform::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QMainWindow::changeEvent(aEvent);
}

bool TMainform::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == ui->ListView_Favourite->viewport() && aEvent->type() == QEvent::MouseButtonDblClick)
        ListView_FavouriteDblClick();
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
    ui->Memo_Output->setPlainText(aText);
}

void TMainform::ShowStatusText(const QString& aText)
{
    // Transport errors end in a line break; the 19-pixel bar shows one line.
    FStatusText->setText(OneLineText(aText));
}

void TMainform::LanguageApplied()
{
    ui->retranslateUi(this);
}

void TMainform::FavouritesChanged()
{
    FavouriteShow();
}

void TMainform::FavouriteShow()
{
    const QScopedValueRollback<bool> filling(FFilling, true);
    QTreeWidget* view = ui->ListView_Favourite;
    view->clear();
    TRouzelFavouriteList* favourites = FSession ? FSession->Favourites() : nullptr;
    if (!favourites)
        return;
    favourites->SortByName();
    const TLongTimeFormat timeFormat;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(favourites->Count());
    for (qsizetype i = 0; i < favourites->Count(); ++i) {
        TRouzelFavouriteItem& favourite = (*favourites)[i];
        auto* row = new QTreeWidgetItem(
            QStringList{favourite.Name(), favourite.MAC(), BoolText(favourite.SendOnStart()),
                        BoolText(favourite.SendOnSchedule()), timeFormat.Format(FractionToTime(favourite.Schedule()))});
        row->setData(0, FavouriteRole, QVariant::fromValue(reinterpret_cast<quintptr>(&favourite)));
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        rows.append(row);
    }
    // The rows stand in the order the user's locale sorts the names, case-sensitively.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return collator.compare(a->text(0), b->text(0)) < 0;
    });
    view->addTopLevelItems(rows);
}

TRouzelFavouriteItem* TMainform::SelectedFavourite() const
{
    const QList<QTreeWidgetItem*> selected = ui->ListView_Favourite->selectedItems();
    TRouzelFavouriteList* favourites = FSession->Favourites();
    if (selected.isEmpty() || !favourites)
        return nullptr;
    auto* favourite =
        reinterpret_cast<TRouzelFavouriteItem*>(selected.first()->data(0, FavouriteRole).value<quintptr>());
    // A row can outlive its favourite only after a failed save; such a row does nothing.
    return favourites->IndexOf(favourite) >= 0 ? favourite : nullptr;
}

void TMainform::SaveFavourites()
{
    FSession->Favourites()->SaveToFile(FSession->FavouritesFileName());
}

void TMainform::FavouriteAdd()
{
    if (!FFavForm || !FSession->Favourites())
        return;
    auto favourite = std::make_unique<TRouzelFavouriteItem>();
    FFavForm->SetFavourite(favourite.get());
    const int result = FFavForm->exec();
    FFavForm->SetFavourite(nullptr);
    if (result != QDialog::Accepted)
        return;
    FSession->Favourites()->Add(std::move(favourite));
    SaveFavourites();
    FavouriteShow();
}

void TMainform::FavouriteEdit()
{
    TRouzelFavouriteItem* favourite = SelectedFavourite();
    if (!favourite || !FFavForm)
        return;
    FFavForm->SetFavourite(favourite);
    const int result = FFavForm->exec();
    FFavForm->SetFavourite(nullptr);
    if (result != QDialog::Accepted)
        return;
    SaveFavourites();
    FavouriteShow();
}

void TMainform::FavouriteDelete()
{
    TRouzelFavouriteItem* favourite = SelectedFavourite();
    if (!favourite)
        return;
    if (!MessageBoxes().Confirm(this, gettext(QStringLiteral("Do you really want to delete this favourite?"))))
        return;
    const qsizetype index = FSession->Favourites()->IndexOf(favourite);
    if (index < 0)
        return;
    FSession->Favourites()->Delete(index);
    SaveFavourites();
    FavouriteShow();
}

void TMainform::ShowSettingsForm()
{
    if (!FFormSettings || !FSession->Config())
        return;
    FFormSettings->SetConfig(FSession->Config());
    if (FFormSettings->exec() == QDialog::Accepted)
        FSession->Config()->SaveToFile();
}

void TMainform::ShowAboutForm()
{
    TAboutForm about(this);
    about.exec();
}

void TMainform::Button_WakeUpClick()
{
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
    connect(&form, &TFindForm::FavouritesAdded, this, &TMainform::FavouriteShow);
    form.exec();
}

void TMainform::Delete1Click()
{
    FavouriteDelete();
}

void TMainform::ListView_FavouriteDblClick()
{
    // The favourite's own destination and password go with the MAC its row put in the field.
    FSession->WakeUp(ui->MaskEdit_MAC->Text(), SelectedFavourite());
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
    FSession->ApplyLanguage(aCode);
    if (TConfig* config = FSession->Config()) {
        config->SetLanguage(aCode);
        config->SaveToFile();
    }
}
