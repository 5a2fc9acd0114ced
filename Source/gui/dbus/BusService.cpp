/*
 * Lets other programs on the D-Bus session bus list, search and wake the favourites, through the
 * program's own interface, a GNOME Shell search provider and a KRunner plugin. The three bus
 * objects share one TBusActions, which reaches the session and the machine states through
 * ITrayHost and reports failure by throwing. The bus objects catch what their wake calls throw and
 * turn it into a D-Bus error reply. TBusService sets the objects up before it asks for the service
 * name, and gives the name back before it removes them.
 */
#include "gui/dbus/BusService.h"

#include "core/machines/MachineMonitor.h"
#include "core/session/OtherPrograms.h"
#include "core/session/WakeSession.h"
#include "gui/tray/DesktopNotifier.h"
#include "gui/tray/TrayIcon.h"
#include "platform/system/Log.h"
#include "platform/text/Catalog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <vector>

namespace {

// Callers can tell errors apart by the full name, this prefix plus a word from ErrorName, so
// changing either changes the interface.
const QString ErrorPrefix = QStringLiteral("org.rouzel.Rouzel1.Error.");
// More words than anyone types: a search of more finds nothing.
constexpr qsizetype MaxSearchTerms = 32;

// Another program's request that names nothing known: the window's text.
class EUnknownFavourite : public Exception
{
public:
    using Exception::Exception;
};
// For a request that is understood but cannot be carried out, so that a caller can tell it from a
// failed attempt.
class ENotSupported : public Exception
{
public:
    using Exception::Exception;
};

// The casts look at the type actually thrown, so callers can catch std::exception and still get a
// precise name. Whatever is none of the three becomes "Failed".
QString ErrorName(const std::exception& aError)
{
    if (dynamic_cast<const EInvalidRequest*>(&aError))
        return ErrorPrefix + QStringLiteral("InvalidArgs");
    if (dynamic_cast<const EUnknownFavourite*>(&aError))
        return ErrorPrefix + QStringLiteral("UnknownFavourite");
    if (dynamic_cast<const ENotSupported*>(&aError))
        return ErrorPrefix + QStringLiteral("NotSupported");
    return ErrorPrefix + QStringLiteral("Failed");
}

QString ErrorText(const std::exception& aError)
{
    // The program's own exceptions carry their text as a QString; others, such as those of the
    // standard library, only have what().
    if (const auto* own = dynamic_cast<const Exception*>(&aError))
        return MessageWithFullStop(own->Message().trimmed());
    return QString::fromLocal8Bit(aError.what());
}

// The matches of one search, within what a request may hold.
QList<TFavouriteMatch> Search(ITrayHost& aHost, const QStringList& aTerms)
{
    const TRouzelFavouriteList* favourites = aHost.Session().Favourites();
    // No list and too many terms both count as no match, not as an error: 32 terms are searched,
    // 33 give an empty result.
    if (!favourites || aTerms.size() > MaxSearchTerms)
        return {};
    return SearchFavourites(*favourites, aTerms);
}

const QString IconName = QStringLiteral("org.rouzel.Rouzel");

} // namespace

// The order and types of the fields form the D-Bus signature that callers see. A field added or
// moved here must be added or moved in operator>> too.
QDBusArgument& operator<<(QDBusArgument& aArgument, const TBusFavourite& aValue)
{
    aArgument.beginStructure();
    aArgument << aValue.Name << aValue.Mac << aValue.Address << aValue.State;
    aArgument.endStructure();
    return aArgument;
}

// Reads in the order of writing. Two fields of the same type that were swapped here would change
// places without any error.
const QDBusArgument& operator>>(const QDBusArgument& aArgument, TBusFavourite& aValue)
{
    aArgument.beginStructure();
    aArgument >> aValue.Name >> aValue.Mac >> aValue.Address >> aValue.State;
    aArgument.endStructure();
    return aArgument;
}

