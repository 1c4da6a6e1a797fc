/*
 * Keeps secrets either in the system credential store, through QtKeychain jobs, or in an in-memory
 * hash, behind one callback interface. Each keychain call builds a job, connects its finished
 * signal to a context object inside the private State, and starts it. The callback then turns the
 * job's result into an optional secret or a success flag and records failure text in the shared
 * lastError. The memory store answers synchronously and honours its availability switch.
 */
#include "foundation/secretstore.h"

#include <QObject>

#include <qt6keychain/keychain.h>

SecretStore::~SecretStore() = default;

// The context object ties the job's finished signal to the store's lifetime: once the store is
// gone the connection is cut and a late job ends without calling back. The jobs themselves are
// not parented to it, so destroying the store never deletes a job in the middle of its work;
// each job deletes itself when done.
struct KeychainSecretStore::State
{
    QObject context;
    QString lastError;
};

KeychainSecretStore::KeychainSecretStore(const QString &service)
    : m_service(service), m_state(std::make_unique<State>())
{
}

KeychainSecretStore::~KeychainSecretStore() = default;

namespace {

// Every job deletes itself once finished, never falls back to plain-text storage, and works on the
// given key under the store's service name.
template <typename Job> Job *makeJob(const QString &service, const QString &key)
{
    auto *job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

void KeychainSecretStore::readSecret(const QString &key,
                                     std::function<void(std::optional<QString>)> done)
{
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    // The lambda holds a raw State pointer. This holds because the connection's context lives
    // inside State, so the lambda cannot run after State is destroyed.
    State *state = m_state.get();
    QObject::connect(job, &QKeychain::Job::finished, &state->context,
                     [state, done = std::move(done)](QKeychain::Job *finished) {
                         auto *reader = static_cast<QKeychain::ReadPasswordJob *>(finished);
                         // Stays empty on any error. A missing entry is the ordinary "nothing
                         // stored" case and leaves lastError untouched, while any other failure
                         // records its text.
                         std::optional<QString> secret;
                         if (reader->error() == QKeychain::NoError)
                             secret = reader->textData();
                         else if (reader->error() != QKeychain::EntryNotFound)
                             state->lastError = reader->errorString();
                         if (done)
                             done(secret);
                     });
    job->start();
}

void KeychainSecretStore::writeSecret(const QString &key, const QString &secret,
                                      std::function<void(bool ok)> done)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    State *state = m_state.get();
    QObject::connect(job, &QKeychain::Job::finished, &state->context,
                     [state, done = std::move(done)](QKeychain::Job *finished) {
                         const bool ok = finished->error() == QKeychain::NoError;
                         if (!ok)
                             state->lastError = finished->errorString();
                         if (done)
                             done(ok);
                     });
    job->start();
}

void KeychainSecretStore::removeSecret(const QString &key, std::function<void(bool ok)> done)
{
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    State *state = m_state.get();
    QObject::connect(job, &QKeychain::Job::finished, &state->context,
                     [state, done = std::move(done)](QKeychain::Job *finished) {
                         // Removing what is not there leaves the wanted state.
                         const bool ok = finished->error() == QKeychain::NoError ||
                                         finished->error() == QKeychain::EntryNotFound;
                         if (!ok)
                             state->lastError = finished->errorString();
                         if (done)
                             done(ok);
                     });
    job->start();
}

// Holds the text of the most recent failure of any of the three operations. A success does not
// clear it, so it may describe an older job.
QString KeychainSecretStore::lastError() const
{
    return m_state->lastError;
}

void MemorySecretStore::readSecret(const QString &key,
                                   std::function<void(std::optional<QString>)> done)
{
    // Answers before returning. While unavailable, every read gives nullopt, even for a key that
    // is stored.
    if (done)
        done(m_available ? storedSecret(key) : std::nullopt);
}

void MemorySecretStore::writeSecret(const QString &key, const QString &secret,
                                    std::function<void(bool ok)> done)
{
    // Insert replaces an earlier secret under the same key. While unavailable, nothing changes and
    // the callback gets false.
    if (m_available)
        m_secrets.insert(key, secret);
    if (done)
        done(m_available);
}

void MemorySecretStore::removeSecret(const QString &key, std::function<void(bool ok)> done)
{
    if (m_available)
        m_secrets.remove(key);
    if (done)
        done(m_available);
}

// Reads the hash directly, regardless of availability, so tests can see what stays kept while the
// store is unavailable.
std::optional<QString> MemorySecretStore::storedSecret(const QString &key) const
{
    const auto found = m_secrets.constFind(key);
    if (found == m_secrets.cend())
        return std::nullopt;
    return *found;
}
