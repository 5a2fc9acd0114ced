/*
 * Turns favourites into fixed words, search matches and printable lists for callers outside the
 * program, keeping no state between calls. Both searches end in the one that takes a list of
 * terms, which ranks the names and cuts the result. The script list takes two steps:
 * ListedFavourites copies the fields and, given a probe, fills in the state words, then ListedText
 * or ListedJson formats the rows. State words are never translated, while error messages and
 * result titles go through gettext.
 */
#include "core/session/OtherPrograms.h"

#include "core/favourites/uRouzelFavourite.h"
#include "core/machines/MachineWait.h"
#include "core/machines/WaitTargets.h"
#include "platform/text/Catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

QString StateWord(TFavouriteState aState)
{
    // With no default, a compiler that checks enum switches can point out a state added later.
    // Unknown and any value not listed reach the last return.
    switch (aState) {
    case TFavouriteState::Unknown:
        break;
    case TFavouriteState::Down:
        return QStringLiteral("down");
    case TFavouriteState::Up:
        return QStringLiteral("up");
    case TFavouriteState::Waking:
        return QStringLiteral("waking");
    case TFavouriteState::OtherMachine:
        return QStringLiteral("other-machine");
    case TFavouriteState::ShuttingDown:
        return QStringLiteral("shutting-down");
    }
    return QStringLiteral("unknown");
}

QString StateWordOf(const TRouzelFavouriteItem& aFavourite, const TMachineStates& aStates)
{
    // An address of blanks counts as none. The empty result differs from "unknown", which means
    // there is an address but no record.
    if (aFavourite.Address().trimmed().isEmpty())
        return QString();
    const TStateRecord* record = aStates.State(aFavourite.Name());
    return StateWord(record ? record->State : TFavouriteState::Unknown);
}

void CheckRequestText(const QString& aText)
{
    // The size counts UTF-16 units, and a text of exactly MaxRequestChars passes. So does an empty
    // one.
    if (aText.size() > MaxRequestChars)
        throw EInvalidRequest(gettext(QStringLiteral("The name is longer than %1 characters.")).arg(MaxRequestChars));
    // This category takes in tabs and line breaks as well as the NUL character.
    for (QChar c : aText)
        if (c.category() == QChar::Other_Control)
            throw EInvalidRequest(gettext(QStringLiteral("The name holds a control character.")));
}

QList<TFavouriteMatch> SearchFavourites(const TRouzelFavouriteList& aList, QStringList aTerms, qsizetype aLimit)
{
    QList<TFavouriteMatch> matches;
    for (QString& term : aTerms)
        term = term.trimmed();
    // Trimming comes first, so a term of blanks is empty by now and goes too. Left in, it would
    // match every name.
    aTerms.removeAll(QString());
    if (aTerms.isEmpty() || aLimit <= 0)
        return matches;
    for (const QString& term : std::as_const(aTerms))
        if (term.size() > MaxRequestChars)
            return matches;
    // The word in English or in the language of the program.
    const QString& first = aTerms.first();
    // The reference points into aTerms and must not be used once removeFirst has run.
    if (first.compare(u"wake", Qt::CaseInsensitive) == 0 ||
        first.compare(gettext(QStringLiteral("wake")), Qt::CaseInsensitive) == 0)
        aTerms.removeFirst();
    const QString whole = aTerms.join(u' ');
    for (qsizetype i = 0; i < aList.Count(); ++i) {
        const QString& name = aList[i].Name();
        // With no terms left, after a lone "wake", all_of is true for every name, and each gets
        // 0.5. Terms may match in any order and anywhere in the name.
        const bool all = std::all_of(aTerms.cbegin(), aTerms.cend(), [&name](const QString& aTerm) {
            return name.contains(aTerm, Qt::CaseInsensitive);
        });
        if (!all)
            continue;
        // For the terms "living" and "room", "Living Room" gets 1.0, "Living Room TV" 0.8 and "Old
        // living room" 0.5. Only the first term counts for the name's start, so "Living big room"
        // gets 0.8 as well.
        double relevance = 0.5;
        if (!aTerms.isEmpty() && name.compare(whole, Qt::CaseInsensitive) == 0)
            relevance = 1.0;
        else if (!aTerms.isEmpty() && name.startsWith(aTerms.first(), Qt::CaseInsensitive))
            relevance = 0.8;
        matches.append({name, relevance});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TFavouriteMatch& a, const TFavouriteMatch& b) { return a.Relevance > b.Relevance; });
    // Cut only after sorting, so the limit drops the weakest matches and not the last in the list.
    if (matches.size() > aLimit)
        matches.resize(aLimit);
    return matches;
}

