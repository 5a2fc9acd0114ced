#pragma once

#include "core/favourites/uRouzelFavourite.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class ITrayHost;

// Other programs reach a running Rouzel over the session bus, never the
// system bus: only the user's own programs can call it. One name, three
// objects: Rouzel's own interface, a GNOME Shell search provider and a
// KRunner plugin, all doing what the window does with its texts.
inline constexpr char BusServiceName[] = "org.rouzel.Rouzel";
inline constexpr char BusObjectPath[] = "/org/rouzel/Rouzel";
inline constexpr char BusSearchProviderPath[] = "/org/rouzel/Rouzel/SearchProvider";
inline constexpr char BusKRunnerPath[] = "/org/rouzel/Rouzel/KRunner";

// A favourite as ListFavourites gives it: (name, MAC, address, state).
struct TBusFavourite
{
    QString Name;
    QString Mac;
    QString Address;
    QString State;
};
// KRunner's action (id, text, icon) and match (id, text, icon, type,
// relevance, properties).
struct TKRunnerAction
{
    QString Id;
    QString Text;
    QString Icon;
};
struct TKRunnerMatch
{
    QString Id;
    QString Text;
    QString Icon;
    int Type = 0;
    double Relevance = 0;
    QVariantMap Properties;
};
using TBusFavourites = QList<TBusFavourite>;
using TKRunnerActions = QList<TKRunnerAction>;
using TKRunnerMatches = QList<TKRunnerMatch>;
using TResultMetas = QList<QVariantMap>;
Q_DECLARE_METATYPE(TBusFavourite)
Q_DECLARE_METATYPE(TKRunnerAction)
Q_DECLARE_METATYPE(TKRunnerMatch)

QDBusArgument& operator<<(QDBusArgument& aArgument, const TBusFavourite& aValue);
const QDBusArgument& operator>>(const QDBusArgument& aArgument, TBusFavourite& aValue);
QDBusArgument& operator<<(QDBusArgument& aArgument, const TKRunnerAction& aValue);
const QDBusArgument& operator>>(const QDBusArgument& aArgument, TKRunnerAction& aValue);
QDBusArgument& operator<<(QDBusArgument& aArgument, const TKRunnerMatch& aValue);
const QDBusArgument& operator>>(const QDBusArgument& aArgument, TKRunnerMatch& aValue);

// What every object does, over the window's session and monitor. Each
// raises an Exception with the window's text when it cannot.
class TBusActions
{
public:
    explicit TBusActions(ITrayHost& aHost) : FHost(aHost) {}

    // A favourite named exactly so, else a MAC text: the wake the window
    // would make of it.
    void Wake(const QString& aNameOrMac);
    void WakeGroup(const QString& aGroup);
    void Shutdown(const QString& aName);
    TBusFavourites List() const;
    QString State(const QString& aName) const;
    // The state in words, as the window's tooltip has it; the MAC without an address.
    QString StateText(const QString& aName) const;
    void ShowWindow();

private:
    // The copy of the favourite named exactly aName; raises when there is none.
    TRouzelFavouriteItem Favourite(const QString& aName) const;
    void WakeFavourite(const TRouzelFavouriteItem& aItem);

    ITrayHost& FHost;
};

// org.rouzel.Rouzel1: Wake, WakeGroup, Shutdown, Sleep, ListFavourites,
// State and the signal StateChanged.
class TRouzelBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.rouzel.Rouzel1")

public:
    TRouzelBusObject(TBusActions& aActions, QObject* aParent);

public slots:
    Q_SCRIPTABLE void Wake(const QString& name_or_mac);
    Q_SCRIPTABLE void WakeGroup(const QString& group);
    Q_SCRIPTABLE void Shutdown(const QString& name);
    Q_SCRIPTABLE void Sleep(const QString& name);
    Q_SCRIPTABLE TBusFavourites ListFavourites();
    Q_SCRIPTABLE QString State(const QString& name);

signals:
    Q_SCRIPTABLE void StateChanged(const QString& name, const QString& state);

private:
    // Runs aCall; an exception becomes the call's D-Bus error.
    template <typename TCall> void Answer(TCall&& aCall);
    TBusActions& FActions;
};

// org.gnome.Shell.SearchProvider2: results are favourite names.
class TSearchProvider : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    TSearchProvider(TBusActions& aActions, ITrayHost& aHost, QObject* aParent);

public slots:
    Q_SCRIPTABLE QStringList GetInitialResultSet(const QStringList& terms);
    Q_SCRIPTABLE QStringList GetSubsearchResultSet(const QStringList& previous_results, const QStringList& terms);
    Q_SCRIPTABLE TResultMetas GetResultMetas(const QStringList& identifiers);
    Q_SCRIPTABLE void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    Q_SCRIPTABLE void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    TBusActions& FActions;
    ITrayHost& FHost;
};

// org.kde.krunner1: a match's id is the favourite's name.
class TKRunnerPlugin : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")

public:
    TKRunnerPlugin(TBusActions& aActions, ITrayHost& aHost, QObject* aParent);

public slots:
    Q_SCRIPTABLE TKRunnerActions Actions();
    Q_SCRIPTABLE TKRunnerMatches Match(const QString& query);
    Q_SCRIPTABLE void Run(const QString& matchId, const QString& actionId);

private:
    TBusActions& FActions;
    ITrayHost& FHost;
};

// The three objects and the name on the session bus, while the program runs.
class TBusService : public QObject
{
    Q_OBJECT

public:
    explicit TBusService(ITrayHost& aHost, QObject* aParent = nullptr);
    ~TBusService() override;

    // Serves the objects and asks for the name; where another program holds
    // it, waits in line for it rather than take it. False without a bus.
    bool Register();
    bool Registered() const { return FRegistered; }

private:
    TBusActions FActions;
    TRouzelBusObject* FObject;
    TSearchProvider* FSearch;
    TKRunnerPlugin* FKRunner;
    bool FObjectsUp = false;
    bool FRegistered = false;
};
