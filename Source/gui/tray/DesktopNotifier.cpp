#include "gui/tray/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

// Without an address Qt's D-Bus library may launch a bus of its own (X11
// autolaunch); a program without a session bus should not start one.
bool SessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void TDesktopNotifier::Notify(const QString& aSummary, const QString& aBody)
{
    if (!SessionBusKnown())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString id = QStringLiteral("org.rouzel.Rouzel");
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), id);
    call << QStringLiteral("Rouzel") << uint(0) << id << aSummary << aBody << QStringList() << hints << qint32(-1);
    // The answer (an id, or an error without a service) is of no use here.
    bus.send(call);
}