QDBusArgument& operator<<(QDBusArgument& aArgument, const TKRunnerAction& aValue)
{
    aArgument.beginStructure();
    aArgument << aValue.Id << aValue.Text << aValue.Icon;
    aArgument.endStructure();
    return aArgument;
}

const QDBusArgument& operator>>(const QDBusArgument& aArgument, TKRunnerAction& aValue)
{
    aArgument.beginStructure();
    aArgument >> aValue.Id >> aValue.Text >> aValue.Icon;
    aArgument.endStructure();
    return aArgument;
}

QDBusArgument& operator<<(QDBusArgument& aArgument, const TKRunnerMatch& aValue)
{
    aArgument.beginStructure();
    // Properties is a map, so a further key beside "subtext" needs no change to the structure.
    aArgument << aValue.Id << aValue.Text << aValue.Icon << aValue.Type << aValue.Relevance << aValue.Properties;
    aArgument.endStructure();
    return aArgument;
}

const QDBusArgument& operator>>(const QDBusArgument& aArgument, TKRunnerMatch& aValue)
{
    aArgument.beginStructure();
    aArgument >> aValue.Id >> aValue.Text >> aValue.Icon >> aValue.Type >> aValue.Relevance >> aValue.Properties;
    aArgument.endStructure();
    return aArgument;
}

// --- what every object does

TRouzelFavouriteItem TBusActions::Favourite(const QString& aName) const
{
    // The text comes from another program, so it is checked before it is used for a lookup or put
    // into a message.
    CheckRequestText(aName);
    const TWakeSession& session = FHost.Session();
    const TRouzelFavouriteList* favourites = session.Favourites();
    // A missing list gives -1 as well, so it is answered like an unknown name.
    const qsizetype index = favourites ? favourites->IndexOfExactName(aName) : -1;
    if (index < 0)
        throw EUnknownFavourite(
            gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aName, session.FavouritesFileName()));
    // A copy: a reload during the send must not pull it away.
    return (*favourites)[index];
}

void TBusActions::WakeFavourite(const TRouzelFavouriteItem& aItem)
{
    TWakeSession& session = FHost.Session();
    // WakeUp tells failure by its result and leaves the reasons in SendErrors. The last reason
    // becomes the exception's text, which is how it reaches the caller on the bus.
    if (!session.WakeUp(aItem.MAC(), &aItem))
        throw Exception(session.SendErrors().isEmpty() ? QString() : session.SendErrors().back());
}

void TBusActions::Wake(const QString& aNameOrMac)
{
    CheckRequestText(aNameOrMac);
    const TRouzelFavouriteList* favourites = FHost.Session().Favourites();
    // Names are tried before MACs, so a favourite whose name happens to be 17 characters long is
    // still found by it.
    if (favourites && favourites->IndexOfExactName(aNameOrMac) >= 0) {
        WakeFavourite(Favourite(aNameOrMac));
        return;
    }
    // A MAC is 17 characters: anything else was meant as a name.
    if (aNameOrMac.size() != 17)
        Favourite(aNameOrMac); // raises the window's text for an unknown name
    // What gets here is 17 characters long and names no favourite. It is sent without an item, so
    // WakeUp has only the MAC text to go by.
    TWakeSession& session = FHost.Session();
    if (!session.WakeUp(aNameOrMac))
        throw Exception(session.SendErrors().isEmpty() ? QString() : session.SendErrors().back());
}

void TBusActions::WakeGroup(const QString& aGroup)
{
    CheckRequestText(aGroup);
    // Members are copied out before the first send, so the sending loop does not depend on the
    // list staying as it is.
    std::vector<TRouzelFavouriteItem> members;
    if (const TRouzelFavouriteList* favourites = FHost.Session().Favourites())
        for (qsizetype i = 0; i < favourites->Count(); ++i)
            if ((*favourites)[i].IsInGroup(aGroup))
                members.push_back((*favourites)[i]);
    // A blank group is refused whatever IsInGroup makes of it, so an empty text cannot wake
    // machines that have no group.
    if (aGroup.trimmed().isEmpty() || members.empty())
        throw EUnknownFavourite(gettext(QStringLiteral("No favourite is in the group \"%1\".")).arg(aGroup));
    // Every member gets its packet; the first failure is the answer.
    QString failure;
    // If the second of three members fails with a message, the third is still sent, and then the
    // second's message is thrown.
    for (const TRouzelFavouriteItem& item : members) {
        try {
            WakeFavourite(item);
        } catch (const Exception& e) {
            if (failure.isEmpty())
                failure = e.Message();
        }
    }
    if (!failure.isEmpty())
        throw Exception(failure);
}

