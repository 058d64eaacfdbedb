// The song directory: ids in byte order, chart-data use counts, song
// references, pending block loads and chart states, removed arrangement
// entities, and its message plumbing with the asset locator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "data/tests/Support/JsonEnvironment.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGamePorts.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "game/play/ArrangementReaders.h"
#include "tools/songgen/ChartDescription.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Sets only the two outer bytes. The first is 1 by default, so Id(0) is still not the zero id, and
// it outweighs the last one in the order: Id(0x80, 0) comes before Id(0x7F).
tov::ID128 Id(uint8_t last, uint8_t first = 1) {
    tov::ID128 id;
    id.bytes[0] = first;
    id.bytes[15] = last;
    return id;
}

// The play session is what the directory's static functions go through to find the directory, so
// the constructor enters it there. directory is declared after session and so is destroyed before
// it; the session is given a plain pointer that a test may clear to show what happens without a
// directory.
class SongDirectoryTest : public testing::Test {
protected:
    SongDirectoryTest() : directory(new TQSongDirectory(nullptr)) {
        session.directory = directory.Get();
    }

    // A record whose chart is held only by the record.
    TQArrangementInfo* AddWithChart(const tov::ID128& id) {
        TQArrangementInfo record;
        record.persistentId = id;
        record.chartData = new TQSongData();
        // The directory files its own copy. The local record drops its reference on return, which
        // leaves the filed one as the chart's sole holder. The pointer handed back is to the filed
        // record, so writing through it changes what the directory sees.
        directory->InsertRecord(id, record);
        return directory->FindArrangement(id);
    }

    songgen::TestPlaySession session;
    tov::SmartPointer<TQSongDirectory> directory;
};

TEST_F(SongDirectoryTest, IdsOrderByUnsignedBytesAndTheZeroIdIsNoSong) {
    TQArrangementInfo record;
    record.displayName = "same";
    record.arrangementName = "Bass";
    record.songEvent = "high";
    // 0x80 is filed before 0x7F, and as a signed byte it would be -128 and sort first, so the
    // results below tell unsigned order both from signed order and from the order of filing.
    ASSERT_TRUE(directory->InsertRecord(Id(0x80), record));
    record.songEvent = "low";
    ASSERT_TRUE(directory->InsertRecord(Id(0x7F), record));
    record.songEvent = "duplicate";
    // An id already filed is refused and its record stays as it was, so the event is still "high".
    // The same last byte under first byte 0 is another id and is accepted.
    EXPECT_FALSE(directory->InsertRecord(Id(0x80), record));
    EXPECT_TRUE(directory->InsertRecord(Id(0x80, 0), record));
    EXPECT_EQ(directory->FindArrangement(Id(0x80))->songEvent, "high");

    TQArrangementInfo copy;
    ASSERT_TRUE(directory->CopyArrangementByDisplayName("same", copy));
    EXPECT_EQ(copy.songEvent, "duplicate");  // id 00..80 sorts first
    directory->EraseArrangement(Id(0x80, 0));
    ASSERT_TRUE(directory->CopyArrangementByDisplayName("same", copy));
    EXPECT_EQ(copy.songEvent, "low");
    EXPECT_FALSE(directory->CopyArrangementByDisplayName("other", copy));

    const tov::ID128 zero;
    // The zero id can be filed and found in the table itself, yet the static lookup treats it as
    // no song. To users of that lookup a zero id means nothing is chosen, whatever the table
    // holds.
    directory->InsertRecord(zero, record);
    EXPECT_NE(directory->FindArrangement(zero), nullptr);
    EXPECT_EQ(TQSongDirectory::FindSong(zero), nullptr);
    EXPECT_TRUE(TQSongDirectory::HasSong(Id(0x7F)));
    EXPECT_FALSE(TQSongDirectory::HasSong(Id(0x7E)));
    EXPECT_EQ(TQGetArrangementDisplayText(Id(0x7F)), "same");
    EXPECT_EQ(TQGetArrangementDisplayText(Id(0x7E)), "");
    EXPECT_EQ(TQGetArrangementName(Id(0x7F)), "Bass");
    EXPECT_EQ(TQGetArrangementName(Id(0x7E)), "");

    // The music manager names the current arrangement by its id's text.
    struct Scripts : ITQSongScripts {
        // Answers for a single property of the music manager and refuses the rest, so a name can
        // come out only when the right entity and property are asked. Turning named off stands for
        // a property that is not there; value is then left alone.
        bool ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) override {
            if (entity != TQScriptEntity::kMusicManager || id != 0xD54B3969 || !named) return false;
            value = text.c_str();
            return true;
        }
        bool named = true;
        std::string text;
    } scripts;
    struct NameRow {
        const char* why;
        bool named;
        std::string text;
        const char* name;
    };
    const NameRow nameRows[] = {
        {"a known id", true, Id(0x7F).ToString().c_str(), "Bass"},
        {"an unknown id", true, Id(0x7E).ToString().c_str(), ""},
        {"no id", true, "not an id", ""},
        {"no property", false, "", ""},
    };
    // Only text that parses as the id of a filed arrangement yields its name. An unknown id, text
    // that is no id and a property that cannot be read all end in an empty name.
    for (const NameRow& row : nameRows) {
        SCOPED_TRACE(row.why);
        scripts.named = row.named;
        scripts.text = row.text;
        EXPECT_EQ(TQGetCurrentArrangementName(scripts), row.name);
    }

    std::vector<std::string> walked;
    for (auto it = directory->RecordsBegin(); it != directory->RecordsEnd(); ++it)
        walked.emplace_back(it->second.songEvent.c_str());
    // The "duplicate" in front is the record of the zero id, filed with the event text the local
    // record still had; the one under 00..80 was erased above. Then come 01..7F and 01..80,
    // ascending by id.
    EXPECT_EQ(walked, (std::vector<std::string>{"duplicate", "low", "high"}));

    session.directory = nullptr;
    EXPECT_EQ(TQSongDirectory::FindSong(Id(0x7F)), nullptr);
    directory->EraseAllRecords();
    EXPECT_EQ(directory->GetRecordCount(), 0u);
}

