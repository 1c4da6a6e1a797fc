/*
 * Manages one named Qt SQL connection with its alert channel, and strips values out of database
 * error texts before they are logged or stored. open() connects through the dialect and runs its
 * set-up statements. A failed statement reported to handleStatementError() can mark the session
 * lost; that closes it and sets the watchdog interval to DivCountLost, so the next
 * checkConnection() reopens it. The alert channel exists only while connected, and m_alertsWanted
 * keeps the wish across a loss so a successful open() subscribes again. Transactions and alert
 * changes first release the session's streaming query.
 */
#include "database/dbsession.h"

#include "database/dbquery.h"
#include "foundation/paramlist.h"
#include "database/sqldialect.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Alert names subscribed on the channel; onAlert compares incoming names with them to route the
// message.
const QString AlertManager = QStringLiteral("UBM");
const QString AlertSource = QStringLiteral("SOU");

// A process-wide counter gives each session its own connection name, so two sessions never share a
// QSqlDatabase entry: the first is "bridge-db-0", the next "bridge-db-1".
QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("bridge-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Words after which PostgreSQL quotes a name of the schema, not a value.
bool namesObject(const QString &word)
{
    // The word is lowered before lookup, so "TABLE" and "Column" match too.
    static const QStringList words = {
        QStringLiteral("constraint"), QStringLiteral("relation"),  QStringLiteral("table"),
        QStringLiteral("column"),     QStringLiteral("index"),     QStringLiteral("type"),
        QStringLiteral("function"),   QStringLiteral("schema"),    QStringLiteral("sequence"),
        QStringLiteral("database"),   QStringLiteral("role"),      QStringLiteral("trigger"),
        QStringLiteral("operator"),   QStringLiteral("statement"), QStringLiteral("portal"),
        QStringLiteral("view"),       QStringLiteral("user"),      QStringLiteral("channel")};
    return words.contains(word.toLower());
}

// The word before position at in line (letters, digits and "_"), skipping blanks.
QString wordBefore(const QString &line, qsizetype at)
{
    // Example: for `relation "orders"` with at on the opening quote, end steps back over the blank
    // and begin over "relation", giving "relation"; with no word before, the result is empty.
    qsizetype end = at;
    while (end > 0 && line[end - 1].isSpace())
        --end;
    qsizetype begin = end;
    while (begin > 0 && (line[begin - 1].isLetterOrNumber() || line[begin - 1] == u'_'))
        --begin;
    return line.mid(begin, end - begin);
}

// Quoted texts become "?" ('' and "" inside a quote are the quote character itself); an
// unterminated quote hides the rest of the line.
QString withoutQuotedValues(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c != u'\'' && c != u'"') {
            out += c;
            continue;
        }
        // Finds the closing quote; a doubled quote character is an escaped quote and is skipped as
        // a pair. Without a closing quote close ends at line.size().
        qsizetype close = i + 1;
        while (close < line.size()) {
            if (line[close] == c) {
                if (close + 1 < line.size() && line[close + 1] == c) {
                    close += 2;
                    continue;
                }
                break;
            }
            ++close;
        }
        // Only a double-quoted name after a schema word is copied with both its quotes; all else
        // becomes quote, "?", quote. Example: `relation "orders"` stays, `'bob'` becomes `'?'`. An
        // unterminated double quote always fails the close check and is replaced.
        if (c == u'"' && close < line.size() && namesObject(wordBefore(line, i)))
            out += line.mid(i, close - i + 1);
        else
            out += c + QStringLiteral("?") + c;
        // The loop's ++i then steps past the closing quote; for an unterminated quote close is the
        // line length and the loop ends.
        i = close;
    }
    return out;
}

