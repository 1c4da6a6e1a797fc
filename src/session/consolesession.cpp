/*
 * Owns the console's domain state (debug log, bridge link, database session, source list, inbound
 * handlers and refresh cycle) and routes data between them. The constructor forwards the inbound
 * handlers' signals as the session's own, feeds database state into the link and sends link
 * messages to handleMainMessage and handleTickMessage. The expected order of use is configure,
 * openDatabase, login, loadModel, then startAfterLogin; reload runs these steps again for a new
 * manager. Templates, dealing groups and sources are shared by every loader and alert handler, and
 * the inbound index is invalidated whenever sources or orders come or go, so it is rebuilt before
 * its next use.
 */
#include "session/consolesession.h"

#include "database/dbconfig.h"
#include "database/dbquery.h"
#include "database/groupserverstore.h"
#include "database/rulestore.h"
#include "database/dbsession.h"
#include "database/depositstore.h"
#include "database/groupbridgestore.h"
#include "database/shablonstore.h"
#include "database/sourcestore.h"
#include "session/startuploader.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/refreshcycle.h"
#include "model/rules.h"
#include "model/shablon.h"
#include "foundation/paramlist.h"
#include "foundation/secretstore.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/inbound.h"
#include "link/wirerecords.h"
#include "model/inboundindex.h"
#include "model/symbol.h"
#include "model/user.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

// Members are initialised in their declaration order in the header, and that order matters:
// m_debugLog exists before m_link receives it, and m_sources exists before m_inbound and
// m_refreshCycle keep references to it. Reordering the members would hand them objects that are
// not yet built.
ConsoleSession::ConsoleSession(QObject *parent)
    : QObject(parent), m_debugLog(new DebugLog(this)), m_link(new BridgeLink(m_debugLog, this)),
      m_db(new DbSession(DbConfig(), this)), m_secrets(std::make_unique<KeychainSecretStore>()),
      m_sources(new SourceList(this)), m_inbound(new InboundHandlers(*m_sources, m_debugLog, this)),
      m_refreshCycle(new RefreshCycle(*m_sources, this))
{
    // The viewer is set here from the manager as it stands before any login; login, the rights
    // alerts and the rights saves refresh it later.
    m_inbound->setDatabase(m_db);
    updateInboundViewer();
    // These signals are re-emitted unchanged, so views connect to the session alone and never to
    // InboundHandlers.
    connect(m_inbound, &InboundHandlers::accountsChanged, this, &ConsoleSession::accountsChanged);
    connect(m_inbound, &InboundHandlers::accountRowChanged, this,
            &ConsoleSession::accountRowChanged);
    connect(m_inbound, &InboundHandlers::serverErrorLogged, this,
            &ConsoleSession::serverErrorLogged);
    connect(m_inbound, &InboundHandlers::serverLogLineQueued, this,
            &ConsoleSession::serverLogLineQueued);
    connect(m_inbound, &InboundHandlers::dealingGroupAccountsChanged, this,
            &ConsoleSession::dealingGroupAccountsChanged);
    connect(m_inbound, &InboundHandlers::accountRiskReceived, this,
            &ConsoleSession::accountRiskReceived);
    connect(m_inbound, &InboundHandlers::clearingPanelStale, this,
            &ConsoleSession::clearingPanelStale);
    connect(m_inbound, &InboundHandlers::clearingOrderRemoved, this,
            &ConsoleSession::clearingOrderRemoved);
    connect(m_inbound, &InboundHandlers::lastPriceChanged, this, &ConsoleSession::lastPriceChanged);
    connect(m_inbound, &InboundHandlers::tickHistoryReceived, this,
            &ConsoleSession::tickHistoryReceived);
    connect(m_inbound, &InboundHandlers::tickHistoryFailed, this,
            &ConsoleSession::tickHistoryFailed);
    // Group MT4 rows and config rows are not forwarded directly: applyGroupMT4Row and
    // applyConfigRow update the lists first and then re-emit them.
    connect(m_inbound, &InboundHandlers::groupMT4RowChanged, this,
            &ConsoleSession::applyGroupMT4Row);
    connect(m_inbound, &InboundHandlers::configRowChanged, this, &ConsoleSession::applyConfigRow);
    connect(m_sources, &SourceList::lampChanged, this, &ConsoleSession::sourceLampChanged);
    // The database is checked on the link timer's cadence; its state drives the status label.
    connect(m_link, &BridgeLink::databaseCheckDue, m_db, &DbSession::watchdogTick);
    connect(m_db, &DbSession::divCountChanged, m_link, &BridgeLink::setDIV_COUNT);
    connect(m_db, &DbSession::connected, m_link, [this] { m_link->SetStatusConnect(4); });
    connect(m_db, &DbSession::disconnected, m_link, [this] { m_link->SetStatusConnect(5); });
    connect(m_db, &DbSession::mainLog, m_debugLog, &DebugLog::CreateLog);
    connect(m_db, &DbSession::managerRightsChanged, this, &ConsoleSession::onManagerRightsAlert);
    connect(m_db, &DbSession::sourceChanged, this, &ConsoleSession::onSourceAlert);

    m_link->setMainHandler([this](const LinkMessage &m) { return handleMainMessage(m); });
    m_link->setTickHandler([this](const LinkMessage &m) { return handleTickMessage(m); });
    connect(m_link, &BridgeLink::mainLinkConnected, this, &ConsoleSession::onMainLinkConnected);
    connect(m_link, &BridgeLink::mainLinkLost, this, &ConsoleSession::onMainLinkLost);
    connect(m_link, &BridgeLink::lampTick, this, &ConsoleSession::onLampTick);
    // The cycle runs from construction on, with no model yet; loadModel stops it for the length of
    // a load and restarts it afterwards.
    m_refreshCycle->start();
}

