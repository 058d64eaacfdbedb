// Starts the JSON library once per test program, before the first test, and
// shuts it down after the last; every JSON test group includes this.
#pragma once

#include <gtest/gtest.h>

#include "data/json/JSONLibrary.h"

namespace jsontest {

class JsonEnvironment : public ::testing::Environment {
public:
    void SetUp() override { JSONLibraryStartup(); }
    void TearDown() override { JSONLibraryShutdown(); }
};

// Inline: one registration per program however many files include it.
inline const ::testing::Environment* const g_jsonEnvironment =
    ::testing::AddGlobalTestEnvironment(new JsonEnvironment);

}  // namespace jsontest