TEST_F(SongDirectoryTest, TextLookupsMatchExactBytesAndFindTheSmallestId) {
    TQArrangementInfo record;
    record.displayName = "Song A";
    record.songAssetURN = "urn:song:a";
    record.secondAssetURN = "urn:second:a";
    record.songEvent = "larger id";
    ASSERT_TRUE(directory->InsertRecord(Id(0x01, 0x90), record));
    record.songEvent = "smaller id";  // 0x80 < 0x90 in the first byte, unsigned
    // Two records share every text but the event. First bytes 0x80 and 0x90 decide the order
    // before the last bytes 0xFF and 0x01 are looked at, so 80..FF is the smaller id and must
    // answer for Song A and both of its URNs.
    ASSERT_TRUE(directory->InsertRecord(Id(0xFF, 0x80), record));
    record.displayName = "Song B";
    record.songAssetURN = "urn:song:b";
    record.secondAssetURN = "urn:second:b";
    record.songEvent = "other";
    ASSERT_TRUE(directory->InsertRecord(Id(0x00, 0x7F), record));

    struct Case {
        const char* text;
        const char* songEvent;  // null: no record
    };
    const Case byName[] = {
        {"Song A", "smaller id"}, {"Song B", "other"}, {"song a", nullptr},
        {"Song A ", nullptr},     {"Song", nullptr},   {"", nullptr},
    };
    for (const Case& c : byName) {
        SCOPED_TRACE(c.text);
        // A text without a record gives the zero id, and the copying form returns false and leaves
        // its output untouched, which the "unchanged" marker shows. Other case, a trailing blank,
        // a mere prefix and an empty text all count as no match.
        const tov::ID128 id = directory->GetArrangementIDByDisplayName(c.text);
        TQArrangementInfo copy;
        copy.songEvent = "unchanged";
        const bool copied = directory->CopyArrangementByDisplayName(c.text, copy);
        if (c.songEvent == nullptr) {
            EXPECT_TRUE(id.IsZero());
            EXPECT_FALSE(copied);
            EXPECT_EQ(copy.songEvent, "unchanged");
        } else {
            ASSERT_NE(directory->FindArrangement(id), nullptr);
            EXPECT_EQ(directory->FindArrangement(id)->songEvent, c.songEvent);
            EXPECT_TRUE(copied);
            EXPECT_EQ(copy.songEvent, c.songEvent);
        }
    }

    const Case bySongURN[] = {
        {"urn:song:a", "smaller id"}, {"urn:song:b", "other"}, {"URN:song:a", nullptr},
        {"urn:second:a", nullptr},    {"", nullptr},
    };
    const Case bySecondURN[] = {{"urn:second:a", "smaller id"}, {"urn:song:a", nullptr}};
    for (const bool second : {false, true}) {
        // Both arms build a vector because the two arrays differ in length and so in type. The
        // loop keeps the temporary vector alive until it ends. Each URN kind is searched in its
        // own field only: a song URN finds nothing among the second ones, and the other way round.
        for (const Case& c : second
                                 ? std::vector<Case>(std::begin(bySecondURN), std::end(bySecondURN))
                                 : std::vector<Case>(std::begin(bySongURN), std::end(bySongURN))) {
            SCOPED_TRACE(::testing::Message() << (second ? "second " : "song ") << c.text);
            const TQArrangementInfo* found = second ? directory->FindBySecondAssetURN(c.text)
                                                    : directory->FindBySongAssetURN(c.text);
            if (c.songEvent == nullptr) {
                EXPECT_EQ(found, nullptr);
            } else {
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->songEvent, c.songEvent);
            }
        }
    }
}

TEST_F(SongDirectoryTest, TheLastReleaseLetsTheChartGoExactlyOnce) {
    TQArrangementInfo* record = AddWithChart(Id(1));
    record->loadFailed = 1;
    record->arrangementEntity = 77;
    TQSongDataPtr watcher = record->chartData;
    // One reference is the record's and one the watcher's. Uses are counted apart in dataUsers, so
    // the two adds below do not move this number; it drops to 1 only when the second release
    // brings the uses to zero.
    ASSERT_EQ(watcher->GetRefCount(), 2);
    EXPECT_TRUE(TQSongDirectory::IsSongDataLoadedOrPending(Id(1)));

    EXPECT_EQ(TQSongDirectory::AddSongDataRef(Id(1)), record);
    TQSongDirectory::AddSongDataRef(Id(1));
    TQSongDirectory::ReleaseSongData(Id(1));
    EXPECT_EQ(watcher->GetRefCount(), 2);
    EXPECT_TRUE(session.unloadedBlocks.empty());
    TQSongDirectory::ReleaseSongData(Id(1));
    // The uses went 1, 2, 1, 0. Reaching zero drops the chart, clears the failure flag and the
    // entity link and asks for the song's block to be unloaded, once and by arrangement id.
    EXPECT_EQ(watcher->GetRefCount(), 1);
    EXPECT_EQ(record->chartData, nullptr);
    EXPECT_EQ(record->loadFailed, 0);
    EXPECT_FALSE(record->HasSongEntity());
    ASSERT_EQ(session.unloadedBlocks.size(), 1u);
    EXPECT_TRUE(session.unloadedBlocks[0] == Id(1));
    EXPECT_FALSE(TQSongDirectory::IsSongDataLoadedOrPending(Id(1)));

    // Unbalanced releases stay at zero.
    record->chartData = watcher;
    // The count is already zero, so this release must neither move it nor drop the chart that was
    // put back; the record is still returned.
    EXPECT_EQ(TQSongDirectory::ReleaseSongData(Id(1)), record);
    EXPECT_EQ(record->dataUsers, 0u);
    EXPECT_EQ(record->chartData, watcher);
    record->chartData = nullptr;
    record->loadPending = 1;
    EXPECT_TRUE(TQSongDirectory::IsSongDataLoadedOrPending(Id(1)));
    EXPECT_EQ(TQSongDirectory::AddSongDataRef(Id(2)), nullptr);
}

TEST_F(SongDirectoryTest, SongReferencesHoldOneUseEach) {
    TQArrangementInfo* first = AddWithChart(Id(1));
    TQArrangementInfo* second = AddWithChart(Id(2));
    {
        TQSongRef absent(Id(9));
        EXPECT_TRUE(absent.GetID() == Id(9));
    }
    {
        TQSongRef a(Id(1));
        // The copy takes a use of its own, so the first song has two. Giving b the second song
        // returns one of them and leaves one use on each record.
        TQSongRef b(a);
        EXPECT_EQ(first->dataUsers, 2u);
        b = TQSongRef(Id(2));
        EXPECT_EQ(first->dataUsers, 1u);
        EXPECT_EQ(second->dataUsers, 1u);
        // Holding the same song again never lets its chart go in between.
        a = a;
        // Each song has just one use here. If an assignment gave up the old use before taking the
        // new one, the count would pass through zero and the chart would be dropped; the charts
        // that are still there show that this does not happen.
        b = TQSongRef(Id(2));
        EXPECT_EQ(first->dataUsers, 1u);
        EXPECT_NE(first->chartData, nullptr);
        EXPECT_EQ(second->dataUsers, 1u);
        EXPECT_NE(second->chartData, nullptr);
        a.Reset();
        EXPECT_TRUE(a.GetID().IsZero());
        EXPECT_EQ(first->dataUsers, 0u);
        EXPECT_EQ(first->chartData, nullptr);
    }
    EXPECT_EQ(second->dataUsers, 0u);
    EXPECT_EQ(second->chartData, nullptr);
}

TEST_F(SongDirectoryTest, ArrangementRecordsCopyTheirChartReference) {
    TQArrangementInfo record;
    for (float density : record.dynamicVisualDensity) EXPECT_FLOAT_EQ(density, 1.0f);
    EXPECT_EQ(record.speedClass, 3);
    TQSongDataPtr chart(new TQSongData());
    record.chartData = chart;
    {
        TQArrangementInfo copy = record;
        // Held by chart, record and copy. Assigning an empty record over the copy must give up its
        // reference, so the count falls back to 2.
        EXPECT_EQ(chart->GetRefCount(), 3);
        copy = TQArrangementInfo();
        EXPECT_EQ(chart->GetRefCount(), 2);
    }
    // The live objects are counted while record and chart still hold the chart. Dropping both must
    // destroy exactly that one object; an unchanged number would mean that a reference was left
    // behind.
    const int32_t live = TQRefObject::GetLiveObjectCount();
    record.chartData = nullptr;
    chart = nullptr;
    EXPECT_EQ(TQRefObject::GetLiveObjectCount(), live - 1);
}