ConsoleSession::~ConsoleSession()
{
    // Sources go first: accounts and orders refer to the groups and templates only by key.
    freeModel();
}

// Call this before openDatabase, because the database session takes its settings here. The host
// from the parsed config lines is replaced by config.databaseAddress, and the mail settings come
// from the same lines.
void ConsoleSession::configure(const StartConfig &config)
{
    m_config = config;
    m_link->setAddress(config.bridgeAddress);
    m_link->setPorts(config.mainPort, config.tickPort);
    m_debugLog->setEchoToStderr(config.verbose);
    DbConfig db = ParseDbConfig(config.configLines);
    db.host = config.databaseAddress;
    m_db->setConfig(db);
    m_mail = ParseMailConfig(config.configLines);
}

void ConsoleSession::start()
{
    m_link->start();
}

// The links and alerts stop before the model is freed, so no message or alert reaches sources that
// are being destroyed; the database closes last.
void ConsoleSession::shutdown()
{
    stopLinkAndAlerts();
    freeModel();
    m_db->close();
}

// Clearing m_started lets the next startAfterLogin switch alerts and the link on again.
void ConsoleSession::stopLinkAndAlerts()
{
    m_link->shutdown();
    m_db->stopAlerts();
    m_started = false;
}

// Adapts a caption-only callback into an observer that never asks to stop. It gets every caption,
// including the "Loading orders N" row reports, and an empty function is accepted.
bool ConsoleSession::loadModel(const std::function<void(const QString &)> &caption)
{
    return loadModel(LoadObserver([&caption](const LoadProgress &progress) {
        if (caption)
            caption(progress.caption);
        return true;
    }));
}

