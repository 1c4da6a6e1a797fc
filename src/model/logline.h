#pragma once

#include <QString>

#include <array>

class SourceList;
struct ViewingManager;

// One server log line (a row of BRIDGE_LOG or a live line of the main link's code 7). Plain
// value; a list of lines owns them.
struct TFormLogMain
{
    int type_message = 0; // kind: 0 work, 2 copier, 3 error, 4 warning, 5 risk; others unfiltered
    QString time_string;  // shown unchanged ("dd.MM.yyyy hh:mm:ss" for live lines)
    QString log_string;
    int PK_Source = 0;      // the line's source; 0 or less for none
    int PK_Source_src = -1; // a second source the line refers to; -1 for none
};

// Kinds that the log view filters with a toggle; every other kind is always shown.
enum class LogKind
{
    Work = 0,
    Copier = 2,
    Error = 3,
    Warning = 4,
    Risk = 5
};
inline constexpr int LogKindSlots = 6; // kinds 0 to 5 index the toggles (1 is never filtered)

// A BRIDGE_LOG row read as a line: the kind and the source key as read (0 when not numbers); a
// text holding "%%%" is cut there and the (at most) 10 characters after it give the second
// source's key (-1 when they are not an integer).
TFormLogMain LogLineFromStored(int kind, const QString &time, const QString &text, int pkSource);

// Whether a manager who is not a main administrator may see a line of this text and source.
// Lines of a main QOR source or an MT4 server that name an account ("User" and, 5 characters
// after the "U", up to 10 characters holding its login) follow the account's
// "manager_view_<name>" (for an MT4 account, that of its linked QOR account; an MT4 account
// without a link is visible). The login is the run of digits that opens those 10 characters
// (blanks trimmed); without one the account cannot be read, and only a main administrator may
// read what such a line is about. Main administrators see every line.
bool GetUserTextInManager(const SourceList &sources, const ViewingManager &manager,
                          const QString &text, int pkSource);

// The log view's display filter (GetInsertLog): the fast filter text (case-sensitive), "Only
// word" and the kind toggles. A pure value, cheap enough for every line of a full redisplay.
struct LogDisplayFilter
{
    QString text;
    bool onlyWord = false;
    std::array<bool, LogKindSlots> kindShown{true, true, true, true, true, true};

    bool passesText(const QString &line) const;
    bool passesKind(int kind) const;
    bool passes(const TFormLogMain *line) const;
};