// A locator that records what it is asked.
class RecordingLocator : public tov::IAssetLocatorService {
    TOV_DECLARE_CLASS(RecordingLocator, 0xE0F30019)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Claims each request as taken but sends no answer; the tests build and deliver answers
    // themselves. uris and categories grow together, so the same index in both belongs to one
    // request.
    bool Locate(tov::utf8string uri, tov::Category category, int32_t) override {
        uris.emplace_back(uri.c_str());
        categories.push_back(category);
        return true;
    }
    bool IsAssetServerConnected() const override { return false; }
    bool IsReady() const override { return true; }
    bool SendDetailRequest(const tov::utf8string&, const tov::utf8string&) override {
        return false;
    }
    bool SendValue(uint32_t) override { return true; }
    void HandleConnect(tov::StreamMessage*, const tov::Category&) override {}
    int32_t HandleDisconnect(tov::StreamMessage*, const tov::Category&) override { return 0; }
    void HandleAssetConfigMsg(tov::AssetConfigurationMessage*, const tov::Category&) override {}
    void HandleResponse(tov::AssetLocatorResponse*, const tov::Category&) override {}
    void HandleTagsInfoResponse(tov::AssetTagsInfoResponse*, const tov::Category&) override {}
    void SendToAssetServer(tov::IMessage*, const tov::Category&) override {}

    std::vector<std::string> uris;
    std::vector<tov::Category> categories;
};
TOV_IMPLEMENT_CLASS(RecordingLocator, tov::IAssetLocatorService)

class RecordingHandlers : public ISongDirectoryHandlers {
public:
    void OnLocatorAnswer(TQSongDirectory&, tov::AssetLocatorResponse& answer,
                         const tov::Category& category) override {
        uris.emplace_back(answer.GetURI().c_str());
        categories.push_back(category);
    }
    std::vector<std::string> uris;
    std::vector<tov::Category> categories;
};

TEST(SongDirectoryMessages, WatchedNamesAndLocatorAnswersTravelOnTheDirectorysCategories) {
    tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    tov::SmartPointer<RecordingLocator> locator(new RecordingLocator());
    services->RegisterSystemService(tov::IAssetLocatorService::kClassID, locator, 2110);
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(services, 1));
    EXPECT_EQ(directory->GetFlag(), 1);
    // Until Subscribe runs, the slots share one value; afterwards each has a category of its own,
    // so an answer can be told apart by its slot only from then on.
    for (int32_t slot = 0; slot < TQSongDirectory::kCategoryCount; ++slot)
        EXPECT_EQ(directory->GetCategory(slot).GetValue(), 0xC000000000000000ull);

    // No names are watched yet, so nothing can match. Later the check looks for a watched name
    // anywhere in the URN: Tones holds neither of the two, AlbumArt_Lyrics holds both.
    EXPECT_FALSE(directory->CheckWatchedNames("urn:song:Anything"));
    directory->AddWatchedName("Lyrics");
    directory->AddWatchedName("Art");
    EXPECT_FALSE(directory->CheckWatchedNames("urn:song:Tones"));

    directory->Subscribe(*messages);
    std::vector<tov::Category> subscribed = {TQSongDirectory::GetProcessWideCategory()};
    for (int32_t slot = 0; slot < TQSongDirectory::kCategoryCount; ++slot) {
        subscribed.push_back(directory->GetCategory(slot));
        for (int32_t other = 0; other < slot; ++other)
            EXPECT_NE(directory->GetCategory(slot), directory->GetCategory(other));
    }
    EXPECT_EQ(directory->GetCategory(TQSongDirectory::kOwnCategorySlot).GetBaseID(),
              TQSongDirectory::kClassID);
    for (const tov::Category& category : subscribed)
        EXPECT_EQ(messages->GetSubscriptionCount(directory, category, false), 1);

    EXPECT_TRUE(directory->CheckWatchedNames("urn:song:AlbumArt_Lyrics"));
    // Two watched names match, yet the locator is asked once. The request carries the watched-name
    // category, the same one the answer is delivered on below.
    ASSERT_EQ(locator->uris.size(), 1u);
    EXPECT_EQ(locator->uris[0], "urn:song:AlbumArt_Lyrics");
    EXPECT_EQ(locator->categories[0], directory->GetCategory(TQSongDirectory::kWatchedNameSlot));

    RecordingHandlers handlers;
    directory->SetHandlers(&handlers);
    tov::SmartPointer<tov::AssetLocatorResponse> answer(
        new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
    answer->SetURI("urn:song:AlbumArt_Lyrics");
    const tov::Category answerCategory = directory->GetCategory(TQSongDirectory::kWatchedNameSlot);
    messages->DeliverToSubscribers(answer, answerCategory, false);
    ASSERT_EQ(handlers.uris.size(), 1u);
    EXPECT_EQ(handlers.categories[0], answerCategory);

    // Put in place so that Unsubscribe can be seen to empty the pending list along with the
    // subscriptions; a block result could no longer reach the directory afterwards.
    directory->AddPendingBlockLoad(tov::AssetID("urn:uuid:1"), Id(1));
    directory->Unsubscribe(*messages);
    for (const tov::Category& category : subscribed)
        EXPECT_EQ(messages->GetSubscriptionCount(directory, category, false), 0);
    EXPECT_TRUE(directory->GetAssetList().empty());
    messages->DeliverToSubscribers(answer, answerCategory, false);
    EXPECT_EQ(handlers.uris.size(), 1u);
    messages->OnShutdown();
}

TEST(SongDirectoryMessages, AWatchedLocationStartsOneLookupOfTheAssetName) {
    tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
    tov::SmartPointer<RecordingLocator> locator(new RecordingLocator());
    services->RegisterSystemService(tov::IAssetLocatorService::kClassID, locator, 2110);
    // The locator is found through the session's services.
    songgen::TestPlaySession session;
    session.services = services;
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));

    EXPECT_FALSE(directory->RelocateIfWatched("urn:art:1", "Songs/Lyrics/Art.dds"));
    directory->AddWatchedName("Lyrics");
    directory->AddWatchedName("Art");
    // Only the location is searched, never the asset name.
    EXPECT_FALSE(directory->RelocateIfWatched("urn:Lyrics:Art", "Songs/Tones.xml"));
    EXPECT_TRUE(locator->uris.empty());

    // The location holds both watched names, so a request per name would show as two. What is
    // asked for is the asset name, not the location.
    EXPECT_TRUE(directory->RelocateIfWatched("urn:art:1", "Songs/Lyrics/Art.dds"));
    ASSERT_EQ(locator->uris.size(), 1u);
    EXPECT_EQ(locator->uris[0], "urn:art:1");
    EXPECT_EQ(locator->categories[0], directory->GetCategory(TQSongDirectory::kWatchedNameSlot));

    session.services = nullptr;
    EXPECT_FALSE(directory->RelocateIfWatched("urn:art:2", "Songs/Art.dds"));
    EXPECT_EQ(locator->uris.size(), 1u);
}