// Returns false at once when nobody is logged in or a load is already running, for example one
// started again from inside an observer callback.
bool ConsoleSession::loadModel(const LoadObserver &observer)
{
    if (!isLoggedIn() || m_loading)
        return false;
    constexpr int Steps = 8;
    // There are eight steps: templates, groups, sources, accounts, prices, orders, history and
    // scalper. Row reports keep the step number; for example, every orders report carries step 6
    // of 8.
    int step = 0;
    bool stopped = false;
    // False once the observer asked to stop; every later step is skipped.
    const auto show = [&](const QString &text, bool nextStep = true, int rows = 0) {
        if (nextStep)
            ++step;
        if (!stopped && observer)
            stopped = !observer(LoadProgress{text, step, Steps, rows});
        return !stopped;
    };
    // The refresh cycle reads the model; it waits for the end of the load.
    const bool cycleWasActive = m_refreshCycle->isActive();
    m_refreshCycle->stop();
    m_loading = true;
    // Replaces any previous model, announcing each removal first. A part whose read fails below
    // therefore stays empty.
    freeModel();
    DbSession &db = *m_db;

    if (show(QStringLiteral("Loading shablon"))) {
        if (auto templates = LoadListShablonBridge(db))
            m_templates = std::move(*templates);
    }
    if (show(QStringLiteral("Loading  group"))) {
        if (auto groups = LoadListGroupBridge(db))
            m_dealingGroups = std::move(*groups);
    }
    if (show(QStringLiteral("Loading  source"))) {
        LoadSources(db, [this](std::unique_ptr<TSource> source) {
            return addSource(std::move(source));
        });
    }
    if (show(QStringLiteral("Loading user"))) {
        LoadAccounts(db, *m_sources);
        LoadDeposite(db, *m_sources);
        AddEmptyAccounts(*m_sources);
    }
    if (show(QStringLiteral("Loading price")))
        LoadLastPrices(db, *m_sources);
    if (show(QStringLiteral("Loading orders"))) {
        // show's result is passed back to LoadOpenOrders, so it learns from each row report
        // whether the observer still wants the load.
        LoadOpenOrders(db, *m_sources, [&show](int rows) {
            return show(QStringLiteral("Loading orders ") + QString::number(rows), false, rows);
        });
    }
    if (show(QStringLiteral("Loading history orders "))) {
        // Resets the history count first; RestoreHistList reads three days and updates
        // m_countDayHist through its reference.
        m_countDayHist = 0;
        ::RestoreHistList(db, *m_sources, 3, m_countDayHist, TodayUnix());
        // These are three separate passes over all sources, so each step is finished on every
        // source before the next step starts on any; merging the loops would change that order.
        for (const auto &source : ListSource())
            InitListCompareOrder(db, *source);
        for (const auto &source : ListSource())
            source->Init_CL_Order();
        for (const auto &source : ListSource())
            source->CreateControlUser_QOR_FIX();
    }
    if (show(QStringLiteral("Search scalper"))) {
        namespace N = SettingName;
        const FlagSettings flags = FlagSettings::FromLocalSettings();
        // The scalper look-back comes from local settings, falling back to its default, and the
        // equity ratio comes from the same flag settings.
        InitScalper(db, *m_sources, flags,
                    ReadSettingInt(QLatin1String(N::ForLastDayScalper),
                                   N::DefaultForLastDayScalper),
                    TodayUnix());
        m_sources->InitEquty(flags.RatioEqDep);
    }

    m_loading = false;
    // After a stop, modelLoaded is not emitted. Draining the change feed keeps the restarted cycle
    // from delivering changes of the discarded model, and the cycle restarts only if it was
    // running before.
    if (stopped) {
        // What was read is dropped whole: a half model is never shown.
        freeModel();
        m_loaded = false;
        m_sources->changes().drain();
        if (cycleWasActive)
            m_refreshCycle->start();
        return false;
    }
    // Invalidated so that the next lookup builds the index over the new accounts and orders.
    m_inbound->index().invalidate();
    m_loaded = true;
    if (cycleWasActive)
        m_refreshCycle->start();
    emit modelLoaded();
    return true;
}

void ConsoleSession::freeModel()
{
    // Holds a reference to the live vector, which shrinks with each TakeSource. The returned
    // pointer is discarded, so each source is freed right after its announcement, last to first.
    const std::vector<std::unique_ptr<TSource>> &sources = m_sources->Sources();
    while (!sources.empty())
        m_sources->TakeSource(sources.back().get());
    // Dealing groups and templates are announced like a single removal, last to first.
    while (!m_dealingGroups.empty())
        removeGroupBridge(m_dealingGroups.back().get());
    while (!m_templates.empty())
        removeShablon(m_templates.back().get());
    m_inbound->index().invalidate();
    m_countDayHist = 0;
}

