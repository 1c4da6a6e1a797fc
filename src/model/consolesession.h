#pragma once

#include "foundation/startconfig.h"
#include "model/source.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

class BridgeLink;
class DebugLog;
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

    explicit ConsoleSession(QObject *parent = nullptr);
    ~ConsoleSession() override;

    void configure(const StartConfig &config);
    void start();

    DebugLog *debugLog() const { return m_debugLog; }
    BridgeLink *link() const { return m_link; }

    // Sources in list order; the list owns them.
    const std::vector<std::unique_ptr<TSource>> &ListSource() const { return m_sources; }
    TSource *addSource(std::unique_ptr<TSource> source);
    TSource *GetSourcePK(int pkSource) const;
    TSource *GetSourceName(const QString &name) const;

    void CreateLog(const QString &text);

signals:
    void sourceLampChanged(TSource *source);
    // Decimals per symbol name that a "PRIMEXM" source reported after the main link came up.
    void symbolPrecisionReceived(TSource *source, const QHash<QString, int> &decimals);

private:
    bool handleMainMessage(const LinkMessage &message);
    bool handleTickMessage(const LinkMessage &message);
    void onMainLinkConnected();
    void onMainLinkLost();
    void onLampTick();
    void setLamp(TSource *source, LampState state);

    DebugLog *m_debugLog;
    BridgeLink *m_link;
    std::vector<std::unique_ptr<TSource>> m_sources;
    QHash<int, TSource *> m_sourceByKey;
};
