/*
 * Keeps each panel's filters in the local settings: per filter a name value and a parameter text
 * under the register name and its index, plus the count and the chosen entry. FilterStore holds
 * them in list order and, whenever a gap could appear (an unnamed filter skipped on load, a
 * removal), rewrites every remaining filter under its position, so stored indexes follow the list.
 * Add, remove and select store the count and the choice at once.
 */
#include "session/filterstore.h"

#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"

namespace {

// For example prefix "Name_filter_", register "Trd" and index 3 give "Name_filter_Trd_3".
QString filterValueName(const char *prefix, const QString &registerName, int index)
{
    return QLatin1String(prefix) + registerName + u'_' + QString::number(index);
}

} // namespace

std::unique_ptr<TFilter> TFilter::CreateNull(const QStringList &listedNames,
                                             const QString &registerName)
{
    auto filter = std::make_unique<TFilter>();
    filter->name_Reestr = registerName;
    // Ends because the listed names are finite: with "New 1" and "New 2" listed the filter is
    // named "New 3".
    for (int number = 1;; ++number) {
        const QString name = QStringLiteral("New ") + QString::number(number);
        if (!listedNames.contains(name)) {
            filter->name_Filter = name;
            break;
        }
    }
    return filter;
}

std::unique_ptr<TFilter> TFilter::CreateReestr(int index, const QString &registerName)
{
    auto filter = std::make_unique<TFilter>();
    filter->name_Reestr = registerName;
    filter->index_Filter = index;
    // An unstored name reads as empty, which load takes as "no filter here".
    filter->name_Filter =
        ReadSetting(filterValueName(SettingName::Name_filter_, registerName, index));
    ParamTextToList(ReadSetting(filterValueName(SettingName::Param_filter_, registerName, index)),
                    filter->ListParam);
    return filter;
}

void TFilter::SaveFilter() const
{
    WriteSetting(filterValueName(SettingName::Name_filter_, name_Reestr, index_Filter),
                 name_Filter);
    // Every line followed by CR LF, as the list is stored everywhere; the quote rule of the
    // database columns does not apply here, so the text is built directly.
    QString text;
    for (const QString &line : ListParam)
        text += CleanParamValue(line) + QLatin1String("\r\n");
    WriteSetting(filterValueName(SettingName::Param_filter_, name_Reestr, index_Filter), text);
}

void FilterStore::load()
{
    m_filters.clear();
    // A negative stored count is read as none.
    const int stored =
        qMax(0, ReadSettingInt(QLatin1String(SettingName::Count_filter) + m_register, 0));
    bool skipped = false;
    for (int index = 1; index <= stored; ++index) {
        std::unique_ptr<TFilter> filter = TFilter::CreateReestr(index, m_register);
        // With a count of 3 and filter 2 unnamed, filter 3 is rewritten as index 2 and the count
        // stored as 2.
        if (filter->name_Filter.isEmpty()) {
            skipped = true;
            continue;
        }
        m_filters.push_back(std::move(filter));
    }
    if (skipped) {
        for (int i = 0; i < count(); ++i) {
            m_filters[i]->index_Filter = i + 1;
            m_filters[i]->SaveFilter();
        }
        storeCount();
    }
    const int chosen = ReadSettingInt(QLatin1String(SettingName::select_filter) + m_register, 0);
    // A stored choice outside 1 … count, possibly after skipping, falls back to entry 0, "Show
    // all".
    m_selected = chosen >= 1 && chosen <= count() ? chosen : 0;
}

TFilter *FilterStore::filterAt(int entry) const
{
    return entry >= 1 && entry <= count() ? m_filters[entry - 1].get() : nullptr;
}

QStringList FilterStore::names() const
{
    QStringList names;
    for (const auto &filter : m_filters)
        names << filter->name_Filter;
    return names;
}

void FilterStore::select(int entry)
{
    m_selected = entry >= 1 && entry <= count() ? entry : 0;
    WriteSettingInt(QLatin1String(SettingName::select_filter) + m_register, m_selected);
}

QString FilterStore::newName() const
{
    return TFilter::CreateNull(names(), m_register)->name_Filter;
}

int FilterStore::add(std::unique_ptr<TFilter> filter)
{
    filter->name_Reestr = m_register;
    // Taken before the push, so the index equals the entry the filter gets.
    filter->index_Filter = count() + 1;
    filter->SaveFilter();
    m_filters.push_back(std::move(filter));
    storeCount();
    select(count());
    return count();
}

void FilterStore::save(int entry) const
{
    if (TFilter *filter = filterAt(entry))
        filter->SaveFilter();
}

void FilterStore::remove(int entry)
{
    if (!filterAt(entry))
        return;
    // Entry 0 is "Show all", hence entry - 1 in the vector.
    m_filters.erase(m_filters.begin() + (entry - 1));
    storeCount();
    for (int i = 0; i < count(); ++i) {
        m_filters[i]->index_Filter = i + 1;
        m_filters[i]->SaveFilter();
    }
    // Removing entry 3 of 3 chooses 2; removing the only filter chooses 0, "Show all".
    select(qMin(entry, count()));
}

void FilterStore::storeCount() const
{
    WriteSettingInt(QLatin1String(SettingName::Count_filter) + m_register, count());
}
