/*
 * The main window: a tab widget with the connections, manager settings and debug pages, and a
 * status bar with the database and bridge labels painted from BridgeLink states. A QTimer at
 * RefreshIntervalMs drives TimerViewTimer, which moves debug lines into the text each round and
 * refreshes the connections grid once a second while it is in view. Logging in from the settings
 * page calls the session's login and then ReCreate, which loads or reloads the model.
 * showPagesForLogin hides every other tab unless the manager is logged in with rights that show
 * more than the settings page. The window geometry is read from the settings when built and
 * written on close.
 */
#include "views/mainwindow.h"

#include "database/dbsession.h"
#include "database/managerlogin.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "session/consolesession.h"
#include "model/order.h"
#include "model/user.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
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

// Sets the text and the WindowText colour of the label's palette together.
void paintLabel(QLabel *label, const QString &text, Qt::GlobalColor color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The session pointer is used at once for the title and the link, so it must not be null.
TFormZovaruzIdezid::TFormZovaruzIdezid(ConsoleSession *session, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_pages(new QTabWidget(this)),
      m_linkLabel(new QLabel(this)), m_databaseLabel(new QLabel(this)),
      m_viewTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FormZovaruzIdezid"));
    setWindowTitle(QStringLiteral("Bridge console  %1").arg(session->link()->address()));
    setMinimumSize(680, 660);
    resize(1100, 720);
    restoreWindowPosition();

    // The pages must exist before showPagesForLogin, which hides and selects them.
    m_settingsPage = createSettingsPage();
    m_connectPage = createConnectPage();
    m_debugPage = createDebugPage();
    m_pages->addTab(m_connectPage, QStringLiteral("Connect (0)"));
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
    // Painted once here; the link's signals repaint the labels afterwards.
    updateLinkLabel();
    updateDatabaseLabel();

    BridgeLink *link = session->link();
    connect(link, &BridgeLink::linkLabelChanged, this, &TFormZovaruzIdezid::updateLinkLabel);
    connect(link, &BridgeLink::databaseLabelChanged, this,
            &TFormZovaruzIdezid::updateDatabaseLabel);

    // Rights changes show or hide the tabs, and model and lamp changes refresh the connections
    // grid.
    connect(session, &ConsoleSession::managerRightsChanged, this,
            &TFormZovaruzIdezid::showPagesForLogin);
    connect(session, &ConsoleSession::modelLoaded, this, &TFormZovaruzIdezid::refreshConnectGrid);
    connect(session, &ConsoleSession::modelUnloaded, this, &TFormZovaruzIdezid::refreshConnectGrid);
    connect(session, &ConsoleSession::sourceLampChanged, this,
            &TFormZovaruzIdezid::refreshConnectGrid);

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
    m_pages->setTabVisible(m_pages->indexOf(m_connectPage), loggedIn);
    if (loggedIn) {
        m_emailEdit->setText(m_session->manager().EMail_text);
        m_nameEdit->setText(m_session->manager().Manager_name);
        m_loginMessage->clear();
        // Moves away from the settings page only when it was current, so a chosen page is kept.
        if (m_pages->currentWidget() == m_settingsPage)
            m_pages->setCurrentWidget(m_connectPage);
    } else {
        m_emailEdit->clear();
        // The name is kept so the manager can log in again.
        m_pages->setCurrentWidget(m_settingsPage);
    }
}

void TFormZovaruzIdezid::setLoginName(const QString &name)
{
    m_nameEdit->setText(name);
}

void TFormZovaruzIdezid::BitBtnLoginClick()
{
    // A changed e-mail is saved before any login, so it can be changed without entering the
    // password.
    if (m_session->isLoggedIn() && m_emailEdit->text() != m_session->manager().EMail_text) {
        if (!m_session->saveManagerEmail(m_emailEdit->text()))
            emit userMessage(QStringLiteral("The e-mail address could not be saved"));
    }
    const QString name = m_nameEdit->text();
    const QString password = m_passwordEdit->text();
    // Same name and empty password while logged in: nothing more than the e-mail update above.
    if (m_session->isLoggedIn() && name == m_session->manager().Manager_name && password.isEmpty())
        return;
    const LoginResult result = m_session->login(name, password, LoginPlace::SettingsPage);
    // The password field is emptied after every attempt, failed or not.
    m_passwordEdit->clear();
    if (result.status != LoginStatus::LoggedIn) {
        // A failure shows in the red label on the page and is also sent out as userMessage.
        m_loginMessage->setText(result.message);
        emit userMessage(result.message);
        return;
    }
    showPagesForLogin();
    ReCreate();
}

void TFormZovaruzIdezid::ReCreate()
{
    // Each progress text becomes the title and is drawn at once; user input is left queued so no
    // click reaches the window while the model loads.
    const auto caption = [this](const QString &text) {
        setWindowTitle(text);
        // The title is all that moves while the model loads; let it be drawn.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // A loaded model is reloaded; otherwise it is loaded and startAfterLogin runs only when
    // loading succeeded.
    if (m_session->isLoaded())
        m_session->reload(caption);
    else if (m_session->loadModel(caption))
        m_session->startAfterLogin();
    // The final title is set whether loading succeeded or not.
    setWindowTitle(QStringLiteral("Manager server name ") +
                   m_session->startConfig().databaseAddress);
    showPagesForLogin();
}

QWidget *TFormZovaruzIdezid::createConnectPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_connectGrid = new QTableWidget(0, 7, page);
    m_connectGrid->setObjectName(QStringLiteral("AdvStringGridConnect"));
    m_connectGrid->setHorizontalHeaderLabels(
        {QStringLiteral("N"), QStringLiteral("Source"), QStringLiteral("Type"),
         QStringLiteral("State"), QStringLiteral("Accounts"), QStringLiteral("Open orders"),
         QStringLiteral("History")});
    m_connectGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_connectGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_connectGrid->verticalHeader()->hide();
    m_connectGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_connectGrid);
    return page;
}

