/*
 * Owns the sources, the bridge link and the debug log, and turns link events into per-source
 * state. The constructor routes the link's main and tick messages to the handlers and connects the
 * link-up, link-lost and lamp-tick signals; configure passes address, ports and verbosity to the
 * link and log, and start starts the link. A source status message resets the source's tick
 * counter, sets its time correction and sets its lamp. Each lamp tick counts every source up and
 * darkens any that has gone more than ten ticks without a status. When the main link comes up,
 * each PRIMEXM source is asked for its symbol precision, and the reply is emitted as a signal.
 */
#include "model/consolesession.h"

#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/wirerecords.h"

#include <QPointer>

ConsoleSession::ConsoleSession(QObject *parent)
    : QObject(parent), m_debugLog(new DebugLog(this)), m_link(new BridgeLink(m_debugLog, this))
{
    m_link->setMainHandler([this](const LinkMessage &m) { return handleMainMessage(m); });
    m_link->setTickHandler([this](const LinkMessage &m) { return handleTickMessage(m); });
    connect(m_link, &BridgeLink::mainLinkConnected, this, &ConsoleSession::onMainLinkConnected);
    connect(m_link, &BridgeLink::mainLinkLost, this, &ConsoleSession::onMainLinkLost);
    connect(m_link, &BridgeLink::lampTick, this, &ConsoleSession::onLampTick);
}

ConsoleSession::~ConsoleSession() = default;

void ConsoleSession::configure(const StartConfig &config)
{
    m_link->setAddress(config.bridgeAddress);
    m_link->setPorts(config.mainPort, config.tickPort);
    m_debugLog->setEchoToStderr(config.verbose);
}

void ConsoleSession::start()
{
    m_link->start();
}

TSource *ConsoleSession::addSource(std::unique_ptr<TSource> source)
{
    TSource *raw = source.get();
    m_sources.push_back(std::move(source));
    // The first source with a key answers lookups, as a walk of the list in order would.
    if (!m_sourceByKey.contains(raw->PK_SOURCE))
        m_sourceByKey.insert(raw->PK_SOURCE, raw);
    return raw;
}

TSource *ConsoleSession::GetSourcePK(int pkSource) const
{
    // Null for an unknown key; the hash is filled only by addSource.
    return m_sourceByKey.value(pkSource, nullptr);
}

TSource *ConsoleSession::GetSourceName(const QString &name) const
{
    // Linear scan with an exact, case-sensitive name match; null when no source matches.
    for (const auto &source : m_sources) {
        if (source->NameSource == name)
            return source.get();
    }
    return nullptr;
}

void ConsoleSession::CreateLog(const QString &text)
{
    m_debugLog->CreateLog(text);
}

// Only SourceStatus is acted on; other codes and malformed bodies are ignored, and the result is
// false in every case.
bool ConsoleSession::handleMainMessage(const LinkMessage &message)
{
    if (message.code == LinkCode::SourceStatus) {
        TSource *source = GetSourcePK(message.PK_Source);
        if (!source)
            return false;
        // The body holds two int32 values, the state and then the time correction; a short body
        // sets failed, and the source is left untouched.
        ByteReader body = message.body();
        const qint32 state = body.readInt32();
        const qint32 correction = body.readInt32();
        if (body.failed())
            return false;
        // Resetting the counter marks the source as heard from, so onLampTick waits eleven more
        // ticks before darkening it.
        source->interval_control = 0;
        source->correct_time = correction;
        setLamp(source, state == 1   ? LampState::Lit
                        : state == 2 ? LampState::DarkBlue
                                     : LampState::Dark);
    }
    return false;
}

bool ConsoleSession::handleTickMessage(const LinkMessage &)
{
    return false;
}

void ConsoleSession::onMainLinkConnected()
{
    for (const auto &source : m_sources) {
        if (source->SourceKind().toUpper() != QLatin1String("PRIMEXM"))
            continue;
        // The reply may come late or never; the symbols keep their precision until it comes.
        QPointer<ConsoleSession> self(this);
        // The key is captured rather than the pointer, so the source is looked up again when the
        // reply arrives and skipped if it is gone.
        const int pk = source->PK_SOURCE;
        m_link->request(buildPrecisionRequest(pk), LinkCode::SymbolPrecision, pk,
                        PrecisionReplyTimeoutMs, [self, pk](std::optional<QByteArray> reply) {
                            if (!self || !reply)
                                return;
                            TSource *target = self->GetSourcePK(pk);
                            if (!target)
                                return;
                            QHash<QString, int> decimals;
                            // The first TcommandSend::Size bytes of the reply are skipped and the
                            // rest is parsed; a repeated symbol overwrites the earlier entry.
                            const QByteArrayView text =
                                QByteArrayView(*reply).sliced(TcommandSend::Size);
                            for (const PrecisionEntry &entry : parsePrecisionReply(text))
                                decimals.insert(entry.symbol, entry.decimals);
                            emit self->symbolPrecisionReceived(target, decimals);
                        });
    }
}

void ConsoleSession::onMainLinkLost()
{
    // setLamp emits only for lamps that were not already dark.
    for (const auto &source : m_sources)
        setLamp(source.get(), LampState::Dark);
}

void ConsoleSession::onLampTick()
{
    for (const auto &source : m_sources) {
        // The counter is incremented before the test, so after a status resets it to 0, ticks 1 to
        // 10 keep the lamp and tick 11 darkens it and restarts the count.
        if (++source->interval_control > 10) {
            source->interval_control = 0;
            setLamp(source.get(), LampState::Dark);
        }
    }
}

void ConsoleSession::setLamp(TSource *source, LampState state)
{
    // An unchanged state emits nothing, so only real transitions reach the views.
    if (source->lamp == state)
        return;
    source->lamp = state;
    emit sourceLampChanged(source);
}
