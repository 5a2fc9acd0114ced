/*
 * Holds the favourites, checks their values and moves them between memory and the ini file.
 * LoadFromFile reads the file whole or in pieces, ReadSections makes one favourite of each section
 * through ReadSection, and SortByName puts them in order. From the first section that fails, the
 * rest is kept as raw text, which SaveToFile writes back after the favourites, so a fault in the
 * file costs no data. Fields that few favourites need sit in FMore, which is left unset while they
 * are all empty.
 */
#include "core/favourites/uRouzelFavourite.h"

#include "platform/text/Catalog.h"
#include "platform/files/IniFile.h"
#include "platform/files/IniWriter.h"
#include "platform/text/IntegerText.h"
#include "platform/text/AsciiText.h"
#include "platform/text/TimeText.h"
#include "core/values/MachineAddress.h"
#include "core/values/ValueChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

// Long lists hold one of these per favourite, so a new field here costs memory for each of them. A
// value that is seldom set belongs in TMore instead.
static_assert(sizeof(void*) != 8 || sizeof(TRouzelFavouriteItem) == 48, "a favourite has grown");

// All bytes zero is DefaultMac.
TRouzelFavouriteItem::TRouzelFavouriteItem(const QString& aName) : FName(aName) {}

void TRouzelFavouriteItem::SetSchedule(TTime aValue)
{
    FScheduleMs = FractionToTime(aValue).msecsSinceStartOfDay();
}

// Gives the address back in the spelling SetMAC was given, letter case and separators included,
// since six bytes alone would lose both.
QString TRouzelFavouriteItem::MAC() const
{
    static constexpr char Lower[] = "0123456789abcdef", Upper[] = "0123456789ABCDEF";
    char text[17];
    for (int i = 0; i < 6; ++i) {
        const int high = FMac.Bytes[size_t(i)] >> 4, low = FMac.Bytes[size_t(i)] & 15;
        // Upper has two bits a byte: bit 2i for the high digit, 2i + 1 for the low one. Byte 0 =
        // 0xAB with only bit 1 set gives "aB". Bit i of Dashes picks the separator after byte i.
        text[3 * i] = (FMac.Upper >> (2 * i) & 1 ? Upper : Lower)[high];
        text[3 * i + 1] = (FMac.Upper >> (2 * i + 1) & 1 ? Upper : Lower)[low];
        if (i < 5)
            text[3 * i + 2] = FMac.Dashes >> i & 1 ? '-' : ':';
    }
    // The array has no terminating zero, so the length must be passed.
    return QString::fromLatin1(text, 17);
}

void TRouzelFavouriteItem::CopyFrom(const TRouzelFavouriteItem& aRouzelFavouriteItem)
{
    SetName(aRouzelFavouriteItem.Name());
    SetMAC(aRouzelFavouriteItem.MAC());
    SetSendOnStart(aRouzelFavouriteItem.SendOnStart());
    SetSendOnSchedule(aRouzelFavouriteItem.SendOnSchedule());
    SetSchedule(aRouzelFavouriteItem.Schedule());
    // Checked when they were set there.
    FMore = aRouzelFavouriteItem.FMore;
}

const QString& TRouzelFavouriteItem::NoText()
{
    // Static because a reference to it is returned; a local string would be gone by then.
    static const QString none;
    return none;
}

const QStringList& TRouzelFavouriteItem::NoList()
{
    static const QStringList none;
    return none;
}

void TRouzelFavouriteItem::SetGroups(const QStringList& aValue)
{
    // Built aside, so a name with a comma throws before the stored groups change. " Lab ", "lab"
    // and "" become the one group "Lab": blanks go, and the first spelling wins.
    QStringList groups;
    for (const QString& value : aValue) {
        const QString group = value.trimmed();
        if (group.contains(u','))
            throw ERouzelFavouriteException(
                gettext(QStringLiteral("The group name \"%1\" holds a comma; commas part the groups.")).arg(group));
        if (!group.isEmpty() && !groups.contains(group, Qt::CaseInsensitive))
            groups.append(group);
    }
    // Get() is called when there is something to store or something to clear. An empty value on a
    // plain favourite leaves FMore unset, which also lets WriteSection stop early.
    if (FMore || !groups.isEmpty())
        FMore.Get().Groups = std::move(groups);
}

