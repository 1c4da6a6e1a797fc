#include "foundation/instancelock.h"

#include <QDir>
#include <QLockFile>

SingleInstanceLock::SingleInstanceLock(const QString &bridgeAddress, const QString &folder)
    : m_path(QDir(folder.isEmpty() ? QDir::tempPath() : folder)
                 .filePath(LockName(bridgeAddress) + QStringLiteral(".lock"))),
      m_lock(std::make_unique<QLockFile>(m_path))
{
    // A lock is never stale while its console runs; a crashed console's lock is recognised by
    // its process being gone, whatever its age.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::tryLock()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}

bool SingleInstanceLock::isLocked() const
{
    return m_lock->isLocked();
}

QString SingleInstanceLock::LockName(const QString &bridgeAddress)
{
    QString name = QStringLiteral("ZOVARUZ_IDEZID_QOR") + bridgeAddress;
    for (QChar &c : name) {
        const bool safe =
            (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' || c == u'_';
        if (!safe)
            c = u'_';
    }
    return name;
}