void TBusActions::Shutdown(const QString& aName)
{
    const TRouzelFavouriteItem item = Favourite(aName);
    // Its result is not used: it can stop the request only by throwing, and it has to do so before
    // the session is asked to send.
    TWakeSession::CheckShutDown(item);
    TWakeSession& session = FHost.Session();
    if (!session.ShutDown(item))
        throw Exception(session.SendErrors().isEmpty() ? QString() : session.SendErrors().back());
}

TBusFavourites TBusActions::List() const
{
    TBusFavourites list;
    const TRouzelFavouriteList* favourites = FHost.Session().Favourites();
    // Without a list the caller gets an empty answer, not an error.
    if (!favourites)
        return list;
    const TMachineStates& states = FHost.Monitor().States();
    for (qsizetype i = 0; i < favourites->Count(); ++i) {
        const TRouzelFavouriteItem& item = (*favourites)[i];
        // The values fill TBusFavourite by position, so they have to follow the order of its
        // fields.
        list.append({item.Name(), item.MAC(), item.Address().trimmed(), StateWordOf(item, states)});
    }
    return list;
}

QString TBusActions::State(const QString& aName) const
{
    // Favourite throws for an unknown name, so the caller gets an error and not an empty state.
    return StateWordOf(Favourite(aName), FHost.Monitor().States());
}

// Unlike State, this does not throw for an unknown name. It gives the tooltip of a recorded state,
// else the favourite's MAC, else an empty text, which suits the second line of a search result.
QString TBusActions::StateText(const QString& aName) const
{
    const TStateRecord* record = FHost.Monitor().States().State(aName);
    if (record)
        return TMachineStates::ToolTip(*record);
    const TRouzelFavouriteList* favourites = FHost.Session().Favourites();
    const qsizetype index = favourites ? favourites->IndexOfExactName(aName) : -1;
    return index < 0 ? QString() : (*favourites)[index].MAC();
}

void TBusActions::ShowWindow()
{
    FHost.ShowFromTray();
}

// --- org.rouzel.Rouzel1

TRouzelBusObject::TRouzelBusObject(TBusActions& aActions, QObject* aParent) : QObject(aParent), FActions(aActions) {}

template <typename TCall> void TRouzelBusObject::Answer(TCall&& aCall)
{
    // Exceptions have to end here, because Qt does not carry them from a slot through its event
    // loop.
    try {
        aCall();
    } catch (const std::exception& e) {
        // Only a call that came over the bus has someone to answer.
        if (calledFromDBus())
            sendErrorReply(ErrorName(e), ErrorText(e));
    }
}

void TRouzelBusObject::Wake(const QString& name_or_mac)
{
    Answer([&] { FActions.Wake(name_or_mac); });
}

void TRouzelBusObject::WakeGroup(const QString& group)
{
    Answer([&] { FActions.WakeGroup(group); });
}

void TRouzelBusObject::Shutdown(const QString& name)
{
    Answer([&] { FActions.Shutdown(name); });
}

void TRouzelBusObject::Sleep(const QString& name)
{
    // A known name ends in NotSupported and an unknown one in UnknownFavourite; nothing is sent in
    // either case.
    Answer([&] {
        FActions.State(name); // an unknown favourite is told as such
        throw ENotSupported(gettext(QStringLiteral("Rouzel cannot put a machine to sleep yet.")));
    });
}

