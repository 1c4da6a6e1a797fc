/*
 * Builds the Log tab: kind toggles, "Count log" and day spins, an editable fast filter with
 * history, "Only word" and "Refresh stop" boxes, and a ConsoleGridView over a ServerLogModel.
 * Lines arrive three ways: loadTimeWindow reads the last days of the server log into ListLog,
 * search reads the matches of the filter text, and InsertLogMainList takes the session's queued
 * live lines, holding them in m_waiting while "Refresh stop" is ticked. The toggles, counts, word
 * rule and filter history live in the settings. After each change of the row count fitNumberColumn
 * widens the number column.
 */
#include "views/log/logview.h"

#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "session/consolesession.h"
#include "session/inbound.h"
#include "session/serverlog.h"
#include "views/grid/consolegrid.h"
#include "views/log/logmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One entry per log kind: the button's object name, tooltip and the settings key of its on/off
// state.
struct KindButton
{
    LogKind kind;
    const char *objectName;
    const char *hint;
    const char *settingsKey;
};

constexpr KindButton KindButtons[] = {
    {LogKind::Work, "SpeedButtonWork", "Work message", SettingName::WorkMessage},
    {LogKind::Copier, "SpeedButtonCopyer", "Copyer message", SettingName::CopyMessage},
    {LogKind::Error, "SpeedButtonError", "Error message", SettingName::ErrorMessage},
    {LogKind::Warning, "SpeedButtonWarning", "Warning message", SettingName::WarningMessage},
    {LogKind::Risk, "SpeedButtonRisk", "Risk message", SettingName::RiskMessage},
};

// A kind missing from the table falls back to the first entry, the Work button.
const KindButton &kindSpec(LogKind kind)
{
    for (const KindButton &button : KindButtons) {
        if (button.kind == kind)
            return button;
    }
    return KindButtons[0];
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// COLOR_SELECT with white text: the highlighted row.
const QColor SelectColor(10, 36, 106);

// Sets the wait cursor for its scope; the override cursor is restored in the destructor, also on
// an early return.
class WaitCursor final
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// The lookup captures the session by reference, so the session must outlive the model; the
// controls are built before restoreSettings writes into them.
TLogView::TLogView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session),
      m_model(new ServerLogModel(
          [&session](int pk) -> const TSource * { return session.GetSourcePK(pk); }, this))
{
    setObjectName(QStringLiteral("TabSheetLog"));
    buildControls();
    restoreSettings();
}

TLogView::~TLogView() = default;

