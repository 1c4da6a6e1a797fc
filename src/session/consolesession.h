#pragma once

#include "database/managerlogin.h"
#include "foundation/mail.h"
#include "foundation/startconfig.h"
#include "session/inbound.h"
#include "model/managerrights.h"
#include "model/source.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class BridgeLink;
class RefreshCycle;
class TGroupBridge;
class TGroupServer;
class TShablonBridge;
class DbSession;
class DebugLog;
class SecretStore;
struct LinkMessage;

// What the main window owns of the domain: the sources, both links and the debug log. Headless
// tools and tests use it without any window.
class ConsoleSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleSession)

public:
    // Symbol precision replies are awaited this long after the main link comes up.
    static constexpr int PrecisionReplyTimeoutMs = 1000;
    static constexpr int MaxSymbolDecimals = 10;

    explicit ConsoleSession(QObject *parent = nullptr);
    ~ConsoleSession() override;

    // Sets addresses and ports of both links and of the database session.
    void configure(const StartConfig &config);
    // Starts the link's reconnect cadence (the end of loading).
    void start();
    // Shuts both links and the database session down, as at program end.
    void shutdown();

    DebugLog *debugLog() const { return m_debugLog; }
    BridgeLink *link() const { return m_link; }
    DbSession *database() const { return m_db; }
    const StartConfig &startConfig() const { return m_config; }

    // The remembered login lives in the OS credential store; tests put a memory store here.
    void setSecretStore(std::unique_ptr<SecretStore> store);
    SecretStore &secretStore() const { return *m_secrets; }

    // Opens the database session; false with the reason in `error` when it cannot.
    bool openDatabase(QString *error);
    // Logs a manager in. On success the manager's rights are kept and, from the settings page,
    // the login is remembered for this database server.
    LoginResult login(const QString &name, const QString &password, LoginPlace place);
    bool isLoggedIn() const { return m_manager.Main_PK_MANAGER >= 0; }
    const LoggedInManager &manager() const { return m_manager; }
    // What the logged-in manager may see and edit; every action asks here where it runs.
    const LoggedInRights &rights() const { return m_rights; }
    // The relay of the registration e-mail, from the configuration (none: mail is off).
    const MailConfig &mailConfig() const { return m_mail; }
    // Writes a new e-mail address into the logged-in manager's stored rights; the session then
    // holds the rights as stored (managerRightsChanged() when they differ). False when not saved.
    bool saveManagerEmail(const QString &email);
    // The logged-in manager's rights as a write of his own just stored them (the quick buttons):
    // the session's copy takes them at once; managerRightsChanged() when they differ from the
    // held ones in more than the keys `ownKeys` the write itself set.
    void takeStoredRights(const QStringList &stored, const QStringList &ownKeys);
    // After the first successful login: the database alerts go on and the link starts.
    void startAfterLogin();

    // Where a load stands: the step's caption, the step's number of `steps`, and the rows the
    // step read so far (the open orders report every 2000 rows).
    struct LoadProgress
    {
        QString caption;
        int step = 0;
        int steps = 0;
        int rows = 0;
    };
    // Hears every step and row count of a load; returning false stops the load, which then frees
    // what it had read and reports failure.
    using LoadObserver = std::function<bool(const LoadProgress &)>;

    // Loads the model for the logged-in manager, in this order: templates, dealing groups,
    // sources with copier rules and MT4 groups (and the aggregator), accounts, deposits, empty
    // accounts, symbols, open orders, three days of history, pairs, partner and control links,
    // scalper and equity flags. `caption` gets the start captions. Replaces what was loaded.
    // False when nobody is logged in; a failed read leaves its part empty and the load goes on.
    // While it runs the refresh cycle is stopped, so no tick reads a half-loaded model.
    bool loadModel(const std::function<void(const QString &)> &caption = {});
    bool loadModel(const LoadObserver &observer);
    bool isLoading() const { return m_loading; }
    // Frees the model, sources last to first, then dealing groups and templates; each is
    // announced first (aboutToRemoveSource with its accounts and orders, aboutToRemoveGroupBridge,
    // aboutToRemoveShablon), as when it is removed alone.
    void unloadModel();
    bool isLoaded() const { return m_loaded; }
    // After a login with other credentials: links and alerts stop, the model is freed and loaded
    // again with the new manager's rights, then alerts and links start again.
    void reload(const std::function<void(const QString &)> &caption = {});
    bool reload(const LoadObserver &observer);
    // Days of history every account holds (Count_day_Hist); RestoreHistList reads more.
    int Count_day_Hist() const { return m_countDayHist; }
    bool RestoreHistList(int days);
    // One account's closed orders for the last `days` days (-1: its whole history), read only
    // where the account does not cover them yet. False when the read failed.
    bool RestoreHistList(int days, TUserBridge &user);

    // Templates and dealing groups in load order (ListShablonBridge, ListGroupBridge).
    const std::vector<std::unique_ptr<TShablonBridge>> &ListShablonBridge() const
    {
        return m_templates;
    }
    const std::vector<std::unique_ptr<TGroupBridge>> &ListGroupBridge() const
    {
        return m_dealingGroups;
    }
    TShablonBridge *GetShablon(int pkShablon) const;
    // Templates and dealing groups that the views make or drop. adopt… appends to the list (the
    // load order); remove… announces the object (aboutToRemove…) before it is freed, so views and
    // dialogs drop their pointers first. Objects not in the list are left alone.
    TShablonBridge *adoptShablon(std::unique_ptr<TShablonBridge> shablon);
    void removeShablon(const TShablonBridge *shablon);
    TGroupBridge *adoptGroupBridge(std::unique_ptr<TGroupBridge> group);
    void removeGroupBridge(const TGroupBridge *group);
    TGroupBridge *GetGroupBridge(int pkGroup) const;
    // The account's dealing group (GetGroup_dealing) and its name, empty when it has none.
    TGroupBridge *GetGroup_dealing(const TUserBridge &user) const;
    QString GetNameGroup_dealing(const TUserBridge &user) const;

    // Sources in list order; the list owns them and keeps the pairing indexes across sources.
    const std::vector<std::unique_ptr<TSource>> &ListSource() const { return m_sources->Sources(); }
    SourceList &sources() const { return *m_sources; }
    // Drains the sources' change feed every 200 ms from the session's creation on.
    RefreshCycle &refreshCycle() const { return *m_refreshCycle; }
    // The handlers of the links' messages, with their mailboxes and the server log queue.
    InboundHandlers &inbound() const { return *m_inbound; }
    TSource *addSource(std::unique_ptr<TSource> source);
    TSource *GetSourcePK(int pkSource) const;
    TSource *GetSourceName(const QString &name) const;

    void CreateLog(const QString &text);

