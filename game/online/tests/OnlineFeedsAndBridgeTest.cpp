// The online service's activity feed lists and its content archive, keyboard
// text entry, and the platform leaderboard bridge against the platform
// stand-in on a stepped clock.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "files/MemoryBuffer.h"
#include "files/MemoryFile.h"
#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/platform/SteamLeaderboards.h"
#include "game/online/platform/SteamService.h"
#include "game/online/tests/OnlineTestSupport.h"
#include "platform/steam/SteamStandInControl.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

namespace online_feeds_test {

using onlinetest::FakePort;
using onlinetest::SentMessage;
namespace control = platformsteam::testing;

// The middle entry has a title but no content, so a load of this text gives two feeds, "First" and
// "Second". Other tests use it as the good file that a later load must replace.
constexpr const char* kThreeEntries =
    "<feed><entry><content>First</content></entry>"
    "<entry><title>no content</title></entry>"
    "<entry><content>Second</content></entry></feed>";

// The port is declared before the service because the service takes its address: members are built
// in this order and destroyed in reverse. Each test gets a fresh pair.
class Feeds : public ::testing::Test {
protected:
    FakePort port;
    TQOnlineService service{&port};
};

TEST_F(Feeds, TheFileNameCarriesTheLanguageWhenThereIsOne) {
    EXPECT_EQ(service.GetActivityFeedsFileName(), "ActivityFeeds.xml");
    // The language is changed after the service was built, so the name must be worked out at each
    // call rather than once at construction.
    port.language = "de";
    EXPECT_EQ(service.GetActivityFeedsFileName(), "ActivityFeeds_de.xml");
}

TEST_F(Feeds, EntriesWithoutContentAreSkippedAndPopAnswersInFileOrder) {
    service.LoadActivityFeeds(kThreeEntries);
    tov::utf8string text;
    ASSERT_TRUE(service.PopActivityFeed(text));
    EXPECT_EQ(text, "First");
    ASSERT_TRUE(service.PopActivityFeed(text));
    EXPECT_EQ(text, "Second");
    // Two pops use up the list, so the third answers false. The reload is given no text, yet
    // "First" comes out again: popping must not consume the loaded list.
    EXPECT_FALSE(service.PopActivityFeed(text));
    EXPECT_TRUE(service.ReloadActivityFeeds());
    ASSERT_TRUE(service.PopActivityFeed(text));
    EXPECT_EQ(text, "First");
}

TEST_F(Feeds, BadFilesLeaveBothListsEmpty) {
    struct Row {
        const char* name;
        std::string text;
    };
    // Well-formed XML, 101 elements deep counting the feed itself.
    std::string nested = "<feed>";
    for (int i = 0; i < 100; ++i) nested += "<a>";
    for (int i = 0; i < 100; ++i) nested += "</a>";
    nested += "</feed>";
    for (const Row& row : {Row{"broken", "<feed><entry>"},
                           Row{"no feed", "<news><entry><content>x</content></entry></news>"},
                           Row{"too deep", nested}}) {
        SCOPED_TRACE(row.name);
        // A good file goes in first, so empty lists afterwards show that a bad file also drops the
        // earlier feeds, not merely that it adds none.
        service.LoadActivityFeeds(kThreeEntries);
        service.LoadActivityFeeds(row.text.c_str());
        EXPECT_TRUE(service.GetLoadedFeeds().empty());
        EXPECT_TRUE(service.GetPendingFeeds().empty());
    }
}

TEST_F(Feeds, FeedTextsArePlainAndCapped) {
    const std::string longText(5000, 'y');
    // The character reference stands for a tab, which reaches the service as a control character
    // only once the XML is parsed. It must vanish, giving "ab"; the newline of the published text
    // below goes the same way.
    service.LoadActivityFeeds(("<feed><entry><content>a&#9;b</content></entry><entry><content>" +
                               longText + "</content></entry></feed>")
                                  .c_str());
    ASSERT_EQ(service.GetLoadedFeeds().size(), 2u);
    EXPECT_EQ(service.GetLoadedFeeds()[0], "ab");
    // The long text is cut to the limit exactly; its entry is neither refused nor skipped.
    EXPECT_EQ(service.GetLoadedFeeds()[1].tov::utf8storage::size(), kFeedTextLimit);
    service.AppendPendingFeed("published\n");
    EXPECT_EQ(service.GetPendingFeeds().back(), "published");
}

TEST_F(Feeds, WithoutAMusicServiceNothingLoads) {
    port.hasMusic = false;
    service.LoadActivityFeeds(kThreeEntries);
    EXPECT_TRUE(service.GetLoadedFeeds().empty());
}

// A 7z archive in memory, written by libarchive; empty when writing failed.
std::vector<uint8_t> SevenZip(const std::map<std::string, std::string>& files) {
    // libarchive writes into this block and cannot grow it: an archive above 4 MiB makes the
    // writing fail, and the caller gets an empty vector.
    std::vector<uint8_t> bytes(4u << 20);
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    if (archive_write_open_memory(writer, bytes.data(), bytes.size(), &used) != ARCHIVE_OK) {
        archive_write_free(writer);
        return {};
    }
    for (const auto& [path, text] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, path.c_str());
        // The size has to be set before the header is written, since the 7z writer takes no more
        // data for an entry than its header declared.
        archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(writer, entry);
        archive_write_data(writer, text.data(), text.size());
        archive_entry_free(entry);
    }
    // The 7z writer finishes the archive on closing, so used is final, and a failure certain to be
    // known, only after this call. The writer is freed in either case.
    const bool closed = archive_write_close(writer) == ARCHIVE_OK;
    archive_write_free(writer);
    if (!closed) return {};
    bytes.resize(used);
    return bytes;
}