// An empty aGroup matches nothing, because SetGroups stores no empty names.
bool TRouzelFavouriteItem::IsInGroup(QStringView aGroup) const
{
    for (const QString& group : Groups())
        if (QStringView(group).compare(aGroup.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TRouzelFavouriteItem::SetRepeat(std::optional<int> aValue)
{
    // No value means the favourite has no count of its own, so it skips the range check and clears
    // an earlier one.
    if (aValue && (*aValue < MinRepeat || *aValue > MaxRepeat))
        throw ERouzelFavouriteException(gettext(QStringLiteral("A wake sends from %1 to %2 packets, not %3."))
                                            .arg(MinRepeat)
                                            .arg(MaxRepeat)
                                            .arg(*aValue));
    if (FMore || aValue)
        FMore.Get().Repeat = aValue;
}

void TRouzelFavouriteItem::SetPort(std::optional<quint16> aValue)
{
    if (FMore || aValue)
        FMore.Get().Port = aValue;
}

void TRouzelFavouriteItem::SetPassword(const QString& aValue)
{
    // Checked before it is stored, so a refused password leaves the old one in place.
    CheckPassword(aValue);
    SetMore(&TMore::Password, aValue);
}

void TRouzelFavouriteItem::SetRelay(const QString& aValue)
{
    CheckSshDestination(QStringLiteral("Relay"), aValue);
    SetMore(&TMore::Relay, aValue);
}

void TRouzelFavouriteItem::SetShutdown(const QString& aValue)
{
    CheckSshDestination(QStringLiteral("Shutdown"), aValue);
    SetMore(&TMore::Shutdown, aValue);
}

// The default is filled in here, at use, and is not stored, so it does not end up in the file.
QString TRouzelFavouriteItem::EffectiveShutdownCommand() const
{
    const QString& command = ShutdownCommand();
    return command.trimmed().isEmpty() ? DefaultShutdownCommand : command;
}

namespace {
// These are the keys as they stand in users' files. After a change here, existing lines would no
// longer be recognised and would be carried along as OtherLines.
const QString KeyMac = QStringLiteral("MAC"), KeySendOnStart = QStringLiteral("SendOnStart"),
              KeySendOnSchedule = QStringLiteral("SendOnSchedule"), KeySchedule = QStringLiteral("Schedule"),
              KeyHost = QStringLiteral("Host"), KeyPort = QStringLiteral("Port"),
              KeyPassword = QStringLiteral("Password"), KeyAddress = QStringLiteral("Address"),
              KeyRelay = QStringLiteral("Relay"), KeyShutdown = QStringLiteral("Shutdown"),
              KeyShutdownCommand = QStringLiteral("ShutdownCommand"), KeyGroups = QStringLiteral("Groups"),
              KeyRepeat = QStringLiteral("Repeat");
} // namespace

TTime TScheduleReader::Read(QStringView aText)
{
    // Remembers the last text alone, which pays when neighbouring sections share a schedule.
    // FHasLast is needed because an empty text is a valid last text too.
    if (FHasLast && aText == FLastText)
        return FLast;
    const auto time = FFormat.Parse(aText);
    // A text that is no time counts as midnight and is not refused.
    FLast = time ? TimeToFraction(*time) : 0.0;
    FLastText = aText.toString();
    FHasLast = true;
    return FLast;
}

// Fills the favourite through its setters and throws at the first bad value, which leaves it half
// filled. ReadSections then drops the object and keeps the section as text.
void TRouzelFavouriteItem::ReadSection(const TIniFile& aIni, qsizetype aSection, TScheduleReader& aSchedules)
{
    // One pass over the section's lines; as a look-up by key would, the
    // first line of a key counts.
    enum TKey
    {
        Mac,
        SendOnStart,
        SendOnSchedule,
        Schedule,
        Host,
        Port,
        Password,
        Address,
        Relay,
        Shutdown,
        ShutdownCommand,
        Groups,
        Repeat,
        KeyCount
    };
    // Must follow the order of TKey exactly, as the same index is used for both.
    static const QString* const keys[KeyCount] = {
        &KeyMac,     &KeySendOnStart, &KeySendOnSchedule, &KeySchedule,        &KeyHost,   &KeyPort,  &KeyPassword,
        &KeyAddress, &KeyRelay,       &KeyShutdown,       &KeyShutdownCommand, &KeyGroups, &KeyRepeat};
    // The views are kept beyond the callback, so aIni must not load other text until this method
    // is done.
    QStringView values[KeyCount];
    bool found[KeyCount] = {};
    QStringList otherLines;
    aIni.ForEachKeyAt(aSection, [&](QStringView aKey, QStringView aValue, QStringView aLine) {
        for (int k = 0; k < KeyCount; ++k) {
            if (SameTextAscii(aKey, *keys[k])) {
                // Later lines of a known key are passed over and do not go to otherLines either.
                if (!found[k]) {
                    found[k] = true;
                    values[k] = aValue;
                }
                return;
            }
        }
        // Lines with unknown keys are kept as they stand, and WriteSection writes them back.
        otherLines.append(aLine.toString());
    });
    const auto text = [&](TKey aKey) { return found[aKey] ? values[aKey].toString() : QString(); };

    SetMAC(values[Mac]);
    // A missing key means off and any number but 0 means on.
    SetSendOnStart(TIniFile::IntegerValue(values[SendOnStart], 0) != 0);
    SetSendOnSchedule(TIniFile::IntegerValue(values[SendOnSchedule], 0) != 0);
    SetSchedule(aSchedules.Read(values[Schedule]));
    SetHost(text(Host));
    // As the dialog takes it: a port out of range or not a number is refused,
    // never bent into another port or dropped by the next save.
    const QString port = text(Port);
    try {
        // CheckPort does not know whose port it checks, so its exception is replaced by one that
        // names the favourite.
        SetPort(CheckPort(port));
    } catch (const ERouzelFavouriteException&) {
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" has the port \"%2\"; a port must be a number from 0 to "
                                   "65535, or empty."))
                .arg(Name(), port));
    }
    SetPassword(text(Password));
    // Checked as the dialog checks them (without a look-up), and named with
    // the favourite, so one bad value is found where it stands.
    const QString address = text(Address);
    if (!IsMachineAddressForm(address))
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" has the address \"%2\"; the machine's address must be an "
                                   "IP address or a host name."))
                .arg(Name(), address));
    SetAddress(address);
    // SetRelay and SetShutdown check again below; testing first lets the message name the
    // favourite.
    if (!IsSafeSshDestination(text(Relay)))
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" has the relay \"%2\"; a relay must be an ssh destination "
                                   "(user@host, a Host from ~/.ssh/config or ssh://user@host:port), without spaces "
                                   "and not starting with \"-\"."))
                .arg(Name(), text(Relay)));
    if (!IsSafeSshDestination(text(Shutdown)))
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" shuts down through \"%2\"; that must be an ssh "
                                   "destination (user@host, a Host from ~/.ssh/config or ssh://user@host:port), "
                                   "without spaces and not starting with \"-\"."))
                .arg(Name(), text(Shutdown)));
    SetRelay(text(Relay));
    SetShutdown(text(Shutdown));
    SetShutdownCommand(text(ShutdownCommand));
    SetGroups(text(Groups).split(u',', Qt::SkipEmptyParts));
    // A blank value is the same as no key. Anything else must be a whole number in range, so "3x"
    // is refused, not read as 3.
    if (!values[Repeat].trimmed().isEmpty()) {
        bool ok = false;
        const int repeat = values[Repeat].trimmed().toInt(&ok);
        if (!ok || repeat < MinRepeat || repeat > MaxRepeat)
            throw ERouzelFavouriteException(
                gettext(QStringLiteral("The favourite \"%1\" repeats its packet \"%2\" times; a wake sends from %3 "
                                       "to %4 packets."))
                    .arg(Name(), text(Repeat))
                    .arg(MinRepeat)
                    .arg(MaxRepeat));
        SetRepeat(repeat);
    }
    if (FMore || !otherLines.isEmpty())
        FMore.Get().OtherLines = std::move(otherLines);
}

