/*
 * Builds the shell text that a relay runs to wake or probe machines, and the input that goes with
 * a wake. Each script tries the relay's own rouzel first, then common tools, and as a last step
 * prints NoSenderMarker and exits with 3. Hosts, addresses and MACs are checked and put in single
 * quotes by ShellQuote. The markers and numbers that the fallback branches print are what the
 * parsers in ProbeAnswer look for, so both sides must change together.
 */
#include "core/remote/RemoteCommands.h"

#include "platform/text/Catalog.h"
#include "core/values/ValueChecks.h"

#include <algorithm>

namespace {

// A host, an address or a port as the remote command may carry it: no
// option, no shell syntax, nothing the quoting would have to save.
bool IsPlainToken(const QString& aText)
{
    // A leading '-' would be read as an option by the tool that gets the value, quoted or not.
    if (aText.isEmpty() || aText.startsWith(u'-') || aText.size() > 255)
        return false;
    for (const QChar c : aText) {
        // Colon, brackets and percent let fe80::1%eth0 pass; a space, a quote or a dollar sign is
        // refused.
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

} // namespace

QString ShellQuote(const QString& aText)
{
    QString quoted = aText;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped one and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString RemoteWakeCommand(const TRelayWake& aWake)
{
    CheckMac(aWake.Mac);
    const QString mac = ShellQuote(aWake.Mac);
    QString rouzel = QStringLiteral("rouzel -silent -mac ") + mac;
    QString wakeonlan = QStringLiteral("wakeonlan");
    QString etherwake;
    // Host and port go to rouzel and wakeonlan; etherwake gets neither. Its -p further down means
    // a password, while wakeonlan's -p is the port.
    if (!aWake.Host.trimmed().isEmpty()) {
        const QString host = ShellQuote(CheckedToken(aWake.Host, QStringLiteral("Host")));
        rouzel += QStringLiteral(" -host ") + host;
        wakeonlan += QStringLiteral(" -i ") + host;
    }
    if (aWake.Port) {
        rouzel += QStringLiteral(" -port ") + QString::number(*aWake.Port);
        wakeonlan += QStringLiteral(" -p ") + QString::number(*aWake.Port);
    }
    // RelayWakeInput also checks the password, so a refused one raises before anything runs.
    const bool password = !RelayWakeInput(aWake).isEmpty();
    // The password comes as the first input line: Rouzel reads it there, the
    // other senders only take it as an argument.
    QString read;
    if (password) {
        rouzel += QStringLiteral(" -password -");
        // Placed only in the etherwake branches, so that the rouzel branch finds the line unread.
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
    // exec replaces the shell, so the first tool found is the only sender and its exit code
    // becomes the script's.
    for (const QString& tool : {QStringLiteral("etherwake"), QStringLiteral("ether-wake")})
        script += QStringLiteral("if command -v %1 >/dev/null 2>&1; then %2exec %1%3; fi; ").arg(tool, read, etherwake);
    script += QStringLiteral("echo '") + QString::fromLatin1(NoSenderMarker) + QStringLiteral("'; exit 3");
    // Repeated packets: only a Rouzel that knows -repeat is given it; an
    // older one and the other senders send their one packet.
    if (aWake.Repeat > 1)
        script = QStringLiteral("if command -v rouzel >/dev/null 2>&1; then case \"$(rouzel --help </dev/null "
                                "2>/dev/null)\" in *-repeat*) exec %1 -repeat %2 -interval %3;; esac; fi; ")
                     .arg(rouzel)
                     .arg(std::clamp(aWake.Repeat, 1, 10))
                     .arg(std::clamp(aWake.IntervalMs, 0, 2000)) +
                 script;
    // A repeat of 25 is cut to 10 and an interval of 5000 to 2000. The help call reads /dev/null,
    // so the password line is left for the sender.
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
    // ping runs first because it makes the kernel fill the neighbour entry that ip then shows.
    // Exit 0 holds even without an echo, so silence reaches the parser as evidence, not as a
    // failed run.
    return QStringLiteral("if command -v rouzel >/dev/null 2>&1; then exec ") + rouzel +
           QStringLiteral("; fi; if command -v ping >/dev/null 2>&1 && command -v ip >/dev/null 2>&1; then "
                          "ping -c 1 -W 1 ") +
           address + QStringLiteral(" >/dev/null 2>&1 && echo '") + QString::fromLatin1(EchoAnsweredMarker) +
           QStringLiteral("'; ip neigh show to ") + address + QStringLiteral("; echo '") +
           QString::fromLatin1(NeighboursShownMarker) + QStringLiteral("'; exit 0; fi; echo '") +
           QString::fromLatin1(NoSenderMarker) + QStringLiteral("'; exit 3");
}

QString RemoteProbeCommand(const QList<TProbeTarget>& aMachines)
{
    if (aMachines.size() == 1)
        return RemoteProbeCommand(aMachines.first().Address, aMachines.first().Mac);
    QString rouzel = QStringLiteral("rouzel -probe");
    // Without Rouzel: every machine's ping and table entry side by side, each
    // printed in one piece after its own number, so that none interleave.
    QString fallback;
    for (qsizetype i = 0; i < aMachines.size(); ++i) {
        const QString address = ShellQuote(CheckedToken(aMachines[i].Address, QStringLiteral("Address")));
        rouzel += u' ' + address;
        if (!aMachines[i].Mac.isEmpty()) {
            CheckMac(aMachines[i].Mac);
            rouzel += u' ' + ShellQuote(aMachines[i].Mac);
        }
        // Each group collects its output in r and prints it with one echo. The arguments are
        // filled in one pass, so a percent sign in an address is not expanded again;
        // ParseProbeAnswers turns i + 1 back into an index.
        fallback += QStringLiteral("{ r=$(ping -c 1 -W 1 %1 >/dev/null 2>&1 && echo '%2'; ip neigh show to %1); "
                                   "echo \"%3%4\n$r\n%5\"; } & ")
                        .arg(address, QString::fromLatin1(EchoAnsweredMarker), QString::fromLatin1(MachineMarker),
                             QString::number(i + 1), QString::fromLatin1(NeighboursShownMarker));
    }
    // wait keeps the shell from exiting before the background groups have printed.
    return QStringLiteral("if command -v rouzel >/dev/null 2>&1; then exec ") + rouzel +
           QStringLiteral("; fi; if command -v ping >/dev/null 2>&1 && command -v ip >/dev/null 2>&1; then ") +
           fallback + QStringLiteral("wait; exit 0; fi; echo '") + QString::fromLatin1(NoSenderMarker) +
           QStringLiteral("'; exit 3");
}
