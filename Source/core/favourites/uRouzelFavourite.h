#pragma once

#include "core/values/ValueChecks.h"
#include "platform/system/Exception.h"

#include <QString>
#include <QSet>
#include <QStringList>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class TIniFile;
class TIniWriter;
class TLongTimeFormat;

// A time of day as a fraction of a day, as the favourites hold it.
using TTime = double;

// Reads schedules as the favourites file writes them. A list holds few
// distinct times, so the last one read is kept.
class TScheduleReader
{
public:
    explicit TScheduleReader(const TLongTimeFormat& aFormat) : FFormat(aFormat) {}
    TTime Read(QStringView aText);

private:
    const TLongTimeFormat& FFormat;
    QString FLastText;
    TTime FLast = 0;
    bool FHasLast = false;
};

// One named machine; its MAC text always passes CheckMac. Not a base class:
// no table of virtual functions in each of a list's many favourites.
class TRouzelFavouriteItem final
{
public:
    TRouzelFavouriteItem() : TRouzelFavouriteItem(QString()) {}
    explicit TRouzelFavouriteItem(const QString& aName);
    ~TRouzelFavouriteItem() = default;

    void CopyFrom(const TRouzelFavouriteItem& aRouzelFavouriteItem);

    const QString& Name() const { return FName; }
    QString MAC() const;
    bool SendOnStart() const { return FSendOnStart; }
    bool SendOnSchedule() const { return FSendOnSchedule; }
    TTime Schedule() const { return FScheduleMs / 86400000.0; }
    // The machine's own IP address or host name, for telling whether it is up.
    const QString& Address() const { return FMore ? FMore->Address : NoText(); }

    void SetName(const QString& aValue) { FName = aValue; }
    // Raises ERouzelFavouriteException and keeps the old text when the check fails.
    void SetMAC(QStringView aValue);
    void SetSendOnStart(bool aValue) { FSendOnStart = aValue; }
    void SetSendOnSchedule(bool aValue) { FSendOnSchedule = aValue; }
    // Kept as the time of day it stands for, to the millisecond, as every
    // reader of a schedule takes it.
    void SetSchedule(TTime aValue);
    void SetAddress(const QString& aValue) { SetMore(&TMore::Address, aValue); }

    // Where this favourite's packet goes; empty (none) means the settings' host and port.
    const QString& Host() const { return FMore ? FMore->Host : NoText(); }
    std::optional<quint16> Port() const { return FMore ? FMore->Port : std::nullopt; }
    // The SecureOn password as written; empty for none.
    const QString& Password() const { return FMore ? FMore->Password : NoText(); }
    void SetHost(const QString& aValue) { SetMore(&TMore::Host, aValue); }
    void SetPort(std::optional<quint16> aValue);
    // Raises ERouzelFavouriteException and keeps the old text when the check fails.
    void SetPassword(const QString& aValue);

    // The ssh destination that sends this favourite's packet and probes it
    // from its own network; empty: sent and probed from here.
    const QString& Relay() const { return FMore ? FMore->Relay : NoText(); }
    // The ssh destination of the machine itself, for shutting it down, and
    // the command run there (empty: DefaultShutdownCommand).
    const QString& Shutdown() const { return FMore ? FMore->Shutdown : NoText(); }
    const QString& ShutdownCommand() const { return FMore ? FMore->ShutdownCommand : NoText(); }
    QString EffectiveShutdownCommand() const;
    // Raise ERouzelFavouriteException and keep the old text for a value ssh
    // could take for an option or split.
    void SetRelay(const QString& aValue);
    void SetShutdown(const QString& aValue);
    void SetShutdownCommand(const QString& aValue) { SetMore(&TMore::ShutdownCommand, aValue); }

    // The groups the favourite belongs to, in the order written, each once
    // (compared without case), trimmed and without commas; empty for none.
    const QStringList& Groups() const { return FMore ? FMore->Groups : NoList(); }
    // Raises ERouzelFavouriteException for a name with a comma; empty names
    // and repeats are dropped.
    void SetGroups(const QStringList& aValue);
    bool IsInGroup(QStringView aGroup) const;
    // Packets a wake sends; none: the settings' count.
    std::optional<int> Repeat() const { return FMore ? FMore->Repeat : std::nullopt; }
    // Raises ERouzelFavouriteException outside MinRepeat..MaxRepeat.
    void SetRepeat(std::optional<int> aValue);
    static constexpr int MinRepeat = 1, MaxRepeat = 10;

    // The checks of core/values, where the dialog and the files look for them.
    static bool CheckMac(QStringView aText) { return ::CheckMac(aText); }
    static QByteArray CheckPassword(const QString& aText) { return ::CheckPassword(aText); }
    static std::optional<quint16> CheckPort(const QString& aText) { return ::CheckPort(aText); }

    // The favourite's keys in its section of the favourites file. Reading
    // raises the MAC or password check's error, or an error naming the
    // favourite for a bad port; keys this version does not know are kept and
    // written back after the known ones.
    void ReadSection(const TIniFile& aIni, qsizetype aSection, TScheduleReader& aSchedules);
    void WriteSection(TIniWriter& aWriter, const TLongTimeFormat& aTimeFormat) const;

