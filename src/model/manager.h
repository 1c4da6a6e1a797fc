#pragma once

#include "foundation/mail.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One manager, a row of USER_MANAGER. The password is held only in its stored form (an Argon2id
// hash, or plain text in rows of older installations until their next login) and is never shown.
class TZovaruzIdezid final
{
public:
    // A new manager: key -1, empty rights, not blocked.
    static std::unique_ptr<TZovaruzIdezid> CreateEmpty();
    // From the current row of a query on USER_MANAGER; BLOCK_MANAGER missing reads as 0.
    template <class Row> static std::unique_ptr<TZovaruzIdezid> CreateSQL(const Row &row);

    int PK_USER_MANAGER = -1;
    QString USER_MANAGER;
    QString PASSWORD_MANAGER; // stored form only
    QStringList ListPERMISSION;
    // The rights as last read from or written to the row: a save writes only what the editor
    // changed against them, so keys another console changed meanwhile keep their values.
    QStringList StoredPERMISSION;
    int key_block = 0;   // BLOCK_MANAGER: 0 active, 1 blocked
    int key_status = -1; // -1 "Undef", 0 "Connect", 1 "Disconnect"; the console never knows

    int GetStatus() const { return -1; }
    QString email() const;
    bool isMainAdmin() const;

    // Whether text may be a manager's name: not blank, and without "=" or any control character
    // (line breaks included), which would forge or hide lines of a stored parameter list such as
    // the rights keys manager_view_<name>. Names equal ignoring letter case are a separate check.
    static bool IsValidName(const QString &name);

    // Texts of the manager's row in the administration list.
    QString accessText() const;      // "Super Admin" or "User"
    QString statusText() const;      // "Undef", "Connect" or "Disconnect"
    QString blockActionText() const; // "UnBlock" when blocked, otherwise "Block"

    // Replaces the password by the hash of a new one; SaveAdmin then writes it. False (nothing
    // changed) when the password is empty or hashing failed.
    bool SetPassword(const QString &password);
    // Whether the stored password must be written; cleared once SaveAdmin wrote it.
    bool passwordChanged() const { return m_passwordChanged; }
    void markPasswordSaved() { m_passwordChanged = false; }

private:
    static std::unique_ptr<TZovaruzIdezid> fromRow(int pk, const QString &name,
                                                   const QString &password, int block,
                                                   const QString &permission);

    bool m_passwordChanged = false;
};

// A new random password: 14 characters from letters and digits that cannot be mistaken for one
// another (no 0/O, 1/l/I), from the system's secure random source. Empty when that failed.
QString GenerateManagerPassword();

// The registration mail: subject "User registration" to the manager's e-mail; lines
// "User registration " + name, "Password User     " + password, then every rights line.
MailMessage RegistrationMail(const TZovaruzIdezid &manager, const QString &password);

template <class Row> std::unique_ptr<TZovaruzIdezid> TZovaruzIdezid::CreateSQL(const Row &row)
{
    return fromRow(row.fieldInt(QStringLiteral("PK_USER_MANAGER"), -1),
                   row.fieldText(QStringLiteral("USER_MANAGER")),
                   row.fieldText(QStringLiteral("PASSWORD_MANAGER")),
                   row.fieldInt(QStringLiteral("BLOCK_MANAGER"), 0),
                   row.fieldText(QStringLiteral("PERMISSION")));
}