void ConsoleSession::unloadModel()
{
    // Also true when sources exist without a finished load (for example after a stopped load), so
    // views are told whenever something may still be on screen.
    const bool wasLoaded = m_loaded || !ListSource().empty();
    freeModel();
    m_loaded = false;
    if (wasLoaded)
        emit modelUnloaded();
}

// When loadModel returns false (not logged in, or stopped by the observer), the links and alerts
// stay off.
void ConsoleSession::reload(const std::function<void(const QString &)> &caption)
{
    stopLinkAndAlerts();
    unloadModel();
    if (loadModel(caption))
        startAfterLogin();
}

bool ConsoleSession::reload(const LoadObserver &observer)
{
    stopLinkAndAlerts();
    unloadModel();
    if (!loadModel(observer))
        return false;
    startAfterLogin();
    return true;
}

bool ConsoleSession::RestoreHistList(int days)
{
    // The inbound lookups follow each order, so later messages naming it (a pair, a tick of its
    // symbol) find it without a rebuild; account holdings follow AddClosedOrder itself.
    InboundIndex &index = m_inbound->index();
    // A negative count means the read failed; zero means nothing new was added, so Init_CL_Order
    // is skipped.
    const int added = ::RestoreHistList(*m_db, *m_sources, days, m_countDayHist, TodayUnix(),
                                        [&index](TOrderMainNew *order) {
                                            index.addOrder(order, false);
                                        });
    if (added > 0) {
        for (const auto &source : ListSource())
            source->Init_CL_Order();
    }
    return added >= 0;
}

bool ConsoleSession::RestoreHistList(int days, TUserBridge &user)
{
    // Nothing is read when the request is already covered. For example, with user.count_day_Hist
    // 5, m_countDayHist 3 and days 4, 4 <= 5 holds, so the method returns true. A days value of -1
    // always reaches the read.
    if (days >= 0 && days <= std::max(user.count_day_Hist, m_countDayHist))
        return true;
    if (!m_db)
        return false;
    InboundIndex &index = m_inbound->index();
    const int added = ::RestoreHistListUser(*m_db, *m_sources, user, days, TodayUnix(),
                                            [&index](TOrderMainNew *order) {
                                                index.addOrder(order, false);
                                            });
    // Parent may be null; only the owning source rebuilds its closed-order links.
    if (added > 0 && user.Parent)
        user.Parent->Init_CL_Order();
    return added >= 0;
}

TShablonBridge *ConsoleSession::GetShablon(int pkShablon) const
{
    // A linear search that returns the first template with this key, or nullptr when there is
    // none.
    const auto it = std::find_if(m_templates.cbegin(), m_templates.cend(),
                                 [pkShablon](const auto &t) { return t->PK_SHABLON == pkShablon; });
    return it == m_templates.cend() ? nullptr : it->get();
}

namespace {

// Announces and frees `object` when `list` holds it.
template <typename T, typename Announce>
void removeListed(std::vector<std::unique_ptr<T>> &list, const T *object, Announce announce)
{
    // An object missing from the list is neither announced nor freed.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [object](const auto &held) { return held.get() == object; });
    if (it == list.end())
        return;
    announce(it->get());
    // Found again: a handler of the announcement may have changed the list (and a nested
    // removal of the same object has freed it already).
    const auto at = std::find_if(list.begin(), list.end(),
                                 [object](const auto &held) { return held.get() == object; });
    if (at != list.end())
        list.erase(at);
}

} // namespace

TShablonBridge *ConsoleSession::adoptShablon(std::unique_ptr<TShablonBridge> shablon)
{
    // The list keeps ownership; the returned pointer stays valid until removeShablon or freeModel.
    m_templates.push_back(std::move(shablon));
    return m_templates.back().get();
}

