#pragma once

#include "model/logline.h"
#include "views/grid/consolegrid.h"

#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TSource;

using LogLinePtr = std::shared_ptr<const TFormLogMain>;

// The text of a log line's "Message" cell: a text holding "->" is cut after the "-" of its
// first "->" and goes on on a second line after 17 blanks with at most 300 characters from the
// "->"; else a text holding "-<" is cut after the "-" of its first "-<" and goes on on a second
// line with at most 300 characters after the "-<"; any other text is shown whole.
QString LogMessageCellText(const QString &text);

// The kind cell's colour; invalid for kinds that are not filtered (1, above 5).
QColor LogKindColor(int kind);

// The Log tab's grid: ListLog (the time window and the live lines, newest first), ListLogSelect
// (the last search, newest first) and the rows in view, each holding its line. Rows share their
// lines with the lists, so cutting a list never frees a line a row still shows.
class ServerLogModel final : public ConsoleGridModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerLogModel)

public:
    enum class Column
    {
        Number,
        Kind,
        Time,
        Connect,
        Message,
        ColumnCount
    };
    static constexpr int DefaultCountLog = 10000;
    static inline const QColor ClearingRowColor{170, 255, 170};

    // Finds a source by key when a cell is drawn (sources come and go; rows keep only keys).
    using SourceLookup = std::function<const TSource *(int pkSource)>;
    explicit ServerLogModel(SourceLookup lookup, QObject *parent = nullptr);

    // "Count log": lines kept in ListLog and rows kept after a live insertion.
    void setCountLog(int count) { m_countLog = qMax(1, count); }
    int countLog() const { return m_countLog; }
    // The display filter; takes effect with the next redisplay.
    void setFilter(const LogDisplayFilter &filter) { m_filter = filter; }
    const LogDisplayFilter &filter() const { return m_filter; }

    const std::deque<LogLinePtr> &ListLog() const { return m_listLog; }
    const std::deque<LogLinePtr> &ListLogSelect() const { return m_listSelect; }
    // Whether the rows come from ListLogSelect.
    bool showsSearch() const { return m_showsSearch; }

    // A new time window (newest first) replaces ListLog; shown unless a search is in view.
    void setListLog(std::vector<TFormLogMain> lines);
    // A search result (newest first) replaces ListLogSelect and is shown.
    void showSearchResult(std::vector<TFormLogMain> lines);
    // Shows ListLog again (the fast filter was emptied).
    void showListLog();
    // Full redisplay of the list in view with the current filter (RefreshLog).
    void redisplay();
    // Live lines in arrival order (InsertLogMainList): each goes to the front of ListLog, those
    // the filter shows go on top of the rows (the last one in the first row), then ListLog and
    // the rows are cut to "Count log" from the oldest end. Returns the rows inserted.
    int insertLive(QList<TFormLogMain> queue);

    const TFormLogMain *lineAt(int row) const;

    // ConsoleGridModel
    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return int(m_rows.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    bool twoLineRow(int row) const override;
    quintptr rowKey(int row) const override;

private:
    void showList(const std::deque<LogLinePtr> &list);
    void trimRows();
    QString connectText(const TFormLogMain &line) const;

    SourceLookup m_lookup;
    int m_countLog = DefaultCountLog;
    LogDisplayFilter m_filter;
    bool m_showsSearch = false;
    std::deque<LogLinePtr> m_listLog;
    std::deque<LogLinePtr> m_listSelect;
    std::deque<LogLinePtr> m_rows;
};
