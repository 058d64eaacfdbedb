// JSON text: any bytes parse or are refused with the cursor unmoved; a parsed
// tree, written and read again, writes the same text again.
#include <string>

#include "data/json/JSON.h"
#include "data/json/JSONWriter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    static const bool started = [] {
        JSONLibraryStartup();
        return true;
    }();
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    if (value == nullptr) {
        FUZZ_CHECK(cursor == text.c_str());
        return 0;
    }
    FUZZ_CHECK(cursor > text.c_str() && cursor <= text.c_str() + text.size());

    tov::utf8string written;
    JSONWriteToString(value, written);
    const char* again = written.c_str();
    JSONValuePtr reread = JSONParseText(&again, nullptr);
    FUZZ_CHECK(reread != nullptr);
    tov::utf8string rewritten;
    JSONWriteToString(reread, rewritten);
    FUZZ_CHECK(rewritten == written);
    return 0;
}
