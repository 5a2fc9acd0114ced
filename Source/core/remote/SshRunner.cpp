#include "core/remote/SshRunner.h"

#include "platform/files/PathEntry.h"
#include "platform/text/Catalog.h"
#include "core/values/ValueChecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The remote wrapper's start and end of the command.
const QByteArray ReadyLine = QByteArrayLiteral("rouzel-relay: ready\n");
const QByteArray ExitMarker = QByteArrayLiteral("rouzel-relay: exit ");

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
