// The kyf tests' fixture: interned strings, the JSON library, the
// scene-graph library and the box loader for each test, and the
// descriptions beside the tool's sources.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "data/json/JSONLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "tools/kyf/FVBox.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace kyf::testing_support {

class KyfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        JSONLibraryStartup();
        KyMainInit();
        kyf::RegisterBoxLoader();
    }
    void TearDown() override {
        kyf::UnregisterBoxLoader();
        KyMainShutdown();
        JSONLibraryShutdown();
        tov::InternedStringTable::Shutdown();
    }

public:
    // A description file of tools/kyf.
    static std::string Description(const char* name) {
        std::ifstream in(std::string(FV_TEST_SOURCE_DIR) + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Saves the stream's top objects and loads them back with the table kept.
    static bool RoundTrip(KyStream& from, KyStream& to) {
        char* buffer = nullptr;
        uint32_t size = 0;
        if (!from.Save(buffer, size)) return false;
        to.SetKeepObjectTable(true);
        const bool loaded = to.Load(buffer, size);
        tov::Free(buffer);
        return loaded;
    }
};

}  // namespace kyf::testing_support
