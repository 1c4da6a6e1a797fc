// The mail routine against the implicit-TLS test server that scripts/test starts
// (tests/support/smtp_server.py, login "tester" / "test-secret", recipients beginning with
// "reject" refused): delivery with subject and body lines, the refusals and what they log, and
// the cases that must not contact anything.

#include "foundation/managerlog.h"
#include "foundation/mail.h"
#include "support/harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

namespace {

// Credentials the test server accepts; the refused rows swap in a wrong password to check the
// rejection.
const QString TestUser = QStringLiteral("tester");
const QString TestPassword = QStringLiteral("test-secret");

// A fresh recipient for each message, built from the prefix, a dot, 32 hex digits and the test
// domain, so spooled() finds only this message; a prefix of reject makes the server refuse it.
QString uniqueAddress(const QString &prefix)
{
    return prefix + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) +
           QStringLiteral("@example.test");
}

} // namespace

class TestMail final : public QObject
{
    Q_OBJECT

private:
    // Holds manager.log and the second certificate for the whole test case.
    QTemporaryDir m_dir;
    // Stays empty when openssl is not found or fails, and the row that needs it then skips.
    QString m_otherCa; // a certificate the server's does not chain to

    // Returns the reason to skip, or an empty string when the SMTP URL variable is set; each test
    // that needs the server hands the reason to SKIP_OR_FAIL_IN_CI.
    static QString serverUnavailable()
    {
        if (qEnvironmentVariableIsEmpty("BRIDGE_TEST_SMTP_URL"))
            return QStringLiteral("BRIDGE_TEST_SMTP_URL is not set: run the tests through "
                                  "scripts/test, which starts the SMTP test server");
        return QString();
    }

    // Points at the test server and trusts the CA file named by BRIDGE_TEST_SMTP_CA.
    static MailConfig serverConfig()
    {
        MailConfig config;
        config.url = qEnvironmentVariable("BRIDGE_TEST_SMTP_URL");
        config.caFile = qEnvironmentVariable("BRIDGE_TEST_SMTP_CA");
        config.user = TestUser;
        config.password = TestPassword;
        config.from = QStringLiteral("console@example.test");
        return config;
    }

    // A registration message with a subject, one recipient and body lines whose last line repeats
    // the recipient after email=.
    static MailMessage registration(const QString &to)
    {
        return {QStringLiteral("User registration"),
                to,
                {QStringLiteral("User registration dealer"),
                 QStringLiteral("Password User     Xy7kPq2mRt9wZa"), QStringLiteral("ShowTrade=on"),
                 QStringLiteral("email=") + to}};
    }

    // The spooled message sent to this recipient; empty when there is none.
    static QJsonObject spooled(const QString &recipient)
    {
        // Each JSON file in the spool directory holds one record; the first whose rcpt_tos list
        // holds the recipient is returned.
        const QDir spool(qEnvironmentVariable("BRIDGE_TEST_SMTP_SPOOL"));
        for (const QString &name : spool.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(spool.filePath(name));
            // An unreadable file is skipped rather than ending the search.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
            if (record.value(QStringLiteral("rcpt_tos")).toArray().contains(recipient))
                return record;
        }
        return {};
    }

    QString logPath() const { return m_dir.filePath(QStringLiteral("manager.log")); }

    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The final newline would leave an empty last entry, which is dropped so line counts are
        // exact.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Each line begins with "dd.MM.yyyy hh:mm:ss ".
        for (QString &line : lines)
            line = line.mid(20);
        return lines;
    }

