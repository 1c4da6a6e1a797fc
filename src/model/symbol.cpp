/*
 * Implements a symbol's price formatting, the reading of its database row and settings list, the
 * tick rule and the feed-delay alarm keys. readRow copies the row's values, sets the digits and
 * price step through SetDigits, parses PARAM_CONTROL into List_param_control, and then
 * ApplyParamControl reads the contract keys from that list. ApplyTick stores the prices and stamps
 * them from the shared generation counter. GetAlarm and SetAlarm read and write the same list, and
 * SaveParamAlertText turns it back into stored text. The destructor makes every holding account
 * forget the symbol.
 */
#include "model/symbol.h"

#include "foundation/paramlist.h"
#include "model/user.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A real of the parameter list; "," is taken for "."; missing or not a number gives the default.
double paramReal(const QStringList &list, const QString &name, double defaultValue)
{
    QString text = GetParamValue(list, name).trimmed();
    // A decimal comma is accepted, so "0,5" reads as 0.5.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A value that parses as infinity or NaN also falls back to the default.
    return ok && std::isfinite(value) ? value : defaultValue;
}

} // namespace

std::uint64_t NextModelGeneration()
{
    static std::uint64_t counter = 0;
    // The first call returns 1, so a stamp of 0 can mean "never changed".
    return ++counter;
}

TSymbolSource::~TSymbolSource()
{
    // The member is emptied first and the loop walks a local set, so changes to m_holders during
    // forgetSymbol cannot disturb the iteration.
    const QSet<TUserBridge *> holders = std::exchange(m_holders.accounts, {});
    for (TUserBridge *user : holders)
        user->forgetSymbol(this);
}

void TInfoParaChar::SetDigits(int digits)
{
    // For example, 5 gives a step of 0.00001, 12 is held to 10, and -3 is held to 0, which gives a
    // step of 1.
    digits = std::clamp(digits, 0, MaxDigits);
    count_decimal = digits;
    Lever_round = std::pow(10.0, -digits);
}

int TInfoParaChar::GetCountDigit() const
{
    if (!(Lever_round > 0))
        return 0;
    // log10 of a step such as 0.00001 lands only near -5, so lround snaps it to -5 before the sign
    // is flipped.
    return -static_cast<int>(std::lround(std::log10(Lever_round)));
}

QString TInfoParaChar::GetValue(double price) const
{
    // The 'f' format is given at most 15 decimals.
    const int digits = qBound(0, GetCountDigit(), 15);
    // Fixed notation of the price rounded to 8 significant digits; the decimals beyond them are
    // written as zeros.
    const double rounded = QString::number(price, 'g', 8).toDouble();
    // Adding 0.0 turns -0.0 into 0.0, so no "-0.0000" is printed.
    return QString::number(rounded + 0.0, 'f', digits);
}

void TSymbolSource::readRow(int pkSymbol, int pkSource, const QString &name, int digits,
                            double contract, int typeTrade, const QString &nameGroup,
                            const QString &paramControl)
{
    PK_SymbolSource = pkSymbol;
    PK_SOURCE = pkSource;
    Name_many = name;
    Name_many_all = name;
    SetDigits(digits);
    val_contract = contract;
    type_trade = typeTrade;
    Name_Group = nameGroup;
    // The list must be filled before ApplyParamControl reads it.
    ParamTextToList(paramControl, List_param_control);
    ApplyParamControl();
}

void TSymbolSource::ApplyParamControl()
{
    const QStringList &list = List_param_control;
    // Each default equals the field's initial value, so a key that is missing on a re-read resets
    // the field instead of keeping the old value.
    MinLotInt = paramReal(list, QStringLiteral("MinLot"), 0.01);
    MaxLotInt = paramReal(list, QStringLiteral("MaxLot"), 100000);
    StepLotInt = paramReal(list, QStringLiteral("StepLot"), 0.01);
    Level_SL_TP = GetParamIntDef(list, QStringLiteral("SLTP_Level"), 0);
    G_type = GetParamIntDef(list, QStringLiteral("G_type"), 0);
    Exe_mode = GetParamIntDef(list, QStringLiteral("Exe_mode"), 2);
    profit_mode = GetParamIntDef(list, QStringLiteral("profit_mode"), 0);
    margin_mode = GetParamIntDef(list, QStringLiteral("margin_mode"), 0);
    tick_value = paramReal(list, QStringLiteral("tick_value"), 0);
    tick_size = paramReal(list, QStringLiteral("tick_size"), 0);
}