// The bytes are copied into a tov::Malloc block because the buffer is given FreeMallocedData to
// release them with, which a vector's storage would not suit. The copy also lets callers pass a
// temporary vector.
IFilePtr MemoryFileOf(const std::vector<uint8_t>& bytes) {
    void* data = tov::Malloc(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    MemoryBuffer* buffer = MemoryBuffer::Create(data, static_cast<uint32_t>(bytes.size()), 0,
                                                &MemoryBuffer::FreeMallocedData, nullptr);
    return IFilePtr(MemoryFile::Create(buffer));
}

TEST_F(Feeds, TheOnlineContentArchiveFeedsTheLists) {
    port.language = "fr";
    // Both file names are in the archive, and the plain one holds an empty feed. Two loaded feeds
    // therefore prove that the French file was chosen.
    const std::vector<uint8_t> archive =
        SevenZip({{"ActivityFeeds_fr.xml", kThreeEntries}, {"ActivityFeeds.xml", "<feed/>"}});
    ASSERT_FALSE(archive.empty());
    IFilePtr file = MemoryFileOf(archive);
    service.OnOnlineContentMounted(true, file.Get());
    EXPECT_EQ(service.GetOnlineContentState(), kOnlineContentLoaded);
    ASSERT_EQ(service.GetLoadedFeeds().size(), 2u);
    EXPECT_EQ(service.GetPendingFeeds().front(), "First");
    service.OnOnlineContentMounted(false, nullptr);
    EXPECT_EQ(service.GetOnlineContentState(), kOnlineContentNone);
}

TEST_F(Feeds, AnArchiveMemberAboveOneMebibyteIsRefused) {
    std::string big = "<feed><entry><content>x</content></entry>";
    // The padding alone is as long as the limit, so the tags push the file over it. The XML is
    // valid and has a usable entry, which leaves the size as the reason for an empty list.
    big += std::string(TQOnlineService::kFeedFileLimit, ' ');
    big += "</feed>";
    IFilePtr file = MemoryFileOf(SevenZip({{"ActivityFeeds.xml", big}}));
    service.OnOnlineContentMounted(true, file.Get());
    EXPECT_TRUE(service.GetLoadedFeeds().empty());
    IFilePtr notArchive = MemoryFileOf({'n', 'o', 'p', 'e'});
    service.OnOnlineContentMounted(true, notArchive.Get());
    // The state follows the mounted flag, not the contents: four bytes that are no archive still
    // count as loaded, only without feeds.
    EXPECT_EQ(service.GetOnlineContentState(), kOnlineContentLoaded);
    EXPECT_TRUE(service.GetLoadedFeeds().empty());
}

//===-- Keyboard ----------------------------------------------------------===//

TEST_F(Feeds, TheKeyboardDialogReportsOnceConfirmedCancelledOrBoth) {
    struct Row {
        const char* name;
        bool confirm;
        bool cancel;
        bool wasCancelled;
        const char* text;
    };
    // When both flags are set, confirming wins: the text is kept and WasCancelled is false.
    // Cancelling alone reports an empty text, although the dialog still holds "My Tone".
    for (const Row& row :
         {Row{"confirm", true, false, false, "My Tone"}, Row{"cancel", false, true, true, ""},
          Row{"both", true, true, false, "My Tone"}}) {
        SCOPED_TRACE(row.name);
        port.sent.clear();
        port.hiddenDialogs.clear();
        ASSERT_TRUE(service.ShowKeyboardUI());
        EXPECT_EQ(port.shownDialogs.back(), "SaveCustomeTone");
        // The dialog is polled from OnTick, so a tick with neither flag set must send nothing and
        // leave it open.
        service.OnTick();
        EXPECT_TRUE(port.sent.empty());
        port.dialogs.back().text = "My Tone";
        port.dialogs.back().confirmed = row.confirm;
        port.dialogs.back().cancelled = row.cancel;
        service.OnTick();
        ASSERT_EQ(port.sent.size(), 1u);
        EXPECT_EQ(port.sent[0].destination, "Keyboard");
        EXPECT_EQ(port.sent[0].message, "OnShowKeyboardUICompleted");
        // The default is the opposite of the expected value, so a message without the member fails
        // instead of passing by luck.
        EXPECT_EQ(TQGetJSONBool(port.sent[0].Object(), "WasCancelled", !row.wasCancelled),
                  row.wasCancelled);
        EXPECT_EQ(TQGetJSONText(port.sent[0].Object(), "ResultText"), row.text);
        EXPECT_EQ(port.hiddenDialogs, std::vector<std::string>{"SaveCustomeTone"});
        // The dialog's flags are still set here; a second message would mean the service went on
        // polling a dialog it had already reported.
        service.OnTick();
        EXPECT_EQ(port.sent.size(), 1u);
    }
}

TEST_F(Feeds, ASecondKeyboardDialogReplacesTheFirst) {
    ASSERT_TRUE(service.ShowKeyboardUI());
    ASSERT_TRUE(service.ShowKeyboardUI());
    // The replaced dialog is confirmed, yet no message may follow: only the latest dialog is
    // polled.
    port.dialogs.front().confirmed = true;
    service.OnTick();
    EXPECT_TRUE(port.sent.empty());
    port.dialogs.back().cancelled = true;
    service.OnTick();
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_TRUE(TQGetJSONBool(port.sent[0].Object(), "WasCancelled", false));
    // When the port cannot show a dialog, the call answers false and the keyboard must not count
    // as open.
    port.dialogsWork = false;
    EXPECT_FALSE(service.ShowKeyboardUI());
    EXPECT_FALSE(service.IsKeyboardOpen());
}

//===-- The bridge against the stand-in -----------------------------------===//

double s_now = 0.0;
// Time stands still unless a test moves s_now, so timeouts can be tested without real waiting.
double ManualTime() {
    return s_now;
}

// Restart begins a new platform session for a given user over the same temporary folder. Scores
// uploaded as one user are therefore still on the board when the next one reads it, which is how a
// single process fills a board with several players.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        control::ResetControl();
        // The time source is shared by the whole process, so the previous one is kept and put back
        // in TearDown; otherwise later tests would run on the stopped clock.
        m_previous = tov::RealTimeClock::SetTimeSource(&ManualTime);
        s_now = 100.0;
        online.reset(new TQOnlineService(&port));
    }
    void TearDown() override {
        Stop();
        online.reset();
        tov::RealTimeClock::SetTimeSource(m_previous);
        control::ResetControl();
    }
    // The platform is shut down before its pointer is let go. The null check lets Stop run before
    // the first Restart and again in TearDown.
    void Stop() {
        if (platform != nullptr) platform->OnShutdown();
        platform = nullptr;
        manager = nullptr;
    }
    // The earlier session is stopped first, so two never have the folder's store open together.
    // The answer is Configure's; a caller that expects a failing store may ignore it.
    bool Restart(uint64_t user) {
        Stop();
        manager = new tov::ServiceManager();
        manager->GetMasterClock().Update(0.0);
        platform = new TQSteamService_Win32();
        EXPECT_NE(manager->RegisterSystemService(TQSteamService::kClassID, platform.Get(), 2000),
                  0);
        return platform->Configure(user, temp.Native("platform").c_str(), true);
    }
    // The time is set before the master clock is updated and the platform ticked, so that the tick
    // already sees the new time.
    void Frame(double time) {
        s_now = time;
        manager->GetMasterClock().Update(0.0);
        platform->OnTick();
    }
    void Settle() {
        control::WaitIdle();
        Frame(s_now);
        control::WaitIdle();
        Frame(s_now);
    }
    // A failed ASSERT leaves only this helper, not the test that called it. "BestScore" and
    // "HighestLevel" are left out on purpose: a test below checks what takes their place.
    void Upload(uint64_t user, const char* key, int32_t score) {
        ASSERT_TRUE(Restart(user));
        JSONObjectPtr scores(new JSONObject());
        TQSetJSONNumber(scores, "Score", score);
        TQSetJSONNumber(scores, "Level", 3);
        EXPECT_TRUE(TQUploadMinigameLeaderboardScore(scores, "game", key));
        Settle();
    }
    JSONObject* Current() {
        return TQFindJSONObjectAtPath(online->GetOnlineRoot(),
                                      "Leaderboard.CurrentLeaderboardData");
    }
    // A row without the member shows up as -99, which no test expects. A missing "Entries" array
    // gives an empty column, just as an empty one does.
    std::vector<int32_t> Column(const char* member) {
        std::vector<int32_t> out;
        JSONArray* rows = TQFindJSONArrayMember(Current(), "Entries");
        for (uint32_t i = 0; rows != nullptr && i < rows->GetCount(); ++i) {
            out.push_back(TQGetJSONIntMember(rows->GetAt(i)->AsObject(), member, -99));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the folder outlives the platform that keeps its
    // store there, and the port outlives the service that holds its address.
    fv_test::TempFolder temp;
    FakePort port;
    std::unique_ptr<TQOnlineService> online;
    tov::SmartPointer<tov::ServiceManager> manager;
    tov::SmartPointer<TQSteamService_Win32> platform;

private:
    tov::RealTimeClock::TimeSource m_previous = nullptr;
};

TEST_F(Bridge, APageCountsTheRowsReceivedAndRanksThemByTheirBoardRank) {
    // The scores run from 1001 to 1012, so user 12 leads and user 1 is last at rank 12. Twelve
    // rows are more than one page of ten, which tells the rows received from the rows on the
    // board.
    for (uint64_t user = 1; user <= 12; ++user)
        Upload(user, "Rows", static_cast<int32_t>(1000 + user));
    ASSERT_TRUE(Restart(1));
    ASSERT_TRUE(TQIsPlatformServiceActive());
    ASSERT_TRUE(TQRequestPlatformLeaderboard("Rows", "World", "game", 1));
    Settle();
    // Take also empties the port's list, so the next count of one covers the second request alone.
    std::vector<SentMessage> sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].WasError());
    EXPECT_EQ(Column("Rank"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Column("Score").front(), 1012);
    // Uploaded without "BestScore" and "HighestLevel": Score and Level stand in.
    EXPECT_EQ(Column("Level").front(), 3);
    EXPECT_EQ(Column("BestScore").front(), 1012);
    EXPECT_EQ(Column("HighestLevel").front(), 3);
    EXPECT_EQ(TQGetJSONIntMember(Current(), "FirstAvailableIndex", 0), 1);
    EXPECT_EQ(TQGetJSONIntMember(Current(), "LastAvailableIndex", 0), 10);
    EXPECT_EQ(TQGetJSONIntMember(Current(), "AvailableRowsTotal", 0), 10);
    // User 1 is last: the rows around the player keep their board ranks.
    ASSERT_TRUE(TQRequestPlatformLeaderboard("Rows", "MyScore", "game", -1));
    Settle();
    ASSERT_EQ(port.Take().size(), 1u);
    const std::vector<int32_t> ranks = Column("Rank");
    ASSERT_FALSE(ranks.empty());
    EXPECT_EQ(ranks.back(), 12);
    for (int32_t rank : ranks) EXPECT_GT(rank, 0);
    EXPECT_EQ(TQGetJSONIntMember(Current(), "AvailableRowsTotal", 0),
              static_cast<int32_t>(ranks.size()));
    EXPECT_EQ(TQGetPendingPlatformLeaderboardCount(), 0u);
}

