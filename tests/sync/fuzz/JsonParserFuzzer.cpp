// libFuzzer entry point (clang): see tests/sync/CMakeLists.txt, option MIRELO_FUZZ.
#include "JsonParserCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An empty answer from both checks means agreement; a disagreement is printed and ends in abort,
// because libFuzzer takes a crash as a finding and saves that input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString why = checkJsonParser(input);
    if (why.isEmpty())
        why = checkUnescape(input);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        std::abort();
    }
    return 0;
}