void ConsoleSession::removeShablon(const TShablonBridge *shablon)
{
    removeListed(m_templates, shablon, [this](TShablonBridge *held) { emit aboutToRemoveShablon(held); });
}

TGroupBridge *ConsoleSession::adoptGroupBridge(std::unique_ptr<TGroupBridge> group)
{
    m_dealingGroups.push_back(std::move(group));
    return m_dealingGroups.back().get();
}

void ConsoleSession::removeGroupBridge(const TGroupBridge *group)
{
    removeListed(m_dealingGroups, group,
                 [this](TGroupBridge *held) { emit aboutToRemoveGroupBridge(held); });
}

TGroupBridge *ConsoleSession::GetGroupBridge(int pkGroup) const
{
    const auto it = std::find_if(m_dealingGroups.cbegin(), m_dealingGroups.cend(),
                                 [pkGroup](const auto &g) { return g->PK_GROUP == pkGroup; });
    return it == m_dealingGroups.cend() ? nullptr : it->get();
}

TGroupBridge *ConsoleSession::GetGroup_dealing(const TUserBridge &user) const
{
    return GetGroupBridge(user.PK_GROUP_BRIDGE_Dealing);
}

QString ConsoleSession::GetNameGroup_dealing(const TUserBridge &user) const
{
    const TGroupBridge *group = GetGroup_dealing(user);
    return group ? group->name_group : QString();
}

void ConsoleSession::applyGroupMT4Row(TSource *source, int pkGroup, const InboundRow &row)
{
    // A group unknown to this source is created from the whole row. A known one takes only its
    // name and server parameters from the row.
    GroupMT4List &groups = source->ListGroupMT4();
    TGroupServer *group = groups.GetGroupMT4(pkGroup);
    if (!group) {
        group = groups.add(TGroupServer::CreateSQL(row));
    } else {
        // The notice is about the server's side of the group.
        groups.updateServerSide(group, row.fieldText(QStringLiteral("NAME_GROUP_MT4")),
                                row.fieldText(QStringLiteral("PARAM_GROUP_SERVER")));
    }
    // Each account re-reads its MT4 group key, because a new group can now match accounts that had
    // none. The specific signal fires before the raw row signal.
    for (const auto &user : source->ListUser())
        user->Synh_PK_GROUP_MT4();
    emit groupMT4Changed(source, group);
    emit groupMT4RowChanged(source, pkGroup, row);
}

void ConsoleSession::applyConfigRow(int kind, int key, const InboundRow &row)
{
    using namespace ConfigRowKind;
    // Unknown row kinds are ignored and no signal is emitted for them.
    switch (kind) {
    case RowTemplate: {
        TShablonBridge *shablon = GetShablon(key);
        // A new template counts as renamed. An existing one is compared by name before and after
        // UpdateSQL, so views re-sort only when the name actually moved.
        bool nameChanged = true;
        if (shablon) {
            const QString before = shablon->name_shablon;
            shablon->UpdateSQL(row);
            nameChanged = shablon->name_shablon != before;
        } else {
            m_templates.push_back(TShablonBridge::CreateSQL(row));
            shablon = m_templates.back().get();
        }
        emit shablonChanged(shablon, nameChanged);
        emit configRowChanged(kind, key, row);
        return;
    }
    case RowDealingGroup: {
        TGroupBridge *group = GetGroupBridge(key);
        if (group) {
            group->UpdateSQL(row);
        } else {
            m_dealingGroups.push_back(TGroupBridge::CreateSQL(row));
            group = m_dealingGroups.back().get();
        }
        emit dealingGroupChanged(group);
        emit configRowChanged(kind, key, row);
        return;
    }
    case RowGroupMT4: {
        // The row's user parameters go to every source that lists this MT4 group key, with one
        // groupMT4Changed signal per source. Sources without the group are skipped, and
        // configRowChanged fires once at the end.
        const QStringList params =
            ParamTextToList(row.fieldText(QStringLiteral("PARAM_GROUP_USER")));
        for (const auto &source : ListSource()) {
            TGroupServer *group = source->ListGroupMT4().GetGroupMT4(key);
            if (!group)
                continue;
            group->ListParamGroupUser = params;
            group->ApplyParams();
            emit groupMT4Changed(source.get(), group);
        }
        emit configRowChanged(kind, key, row);
        return;
    }
    default:
        return;
    }
}

