#pragma once

#include "platform/system/Exception.h"

#include <QByteArray>
#include <QString>

// A relay or a shutdown that could not be carried out; the message names
// the destination and ssh's own reason.
class ERelayException : public Exception
{
public:
    using Exception::Exception;
};

// What one remote command gave back.
struct TRemoteResult
{
    bool Started = false; // the client could be run at all
    bool TimedOut = false;
    int ExitCode = -1;
    QByteArray Out;
    QString Reason; // the client's last line on standard error, or why it did not start
    // The client's standard error, at most ErrorLimit bytes of it.
    QByteArray Errors = QByteArray();
    // The remote shell began the command: the login is through.
    bool LoggedIn = false;
    // The command's own exit status as the remote shell reported it before
    // the session ended; -1 when it did not get that far.
    int CommandExit = -1;
    // More output came than any answer can be; the run was ended.
    bool Flooded = false;
    bool Cancelled = false;
};

// Runs one command on another machine. The session, the probes and the
// shutdown use it; the tests hand in a fake. Run may be called from any
// thread, several at once.
class IRemoteRunner
{
public:
    virtual ~IRemoteRunner() = default;
    // aCommand is the one command for the remote shell; aInput, one line at
    // most, is what it reads on its standard input (a secret that must not
    // show in an argument list). aShared: through the connection kept open
    // for aDestination (made by the first such run).
    virtual TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared,
                              const QByteArray& aInput) = 0;
    // From another thread: the runs begun before end soon, as cancelled.
    virtual void Cancel() {}
};