void TFormZovaruzIdezid::refreshConnectGrid()
{
    const auto &sources = m_session->ListSource();
    m_connectGrid->setRowCount(int(sources.size()));
    // Items are created on first use and reused; the text is set only when it differs, so an
    // unchanged refresh rewrites nothing.
    const auto put = [this](int row, int column, const QString &text) {
        QTableWidgetItem *item = m_connectGrid->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_connectGrid->setItem(row, column, item);
        }
        if (item->text() != text)
            item->setText(text);
        return item;
    };
    for (int row = 0; row < int(sources.size()); ++row) {
        const TSource &source = *sources[row];
        qsizetype open = 0;
        qsizetype closed = 0;
        // Open orders and history are summed over all the source's users.
        for (const auto &user : source.ListUser()) {
            open += qsizetype(user->ListOrderUser().size());
            closed += qsizetype(user->ListOrderHyst().size());
        }
        put(row, 0, QString::number(row + 1));
        put(row, 1, source.NameSource);
        put(row, 2, source.SourceKind());
        // An aggregator shows no state text, but its cell colour still follows the lamp.
        QTableWidgetItem *state = put(row, 3,
                                      source.IsAggregator()      ? QString()
                                      : source.GetStatus_JvLED() ? QStringLiteral("Connected")
                                                                 : QStringLiteral("Disconnected"));
        state->setForeground(source.GetStatus_JvLED() ? Qt::darkGreen : Qt::red);
        put(row, 4, QString::number(source.ListUser().size()));
        put(row, 5, QString::number(open));
        put(row, 6, QString::number(closed));
    }
    // The tab title carries the number of sources, as in "Connect (3)".
    m_pages->setTabText(m_pages->indexOf(m_connectPage),
                        QStringLiteral("Connect (%1)").arg(sources.size()));
}

void TFormZovaruzIdezid::restoreWindowPosition()
{
    namespace N = SettingName;
    // A missing setting reads as -1, meaning not stored.
    const int left = ReadSettingInt(QLatin1String(N::LeftMainManager), -1);
    const int top = ReadSettingInt(QLatin1String(N::TopMainManager), -1);
    const int width = ReadSettingInt(QLatin1String(N::WidthMainManager), -1);
    const int height = ReadSettingInt(QLatin1String(N::HeightMainManager), -1);
    if (width > 0 && height > 0)
        resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
    if (left < 0 || top < 0)
        return;
    // A position from a screen that is gone is not restored.
    const QScreen *screen = QGuiApplication::screenAt(QPoint(left, top));
    if (screen)
        move(left, top);
}

void TFormZovaruzIdezid::saveWindowPosition() const
{
    namespace N = SettingName;
    // The position is the frame's and the size the client area's, matching move and resize in
    // restoreWindowPosition.
    const QRect frame = frameGeometry();
    WriteSettingInt(QLatin1String(N::LeftMainManager), frame.left());
    WriteSettingInt(QLatin1String(N::TopMainManager), frame.top());
    WriteSettingInt(QLatin1String(N::HeightMainManager), height());
    WriteSettingInt(QLatin1String(N::WidthMainManager), width());
}

void TFormZovaruzIdezid::closeEvent(QCloseEvent *event)
{
    // Saved before the base class handles the close.
    saveWindowPosition();
    QMainWindow::closeEvent(event);
}

QWidget *TFormZovaruzIdezid::createDebugPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *tools = new QHBoxLayout;
    m_traceBox = new QCheckBox(QStringLiteral("Main link messages"), page);
    // The boxes start from the link's current tracing state and switch it directly.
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
    // The text keeps at most MaxDebugLines lines, dropping the oldest.
    m_debugText->setMaximumBlockCount(MaxDebugLines);
    m_debugText->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    connect(clear, &QPushButton::clicked, m_debugText, &QPlainTextEdit::clear);
    layout->addWidget(m_debugText, 1);
    return page;
}

void TFormZovaruzIdezid::TimerViewTimer()
{
    // takeLines empties the queue, so each debug line is appended once; all the lines of a round
    // go in one append.
    const QStringList lines = m_session->debugLog()->takeLines();
    if (!lines.isEmpty())
        m_debugText->appendPlainText(lines.join(u'\n'));
    // The counts of the connections page once a second.
    constexpr int RoundsPerSecond = 1000 / RefreshIntervalMs;
    if (++m_refreshRound % RoundsPerSecond == 0 && m_pages->currentWidget() == m_connectPage)
        refreshConnectGrid();
}

void TFormZovaruzIdezid::updateLinkLabel()
{
    // The link's label state gives both the text and the colour.
    const LinkLabelState state = m_session->link()->linkLabel();
    paintLabel(m_linkLabel, linkLabelText(state), linkLabelColor(state));
}

void TFormZovaruzIdezid::updateDatabaseLabel()
{
    // Same as the link label, from the database state.
    const DatabaseLabelState state = m_session->link()->databaseLabel();
    paintLabel(m_databaseLabel, databaseLabelText(state), databaseLabelColor(state));
}
