#include "core/remote/Relay.h"

#include "platform/text/Catalog.h"
#include "core/favourites/uRouzelFavourite.h"
#include "platform/files/PathEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#endif

namespace {

bool IsControlOrSpace(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// A host, an address or a port as the remote command may carry it: no
// option, no shell syntax, nothing the quoting would have to save.
bool IsPlainToken(const QString& aText)
{
    if (aText.isEmpty() || aText.startsWith(u'-') || aText.size() > 255)
        return false;
    for (const QChar c : aText) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
                        u == u'-' || u == u':' || u == u'_' || u == u'%' || u == u'[' || u == u']';
        if (!ok)
            return false;
    }
    return true;
}

QString CheckedToken(const QString& aText, const QString& aWhat)
{
    const QString text = aText.trimmed();
    if (!IsPlainToken(text))
        throw ERelayException(gettext(QStringLiteral("%1 \"%2\" cannot be handed to a relay.")).arg(aWhat, text));
    return text;
}

// The marker a relay prints when it has nothing to send or probe with.
const QByteArray NoSender = QByteArrayLiteral("rouzel-relay: no sender");
const QByteArray EchoAnswered = QByteArrayLiteral("rouzel-relay: echo");

// Without a state here, the remote probe did not say what it saw.
const QString StateNames[] = {QStringLiteral("unknown"), QStringLiteral("down"), QStringLiteral("up"),
                              QStringLiteral("other")};

// ssh's own last word, fit for one line of a message.
QString LastLine(const QByteArray& aError)
{
    const QList<QByteArray> lines = aError.split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        QString line;
        for (const QChar c : QString::fromUtf8(*it))
            if (!IsControlOrSpace(c) || c == u' ')
                line += c;
        line = line.trimmed();
        if (!line.isEmpty())
            return line.left(300);
    }
    return QString();
}

} // namespace

bool IsSafeSshDestination(const QString& aValue)
{
    if (aValue.startsWith(u'-'))
        return false;
    // No host or user name holds shell syntax; refusing it keeps a value
    // meant as a command from ever looking like a destination.
    static const QString ShellSyntax = QStringLiteral(";|&$`'\"\\<>(){}*?!#~");
    for (const QChar c : aValue)
        if (IsControlOrSpace(c) || ShellSyntax.contains(c))
            return false;
    return true;
}

void CheckSshDestination(const QString& aKey, const QString& aValue)
{
    if (!IsSafeSshDestination(aValue))
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("%1 must be an ssh destination (user@host, a Host from ~/.ssh/config or "
                                   "ssh://user@host:port), without spaces and not starting with \"-\"."))
                .arg(aKey));
}