// "Key (name)=(bob) already exists", "Failing row contains (1, bob, ...)": the parenthesised
// values up to the last ")" of the line become "(?)".
QString withoutRowValues(QString line)
{
    // Replaces from open through the last ")" of the whole line, or to the line's end when no ")"
    // follows open. Example: in "Key (name)=(bob) already exists" open is the "(" before bob,
    // giving "Key (name)=(?) already exists".
    const auto hide = [&line](qsizetype open) {
        const qsizetype close = line.lastIndexOf(u')');
        line.replace(open, (close > open ? close + 1 : line.size()) - open, QStringLiteral("(?)"));
    };
    const qsizetype key = line.indexOf(QStringLiteral(")=("));
    if (key >= 0)
        hide(key + 2);
    const QString failing = QStringLiteral("Failing row contains (");
    const qsizetype row = line.indexOf(failing);
    // open is the "(" that ends the prefix, so the whole row list becomes "(?)".
    if (row >= 0)
        hide(row + failing.size() - 1);
    return line;
}

} // namespace

QString RedactedDbError(const QString &text)
{
    // echoedLine finds statement echoes, caretLine the "^" marker printed under one, and execute
    // everything from "EXECUTE name(" to the end of the line.
    static const QRegularExpression echoedLine(
        QStringLiteral("^\\s*(LINE \\d+:|QUERY:|STATEMENT:)"));
    static const QRegularExpression caretLine(QStringLiteral("^\\s*\\^\\s*$"));
    static const QRegularExpression execute(QStringLiteral("\\bEXECUTE\\s+\\w+\\s*\\(.*$"));
    QStringList kept;
    bool afterEcho = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // afterEcho carries over consecutive lines, so an echoed line and its caret line vanish
        // together, while a caret line elsewhere is kept.
        if (echoedLine.match(line).hasMatch() || (afterEcho && caretLine.match(line).hasMatch())) {
            afterEcho = true;
            continue;
        }
        afterEcho = false;
        // withoutRowValues runs before withoutQuotedValues, so quoted text inside a key or failing
        // row is already part of "(?)".
        line.replace(execute, QStringLiteral("EXECUTE ?"));
        kept.append(withoutQuotedValues(withoutRowValues(line)));
    }
    return kept.join(QLatin1Char('\n'));
}

DbSession::DbSession(const DbConfig &config, QObject *parent)
    : QObject(parent), m_config(config), m_connectionName(newConnectionName())
{
    // With an unknown driver the PostgreSQL dialect is used; open() then refuses because the
    // dialect's driver name differs from the configured one.
    m_dialect = CreateSqlDialect(config.driver);
    if (!m_dialect)
        m_dialect = CreateSqlDialect(QStringLiteral("QPSQL"));
}

