// The database rig's helpers and the JSON library's start-up for the tests.
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace dbtest {
namespace {

// Starts the JSON library once before the first test and shuts it down after the last, so single
// tests need not care about it.
class JsonEnvironment : public ::testing::Environment {
public:
    void SetUp() override { JSONLibraryStartup(); }
    void TearDown() override { JSONLibraryShutdown(); }
};
// Registered during static initialisation, before the tests run. The test framework takes
// ownership, so nothing here deletes the object.
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new JsonEnvironment);

}  // namespace

JSONObjectPtr ParseObjectText(const char* json) {
    const char* cursor = json;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : nullptr;
}

JSONValuePtr ParseArrayText(const char* json) {
    const char* cursor = json;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr && value->AsArray() != nullptr ? value : nullptr;
}

std::string TextOf(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    tov::utf8string text;
    JSONWriteToString(value, text);
    return text.c_str();
}

std::string NormalisedText(const char* json) {
    const char* cursor = json;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? TextOf(value) : "<unparsed>";
}

}  // namespace dbtest
