/*
 * Runs wake, probe and shutdown commands on another machine through an IRemoteRunner and turns
 * what came back into a verdict or an error. Each function builds or receives a command, runs it,
 * tests the run with RunFinished and the exit code, and raises ERelayException with the text of
 * RemoteFailureText when that fails. Probes then read the output with the parsers of ProbeAnswer.
 * TRelayProbe puts this behind IMachineProbe: an empty relay name goes to the local probe, any
 * other to the runner, and failures raised there become Unknown verdicts.
 */
#include "core/remote/Relay.h"

#include "platform/text/Catalog.h"

#include <cctype>
#include <utility>

namespace {

// ssh's fingerprint of the key a host sent, from its warning.
QString SentKeyFingerprint(const QByteArray& aErrors)
{
    const qsizetype at = aErrors.indexOf("SHA256:");
    if (at < 0)
        return QString();
    // Skips the 7 characters of the prefix and takes base64 characters; the first other one, such
    // as a full stop, ends the fingerprint.
    qsizetype end = at + 7;
    // isalnum is undefined for negative values, hence the cast to uchar.
    while (end < aErrors.size() && (std::isalnum(uchar(aErrors[end])) || aErrors[end] == '+' || aErrors[end] == '/'))
        ++end;
    return QString::fromLatin1(aErrors.mid(at, end - at));
}

} // namespace

QString RemoteFailureText(const QString& aDestination, const TRemoteResult& aResult)
{
    // The runner's own outcomes come first, because ExitCode says something about the command only
    // when the run came to its end.
    if (!aResult.Started)
        return gettext(QStringLiteral("The ssh client could not be run for %1: %2")).arg(aDestination, aResult.Reason);
    if (aResult.Cancelled)
        return gettext(QStringLiteral("The command on %1 was cancelled")).arg(aDestination);
    if (aResult.Flooded)
        return gettext(QStringLiteral("%1 sent more than an answer can be through ssh; the command was ended"))
            .arg(aDestination);
    if (aResult.TimedOut)
        return aResult.LoggedIn
                   ? gettext(QStringLiteral("The command on %1 did not finish in time")).arg(aDestination)
                   : gettext(QStringLiteral("The login to %1 through ssh did not complete in time")).arg(aDestination);
    const QString& reason = aResult.Reason;
    // ssh ends with 255 on its own errors and otherwise passes on the exit code of the remote
    // command.
    if (aResult.ExitCode == 255) {
        // Must come before the general host key test, which ssh's reason for a changed key can
        // match too and which advises accepting the key.
        if (aResult.Errors.contains("REMOTE HOST IDENTIFICATION HAS CHANGED")) {
            const QString fingerprint = SentKeyFingerprint(aResult.Errors);
            QString text = gettext(QStringLiteral("The host key of %1 has changed (%2). This may be an attack: someone "
                                                  "may be posing as %1. Rouzel does not connect to it."))
                               .arg(aDestination, reason);
            if (!fingerprint.isEmpty())
                text += u' ' + gettext(QStringLiteral("Ask the owner of %1 to read its key's fingerprint on the "
                                                      "machine itself (ssh-keygen -lf on its host key) and compare it "
                                                      "with the one it sent now, %2."))
                                   .arg(aDestination, fingerprint);
            return text;
        }
        if (reason.contains(QStringLiteral("host key"), Qt::CaseInsensitive) ||
            reason.contains(QStringLiteral("Host key verification failed")))
            return gettext(QStringLiteral("The host key of %1 is unknown or has changed (%2). Connect once by hand "
                                          "with ssh to check it and accept it."))
                .arg(aDestination, reason);
        if (reason.contains(QStringLiteral("Permission denied")))
            return gettext(QStringLiteral("%1 refused the login (%2). Rouzel logs in with keys and the ssh agent "
                                          "only."))
                .arg(aDestination, reason);
        // Past the login: the session went away under the command.
        if (aResult.LoggedIn)
            return gettext(QStringLiteral("The connection to %1 was lost before the command finished: %2"))
                .arg(aDestination, reason);
        return gettext(QStringLiteral("Could not reach %1 through ssh: %2")).arg(aDestination, reason);
    }
    // The scripts of RemoteCommands print this marker and exit with 3 when the relay has none of
    // the tools they look for.
    if (aResult.Out.contains(NoSenderMarker))
        return gettext(QStringLiteral("%1 has neither rouzel nor wakeonlan nor etherwake")).arg(aDestination);
    return gettext(QStringLiteral("The command on %1 failed (exit %2): %3"))
        .arg(aDestination)
        .arg(aResult.ExitCode)
        .arg(reason);
}

namespace {

// A nonzero exit still counts as finished; the callers judge the code, as 2 is an answer for a
// probe.
bool RunFinished(const TRemoteResult& aResult)
{
    return aResult.Started && !aResult.TimedOut && !aResult.Flooded && !aResult.Cancelled;
}

} // namespace

void WakeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const TRelayWake& aWake)
{
    const QString command = RemoteWakeCommand(aWake);
    // The password goes as the command's input and is not part of the command text.
    const TRemoteResult result = aRunner.Run(aRelay, command, true, RelayWakeInput(aWake));
    if (!RunFinished(result) || result.ExitCode != 0)
        throw ERelayException(RemoteFailureText(aRelay, result));
}