TEST_F(Bridge, RowsOfAnotherBoardGiveAnEmptyPage) {
    Upload(2, "Other", 500);
    ASSERT_TRUE(Restart(2));
    ASSERT_TRUE(TQRequestPlatformLeaderboard("Rows", "World", "game", 1));
    Settle();
    std::vector<SentMessage> sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Column("Rank").empty());
    // An empty page is still an answer and sends its message. The defaults, -1 here and 0 below,
    // differ from the expected values, so a missing member cannot pass.
    EXPECT_EQ(TQGetJSONIntMember(Current(), "AvailableRowsTotal", -1), 0);
    EXPECT_EQ(TQGetJSONIntMember(Current(), "LastAvailableIndex", 0), 1);
}

TEST_F(Bridge, FailedAndUnansweredDownloadsTellTheMenusAndFreeTheirRequest) {
    struct Row {
        const char* name;
        control::ResultFault fault;
        double wait;
    };
    // A failed result is reported while settling. A dropped one leaves the request pending until
    // the clock is stepped by 10.5 seconds, after which the menus get the same error text.
    for (const Row& row : {Row{"failed", control::ResultFault::kFailed, 0.0},
                           Row{"never answered", control::ResultFault::kDropped, 10.5}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Restart(1));
        control::Control faults;
        faults.results = row.fault;
        // The fault is set only after Restart, so the session itself starts without it; the reset
        // at the end of the loop does the same for the next row.
        control::SetControl(faults);
        ASSERT_TRUE(TQRequestPlatformLeaderboard("Rows", "World", "game", 1));
        Settle();
        if (row.wait > 0.0) {
            EXPECT_TRUE(port.sent.empty());
            EXPECT_EQ(TQGetPendingPlatformLeaderboardCount(), 1u);
            Frame(s_now + row.wait);
        }
        std::vector<SentMessage> sent = port.Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].WasError());
        EXPECT_EQ(sent[0].ErrorMessage(), kLeaderboardFailedText);
        EXPECT_EQ(TQGetPendingPlatformLeaderboardCount(), 0u);
        control::ResetControl();
    }
}

