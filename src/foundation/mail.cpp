/*
 * Sends plain-text mail through an SMTPS relay with libcurl. ParseMailConfig folds config lines
 * into a MailConfig and takes the password from the environment. SendMailMessage checks its input
 * and has ComposeMailText build the message bytes. It streams those bytes to a curl easy handle
 * through readUpload and an UploadState, and logs failures through ManagerLog by way of fail.
 * SendMailMessageAsync runs it on a QThread and reports back through the thread's finished signal.
 */
#include "foundation/mail.h"

#include "foundation/managerlog.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// Each run of CR and LF becomes one blank, then the ends are trimmed, so a header value cannot
// open a new header line: "a\r\n\r\nb " gives "a b".
QString oneLine(QString text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    return text.replace(lineBreaks, QStringLiteral(" ")).trimmed();
}

// Parts left empty after trimming are dropped, so "a@x; ,b@y" gives two addresses.
QStringList splitRecipients(const QString &recipients)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    for (const QString &part : recipients.split(separators, Qt::SkipEmptyParts)) {
        const QString address = oneLine(part);
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

// Text made only of printable ASCII goes out unchanged; any other character turns the whole text
// into one RFC 2047 encoded word of its UTF-8 bytes in Base64.
QByteArray headerText(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// The C locale keeps day and month names in English whatever the user's locale; an offset of -330
// minutes is written "-0530".
QByteArray dateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offsetMinutes = now.offsetFromUtc() / 60;
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           (offsetMinutes < 0 ? "-" : "+") +
           QByteArray::number(absolute / 60).rightJustified(2, '0') +
           QByteArray::number(absolute % 60).rightJustified(2, '0');
}

// curl_global_init must precede every easy handle; call_once runs it a single time even when
// several threads send mail at once.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UploadState
{
    QByteArray data;
    qsizetype offset = 0;
};

// Copies up to size * count bytes from the offset and advances it; returning 0 ends the upload. A
// 100-byte message read with room for 64 yields 64, then 36, then 0.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *state = static_cast<UploadState *>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = state->data.size() - state->offset;
    const qsizetype n = left < room ? left : room;
    if (n > 0) {
        memcpy(buffer, state->data.constData() + state->offset, size_t(n));
        state->offset += n;
    }
    return size_t(n);
}

// Logs the text between two empty lines, fills the optional *error and returns false, so callers
// can return its result directly.
bool fail(const QString &text, QString *error)
{
    ManagerLog::writeLines({QString(), text, QString()});
    if (error)
        *error = text;
    return false;
}

} // namespace

bool ApplyMailConfigLine(MailConfig &config, const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    const QString name = line.left(eq).trimmed().toUpper();
    const QString value = line.mid(eq + 1).trimmed();
    if (name == QLatin1String("SMTP_URL"))
        config.url = value;
    else if (name == QLatin1String("SMTP_USER"))
        config.user = value;
    else if (name == QLatin1String("SMTP_FROM"))
        config.from = value;
    else if (name == QLatin1String("SMTP_CA_FILE"))
        config.caFile = value;
    else
        return false;
    return true;
}

MailConfig ParseMailConfig(const QStringList &configLines, const QProcessEnvironment &env)
{
    MailConfig config;
    // A later line for the same key wins; no line can set the password.
    for (const QString &line : configLines)
        ApplyMailConfigLine(config, line);
    config.password = env.value(QStringLiteral("BRIDGE_SMTP_PASSWORD"));
    return config;
}

QByteArray ComposeMailText(const MailMessage &message, const QString &from)
{
    const QString sender = oneLine(from);
    // Without an "@", or with nothing after the last one, the Message-ID domain is "localhost".
    QByteArray domain = sender.section(QLatin1Char('@'), -1).toUtf8();
    if (!sender.contains(QLatin1Char('@')) || domain.isEmpty())
        domain = "localhost";

    QByteArray text;
    text += "Date: " + dateHeader() + "\r\n";
    text += "From: " + sender.toUtf8() + "\r\n";
    text +=
        "To: " + splitRecipients(message.recipients).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    text += "Subject: " + headerText(oneLine(message.subject)) + "\r\n";
    text += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" + domain +
            ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n";
    // The empty line ends the headers. Body lines are split again at CR LF, CR or LF, so a body of
    // ["a\nb"] sends "a\r\nb\r\n".
    text += "\r\n";
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    for (const QString &line : message.body) {
        for (const QString &part : line.split(lineBreak))
            text += part.toUtf8() + "\r\n";
    }
    return text;
}

