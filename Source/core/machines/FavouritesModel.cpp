/*
 * Keeps a table of pointers to favourites, sorted by name, and answers a view's questions from it.
 * SetList fills the rows from the list and the group filter; after that Inserted, Removed and
 * Changed alter single rows, inside the begin and end calls Qt requires. Machine states come from
 * outside: a signal names the favourite, and its row is announced as changed. A rename goes out
 * through the handler that setData calls. The rows hold plain pointers, so a favourite must leave
 * the table before it is freed.
 */
#include "core/machines/FavouritesModel.h"

#include <QLocale>
#include <algorithm>

namespace {

// The roles whose answer depends on a machine's state; naming them in dataChanged spares views
// from asking for the texts again.
const QList<int> StateRoles{Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole};

} // namespace

TFavouritesModel::TFavouritesModel(QObject* aParent) : QAbstractTableModel(aParent), FCollator(QLocale())
{
    FCollator.setCaseSensitivity(Qt::CaseSensitive);
}

TFavouritesModel::~TFavouritesModel() = default;

bool TFavouritesModel::Before(const TRow& a, const TRow& b) const
{
    // The binary searches need a strict order that does not change between calls, so ties go on to
    // the plain text of the names and at last to the item's address in memory.
    const int order = FCollator.compare(a.Item->Name(), b.Item->Name());
    if (order != 0)
        return order < 0;
    // Names the locale cannot tell apart still get one fixed order.
    const int names = a.Item->Name().compare(b.Item->Name());
    return names != 0 ? names < 0 : a.Item < b.Item;
}

int TFavouritesModel::InsertionPoint(const TRouzelFavouriteItem* aItem) const
{
    // The cast only makes the pointer fit into a TRow; the probe is compared and never written
    // through.
    const TRow probe{const_cast<TRouzelFavouriteItem*>(aItem)};
    return int(std::lower_bound(FRows.begin(), FRows.end(), probe,
                                [this](const TRow& a, const TRow& b) { return Before(a, b); }) -
               FRows.begin());
}

void TFavouritesModel::SetList(const TRouzelFavouriteList* aList)
{
    beginResetModel();
    // The cached texts were made with the old time format, so they go together with it. Collator
    // and format are built anew to follow the locale as it is now.
    FRows.clear();
    FTimeTexts.clear();
    FCollator = QCollator(QLocale());
    FCollator.setCaseSensitivity(Qt::CaseSensitive);
    FTimeFormat = TLongTimeFormat();
    // Kept so that SetGroupFilter can fill the rows again from the same list; the list must
    // therefore outlive its use here.
    FList = aList;
    if (aList) {
        FRows.reserve(size_t(aList->Count()));
        for (qsizetype i = 0; i < aList->Count(); ++i)
            if (FGroupFilter.isEmpty() || (*aList)[i].IsInGroup(FGroupFilter))
                FRows.push_back(TRow{&(*aList)[i]});
        // The file's order often is the locale's already; checking costs one
        // comparison per favourite and no key at all.
        if (!std::is_sorted(FRows.begin(), FRows.end(),
                            [this](const TRow& a, const TRow& b) { return Before(a, b); })) {
            struct TKeyed
            {
                QCollatorSortKey Key;
                TRow Row;
            };
            // Sorting compares each name many times, so the collator's work is done once per name
            // and the keys are compared instead.
            std::vector<TKeyed> keyed;
            keyed.reserve(FRows.size());
            for (const TRow& row : FRows)
                keyed.push_back(TKeyed{FCollator.sortKey(row.Item->Name()), row});
            FRows.clear();
            // Must give the same order as Before, down to both tie-breaks, or the later binary
            // searches would miss rows.
            std::sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
                const int order = a.Key.compare(b.Key);
                if (order != 0)
                    return order < 0;
                const int names = a.Row.Item->Name().compare(b.Row.Item->Name());
                return names != 0 ? names < 0 : a.Row.Item < b.Row.Item;
            });
            for (const TKeyed& k : keyed)
                FRows.push_back(k.Row);
        }
    }
    endResetModel();
}

void TFavouritesModel::SetStates(const TMachineStates* aStates, TDecoration aDecoration)
{
    // Without this the former states would go on announcing rows here. On the first call the
    // connection is empty and nothing happens.
    disconnect(FStatesConnection);
    FStates = aStates;
    FDecoration = std::move(aDecoration);
    if (FStates)
        // Only that one row shows another state: the name cell's picture and
        // tooltip, and every cell's description for a screen reader.
        FStatesConnection = connect(FStates, &TMachineStates::StateChanged, this, [this](const QString& aName) {
            const int row = RowOfName(aName);
            if (row >= 0)
                emit dataChanged(index(row, 0), index(row, ColumnCount - 1), StateRoles);
        });
    // Every row may look different under the new states. An empty table has no valid index to
    // announce.
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, ColumnCount - 1), StateRoles);
}