void ConsoleSession::setSecretStore(std::unique_ptr<SecretStore> store)
{
    m_secrets = std::move(store);
}

bool ConsoleSession::openDatabase(QString *error)
{
    // error may be null when the caller does not need the reason.
    if (m_db->open())
        return true;
    if (error)
        *error = m_db->lastError();
    return false;
}

LoginResult ConsoleSession::login(const QString &name, const QString &password, LoginPlace place)
{
    // On any failure the session's manager, rights and viewer are left exactly as they were.
    LoginResult result = LoginManager(*m_db, name, password, place);
    if (result.status != LoginStatus::LoggedIn)
        return result;
    m_manager = result.manager;
    m_rights.reset(m_manager);
    m_db->setMainPkManager(m_manager.Main_PK_MANAGER);
    updateInboundViewer();
    ForgetOldHiddenPassword(m_config.databaseAddress);
    // The login is stored in the secret store only when it was made from the settings page; other
    // places leave the store as it is.
    if (place == LoginPlace::SettingsPage)
        RememberManagerLogin(*m_secrets, m_config.databaseAddress, name, password);
    return result;
}

bool ConsoleSession::saveManagerEmail(const QString &email)
{
    if (!isLoggedIn())
        return false;
    // Rights are compared with the email key blanked on both sides. For example, held {email=a,
    // ShowLog=on} and stored {email=b, ShowLog=off} differ in ShowLog, so the rights are
    // re-applied and managerRightsChanged fires; a change of email alone raises no signal.
    QStringList held = m_manager.ListParamManager;
    if (!SaveManagerEmail(*m_db, m_manager, email))
        return false;
    // The save read the stored rights; an administrator's change since the login applies now.
    QStringList stored = m_manager.ListParamManager;
    SetParamValue(held, QStringLiteral("email"), QString());
    SetParamValue(stored, QStringLiteral("email"), QString());
    if (held != stored) {
        m_rights.setPermission(m_manager.ListParamManager);
        m_manager.KeyMainAdmin = m_rights.isMainAdmin();
        updateInboundViewer();
        emit managerRightsChanged();
    }
    return true;
}

// The stored list is always adopted. Only differences outside ownKeys refresh the admin flag and
// the viewer and raise the signal.
void ConsoleSession::takeStoredRights(const QStringList &stored, const QStringList &ownKeys)
{
    if (!isLoggedIn())
        return;
    QStringList held = m_manager.ListParamManager;
    QStringList others = stored;
    for (const QString &key : ownKeys) {
        SetParamValue(held, key, QString());
        SetParamValue(others, key, QString());
    }
    m_manager.ListParamManager = stored;
    m_rights.setPermission(stored);
    if (held == others)
        return;
    m_manager.KeyMainAdmin = m_rights.isMainAdmin();
    updateInboundViewer();
    emit managerRightsChanged();
}

void ConsoleSession::startAfterLogin()
{
    // Runs once until stopLinkAndAlerts clears m_started. If the alerts fail to start, this is
    // logged and the link starts anyway.
    if (m_started)
        return;
    m_started = true;
    if (!m_db->startAlerts())
        CreateLog(QStringLiteral("database alerts could not be switched on"));
    m_link->start();
}

void ConsoleSession::onManagerRightsAlert(int pkManager, const QStringList &permission,
                                          int blockManager)
{
    // Alerts about other managers are ignored.
    if (pkManager != m_manager.Main_PK_MANAGER)
        return;
    m_manager.ListParamManager = permission;
    m_rights.setPermission(permission);
    m_manager.KeyMainAdmin = m_rights.isMainAdmin();
    updateInboundViewer();
    emit managerRightsChanged();
    // The block notice follows the rights update, so views already hold the new rights when they
    // are told to end.
    if (blockManager != 0)
        emit managerBlocked(QStringLiteral("User  blocked Super Admin"));
}

