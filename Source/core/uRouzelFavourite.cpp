/*
 * Keeps named machines with their MAC, two send flags and a time of day, and stores them in an ini
 * file with one section per machine. A MAC is checked before it is stored, whether it comes from a
 * caller or from the file. Loading and saving both sort the list by name, so an index taken before
 * either may mean another item afterwards.
 */
#include "uRouzelFavourite.h"

#include "../platform/IniFile.h"
#include "../platform/SysUtils.h"
#include "../platform/TimeText.h"

#include <QFile>
#include <algorithm>

TRouzelFavouriteItem::TRouzelFavouriteItem(const QString& aName)
{
    SetName(aName);
    // Goes through the same check as other MAC texts, so DefaultMac must pass it or no item could
    // be built.
    SetMAC(DefaultMac);
    SetSendOnStart(false);
    SetSendOnSchedule(false);
}

void TRouzelFavouriteItem::CopyFrom(const TRouzelFavouriteItem& aRouzelFavouriteItem)
{
    SetName(aRouzelFavouriteItem.Name());
    SetMAC(aRouzelFavouriteItem.MAC());
    SetSendOnStart(aRouzelFavouriteItem.SendOnStart());
    SetSendOnSchedule(aRouzelFavouriteItem.SendOnSchedule());
    SetSchedule(aRouzelFavouriteItem.Schedule());
}

void TRouzelFavouriteItem::SetMAC(const QString& aValue)
{
    CheckMac(aValue);
    FMac = aValue;
}

bool TRouzelFavouriteItem::CheckMac(const QString& aText)
{
    if (aText.size() != 17)
        throw ERouzelFavouriteException(QStringLiteral("MAC address must contain 17 characters!"));
    for (qsizetype i = 0; i < 17; ++i) {
        const char16_t c = aText[i].unicode();
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        // Separators stand at 2, 5, 8, 11 and 14: for i = 2, (2 + 1) % 3 is 0. Each may be ':' or
        // '-', independently of the others.
        const bool separator = (i + 1) % 3 == 0;
        const bool ok = separator ? (lower == u':' || lower == u'-')
                                  : ((lower >= u'0' && lower <= u'9') || (lower >= u'a' && lower <= u'f'));
        if (!ok)
            throw ERouzelFavouriteException(QStringLiteral("MAC address contains wrong characters!"));
    }
    return true;
}

TRouzelFavouriteItem* TRouzelFavouriteList::Add(std::unique_ptr<TRouzelFavouriteItem> aItem)
{
    // The list owns the item; the returned pointer stays good until the item is deleted or the
    // list cleared. Sorting moves the owning pointers, not the items.
    FItems.push_back(std::move(aItem));
    return FItems.back().get();
}

void TRouzelFavouriteList::Delete(qsizetype aIndex)
{
    FItems.erase(FItems.begin() + aIndex);
}

// Compares addresses, not contents: a copy of a listed item gives -1.
qsizetype TRouzelFavouriteList::IndexOf(const TRouzelFavouriteItem* aItem) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == aItem)
            return qsizetype(i);
    return -1;
}

void TRouzelFavouriteList::SortByName()
{
    std::sort(FItems.begin(), FItems.end(),
              [](const auto& a, const auto& b) { return CompareTextAscii(a->Name(), b->Name()) < 0; });
}

void TRouzelFavouriteList::LoadFromFile(const QString& aFilename)
{
    Clear();
    const TIniFile ini(aFilename);
    for (const QString& name : ini.ReadSections()) {
        auto item = std::make_unique<TRouzelFavouriteItem>(name);
        item->SetMAC(ini.ReadString(name, QStringLiteral("MAC"), QString()));
        item->SetSendOnStart(ini.ReadInteger(name, QStringLiteral("SendOnStart"), 0) != 0);
        item->SetSendOnSchedule(ini.ReadInteger(name, QStringLiteral("SendOnSchedule"), 0) != 0);
        const auto time = ParseTime(ini.ReadString(name, QStringLiteral("Schedule"), QString()));
        // A time that is missing or cannot be parsed becomes 0.0, the start of the day.
        item->SetSchedule(time ? TimeToFraction(*time) : 0.0);
        Add(std::move(item));
    }
    SortByName();
}

void TRouzelFavouriteList::SaveToFile(const QString& aFilename)
{
    SortByName();
    const QString backup = aFilename + QStringLiteral(".bak");
    // QFile::rename does not overwrite, so the old backup has to go first. On a first save there
    // is no file to rename, and saving goes on.
    QFile::remove(backup);
    QFile::rename(aFilename, backup);
    // The former file is already the backup here, so saving an empty list leaves no file under
    // aFilename.
    if (FItems.empty())
        return;
    TIniFile ini(aFilename);
    for (const auto& item : FItems) {
        ini.WriteString(item->Name(), QStringLiteral("MAC"), item->MAC());
        ini.WriteString(item->Name(), QStringLiteral("SendOnStart"), item->SendOnStart() ? QStringLiteral("1") : QStringLiteral("0"));
        ini.WriteString(item->Name(), QStringLiteral("SendOnSchedule"), item->SendOnSchedule() ? QStringLiteral("1") : QStringLiteral("0"));
        ini.WriteString(item->Name(), QStringLiteral("Schedule"), FormatLongTime(FractionToTime(item->Schedule())));
    }
    ini.UpdateFile();
}