void TLogView::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    // Each button is stored at the index of its kind's value, so every kind in the table must be
    // below LogKindSlots.
    for (const KindButton &spec : KindButtons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(spec.objectName));
        button->setToolTip(QLatin1String(spec.hint));
        button->setCheckable(true);
        button->setChecked(true);
        // Replaced by "on" or "off" from the settings in restoreSettings.
        button->setText(QStringLiteral("On"));
        button->setAutoFillBackground(true);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, LogKindColor(int(spec.kind)));
        button->setPalette(palette);
        const LogKind kind = spec.kind;
        connect(button, &QToolButton::clicked, this,
                [this, kind](bool down) { kindClicked(kind, down); });
        m_kindButtons[std::size_t(spec.kind)] = button;
        tools->addWidget(button);
    }
    tools->addSpacing(12);
    tools->addWidget(new QLabel(QStringLiteral("Count log"), this));
    m_countLog = new QSpinBox(this);
    m_countLog->setObjectName(QStringLiteral("JvSpinEditCountLog"));
    // Keeps "Count log" at 1000 or more, so the model's own lower bound of 1 is never reached from
    // here.
    m_countLog->setRange(1000, 1000000);
    m_countLog->setSingleStep(1000);
    m_countLog->setValue(ServerLogModel::DefaultCountLog);
    tools->addWidget(m_countLog);
    tools->addWidget(new QLabel(QStringLiteral("For last"), this));
    m_lastDays = new QSpinBox(this);
    m_lastDays->setObjectName(QStringLiteral("JvSpinEditLastDayLog"));
    m_lastDays->setRange(1, 999);
    m_lastDays->setValue(5);
    tools->addWidget(m_lastDays);
    // Both spins share countsEdited, which reloads only when one of them differs from its stored
    // value.
    connect(m_countLog, &QSpinBox::editingFinished, this, &TLogView::countsEdited);
    connect(m_lastDays, &QSpinBox::editingFinished, this, &TLogView::countsEdited);

    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("EditFilterFastLog"));
    m_filter->setEditable(true);
    m_filter->setInsertPolicy(QComboBox::NoInsert);
    m_filter->setMinimumWidth(140);
    // Enter fires both returnPressed and editingFinished; the second finds the text equal to the
    // last applied and does nothing.
    connect(m_filter->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { enterFilterText(m_filter->currentText()); });
    connect(m_filter->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { enterFilterText(m_filter->currentText()); });
    // A pick from the history list applies that text.
    connect(m_filter, &QComboBox::textActivated, this, &TLogView::enterFilterText);
    tools->addWidget(m_filter, 1);

    m_onlyWord = new QCheckBox(QStringLiteral("Only word"), this);
    m_onlyWord->setObjectName(QStringLiteral("CheckBoxOnlyWord"));
    connect(m_onlyWord, &QCheckBox::clicked, this, &TLogView::onlyWordClicked);
    tools->addWidget(m_onlyWord);
    m_refreshStop = new QCheckBox(QStringLiteral("Refresh stop"), this);
    m_refreshStop->setObjectName(QStringLiteral("CheckBoxRefreshStop"));
    connect(m_refreshStop, &QCheckBox::clicked, this, &TLogView::refreshStopClicked);
    tools->addWidget(m_refreshStop);
    m_waitingLabel = new QLabel(this);
    m_waitingLabel->setObjectName(QStringLiteral("LabelLogWaiting"));
    tools->addWidget(m_waitingLabel);
    layout->addLayout(tools);

    m_grid = new ConsoleGridView(QStringLiteral("AdvStringGridLogServer"), this);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Highlight, SelectColor);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    m_grid->setPalette(palette);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setGridModel(m_model);
    // The kind column is a fixed 14-pixel colour strip; the Time and Connect widths are measured
    // from sample texts.
    m_grid->setFixedColumnWidth(int(ServerLogModel::Column::Kind), 14);
    m_grid->setInitialColumnWidth(int(ServerLogModel::Column::Time),
                                  QStringLiteral("00.00.0000 00:00:00"));
    m_grid->setInitialColumnWidth(int(ServerLogModel::Column::Connect),
                                  QStringLiteral("A source name 00"));
    layout->addWidget(m_grid, 1);
    // Needs the model attached to the grid, since the width follows its row count.
    fitNumberColumn();
}

QToolButton *TLogView::kindButton(LogKind kind) const
{
    return m_kindButtons[std::size_t(kind)];
}

void TLogView::restoreSettings()
{
    namespace N = SettingName;
    // The day count defaults to 5 and "Only word" to off when no setting is stored.
    m_countLog->setValue(
        ReadSettingInt(QLatin1String(N::CountLog), ServerLogModel::DefaultCountLog));
    m_lastDays->setValue(ReadSettingInt(QLatin1String(N::CountLogDay), 5));
    m_onlyWord->setChecked(ReadSettingOnOff(QLatin1String(N::OnlyWord), false));
    LogDisplayFilter filter = m_model->filter();
    filter.onlyWord = m_onlyWord->isChecked();
    for (const KindButton &spec : KindButtons) {
        // A local setting: down unless stored "off".
        const bool down = ReadSetting(QLatin1String(spec.settingsKey)) != QLatin1String("off");
        QToolButton *button = kindButton(spec.kind);
        button->setChecked(down);
        button->setText(onOff(down));
        // The filter is handed to the model but not redisplayed here; the next load or redisplay
        // uses it.
        filter.kindShown[std::size_t(spec.kind)] = down;
    }
    m_model->setFilter(filter);
    m_model->setCountLog(m_countLog->value());
    m_history.clear();
    ReadSettingList(QLatin1String(N::FilterFastLog), m_history);
    // The history is reloaded into the combo while the typed text is kept; m_lastApplied is left
    // as it was.
    const QString text = m_filter->currentText();
    m_filter->clear();
    m_filter->addItems(m_history);
    m_filter->setEditText(text);
}

void TLogView::reloadForLogin()
{
    restoreSettings();
    // Lines held back by "Refresh stop" are dropped and the waiting label is cleared.
    m_waiting.clear();
    m_dropped = 0;
    showWaiting();
    if (!ManagerMayReadServerLog(m_session)) {
        // A manager who lost the right keeps nothing of what was shown.
        m_model->setListLog({});
        m_model->showListLog();
        fitNumberColumn();
        return;
    }
    loadTimeWindow();
}