DbSession::~DbSession()
{
    // The alert channel goes first, while the connection it works on still exists.
    m_alerts.reset();
    {
        // Scoped so this QSqlDatabase handle is gone before removeDatabase, which expects no
        // handle to the connection left.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void DbSession::setConfig(const DbConfig &config)
{
    // A driver change removes the named connection so open() registers it anew with addDatabase;
    // other changes only reach the connection through configure() at the next open().
    if (config.driver != m_config.driver) {
        close();
        if (QSqlDatabase::contains(m_connectionName))
            QSqlDatabase::removeDatabase(m_connectionName);
        m_dialect = CreateSqlDialect(config.driver);
        if (!m_dialect)
            m_dialect = CreateSqlDialect(QStringLiteral("QPSQL"));
    }
    m_config = config;
}

QSqlDatabase DbSession::database() const
{
    // false: looks the connection up without opening it.
    return QSqlDatabase::database(m_connectionName, false);
}

bool DbSession::open()
{
    // An already connected session is not reopened and emits no second connected().
    if (isConnected())
        return true;
    // True only when config.driver had no dialect and the PostgreSQL fallback was taken.
    if (m_dialect->driverName() != m_config.driver) {
        m_lastError = QStringLiteral("Unknown database driver %1").arg(m_config.driver);
        return false;
    }
    // The console never creates a database: a missing SQLite file is an error, not a new file.
    if (m_config.isSqlite() && !QFileInfo::exists(m_config.databaseName)) {
        m_lastError = QStringLiteral("Database file not found: %1").arg(m_config.databaseName);
        setDivCount(DivCountLost);
        return false;
    }
    // Reuses the named connection left from an earlier open or loss, otherwise registers it with
    // the configured driver.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(m_config.driver, m_connectionName);
    // A connection the driver still reports open is closed so configure() applies to a fresh open.
    if (db.isOpen())
        db.close();
    m_dialect->configure(db, m_config);
    if (!db.open()) {
        m_lastError = RedactedDbError(db.lastError().text());
        db.close();
        setDivCount(DivCountLost);
        return false;
    }
    // Any failing set-up statement fails the whole open and closes the connection, with its error
    // redacted.
    for (const QString &statement : m_dialect->sessionSetup()) {
        QSqlQuery setup(db);
        if (!setup.exec(statement)) {
            m_lastError = RedactedDbError(setup.lastError().text());
            setup.finish();
            db.close();
            setDivCount(DivCountLost);
            return false;
        }
    }
    m_lastError.clear();
    // The lost flag clears only after set-up succeeded, so isConnected() stays false until then.
    m_lost = false;
    setDivCount(DivCountConnected);
    emit connected();
    // After a loss this re-subscribes alerts that were wanted before it.
    if (m_alertsWanted)
        openAlertChannel();
    return true;
}

void DbSession::close()
{
    // Clearing the wish here means a later open() does not restore alerts; markLost() calls
    // disconnectSession() directly and keeps the wish.
    m_alertsWanted = false;
    disconnectSession();
}

void DbSession::disconnectSession(bool wasLost)
{
    QSqlDatabase db = database();
    // A lost connection may already count as closed in the driver; it is still a disconnect.
    const bool wasOpen = wasLost || (db.isValid() && db.isOpen());
    // Only a session that was open, or is being dropped as lost, logs, sets DivCountLost and emits
    // disconnected(); closing a closed session emits nothing.
    if (wasOpen) {
        emit mainLog(QStringLiteral("UniConnectionBeforeDisconnect"));
        setDivCount(DivCountLost);
    }
    // The alert channel is dropped whether or not the connection was open.
    dropAlertChannel();
    if (wasOpen) {
        if (db.isValid())
            db.close();
        emit disconnected();
    }
}

bool DbSession::isConnected() const
{
    // Checked first because a dead connection can still report open in the driver.
    if (m_lost)
        return false;
    const QSqlDatabase db = database();
    return db.isValid() && db.isOpen();
}

void DbSession::setDivCount(int divCount)
{
    // The signal fires only on a real change: repeated failed opens emit divCountChanged(5) once.
    if (divCount == m_divCount)
        return;
    m_divCount = divCount;
    emit divCountChanged(divCount);
}

bool DbSession::handleStatementError(const QSqlError &error)
{
    // Already lost: nothing is logged again and the caller is told the session is gone.
    if (m_lost)
        return true;
    // An error that leaves the connection up is logged redacted and reported as not lost; the
    // caller decides what the failure means.
    if (!m_dialect->isConnectionLost(database(), error)) {
        emit mainLog(QStringLiteral("UniConnectionError  ") + RedactedDbError(error.text()));
        return false;
    }
    markLost();
    return true;
}

void DbSession::markLost()
{
    // Set before any signal, so handlers see isConnected() false and handleStatementError() calls
    // made meanwhile return at once.
    m_lost = true;
    emit mainLog(QStringLiteral("UniConnectionConnectionLost  "));
    setDivCount(DivCountLost);
    emit lost();
    // Closed rather than left "open": the watchdog reconnects only a session that is not open.
    disconnectSession(true);
}

void DbSession::checkConnection()
{
    // A session that is not connected only gets a reopen attempt; a failed open keeps divCount at
    // DivCountLost for the next tick.
    if (!isConnected()) {
        open();
        return;
    }
    // Whether a row comes back does not matter; only a failing query does, which the query routine
    // passes to handleStatementError().
    DbQuery check(*this, QStringLiteral("SELECT FIELD_NAME FROM ORDERS_CONSTANTS "
                                        "WHERE PK_ORDCONSTANTS = 0"));
    if (!OpenQuery(check))
        emit mainLog(QStringLiteral("GetConnectCheck False"));
}

bool DbSession::startAlerts()
{
    // The wish is kept even while disconnected, and true is returned then because open() will
    // subscribe.
    m_alertsWanted = true;
    if (!isConnected())
        return true;
    if (!m_alerts)
        openAlertChannel();
    // openAlertChannel() drops the channel when a subscription fails, so null here means the
    // database refused.
    return m_alerts != nullptr;
}

void DbSession::stopAlerts()
{
    m_alertsWanted = false;
    dropAlertChannel();
}

void DbSession::dropAlertChannel()
{
    if (!m_alerts)
        return;
    ReleaseStreamingQuery(*this);
    // Disconnecting the signal first keeps later alerts from reaching onAlert once the channel is
    // being dropped.
    disconnect(m_alerts.get(), nullptr, this, nullptr);
    m_alerts->unsubscribe(AlertManager);
    m_alerts->unsubscribe(AlertSource);
    // Deferred: this may run inside the channel's own poll. As the session's child it goes at
    // the latest with the session.
    m_alerts.release()->deleteLater();
}

void DbSession::openAlertChannel()
{
    ReleaseStreamingQuery(*this);
    m_alerts = m_dialect->createAlertChannel(*this);
    // As the session's child the channel still goes with the session after release() hands it to
    // deleteLater().
    m_alerts->setParent(this);
    connect(m_alerts.get(), &AlertChannel::alert, this, &DbSession::onAlert);
    QString error;
    // The second subscription is tried only after the first succeeded; either failure logs and
    // drops the whole channel, so alerts are all or nothing.
    if (!m_alerts->subscribe(AlertManager, &error)) {
        emit mainLog(QStringLiteral("UniAlerterUpdManagerError  ") + error);
        dropAlertChannel();
        return;
    }
    if (!m_alerts->subscribe(AlertSource, &error)) {
        emit mainLog(QStringLiteral("UniAlerterSourceUpdateError  ") + error);
        dropAlertChannel();
    }
}

void DbSession::onAlert(const QString &name, const QString &message)
{
    // Alerts arriving while the session is closed or lost are ignored.
    if (!isConnected())
        return;
    if (name == AlertManager) {
        onManagerAlert(message);
        return;
    }
    if (name == AlertSource) {
        bool ok = false;
        // A "SOU" payload that is not an integer, empty or " 7x", emits nothing; " 12 " emits
        // sourceChanged(12).
        const int pkSource = message.trimmed().toInt(&ok);
        if (ok)
            emit sourceChanged(pkSource);
    }
}

void DbSession::onManagerAlert(const QString &message)
{
    // With nobody logged in (-1) every "UBM" is ignored. Example: with key 3, payload "3" passes
    // and "13" does not.
    if (m_mainPkManager < 0 || message.trimmed() != QString::number(m_mainPkManager))
        return;
    DbQuery query(*this, QStringLiteral("SELECT PERMISSION, BLOCK_MANAGER FROM USER_MANAGER "
                                        "WHERE PK_USER_MANAGER = :PK"));
    query.bind(QStringLiteral(":PK"), m_mainPkManager);
    // A failed read or a row that has vanished emits nothing.
    if (!OpenQuery(query) || !query.next())
        return;
    QStringList permission;
    ParamTextToList(query.fieldText(QStringLiteral("PERMISSION")), permission);
    const int block = query.fieldInt(QStringLiteral("BLOCK_MANAGER"), 0);
    // The result set is closed before receivers run.
    query.close();
    emit managerRightsChanged(m_mainPkManager, permission, block);
}

bool DbSession::beginTransaction()
{
    if (!isConnected())
        return false;
    // The streaming query is released before begin, commit and rollback alike, so no open result
    // set straddles them.
    ReleaseStreamingQuery(*this);
    return database().transaction();
}

bool DbSession::commitTransaction()
{
    if (!isConnected())
        return false;
    ReleaseStreamingQuery(*this);
    QSqlDatabase db = database();
    // A failed commit goes through handleStatementError(), so a lost connection marks the session
    // lost; the caller only sees false.
    if (db.commit())
        return true;
    handleStatementError(db.lastError());
    return false;
}

void DbSession::rollbackTransaction()
{
    if (!isConnected())
        return;
    ReleaseStreamingQuery(*this);
    // A failing rollback is not reported.
    database().rollback();
}