void ConsoleSession::onSourceAlert(int pkSource)
{
    // Alerts are ignored before the first load and during a load, because the load itself reads
    // the source.
    if (!m_loaded || m_loading)
        return;
    if (m_sources->removing()) {
        // Raised inside another removal's announcements: it runs once that removal is done.
        QTimer::singleShot(0, this, [this, pkSource] { onSourceAlert(pkSource); });
        return;
    }
    DbQuery query(*m_db, QStringLiteral("SELECT * FROM BRIDGE_SOURCE WHERE  PK_SOURCE = :PK"));
    query.bind(QStringLiteral(":PK"), pkSource);
    if (!OpenQuery(query))
        return;
    std::vector<std::unique_ptr<TSource>> added;
    bool blocked = false;
    while (query.next()) {
        // Only the first unblocked row for a source not yet listed is created. A blocked row of a
        // listed source marks it for removal, and any other change is left alone.
        TSource *loaded = GetSourcePK(pkSource);
        if (loaded && loaded->IsAggregator())
            loaded = nullptr;
        const int block = query.fieldInt(QStringLiteral("BLOCK_SOURCE"), 0);
        // Any other change of a loaded source waits for the next start.
        if (!loaded && block == 0 && added.empty())
            added.push_back(TSource::CreateSQL(query));
        else if (loaded && block == 1)
            blocked = true;
    }
    query.close();

    if (blocked) {
        // TakeSource announces the removal first; every holder lets go before the source dies.
        TSource *source = GetSourcePK(pkSource);
        std::unique_ptr<TSource> gone = m_sources->TakeSource(source);
        // TakeSource returns null when the source is no longer listed; nothing is then announced
        // again.
        if (!gone)
            return;
        // The index is dropped before the source is freed, so it keeps no pointers into freed
        // orders. The signal then carries only the key.
        m_inbound->index().invalidate();
        gone.reset();
        emit sourceRemoved(pkSource);
        return;
    }
    if (added.empty())
        return;
    TSource *source = addSource(std::move(added.front()));
    if (auto rules = LoadListRules(*m_db, source->PK_SOURCE))
        source->SetRules(std::move(*rules));
    // Clearing sources get no MT4 groups.
    if (!source->GetClearing()) {
        if (auto groups = LoadListGroupServer(*m_db, source->PK_SOURCE))
            source->ListGroupMT4().assign(std::move(*groups));
    }
    DbQuery symbols(*m_db, QStringLiteral("SELECT * FROM LAST_PRICE WHERE TYPE_TRADE >=0 AND "
                                          "PK_SOURCE = :PK ORDER BY PK_SYMBOL"));
    symbols.bind(QStringLiteral(":PK"), pkSource);
    if (OpenQuery(symbols)) {
        const QString nameColumn = QStringLiteral("PRODUCT_ID");
        // A symbol name that already exists is skipped, so duplicate PRODUCT_ID rows give one
        // symbol.
        while (symbols.next()) {
            if (!source->GetSymbol(symbols.fieldText(nameColumn)))
                source->AddSymbol(TSymbolSource::CreateSQLLast(symbols));
        }
    }
    m_inbound->index().invalidate();
    emit sourceAdded(source);
}

void ConsoleSession::updateInboundViewer()
{
    // The current viewer is copied, changed and set back, which keeps any fields this method does
    // not touch.
    InboundViewer viewer = m_inbound->viewer();
    viewer.manager.name = m_manager.Manager_name;
    viewer.manager.ShowAdmin = m_manager.KeyMainAdmin;
    viewer.mainAdmin = m_manager.KeyMainAdmin;
    viewer.showLog = GetParamValue(m_manager.ListParamManager, QStringLiteral("ShowLog")) ==
                     QLatin1String("on");
    // The predicate reads m_inbound's viewer at call time, not this copy, so later manager changes
    // apply without rebuilding it.
    viewer.logLineVisible = [this](const QString &text, int pkSource) {
        return GetUserTextInManager(*m_sources, m_inbound->viewer().manager, text, pkSource);
    };
    m_inbound->setViewer(std::move(viewer));
}