QVariant TFavouritesModel::StateData(const TRouzelFavouriteItem& aItem, int aRole) const
{
    // An empty variant leaves the view without picture or tooltip.
    if (!FStates || aItem.Address().trimmed().isEmpty())
        return QVariant();
    // A favourite with no record yet is treated like a default-made record, for the tooltip as
    // well as for the picture.
    const TStateRecord* record = FStates->State(aItem.Name());
    const TStateRecord unknown;
    if (aRole == Qt::ToolTipRole) {
        // A tool tip that looks like markup is shown as rich text; what a
        // relay said is plain text, shown as it is.
        const QString tip = TMachineStates::ToolTip(record ? *record : unknown);
        if (tip.contains(u'<') || tip.contains(u'&'))
            return QString(QStringLiteral("<p>") + tip.toHtmlEscaped() + QStringLiteral("</p>"));
        return tip;
    }
    return FDecoration ? FDecoration(record ? record->State : unknown.State) : QVariant();
}

void TFavouritesModel::SetHeaderTexts(const QStringList& aTexts)
{
    FHeaders = aTexts;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

TRouzelFavouriteItem* TFavouritesModel::Favourite(int aRow) const
{
    return aRow >= 0 && size_t(aRow) < FRows.size() ? FRows[size_t(aRow)].Item : nullptr;
}

int TFavouritesModel::RowOf(const TRouzelFavouriteItem* aItem) const
{
    if (!aItem)
        return -1;
    // Found by its name first; the scan covers a name changed behind our back.
    const int at = InsertionPoint(aItem);
    // A row found by name counts only if it holds this very item, as another favourite may stand
    // at that place.
    if (size_t(at) < FRows.size() && FRows[size_t(at)].Item == aItem)
        return at;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Item == aItem)
            return int(i);
    return -1;
}

int TFavouritesModel::RowOfName(const QString& aName) const
{
    // Finds the first of the names that collate as equal to aName; the loop below then walks
    // through those alone, looking for the exact text. It compares by collator only, which agrees
    // with Before because that is the first thing Before looks at.
    auto it = std::lower_bound(FRows.begin(), FRows.end(), aName, [this](const TRow& aRow, const QString& aValue) {
        return FCollator.compare(aRow.Item->Name(), aValue) < 0;
    });
    for (; it != FRows.end() && FCollator.compare(it->Item->Name(), aName) == 0; ++it)
        if (it->Item->Name() == aName)
            return int(it - FRows.begin());
    return -1;
}

void TFavouritesModel::Inserted(TRouzelFavouriteItem* aItem)
{
    if (!Shows(*aItem))
        return;
    // The place has to be known before beginInsertRows, which tells the views where the row will
    // appear.
    const int at = InsertionPoint(aItem);
    beginInsertRows(QModelIndex(), at, at);
    FRows.insert(FRows.begin() + at, TRow{aItem});
    endInsertRows();
}

void TFavouritesModel::Removed(const TRouzelFavouriteItem* aItem)
{
    const int at = RowOf(aItem);
    if (at < 0)
        return;
    beginRemoveRows(QModelIndex(), at, at);
    FRows.erase(FRows.begin() + at);
    endRemoveRows();
}

void TFavouritesModel::Changed(TRouzelFavouriteItem* aItem)
{
    int at = -1;
    // Scanned one by one, because the item already carries its new name while its row still stands
    // at the old place, so the order cannot be relied on to find it.
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Item == aItem) {
            at = int(i);
            break;
        }
    // An edit may take a favourite into the group shown or out of it.
    if (at < 0) {
        // Without a group filter an unknown item is not added here; that is left to Inserted.
        if (!FGroupFilter.isEmpty() && Shows(*aItem))
            Inserted(aItem);
        return;
    }
    if (!Shows(*aItem)) {
        beginRemoveRows(QModelIndex(), at, at);
        FRows.erase(FRows.begin() + at);
        endRemoveRows();
        return;
    }
    const TRow row{aItem};
    const auto before = [this](const TRow& a, const TRow& b) { return Before(a, b); };
    // Where it goes among the other rows, counted with it taken out.
    const auto current = FRows.begin() + at;
    // The changed row itself is left out, as the rows on either side of it are still in order. The
    // part before it is searched first, and the part after it only if the row need not move up.
    // The final minus one allows for the row's own place. With A, C, E, G and C renamed to F,
    // nothing is found before it, G stands at 3, and the row goes to 2.
    const auto first = std::lower_bound(FRows.begin(), current, row, before);
    const int to = first != current ? int(first - FRows.begin())
                                    : int(std::lower_bound(current + 1, FRows.end(), row, before) - FRows.begin()) - 1;
    // Qt refuses a move of a row onto itself, so an unchanged place must skip this. In the example
    // above the destination given is 3 and the insertion after the erase is at 2, which yields A,
    // E, F, G.
    if (to != at) {
        // beginMoveRows counts the destination before the row is taken out.
        beginMoveRows(QModelIndex(), at, at, QModelIndex(), to > at ? to + 1 : to);
        FRows.erase(FRows.begin() + at);
        FRows.insert(FRows.begin() + to, row);
        endMoveRows();
    }
    // Sent after a move too: moving tells views where the row went, not that its cells have new
    // contents.
    emit dataChanged(index(to, 0), index(to, ColumnCount - 1));
}