private slots:
    // The log path is set once for the whole case; init() deletes the file before every test, so
    // each test counts only its own lines.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ManagerLog::setPath(logPath());
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (!openssl.isEmpty()) {
            const QString cert = m_dir.filePath(QStringLiteral("other-ca.pem"));
            QProcess process;
            // Makes a self-signed certificate for localhost that the test server's certificate
            // does not chain to, for the row with another CA.
            process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                    m_dir.filePath(QStringLiteral("other-key.pem")), "-out", cert,
                                    "-days", "2", "-subj", "/CN=localhost", "-addext",
                                    "subjectAltName=DNS:localhost,IP:127.0.0.1"});
            // Waits up to a minute; on timeout or a non-zero exit m_otherCa stays empty.
            if (process.waitForFinished(60000) && process.exitCode() == 0)
                m_otherCa = cert;
        }
    }

    void init() { QFile::remove(logPath()); }

    // Keys match regardless of letter case and surrounding blanks, unrelated and malformed lines
    // are ignored, and the password comes only from BRIDGE_SMTP_PASSWORD in the environment, never
    // from an SMTP_PASSWORD line.
    void parseConfig()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("BRIDGE_SMTP_PASSWORD"), QStringLiteral("from-env"));
        const MailConfig config = ParseMailConfig(
            {"IP_SERVER_BRIDGE=10.0.0.1", " smtp_url = smtps://relay.example.test:465",
             "SMTP_USER=relay-user", "SMTP_FROM=console@example.test",
             "SMTP_CA_FILE=/etc/relay-ca.pem", "SMTP_PASSWORD=ignored", "garbage"},
            env);
        QCOMPARE(config.url, QStringLiteral("smtps://relay.example.test:465"));
        QCOMPARE(config.user, QStringLiteral("relay-user"));
        QCOMPARE(config.from, QStringLiteral("console@example.test"));
        QCOMPARE(config.caFile, QStringLiteral("/etc/relay-ca.pem"));
        QCOMPARE(config.password, QStringLiteral("from-env"));
        QVERIFY(config.isConfigured());

        // With no lines nothing is configured and every field stays empty.
        const MailConfig none = ParseMailConfig({}, QProcessEnvironment());
        QVERIFY(!none.isConfigured());
        QVERIFY(none.password.isEmpty());
        QVERIFY(none.user.isEmpty() && none.from.isEmpty());
    }

    // The subject's line break becomes a blank and the whole subject is sent as one UTF-8 base64
    // encoded word. A semicolon between recipients becomes a comma. Body lines are joined with
    // CRLF, an empty line stays empty, an embedded newline becomes CRLF and the text ends with
    // CRLF.
    void composeText()
    {
        const QByteArray text =
            ComposeMailText({QStringLiteral("Über\r\nBcc: evil@example.test"),
                             QStringLiteral("a@x.test; b@x.test"),
                             {QStringLiteral("first"), QString(), QStringLiteral("two\nlines")}},
                            QStringLiteral("console@example.test"));
        // The headers end at the first empty line.
        const qsizetype split = text.indexOf("\r\n\r\n");
        QVERIFY(split > 0);
        const QByteArray headers = text.left(split);
        QVERIFY(headers.contains("\r\nFrom: console@example.test\r\n"));
        QVERIFY(headers.contains("\r\nTo: a@x.test, b@x.test\r\n"));
        // A line break in the subject cannot start a header of its own.
        QVERIFY(!headers.contains("\r\nBcc:"));
        QVERIFY(headers.contains("\r\nSubject: =?UTF-8?B?" +
                                 QStringLiteral("Über Bcc: evil@example.test").toUtf8().toBase64() +
                                 "?=\r\n"));
        QVERIFY(headers.contains("Content-Type: text/plain; charset=UTF-8"));
        QCOMPARE(text.mid(split + 4), QByteArray("first\r\n\r\ntwo\r\nlines\r\n"));
    }

    // IsMailAddress accepts one bare address only: no blanks, line breaks, display names, list
    // separators, empty labels or leading dots, and nothing too long.
    void mailAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("dealer@broker.example") << true;
        QTest::newRow("plus and dots") << QStringLiteral("a.b+desk@mail.broker-x.example") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no at") << QStringLiteral("dealer.broker.example") << false;
        QTest::newRow("two ats") << QStringLiteral("a@b@c.example") << false;
        QTest::newRow("line break and key") << QStringLiteral("me@x.org\r\nShowAdmin=on") << false;
        QTest::newRow("lone line feed") << QStringLiteral("me@x.org\nx") << false;
        QTest::newRow("blank") << QStringLiteral("me @x.org") << false;
        QTest::newRow("two recipients") << QStringLiteral("a@x.org,b@x.org") << false;
        QTest::newRow("display name") << QStringLiteral("Me <me@x.org>") << false;
        QTest::newRow("empty label") << QStringLiteral("me@x..org") << false;
        QTest::newRow("leading dot") << QStringLiteral(".me@x.org") << false;
        // The 250 letters plus the six characters from the at sign on make 256 characters, which
        // are refused.
        QTest::newRow("too long") << QString(250, u'a') + QStringLiteral("@x.org") << false;
    }

    void mailAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsMailAddress(address), valid);
    }

    // Nothing is contacted, nothing is logged, for an empty recipient or body, or a relay address
    // that is not smtps:// (that one is logged: it is a configuration fault).
    void refusedWithoutConnecting_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<bool>("logged");
        QTest::newRow("empty recipient") << "smtps"
                                         << "" << QStringList{"line"} << false;
        QTest::newRow("blank recipients") << "smtps"
                                          << " ; , " << QStringList{"line"} << false;
        QTest::newRow("empty body") << "smtps"
                                    << "a@x.test" << QStringList{} << false;
        QTest::newRow("plain smtp") << "smtp"
                                    << "a@x.test" << QStringList{"line"} << true;
    }

    void refusedWithoutConnecting()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, recipients);
        QFETCH(QStringList, body);
        QFETCH(bool, logged);

        // The local listener only counts connections; after both calls none may have arrived.
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost));
        MailConfig config;
        config.url = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(relay.serverPort());
        config.user = TestUser;
        config.password = TestPassword;
        config.from = QStringLiteral("console@example.test");

        // The blocking and the asynchronous call must both refuse, and the callback still runs,
        // with false.
        QVERIFY(!SendMailMessage(config, {QStringLiteral("User registration"), recipients, body}));
        bool called = false;
        bool result = true;
        SendMailMessageAsync(config, {QStringLiteral("User registration"), recipients, body}, this,
                             [&](bool sent) {
                                 called = true;
                                 result = sent;
                             });
        // QTRY_VERIFY runs the event loop, which the callback needs in order to be delivered.
        QTRY_VERIFY(called);
        QVERIFY(!result);
        // Waits 200 ms for a connection that must not come.
        QVERIFY(!relay.waitForNewConnection(200));
        QVERIFY(!relay.hasPendingConnections());
        // Two attempts, three lines each when logged.
        QCOMPARE(logLines().size(), logged ? 6 : 0);
    }

    // An empty MailConfig fails and logs the three-line block, whose middle line names SMTP_URL.
    void notConfigured()
    {
        QVERIFY(!SendMailMessage(MailConfig(), registration(QStringLiteral("a@x.test"))));
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].contains(QStringLiteral("SMTP_URL")));
    }

    void delivered()
    {
        if (const QString why = serverUnavailable(); !why.isEmpty())
            SKIP_OR_FAIL_IN_CI(why);
        const QString to = uniqueAddress(QStringLiteral("dealer"));
        QString error;
        // If sending fails, the returned error text is printed with the failure.
        QVERIFY2(SendMailMessage(serverConfig(), registration(to), &error), qPrintable(error));

        const QJsonObject record = spooled(to);
        QVERIFY2(!record.isEmpty(), "the message was not spooled");
        // The server records the login used and the envelope sender.
        QCOMPARE(record.value("auth_login").toString(), TestUser);
        QCOMPARE(record.value("mail_from").toString(), QStringLiteral("console@example.test"));
        const QString data = record.value("data").toString();
        const qsizetype split = data.indexOf(QStringLiteral("\r\n\r\n"));
        QVERIFY(split > 0);
        const QStringList headers = data.left(split).split(QStringLiteral("\r\n"));
        QVERIFY(headers.contains(QStringLiteral("Subject: User registration")));
        QVERIFY(headers.contains(QStringLiteral("To: ") + to));
        QStringList body = data.mid(split + 4).split(QStringLiteral("\r\n"));
        // After the final CRLF is dropped, the body lines must come back exactly as given.
        QCOMPARE(body.takeLast(), QString()); // the text ends with a line break
        QCOMPARE(body, registration(to).body);
        // A successful send writes nothing to manager.log.
        QVERIFY(logLines().isEmpty());
    }

    // The send works off the caller's thread, and the callback comes back on the thread of the
    // context object, here the test object.
    void deliveredOnWorkerThread()
    {
        if (const QString why = serverUnavailable(); !why.isEmpty())
            SKIP_OR_FAIL_IN_CI(why);
        const QString to = uniqueAddress(QStringLiteral("async"));
        bool called = false;
        bool result = false;
        QThread *resultThread = nullptr;
        SendMailMessageAsync(serverConfig(), registration(to), this, [&](bool sent) {
            called = true;
            result = sent;
            resultThread = QThread::currentThread();
        });
        QVERIFY(!called); // never inside the call: the caller's thread goes on at once
        // Allows up to a minute for the TLS handshake and delivery.
        QTRY_VERIFY_WITH_TIMEOUT(called, 60000);
        QVERIFY(result);
        QCOMPARE(resultThread, thread());
        QVERIFY(!spooled(to).isEmpty());
    }

    // Every failure to deliver gives false and three lines in manager.log: an empty line, the
    // error, an empty line; never the password.
    void refused_data()
    {
        QTest::addColumn<QString>("recipientPrefix");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("caFile"); // "server": the server's certificate
        QTest::addColumn<bool>("closedPort");
        // The server refuses any recipient beginning with reject.
        QTest::newRow("rejected recipient") << "reject" << TestPassword << "server" << false;
        QTest::newRow("wrong password") << "dealer"
                                        << "wrong-secret"
                                        << "server" << false;
        // With no CA file the server's certificate is not trusted, so the send must fail.
        QTest::newRow("untrusted: no CA given") << "dealer" << TestPassword << "" << false;
        QTest::newRow("untrusted: another CA") << "dealer" << TestPassword << "other" << false;
        // A port with no listener makes the connection itself fail.
        QTest::newRow("nobody listening") << "dealer" << TestPassword << "server" << true;
    }

    void refused()
    {
        QFETCH(QString, recipientPrefix);
        QFETCH(QString, password);
        QFETCH(QString, caFile);
        QFETCH(bool, closedPort);
        if (const QString why = serverUnavailable(); !why.isEmpty())
            SKIP_OR_FAIL_IN_CI(why);

        MailConfig config = serverConfig();
        config.password = password;
        // Only an empty value and other change the CA; server keeps the CA from serverConfig.
        if (caFile.isEmpty()) {
            config.caFile.clear();
        } else if (caFile == QLatin1String("other")) {
            if (m_otherCa.isEmpty())
                SKIP_OR_FAIL_IN_CI(QStringLiteral("openssl made no second certificate"));
            config.caFile = m_otherCa;
        }
        if (closedPort) {
            const quint16 port = TestSupport::FreePort();
            // A zero port fails the test instead of dialling port 0.
            QVERIFY(port);
            config.url = QStringLiteral("smtps://127.0.0.1:%1").arg(port);
        }

        const QString to = uniqueAddress(recipientPrefix);
        QString error;
        QVERIFY(!SendMailMessage(config, registration(to), &error));
        // A refused send must leave nothing in the spool.
        QVERIFY(spooled(to).isEmpty());

        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString());
        QVERIFY(!lines[1].trimmed().isEmpty());
        // The logged error is exactly the text returned through error.
        QCOMPARE(lines[1], error);
        QCOMPARE(lines[2], QString());
        // The password must not appear anywhere in the log.
        QVERIFY(!lines.join(' ').contains(password));
    }
};

QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
