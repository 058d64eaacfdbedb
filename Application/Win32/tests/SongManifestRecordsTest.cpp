// The song directory's records from the database's songs branch.
#include <gtest/gtest.h>

#include "Application/Win32/content/SongManifestRecords.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "game/play/SongDirectory.h"

namespace {

TEST(SongManifestRecords, OneRecordPerEntryKeyedByItsPersistentId) {
    JSONLibraryStartup();
    {
        const char* text =
            "{ \"ModelName\" : \"TQSong_Asset\", \"Entries\" : {"
            " \"0123456789ABCDEF0123456789ABCDEF\" : { \"Attributes\" : {"
            "   \"DisplayName\" : \"A Song\", \"SongAsset\" : \"Data\\\\Songs\\\\a.chart\","
            "   \"SongEvent\" : \"Play_A\" } },"
            " \"not an id\" : { \"Attributes\" : { \"DisplayName\" : \"Lost\" } },"
            " \"00000000000000000000000000000001\" : { \"NoAttributes\" : 1 } } }";
        JSONValuePtr value = JSONParseText(&text, nullptr);
        ASSERT_NE(value, nullptr);
        ASSERT_NE(value->AsObject(), nullptr);
        tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
        EXPECT_EQ(TQAddSongManifestRecords(*directory, *value->AsObject()), 1u);
        EXPECT_EQ(TQAddSongManifestRecords(*directory, *value->AsObject()), 0u)
            << "an id listed already keeps its record";
        tov::ID128 id;
        ASSERT_TRUE(id.FromGUIDString("0123456789ABCDEF0123456789ABCDEF"));
        const TQArrangementInfo* record = directory->FindArrangement(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->displayName, "A Song");
        EXPECT_EQ(record->songAssetPath, "Data\\Songs\\a.chart");
        EXPECT_EQ(record->songEvent, "Play_A");
        EXPECT_EQ(record->fromManifest, 1);
        EXPECT_EQ(record->chartData, nullptr) << "the chart is read when first used";
    }
    JSONLibraryShutdown();
}

}  // namespace
