// The song directory's records from the database's songs branch.
#include <gtest/gtest.h>

#include "Application/Win32/content/SongManifestRecords.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "game/play/SongDirectory.h"
#include "tov/Object/SmartPointer.h"

namespace {

// The four entries cover the cases: one with the full set of attributes, one lacking its path,
// arrangement, event and effect names, one whose key is no id, and one without attributes. Only
// the first becomes a record. Its InputEvent and effect names are present but empty, so an empty
// string is accepted where an absent attribute is not.
TEST(SongManifestRecords, OneRecordPerEntryKeyedByItsPersistentId) {
    // The inner block ends before the library is shut down, so the parsed value and the directory
    // are released while the library is still up.
    JSONLibraryStartup();
    {
        const char* text =
            "{ \"ModelName\" : \"TQSong_Asset\", \"Entries\" : {"
            " \"0123456789ABCDEF0123456789ABCDEF\" : { \"Attributes\" : {"
            "   \"DisplayName\" : \"A Song\", \"SongAsset\" : \"urn:song:a\","
            "   \"SongAssetPath\" : \"Data\\\\Songs\\\\a.chart\", \"ArrangementName\" : \"Lead\","
            "   \"SongEvent\" : \"Play_A\", \"InputEvent\" : \"\", \"EffectChainName\" : \"\","
            "   \"EffectChainMultiplayerName\" : \"\" } },"
            " \"0123456789ABCDEF0123456789ABCDE0\" : { \"Attributes\" : {"
            "   \"DisplayName\" : \"Without its events\", \"SongAsset\" : \"urn:song:b\" } },"
            " \"not an id\" : { \"Attributes\" : { \"DisplayName\" : \"Lost\" } },"
            " \"00000000000000000000000000000001\" : { \"NoAttributes\" : 1 } } }";
        JSONValuePtr value = JSONParseText(&text, nullptr);
        ASSERT_NE(value, nullptr);
        ASSERT_NE(value->AsObject(), nullptr);
        tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
        // The answer counts the records added, not the entries seen: four entries give 1.
        EXPECT_EQ(TQAddSongManifestRecords(*directory, *value->AsObject()), 1u);
        EXPECT_EQ(TQAddSongManifestRecords(*directory, *value->AsObject()), 0u)
            << "an id listed already keeps its record";
        tov::ID128 id;
        // The persistent id is the entry's key, 32 hexadecimal digits without braces or dashes.
        ASSERT_TRUE(id.FromGUIDString("0123456789ABCDEF0123456789ABCDEF"));
        const TQArrangementInfo* record = directory->FindArrangement(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->displayName, "A Song");
        // The path is escaped twice in the text above: four backslashes in the source are two in
        // the JSON, which the parser turns into one.
        EXPECT_EQ(record->songAssetPath, "Data\\Songs\\a.chart");
        EXPECT_EQ(record->songAssetURN, "urn:song:a");
        // No attribute in the text gives this number; the record gets it from the code that builds
        // it.
        EXPECT_EQ(record->binaryVersion, 51);
        EXPECT_EQ(record->songEvent, "Play_A");
        EXPECT_EQ(record->fromManifest, 1);
        EXPECT_EQ(record->chartData, nullptr) << "the chart is read when first used";
    }
    JSONLibraryShutdown();
}

TEST(SongManifestRecords, AnEntryNamesItsToneItsSongKeyAndItsPhraseTimes) {
    JSONLibraryStartup();
    {
        // This text has no ModelName, and its entry is still taken: the records come from Entries.
        const char* text =
            "{ \"Entries\" : { \"0123456789ABCDEF0123456789ABCDEF\" : { \"Attributes\" : {"
            "   \"DisplayName\" : \"A\", \"SongKey\" : \"KeyA\", \"EffectChainName\" : \"Crunch\","
            "   \"SongAsset\" : \"urn:song:a\", \"SongEvent\" : \"Play_A\", \"ArrangementName\" : \"Lead\","
            "   \"EffectChainMultiplayerName\" : \"\","
            "   \"InputEvent\" : \"Play_Input\", \"PhraseIterations\" : ["
            "     { \"StartTime\" : 0.0, \"EndTime\" : 4.0 }, { \"StartTime\" : 4.0, \"EndTime\" : "
            "8.5 } ]"
            " } } } }";
        JSONValuePtr value = JSONParseText(&text, nullptr);
        ASSERT_NE(value, nullptr);
        // A reference into the parsed value, so the value must outlive each look-up below.
        const JSONObject& songs = *value->AsObject();
        tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
        ASSERT_EQ(TQAddSongManifestRecords(*directory, songs), 1u);
        tov::ID128 id;
        ASSERT_TRUE(id.FromGUIDString("0123456789ABCDEF0123456789ABCDEF"));
        EXPECT_EQ(directory->FindArrangement(id)->effectChainName, "Crunch");
        EXPECT_EQ(directory->FindArrangement(id)->inputEvent, "Play_Input");

        tov::utf8string key;
        // The look-up goes by the entry's id in the JSON itself, not through the directory.
        EXPECT_TRUE(TQFindSongKey(songs, "0123456789ABCDEF0123456789ABCDEF", key));
        EXPECT_EQ(key, "KeyA");
        EXPECT_FALSE(TQFindSongKey(songs, "00000000000000000000000000000001", key));

        // Neither time in the text is negative, so -1 shows whether the call wrote its results.
        float start = -1.0f;
        float end = -1.0f;
        // Iterations count from 0, and the span runs from the start of the first to the end of the
        // last: 1 to 1 gives 4.0 to 8.5.
        EXPECT_TRUE(TQGetPhraseTimes(songs, "0123456789ABCDEF0123456789ABCDEF", 1, 1, start, end));
        EXPECT_EQ(start, 4.0f);
        EXPECT_EQ(end, 8.5f);
        // Iteration 0 exists and starts at 0.0, but 2 is past the end. The start keeping its 4.0
        // shows that nothing is written until both ends of the span are found.
        EXPECT_FALSE(TQGetPhraseTimes(songs, "0123456789ABCDEF0123456789ABCDEF", 0, 2, start, end))
            << "no third iteration";
        EXPECT_EQ(start, 4.0f) << "a failed look-up leaves the times";
    }
    JSONLibraryShutdown();
}

}  // namespace
