/*
 * Collects the schema files compiled in under ":/schema/" once, as a list sorted by path relative
 * to that root.
 */
#include "database/schemasql.h"

#include <QDirIterator>
#include <QFile>

#include <algorithm>

const std::vector<SchemaFile> &EmbeddedSchemaFiles()
{
    // The lambda runs on the first call only; later calls return the same vector.
    static const std::vector<SchemaFile> files = [] {
        std::vector<SchemaFile> found;
        const QString root = QStringLiteral(":/schema/");
        // Walks every subfolder, so each dialect folder is found.
        QDirIterator it(root, {QStringLiteral("*.sql")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A file that cannot be opened is left out of the list.
            if (file.open(QIODevice::ReadOnly))
                found.push_back({path.mid(root.size()), file.readAll()});
        }
        // The sort fixes the run order, so "postgresql/01_tables.sql" runs before
        // "postgresql/02_…".
        std::sort(found.begin(), found.end(),
                  [](const SchemaFile &a, const SchemaFile &b) { return a.path < b.path; });
        return found;
    }();
    return files;
}
