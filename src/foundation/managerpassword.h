#pragma once

#include <QString>

// Manager passwords are stored in PASSWORD_MANAGER as Argon2id hashes (libsodium's
// crypto_pwhash_str text, beginning "$argon2id$"). Rows from older installations may still hold
// the password in plain text; such a row is accepted once and rewritten as its hash.

// The stored form of a new password; empty when hashing failed (out of memory).
QString HashManagerPassword(const QString &password);
bool IsManagerPasswordHash(const QString &stored);
// True when password matches stored, be it a hash or (older rows) plain text. An empty password
// never matches.
bool VerifyManagerPassword(const QString &stored, const QString &password);
