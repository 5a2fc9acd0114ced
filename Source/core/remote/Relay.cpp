#include "core/remote/Relay.h"

#include <algorithm>

#include "platform/text/Catalog.h"
#include "core/values/ValueChecks.h"
#include "platform/files/PathEntry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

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

// The markers a relay prints: nothing to send or probe with, the
// fallback probe's echo answer and its end, and the remote wrapper's start
// and end of the command.
const QByteArray NoSender = QByteArrayLiteral("rouzel-relay: no sender");
const QByteArray EchoAnswered = QByteArrayLiteral("rouzel-relay: echo");
const QByteArray NeighboursShown = QByteArrayLiteral("rouzel-relay: neighbours");
const QByteArray ReadyLine = QByteArrayLiteral("rouzel-relay: ready\n");
const QByteArray ExitMarker = QByteArrayLiteral("rouzel-relay: exit ");

// The words of the probe line, one for every state.
QString StateName(TMachineState aState)
{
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

QString ShellQuote(const QString& aText)
{
    QString quoted = aText;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QStringList TSshRunner::ClientCommand()
{
    // The user's own variable: their shell reads it, ~, $HOME, quotes and all;
    // our arguments follow it as "$@" and never pass through a shell.
    const QString own = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ROUZEL_SSH_COMMAND"));
    if (own.trimmed().isEmpty())
        return {QStringLiteral("ssh")};
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), own + QStringLiteral(" \"$@\""), own};
}

namespace {

// ssh binds its master's socket at the ControlPath (the folder, '/' and the
// 40 characters of %C) plus a suffix of 17 while it sets up; a socket's
// path holds at most 107 bytes.
bool SocketsFit(const QString& aDir)
{
    return QFile::encodeName(aDir).size() + 1 + 40 + 17 <= 107;
}

} // namespace

QString TSshRunner::ControlDirectory()
{
#ifdef Q_OS_UNIX
    const QString runtime = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR"));
    QString dir = runtime + QStringLiteral("/rouzel-ssh");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir() || !SocketsFit(dir))
        dir = QDir::tempPath() + QStringLiteral("/rouzel-ssh-") + QString::number(CurrentUserId());
    if (!SocketsFit(dir))
        return QString();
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

QStringList TSshRunner::Arguments(const QString& aDestination, const QString& aRemote, bool aShared) const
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
    arguments << QStringLiteral("--") << aDestination << aRemote;
    return arguments;
}

