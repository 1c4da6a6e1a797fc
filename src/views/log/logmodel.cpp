/*
 * Keeps the Log tab's lines as shared pointers in two lists, ListLog and the last search, plus a
 * deque of rows that passed the display filter. setListLog, showSearchResult, showListLog and
 * redisplay rebuild every row through showList inside rebuildGrid. insertLive instead adds rows at
 * the top with insertGridRows and cuts the bottom with removeGridRows. m_showsSearch decides which
 * list a rebuild draws from. Cells look up sources by key each time they are drawn, so a source
 * that is gone gives an empty connect text and a white row.
 */
#include "views/log/logmodel.h"

#include "model/source.h"

namespace {

// Moves each line into a shared pointer to const, in the vector's order, so lists and rows can
// hold the same line; the vector is left with moved-from elements.
std::deque<LogLinePtr> sharedLines(std::vector<TFormLogMain> &&lines)
{
    std::deque<LogLinePtr> list;
    for (TFormLogMain &line : lines)
        list.push_back(std::make_shared<const TFormLogMain>(std::move(line)));
    return list;
}

} // namespace

QString LogMessageCellText(const QString &text)
{
    constexpr int TailLength = 300;
    // Example "abc->def": arrow is 3, so the result is "abc-", a newline, 17 blanks and "->def";
    // the "-" appears on both lines.
    const qsizetype arrow = text.indexOf(QLatin1String("->"));
    if (arrow >= 0)
        return text.left(arrow + 1) + u'\n' + QString(17, u' ') + text.mid(arrow, TailLength);
    // Example "abc-<def": back is 3, so the result is "abc-", a newline and "def"; the "-<" itself
    // is skipped by the +2.
    const qsizetype back = text.indexOf(QLatin1String("-<"));
    if (back >= 0)
        return text.left(back + 1) + u'\n' + text.mid(back + 2, TailLength);
    return text;
}

QColor LogKindColor(int kind)
{
    switch (LogKind(kind)) {
    case LogKind::Work:
        return {0, 128, 0};
    case LogKind::Copier:
        return {0, 0, 255};
    case LogKind::Error:
        return {255, 0, 0};
    case LogKind::Warning:
        return {255, 255, 0};
    case LogKind::Risk:
        return {163, 73, 164};
    }
    return {};
}

// The lookup is kept and called on every cell draw and in twoLineRow; rows never store source
// pointers.
ServerLogModel::ServerLogModel(SourceLookup lookup, QObject *parent)
    : ConsoleGridModel(parent), m_lookup(std::move(lookup))
{
    // Lines never change in place; a million rows need no digests.
    setChangeTracking(false);
}

void ServerLogModel::setListLog(std::vector<TFormLogMain> lines)
{
    // The lists are newest first, so cutting from the back drops the oldest lines; with a search
    // in view the rows are left as they are until showListLog or a redisplay.
    m_listLog = sharedLines(std::move(lines));
    if (m_listLog.size() > std::size_t(m_countLog))
        m_listLog.resize(std::size_t(m_countLog));
    if (!m_showsSearch)
        showList(m_listLog);
}

void ServerLogModel::showSearchResult(std::vector<TFormLogMain> lines)
{
    // Not cut to "Count log" here, unlike ListLog.
    m_listSelect = sharedLines(std::move(lines));
    m_showsSearch = true;
    showList(m_listSelect);
}

void ServerLogModel::showListLog()
{
    m_showsSearch = false;
    // Dropping the search list frees its lines, since the rows are rebuilt from ListLog right
    // after.
    m_listSelect.clear();
    showList(m_listLog);
}

void ServerLogModel::redisplay()
{
    showList(m_showsSearch ? m_listSelect : m_listLog);
}

void ServerLogModel::showList(const std::deque<LogLinePtr> &list)
{
    // Every row is rebuilt in list order inside rebuildGrid, so a filter or list change never
    // leaves stale rows.
    rebuildGrid([&] {
        m_rows.clear();
        for (const LogLinePtr &line : list) {
            if (m_filter.passes(line.get()))
                m_rows.push_back(line);
        }
    });
}

