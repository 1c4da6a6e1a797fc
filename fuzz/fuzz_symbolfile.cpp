// Symbol files of the "Fix symbols" folder, as written by hand.
#include "fuzzcheck.h"

#include "model/symbolfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<TInfoParaChar> entries = ParseSymbolFileText(fuzzBytes(data, size));
    // One entry at most per line after the header.
    FUZZ_CHECK(qsizetype(entries.size()) <= qsizetype(size));
    for (const TInfoParaChar &entry : entries) {
        FUZZ_CHECK(entry.Name_many == entry.Name_many_all);
        FUZZ_CHECK(!entry.Name_many.contains(u'\n') && !entry.Name_many.contains(u'\r'));
        FUZZ_CHECK(entry.MODE_TRADEALLOWED == 1);
    }
    return 0;
}
