// The file `fv_kyf legacy` writes: one object of every older geometry
// class, each listed by the dump as its class and with its debug strings.
#include <gtest/gtest.h>

#include "tools/kyf/KyfDump.h"
#include "tools/kyf/KyfLegacy.h"
#include "tools/kyf/tests/KyfTestFixture.h"

namespace {

using kyf::testing_support::KyfTest;

TEST_F(KyfTest, TheLegacyFileListsEveryOlderClass) {
    const kyf::Bytes bytes = kyf::MakeLegacyFile().Build();
    KyStream stream;
    stream.SetKeepObjectTable(true);
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) << stream.GetLastErrorMessage();
    const std::string listing = kyf::ListFile(stream);
    for (const std::string& name : kyf::LegacyClassNames()) {
        SCOPED_TRACE(name);
        // In the class table and as an object of the list.
        EXPECT_NE(listing.find("] " + name + "\n"), std::string::npos);
        EXPECT_NE(listing.find(": " + name + ", "), std::string::npos);
    }
    // The objects' own debug strings, not only their names.
    EXPECT_NE(listing.find("m_bPixelAccurate = true"), std::string::npos);
    EXPECT_NE(listing.find("m_uiDataStreamCount = 2"), std::string::npos);
    EXPECT_EQ(stream.GetLoadedObjectCount(), 25u);
}

}  // namespace
