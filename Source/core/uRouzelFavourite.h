#pragma once

#include "../platform/Exception.h"

#include <QString>
#include <memory>
#include <vector>

class ERouzelFavouriteException : public Exception
{
public:
    using Exception::Exception;
};

// A time of day as a fraction of a day, as the favourites hold it.
using TTime = double;

// One named machine; its MAC text always passes CheckMac.
class TRouzelFavouriteItem
{
public:
    TRouzelFavouriteItem() : TRouzelFavouriteItem(QString()) {}
    explicit TRouzelFavouriteItem(const QString& aName);
    virtual ~TRouzelFavouriteItem() = default;

    void CopyFrom(const TRouzelFavouriteItem& aRouzelFavouriteItem);

    const QString& Name() const { return FName; }
    const QString& MAC() const { return FMac; }
    bool SendOnStart() const { return FSendOnStart; }
    bool SendOnSchedule() const { return FSendOnSchedule; }
    TTime Schedule() const { return FSchedule; }

    void SetName(const QString& aValue) { FName = aValue; }
    // Raises ERouzelFavouriteException and keeps the old text when the check fails.
    void SetMAC(const QString& aValue);
    void SetSendOnStart(bool aValue) { FSendOnStart = aValue; }
    void SetSendOnSchedule(bool aValue) { FSendOnSchedule = aValue; }
    void SetSchedule(TTime aValue) { FSchedule = aValue; }

    static bool CheckMac(const QString& aText);

    static inline const QString DefaultMac = QStringLiteral("00:00:00:00:00:00");

private:
    QString FName;
    QString FMac;
    bool FSendOnStart = false;
    bool FSendOnSchedule = false;
    TTime FSchedule = 0;
};

// The ordered, owning list of favourites and the only reader and writer of
// the favourites file.
class TRouzelFavouriteList
{
public:
    TRouzelFavouriteList() = default;
    virtual ~TRouzelFavouriteList() = default;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    TRouzelFavouriteItem& operator[](qsizetype aIndex) const { return *FItems[size_t(aIndex)]; }
    TRouzelFavouriteItem* Add(std::unique_ptr<TRouzelFavouriteItem> aItem);
    void Delete(qsizetype aIndex);
    void Clear() { FItems.clear(); }
    qsizetype IndexOf(const TRouzelFavouriteItem* aItem) const;

    void LoadFromFile(const QString& aFilename);
    void SaveToFile(const QString& aFilename);
    void SortByName();

private:
    std::vector<std::unique_ptr<TRouzelFavouriteItem>> FItems;
};
