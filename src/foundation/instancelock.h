#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One console per bridge address on a machine: a lock named after the address, held for the
// program's whole run (also across a reload after a new login). Consoles for two different
// bridges may run side by side.
class SingleInstanceLock final
{
public:
    // `folder` holds the lock files; the default is the system's temporary folder.
    explicit SingleInstanceLock(const QString &bridgeAddress, const QString &folder = {});
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // False when another running console holds the lock for this address. A lock left behind
    // by a console that crashed is taken over.
    bool tryLock();
    bool isLocked() const;
    QString path() const { return m_path; }

    // The lock's name: "ZOVARUZ_IDEZID_QOR" and the address, with every character that a file
    // name cannot carry replaced.
    static QString LockName(const QString &bridgeAddress);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
