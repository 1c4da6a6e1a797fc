#pragma once

#include <QString>

#include <vector>

// One schema file as it was when the program was built; path is relative to schema/
// (for example "postgresql/01_tables.sql").
struct SchemaFile
{
    QString path;
    QByteArray text; // UTF-8
};

// Every schema/<dialect>/*.sql file, sorted by path. The files are compiled into the program as
// resources, so a moved or installed binary still creates its database.
const std::vector<SchemaFile> &EmbeddedSchemaFiles();