bool SendMailMessage(const MailConfig &config, const MailMessage &message, QString *error)
{
    const QStringList recipients = splitRecipients(message.recipients);
    if (recipients.isEmpty() || message.body.isEmpty()) {
        if (error)
            *error = QStringLiteral("No recipient or no text");
        return false;
    }
    if (!config.isConfigured())
        return fail(QStringLiteral("Mail not sent: no mail relay is configured (SMTP_URL)"), error);
    if (!config.url.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive))
        return fail(QStringLiteral("Mail not sent: the relay address must begin with smtps://"),
                    error);

    initCurlOnce();
    // The handle and the recipient list are owned by unique_ptr with curl's free functions, so
    // every return path releases them.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return fail(QStringLiteral("Mail not sent: the mail library could not start"), error);

    UploadState upload;
    upload.data = ComposeMailText(message, config.from);
    curl_slist *rcpt = nullptr;
    for (const QString &address : recipients)
        rcpt = curl_slist_append(rcpt, address.toUtf8().constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptList(rcpt,
                                                                         &curl_slist_free_all);

    const QByteArray url = config.url.toUtf8();
    const QByteArray user = config.user.toUtf8();
    const QByteArray password = config.password.toUtf8();
    const QByteArray from = oneLine(config.from).toUtf8();
    const QByteArray caFile = config.caFile.toLocal8Bit();
    // curl reads errorBuffer, upload and the recipient list during curl_easy_perform; they are
    // locals of this function and outlive that call.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // No signals for time-outs, as this runs on worker threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtps");
    // TLS from the first byte; nothing older than TLS 1.2; the relay's certificate must chain to
    // a trusted CA and name the host we asked for.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // A login goes out only when a user is set; the password then goes with it even when empty.
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcptList.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(config.connectTimeoutSec));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(config.transferTimeoutSec));

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK)
        return true;
    // curl's error buffer is preferred; when curl left it empty, the generic text for the code is
    // used.
    const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                          : QString::fromUtf8(curl_easy_strerror(code));
    return fail(QStringLiteral("Mail to %1 not sent: %2 (error %3)")
                    .arg(recipients.join(QStringLiteral(", ")), detail)
                    .arg(int(code)),
                error);
}

void SendMailMessageAsync(const MailConfig &config, const MailMessage &message, QObject *context,
                          std::function<void(bool sent)> done)
{
    // The result sits in a shared_ptr because this function returns before the thread ends; the
    // worker writes it before finished is emitted, and the slot reads it afterwards.
    auto sent = std::make_shared<bool>(false);
    // config and message are captured by value, so the thread keeps its own copies after the
    // caller's objects are gone.
    QThread *worker =
        QThread::create([config, message, sent] { *sent = SendMailMessage(config, message); });
    // The worker object lives on this thread, so both connections run here, after the transfer.
    QObject::connect(worker, &QThread::finished, context ? context : worker,
                     [sent, done = std::move(done)] {
                         // With no context the slot is bound to the worker itself, so done still
                         // runs; an empty done is skipped.
                         if (done)
                             done(*sent);
                     });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

QString MailResultText(bool sent, const QString &recipients)
{
    return sent ? QStringLiteral("Send  mail") : QStringLiteral("Error Send  mail ") + recipients;
}

bool IsMailAddress(const QString &address)
{
    // The local part may have at most 64 characters, since at is its length.
    if (address.size() > 254)
        return false;
    const qsizetype at = address.indexOf(u'@');
    // at equal to lastIndexOf means exactly one "@", so "a@b@c" fails; at <= 0 refuses an empty
    // local part.
    if (at <= 0 || at != address.lastIndexOf(u'@') || at > 64)
        return false;
    const QStringView local = QStringView(address).left(at);
    const QStringView domain = QStringView(address).mid(at + 1);
    // Blanks, control characters, DEL, non-ASCII characters that are not letters or digits, and
    // the listed specials fail; non-ASCII letters pass.
    for (const QChar c : local) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7f || (u >= 0x80 && !c.isLetterOrNumber()) ||
            QStringView(u"\"(),:;<>[]\\").contains(c))
            return false;
    }
    if (local.startsWith(u'.') || local.endsWith(u'.') || local.contains(u".."))
        return false;
    if (domain.isEmpty())
        return false;
    // A trailing dot or "x..y" yields an empty label and fails; a single label, as in
    // "a@localhost", passes.
    for (const QStringView label : domain.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!(c.isLetterOrNumber() || c == u'-'))
                return false;
        }
    }
    return true;
}