// The first four keys are written for every favourite, even with default values; the others follow
// when they are set.
void TRouzelFavouriteItem::WriteSection(TIniWriter& aWriter, const TLongTimeFormat& aTimeFormat) const
{
    const QString on = QStringLiteral("1"), off = QStringLiteral("0");
    aWriter.WriteString(KeyMac, MAC());
    aWriter.WriteString(KeySendOnStart, SendOnStart() ? on : off);
    aWriter.WriteString(KeySendOnSchedule, SendOnSchedule() ? on : off);
    aWriter.WriteString(KeySchedule, aTimeFormat.Format(FractionToTime(Schedule())));
    // Only what is set, so a file without these keys is written as before.
    if (!FMore)
        return;
    if (!FMore->Host.isEmpty())
        aWriter.WriteString(KeyHost, FMore->Host);
    if (FMore->Port)
        aWriter.WriteString(KeyPort, QString::number(*FMore->Port));
    if (!FMore->Password.isEmpty())
        aWriter.WriteString(KeyPassword, FMore->Password);
    if (!FMore->Address.isEmpty())
        aWriter.WriteString(KeyAddress, FMore->Address);
    if (!FMore->Relay.isEmpty())
        aWriter.WriteString(KeyRelay, FMore->Relay);
    if (!FMore->Shutdown.isEmpty())
        aWriter.WriteString(KeyShutdown, FMore->Shutdown);
    if (!FMore->ShutdownCommand.isEmpty())
        aWriter.WriteString(KeyShutdownCommand, FMore->ShutdownCommand);
    if (!FMore->Groups.isEmpty())
        aWriter.WriteString(KeyGroups, FMore->Groups.join(u','));
    if (FMore->Repeat)
        aWriter.WriteString(KeyRepeat, QString::number(*FMore->Repeat));
    // These come after the known keys, wherever they stood in the section before.
    for (const QString& line : FMore->OtherLines)
        aWriter.WriteLine(line);
}