QString TSshRunner::RemoteScript(const QString& aCommand, bool aInput)
{
    // sshd leaves a command without a terminal running when the session goes;
    // what it does close is the command's standard input. The watcher then
    // ends the session's process group (sshd made it for this session alone),
    // on a relay with no Rouzel too, with the shell's builtins alone. The
    // command runs in the background, its input the one line it is given or
    // none.
    QString script = QStringLiteral("echo 'rouzel-relay: ready'\n");
    if (aInput)
        script += QStringLiteral("IFS= read -r rouzel_input\n");
    script += QStringLiteral("exec 3<&0\n{ ") + aCommand + QStringLiteral("\n} 3<&- ");
    script +=
        aInput ? QStringLiteral("<<ROUZEL_INPUT &\n$rouzel_input\nROUZEL_INPUT\n") : QStringLiteral("</dev/null &\n");
    script += QStringLiteral("rouzel_command=$!\n"
                             "{ while read -r rouzel_line <&3; do :; done; kill -TERM 0; } >/dev/null 2>&1 &\n"
                             "rouzel_watch=$!\n"
                             "exec 3<&-\n"
                             "wait $rouzel_command\n"
                             "rouzel_status=$?\n"
                             "kill $rouzel_watch 2>/dev/null\n"
                             "echo \"rouzel-relay: exit $rouzel_status\"\n"
                             "exit $rouzel_status");
    return script;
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

namespace {

// The wrapper's lines taken out of the output: whether the command began,
// and its exit status when it ended.
void TakeMarkers(TRemoteResult& aResult)
{
    QByteArray& out = aResult.Out;
    const qsizetype ready = out.indexOf(ReadyLine);
    if (ready < 0)
        return;
    aResult.LoggedIn = true;
    out.remove(ready, ReadyLine.size());
    // The last line, after whatever the command printed.
    if (!out.endsWith('\n'))
        return;
    const qsizetype end = out.lastIndexOf(ExitMarker);
    if (end < 0 || out.indexOf('\n', end) != out.size() - 1)
        return;
    bool ok = false;
    const int status = out.mid(end + ExitMarker.size()).trimmed().toInt(&ok);
    if (!ok)
        return;
    aResult.CommandExit = status;
    out.truncate(end);
}

} // namespace

TRemoteResult TSshRunner::Run(const QString& aDestination, const QString& aCommand, bool aShared,
                              const QByteArray& aInput)
{
    TRemoteResult result;
    // The last guard: nothing reaches ssh's command line that it could take for an option.
    if (aDestination.isEmpty() || !IsSafeSshDestination(aDestination)) {
        result.Reason = gettext(QStringLiteral("not a valid ssh destination"));
        return result;
    }
    const quint64 cancels = FCancels.load();
    const QByteArray input = aInput.first(aInput.contains('\n') ? aInput.indexOf('\n') : aInput.size());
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
    if (FCancels.load() != cancels) {
        result.Cancelled = true;
        return result;
    }
    QStringList command = ClientCommand();
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command + Arguments(aDestination, RemoteScript(aCommand, !aInput.isEmpty()), aShared));
    // What comes beyond the limits is read and dropped, and ends the run.
    QElapsedTimer clock;
    qint64 loggedInAt = -1;
    const auto take = [&](QByteArray& aInto, const QByteArray& aMore, qsizetype aLimit) {
        if (result.Flooded)
            return;
        if (aInto.size() + aMore.size() > aLimit) {
            result.Flooded = true;
            process.kill();
            return;
        }
        aInto += aMore;
    };
    const auto readOut = [&] {
        take(result.Out, process.readAllStandardOutput(), OutputLimit);
        if (loggedInAt < 0 && result.Out.contains(ReadyLine))
            loggedInAt = clock.elapsed();
    };
    const auto readErrors = [&] { take(result.Errors, process.readAllStandardError(), ErrorLimit); };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, readOut);
    QObject::connect(&process, &QProcess::readyReadStandardError, readErrors);
    process.start();
    if (!process.waitForStarted()) {
        result.Reason = process.errorString();
        return result;
    }
    result.Started = true;
    clock.start();
    if (!aInput.isEmpty())
        process.write(input + '\n');
    // The input stays open while the run lasts: its end ends the remote command.
    while (process.state() != QProcess::NotRunning && !result.Flooded) {
        if (FCancels.load() != cancels) {
            result.Cancelled = true;
            break;
        }
        const qint64 deadline = loggedInAt < 0 ? LoginLimitMs : loggedInAt + CommandLimitMs;
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) {
            result.TimedOut = true;
            break;
        }
        // Short waits: a cancel or the next step's limit is seen soon.
        process.waitForFinished(int(qMin<qint64>(left, 100)));
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    readOut();
    readErrors();
    result.Reason = LastLine(result.Errors);
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    TakeMarkers(result);
    // Once the remote shell ran, the master connection is up and shared.
    if (alone.owns_lock() && result.LoggedIn) {
        const std::lock_guard<std::mutex> guard(logins.Lock);
        logins.Open.insert(aDestination);
    }
    return result;
}

void TSshRunner::Cancel()
{
    ++FCancels;
}

