#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where remembered secrets live (the manager's login password, per database server). A secret
// never goes to the settings store or to a file. Callbacks run on the caller's thread; a store
// that cannot keep secrets reads as "nothing stored" and reports writes as failed, and the
// caller then simply does not remember the secret.
class SecretStore
{
public:
    virtual ~SecretStore();

    virtual void readSecret(const QString &key,
                            std::function<void(std::optional<QString>)> done) = 0;
    virtual void writeSecret(const QString &key, const QString &secret,
                             std::function<void(bool ok)> done = {}) = 0;
    virtual void removeSecret(const QString &key, std::function<void(bool ok)> done = {}) = 0;
};

// The operating system's credential store. Every call starts an asynchronous job and returns at
// once; the callback runs from the event loop when the job ends. Callbacks still pending when the
// store is destroyed are dropped. There is never a plain-text fallback.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(const QString &service = QStringLiteral("DedavovUdedid"));
    ~KeychainSecretStore() override;
    KeychainSecretStore(const KeychainSecretStore &) = delete;
    KeychainSecretStore &operator=(const KeychainSecretStore &) = delete;

    void readSecret(const QString &key, std::function<void(std::optional<QString>)> done) override;
    void writeSecret(const QString &key, const QString &secret,
                     std::function<void(bool ok)> done = {}) override;
    void removeSecret(const QString &key, std::function<void(bool ok)> done = {}) override;

    // The credential store's text for the last failed job (never the secret), for the error log.
    QString lastError() const;

private:
    struct State;
    QString m_service;
    std::unique_ptr<State> m_state;
};

// Keeps secrets in memory and calls back before returning. For tests and for callers that must
// not touch the user's credential store.
class MemorySecretStore final : public SecretStore
{
public:
    MemorySecretStore() = default;

    void readSecret(const QString &key, std::function<void(std::optional<QString>)> done) override;
    void writeSecret(const QString &key, const QString &secret,
                     std::function<void(bool ok)> done = {}) override;
    void removeSecret(const QString &key, std::function<void(bool ok)> done = {}) override;

    // An unavailable store behaves like a machine without a credential store: nothing reads back
    // and every write and removal fails. What is stored stays for when it becomes available.
    void setAvailable(bool available) { m_available = available; }
    bool isAvailable() const { return m_available; }
    qsizetype secretCount() const { return m_secrets.size(); }
    std::optional<QString> storedSecret(const QString &key) const;

private:
    QHash<QString, QString> m_secrets;
    bool m_available = true;
};
