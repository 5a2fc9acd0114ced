// A separate process for the settings tests: one of two that change one
// settings file at the same time.
//
//   settings_helper commit FILE host|port COUNT   commits its key COUNT times,
//       each time a new value, and checks before each that the file still
//       holds the value it wrote last: the other process writes only its own
//       key, so any other value there is an update lost.
#include "core/settings/uConfig.h"

#include <QStringList>
#include <cstdio>

namespace {

int CommitLoop(const QString& aFile, bool aHost, int aCount)
{
    TConfig config(aFile);
    QString last = aHost ? config.Host() : QString::number(config.Port());
    for (int i = 1; i <= aCount; ++i) {
        const TConfig now(aFile);
        const QString there = aHost ? now.Host() : QString::number(now.Port());
        if (there != last) {
            std::printf("lost: round %d found %s where it wrote %s\n", i, qPrintable(there), qPrintable(last));
            return 1;
        }
        TConfig values(config);
        if (aHost) {
            last = QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256);
            values.SetHost(last);
        } else {
            last = QString::number(1000 + i);
            values.SetPort(quint16(1000 + i));
        }
        config.Commit(values, aHost ? TConfig::KeyHost : TConfig::KeyPort);
    }
    std::printf("done\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() != 4 || args[0] != u"commit")
        return 2;
    try {
        return CommitLoop(args[1], args[2] == u"host", args[3].toInt());
    } catch (const Exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}