QList<TFavouriteMatch> SearchFavourites(const TRouzelFavouriteList& aList, const QString& aQuery, qsizetype aLimit)
{
    // Checked on the raw line, before any work is spent on splitting it.
    if (aQuery.size() > MaxRequestChars)
        return {};
    return SearchFavourites(aList, aQuery.simplified().split(u' ', Qt::SkipEmptyParts), aLimit);
}

QString SearchResultTitle(const QString& aName)
{
    return gettext(QStringLiteral("Wake %1")).arg(aName);
}

QList<TListedFavourite> ListedFavourites(const TRouzelFavouriteList& aList, IMachineProbe* aProbe)
{
    QList<TListedFavourite> listed;
    QList<TWaitTarget> targets;
    for (qsizetype i = 0; i < aList.Count(); ++i) {
        const TRouzelFavouriteItem& item = aList[i];
        // The address is stored trimmed, so the emptiness tests below also catch one made of
        // blanks. The state stays empty until a probe fills it.
        listed.append({item.Name(), item.MAC(), item.Address().trimmed(), QString()});
        if (aProbe && !listed.back().Address.isEmpty())
            targets.append(WaitTargetOf(item));
    }
    if (!aProbe || targets.isEmpty())
        return listed;
    TMachineWait wait(*aProbe);
    QHash<QString, QString> words;
    for (const TWaitOutcome& outcome : wait.Run(targets, 0)) {
        TFavouriteState state = TFavouriteState::Unknown;
        // Either sign is enough for up, and it is tested before the other verdicts. A verdict that
        // fits no branch stays unknown.
        if (outcome.AfterMs >= 0 || outcome.Verdict.State == TMachineState::Up)
            state = TFavouriteState::Up;
        else if (outcome.Verdict.State == TMachineState::Down)
            state = TFavouriteState::Down;
        else if (outcome.Verdict.State == TMachineState::OtherMachine)
            state = TFavouriteState::OtherMachine;
        words.insert(outcome.Target.Name, StateWord(state));
    }
    // Outcomes are matched back by name, not by position, since favourites without an address have
    // no target. A name with no outcome gets "unknown".
    for (TListedFavourite& favourite : listed)
        if (!favourite.Address.isEmpty())
            favourite.State = words.value(favourite.Name, StateWord(TFavouriteState::Unknown));
    return listed;
}

QString ListedText(const QList<TListedFavourite>& aFavourites)
{
    // Takes its value as a copy, so the caller's list keeps its tabs and line breaks.
    const auto field = [](QString aValue) {
        for (QChar& c : aValue)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return aValue;
    };
    QString text;
    for (const TListedFavourite& favourite : aFavourites)
        text += field(favourite.Name) + u'\t' + field(favourite.Mac) + u'\t' + field(favourite.Address) + u'\t' +
                field(favourite.State) + u'\n';
    return text;
}

QString ListedJson(const QList<TListedFavourite>& aFavourites)
{
    // No field cleaning is needed here, as JSON escapes tabs and line breaks. QJsonObject sorts
    // its keys, so the output order is address, mac, name, state. An empty list gives an empty
    // array.
    QJsonArray array;
    for (const TListedFavourite& favourite : aFavourites)
        array.append(QJsonObject{{QStringLiteral("name"), favourite.Name},
                                 {QStringLiteral("mac"), favourite.Mac},
                                 {QStringLiteral("address"), favourite.Address},
                                 {QStringLiteral("state"), favourite.State}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}