void TRouzelFavouriteItem::SetMAC(QStringView aValue)
{
    // The loop below indexes up to aValue[16] without looking at the length, so it depends on
    // CheckMac refusing anything but six pairs of hex digits with separators.
    CheckMac(aValue);
    TMacText mac;
    for (int i = 0; i < 6; ++i) {
        int byte = 0;
        for (int d = 0; d < 2; ++d) {
            const char16_t c = aValue[3 * i + d].unicode();
            const bool upper = c >= u'A' && c <= u'F';
            // Among hex digits, 0 to 9 come before the letters, so one comparison parts them. For
            // "aB-" the values are 10 and 11, the byte is 10 * 16 + 11 = 171, bit 1 of Upper is
            // set for the B and bit 0 of Dashes for the separator.
            const int value = c <= u'9' ? c - u'0' : (upper ? c - u'A' : c - u'a') + 10;
            byte = byte * 16 + value;
            if (upper)
                mac.Upper |= quint16(1u << (2 * i + d));
        }
        mac.Bytes[size_t(i)] = quint8(byte);
        if (i < 5 && aValue[3 * i + 2] == u'-')
            mac.Dashes |= quint8(1u << i);
    }
    FMac = mac;
}

// The list takes ownership. The returned pointer stays good while the list grows or is sorted,
// since only the owning pointers move. The favourite stands at the end until the next SortByName.
TRouzelFavouriteItem* TRouzelFavouriteList::Add(std::unique_ptr<TRouzelFavouriteItem> aItem)
{
    FItems.push_back(std::move(aItem));
    return FItems.back().get();
}