void TLogView::reloadForRights()
{
    // The inbound viewer follows the rights: it tells whether log lines still reach this view.
    if (!m_session.inbound().viewer().showLog) {
        reloadForLogin();
        return;
    }
    loadTimeWindow();
}

void TLogView::loadTimeWindow()
{
    // Without the right the view is left as it is.
    if (!ManagerMayReadServerLog(m_session))
        return;
    const WaitCursor wait;
    ServerLogRequest request;
    // The window starts the chosen number of days before now and asks for at most "Count log"
    // lines.
    request.sinceTimeSort = ServerLogWindowStart(QDateTime::currentDateTime(), m_lastDays->value());
    request.limit = m_model->countLog();
    std::vector<TFormLogMain> lines;
    ReadServerLogLines(m_session, request,
                       [&lines](TFormLogMain &&line) { lines.push_back(std::move(line)); });
    m_model->setListLog(std::move(lines));
    // The spins only shape the time window, so they stay disabled while a search is in view.
    if (!m_model->showsSearch())
        setSpinsEnabled(true);
    fitNumberColumn();
}

void TLogView::search(const QString &text)
{
    // Without the right the search shows nothing rather than what was in view.
    const WaitCursor wait;
    // Uses the current "Only word" state and the "Count log" limit; the result replaces the view
    // and the spins are disabled until the filter is emptied.
    ServerLogRequest request;
    request.search = true;
    request.pattern = text;
    request.onlyWord = m_onlyWord->isChecked();
    request.limit = m_model->countLog();
    std::vector<TFormLogMain> lines;
    ReadServerLogLines(m_session, request,
                       [&lines](TFormLogMain &&line) { lines.push_back(std::move(line)); });
    m_model->showSearchResult(std::move(lines));
    setSpinsEnabled(false);
    fitNumberColumn();
}

void TLogView::InsertLogMainList()
{
    QList<TFormLogMain> lines = m_session.inbound().takeLogLines();
    // Only the newest "Count log" lines could be shown, so the waiting and the inserted lines are
    // both cut to this bound.
    const std::size_t bound = std::size_t(m_model->countLog());
    if (m_refreshStop->isChecked()) {
        // Only the newest "Count log" lines could ever be shown; older ones are dropped now.
        for (TFormLogMain &line : lines)
            m_waiting.push_back(std::move(line));
        // m_waiting is in arrival order, so the front is the oldest: with "Count log" 1000 and
        // 1200 lines waiting, 200 are dropped and counted.
        while (m_waiting.size() > bound) {
            m_waiting.pop_front();
            ++m_dropped;
        }
        showWaiting();
        return;
    }
    // On release the held lines go first and the new ones after them, keeping arrival order for
    // insertLive.
    if (!m_waiting.empty()) {
        QList<TFormLogMain> all;
        all.reserve(qsizetype(m_waiting.size()) + lines.size());
        for (TFormLogMain &line : m_waiting)
            all.append(std::move(line));
        all.append(std::move(lines));
        lines = std::move(all);
        m_waiting.clear();
        m_dropped = 0;
        showWaiting();
    }
    if (lines.isEmpty())
        return;
    // Cut from the front, the oldest end: 1500 lines with "Count log" 1000 lose their first 500.
    if (std::size_t(lines.size()) > bound)
        lines.remove(0, lines.size() - qsizetype(bound));
    m_model->insertLive(std::move(lines));
    fitNumberColumn();
}

void TLogView::applyFastFilter()
{
    // Not a user action, so the text is applied even when it equals the last applied, and the
    // history is not written to the settings.
    applyFilter(m_filter->currentText(), false);
}

void TLogView::enterFilterText(const QString &text)
{
    applyFilter(text, true);
}