QString ShellQuote(const QString& aText)
{
    QString quoted = aText;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QStringList SplitShellWords(const QString& aText)
{
    // QProcess::splitCommand knows double quotes only; a shell user writes
    // single quotes and backslashes too. No expansion of any kind.
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c == u'\'') {
            inWord = true;
            const qsizetype end = aText.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? aText.size() : end;
            word += aText.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (c == u'"') {
            inWord = true;
            for (++i; i < aText.size() && aText[i] != u'"'; ++i) {
                if (aText[i] == u'\\' && i + 1 < aText.size() && QStringLiteral("\"\\$`").contains(aText[i + 1]))
                    ++i;
                word += aText[i];
            }
        } else if (c == u'\\') {
            inWord = true;
            if (i + 1 < aText.size())
                word += aText[++i];
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QStringList TSshRunner::ClientCommand()
{
    const QString own = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ROUZEL_SSH_COMMAND"));
    QStringList command = SplitShellWords(own);
    if (command.isEmpty())
        command = {QStringLiteral("ssh")};
    return command;
}

QString TSshRunner::ControlDirectory()
{
#ifdef Q_OS_UNIX
    const QString runtime = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString dir =
        !runtime.isEmpty() && QFileInfo(runtime).isDir()
            ? QString(runtime + QStringLiteral("/rouzel-ssh"))
            : QString(QDir::tempPath() + QStringLiteral("/rouzel-ssh-") + QString::number(CurrentUserId()));
    // ssh reads the path as a configuration value with % tokens.
    for (const QChar c : dir)
        if (IsControlOrSpace(c) || c == u'%' || c == u'"' || c == u'\'')
            return QString();
    MakeFolder(dir, 0700);
    const TPathEntry entry = TPathEntry::At(dir);
    // Someone else's folder, or one others may enter, could hand us their socket.
    if (entry.Kind != TPathEntry::Directory || !entry.Ours || entry.Permissions & 077)
        return QString();
    return dir;
#else
    return QString();
#endif
}

QStringList TSshRunner::Arguments(const QString& aDestination, const QString& aCommand, bool aShared) const
{
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
                          QStringLiteral("ConnectTimeout=%1").arg(ConnectTimeoutSeconds)};
    if (aShared) {
        const QString dir = ControlDirectory();
        if (!dir.isEmpty())
            arguments << QStringLiteral("-o") << QStringLiteral("ControlMaster=auto") << QStringLiteral("-o")
                      << QStringLiteral("ControlPath=") + dir + QStringLiteral("/%C") << QStringLiteral("-o")
                      << QStringLiteral("ControlPersist=60");
    }
    arguments << QStringLiteral("--") << aDestination << aCommand;
    return arguments;
}

namespace {

// Shared runs beside each other before a destination's master connection is
// up would each log in and open a master of their own: the first run to a
// destination goes alone, the others wait for it.
// sshd refuses a connection's sessions beyond its MaxSessions (10 unless set
// lower), and ssh then logs in anew for each: shared runs to one destination
// are held below that.
struct TSharedLogins
{
    std::mutex Lock;
    std::map<QString, std::shared_ptr<std::mutex>> First;
    QSet<QString> Open;
    std::map<QString, int> Running;
    std::condition_variable Freed;
};

// One of a destination's shared sessions, held while its run lasts.
class TSessionSlot
{
public:
    TSessionSlot(TSharedLogins& aLogins, const QString& aDestination) : FLogins(aLogins), FDestination(aDestination)
    {
        std::unique_lock<std::mutex> guard(FLogins.Lock);
        FLogins.Freed.wait(guard, [this] { return FLogins.Running[FDestination] < TSshRunner::MaxSharedSessions; });
        ++FLogins.Running[FDestination];
    }
    ~TSessionSlot()
    {
        {
            const std::lock_guard<std::mutex> guard(FLogins.Lock);
            --FLogins.Running[FDestination];
        }
        FLogins.Freed.notify_all();
    }
    TSessionSlot(const TSessionSlot&) = delete;
    TSessionSlot& operator=(const TSessionSlot&) = delete;

private:
    TSharedLogins& FLogins;
    const QString FDestination;
};

TSharedLogins& SharedLogins()
{
    static TSharedLogins logins;
    return logins;
}

} // namespace

TRemoteResult TSshRunner::Run(const QString& aDestination, const QString& aCommand, bool aShared)
{
    TRemoteResult result;
    // The last guard: nothing reaches ssh's command line that it could take for an option.
    if (aDestination.isEmpty() || !IsSafeSshDestination(aDestination)) {
        result.Reason = gettext(QStringLiteral("not a valid ssh destination"));
        return result;
    }
    TSharedLogins& logins = SharedLogins();
    std::unique_lock<std::mutex> alone;
    std::optional<TSessionSlot> slot;
    if (aShared && !ControlDirectory().isEmpty()) {
        slot.emplace(logins, aDestination);
        std::shared_ptr<std::mutex> first;
        {
            const std::lock_guard<std::mutex> guard(logins.Lock);
            if (!logins.Open.contains(aDestination)) {
                std::shared_ptr<std::mutex>& entry = logins.First[aDestination];
                if (!entry)
                    entry = std::make_shared<std::mutex>();
                first = entry;
            }
        }
        if (first) {
            alone = std::unique_lock<std::mutex>(*first);
            const std::lock_guard<std::mutex> guard(logins.Lock);
            if (logins.Open.contains(aDestination))
                alone.unlock();
        }
    }
    QStringList command = ClientCommand();
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command + Arguments(aDestination, aCommand, aShared));
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        result.Reason = process.errorString();
        return result;
    }
    result.Started = true;
    if (!process.waitForFinished(FinishTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.TimedOut = true;
    }
    result.Out = process.readAllStandardOutput();
    result.Reason = LastLine(process.readAllStandardError());
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // ssh's own failures exit 255; anything else ran over a connection that is now shared.
    if (alone.owns_lock() && !result.TimedOut && result.ExitCode >= 0 && result.ExitCode != 255) {
        const std::lock_guard<std::mutex> guard(logins.Lock);
        logins.Open.insert(aDestination);
    }
    return result;
}

QString RemoteWakeCommand(const TRelayWake& aWake)
{
    TRouzelFavouriteItem::CheckMac(aWake.Mac);
    const QString mac = ShellQuote(aWake.Mac);
    QString rouzel = QStringLiteral("rouzel -silent -mac ") + mac;
    QString wakeonlan = QStringLiteral("wakeonlan");
    QString etherwake;
    if (!aWake.Host.trimmed().isEmpty()) {
        const QString host = ShellQuote(CheckedToken(aWake.Host, QStringLiteral("Host")));
        rouzel += QStringLiteral(" -host ") + host;
        wakeonlan += QStringLiteral(" -i ") + host;
    }
    if (aWake.Port) {
        rouzel += QStringLiteral(" -port ") + QString::number(*aWake.Port);
        wakeonlan += QStringLiteral(" -p ") + QString::number(*aWake.Port);
    }
    const bool password = !aWake.Password.isEmpty();
    if (password) {
        TRouzelFavouriteItem::CheckPassword(aWake.Password);
        const QString quoted = ShellQuote(CheckedToken(aWake.Password, QStringLiteral("Password")));
        rouzel += QStringLiteral(" -password ") + quoted;
        etherwake = QStringLiteral(" -p ") + quoted;
    }
    wakeonlan += u' ' + mac;
    etherwake += u' ' + mac;
    // The first sender the relay has; wakeonlan cannot send a SecureOn password.
    QString script =
        QStringLiteral("if command -v rouzel >/dev/null 2>&1; then exec ") + rouzel + QStringLiteral("; fi; ");
    if (!password)
        script += QStringLiteral("if command -v wakeonlan >/dev/null 2>&1; then exec ") + wakeonlan +
                  QStringLiteral("; fi; ");
    for (const QString& tool : {QStringLiteral("etherwake"), QStringLiteral("ether-wake")})
        script += QStringLiteral("if command -v %1 >/dev/null 2>&1; then exec %1%2; fi; ").arg(tool, etherwake);
    script += QStringLiteral("echo '") + QString::fromLatin1(NoSender) + QStringLiteral("'; exit 3");
    return script;
}

QString RemoteProbeCommand(const QString& aAddress, const QString& aMac)
{
    const QString address = ShellQuote(CheckedToken(aAddress, QStringLiteral("Address")));
    QString rouzel = QStringLiteral("rouzel -probe ") + address;
    if (!aMac.isEmpty()) {
        TRouzelFavouriteItem::CheckMac(aMac);
        rouzel += u' ' + ShellQuote(aMac);
    }
    return QStringLiteral("if command -v rouzel >/dev/null 2>&1; then exec ") + rouzel +
           QStringLiteral("; fi; if command -v ping >/dev/null 2>&1 && command -v ip >/dev/null 2>&1; then "
                          "ping -c 1 -W 1 ") +
           address + QStringLiteral(" >/dev/null 2>&1 && echo '") + QString::fromLatin1(EchoAnswered) +
           QStringLiteral("'; ip neigh show to ") + address + QStringLiteral("; exit 0; fi; echo '") +
           QString::fromLatin1(NoSender) + QStringLiteral("'; exit 3");
}

QString ProbeLine(const TProbeVerdict& aVerdict)
{
    QString line = StateNames[int(aVerdict.State)] + u'\t' + aVerdict.How;
    if (aVerdict.State == TMachineState::OtherMachine)
        line += u'\t' + aVerdict.OtherMac;
    return line;
}

TProbeVerdict ParseProbeLine(const QString& aLine)
{
    const QStringList fields = aLine.trimmed().split(u'\t');
    TProbeVerdict verdict;
    for (int i = 0; i < 4; ++i)
        if (fields.value(0) == StateNames[i])
            verdict.State = TMachineState(i);
    verdict.How = fields.value(1);
    if (verdict.State == TMachineState::OtherMachine)
        verdict.OtherMac = NormalizedMac(fields.value(2));
    return verdict;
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
        if (raw.trimmed() == EchoAnswered) {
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
        if (lladdr >= 0 && lladdr + 1 < words.size())
            entry.Mac = NormalizedMac(words[lladdr + 1]);
        entry.State = States.value(words.last(), TNeighbourState::None);
        evidence.Neighbour = entry;
    }
    return DecideMachineState(evidence, aMac);
}

QString RemoteFailureText(const QString& aDestination, const TRemoteResult& aResult)
{
    if (!aResult.Started)
        return gettext(QStringLiteral("The ssh client could not be run for %1: %2")).arg(aDestination, aResult.Reason);
    if (aResult.TimedOut)
        return gettext(QStringLiteral("%1 did not finish through ssh in time")).arg(aDestination);
    const QString& reason = aResult.Reason;
    if (aResult.ExitCode == 255) {
        if (reason.contains(QStringLiteral("host key"), Qt::CaseInsensitive) ||
            reason.contains(QStringLiteral("Host key verification failed")))
            return gettext(QStringLiteral("The host key of %1 is unknown or has changed (%2). Connect once by hand "
                                          "with ssh to check it and accept it."))
                .arg(aDestination, reason);
        if (reason.contains(QStringLiteral("Permission denied")))
            return gettext(QStringLiteral("%1 refused the login (%2). Rouzel logs in with keys and the ssh agent "
                                          "only."))
                .arg(aDestination, reason);
        return gettext(QStringLiteral("Could not reach %1 through ssh: %2")).arg(aDestination, reason);
    }
    if (aResult.Out.contains(NoSender))
        return gettext(QStringLiteral("%1 has neither rouzel nor wakeonlan nor etherwake")).arg(aDestination);
    return gettext(QStringLiteral("The command on %1 failed (exit %2): %3"))
        .arg(aDestination)
        .arg(aResult.ExitCode)
        .arg(reason);
}

void WakeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const TRelayWake& aWake)
{
    const TRemoteResult result = aRunner.Run(aRelay, RemoteWakeCommand(aWake), true);
    if (!result.Started || result.TimedOut || result.ExitCode != 0)
        throw ERelayException(RemoteFailureText(aRelay, result));
}

