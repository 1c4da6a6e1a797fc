#pragma once

#include <vector>

// One schema file as it was when the program was built; path is relative to schema/
// (for example "postgresql/01_tables.sql"), text is UTF-8.
struct SchemaFile
{
    const char *path;
    const char *text;
};

// Every schema/<dialect>/*.sql file, sorted by path (schema/embed.py generates the body).
const std::vector<SchemaFile> &EmbeddedSchemaFiles();