void TLogView::applyFilter(const QString &text, bool userAction)
{
    // A text equal to the last applied is ignored only for user actions.
    if (userAction && text == m_lastApplied)
        return;
    // The text moves to the top of the history, with no duplicates; the list in memory is not
    // capped, only what is written.
    m_history.removeAll(text);
    m_history.prepend(text);
    m_lastApplied = text;
    {
        // Blocking signals keeps the rebuild of the combo from firing textActivated and applying
        // the filter again.
        const QSignalBlocker block(m_filter);
        m_filter->clear();
        m_filter->addItems(m_history);
        m_filter->setCurrentIndex(0);
        m_filter->lineEdit()->selectAll();
    }
    if (userAction)
        WriteSettingList(QLatin1String(SettingName::FilterFastLog),
                         m_history.mid(0, SettingListMaxLines));
    LogDisplayFilter filter = m_model->filter();
    filter.text = text;
    filter.onlyWord = m_onlyWord->isChecked();
    m_model->setFilter(filter);
    // A non-empty text searches the server; an empty one returns to ListLog with the spins
    // enabled.
    if (!text.isEmpty()) {
        search(text);
        return;
    }
    m_model->showListLog();
    setSpinsEnabled(true);
    fitNumberColumn();
}

QStringList TLogView::filterHistory() const
{
    return m_history;
}

void TLogView::kindClicked(LogKind kind, bool down)
{
    // The new state is stored, the filter updated and the whole list in view rebuilt.
    const KindButton &spec = kindSpec(kind);
    kindButton(kind)->setText(onOff(down));
    WriteSettingOnOff(QLatin1String(spec.settingsKey), down);
    LogDisplayFilter filter = m_model->filter();
    filter.kindShown[std::size_t(kind)] = down;
    m_model->setFilter(filter);
    m_model->redisplay();
    fitNumberColumn();
}

void TLogView::onlyWordClicked(bool on)
{
    // With an empty filter text only the setting changes; the model's word rule is updated at the
    // next apply.
    WriteSettingOnOff(QLatin1String(SettingName::OnlyWord), on);
    // The word rule changes what the search finds: search again even though the text is the
    // one last applied.
    if (!m_filter->currentText().trimmed().isEmpty())
        applyFilter(m_filter->currentText(), false);
}

void TLogView::setRefreshStop(bool on)
{
    // setChecked does not emit clicked, so the handler is called directly.
    m_refreshStop->setChecked(on);
    refreshStopClicked(on);
}

void TLogView::refreshStopClicked(bool on)
{
    // Ticking only starts holding lines; InsertLogMainList sees the box and queues them.
    if (on)
        return;
    // Unticked: what waited is shown at once, newest on top.
    InsertLogMainList();
}

void TLogView::countsEdited()
{
    namespace N = SettingName;
    // Comparing with the stored values keeps a focus change without edits from reloading the
    // server log.
    const bool countChanged =
        m_countLog->value() !=
        ReadSettingInt(QLatin1String(N::CountLog), ServerLogModel::DefaultCountLog);
    const bool daysChanged =
        m_lastDays->value() != ReadSettingInt(QLatin1String(N::CountLogDay), 5);
    if (!countChanged && !daysChanged)
        return;
    WriteSettingInt(QLatin1String(N::CountLog), m_countLog->value());
    WriteSettingInt(QLatin1String(N::CountLogDay), m_lastDays->value());
    // The new "Count log" applies to the reload that follows and to later live insertions.
    m_model->setCountLog(m_countLog->value());
    loadTimeWindow();
}

void TLogView::showWaiting()
{
    // Nothing waiting and nothing dropped leaves the label empty.
    if (m_waiting.empty() && m_dropped == 0) {
        m_waitingLabel->clear();
        return;
    }
    // Example: 1000 waiting and 200 dropped show "Waiting 1000, dropped 200".
    QString text = QStringLiteral("Waiting %1").arg(m_waiting.size());
    if (m_dropped > 0)
        text += QStringLiteral(", dropped %1").arg(m_dropped);
    m_waitingLabel->setText(text);
}

void TLogView::fitNumberColumn()
{
    // Sized for one more than the row count: 9999 rows give 10000, five digits, at least 12 pixels
    // each, so at least 60 pixels.
    const int rows = m_model->objectCount() + 1;
    const int digits = int(QString::number(rows).size());
    const int perDigit = qMax(12, m_grid->fontMetrics().horizontalAdvance(u'0') + 4);
    const int width = digits * perDigit;
    // The width is set only when it changes, since this runs after every insertion.
    if (m_grid->columnWidth(int(ServerLogModel::Column::Number)) != width)
        m_grid->setFixedColumnWidth(int(ServerLogModel::Column::Number), width);
}

void TLogView::setSpinsEnabled(bool on)
{
    m_countLog->setEnabled(on);
    m_lastDays->setEnabled(on);
}
