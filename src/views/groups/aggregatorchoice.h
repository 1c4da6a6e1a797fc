#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QTableWidget;
class TGroupServer;
class TSource;

// Which clearing sources the trades of an MT4 group are copied to, as the aggregator choice
// edits it: one row per clearing source of the console in list order.
class AggregatorChoiceModel final
{
public:
    struct Row
    {
        int pkSource = 0;
        QString name;
        bool checked = false; // "copy_" + key is "on"
    };

    // Rows from the console's clearing sources; ticks and "Ignore close" from the group's user
    // parameters (none: nothing ticked).
    AggregatorChoiceModel(const std::vector<std::unique_ptr<TSource>> &sources,
                          const TGroupServer *group);

    const QList<Row> &rows() const { return m_rows; }
    void setChecked(int row, bool checked);
    bool ignoreClose() const { return m_ignoreClose; }
    void setIgnoreClose(bool on) { m_ignoreClose = on; }
    // Save's lines for the group's user parameters: "Aggregator=on", "IgnoreClose=on|off", then
    // "copy_<key>=on|off" per row (the group's owner stores them, see GroupActions).
    QStringList edits() const;

private:
    QList<Row> m_rows;
    bool m_ignoreClose = false;
};

// "Select clearing  for agregator".
class TFormSelectClearingAgregator final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSelectClearingAgregator)

public:
    // `group` none: the dialog only shows the sources and says whether Save was pressed.
    TFormSelectClearingAgregator(const std::vector<std::unique_ptr<TSource>> &sources,
                                 const TGroupServer *group, QWidget *parent = nullptr);

    // Modal; true when Save was pressed. The group's lines are then edits().
    bool Execute();
    QStringList edits() const { return m_model.edits(); }
    AggregatorChoiceModel &model() { return m_model; }
    QTableWidget *grid() const { return m_grid; }
    QCheckBox *ignoreCloseBox() const { return m_ignoreClose; }

private:
    AggregatorChoiceModel m_model;
    QTableWidget *m_grid;
    QCheckBox *m_ignoreClose;
};