TEST(SongDirectoryMessages, ShutdownEmptiesThePendingLoadsWithOrWithoutMessages) {
    tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    songgen::TestPlaySession session;
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
    directory->Subscribe(*messages);
    std::vector<tov::Category> subscribed = {TQSongDirectory::GetProcessWideCategory()};
    for (int32_t slot = 0; slot < TQSongDirectory::kCategoryCount; ++slot)
        subscribed.push_back(directory->GetCategory(slot));

    // No session services: the list still empties and the subscriptions stay.
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:a"), Id(1));
    directory->Shutdown();
    EXPECT_TRUE(directory->GetAssetList().empty());
    EXPECT_EQ(messages->GetSubscriptionCount(directory, subscribed[0], false), 1);

    // The message service can now be reached through the session, which is what Shutdown needs to
    // take the subscriptions back. The pending load is added again because the first call already
    // emptied the list.
    services->RegisterSystemService(tov::MessageService::kClassID, messages, 6000);
    session.services = services;
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:a"), Id(1));
    directory->Shutdown();
    EXPECT_TRUE(directory->GetAssetList().empty());
    for (const tov::Category& category : subscribed)
        EXPECT_EQ(messages->GetSubscriptionCount(directory, category, false), 0);
    messages->OnShutdown();
}

}  // namespace

namespace {

// A manifest of entries keyed by id; each entry's attributes are complete
// but for `extra` members.
JSONValuePtr Manifest(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The extra text goes right behind the last fixed member, so a caller has to start it with a
    // comma. The checks are EXPECT ones because gtest's ASSERT macros need a function that returns
    // void; after a failed parse the null is still returned and the caller has to test for it.
    std::string text = "{ \"Entries\" : {";
    for (size_t i = 0; i < entries.size(); ++i) {
        text += (i == 0 ? " \"" : ", \"") + entries[i].first +
                "\" : { \"Attributes\" : { \"DisplayName\" : \"Song " + entries[i].first +
                "\", \"SongEvent\" : \"\", \"InputEvent\" : \"\", \"EffectChainName\" : \"\","
                " \"EffectChainMultiplayerName\" : \"\", \"ArrangementName\" : \"Lead\"" +
                entries[i].second + " } }";
    }
    text += " } }";
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    EXPECT_NE(value, nullptr) << text;
    EXPECT_NE(value != nullptr ? value->AsObject() : nullptr, nullptr) << text;
    return value;
}

constexpr const char* kFirstKey = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kSecondKey = "1123456789ABCDEF0123456789ABCDEF";

TEST(SongDirectoryManifests, TheFirstEntryOfAnIdWinsAndIsToldOnceAndItsAssetsAreLocated) {
    tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    tov::SmartPointer<RecordingLocator> locator(new RecordingLocator());
    services->RegisterSystemService(tov::IAssetLocatorService::kClassID, locator, 2110);
    songgen::TestPlaySession session;
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(services));
    session.directory = directory.Get();
    directory->Subscribe(*messages);