void TRouzelFavouriteList::Delete(qsizetype aIndex)
{
    // aIndex is not checked and must lie within the list; pointers to this favourite are dead
    // afterwards.
    FItems.erase(FItems.begin() + aIndex);
}

std::unique_ptr<TRouzelFavouriteItem> TRouzelFavouriteList::Take(qsizetype aIndex)
{
    // Moved out before the erase, which then removes an empty slot; the caller now owns the
    // favourite.
    std::unique_ptr<TRouzelFavouriteItem> item = std::move(FItems[size_t(aIndex)]);
    FItems.erase(FItems.begin() + aIndex);
    return item;
}

qsizetype TRouzelFavouriteList::IndexOfExactName(const QString& aName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Name() == aName)
            return qsizetype(i);
    return -1;
}

qsizetype TRouzelFavouriteList::IndexOf(const TRouzelFavouriteItem* aItem) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == aItem)
            return qsizetype(i);
    return -1;
}

// Folds ASCII case like the file does and returns the first match. A loaded list can hold two
// names that differ only in case, and then IndexOfExactName tells them apart.
qsizetype TRouzelFavouriteList::IndexOfName(const QString& aName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameTextAscii(FItems[i]->Name(), aName))
            return qsizetype(i);
    return -1;
}

bool TRouzelFavouriteList::IsUnreadSectionName(const QString& aName) const
{
    // The name is encoded and folded the way ReadSections stored the section names; comparing it
    // as typed would miss names that need encoding.
    return !FUnreadSections.isEmpty() && FUnreadSections.contains(AsciiUpper(TIniFile::EncodeSectionName(aName)));
}

namespace {

// Code unit by code unit after folding a-z only; the shorter name first.
bool NameBefore(QStringView a, QStringView b)
{
    return CompareTextAscii(a, b) < 0;
}

} // namespace

// With A, C, F in order and B, D appended, the tail starts at B; only B and D are sorted and then
// merged to A, B, C, D, F. The smallest out-of-order step early in the list makes the tail long,
// which costs time but not correctness.
void TRouzelFavouriteList::SortByName()
{
    const auto byName = [](const auto& a, const auto& b) { return NameBefore(a->Name(), b->Name()); };
    // A loaded list is sorted already and the panel appends at the end, so
    // only the unsorted tail is sorted and merged in.
    const auto tail = std::is_sorted_until(FItems.begin(), FItems.end(), byName);
    if (tail == FItems.end())
        return;
    // The names sit in one array while they are sorted: far fewer trips to
    // memory than through each favourite.
    struct TKey
    {
        QStringView Name;
        TRouzelFavouriteItem* Item;
    };
    std::vector<TKey> keys;
    // Room is made before any release() below, so no push_back can fail for want of memory while
    // it holds the sole pointer to a favourite.
    keys.reserve(size_t(FItems.end() - tail));
    qsizetype total = 0;
    for (auto it = tail; it != FItems.end(); ++it)
        total += (*it)->Name().size();
    QString names;
    // The keys hold views into this string. With the full length reserved, appending does not move
    // it; a move would leave the earlier views dangling.
    names.reserve(total);
    for (auto it = tail; it != FItems.end(); ++it) {
        const qsizetype at = names.size();
        names += (*it)->Name();
        keys.push_back(TKey{QStringView(names).mid(at, (*it)->Name().size()), it->release()});
    }
    std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) { return NameBefore(a.Name, b.Name); });
    auto out = tail;
    // The tail's slots have been null since release(). They must be filled again before the merge,
    // whose comparison looks through each pointer.
    for (const TKey& key : keys)
        (out++)->reset(key.Item);
    std::inplace_merge(FItems.begin(), tail, FItems.end(), byName);
}

