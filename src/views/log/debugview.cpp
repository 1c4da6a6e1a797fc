/*
 * Shows the session's debug lines in a read-only memo, which keeps at most MaxTextLines lines.
 * flushQueued moves new lines into a waiting queue capped at MaxWaiting and counts the lines
 * dropped from its front; the queue reaches the memo unless Refresh stop is checked. save writes
 * the memo to a file in the Debug folder beside the executable, named after the current time, and
 * then clears the memo.
 */
#include "views/log/debugview.h"

#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/consolesession.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Dots and colons become underscores, which gives the pattern dd_MM_yyyy hh_mm_ss with the space
// kept. Seconds are the finest unit, so two saves within one second share a base name.
QString DebugSaveFileName(const QDateTime &when)
{
    QString name = when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    name.replace(u'.', u'_');
    name.replace(u':', u'_');
    return name;
}

TDebugView::TDebugView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_text(new QPlainTextEdit(this)),
      m_refreshStop(new QCheckBox(QStringLiteral("Refresh stop"), this)),
      m_status(new QLabel(this)),
      m_folder(QCoreApplication::applicationDirPath() + QStringLiteral("/Debug")),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("TabSheetDebug"));
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    auto *traceMain = new QCheckBox(QStringLiteral("Main link messages"), this);
    traceMain->setChecked(session.link()->traceMessages());
    connect(traceMain, &QCheckBox::toggled, this,
            [this](bool on) { m_session.link()->setTraceMessages(on); });
    auto *traceTick = new QCheckBox(QStringLiteral("Tick link messages"), this);
    traceTick->setChecked(session.link()->traceTickMessages());
    connect(traceTick, &QCheckBox::toggled, this,
            [this](bool on) { m_session.link()->setTraceTickMessages(on); });
    m_refreshStop->setObjectName(QStringLiteral("CheckBoxRefreshStopDebug"));
    // clicked is emitted only by user action and not by setChecked. Unchecking the box by hand
    // releases the waiting lines, while the toggling in saveAtShutdown does not flush through
    // here.
    connect(m_refreshStop, &QCheckBox::clicked, this, [this](bool on) {
        if (!on)
            flushQueued();
    });
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("BitBtnSaveDebug"));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    m_status->setObjectName(QStringLiteral("LabelDebugStatus"));
    tools->addWidget(traceMain);
    tools->addWidget(traceTick);
    tools->addWidget(m_refreshStop);
    tools->addWidget(m_status, 1);
    tools->addWidget(saveButton);
    tools->addWidget(clear);
    layout->addLayout(tools);

    m_text->setObjectName(QStringLiteral("MemoDebug"));
    m_text->setReadOnly(true);
    m_text->setMaximumBlockCount(MaxTextLines);
    m_text->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    connect(clear, &QPushButton::clicked, m_text, &QPlainTextEdit::clear);
    layout->addWidget(m_text, 1);
}

void TDebugView::flushQueued()
{
    const QStringList lines = m_session.debugLog()->takeLines();
    for (const QString &line : lines)
        m_waiting.push_back(line);
    // Trimming from the front keeps the newest lines. For example, a full queue that receives 3
    // new lines loses its 3 oldest and adds 3 to m_dropped.
    while (qsizetype(m_waiting.size()) > MaxWaiting) {
        m_waiting.pop_front();
        ++m_dropped;
    }
    if (m_refreshStop->isChecked()) {
        showWaiting();
        return;
    }
    if (m_waiting.empty())
        return;
    QStringList shown;
    shown.reserve(qsizetype(m_waiting.size()) + 1);
    // The drop notice goes first, in the log's own line format. The count is reset only after the
    // notice is shown.
    if (m_dropped > 0)
        shown.append(DebugLog::formatLine(
            QStringLiteral("%1 debug lines dropped while the refresh was stopped").arg(m_dropped)));
    for (QString &line : m_waiting)
        shown.append(std::move(line));
    m_waiting.clear();
    m_dropped = 0;
    // The whole batch is appended in one call. The memo's block limit then removes its oldest
    // lines.
    m_text->appendPlainText(shown.join(u'\n'));
    showWaiting();
}

void TDebugView::setRefreshStop(bool on)
{
    m_refreshStop->setChecked(on);
    if (!on)
        flushQueued();
}

void TDebugView::showWaiting()
{
    // The label is cleared only when it holds a Waiting note, so a Saved or Not saved message
    // stays visible.
    if (m_waiting.empty() && m_dropped == 0) {
        if (m_status->text().startsWith(QLatin1String("Waiting")))
            m_status->clear();
        return;
    }
    QString text = QStringLiteral("Waiting %1").arg(m_waiting.size());
    if (m_dropped > 0)
        text += QStringLiteral(", dropped %1").arg(m_dropped);
    m_status->setText(text);
}

QString TDebugView::statusText() const
{
    return m_status->text();
}

bool TDebugView::save()
{
    const QString text = m_text->toPlainText();
    if (!QDir().mkpath(m_folder)) {
        m_status->setText(
            QStringLiteral("Not saved: the folder %1 cannot be created").arg(m_folder));
        m_session.CreateLog(QStringLiteral("Error  CreateDir ") + m_folder);
        return false;
    }
    const QString base = QDir(m_folder).filePath(DebugSaveFileName(m_clock()));
    // NewOnly: a save in the same second takes the next free name instead of overwriting.
    QFile file;
    QString path = base;
    for (int attempt = 2;; ++attempt) {
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
            break;
        // The loop gives up when the open fails for any reason other than an existing file, or
        // after the base name and 999 numbered names. For example, it tries base, then base (2),
        // base (3), and so on up to base (1000).
        if (!file.exists() || attempt > 1000) {
            m_status->setText(QStringLiteral("Not saved: %1").arg(file.errorString()));
            return false;
        }
        path = base + QStringLiteral(" (%1)").arg(attempt);
    }
    // Non-empty text gets a closing newline; an empty memo produces an empty file.
    const QByteArray bytes = text.toUtf8() + (text.isEmpty() ? "" : "\n");
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // After a short or failed write the file is removed, so no truncated log is left under that
    // name.
    if (!written || file.error() != QFileDevice::NoError) {
        m_status->setText(QStringLiteral("Not saved: %1").arg(file.errorString()));
        file.remove();
        return false;
    }
    m_lastSaved = path;
    m_status->setText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
    m_text->clear();
    return true;
}

bool TDebugView::saveAtShutdown()
{
    const bool stopped = m_refreshStop->isChecked();
    // Unchecking the box for a moment lets flushQueued move the waiting lines into the memo before
    // saving. The box then returns to its previous state.
    m_refreshStop->setChecked(false);
    flushQueued();
    m_refreshStop->setChecked(stopped);
    // When there is nothing to save, the method returns true without creating a file.
    if (m_text->document()->isEmpty())
        return true;
    return save();
}