TEST_F(Bridge, AFullStoreRefusesTheUploadAndKeepsTheEarlierRows) {
    Upload(1, "Full", 10);
    // The store may not grow past the pages it has now.
    control::Control faults;
    faults.storePages = 1;
    control::SetControl(faults);
    // The limit is already set when this session starts, so everything user 2 stores is subject to
    // it.
    ASSERT_TRUE(Restart(2));
    JSONObjectPtr scores(new JSONObject());
    TQSetJSONNumber(scores, "Score", 1);
    // 400 keys of more than 100 characters each need more room than the store has left. Each call
    // still answers true, because the refusal comes later and shows only in the failed count.
    for (int i = 0; i < 400; ++i) {
        const std::string key = "Filler" + std::to_string(i) + std::string(100, 'k');
        EXPECT_TRUE(TQUploadMinigameLeaderboardScore(scores, "game", key.c_str()));
    }
    Settle();
    Frame(s_now + 1.01);
    EXPECT_GT(platform->GetLeaderboards()->GetFailedCount(), 0u);
    control::ResetControl();
    // The limit is lifted before reading. A single row with score 10 shows that user 1's upload
    // survived the refused writes.
    ASSERT_TRUE(TQRequestPlatformLeaderboard("Full", "World", "game", 1));
    Settle();
    ASSERT_EQ(port.Take().size(), 1u);
    EXPECT_EQ(Column("Score"), std::vector<int32_t>{10});
}

