// config.ini texts, read with and without an address on the command line.
#include "fuzzcheck.h"

#include "foundation/paramlist.h"
#include "foundation/startconfig.h"

namespace {

void checkPorts(const StartConfig &config)
{
    FUZZ_CHECK(config.mainPort > 0 && config.mainPort < 65536);
    FUZZ_CHECK(config.tickPort > 0 && config.tickPort < 65536);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const StartConfig fromFile = ParseStartConfig({}, text);
    checkPorts(fromFile);
    FUZZ_CHECK(fromFile.errors.isEmpty());
    FUZZ_CHECK(fromFile.configLines == ParamTextToList(text));
    FUZZ_CHECK(!fromFile.bridgeAddress.isEmpty() && !fromFile.databaseAddress.isEmpty());

    // An address given on the command line wins over the file's, whose lines are still kept.
    const StartConfig withAddress =
        ParseStartConfig({QStringLiteral("--verbose"), QStringLiteral("10.1.2.3")}, text);
    checkPorts(withAddress);
    FUZZ_CHECK(withAddress.verbose);
    FUZZ_CHECK(withAddress.bridgeAddress == QStringLiteral("10.1.2.3"));
    FUZZ_CHECK(withAddress.databaseAddress == withAddress.bridgeAddress);
    FUZZ_CHECK(withAddress.configLines == fromFile.configLines);

    // The same text as command-line words.
    const StartConfig fromWords = ParseStartConfig(text.split(u' '), QString());
    checkPorts(fromWords);
    return 0;
}
