/*
 * Translates probe verdicts to and from the text a relay sends back. A verdict travels as
 * tab-separated fields: state word, reason, and the other machine's MAC where the state needs one;
 * ProbeLine writes that form and ParseProbeLine reads it through the same StateName table. Where
 * the relay ran ping and ip instead, ParseFallbackProbe gathers evidence from their output and
 * lets DecideMachineState judge it. ParseProbeAnswers sorts a mixed output for several machines
 * into verdicts by position, and ForMac adjusts each verdict to the MAC asked for.
 */
#include "core/remote/ProbeAnswer.h"

#include "core/remote/RemoteCommands.h"
#include "core/values/ValueChecks.h"

#include <QHash>

namespace {

// The words of the probe line, one for every state.
QString StateName(TMachineState aState)
{
    // With no default label, a compiler can warn about a state added without a word; such a state
    // would be written as unknown.
    switch (aState) {
    case TMachineState::Unknown:
        break;
    case TMachineState::Down:
        return QStringLiteral("down");
    case TMachineState::Up:
        return QStringLiteral("up");
    case TMachineState::OtherMachine:
        return QStringLiteral("other");
    case TMachineState::Unsettled:
        return QStringLiteral("unsettled");
    case TMachineState::NoMachineAddress:
        return QStringLiteral("no-machine");
    }
    return QStringLiteral("unknown");
}

bool IsMac(const QString& aText)
{
    try {
        return CheckMac(aText);
    } catch (const ERouzelFavouriteException&) {
        return false;
    }
}

} // namespace

QString ProbeLine(const TProbeVerdict& aVerdict)
{
    QString line = StateName(aVerdict.State) + u'\t' + aVerdict.How;
    if (aVerdict.State == TMachineState::OtherMachine)
        line += u'\t' + aVerdict.OtherMac;
    return line;
}

std::optional<TProbeVerdict> ParseProbeLine(const QString& aLine)
{
    QString line = aLine;
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    const QStringList fields = line.split(u'\t');
    if (fields.size() < 2)
        return std::nullopt;
    // A new state must be added here too, or its line is taken for one of another form.
    for (const TMachineState state :
         {TMachineState::Unknown, TMachineState::Down, TMachineState::Up, TMachineState::OtherMachine,
          TMachineState::Unsettled, TMachineState::NoMachineAddress}) {
        if (fields[0] != StateName(state))
            continue;
        TProbeVerdict verdict{state, OneLine(fields[1], 60), QString()};
        if (state == TMachineState::OtherMachine) {
            // value(2) gives an empty string when the field is missing, where fields[2] would be
            // out of range.
            if (!IsMac(fields.value(2)))
                return std::nullopt;
            verdict.OtherMac = NormalizedMac(fields[2]);
        }
        return verdict;
    }
    return std::nullopt;
}

TProbeVerdict ForMac(TProbeVerdict aVerdict, const QString& aMac)
{
    // aMac is normalized before the comparison, since ParseProbeLine stores OtherMac that way.
    if (aVerdict.State == TMachineState::OtherMachine &&
        (aMac.trimmed().isEmpty() || NormalizedMac(aMac.trimmed()) == aVerdict.OtherMac)) {
        aVerdict.State = TMachineState::Up;
        aVerdict.OtherMac.clear();
    }
    return aVerdict;
}

QString OneLine(const QString& aText, qsizetype aLimit)
{
    QString line;
    bool space = false;
    // Only as much as can be kept is looked at, however long the text.
    for (const QChar c : QStringView(aText).left(aLimit * 4)) {
        if (IsControlOrSpace(c)) {
            // A run of spaces is only remembered, then written before the next visible character,
            // so none lead or trail and several become one.
            space = !line.isEmpty();
            continue;
        }
        if (space)
            line += u' ';
        space = false;
        line += c;
    }
    // With a limit of 60, a longer line keeps 59 characters and the ellipsis.
    if (line.size() > aLimit)
        line = line.left(aLimit - 1) + u'…';
    return line;
}

