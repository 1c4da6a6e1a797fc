// RULE_DATA texts of copier rules: the "$" parameter-list form and the serialised array form.
#include "fuzzcheck.h"

#include "model/rules.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    QStringList list{QStringLiteral("left over")};
    const bool ok = RuleDataToList(text, list);
    if (text.isEmpty())
        FUZZ_CHECK(ok && list.isEmpty());
    if (text.startsWith(u'$'))
        FUZZ_CHECK(ok && !list.isEmpty() && list.first().startsWith(u'$'));
    FUZZ_CHECK(!list.contains(QStringLiteral("left over")) || text.contains(QStringLiteral("left over")));

    // The text a rule is saved with reads back to a list that saves to the same text. A line
    // break inside a serialised value splits that line on the first save, and only then.
    const QString saved = RuleDataText(list);
    QStringList reread;
    FUZZ_CHECK(RuleDataToList(saved, reread));
    const QString savedAgain = RuleDataText(reread);
    const bool oneLineEach = std::none_of(list.cbegin(), list.cend(), [](const QString &line) {
        return line.contains(u'\r') || line.contains(u'\n');
    });
    FUZZ_CHECK(savedAgain == saved || !oneLineEach);
    QStringList third;
    FUZZ_CHECK(RuleDataToList(savedAgain, third));
    FUZZ_CHECK(RuleDataText(third) == savedAgain);

    // The rule's numbers read from any list.
    auto rule = TRULES::CreateNull(1, 2);
    rule->ParametrCopy = list;
    rule->CopyerScalling();
    rule->CopyerRatioValue();
    rule->CopyerBalance();
    return 0;
}