    static inline const QString DefaultMac = QStringLiteral("00:00:00:00:00:00");
    static inline const QString DefaultShutdownCommand = QStringLiteral("systemctl poweroff");

private:
    // What most favourites leave empty, held apart: a list of many
    // favourites then costs little more than their names and MACs.
    struct TMore
    {
        QString Host;
        std::optional<quint16> Port;
        QString Password;
        QStringList OtherLines; // lines of unknown keys, as read
        QString Address;
        QString Relay;
        QString Shutdown;
        QString ShutdownCommand;
        QStringList Groups;
        std::optional<int> Repeat;
    };
    // A copy of a favourite gets its own.
    class TMoreBox
    {
    public:
        TMoreBox() = default;
        TMoreBox(const TMoreBox& aOther) : FPtr(aOther.FPtr ? std::make_unique<TMore>(*aOther.FPtr) : nullptr) {}
        TMoreBox& operator=(const TMoreBox& aOther)
        {
            if (this != &aOther)
                FPtr = aOther.FPtr ? std::make_unique<TMore>(*aOther.FPtr) : nullptr;
            return *this;
        }
        TMoreBox(TMoreBox&&) noexcept = default;
        TMoreBox& operator=(TMoreBox&&) noexcept = default;
        explicit operator bool() const { return bool(FPtr); }
        const TMore* operator->() const { return FPtr.get(); }
        TMore& Get()
        {
            if (!FPtr)
                FPtr = std::make_unique<TMore>();
            return *FPtr;
        }

    private:
        std::unique_ptr<TMore> FPtr;
    };
    static const QString& NoText();
    static const QStringList& NoList();
    // An empty value is not worth a TMore of its own.
    void SetMore(QString TMore::*aField, const QString& aValue)
    {
        if (FMore || !aValue.isEmpty())
            FMore.Get().*aField = aValue;
    }

    // The MAC text as set, in 9 bytes rather than 17 characters: CheckMac
    // lets only pairs of hex digits through, parted by ":" or "-".
    struct TMacText
    {
        std::array<quint8, 6> Bytes{};
        quint16 Upper = 0; // a bit per digit written as a capital letter
        quint8 Dashes = 0; // a bit per separator written as "-"
    };

    // 48 bytes in all: a hundred thousand favourites are read at a start.
    QString FName;
    TMoreBox FMore;
    qint32 FScheduleMs = 0;
    TMacText FMac;
    bool FSendOnStart = false;
    bool FSendOnSchedule = false;
};

// A save that would lose a favourite: two names the file cannot tell apart.
class EFavouritesFileException : public Exception
{
public:
    using Exception::Exception;
};

// The ordered, owning list of favourites and the only reader and writer of
// the favourites file: one section per favourite, named by the favourite
// (in the form TIniFile::EncodeSectionName gives it, so every name reads back
// as it was written), with the keys MAC, SendOnStart, SendOnSchedule and
// Schedule.
class TRouzelFavouriteList
{
public:
    TRouzelFavouriteList() = default;
    virtual ~TRouzelFavouriteList() = default;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    TRouzelFavouriteItem& operator[](qsizetype aIndex) const { return *FItems[size_t(aIndex)]; }
    TRouzelFavouriteItem* Add(std::unique_ptr<TRouzelFavouriteItem> aItem);
    void Delete(qsizetype aIndex);
    // Removes the favourite at aIndex from the list and hands it over.
    std::unique_ptr<TRouzelFavouriteItem> Take(qsizetype aIndex);
    // Frees every favourite; sections kept from a load stay (see LoadFromFile).
    void Clear() { FItems.clear(); }
    qsizetype IndexOf(const TRouzelFavouriteItem* aItem) const;
    // The first favourite whose name the file would take for aName (equal
    // apart from the case of ASCII letters), or -1.
    qsizetype IndexOfName(const QString& aName) const;
    // The favourite named exactly aName, or -1.
    qsizetype IndexOfExactName(const QString& aName) const;

    // Replaces the list by the favourites of the file. A section whose MAC
    // fails the check ends the load with the check's error; that section and
    // the ones after it are kept as they stand and written back by every
    // later save, so nothing that was not read is lost.
    // A large file is read aPieceBytes at a time, cut at section headers, so
    // it is never held whole beside the favourites.
    void LoadFromFile(const QString& aFilename, qsizetype aPieceBytes = DefaultPieceBytes);
    static constexpr qsizetype DefaultPieceBytes = 64 * 1024;
    // Sorts the list and replaces the file with it, keeping the previous file
    // as aFilename + ".bak" (see TIniWriter::Commit): a failed save leaves
    // the file as it was. An empty list with no kept sections leaves no
    // file, only the backup.
    // Raises EFavouritesFileException before writing anything when two
    // favourites, or a favourite and a kept section, would share a section.
    void SaveToFile(const QString& aFilename);
    void SortByName();

    // The sections kept from a load that ended at a faulty one.
    qsizetype UnreadSectionCount() const { return FUnreadSections.size(); }
    // Whether aName would share a section with one of them.
    bool IsUnreadSectionName(const QString& aName) const;

private:
    void CheckNames(const QString& aFilename) const;
    // Room for about aMore favourites more.
    void ReserveFor(qint64 aMore);
    // Takes the sections of aIni in; after a faulty one (aFailed set) only
    // keeps them as they stand.
    void ReadSections(const TIniFile& aIni, const TLongTimeFormat& aTimeFormat, std::exception_ptr& aFailed);

    std::vector<std::unique_ptr<TRouzelFavouriteItem>> FItems;
    QSet<QString> FUnreadSections; // their header names, folded as the file matches them
    QString FUnreadText;
    bool FUnreadHasPassword = false;
};