TProbeVerdict ProbeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const QString& aAddress,
                                const QString& aMac)
{
    const QString command = RemoteProbeCommand(aAddress, aMac);
    const TRemoteResult result = aRunner.Run(aRelay, command, true, QByteArray());
    // rouzel -probe exits 2 for a machine that is not up.
    if (!RunFinished(result) || (result.ExitCode != 0 && result.ExitCode != 2) || result.Out.contains(NoSenderMarker))
        throw ERelayException(RemoteFailureText(aRelay, result));
    // The relay's shell may greet first: the answer is the line of its form.
    const QList<QByteArray> lines = result.Out.split('\n');
    // All lines are tried for Rouzel's own form before the fallback is considered, and the first
    // that fits decides.
    for (const QByteArray& line : lines)
        if (const std::optional<TProbeVerdict> verdict = ParseProbeLine(QString::fromUtf8(line)))
            return ForMac(*verdict, aMac);
    // The marker shows that the ping and ip branch ran to its end; ParseFallbackProbe skips
    // greeting lines itself, so it gets the whole output.
    for (const QByteArray& line : lines)
        if (line.trimmed() == NeighboursShownMarker)
            return ParseFallbackProbe(result.Out, aAddress, aMac);
    throw ERelayException(gettext(QStringLiteral("%1 gave no answer that Rouzel can read")).arg(aRelay));
}

QList<TProbeVerdict> ProbeAllThroughRelay(IRemoteRunner& aRunner, const QString& aRelay,
                                          const QList<TProbeTarget>& aMachines)
{
    // A single machine uses the form without address or number, and an answer that cannot be read
    // raises here instead of giving Unknown.
    if (aMachines.size() == 1)
        return {ProbeThroughRelay(aRunner, aRelay, aMachines.first().Address, aMachines.first().Mac)};
    QList<TProbeVerdict> verdicts;
    // 130 machines make runs of 64, 64 and 2; a run that fails raises and drops the verdicts
    // gathered before it.
    for (qsizetype from = 0; from < aMachines.size(); from += MaxProbeBatch) {
        const QList<TProbeTarget> batch = aMachines.mid(from, MaxProbeBatch);
        const TRemoteResult result = aRunner.Run(aRelay, RemoteProbeCommand(batch), true, QByteArray());
        // rouzel -probe exits 2 when a machine is not up.
        if (!RunFinished(result) || (result.ExitCode != 0 && result.ExitCode != 2) ||
            result.Out.contains(NoSenderMarker))
            throw ERelayException(RemoteFailureText(aRelay, result));
        const QString unread = gettext(QStringLiteral("%1 gave no answer that Rouzel can read")).arg(aRelay);
        // One entry comes back per machine of the batch, in order, so appending keeps verdicts
        // aligned with aMachines.
        for (const std::optional<TProbeVerdict>& verdict : ParseProbeAnswers(result.Out, batch))
            verdicts.append(verdict ? *verdict : TProbeVerdict{TMachineState::Unknown, unread, QString(), unread});
    }
    return verdicts;
}

void ShutDownThrough(IRemoteRunner& aRunner, const QString& aDestination, const QString& aCommand)
{
    const TRemoteResult result = aRunner.Run(aDestination, aCommand, false, QByteArray());
    // The machine may drop the connection as it goes down: ssh then ends with
    // 255 after the command ended well.
    if (RunFinished(result) && (result.ExitCode == 0 || (result.ExitCode == 255 && result.CommandExit == 0)))
        return;
    throw ERelayException(RemoteFailureText(aDestination, result));
}

TRelayProbe::TRelayProbe(std::shared_ptr<IRemoteRunner> aRunner, std::shared_ptr<IMachineProbe> aLocal)
    : FRunner(std::move(aRunner)), FLocal(std::move(aLocal))
{
}

TProbeVerdict TRelayProbe::Probe(const QString& aAddress, const QString& aMac)
{
    // Without a local probe the answer is a default-made verdict.
    return FLocal ? FLocal->Probe(aAddress, aMac) : TProbeVerdict{};
}

TProbeVerdict TRelayProbe::ProbeVia(const QString& aRelay, const QString& aAddress, const QString& aMac)
{
    if (aRelay.isEmpty())
        return Probe(aAddress, aMac);
    // Rather than raising, a failed run or a refused address yields Unknown, with the message as
    // its reason.
    try {
        return ProbeThroughRelay(*FRunner, aRelay, aAddress, aMac);
    } catch (const Exception& e) {
        return TProbeVerdict{TMachineState::Unknown, e.Message(), QString(), e.Message()};
    }
}

TProbeVerdict TRelayProbe::ProbeFresh(const QString& aRelay, const QString& aAddress, const QString& aMac,
                                      qint64 aMaxAgeMs)
{
    if (!aRelay.isEmpty())
        return ProbeVia(aRelay, aAddress, aMac);
    return FLocal ? FLocal->ProbeFresh(aRelay, aAddress, aMac, aMaxAgeMs) : TProbeVerdict{};
}

void TRelayProbe::Cancel()
{
    // Nothing records which of the two is at work, so both are told to stop.
    if (FLocal)
        FLocal->Cancel();
    if (FRunner)
        FRunner->Cancel();
}

QList<TProbeVerdict> TRelayProbe::ProbeAllVia(const QString& aRelay, const QList<TProbeTarget>& aMachines,
                                              qint64 aMaxAgeMs)
{
    // The qualified name calls the base class's version; an unqualified call would come back to
    // this override without end.
    if (aRelay.isEmpty())
        return IMachineProbe::ProbeAllVia(aRelay, aMachines, aMaxAgeMs);
    try {
        return ProbeAllThroughRelay(*FRunner, aRelay, aMachines);
    } catch (const Exception& e) {
        // The list keeps one entry per machine even though a single failure stands for them all.
        return QList<TProbeVerdict>(aMachines.size(),
                                    TProbeVerdict{TMachineState::Unknown, e.Message(), QString(), e.Message()});
    }
}