    // Of four entries two become records: the third key is no id, and the fourth entry's song
    // asset is a plain file name instead of a URN. Neither of these causes a request to the
    // locator.
    JSONValuePtr first = Manifest(
        {{kFirstKey, ", \"SongAsset\" : \"urn:song:a\", \"AlbumArt\" : \"urn:art:a\""},
         {kSecondKey, ", \"SongAsset\" : \"urn:song:b\", \"AlbumArt\" : \"cover.dds\""},
         {"not an id", ", \"SongAsset\" : \"urn:song:c\""},
         {"00000000000000000000000000000007", ", \"SongAsset\" : \"a.chart\""}});
    JSONValuePtr second = Manifest({{kFirstKey, ", \"SongAsset\" : \"urn:song:other\""}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(directory->AddArrangementsFromManifest(*first->AsObject()), 2u);
    // The known id adds no record, so the count is 0, no song is told and urn:song:a stays. Its
    // song asset is still sent to the locator, which is why urn:song:other closes the list of
    // requests below.
    EXPECT_EQ(directory->AddArrangementsFromManifest(*second->AsObject()), 0u);

    tov::ID128 id;
    ASSERT_TRUE(id.FromGUIDString(kFirstKey));
    const TQArrangementInfo* record = directory->FindArrangement(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->songAssetURN, "urn:song:a") << "the first entry of the id stays";
    EXPECT_EQ(record->persistentId, id);
    EXPECT_EQ(record->fromManifest, 1);
    ASSERT_EQ(session.addedSongs.size(), 2u) << "each new id is told once";
    EXPECT_EQ(session.addedSongs[0].first, std::string("Song ") + kFirstKey);
    EXPECT_EQ(session.addedSongs[0].second, id);

    // The song assets on their category, a URN album art on its own; the
    // plain-file album art is not asked for.
    const tov::Category song = directory->GetCategory(TQSongDirectory::kSongAssetSlot);
    const tov::Category art = directory->GetCategory(TQSongDirectory::kAlbumArtSlot);
    EXPECT_EQ(locator->uris, (std::vector<std::string>{"urn:song:a", "urn:art:a", "urn:song:b",
                                                        "urn:song:other"}));
    EXPECT_EQ(locator->categories, (std::vector<tov::Category>{song, art, song, song}));
    directory->Unsubscribe(*messages);
    messages->OnShutdown();
}

TEST(SongDirectoryManifests, ALocatedFileNameLosesItsFolderAndItsLastFourCharacters) {
    const struct {
        const char* path;
        const char* name;
    } rows[] = {
        {"Data\\Songs\\Lead.chart", "Lead.c"},
        {"C:\\x\\song.sng", "song"},
        {"Data/Songs/a.sng", "a"},
        {"Data\\.sng", ""},
        {"Data\\a.b", ""},
        {"abc", ""},
        {"", ""},
    };
    // Everything up to the last slash or backslash goes, then four characters, whatever they are.
    // Lead.chart has ten and leaves Lead.c; song.sng leaves song. A name of four characters or
    // fewer, such as .sng or a.b, leaves an empty text.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(TQLocatedFileName(row.path), row.name);
    }
}

TEST(SongDirectoryManifests, LocatorAnswersFillTheRecordsTheirCategoryNames) {
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    songgen::TestPlaySession session;
    session.executablePath = "/opt/fv/";
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
    session.directory = directory.Get();
    directory->Subscribe(*messages);
    TQArrangementInfo record;
    record.songAssetURN = "urn:song:a";
    record.secondAssetURN = "urn:second:a";
    record.albumArtURN = "urn:art:a";
    ASSERT_TRUE(directory->InsertRecord(Id(1), record));
    record.albumArtURN = "urn:art:a";
    record.songAssetURN = "urn:song:b";
    ASSERT_TRUE(directory->InsertRecord(Id(2), record));

    // Delivers one answer in the locator's place, on the category of the given slot; the slot
    // decides which fields get filled. A null path leaves the response without any location.
    auto answer = [&](int32_t slot, const char* urn, const char* path) {
        tov::SmartPointer<tov::AssetLocatorResponse> response(new tov::AssetLocatorResponse());
        response->SetURI(urn);
        if (path != nullptr) response->AddLocation(urn, "name", "", "", path, "");
        messages->DeliverToSubscribers(response, directory->GetCategory(slot), false);
    };
    answer(TQSongDirectory::kSongAssetSlot, "urn:song:a", "Data\\Songs\\a_lead.sng");
    const TQArrangementInfo* first = directory->FindArrangement(Id(1));
    EXPECT_EQ(first->songAssetFileName, "a_lead");
    EXPECT_EQ(first->songAssetPath, "Data\\Songs\\a_lead.sng");
    EXPECT_EQ(directory->FindArrangement(Id(2))->songAssetPath, "");

    answer(TQSongDirectory::kSecondAssetSlot, "urn:second:a", "Data\\x.two");
    EXPECT_EQ(first->secondAssetPath, "Data\\x.two");
    // The second asset's answer also replaces the file name taken from the song asset, here a_lead
    // by x, while the song's path stays. The file name therefore follows whichever of the two
    // answers came last.
    EXPECT_EQ(first->songAssetFileName, "x");
    EXPECT_EQ(first->songAssetPath, "Data\\Songs\\a_lead.sng");

    // An answer without locations, or on a category that is none of the
    // answer categories, changes nothing.
    answer(TQSongDirectory::kSongAssetSlot, "urn:song:b", nullptr);
    answer(TQSongDirectory::kOwnCategorySlot, "urn:song:b", "Data\\b.sng");
    EXPECT_EQ(directory->FindArrangement(Id(2))->songAssetPath, "");

    // Album art: every record of the URN, under the program's folder.
    answer(TQSongDirectory::kAlbumArtSlot, "urn:art:a", "Art\\a.dds");
    using Written = std::pair<tov::ID128, std::string>;
    // The location is put behind the executable path as it stands: the path has to end in its own
    // slash, and the backslash inside the location is kept. The result is handed to the session
    // once for each record, in id order.
    EXPECT_EQ(session.albumArtPaths, (std::vector<Written>{{Id(1), "/opt/fv/Art\\a.dds"},
                                                           {Id(2), "/opt/fv/Art\\a.dds"}}));
    directory->Unsubscribe(*messages);
    messages->OnShutdown();
}

TEST(SongDirectoryLoads, ARefusedChartIsNeverHandedOutAndMarksTheLoadFailed) {
    // mkdtemp writes the folder's name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/fv_load_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const songgen::GeneratedSong song = songgen::GenerateSong(songgen::SongSettings());
    std::vector<uint8_t> bytes = songgen::WriteChart(*song.chart, 51);
    ASSERT_TRUE(songgen::WriteBytesToFile(folder + "/good.chart", bytes));
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(songgen::WriteBytesToFile(folder + "/cut.chart", bytes));

    TQArrangementInfo record;
    record.loadPending = 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(TQLoadArrangementChart(record, (folder + "/cut.chart").c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(record.chartData, nullptr);
    EXPECT_EQ(record.loadFailed, 1);
    EXPECT_EQ(record.loadPending, 0);

    // The same record can be loaded again after a failure: success clears loadFailed and leaves
    // the record as the chart's sole holder. The chart read back has to equal the generated one,
    // with FirstDifference giving an empty text when nothing differs.
    EXPECT_TRUE(TQLoadArrangementChart(record, (folder + "/good.chart").c_str()));
    ASSERT_NE(record.chartData, nullptr);
    EXPECT_EQ(record.chartData->GetRefCount(), 1);
    EXPECT_EQ(record.loadFailed, 0);
    EXPECT_EQ(songgen::FirstDifference(*song.chart, *record.chartData), "");
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Writes each pending load as its URN, an @ and the last byte of its arrangement id, in list
// order, so urn:block:b for Id(2) reads urn:block:b@2. Comparing these texts checks content and
// order at once.
std::vector<std::string> PendingText(TQSongDirectory& directory) {
    std::vector<std::string> text;
    for (const TQSongAssetEntry& entry : directory.GetAssetList()) {
        text.push_back(std::string(entry.blockAsset.urn.c_str()) + "@" +
                       std::to_string(entry.arrangementId.bytes[15]));
    }
    return text;
}

TEST_F(SongDirectoryTest, PendingBlockLoadsLeaveByArrangementOrByBlockURN) {
    TQArrangementInfo record;
    record.persistentId = Id(1);
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:a"), Id(1));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:b"), Id(2));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:c"), Id(1));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:d"), Id(3));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:e"), Id(1));
    // Blocks a, c and e belong to Id(1), so the first, a middle and the last entry leave in one
    // call and the others keep their order. The record is a local one that was not filed; its
    // persistentId is enough.
    directory->DropPendingBlocksOf(record);
    EXPECT_EQ(PendingText(*directory),
              (std::vector<std::string>{"urn:block:b@2", "urn:block:d@3"}));

    // The flag and value play no part; the URN text must match exactly.
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:b", 7, 99), Id(4));
    directory->AddPendingBlockLoad(tov::AssetID("URN:block:b"), Id(5));
    // Goes by the block alone, so the entries of Id(2) and Id(4) both leave. The URN with a prefix
    // in capitals is another text and stays.
    directory->DropPendingBlocksByURN(tov::AssetID("urn:block:b", 1, 2));
    EXPECT_EQ(PendingText(*directory),
              (std::vector<std::string>{"urn:block:d@3", "URN:block:b@5"}));
}

TEST_F(SongDirectoryTest, OnlyABlockWhoseEntitiesWereAllAddedStopsBeingAwaited) {
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    directory->Subscribe(*messages);
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:a"), Id(1));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:b"), Id(2));
    const tov::Category own = directory->GetCategory(TQSongDirectory::kOwnCategorySlot);
    // None of these four codes ends the wait, not even the failed or the already loaded one: both
    // pending entries stay. The all-added result after the loop removes the entry of its own block
    // and leaves the other.
    for (const int32_t code : {tun::kBlockCreationStarted, tun::kBlockCreated,
                               tun::kBlockAlreadyLoaded, tun::kBlockCreationFailed}) {
        SCOPED_TRACE(code);
        tov::SmartPointer<tun::EntityLoadResult> result(
            new tun::EntityLoadResult(tun::EntitySetKey("urn:block:a", 0), 0, code));
        messages->DeliverToSubscribers(result, own, false);
        EXPECT_EQ(directory->GetAssetList().size(), 2u);
    }
    tov::SmartPointer<tun::EntityLoadResult> added(
        new tun::EntityLoadResult(tun::EntitySetKey("urn:block:a", 0), 0, tun::kBlockAllAdded));
    messages->DeliverToSubscribers(added, own, false);
    EXPECT_EQ(PendingText(*directory), (std::vector<std::string>{"urn:block:b@2"}));
    directory->Unsubscribe(*messages);
    messages->OnShutdown();
}