signals:
    void sourceLampChanged(TSource *source);
    // The model was loaded (or freed): every view redraws from scratch.
    void modelLoaded();
    void modelUnloaded();
    // A change notice of the bridge was applied to a listed template, dealing group or MT4
    // group (created when it was new).
    void shablonChanged(TShablonBridge *shablon, bool nameChanged);
    void dealingGroupChanged(TGroupBridge *group);
    void aboutToRemoveShablon(TShablonBridge *shablon);
    void aboutToRemoveGroupBridge(TGroupBridge *group);
    void groupMT4Changed(TSource *source, TGroupServer *group);
    // The logged-in manager's rights changed in the database.
    void managerRightsChanged();
    // "SOU": a source was loaded and listed (with its symbols) after the start-up load.
    void sourceAdded(TSource *source);
    // "SOU": a blocked source was taken out and freed; SourceList::aboutToRemoveSource told
    // every holder before. The key is that of the freed source.
    void sourceRemoved(int pkSource);
    // The logged-in manager was blocked: the console must end after telling the user.
    void managerBlocked(const QString &message);
    // Decimals per symbol name that a "PRIMEXM" source reported after the main link came up;
    // they are already applied to the source's symbols of those names.
    void symbolPrecisionReceived(TSource *source, const QHash<QString, int> &decimals);

    // What the link's messages ask of the views (see InboundHandlers for each).
    void accountsChanged(TSource *source);
    void accountRowChanged(TSource *source, TUserBridge *user);
    void serverErrorLogged();
    void serverLogLineQueued();
    // Code 9 and code 10 rows, emitted once the lists hold what they say (the specific
    // signals above tell which object changed).
    void groupMT4RowChanged(TSource *source, int pkGroupMT4, const InboundRow &row);
    void configRowChanged(int kind, int key, const InboundRow &row);
    void dealingGroupAccountsChanged(int pkUser);
    void accountRiskReceived(int pkUser, const QByteArray &text);
    void clearingPanelStale(TSource *source);
    void clearingOrderRemoved(TSource *source, int ticket, bool pending);
    void lastPriceChanged(TSource *source, TSymbolSource *symbol);
    void tickHistoryReceived(TSource *source, TSymbolSource *symbol);
    void tickHistoryFailed(TSource *source);

private:
    bool handleMainMessage(const LinkMessage &message);
    bool handleTickMessage(const LinkMessage &message);
    void onMainLinkConnected();
    void onMainLinkLost();
    void applySymbolPrecision(TSource *source, QByteArrayView replyText);
    void onLampTick();
    void onManagerRightsAlert(int pkManager, const QStringList &permission, int blockManager);
    void onSourceAlert(int pkSource);
    void updateInboundViewer();
    void freeModel();
    // Links closed and alerts off; startAfterLogin starts them again.
    void stopLinkAndAlerts();
    void applyGroupMT4Row(TSource *source, int pkGroup, const InboundRow &row);
    void applyConfigRow(int kind, int key, const InboundRow &row);

    StartConfig m_config;
    DebugLog *m_debugLog;
    BridgeLink *m_link;
    DbSession *m_db = nullptr;
    std::unique_ptr<SecretStore> m_secrets;
    LoggedInManager m_manager;
    LoggedInRights m_rights;
    MailConfig m_mail;
    bool m_started = false;
    bool m_loaded = false;
    bool m_loading = false;
    int m_countDayHist = 0;
    std::vector<std::unique_ptr<TShablonBridge>> m_templates;
    std::vector<std::unique_ptr<TGroupBridge>> m_dealingGroups;
    SourceList *m_sources;
    InboundHandlers *m_inbound;
    RefreshCycle *m_refreshCycle;
};