TBusFavourites TRouzelBusObject::ListFavourites()
{
    TBusFavourites list;
    // If the call fails, the empty list returned below does not reach the caller, as
    // sendErrorReply has already answered.
    Answer([&] { list = FActions.List(); });
    return list;
}

QString TRouzelBusObject::State(const QString& name)
{
    QString state;
    Answer([&] { state = FActions.State(name); });
    return state;
}

// --- org.gnome.Shell.SearchProvider2

TSearchProvider::TSearchProvider(TBusActions& aActions, ITrayHost& aHost, QObject* aParent)
    : QObject(aParent), FActions(aActions), FHost(aHost)
{
}

// The favourite's name serves as the result's identifier. The shell hands it back to the other
// methods, so they can look it up without any stored search.
QStringList TSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    QStringList names;
    for (const TFavouriteMatch& match : Search(FHost, terms))
        names.append(match.Name);
    return names;
}

QStringList TSearchProvider::GetSubsearchResultSet(const QStringList& previous_results, const QStringList& terms)
{
    // The list may have changed since: searched again, kept to the earlier results.
    QStringList names;
    // With earlier results A and B and a new search finding B and C, only B is left. The order is
    // that of the new search.
    for (const TFavouriteMatch& match : Search(FHost, terms))
        if (previous_results.contains(match.Name))
            names.append(match.Name);
    return names;
}

TResultMetas TSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    TResultMetas metas;
    const TRouzelFavouriteList* favourites = FHost.Session().Favourites();
    for (const QString& name : identifiers) {
        // The shell may still hold names that have since gone. They are left out without an error,
        // so the answer can be shorter than the request. The length is tested first, which spares
        // an overlong text the lookup.
        if (!favourites || name.size() > MaxRequestChars || favourites->IndexOfExactName(name) < 0)
            continue;
        QVariantMap meta;
        meta.insert(QStringLiteral("id"), name);
        meta.insert(QStringLiteral("name"), SearchResultTitle(name));
        meta.insert(QStringLiteral("description"), FActions.StateText(name));
        // GNOME takes an icon here in its text form; a plain name is looked up in the icon theme.
        meta.insert(QStringLiteral("gicon"), IconName);
        metas.append(meta);
        // Counts the entries made, so skipped names do not use up the limit.
        if (metas.size() >= MaxSearchMatches)
            break;
    }
    return metas;
}

void TSearchProvider::ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp)
{
    // The terms and the time are part of GNOME's interface and must stay in the signature, though
    // the identifier alone decides what is woken.
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    try {
        FActions.Wake(identifier);
    } catch (const std::exception& e) {
        if (calledFromDBus())
            sendErrorReply(ErrorName(e), ErrorText(e));
    }
}

void TSearchProvider::LaunchSearch(const QStringList& terms, uint timestamp)
{
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    // The terms are not passed on: the window opens without a search in it.
    FActions.ShowWindow();
}

// --- org.kde.krunner1

TKRunnerPlugin::TKRunnerPlugin(TBusActions& aActions, ITrayHost& aHost, QObject* aParent)
    : QObject(aParent), FActions(aActions), FHost(aHost)
{
}

TKRunnerActions TKRunnerPlugin::Actions()
{
    // No extra actions are offered beside a match, which is why Run can ignore its actionId.
    return {};
}

TKRunnerMatches TKRunnerPlugin::Match(const QString& query)
{
    TKRunnerMatches matches;
    const TRouzelFavouriteList* favourites = FHost.Session().Favourites();
    if (!favourites)
        return matches;
    for (const TFavouriteMatch& match : SearchFavourites(*favourites, query)) {
        TKRunnerMatch one;
        // KRunner gives this Id back to Run, which wakes by it, so it has to be the exact name and
        // not the title shown.
        one.Id = match.Name;
        one.Text = SearchResultTitle(match.Name);
        one.Icon = IconName;
        // KRunner's kinds: 100 an exact match, 30 a possible one.
        one.Type = match.Relevance >= 1 ? 100 : 30;
        // Passed on as found, so matches of the same kind can still be ranked against each other.
        one.Relevance = match.Relevance;
        one.Properties.insert(QStringLiteral("subtext"), FActions.StateText(match.Name));
        matches.append(one);
    }
    return matches;
}