// Adds a favourite for each section up to the first that fails and puts the exception in aFailed.
// If section 3 of 10 fails, 0 to 2 are added and 3 to 9 are kept as text. For later pieces aFailed
// is already set, so the loop does not run, i stays 0 and the whole piece is kept.
void TRouzelFavouriteList::ReadSections(const TIniFile& aIni, const TLongTimeFormat& aTimeFormat,
                                        std::exception_ptr& aFailed)
{
    const qsizetype count = aIni.SectionCount();
    TScheduleReader schedules(aTimeFormat);
    qsizetype i = 0;
    for (; i < count && !aFailed; ++i) {
        const QStringView header = aIni.SectionNameView(i);
        // A null string marks a plain name that needs no decoding; the header is then used as it
        // is.
        const QString decoded =
            IsPlainIniSectionName(header) ? QString() : TIniFile::DecodeSectionName(header.toString());
        auto item = std::make_unique<TRouzelFavouriteItem>(decoded.isNull() ? header.toString() : decoded);
        try {
            item->ReadSection(aIni, i, schedules);
        } catch (...) {
            // The break skips ++i, so i still points at the failed section and its text is kept
            // along with the rest.
            aFailed = std::current_exception();
            break;
        }
        Add(std::move(item));
    }
    if (!aFailed)
        return;
    FUnreadText += aIni.SectionsText(i);
    for (qsizetype j = i; j < count; ++j) {
        FUnreadSections.insert(AsciiUpper(aIni.SectionName(j)));
        // Remembered because a password in unread text calls for the same file rights at the next
        // save as one in a favourite.
        FUnreadHasPassword |= !aIni.ReadStringAt(j, QStringLiteral("Password"), QString()).isEmpty();
    }
}

// aMore is how many more favourites are expected: 1600 becomes 1600 + 100 + 16 = 1716.
void TRouzelFavouriteList::ReserveFor(qint64 aMore)
{
    // A guess from the first piece of the file: room for the favourites in
    // one go, but never more than a list this program is made for.
    constexpr qint64 Most = 1000000;
    // A little over, so that a list a few longer than guessed does not
    // double its room at the very end.
    const qint64 more = std::clamp<qint64>(aMore + aMore / 16 + 16, 0, Most);
    try {
        FItems.reserve(FItems.size() + size_t(more));
    } catch (const std::bad_alloc&) {
        // Only a head start: the favourites get room as they come.
    }
}

void TRouzelFavouriteList::LoadFromFile(const QString& aFilename, qsizetype aPieceBytes)
{
    Clear();
    FUnreadSections.clear();
    FUnreadText.clear();
    FUnreadHasPassword = false;
    const TLongTimeFormat timeFormat;
    std::exception_ptr failed;
    // Every header is a favourite of its own, so that two sections whose
    // names differ only in case both survive the next save (which then asks
    // for one to be renamed) instead of one vanishing into the other.
    constexpr int Options = TIniFile::SectionsApart;
    const QFileInfo info(aFilename);
    QFile file(aFilename);
    // Pieces are cut at the two bytes "\n[", which are not adjacent in UTF-16, so a file with
    // either UTF-16 mark is read whole. So is a small file, or one that cannot be opened here.
    const bool inPieces = info.isFile() && info.size() > aPieceBytes && file.open(QIODevice::ReadOnly) &&
                          !file.peek(2).startsWith("\xFF\xFE") && !file.peek(2).startsWith("\xFE\xFF");
    if (!inPieces) {
        ReadSections(TIniFile(aFilename, Options), timeFormat, failed);
    } else {
        // Each piece ends before a line that starts a section, so no section,
        // line or character is ever cut.
        QByteArray carry;
        bool reserved = false;
        // One reader for every piece: its room for sections is made once.
        TIniFile ini(aFilename, TIniFile::StartEmpty | Options);
        for (;;) {
            const QByteArray more = file.read(aPieceBytes);
            const bool last = more.isEmpty() || file.atEnd();
            QByteArray piece = carry + more;
            carry.clear();
            if (!last) {
                // In "[A]\nMAC=1\n[B]\nMA" the last match is at 9: the first ten bytes are loaded
                // now, and "[B]\nMA" waits in carry for the next read.
                const qsizetype at = piece.lastIndexOf("\n[");
                if (at < 0) {
                    // No further section starts in what has been read, so it grows by another read
                    // until one does or the file ends. A section longer than aPieceBytes thus
                    // stays whole.
                    carry = std::move(piece);
                    continue;
                }
                carry = piece.mid(at + 1);
                piece.truncate(at + 1);
            }
            ini.LoadFromBytes(piece);
            // Empty only when the file shrank since it was measured.
            if (!reserved && !piece.isEmpty()) {
                reserved = true;
                // Sections in this piece, scaled by the bytes still to load over the bytes in it:
                // 100 sections in 10000 bytes with 90000 left give 900. The carry is counted
                // because it has been read but not loaded.
                ReserveFor(qint64(ini.SectionCount()) * (info.size() - file.pos() + carry.size()) / piece.size());
            }
            ReadSections(ini, timeFormat, failed);
            if (last)
                break;
        }
    }
    // Thrown only now, after the whole file has been gone through, so that FUnreadText is complete
    // and a later save writes everything back. The favourites read before the fault stay in the
    // list, unsorted.
    if (failed)
        std::rethrow_exception(failed);
    SortByName();
}

