#pragma once

#include <QMainWindow>

class ConsoleSession;
class QCheckBox;
class QLabel;
class QTableWidget;
class QCloseEvent;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimer;

// The console's main window: the tabs, the status bar with the database and bridge link labels,
// and the refresh cycle that moves what the link changed onto the screen.
class TFormZovaruzIdezid final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormZovaruzIdezid)

public:
    static constexpr int RefreshIntervalMs = 200;
    static constexpr int MaxDebugLines = 20000;

    explicit TFormZovaruzIdezid(ConsoleSession *session, QWidget *parent = nullptr);

    QLabel *LabelStatusConnectSocket() const { return m_linkLabel; }
    QLabel *LabelStatusConnectServer() const { return m_databaseLabel; }
    QPlainTextEdit *debugText() const { return m_debugText; }
    QTabWidget *pages() const { return m_pages; }

    // One pass of the refresh cycle; the timer calls it every 200 ms.
    void TimerViewTimer();

    // Without a logged-in manager only the settings page is shown.
    void showPagesForLogin();
    // Fills the settings page's name field (start-up with remembered or given credentials).
    void setLoginName(const QString &name);
    // The settings page's login button. A login with other credentials reloads the model.
    void BitBtnLoginClick();
    // Loads the model after a successful login, showing the start captions in the title, then
    // starts the alerts and the link (the window's loading sequence).
    void ReCreate();
    // The connections page: one row per source with its kind, state and what it holds.
    QTableWidget *connectGrid() const { return m_connectGrid; }
    QLineEdit *loginNameEdit() const { return m_nameEdit; }
    QLineEdit *loginPasswordEdit() const { return m_passwordEdit; }
    QLabel *loginMessage() const { return m_loginMessage; }

signals:
    // A message for the user (login refused, write failed); the window shows it in a box.
    void userMessage(const QString &text);

protected:
    // Saves the window's position and size (LeftMainManager, TopMainManager, HeightMainManager,
    // WidthMainManager) before it closes.
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createConnectPage();
    void refreshConnectGrid();
    void restoreWindowPosition();
    void saveWindowPosition() const;
    QWidget *createDebugPage();
    QWidget *createSettingsPage();
    void updateLinkLabel();
    void updateDatabaseLabel();

    ConsoleSession *m_session;
    QTabWidget *m_pages;
    QPlainTextEdit *m_debugText;
    QWidget *m_settingsPage;
    QWidget *m_debugPage;
    QWidget *m_connectPage;
    QTableWidget *m_connectGrid;
    int m_refreshRound = 0;
    QLineEdit *m_nameEdit;
    QLineEdit *m_passwordEdit;
    QLineEdit *m_emailEdit;
    QLabel *m_loginMessage;
    QCheckBox *m_traceBox;
    QLabel *m_linkLabel;
    QLabel *m_databaseLabel;
    QTimer *m_viewTimer;
};
