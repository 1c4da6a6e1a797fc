#include "views/mainwindow.h"

#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "model/consolesession.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void paintLabel(QLabel *label, const QString &text, Qt::GlobalColor color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

TFormZovaruzIdezid::TFormZovaruzIdezid(ConsoleSession *session, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_pages(new QTabWidget(this)),
      m_linkLabel(new QLabel(this)), m_databaseLabel(new QLabel(this)),
      m_viewTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FormZovaruzIdezid"));
    setWindowTitle(QStringLiteral("Bridge console  %1").arg(session->link()->address()));
    setMinimumSize(680, 660);
    resize(1100, 720);

    m_pages->addTab(createDebugPage(), QStringLiteral("Debug"));
    setCentralWidget(m_pages);

    QFont bold = m_linkLabel->font();
    bold.setBold(true);
    m_linkLabel->setFont(bold);
    m_databaseLabel->setFont(bold);
    m_linkLabel->setObjectName(QStringLiteral("LabelStatusConnectSocket"));
    m_databaseLabel->setObjectName(QStringLiteral("LabelStatusConnectServer"));
    statusBar()->addWidget(new QLabel(QStringLiteral("Database:"), this));
    statusBar()->addWidget(m_databaseLabel);
    statusBar()->addWidget(new QLabel(QStringLiteral("   Bridge:"), this));
    statusBar()->addWidget(m_linkLabel);
    updateLinkLabel();
    updateDatabaseLabel();

    BridgeLink *link = session->link();
    connect(link, &BridgeLink::linkLabelChanged, this, &TFormZovaruzIdezid::updateLinkLabel);
    connect(link, &BridgeLink::databaseLabelChanged, this,
            &TFormZovaruzIdezid::updateDatabaseLabel);

    connect(m_viewTimer, &QTimer::timeout, this, &TFormZovaruzIdezid::TimerViewTimer);
    m_viewTimer->start(RefreshIntervalMs);
}

QWidget *TFormZovaruzIdezid::createDebugPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *tools = new QHBoxLayout;
    m_traceBox = new QCheckBox(QStringLiteral("Show every message"), page);
    m_traceBox->setChecked(m_session->link()->traceMessages());
    connect(m_traceBox, &QCheckBox::toggled, this,
            [this](bool on) { m_session->link()->setTraceMessages(on); });
    auto *clear = new QPushButton(QStringLiteral("Clear"), page);
    tools->addWidget(m_traceBox);
    tools->addStretch(1);
    tools->addWidget(clear);
    layout->addLayout(tools);

    m_debugText = new QPlainTextEdit(page);
    m_debugText->setObjectName(QStringLiteral("MemoDebug"));
    m_debugText->setReadOnly(true);
    m_debugText->setMaximumBlockCount(MaxDebugLines);
    m_debugText->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    connect(clear, &QPushButton::clicked, m_debugText, &QPlainTextEdit::clear);
    layout->addWidget(m_debugText, 1);
    return page;
}

void TFormZovaruzIdezid::TimerViewTimer()
{
    const QStringList lines = m_session->debugLog()->takeLines();
    if (!lines.isEmpty())
        m_debugText->appendPlainText(lines.join(u'\n'));
}

void TFormZovaruzIdezid::updateLinkLabel()
{
    const LinkLabelState state = m_session->link()->linkLabel();
    paintLabel(m_linkLabel, linkLabelText(state), linkLabelColor(state));
}

void TFormZovaruzIdezid::updateDatabaseLabel()
{
    const DatabaseLabelState state = m_session->link()->databaseLabel();
    paintLabel(m_databaseLabel, databaseLabelText(state), databaseLabelColor(state));
}