// Compares each name with the one before it, so the list must be sorted first, as SaveToFile does.
void TRouzelFavouriteList::CheckNames(const QString& aFilename) const
{
    // Sorted by the file's own rule, names it cannot tell apart are neighbours.
    for (size_t i = 0; i < FItems.size(); ++i) {
        const QString& name = FItems[i]->Name();
        if (i > 0 && SameTextAscii(FItems[i - 1]->Name(), name)) {
            const QString& other = FItems[i - 1]->Name();
            // Names that are fully equal get their own message, since "differ only in letter case"
            // would be untrue for them.
            if (other == name)
                throw EFavouritesFileException(
                    gettext(QStringLiteral("Two favourites are named \"%1\". Give one of them another name."))
                        .arg(name));
            throw EFavouritesFileException(
                gettext(QStringLiteral("The favourites \"%1\" and \"%2\" differ only in letter case, which the "
                                       "favourites file does not tell apart. Give one of them another name."))
                    .arg(other, name));
        }
        if (IsUnreadSectionName(name))
            throw EFavouritesFileException(
                gettext(QStringLiteral("The favourite \"%1\" has the name of a section of %2 that could not be read. "
                                       "Give it another name or correct the file."))
                    .arg(name, QDir::toNativeSeparators(aFilename)));
    }
}

// Sorting and checking come before anything is done on disk, so a refused name leaves the file as
// it was. The owner-only rights are asked for before the first section is written.
void TRouzelFavouriteList::SaveToFile(const QString& aFilename)
{
    SortByName();
    CheckNames(aFilename);
    const QString backup = aFilename + QStringLiteral(".bak");
    // With nothing to write, the old file becomes the backup and no empty file takes its place.
    // Unread text alone is reason enough to write.
    if (FItems.empty() && FUnreadText.isEmpty()) {
        TIniFile::MoveToBackup(aFilename, backup);
        return;
    }
    // The file is written anew, section after section, straight to disk.
    TIniWriter writer(aFilename);
    // Passwords are for the owner's eyes only.
    if (FUnreadHasPassword ||
        std::any_of(FItems.begin(), FItems.end(), [](const auto& aItem) { return !aItem->Password().isEmpty(); }))
        writer.SetOwnerOnly();
    const TLongTimeFormat timeFormat;
    for (const auto& item : FItems) {
        writer.WriteSection(TIniFile::EncodeSectionName(item->Name()));
        item->WriteSection(writer, timeFormat);
    }
    // Unread sections go last, unchanged, so they move behind all favourites; the next load meets
    // them after the sections it can read.
    writer.WriteText(FUnreadText);
    writer.Commit(backup);
}
