#include "model/rules.h"

#include "foundation/paramlist.h"
#include "model/user.h"

#include <QByteArray>
#include <QLocale>

namespace {

// A cursor over the serialised form. Lengths in it count bytes of the UTF-8 text, as the
// writer on the bridge's web side counts them.
class SerialReader final
{
public:
    explicit SerialReader(QByteArray text) : m_text(std::move(text)) {}

    // A type letter, ":", an integer and `end`, after optional blanks.
    bool header(char &type, qint64 &number, char end)
    {
        skipBlanks();
        if (m_pos >= m_text.size() || !isLetter(m_text.at(m_pos)))
            return false;
        type = m_text.at(m_pos++);
        return expect(':') && integer(number) && expect(end);
    }
    // A double-quoted text of exactly `length` bytes, then the separator ";".
    bool quotedItem(qint64 length, QByteArray &text)
    {
        if (length < 0 || !expect('"') || length > m_text.size() - m_pos)
            return false;
        text = m_text.mid(m_pos, length);
        m_pos += length;
        return expect('"') && expect(';');
    }
    // A string item: type letter, ":", length, ":", its quoted text and the separator.
    bool stringItem(char &type, QByteArray &text)
    {
        qint64 length = 0;
        return header(type, length, ':') && quotedItem(length, text);
    }
    qsizetype position() const { return m_pos; }
    // Drops the next character after blanks, whatever it is (the braces of a nested array).
    void dropCharacter()
    {
        skipBlanks();
        if (m_pos < m_text.size())
            ++m_pos;
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && QChar::isSpace(uchar(m_text.at(m_pos))))
            ++m_pos;
    }
    bool expect(char c)
    {
        if (m_pos >= m_text.size() || m_text.at(m_pos) != c)
            return false;
        ++m_pos;
        return true;
    }
    bool integer(qint64 &value)
    {
        const qsizetype start = m_pos;
        if (m_pos < m_text.size() && m_text.at(m_pos) == '-')
            ++m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) >= '0' && m_text.at(m_pos) <= '9')
            ++m_pos;
        bool ok = false;
        value = m_text.mid(start, m_pos - start).toLongLong(&ok);
        return ok;
    }

    QByteArray m_text;
    qsizetype m_pos = 0;
};

bool readSerialised(const QByteArray &text, QStringList &list)
{
    char type = 0;
    qint64 count = 0;
    SerialReader header(text);
    if (!header.header(type, count, ':'))
        return false;
    // What follows the header is the braced body.
    QByteArray body = text.mid(header.position()).trimmed();
    if (!body.isEmpty()) {
        body[0] = ' ';
        body[body.size() - 1] = ' ';
    }
    body = body.trimmed();
    if (count < 1)
        return true;

    SerialReader reader(body);
    for (qint64 i = 0; i < count; ++i) {
        char keyType = 0;
        QByteArray key;
        if (!reader.stringItem(keyType, key) || keyType != 's')
            return false;
        char valueType = 0;
        qint64 number = 0;
        if (!reader.header(valueType, number, ':'))
            return false;
        if (valueType == 's' || valueType == 'd') {
            QByteArray value;
            if (!reader.quotedItem(number, value))
                return false;
            list.append(QString::fromUtf8(key) + QLatin1Char('=') + QString::fromUtf8(value));
        } else if (valueType == 'a') {
            reader.dropCharacter();
            for (qint64 item = 0; item < number; ++item) {
                char indexType = 0;
                qint64 index = 0;
                char nameType = 0;
                QByteArray name;
                if (!reader.header(indexType, index, ';') || !reader.stringItem(nameType, name))
                    return false;
                list.append(QString::fromUtf8(name) + QStringLiteral("=on"));
            }
            reader.dropCharacter();
        } else {
            return false;
        }
    }
    return true;
}

// A real of the rule settings; `def` when the line is missing or its value is not a number.
double ruleFloat(const QStringList &list, const QString &name, double def)
{
    QString text = GetParamValue(list, name).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : def;
}

} // namespace

bool RuleDataToList(const QString &ruleData, QStringList &list)
{
    list.clear();
    if (ruleData.isEmpty())
        return true;
    if (ruleData.startsWith(QLatin1Char('$'))) {
        ParamTextToList(ruleData, list);
        return true;
    }
    return readSerialised(ruleData.toUtf8(), list);
}

QString RuleDataText(const QStringList &list)
{
    // A leading line is a "$" line when it reads as one in the stored form, where quotes are
    // blanks and control characters are dropped: `$"` is stored as "$ ", which the next load
    // takes for the "$" line.
    const auto isDollarLine = [](const QString &line) {
        return CleanParamValue(line).replace(u'"', u' ').replace(u'\'', u' ').trimmed() ==
               QLatin1String("$");
    };
    qsizetype first = 0;
    while (first < list.size() && isDollarLine(list.at(first)))
        ++first;
    return QStringLiteral("$\r\n") + ParamListToText(list.mid(first));
}

bool TRULES::readRow(int pk, int pkMaster, int pkSlave, int enabled, const QString &ruleData)
{
    PK_RULES = pk;
    PK_MASTER = pkMaster;
    PK_SLAVE = pkSlave;
    ENABLED = enabled;
    ReadWhole = RuleDataToList(ruleData, ParametrCopy);
    return ReadWhole;
}

std::unique_ptr<TRULES> TRULES::CreateNull(int pkMaster, int pkSlave)
{
    auto rule = std::make_unique<TRULES>();
    rule->PK_MASTER = pkMaster;
    rule->PK_SLAVE = pkSlave;
    return rule;
}

int TRULES::CopyerScalling() const
{
    return GetParamInt(ParametrCopy, QStringLiteral("CopyerScalling"));
}

double TRULES::CopyerRatioValue() const
{
    return ruleFloat(ParametrCopy, QStringLiteral("CopyerRatioValue"), 1.0);
}

double TRULES::CopyerBalance() const
{
    return ruleFloat(ParametrCopy, QStringLiteral("CopyerBalance"), 1.0);
}

namespace {

QString sourceWithAccount(const std::vector<std::unique_ptr<TSource>> &sources, int pkUser)
{
    for (const auto &source : sources) {
        if (source->GetUserPK(pkUser))
            return source->NameSource;
    }
    return QString();
}

} // namespace

QString TRULES::GetMaster(const std::vector<std::unique_ptr<TSource>> &sources) const
{
    return sourceWithAccount(sources, PK_MASTER);
}

QString TRULES::GetSlave(const std::vector<std::unique_ptr<TSource>> &sources) const
{
    return sourceWithAccount(sources, PK_SLAVE);
}
