/*
 * Hashes manager passwords with libsodium's Argon2id and checks a given password against either
 * such a hash or a plain-text stored value.
 */
#include "foundation/managerpassword.h"

#include <QByteArray>

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init runs once; a negative result makes hashing return empty and verification return
    // false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString HashManagerPassword(const QString &password)
{
    if (!sodiumReady())
        return QString();
    const QByteArray utf8 = password.toUtf8();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(hashed);
}

bool IsManagerPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool VerifyManagerPassword(const QString &stored, const QString &password)
{
    if (password.isEmpty() || stored.isEmpty() || !sodiumReady())
        return false;
    const QByteArray given = password.toUtf8();
    if (IsManagerPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), given.constData(),
                                        static_cast<unsigned long long>(given.size())) == 0;
    }
    // Plain rows are compared only at equal length, then with sodium_memcmp, which takes the same
    // time whichever bytes differ.
    const QByteArray plain = stored.toUtf8();
    return plain.size() == given.size() &&
           sodium_memcmp(plain.constData(), given.constData(), size_t(given.size())) == 0;
}
