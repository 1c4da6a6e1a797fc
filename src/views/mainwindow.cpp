#include "views/mainwindow.h"

#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "model/consolesession.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

    m_settingsPage = createSettingsPage();
    m_debugPage = createDebugPage();
    m_pages->addTab(m_settingsPage, QStringLiteral("Settings"));
    m_pages->addTab(m_debugPage, QStringLiteral("Debug"));
    setCentralWidget(m_pages);
    showPagesForLogin();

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

    connect(session, &ConsoleSession::managerRightsChanged, this,
            &TFormZovaruzIdezid::showPagesForLogin);

    connect(m_viewTimer, &QTimer::timeout, this, &TFormZovaruzIdezid::TimerViewTimer);
    m_viewTimer->start(RefreshIntervalMs);
}

QWidget *TFormZovaruzIdezid::createSettingsPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_nameEdit = new QLineEdit(page);
    m_nameEdit->setObjectName(QStringLiteral("EditManagerName"));
    m_passwordEdit = new QLineEdit(page);
    m_passwordEdit->setObjectName(QStringLiteral("EditManagerPassword"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_emailEdit = new QLineEdit(page);
    m_emailEdit->setObjectName(QStringLiteral("EditManagerEmail"));
    form->addRow(QStringLiteral("Name"), m_nameEdit);
    form->addRow(QStringLiteral("Password"), m_passwordEdit);
    form->addRow(QStringLiteral("E-mail"), m_emailEdit);
    auto *login = new QPushButton(QStringLiteral("Login"), page);
    login->setObjectName(QStringLiteral("BitBtnLogin"));
    login->setDefault(true);
    connect(login, &QPushButton::clicked, this, &TFormZovaruzIdezid::BitBtnLoginClick);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &TFormZovaruzIdezid::BitBtnLoginClick);
    m_loginMessage = new QLabel(page);
    m_loginMessage->setObjectName(QStringLiteral("LabelLoginMessage"));
    QPalette palette = m_loginMessage->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_loginMessage->setPalette(palette);
    form->addRow(QString(), login);
    form->addRow(QString(), m_loginMessage);
    auto *box = new QWidget(page);
    box->setLayout(form);
    box->setMaximumWidth(420);
    outer->addWidget(box);
    outer->addStretch(1);
    return page;
}

void TFormZovaruzIdezid::showPagesForLogin()
{
    // Empty rights (or rights that show no page) leave only the settings page.
    const bool loggedIn = m_session->isLoggedIn() && !m_session->rights().layout().settingsOnly;
    m_pages->setTabVisible(m_pages->indexOf(m_debugPage), loggedIn);
    if (loggedIn) {
        m_emailEdit->setText(m_session->manager().EMail_text);
        m_nameEdit->setText(m_session->manager().Manager_name);
        m_loginMessage->clear();
        if (m_pages->currentWidget() == m_settingsPage)
            m_pages->setCurrentWidget(m_debugPage);
    } else {
        m_emailEdit->clear();
        m_pages->setCurrentWidget(m_settingsPage);
    }
}

void TFormZovaruzIdezid::setLoginName(const QString &name)
{
    m_nameEdit->setText(name);
}

void TFormZovaruzIdezid::BitBtnLoginClick()
{
    if (m_session->isLoggedIn() && m_emailEdit->text() != m_session->manager().EMail_text) {
        if (!m_session->saveManagerEmail(m_emailEdit->text()))
            emit userMessage(QStringLiteral("The e-mail address could not be saved"));
    }
    const QString name = m_nameEdit->text();
    const QString password = m_passwordEdit->text();
    if (m_session->isLoggedIn() && name == m_session->manager().Manager_name && password.isEmpty())
        return;
    const LoginResult result = m_session->login(name, password, LoginPlace::SettingsPage);
    m_passwordEdit->clear();
    if (result.status != LoginStatus::LoggedIn) {
        m_loginMessage->setText(result.message);
        emit userMessage(result.message);
        return;
    }
    showPagesForLogin();
    m_session->startAfterLogin();
}

QWidget *TFormZovaruzIdezid::createDebugPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *tools = new QHBoxLayout;
    m_traceBox = new QCheckBox(QStringLiteral("Main link messages"), page);
    m_traceBox->setChecked(m_session->link()->traceMessages());
    connect(m_traceBox, &QCheckBox::toggled, this,
            [this](bool on) { m_session->link()->setTraceMessages(on); });
    auto *traceTick = new QCheckBox(QStringLiteral("Tick link messages"), page);
    traceTick->setChecked(m_session->link()->traceTickMessages());
    connect(traceTick, &QCheckBox::toggled, this,
            [this](bool on) { m_session->link()->setTraceTickMessages(on); });
    auto *clear = new QPushButton(QStringLiteral("Clear"), page);
    tools->addWidget(m_traceBox);
    tools->addWidget(traceTick);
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