// Groups
void TFavouritesModel::SetGroupFilter(const QString& aGroup)
{
    const QString group = aGroup.trimmed();
    // Groups are compared without case, so "Office" and "office" show the same rows; just the
    // spelling is taken over and the views keep their selection and scroll position.
    if (group.compare(FGroupFilter, Qt::CaseInsensitive) == 0) {
        FGroupFilter = group;
        return;
    }
    FGroupFilter = group;
    SetList(FList);
}

bool TFavouritesModel::Shows(const TRouzelFavouriteItem& aItem) const
{
    return FGroupFilter.isEmpty() || aItem.IsInGroup(FGroupFilter);
}

int TFavouritesModel::rowCount(const QModelIndex& aParent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return aParent.isValid() ? 0 : int(FRows.size());
}

int TFavouritesModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : ColumnCount;
}

QString TFavouritesModel::ScheduleText(TTime aValue) const
{
    const QTime time = FractionToTime(aValue);
    // The time of day in milliseconds is the key, so 06:30:00 is stored under 23400000 and
    // favourites with the same time share one text.
    const qint32 key = time.msecsSinceStartOfDay();
    auto it = FTimeTexts.constFind(key);
    if (it == FTimeTexts.cend())
        it = FTimeTexts.insert(key, FTimeFormat.Format(time));
    return *it;
}

QVariant TFavouritesModel::data(const QModelIndex& aIndex, int aRole) const
{
    const TRouzelFavouriteItem* item = aIndex.isValid() ? Favourite(aIndex.row()) : nullptr;
    if (!item)
        return QVariant();
    if ((aRole == Qt::DecorationRole || aRole == Qt::ToolTipRole) && aIndex.column() == ColumnName)
        return StateData(*item, aRole);
    // The picture says nothing to a screen reader: the row's cells describe the state in words.
    if (aRole == Qt::AccessibleDescriptionRole)
        return StateData(*item, Qt::ToolTipRole);
    // The edit role gets the same value as the display role, so that an editor opens with the
    // present name in it.
    if (aRole != Qt::DisplayRole && aRole != Qt::EditRole)
        return QVariant();
    static const QString yes = QStringLiteral("True"), no = QStringLiteral("False");
    switch (aIndex.column()) {
    case ColumnName:
        return item->Name();
    case ColumnMac:
        return item->MAC();
    case ColumnSendOnStart:
        return item->SendOnStart() ? yes : no;
    case ColumnSendOnSchedule:
        return item->SendOnSchedule() ? yes : no;
    case ColumnSchedule:
        return ScheduleText(item->Schedule());
    default:
        return QVariant();
    }
}

QVariant TFavouritesModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole || aSection < 0 || aSection >= ColumnCount)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    // Before SetHeaderTexts, or with too few texts, a caption is blank rather than read past the
    // end of the list.
    return aSection < FHeaders.size() ? FHeaders[aSection] : QString();
}

Qt::ItemFlags TFavouritesModel::flags(const QModelIndex& aIndex) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(aIndex);
    // Without a handler a rename could not be carried out, so no editor is offered.
    if (aIndex.isValid() && aIndex.column() == ColumnName && FRenameHandler)
        result |= Qt::ItemIsEditable;
    return result;
}

bool TFavouritesModel::setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole)
{
    const TRouzelFavouriteItem* item = aIndex.isValid() ? Favourite(aIndex.row()) : nullptr;
    if (!item || aRole != Qt::EditRole || aIndex.column() != ColumnName || !FRenameHandler)
        return false;
    const QString name = aValue.toString();
    // An unchanged name is not passed on, which spares a save when an editor is closed without a
    // change.
    if (name == item->Name())
        return false;
    // The handler saves the name and reports the change back through Changed.
    FRenameHandler(*item, name);
    return true;
}