void TKRunnerPlugin::Run(const QString& matchId, const QString& actionId)
{
    Q_UNUSED(actionId);
    try {
        FActions.Wake(matchId);
    } catch (const std::exception& e) {
        if (calledFromDBus())
            sendErrorReply(ErrorName(e), ErrorText(e));
    }
}

// --- the service

TBusService::TBusService(ITrayHost& aHost, QObject* aParent)
    : QObject(aParent), FActions(aHost), FObject(new TRouzelBusObject(FActions, this)),
      FSearch(new TSearchProvider(FActions, aHost, this)), FKRunner(new TKRunnerPlugin(FActions, aHost, this))
{
    // Qt can only marshal types it has been told of, so this comes before Register exports the
    // objects. A list type needs its own registration besides that of its element.
    qDBusRegisterMetaType<TBusFavourite>();
    qDBusRegisterMetaType<TBusFavourites>();
    qDBusRegisterMetaType<TKRunnerAction>();
    qDBusRegisterMetaType<TKRunnerActions>();
    qDBusRegisterMetaType<TKRunnerMatch>();
    qDBusRegisterMetaType<TKRunnerMatches>();
    qDBusRegisterMetaType<TResultMetas>();
    TMachineStates& states = aHost.Monitor().States();
    // FObject is the context, so the connection ends with it. aHost is captured by reference and
    // has to outlive this service.
    connect(&states, &TMachineStates::StateChanged, FObject, [this, &aHost](const QString& aName) {
        const TStateRecord* record = aHost.Monitor().States().State(aName);
        // When the machine has no record any more, the signal still goes out, with an empty state.
        emit FObject->StateChanged(aName, record ? StateWord(record->State) : QString());
    });
    // The result is not needed: without a bus the program runs on, and Register can be called
    // again later.
    Register();
}

TBusService::~TBusService()
{
    if (!FObjectsUp)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name goes first, so that no new call is sent to it while its objects are being removed.
    // FRegistered is also true while waiting in line, and then this gives up the place.
    if (FRegistered)
        bus.unregisterService(QLatin1String(BusServiceName));
    for (const char* path : {BusObjectPath, BusSearchProviderPath, BusKRunnerPath})
        bus.unregisterObject(QLatin1String(path));
}

bool TBusService::Register()
{
    // Makes repeated calls harmless: once registered, the answer is true at once and nothing is
    // asked of the bus.
    if (FRegistered || !SessionBusKnown())
        return FRegistered;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Exports only slots and signals marked as scriptable; other slots of the objects stay out of
    // reach of the bus.
    const auto options = QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals;
    // If an earlier call got the objects up but not the name, only the name is asked for again.
    if (!FObjectsUp) {
        FObjectsUp = bus.registerObject(QLatin1String(BusObjectPath), FObject, options) &&
                     bus.registerObject(QLatin1String(BusSearchProviderPath), FSearch, options) &&
                     bus.registerObject(QLatin1String(BusKRunnerPath), FKRunner, options);
        if (!FObjectsUp)
            return false;
    }
    // The objects are there before the name: a call the bus held for the
    // name's owner finds them. Where another Rouzel (on another settings
    // folder, or a second window) has the name, this one waits in line and
    // gets it when that one ends; the name is never taken away.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QLatin1String(BusServiceName), QDBusConnectionInterface::QueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // A place in the queue counts as registered, since the bus hands over the name by itself
    // later. Validity is tested first, because an error reply has no value to compare.
    FRegistered = reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceNotRegistered;
    if (!FRegistered)
        qCInfo(RouzelLog).noquote() << QStringLiteral("%1: %2").arg(QLatin1String(BusServiceName),
                                                                    reply.error().message());
    return FRegistered;
}