int ServerLogModel::insertLive(QList<TFormLogMain> queue)
{
    std::vector<LogLinePtr> shown;
    for (TFormLogMain &queued : queue) {
        LogLinePtr line = std::make_shared<const TFormLogMain>(std::move(queued));
        if (m_filter.passes(line.get()))
            shown.push_back(line);
        // Every queued line reaches ListLog whether or not the filter shows it; pushing to the
        // front in arrival order leaves the newest first.
        m_listLog.push_front(std::move(line));
    }
    const int count = int(shown.size());
    insertGridRows(0, count, [&] {
        // Pushing each shown line to the front reverses them: for shown [a, b, c] the rows begin
        // c, b, a.
        for (LogLinePtr &line : shown)
            m_rows.push_front(std::move(line));
    });
    if (m_listLog.size() > std::size_t(m_countLog))
        m_listLog.resize(std::size_t(m_countLog));
    trimRows();
    return count;
}

void ServerLogModel::trimRows()
{
    // Example: "Count log" 10000 and 10003 rows give excess 3, so rows 10000 to 10002, the oldest,
    // are removed.
    const int excess = objectCount() - m_countLog;
    if (excess <= 0)
        return;
    removeGridRows(m_countLog, excess, [&] { m_rows.resize(std::size_t(m_countLog)); });
}

const TFormLogMain *ServerLogModel::lineAt(int row) const
{
    // Out of range gives null, which cell, twoLineRow and rowKey treat as an empty row.
    if (row < 0 || row >= objectCount())
        return nullptr;
    return m_rows[std::size_t(row)].get();
}

QString ServerLogModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Number:
        return QStringLiteral("№");
    case Column::Kind:
        return {};
    case Column::Time:
        return QStringLiteral("Time");
    case Column::Connect:
        return QStringLiteral("Connect");
    case Column::Message:
        return QStringLiteral("Message");
    case Column::ColumnCount:
        break;
    }
    return {};
}

QString ServerLogModel::connectText(const TFormLogMain &line) const
{
    QString text;
    // Keys of zero or below and keys the lookup cannot find add nothing; a missing first source
    // with a found second one leaves the text starting with a newline.
    if (line.PK_Source > 0) {
        if (const TSource *source = m_lookup(line.PK_Source))
            text = source->NameSource;
    }
    if (line.PK_Source_src > 0) {
        if (const TSource *second = m_lookup(line.PK_Source_src))
            text += u'\n' + second->NameSource;
    }
    return text;
}

// The number column only asks the grid to draw the row number and the kind column only gets a
// colour; the three text columns share the row background, green when the row's first source is
// clearing.
GridCell ServerLogModel::cell(int row, int column) const
{
    GridCell result;
    const TFormLogMain *line = lineAt(row);
    if (line == nullptr)
        return result;
    switch (Column(column)) {
    case Column::Number:
        result.kind = GridCell::Kind::RowNumber;
        return result;
    case Column::Kind:
        result.background = LogKindColor(line->type_message);
        return result;
    case Column::Time:
        result.text = line->time_string;
        break;
    case Column::Connect:
        result.text = connectText(*line);
        break;
    case Column::Message:
        result.text = LogMessageCellText(line->log_string);
        break;
    case Column::ColumnCount:
        return result;
    }
    const TSource *source = line->PK_Source > 0 ? m_lookup(line->PK_Source) : nullptr;
    result.background = source && source->GetClearing() ? ClearingRowColor : QColor(Qt::white);
    result.foreground = Qt::black;
    return result;
}

bool ServerLogModel::twoLineRow(int row) const
{
    const TFormLogMain *line = lineAt(row);
    if (line == nullptr)
        return false;
    // Agrees with the cell texts: a split message or a second source name each need a second line.
    return line->log_string.contains(QLatin1String("->")) ||
           line->log_string.contains(QLatin1String("-<")) ||
           (line->PK_Source_src > 0 && m_lookup(line->PK_Source_src) != nullptr);
}

quintptr ServerLogModel::rowKey(int row) const
{
    // The key is the shared line's address, stable while the row holds it; an invalid row gives 0.
    return quintptr(lineAt(row));
}
