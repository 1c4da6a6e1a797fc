/*
 * Turns stored log rows into line values and decides which lines a manager or the view's filter
 * shows. LogLineFromStored splits a second-source key off the text. GetUserTextInManager reads an
 * account login out of the text to apply that account's manager_view_ setting. LogDisplayFilter
 * combines a text test with per-kind toggles.
 */
#include "model/logline.h"

#include "foundation/paramlist.h"
#include "model/source.h"
#include "model/user.h"

namespace {

const QString SecondSourceMark = QStringLiteral("%%%");

// "manager_view_<name>" is "on" in an account's parameters.
bool managerViewOn(const TUserBridge &user, const ViewingManager &manager)
{
    return GetParamValue(user.Listparam, QLatin1String("manager_view_") + manager.name) ==
           QLatin1String("on");
}

} // namespace

TFormLogMain LogLineFromStored(int kind, const QString &time, const QString &text, int pkSource)
{
    TFormLogMain line;
    line.type_message = kind;
    line.time_string = time;
    line.PK_Source = pkSource;
    const qsizetype mark = text.indexOf(SecondSourceMark);
    if (mark < 0) {
        line.log_string = text;
        return line;
    }
    bool ok = false;
    // Example: text "Order sent%%% 12" gives log_string "Order sent" and PK_Source_src 12; blanks
    // or letters make toInt fail, leaving -1.
    const int second = text.mid(mark + SecondSourceMark.size(), 10).trimmed().toInt(&ok);
    line.PK_Source_src = ok ? second : -1;
    line.log_string = text.left(mark);
    return line;
}

bool GetUserTextInManager(const SourceList &sources, const ViewingManager &manager,
                          const QString &text, int pkSource)
{
    if (manager.ShowAdmin)
        return true;
    const TSource *source = sources.GetSourcePK(pkSource);
    if (source == nullptr)
        return true;
    const bool mainQor = source->GetMainQOR();
    // A source that is neither a main QOR source nor an MT4 server names no filtered account, so
    // its lines stay visible.
    if (!mainQor && !source->GetServerMT4())
        return true;
    const qsizetype at = text.indexOf(QLatin1String("User"));
    if (at < 0)
        return true;
    // The login: the digits that open the (at most) 10 characters from 5 after the "U".
    const QString window = text.mid(at + 5, 10).trimmed();
    qsizetype digits = 0;
    // Example: for "User: 1234 sold" the window is "1234 sold", whose leading digits give 1234; a
    // window opening with a letter has no digits, toInt fails and the line is hidden.
    while (digits < window.size() && window.at(digits).isDigit())
        ++digits;
    bool ok = false;
    const int login = window.left(digits).toInt(&ok);
    if (!ok)
        return false;
    const TUserBridge *user = source->GetUserLogin(login);
    // An unknown login does not hide the line.
    if (user == nullptr)
        return true;
    if (mainQor)
        return managerViewOn(*user, manager);
    const TUserBridge *linked = user->UserBridgeQOR();
    return linked == nullptr || managerViewOn(*linked, manager);
}

bool LogDisplayFilter::passesText(const QString &line) const
{
    if (text.isEmpty())
        return true;
    if (!line.contains(text))
        return false;
    if (!onlyWord)
        return true;
    // The word alone, between blanks, at the start or at the end of the line.
    const QChar blank = u' ';
    // Example: text "buy" passes "buy 1" and "a buy" but not "buyer" or "a buy,".
    return line == text || line.contains(blank + text + blank) || line.startsWith(text + blank) ||
           line.endsWith(blank + text);
}

bool LogDisplayFilter::passesKind(int kind) const
{
    // Kinds outside 0 to 5 and kind 1 have no toggle and always pass.
    if (kind < 0 || kind >= LogKindSlots || kind == 1)
        return true;
    return kindShown[std::size_t(kind)];
}

bool LogDisplayFilter::passes(const TFormLogMain *line) const
{
    return line != nullptr && passesText(line->log_string) && passesKind(line->type_message);
}