TSource *ConsoleSession::addSource(std::unique_ptr<TSource> source)
{
    // Each source logs into the session's debug log.
    source->setLogSink([log = m_debugLog](const QString &text) { log->CreateLog(text); });
    // Orders and pairs came with it.
    m_inbound->index().invalidate();
    return m_sources->AddSource(std::move(source));
}

TSource *ConsoleSession::GetSourcePK(int pkSource) const
{
    return m_sources->GetSourcePK(pkSource);
}

TSource *ConsoleSession::GetSourceName(const QString &name) const
{
    return m_sources->GetSourceName(name);
}

void ConsoleSession::CreateLog(const QString &text)
{
    m_debugLog->CreateLog(text);
}

bool ConsoleSession::handleMainMessage(const LinkMessage &message)
{
    // Source status is handled here, not in the inbound handlers. An unknown source or a body too
    // short for two int32 values is ignored.
    if (message.code == LinkCode::SourceStatus) {
        TSource *source = GetSourcePK(message.PK_Source);
        if (!source)
            return false;
        ByteReader body = message.body();
        const qint32 state = body.readInt32();
        const qint32 correction = body.readInt32();
        if (body.failed())
            return false;
        m_sources->ApplySourceStatus(source, state, correction);
        return false;
    }
    // Every other main-link code goes to the inbound handlers.
    m_inbound->handleMain(message);
    return false;
}

bool ConsoleSession::handleTickMessage(const LinkMessage &message)
{
    m_inbound->handleTick(message);
    return false;
}

void ConsoleSession::onMainLinkConnected()
{
    // Whatever was loaded since (accounts, orders, pairs) is indexed afresh for the link.
    m_inbound->index().invalidate();
    for (const auto &source : ListSource()) {
        // The bridge reports the live terminal connections again after a connect.
        if (source->SourceKind() == QLatin1String("MT4_SERVER")) {
            for (const auto &user : source->ListUser())
                user->ActiveConnect = 0;
        }
        if (source->SourceKind().toUpper() != QLatin1String("PRIMEXM"))
            continue;
        // The reply may come late or never; the symbols keep their precision until it comes.
        QPointer<ConsoleSession> self(this);
        const int pk = source->PK_SOURCE;
        m_link->request(buildPrecisionRequest(pk), LinkCode::SymbolPrecision, pk,
                        PrecisionReplyTimeoutMs, [self, pk](std::optional<QByteArray> reply) {
                            if (!self || !reply)
                                return;
                            TSource *target = self->GetSourcePK(pk);
                            if (!target)
                                return;
                            self->applySymbolPrecision(
                                target, QByteArrayView(*reply).sliced(TcommandSend::Size));
                        });
    }
}

void ConsoleSession::applySymbolPrecision(TSource *source, QByteArrayView replyText)
{
    // Every reported symbol goes into the hash, even one this source does not list; only listed
    // symbols get their digits set.
    QHash<QString, int> decimals;
    for (const PrecisionEntry &entry : parsePrecisionReply(replyText)) {
        // A venue's reply is outside input: a price step beyond 10 decimals is no price step.
        const int digits = qBound(0, entry.decimals, MaxSymbolDecimals);
        decimals.insert(entry.symbol, digits);
        if (TSymbolSource *symbol = source->GetSymbol(entry.symbol))
            symbol->SetDigits(digits);
    }
    emit symbolPrecisionReceived(source, decimals);
}

void ConsoleSession::onMainLinkLost()
{
    // With the main link gone, every source's lamp goes dark; onLampTick ages them while the link
    // ticks.
    for (const auto &source : ListSource())
        m_sources->SetLamp(source.get(), LampState::Dark);
}

void ConsoleSession::onLampTick()
{
    m_sources->AgeLamps();
}
