// Calls org.rouzel.Rouzel1.Wake with a name of the given length, which no
// command line can carry; prints the error's name, or "ok" for a reply.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const QString name(QString::fromLatin1(argv[1]).toLongLong(), u'x');
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.rouzel.Rouzel"), QStringLiteral("/org/rouzel/Rouzel"),
                                       QStringLiteral("org.rouzel.Rouzel1"), QStringLiteral("Wake"));
    call << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        std::printf("%s\n", qPrintable(reply.errorName()));
    else
        std::printf("ok\n");
    return 0;
}