bool TSymbolSource::HasPrice() const
{
    // Stays false until the first tick, because both prices start at 0.
    return std::isfinite(value_1) && std::isfinite(value_2) && value_1 > 0 && value_2 > 0;
}

bool TSymbolSource::ApplyTick(double bid, double ask, std::int64_t now)
{
    // NaN differs from itself: stored, it would count as a change on every tick.
    if (!std::isfinite(bid) || !std::isfinite(ask))
        return false;
    // An unchanged tick neither marks the symbol nor takes a new generation.
    if (bid == value_1 && ask == value_2)
        return false;
    value_1 = bid;
    value_2 = ask;
    Key_delta_price = true;
    m_priceStamp = NextModelGeneration();
    time_last_modif = static_cast<std::int32_t>(now);
    return true;
}

QString TSymbolSource::GetTimeLastModif(std::int64_t now) const
{
    static const QString none = QStringLiteral("******");
    // 0 means no tick has arrived yet.
    if (time_last_modif == 0)
        return none;
    const std::int64_t age = now - time_last_modif;
    if (age < 0 || age >= 100)
        return none;
    // With now = 1005 and the last change at 1000, this gives "5  sec"; the extra space lines it
    // up with two-digit ages such as "42 sec".
    return QString::number(age) + (age < 10 ? QLatin1String("  sec") : QLatin1String(" sec"));
}

SymbolAlarm TSymbolSource::GetAlarm() const
{
    const QStringList &list = List_param_control;
    SymbolAlarm alarm;
    alarm.SecAlert = GetParamIntRange(list, QStringLiteral("SecAlert"), 0, 0, 999);
    alarm.ColorAlert = GetParamIntRange(list, QStringLiteral("ColorAlert"), 255, 0, -1);
    alarm.SoundAlert = GetParamString(list, QStringLiteral("SoundAlert"));
    alarm.SelectTimeAlert = GetParamIntRange(list, QStringLiteral("SelectTimeAlert"), 0, 0, 1);
    alarm.FromAlarm = GetParamString(list, QStringLiteral("FromAlarm"), QStringLiteral("00:00"));
    alarm.ToAlarm = GetParamString(list, QStringLiteral("ToAlarm"), QStringLiteral("24:00"));
    alarm.CorrectBID = GetParamIntRange(list, QStringLiteral("CorrectBID"), 0, -99999, 9999);
    alarm.CorrectASK = GetParamIntRange(list, QStringLiteral("CorrectASK"), 0, -99999, 9999);
    return alarm;
}

void TSymbolSource::SetAlarm(const SymbolAlarm &alarm)
{
    QStringList &list = List_param_control;
    // Values are clamped before writing, so the list keeps the ranges that SymbolAlarm documents.
    SetParamInt(list, QStringLiteral("SecAlert"), qBound(0, alarm.SecAlert, 999));
    SetParamInt(list, QStringLiteral("ColorAlert"), qMax(0, alarm.ColorAlert));
    SetParamValue(list, QStringLiteral("SoundAlert"), alarm.SoundAlert);
    SetParamInt(list, QStringLiteral("SelectTimeAlert"), qBound(0, alarm.SelectTimeAlert, 1));
    SetParamValue(list, QStringLiteral("FromAlarm"), alarm.FromAlarm);
    SetParamValue(list, QStringLiteral("ToAlarm"), alarm.ToAlarm);
    SetParamInt(list, QStringLiteral("CorrectBID"), qBound(-99999, alarm.CorrectBID, 9999));
    SetParamInt(list, QStringLiteral("CorrectASK"), qBound(-99999, alarm.CorrectASK, 9999));
}

QString TSymbolSource::GetSetAlarm() const
{
    const SymbolAlarm alarm = GetAlarm();
    // For SelectTimeAlert 1 with "08:00" to "17:30" and SecAlert 30, the result is "08-17/30 sec";
    // for SelectTimeAlert 0 it is "24/30 sec".
    const QString range = alarm.SelectTimeAlert == 0
                              ? QStringLiteral("24")
                              : alarm.FromAlarm.left(2) + u'-' + alarm.ToAlarm.left(2);
    return range + u'/' + QString::number(alarm.SecAlert) + QLatin1String(" sec");
}

QString TSymbolSource::SaveParamAlertText() const
{
    return ParamListToText(List_param_control);
}
