#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The mail relay. Nothing is built in: without SMTP_URL the console sends no mail.
struct MailConfig
{
    QString url;                // "smtps://host:port"; any other scheme is refused
    QString user;               // relay login; empty: no login
    QString password;           // never logged, never read from config.ini
    QString from;               // sender address (envelope and From header)
    QString caFile;             // extra CA certificate to trust besides the system's
    int connectTimeoutSec = 10; // a dead relay must not keep a manager waiting long
    int transferTimeoutSec = 60;

    bool isConfigured() const { return !url.isEmpty(); }
};

// Fills a MailConfig from the name=value lines of config.ini: SMTP_URL, SMTP_USER, SMTP_FROM,
// SMTP_CA_FILE. Names compare without regard to case; other lines are ignored. The password comes
// from the environment variable BRIDGE_SMTP_PASSWORD of env.
MailConfig
ParseMailConfig(const QStringList &configLines,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
// One "name=value" line applied to an existing configuration; whether it named a mail key.
bool ApplyMailConfigLine(MailConfig &config, const QString &line);

struct MailMessage
{
    QString subject;
    QString recipients; // one address, or several separated by "," or ";"
    QStringList body;   // the lines of the text, in order
};

// The whole message as sent: headers (Date, From, To, Subject, MIME as UTF-8 text) and the body
// lines, each ending in CR LF. Line breaks inside the subject or an address become blanks.
QByteArray ComposeMailText(const MailMessage &message, const QString &from);

// Sends one message through the relay and blocks until the relay accepted or refused it (or the
// time-outs passed). True only when the relay accepted it for every recipient. Empty recipients
// or an empty body: false at once, nothing contacted, nothing logged. Any other failure
// (no relay configured, connection, TLS, login, a refused recipient) is written to manager.log as
// three lines (an empty one, the error, an empty one) and gives false; *error (optional) gets the
// error text. Callable from any thread; the user-interface thread uses SendMailMessageAsync.
bool SendMailMessage(const MailConfig &config, const MailMessage &message,
                     QString *error = nullptr);

// SendMailMessage on a worker thread. done(sent) runs later on context's thread, through its
// event loop; it does not run when context was destroyed first.
void SendMailMessageAsync(const MailConfig &config, const MailMessage &message, QObject *context,
                          std::function<void(bool sent)> done);

// One plain address "local@domain" as a manager's e-mail field must hold: at most 254
// characters, one "@" with text on both sides, a domain of dot-separated labels (letters,
// digits, "-"), and no blank, quote, comma, semicolon, angle bracket or control character
// anywhere. Display names, comments and quoted local parts are not taken.
bool IsMailAddress(const QString &address);

// The texts the callers show after a mail: "Send  mail" or "Error Send  mail " + address.
QString MailResultText(bool sent, const QString &recipients);
