/*
 * Builds the aggregator choice dialog. AggregatorChoiceModel gets one row per clearing source,
 * ticked from the group's user parameters, and the dialog shows those rows as check boxes in a
 * two-column table. Every tick or untick goes back into the model. Execute reports whether Save
 * closed the dialog, and edits() turns the model's state into parameter lines. The rows are read
 * once in the constructor.
 */
#include "views/groups/aggregatorchoice.h"

#include "foundation/paramlist.h"
#include "model/groupserver.h"
#include "model/source.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Reading and writing use this same name, so they match; for example, source key 12 gives
// "copy_12".
QString copyKey(int pkSource)
{
    return QStringLiteral("copy_") + QString::number(pkSource);
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

AggregatorChoiceModel::AggregatorChoiceModel(const std::vector<std::unique_ptr<TSource>> &sources,
                                             const TGroupServer *group)
{
    for (const auto &source : sources) {
        // Sources that are not clearing sources get no row.
        if (!source->GetClearing())
            continue;
        Row row;
        row.pkSource = source->PK_SOURCE;
        row.name = source->NameSource;
        // With no group, every box starts unticked, and a missing parameter also reads as off.
        row.checked =
            group && GetParamOnOff(group->ListParamGroupUser, copyKey(row.pkSource), false);
        m_rows.append(row);
    }
    m_ignoreClose = group && group->GetIgnoreClose();
}

void AggregatorChoiceModel::setChecked(int row, bool checked)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].checked = checked;
}

QStringList AggregatorChoiceModel::edits() const
{
    // Aggregator=on is written on every save, then one copy_ line per row whether ticked or not,
    // so unticking writes off instead of dropping the key; for example, row 7 ticked and row 9 not
    // give copy_7=on and copy_9=off.
    QStringList lines{QStringLiteral("Aggregator=on"),
                      QStringLiteral("IgnoreClose=") + onOff(m_ignoreClose)};
    for (const Row &row : m_rows)
        lines.append(copyKey(row.pkSource) + QLatin1Char('=') + onOff(row.checked));
    return lines;
}

TFormSelectClearingAgregator::TFormSelectClearingAgregator(
    const std::vector<std::unique_ptr<TSource>> &sources, const TGroupServer *group,
    QWidget *parent)
    : QDialog(parent), m_model(sources, group), m_grid(new QTableWidget(this)),
      m_ignoreClose(new QCheckBox(QStringLiteral("Ignore close"), this))
{
    setWindowTitle(QStringLiteral("Select clearing  for agregator"));
    m_grid->setObjectName(QStringLiteral("GridClearing"));
    m_grid->setColumnCount(2);
    m_grid->setHorizontalHeaderLabels({QString(), QStringLiteral("Connect")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QList<AggregatorChoiceModel::Row> &rows = m_model.rows();
    m_grid->setRowCount(int(rows.size()));
    // A table row's index equals the model row's index, which the itemChanged handler passes to
    // setChecked.
    for (int i = 0; i < rows.size(); ++i) {
        auto *box = new QTableWidgetItem;
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        box->setCheckState(rows.at(i).checked ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(i, 0, box);
        auto *name = new QTableWidgetItem(rows.at(i).name);
        name->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(i, 1, name);
    }
    m_grid->resizeColumnToContents(0);
    m_ignoreClose->setObjectName(QStringLiteral("CheckBoxIgnoreClose"));
    m_ignoreClose->setChecked(m_model.ignoreClose());

    // This is connected only after the items are in place, so filling the table writes nothing
    // back into the model; changes outside column 0 are ignored.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 0)
            m_model.setChecked(item->row(), item->checkState() == Qt::Checked);
    });
    connect(m_ignoreClose, &QCheckBox::toggled, this,
            [this](bool on) { m_model.setIgnoreClose(on); });

    auto *save = new QPushButton(QStringLiteral("Save"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    save->setObjectName(QStringLiteral("ButtonSave"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ignoreClose);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
}

bool TFormSelectClearingAgregator::Execute()
{
    return exec() == QDialog::Accepted;
}
