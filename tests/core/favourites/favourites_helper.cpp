// A separate process for the favourites tests: one that can be killed in the
// middle of a save, run under another locale, or run where the directory is
// read-only.
//
//   favourites_helper save-loop FILE COUNT   saves COUNT favourites again and
//                                            again, each round with other values
//   favourites_helper save FILE NAME=TIME... saves these favourites
//   favourites_helper load FILE              prints name|MAC|start|schedule|time
//   favourites_helper resave FILE            loads, adds "Added", saves, prints the count
//   favourites_helper empty FILE             saves an empty list
//   favourites_helper add DIR PREFIX COUNT   adds COUNT favourites one by one
//                                            through a session, as a window does
//   favourites_helper lock FILE              takes the lock of FILE and prints "locked"
#include "platform/files/FileLock.h"
#include "core/session/WakeSession.h"
#include "core/favourites/uRouzelFavourite.h"
#include "platform/text/TimeText.h"

#include <QStringList>
#include <cstdio>

namespace {

void Print(const QString& aText)
{
    std::fputs(aText.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Every favourite of one round carries the round in its MAC and time, so a
// file that mixes two rounds shows.
QString RoundMac(int aRound)
{
    return QStringLiteral("00:00:00:00:%1:%2")
        .arg((aRound >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(aRound & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

int SaveLoop(const QString& aFile, int aCount)
{
    TRouzelFavouriteList list;
    for (int i = 0; i < aCount; ++i)
        list.Add(std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Machine %1").arg(i, 5, 10, QLatin1Char('0'))));
    Print(QStringLiteral("started"));
    for (int round = 1;; ++round) {
        for (qsizetype i = 0; i < list.Count(); ++i) {
            list[i].SetMAC(RoundMac(round));
            list[i].SetSendOnStart(round % 2 == 1);
            list[i].SetSchedule(TimeToFraction(QTime(0, 0).addSecs(round % 86400)));
        }
        list.SaveToFile(aFile);
    }
}

int Load(const QString& aFile)
{
    TRouzelFavouriteList list;
    int rc = 0;
    try {
        list.LoadFromFile(aFile);
    } catch (const Exception& e) {
        Print(QStringLiteral("error: ") + e.Message());
        rc = 1;
    }
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TRouzelFavouriteItem& f = list[i];
        Print(QStringList{f.Name(), f.MAC(), QString::number(f.SendOnStart()), QString::number(f.SendOnSchedule()),
                          FractionToTime(f.Schedule()).toString(QStringLiteral("HH:mm:ss"))}
                  .join(u'|'));
    }
    return rc;
}

int Save(const QString& aFile, const QStringList& aEntries)
{
    TRouzelFavouriteList list;
    for (const QString& entry : aEntries) {
        const qsizetype eq = entry.lastIndexOf(u'=');
        auto item = std::make_unique<TRouzelFavouriteItem>(entry.left(eq));
        item->SetSendOnSchedule(true);
        item->SetSchedule(TimeToFraction(QTime::fromString(entry.mid(eq + 1), QStringLiteral("HH:mm:ss"))));
        list.Add(std::move(item));
    }
    list.SaveToFile(aFile);
    return 0;
}

int Resave(const QString& aFile, bool aEmpty)
{
    TRouzelFavouriteList list;
    list.LoadFromFile(aFile);
    if (aEmpty)
        list.Clear();
    else
        list.Add(std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Added")));
    int rc = 0;
    try {
        list.SaveToFile(aFile);
    } catch (const Exception& e) {
        Print(QStringLiteral("error: ") + e.Message());
        rc = 1;
    }
    Print(QStringLiteral("count: %1").arg(list.Count()));
    return rc;
}

class TQuietView final : public IWakeView
{
public:
    void ShowMacText(const QString&) override {}
    void ShowOutputText(const QString&) override {}
    void ShowStatusText(const QString&) override {}
};

int AddMany(const QString& aDir, const QString& aPrefix, int aCount)
{
    TQuietView view;
    TWakeSession session(view, aDir);
    session.Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
    Print(QStringLiteral("started"));
    for (int i = 0; i < aCount; ++i) {
        TRouzelFavouriteItem item(QStringLiteral("%1 %2").arg(aPrefix).arg(i, 3, 10, QLatin1Char('0')));
        session.AddFavourite(item);
    }
    Print(QStringLiteral("count: %1").arg(session.Favourites()->Count()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() < 2)
        return 2;
    const QString mode = args.takeFirst();
    const QString file = args.takeFirst();
    try {
        if (mode == u"save-loop" && args.size() == 1)
            return SaveLoop(file, args[0].toInt());
        if (mode == u"load")
            return Load(file);
        if (mode == u"save")
            return Save(file, args);
        if (mode == u"add" && args.size() == 2)
            return AddMany(file, args[0], args[1].toInt());
        if (mode == u"resave" || mode == u"empty")
            return Resave(file, mode == u"empty");
        if (mode == u"lock") {
            const TFileLock lock(file);
            Print(QStringLiteral("locked"));
            return 0;
        }
    } catch (const Exception& e) {
        Print(QStringLiteral("error: ") + e.Message());
        return 1;
    }
    return 2;
}