TProbeVerdict ParseFallbackProbe(const QByteArray& aOutput, const QString& aAddress, const QString& aMac)
{
    static const QHash<QString, TNeighbourState> States{{QStringLiteral("INCOMPLETE"), TNeighbourState::Incomplete},
                                                        {QStringLiteral("REACHABLE"), TNeighbourState::Reachable},
                                                        {QStringLiteral("STALE"), TNeighbourState::Stale},
                                                        {QStringLiteral("DELAY"), TNeighbourState::Delay},
                                                        {QStringLiteral("PROBE"), TNeighbourState::Probe},
                                                        {QStringLiteral("FAILED"), TNeighbourState::Failed},
                                                        {QStringLiteral("NOARP"), TNeighbourState::NoArp},
                                                        {QStringLiteral("PERMANENT"), TNeighbourState::Permanent}};
    TProbeEvidence evidence;
    evidence.Sent = true;
    for (const QByteArray& raw : aOutput.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (raw.trimmed() == EchoAnsweredMarker) {
            evidence.EchoAnswered = true;
            continue;
        }
        // 10.0.0.5 dev eth0 lladdr 02:00:00:00:00:05 REACHABLE
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2 || words.first() != aAddress.trimmed())
            continue;
        TNeighbour entry;
        entry.Address = words.first();
        const qsizetype lladdr = words.indexOf(QStringLiteral("lladdr"));
        if (lladdr >= 0 && lladdr + 1 < words.size() && IsMac(words[lladdr + 1]))
            entry.Mac = NormalizedMac(words[lladdr + 1]);
        // ip neigh ends its line with the state; a word not in the table gives None. A later line
        // for the same address replaces an earlier one.
        entry.State = States.value(words.last(), TNeighbourState::None);
        evidence.Neighbour = entry;
    }
    return ForMac(DecideMachineState(evidence, aMac), aMac);
}

QString ProbeAnswerLine(const QString& aAddress, const TProbeVerdict& aVerdict)
{
    return aAddress + u'\t' + ProbeLine(aVerdict);
}

QList<std::optional<TProbeVerdict>> ParseProbeAnswers(const QByteArray& aOutput, const QList<TProbeTarget>& aMachines)
{
    QList<std::optional<TProbeVerdict>> verdicts(aMachines.size());
    const QByteArray machineMarker(MachineMarker);
    const QList<QByteArray> lines = aOutput.split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray& raw = lines[l];
        // A fallback part: its lines up to the end marker.
        if (raw.startsWith(machineMarker)) {
            bool ok = false;
            // Markers count from 1, so part 3 belongs to index 2; text that is no number leaves ok
            // false.
            const qsizetype n = raw.mid(machineMarker.size()).trimmed().toLongLong(&ok) - 1;
            qsizetype end = l + 1;
            // A new machine marker also stops the search, so a part cut short does not swallow the
            // next one.
            while (end < lines.size() && lines[end].trimmed() != NeighboursShownMarker &&
                   !lines[end].startsWith(machineMarker))
                ++end;
            if (ok && n >= 0 && n < aMachines.size() && !verdicts[n] && end < lines.size() &&
                lines[end].trimmed() == NeighboursShownMarker) {
                QByteArray part;
                for (qsizetype k = l + 1; k < end; ++k)
                    part += lines[k] + '\n';
                verdicts[n] = ParseFallbackProbe(part, aMachines[n].Address, aMachines[n].Mac);
            }
            // The loop adds one: an end marker is stepped over, while a machine marker at index 7
            // sets l to 6 and is read next.
            l = end < lines.size() && !lines[end].startsWith(machineMarker) ? end : end - 1;
            continue;
        }
        const QString line = QString::fromUtf8(raw);
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0)
            continue;
        const std::optional<TProbeVerdict> verdict = ParseProbeLine(line.mid(tab + 1));
        if (!verdict)
            continue;
        const QStringView address = QStringView(line).left(tab);
        // The first machine with this address that still lacks a verdict takes the line, and the
        // break leaves the others for later lines; two entries of one address with different MACs
        // are thus served in order.
        for (qsizetype i = 0; i < aMachines.size(); ++i)
            if (!verdicts[i] && aMachines[i].Address.trimmed() == address) {
                verdicts[i] = ForMac(*verdict, aMachines[i].Mac);
                break;
            }
    }
    return verdicts;
}