TEST_F(SongDirectoryTest, AChartLoadEndsHeldOnceOrFailedAndDropsTheRecordsBlocks) {
    TQArrangementInfo* record = AddWithChart(Id(1));
    TQSongDataPtr old = record->chartData;
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:a"), Id(1));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:b"), Id(2));

    // The chart the record already holds: no second reference for the record.
    record->loadFailed = 1;
    record->loadPending = 1;
    // Setting the chart the record already holds must not add a reference, and it must not lose
    // the chart by letting go first. It still ends the load: both flags go to 0 and the pending
    // entry of Id(1) is dropped, while that of Id(2) stays.
    directory->SetChart(*record, old);
    EXPECT_EQ(old->GetRefCount(), 2);
    EXPECT_EQ(record->loadFailed, 0);
    EXPECT_EQ(record->loadPending, 0);
    EXPECT_EQ(PendingText(*directory), (std::vector<std::string>{"urn:block:b@2"}));

    TQSongDataPtr fresh(new TQSongData());
    directory->SetChart(*record, fresh);
    EXPECT_EQ(record->chartData, fresh);
    // The new chart is held by the record and the local handle; the old one has lost the record's
    // reference and lives on through old alone.
    EXPECT_EQ(fresh->GetRefCount(), 2);
    EXPECT_EQ(old->GetRefCount(), 1);

    const int32_t live = TQRefObject::GetLiveObjectCount();
    // Dropping the local handle destroys nothing, since the record still holds the chart.
    // MarkChartFailed lets go of that last reference, so the live count falls by exactly one.
    fresh = nullptr;
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:c"), Id(1));
    record->loadPending = 1;
    directory->MarkChartFailed(*record);
    EXPECT_EQ(TQRefObject::GetLiveObjectCount(), live - 1);
    EXPECT_EQ(record->chartData, nullptr);
    EXPECT_EQ(record->loadFailed, 1);
    EXPECT_EQ(record->loadPending, 0);
    EXPECT_FALSE(TQSongDirectory::IsSongDataLoadedOrPending(Id(1)));
    EXPECT_EQ(PendingText(*directory), (std::vector<std::string>{"urn:block:b@2"}));

    // A record without a song file fails at once.
    TQArrangementInfo* other = AddWithChart(Id(2));
    // An empty path ends like a refused chart: the chart held so far is dropped, loadFailed is set
    // and the pending block of Id(2) leaves, which empties the list.
    EXPECT_FALSE(TQLoadArrangementChart(*other, ""));
    EXPECT_EQ(other->chartData, nullptr);
    EXPECT_EQ(other->loadFailed, 1);
    EXPECT_TRUE(directory->GetAssetList().empty());
}

// Adds a world with two models to the directory fixture: Arrangement, and Prop, which carries the
// same asset property under another model id. The session gets the world's services and the
// directory is subscribed to the world's messages, so entity messages reach it. The destructor
// takes the subscriptions back while both world and directory still exist.
class SongDirectoryEntities : public SongDirectoryTest {
protected:
    SongDirectoryEntities() {
        const std::string asset =
            gameworld::Property(kTQArrangementAssetProperty, "SongAsset", "AssetID", "urn:song:a");
        world.Start();
        world.AddModel(gameworld::Model("Arrangement", kTQArrangementModelID, asset));
        // The same property on another model does not make an arrangement.
        world.AddModel(gameworld::Model("Prop", 0x1234, asset));
        session.services = world.services;
        directory->Subscribe(*world.messages);
    }
    ~SongDirectoryEntities() override { directory->Unsubscribe(*world.messages); }

    void Remove(const tun::EntityPtr& entity) {
        tov::SmartPointer<tun::EntityChangeMessage> message(
            new tun::EntityChangeMessage(tun::kEntityRemovedMessage));
        message->SetEntity(entity);
        world.messages->DeliverToSubscribers(message, TQSongDirectory::GetProcessWideCategory(),
                                             false);
    }

    tun::EntityPtr Spawn(const char* model, const tov::ID128& dataId) {
        tun::EntityPtr entity = world.models->FactoryEntity(model, 0, true);
        // The data id is what ties an entity to the record of the same arrangement id. If the
        // factory gives nothing, null is returned and the caller has to check for it.
        if (entity != nullptr) entity->SetDataID(dataId);
        return entity;
    }

    gameworld::World world;
};

TEST_F(SongDirectoryEntities, AChartReadThatEndsAfterItsEntityWasRemovedIsDropped) {
    char pattern[] = "/tmp/fv_read_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const songgen::GeneratedSong song = songgen::GenerateSong(songgen::SongSettings());
    ASSERT_TRUE(
        songgen::WriteBytesToFile(folder + "/song.chart", songgen::WriteChart(*song.chart, 51)));
    const std::string path = folder + "/song.chart";

    // Runs the same read twice, the second time with its entity removed between the start and the
    // end of the read. The record is not from a manifest, so the removal erases it, and the
    // finished read has to cope with finding no record under its id.
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed while read" : "still there");
        tun::EntityPtr entity = Spawn("Arrangement", Id(9));
        ASSERT_NE(entity, nullptr);
        TQArrangementInfo record;
        record.persistentId = Id(9);
        record.songAssetPath = path.c_str();
        ASSERT_TRUE(directory->InsertRecord(Id(9), record));
        TQSongDirectory::SongDataRequest request;
        // The load is split: this call only fills the request, and OnSongDataRead finishes it with
        // the file. The record may change or go in between.
        ASSERT_TRUE(directory->LoadSongDataFile(*directory->FindArrangement(Id(9)), request));
        EXPECT_EQ(request.id, Id(9));
        if (removed) {
            Remove(entity);
            ASSERT_EQ(directory->FindArrangement(Id(9)), nullptr);
        }
        const int32_t live = TQRefObject::GetLiveObjectCount();
        // This is a static call because the request itself carries the directory. It clears that
        // pointer whether or not the record is still there.
        EXPECT_EQ(TQSongDirectory::OnSongDataRead(request, path.c_str()), !removed);
        EXPECT_EQ(request.directory, nullptr) << "the request is spent";
        const TQArrangementInfo* after = directory->FindArrangement(Id(9));
        if (removed) {
            EXPECT_EQ(after, nullptr);
            EXPECT_EQ(TQRefObject::GetLiveObjectCount(), live) << "no chart is kept";
        } else {
            ASSERT_NE(after, nullptr);
            EXPECT_NE(after->chartData, nullptr);
            EXPECT_EQ(after->loadPending, 0);
            EXPECT_EQ(after->loadFailed, 0);
            // Frees the id, as the next pass files Id(9) again and InsertRecord refuses one that
            // is already there.
            directory->EraseArrangement(Id(9));
        }
    }

    // A record without a path fails at the start and asks for no read.
    TQArrangementInfo record;
    record.persistentId = Id(10);
    ASSERT_TRUE(directory->InsertRecord(Id(10), record));
    TQSongDirectory::SongDataRequest request;
    EXPECT_FALSE(directory->LoadSongDataFile(*directory->FindArrangement(Id(10)), request));
    EXPECT_EQ(directory->FindArrangement(Id(10))->loadFailed, 1);
    std::filesystem::remove_all(folder);
}