TProbeVerdict ProbeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const QString& aAddress,
                                const QString& aMac)
{
    const TRemoteResult result = aRunner.Run(aRelay, RemoteProbeCommand(aAddress, aMac), true);
    // rouzel -probe exits 2 for a machine that is not up.
    if (!result.Started || result.TimedOut || (result.ExitCode != 0 && result.ExitCode != 2) ||
        result.Out.contains(NoSender))
        throw ERelayException(RemoteFailureText(aRelay, result));
    const QByteArray first = result.Out.left(result.Out.indexOf('\n'));
    const TProbeVerdict verdict = ParseProbeLine(QString::fromUtf8(first));
    if (first.contains('\t'))
        return verdict;
    return ParseFallbackProbe(result.Out, aAddress, aMac);
}

void ShutDownThrough(IRemoteRunner& aRunner, const QString& aDestination, const QString& aCommand)
{
    const TRemoteResult result = aRunner.Run(aDestination, aCommand, false);
    // The machine may drop the connection as it goes down: ssh then ends with 255
    // after it ran the command, with nothing to say about a failed login.
    if (result.Started && !result.TimedOut &&
        (result.ExitCode == 0 ||
         (result.ExitCode == 255 && result.Reason.startsWith(QStringLiteral("Connection to ")) &&
          result.Reason.contains(QStringLiteral(" closed")))))
        return;
    throw ERelayException(RemoteFailureText(aDestination, result));
}

TRelayProbe::TRelayProbe(std::shared_ptr<IRemoteRunner> aRunner, std::shared_ptr<IMachineProbe> aLocal)
    : FRunner(std::move(aRunner)), FLocal(std::move(aLocal))
{
}

TProbeVerdict TRelayProbe::Probe(const QString& aAddress, const QString& aMac)
{
    return FLocal ? FLocal->Probe(aAddress, aMac) : TProbeVerdict{};
}

TProbeVerdict TRelayProbe::ProbeVia(const QString& aRelay, const QString& aAddress, const QString& aMac)
{
    if (aRelay.isEmpty())
        return Probe(aAddress, aMac);
    try {
        return ProbeThroughRelay(*FRunner, aRelay, aAddress, aMac);
    } catch (const Exception& e) {
        return TProbeVerdict{TMachineState::Unknown, e.Message(), QString()};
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
    if (FLocal)
        FLocal->Cancel();
}