QString RemoteWakeCommand(const TRelayWake& aWake)
{
    CheckMac(aWake.Mac);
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
    const bool password = !RelayWakeInput(aWake).isEmpty();
    // The password comes as the first input line: Rouzel reads it there, the
    // other senders only take it as an argument.
    QString read;
    if (password) {
        rouzel += QStringLiteral(" -password -");
        read = QStringLiteral("IFS= read -r p; ");
        etherwake = QStringLiteral(" -p \"$p\"");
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
        script += QStringLiteral("if command -v %1 >/dev/null 2>&1; then %2exec %1%3; fi; ").arg(tool, read, etherwake);
    script += QStringLiteral("echo '") + QString::fromLatin1(NoSender) + QStringLiteral("'; exit 3");
    // Repeated packets: only a Rouzel that knows -repeat is given it; an
    // older one and the other senders send their one packet.
    if (aWake.Repeat > 1)
        script = QStringLiteral("if command -v rouzel >/dev/null 2>&1; then case \"$(rouzel --help </dev/null "
                                "2>/dev/null)\" in *-repeat*) exec %1 -repeat %2 -interval %3;; esac; fi; ")
                     .arg(rouzel)
                     .arg(std::clamp(aWake.Repeat, 1, 10))
                     .arg(std::clamp(aWake.IntervalMs, 0, 2000)) +
                 script;
    return script;
}

QByteArray RelayWakeInput(const TRelayWake& aWake)
{
    if (aWake.Password.isEmpty())
        return QByteArray();
    CheckPassword(aWake.Password);
    return CheckedToken(aWake.Password, QStringLiteral("Password")).toUtf8();
}

QString RemoteProbeCommand(const QString& aAddress, const QString& aMac)
{
    const QString address = ShellQuote(CheckedToken(aAddress, QStringLiteral("Address")));
    QString rouzel = QStringLiteral("rouzel -probe ") + address;
    if (!aMac.isEmpty()) {
        CheckMac(aMac);
        rouzel += u' ' + ShellQuote(aMac);
    }
    return QStringLiteral("if command -v rouzel >/dev/null 2>&1; then exec ") + rouzel +
           QStringLiteral("; fi; if command -v ping >/dev/null 2>&1 && command -v ip >/dev/null 2>&1; then "
                          "ping -c 1 -W 1 ") +
           address + QStringLiteral(" >/dev/null 2>&1 && echo '") + QString::fromLatin1(EchoAnswered) +
           QStringLiteral("'; ip neigh show to ") + address + QStringLiteral("; echo '") +
           QString::fromLatin1(NeighboursShown) + QStringLiteral("'; exit 0; fi; echo '") +
           QString::fromLatin1(NoSender) + QStringLiteral("'; exit 3");
}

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
    for (const TMachineState state :
         {TMachineState::Unknown, TMachineState::Down, TMachineState::Up, TMachineState::OtherMachine,
          TMachineState::Unsettled, TMachineState::NoMachineAddress}) {
        if (fields[0] != StateName(state))
            continue;
        TProbeVerdict verdict{state, OneLine(fields[1], 60), QString()};
        if (state == TMachineState::OtherMachine) {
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
            space = !line.isEmpty();
            continue;
        }
        if (space)
            line += u' ';
        space = false;
        line += c;
    }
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
        if (lladdr >= 0 && lladdr + 1 < words.size() && IsMac(words[lladdr + 1]))
            entry.Mac = NormalizedMac(words[lladdr + 1]);
        entry.State = States.value(words.last(), TNeighbourState::None);
        evidence.Neighbour = entry;
    }
    return ForMac(DecideMachineState(evidence, aMac), aMac);
}

namespace {

// ssh's fingerprint of the key a host sent, from its warning.
QString SentKeyFingerprint(const QByteArray& aErrors)
{
    const qsizetype at = aErrors.indexOf("SHA256:");
    if (at < 0)
        return QString();
    qsizetype end = at + 7;
    while (end < aErrors.size() && (std::isalnum(uchar(aErrors[end])) || aErrors[end] == '+' || aErrors[end] == '/'))
        ++end;
    return QString::fromLatin1(aErrors.mid(at, end - at));
}

} // namespace

QString RemoteFailureText(const QString& aDestination, const TRemoteResult& aResult)
{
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
    if (aResult.ExitCode == 255) {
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
    if (aResult.Out.contains(NoSender))
        return gettext(QStringLiteral("%1 has neither rouzel nor wakeonlan nor etherwake")).arg(aDestination);
    return gettext(QStringLiteral("The command on %1 failed (exit %2): %3"))
        .arg(aDestination)
        .arg(aResult.ExitCode)
        .arg(reason);
}

namespace {

bool RunFinished(const TRemoteResult& aResult)
{
    return aResult.Started && !aResult.TimedOut && !aResult.Flooded && !aResult.Cancelled;
}

} // namespace

void WakeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const TRelayWake& aWake)
{
    const QString command = RemoteWakeCommand(aWake);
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
    if (!RunFinished(result) || (result.ExitCode != 0 && result.ExitCode != 2) || result.Out.contains(NoSender))
        throw ERelayException(RemoteFailureText(aRelay, result));
    // The relay's shell may greet first: the answer is the line of its form.
    const QList<QByteArray> lines = result.Out.split('\n');
    for (const QByteArray& line : lines)
        if (const std::optional<TProbeVerdict> verdict = ParseProbeLine(QString::fromUtf8(line)))
            return ForMac(*verdict, aMac);
    for (const QByteArray& line : lines)
        if (line.trimmed() == NeighboursShown)
            return ParseFallbackProbe(result.Out, aAddress, aMac);
    throw ERelayException(gettext(QStringLiteral("%1 gave no answer that Rouzel can read")).arg(aRelay));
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
    return FLocal ? FLocal->Probe(aAddress, aMac) : TProbeVerdict{};
}

TProbeVerdict TRelayProbe::ProbeVia(const QString& aRelay, const QString& aAddress, const QString& aMac)
{
    if (aRelay.isEmpty())
        return Probe(aAddress, aMac);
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
    if (FLocal)
        FLocal->Cancel();
    if (FRunner)
        FRunner->Cancel();
}