TEST_F(SongDirectoryEntities, ARemovedArrangementEntityUnlinksManifestRecordsAndErasesItsOwn) {
    TQArrangementInfo record;
    // An entity number set by hand marks both records as linked. The entities spawned below are
    // matched to the records by their data id.
    record.arrangementEntity = 56;
    record.fromManifest = 1;
    record.persistentId = Id(1);
    directory->InsertRecord(Id(1), record);
    record.fromManifest = 0;
    record.persistentId = Id(2);
    directory->InsertRecord(Id(2), record);

    tov::AssetID asset;
    const tun::EntityPtr prop = Spawn("Prop", Id(2));
    ASSERT_NE(prop, nullptr);
    EXPECT_FALSE(TQIsArrangementEntity(prop, asset));
    EXPECT_TRUE(asset.urn.empty());
    // Prop carries Id(2), the id of a record that an arrangement entity would take down with it,
    // so the unchanged count shows that the model matters. The output asset stays empty for an
    // entity that is refused.
    Remove(prop);
    Remove(Spawn("Arrangement", Id(9)));  // names no record
    EXPECT_EQ(directory->GetRecordCount(), 2u);
    EXPECT_TRUE(directory->FindArrangement(Id(1))->HasSongEntity());

    // Without the session nothing is touched.
    session.services = nullptr;
    // The same kind of removal erases Id(2) at the end of the test, but it does nothing while the
    // session has no services, so they have to be put back before going on.
    Remove(Spawn("Arrangement", Id(2)));
    EXPECT_EQ(directory->GetRecordCount(), 2u);
    session.services = world.services;

    const tun::EntityPtr manifestEntity = Spawn("Arrangement", Id(1));
    ASSERT_TRUE(TQIsArrangementEntity(manifestEntity, asset));
    EXPECT_EQ(asset.urn, "urn:song:a");
    // A record from a manifest outlives its entity: only the link is cleared. Id(2) was filed
    // without a manifest, so its record goes with the entity.
    Remove(manifestEntity);
    ASSERT_NE(directory->FindArrangement(Id(1)), nullptr);
    EXPECT_FALSE(directory->FindArrangement(Id(1))->HasSongEntity());

    Remove(Spawn("Arrangement", Id(2)));
    EXPECT_EQ(directory->FindArrangement(Id(2)), nullptr);
    EXPECT_EQ(directory->GetRecordCount(), 1u);
}

// ---- Song entities and song blocks

JSONValuePtr ParseText(const std::string& text) {
    const char* cursor = text.c_str();
    return JSONParseText(&cursor, nullptr);
}

TEST(AssetIdAttributes, OnlyAURNTextAtThePathReads) {
    const struct {
        const char* name;
        const char* document;
        bool read;
    } rows[] = {
        {"a URN", R"({"Attributes": {"BlockAsset": "urn:block:a"}})", true},
        {"a plain name", R"({"Attributes": {"BlockAsset": "block_a.xblock"}})", false},
        {"an empty text", R"({"Attributes": {"BlockAsset": ""}})", false},
        {"a number", R"({"Attributes": {"BlockAsset": 7}})", false},
        {"no member", R"({"Attributes": {}})", false},
        {"no attributes", R"({})", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Holds a value beforehand, so a refused read can be seen to leave the output alone. A
        // plain file name, an empty text and a number are refused just like a missing member.
        tov::AssetID out(tov::utf8string("before"));
        EXPECT_EQ(TQReadAssetIDAttribute(out, ParseText(row.document), "Attributes.BlockAsset"),
                  row.read);
        EXPECT_EQ(out.urn, row.read ? "urn:block:a" : "before");
    }
    tov::AssetID out;
    EXPECT_FALSE(TQReadAssetIDAttribute(out, nullptr, "Attributes.BlockAsset"));
}

// Like the entity fixture above, but its Song model carries the full set of arrangement
// properties, so the directory can build a record from the entity alone. It has two song assets:
// the given one, urn:given:a, and its own, urn:own:a.
class SongEntities : public SongDirectoryTest {
protected:
    SongEntities() {
        world.Start();
        const std::string given =
            gameworld::Property(kTQArrangementAssetProperty, "Given", "AssetID", "urn:given:a");
        const std::string full = given + Required("urn:own:a");
        world.AddModel(gameworld::Model("Song", kTQArrangementModelID, full));
        session.services = world.services;
        directory->Subscribe(*world.messages);
    }
    ~SongEntities() override { directory->Unsubscribe(*world.messages); }

    static std::string Required(const char* ownAsset) {
        using gameworld::Property;
        // The empty multiplayer chain, the chain Lead and the speed text Slow matter for what the
        // record makes of them: the multiplayer name falls back to Lead, and Slow becomes speed
        // class 2.
        std::string body = Property(kTQArrangementDisplayNameProperty, "DisplayName", "String",
                                    "From the entity") +
                           Property(kTQArrangementSongAssetProperty, "SongAsset", "AssetID",
                                    ownAsset) +
                           Property(kTQArrangementSongEventProperty, "SongEvent", "String", "") +
                           Property(kTQArrangementInputEventProperty, "InputEvent", "String", "") +
                           Property(kTQArrangementEffectChainProperty, "Chain", "String", "Lead") +
                           Property(kTQArrangementMultiplayerChainProperty, "Multi", "String", "") +
                           Property(kTQArrangementFirstTempoProperty, "First", "Float32", "1") +
                           Property(kTQArrangementSecondTempoProperty, "Second", "Float32", "2") +
                           Property(kTQArrangementNameProperty, "Name", "String", "Lead") +
                           Property(kTQArrangementSpeedProperty, "Variant", "String", "Slow") +
                           Property(kTQArrangementSecondFlagProperty, "Flag2", "Boolean", "false") +
                           Property(kTQArrangementFirstFlagProperty, "Flag1", "Boolean", "true");
        return body;
    }

    tun::EntityPtr Make(const char* model, const tov::ID128& dataId) {
        tun::EntityPtr entity = world.models->FactoryEntity(model, 0, true);
        if (entity != nullptr) entity->SetDataID(dataId);
        return entity;
    }

    void Deliver(uint32_t kind, const tun::EntityPtr& entity) {
        tov::SmartPointer<tun::EntityChangeMessage> message(new tun::EntityChangeMessage(kind));
        message->SetEntity(entity);
        world.messages->DeliverToSubscribers(message, TQSongDirectory::GetProcessWideCategory(),
                                             false);
    }

    gameworld::World world;
};

TEST_F(SongEntities, ADiscoveredSongEntityIsFiledOnceUnderItsDataIdWithTheGivenAsset) {
    const tun::EntityPtr song = Make("Song", Id(1));
    ASSERT_NE(song, nullptr);
    Deliver(tun::kEntityAddedMessage, song);
    const TQArrangementInfo* record = directory->FindArrangement(Id(1));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->songAssetURN, "urn:given:a");
    EXPECT_EQ(record->displayName, "From the entity");
    EXPECT_EQ(record->effectChainMultiplayerName, "Lead");
    EXPECT_EQ(record->speedClass, 2);
    EXPECT_EQ(record->fromManifest, 0);
    ASSERT_EQ(session.addedSongs.size(), 1u);
    EXPECT_EQ(session.addedSongs[0].first, "From the entity");
    EXPECT_TRUE(session.addedSongs[0].second == Id(1));

    // A second entity of the id, and entities that make no record.
    Deliver(tun::kEntityAddedMessage, Make("Song", Id(1)));
    const struct {
        const char* why;
        const char* given;
        const char* displayName;
    } refused[] = {{"the given asset is its own song asset", "urn:own:a", "Named"},
                   {"the given asset is no URN", "given_a", "Named"},
                   {"the display name is empty", "urn:given:b", ""}};
    uint8_t last = 2;
    for (const auto& row : refused) {
        SCOPED_TRACE(row.why);
        const tun::EntityPtr entity = Make("Song", Id(last));
        const tov::AssetID given{tov::utf8string(row.given)};
        const tov::utf8string name(row.displayName);
        ASSERT_EQ(entity->SetPropertyValue(kTQArrangementAssetProperty, &given,
                                           tun::AssetIDType::kDataType),
                  0);
        ASSERT_EQ(entity->SetPropertyValue(kTQArrangementDisplayNameProperty, &name,
                                           tun::StringType::kDataType),
                  0);
        Deliver(tun::kEntityAddedMessage, entity);
        EXPECT_EQ(directory->FindArrangement(Id(last)), nullptr);
        ++last;
    }
    EXPECT_EQ(directory->GetRecordCount(), 1u);
    EXPECT_EQ(session.addedSongs.size(), 1u);
}