TEST_F(Bridge, ADamagedStoreRefusesPlatformRequestsAndTheServiceGoesOffline) {
    // The folder is made by hand because the damaged file must be in place before the platform
    // first opens its store.
    std::filesystem::create_directories(temp.Native("platform"));
    {
        std::ofstream damaged(temp.Native("platform/PlatformStandIn.sqlite"), std::ios::binary);
        // An SQLite database starts with a fixed header text; 8192 equal bytes do not have it, so
        // the file cannot be opened as a database.
        damaged << std::string(8192, '\x5A');
    }
    Restart(1);
    // Statistics and boards are off: the download is refused at once, with
    // no message and nothing left pending.
    EXPECT_FALSE(TQRequestPlatformLeaderboard("Rows", "World", "game", 1));
    Settle();
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(TQGetPendingPlatformLeaderboardCount(), 0u);
    // Without the platform the service's own requests run.
    port.AddSong("0123456789ABCDEF0123456789ABCDEF", 7);
    TQOnlineService_General general(&port);
    general.SignInLocalPlayer(0);
    JSONObject* record = general.GetSignedInPlayer(0);
    ASSERT_NE(record, nullptr);
    TQSetJSONBool(record, "IsOnline", true);
    EXPECT_TRUE(
        general.RequestLeaderboardData("song", 0, "0123456789ABCDEF0123456789ABCDEF", "World", 1));
    // Nothing ticks this service after the request, so its task cannot have retired yet and must
    // still be pending.
    EXPECT_TRUE(general.GetScheduler().HasPendingTasks());
}

}  // namespace online_feeds_test
