#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One stored filter: its name in the panel's list, the register name of the member it belongs
// to, its position in the list (from 1; -1 until first stored) and its parameter list.
class TFilter final
{
public:
    QString name_Filter;
    QString name_Reestr;
    int index_Filter = -1;
    QStringList ListParam;

    // A new, unstored filter named "New " and the smallest number from 1 that no listed filter
    // has as its name.
    static std::unique_ptr<TFilter> CreateNull(const QStringList &listedNames,
                                               const QString &registerName);
    // Filter `index` as the local settings hold it (empty name when none is stored).
    static std::unique_ptr<TFilter> CreateReestr(int index, const QString &registerName);
    // "Name_filter_" + R + "_" + index and "Param_filter_" + R + "_" + index.
    void SaveFilter() const;
};

// The stored filters of one panel, in list order (entry 0 is "Show all", entry i the filter of
// index i), and the panel's chosen entry, all kept in the local settings under the register
// name R: "Count_filter" + R, "select_filter" + R and each filter's two values.
class FilterStore final
{
public:
    explicit FilterStore(QString registerName) : m_register(std::move(registerName)) {}

    const QString &registerName() const { return m_register; }
    // Reads the stored filters and the chosen entry. A filter stored without a name is skipped;
    // the others are then stored again under 1, 2, … so that the indexes stay those of the list
    // and a filter added later cannot land on one of them.
    void load();

    int count() const { return int(m_filters.size()); }
    // The filter of entry 1 … count; none for "Show all" or outside the list.
    TFilter *filterAt(int entry) const;
    QStringList names() const;
    int selected() const { return m_selected; }
    // Chooses an entry (one outside the list chooses "Show all") and stores the choice.
    void select(int entry);

    // The name "New" proposes.
    QString newName() const;
    // Appends a filter the dialog saved: index = its entry, stored with the new count, chosen.
    int add(std::unique_ptr<TFilter> filter);
    // Stores the filter of an entry after an edit.
    void save(int entry) const;
    // Removes the filter of an entry, stores the count and every remaining filter under its new
    // index, and chooses the entry at the same position, or the last one.
    void remove(int entry);

private:
    void storeCount() const;

    QString m_register;
    std::vector<std::unique_ptr<TFilter>> m_filters;
    int m_selected = 0;
};