TEST_F(SongEntities, AnUpdateRebuildsOnlyWhileTheSessionHasItsServices) {
    const tun::EntityPtr song = Make("Song", Id(4));
    session.services = nullptr;
    // Without services the update is ignored and the id stays free. Sent again with services in
    // place, the same message files the record, so an entity that was passed over can still be
    // picked up by a later update.
    Deliver(tun::kEntityUpdatedMessage, song);
    EXPECT_EQ(directory->FindArrangement(Id(4)), nullptr);
    session.services = world.services;
    Deliver(tun::kEntityUpdatedMessage, song);
    ASSERT_NE(directory->FindArrangement(Id(4)), nullptr);
    // A listed id keeps its record on update; its song entity is not taken.
    TQArrangementInfo manifest;
    manifest.displayName = "From the manifest";
    manifest.fromManifest = 1;
    manifest.persistentId = Id(5);
    ASSERT_TRUE(directory->InsertRecord(Id(5), manifest));
    // Id(5) is already listed, so the update neither rewrites the record nor links the entity. The
    // one song told to the session is Id(4); InsertRecord by itself tells nothing.
    Deliver(tun::kEntityUpdatedMessage, Make("Song", Id(5)));
    EXPECT_EQ(directory->FindArrangement(Id(5))->displayName, "From the manifest");
    EXPECT_FALSE(directory->FindArrangement(Id(5))->HasSongEntity());
    EXPECT_EQ(session.addedSongs.size(), 1u);
}

TEST_F(SongEntities, ASongBlockLoadsFromItsBlockAssetAndItsEntityReadsTheChart) {
    char pattern[] = "/tmp/fv_block_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const songgen::GeneratedSong generated = songgen::GenerateSong(songgen::SongSettings());
    const std::string path = folder + "/song.chart";
    ASSERT_TRUE(songgen::WriteBytesToFile(path, songgen::WriteChart(*generated.chart, 51)));

    // A manifest record whose chart comes through its block, one whose
    // block asset is a plain name, one the loader refuses.
    const struct {
        const char* name;
        uint8_t id;
        const char* blockAsset;
        bool taken;
        bool pending;
    } rows[] = {
        {"a URN block", 7, "urn:block:seven", true, true},
        {"a plain name", 8, "seven.xblock", true, false},
        {"the loader refuses", 9, "urn:block:nine", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TQArrangementInfo manifest;
        manifest.displayName = "Manifest song";
        manifest.fromManifest = 1;
        manifest.persistentId = Id(row.id);
        ASSERT_TRUE(directory->InsertRecord(Id(row.id), manifest));
        // The block asset comes from the song's entry in the session, under Attributes.BlockAsset,
        // and not from the record.
        session.songEntries[Id(row.id)] = ParseText(std::string("{\"Attributes\": {\"BlockAsset\": \"") +
                                                    row.blockAsset + "\"}}");
        // Decides whether the loader accepts the request. When it refuses, the load fails at once:
        // the record is marked failed and nothing is left pending, the same end as with a block
        // asset that is no URN.
        session.takesBlockLoads = row.taken;
        session.blockLoads.clear();
        // The id comes back and a use is counted even when the load cannot start, so a caller owes
        // a release either way. The second call only raises the count to 2; a load that is pending
        // is not asked for again.
        EXPECT_TRUE(directory->AcquireSongData(Id(row.id)) == Id(row.id));
        EXPECT_TRUE(directory->AcquireSongData(Id(row.id)) == Id(row.id));
        const TQArrangementInfo* record = directory->FindArrangement(Id(row.id));
        EXPECT_EQ(record->dataUsers, 2u);
        EXPECT_EQ(directory->HasPendingBlockLoad(Id(row.id)), row.pending);
        EXPECT_EQ(record->loadPending, row.pending ? 1 : 0);
        EXPECT_EQ(record->loadFailed, row.pending ? 0 : 1);
        if (row.pending) {
            ASSERT_EQ(session.blockLoads.size(), 1u) << "acquired twice, asked once";
            EXPECT_EQ(session.blockLoads[0].first, row.blockAsset);
            EXPECT_TRUE(session.blockLoads[0].second ==
                        directory->GetCategory(TQSongDirectory::kBlockSlot));
        }
    }

    // The block's song entity arrives: the record learns it and reads the
    // chart file its content named.
    directory->FindArrangement(Id(7))->songAssetPath = path.c_str();
    const tun::EntityPtr entity = Make("Song", Id(7));
    // The added message links the entity by its id and, because a block load is pending for Id(7),
    // reads the chart at once and ends the wait.
    Deliver(tun::kEntityAddedMessage, entity);
    TQArrangementInfo* record = directory->FindArrangement(Id(7));
    EXPECT_EQ(record->displayName, "Manifest song") << "the manifest's record stays";
    EXPECT_EQ(record->arrangementEntity, entity->GetID());
    EXPECT_NE(record->chartData, nullptr);
    EXPECT_EQ(record->loadPending, 0);
    EXPECT_FALSE(directory->HasPendingBlockLoad(Id(7)));

    // Two users: the first release keeps the chart, the second unloads the
    // block and forgets the entity.
    TQSongDirectory::ReleaseSongData(Id(7));
    EXPECT_NE(record->chartData, nullptr);
    EXPECT_TRUE(session.unloadedBlocks.empty());
    TQSongDirectory::ReleaseSongData(Id(7));
    EXPECT_EQ(record->chartData, nullptr);
    EXPECT_FALSE(record->HasSongEntity());
    ASSERT_EQ(session.unloadedBlocks.size(), 1u);
    EXPECT_TRUE(session.unloadedBlocks[0] == Id(7));

    // A discovered entity of a listed record without a pending block only
    // links: nothing is read.
    const tun::EntityPtr other = Make("Song", Id(8));
    directory->FindArrangement(Id(8))->songAssetPath = path.c_str();
    // Clears the failure left by the plain block name, so that the lack of a pending block is the
    // reason left why no chart is read. The path is good and the entity is linked, yet chartData
    // stays null.
    directory->FindArrangement(Id(8))->loadFailed = 0;
    Deliver(tun::kEntityAddedMessage, other);
    EXPECT_EQ(directory->FindArrangement(Id(8))->arrangementEntity, other->GetID());
    EXPECT_EQ(directory->FindArrangement(Id(8))->chartData, nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
