#pragma once

#include "model/symbol.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

// Lists of known symbol names kept in text files in the folder "Fix symbols" beside the program.
// Used by the source editor as its list of symbols.

// Name of a venue slot of the symbol files: 0 "MT4", 15 "LMAX" …; empty for 21, 23 and every
// number outside 0..67.
QString SymbolFileVenueName(int venue);

// The first existing file of "<venue>_<name>.SYM", "<venue>.SYM" and "default.SYM" in
// `programFolder`/Fix symbols. Venue and name are made safe for a file name first. Empty when
// none exists.
QString FindSymbolFile(const QString &programFolder, int venue, const QString &name);

// Reads a symbol file: the first line is a header; blank lines and lines starting with ";" are
// skipped; each other line is "entry,name,contract,digits", a missing field reading as the line's
// last one. A missing file gives an empty list.
std::vector<TInfoParaChar> ReadSymbolFileEntries(const QString &path);
// The same reading over a file's bytes.
std::vector<TInfoParaChar> ParseSymbolFileText(QByteArrayView bytes);
std::vector<TInfoParaChar> ReadSymbolFile(const QString &programFolder, int venue,
                                          const QString &name);
