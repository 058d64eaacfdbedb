// The stand-in platform's store: one SQLite file ("PlatformStandIn.sqlite")
// shared by every user of this machine, holding the users, the 60
// achievement definitions, each user's unlocked achievements, the
// leaderboards with their rows and the activity feed records.
//
// Every write is one transaction; it answers true only after its commit
// reached the disk (WAL journal, synchronous FULL), so a process that dies
// right after a true answer leaves the row behind. A file that is not a
// store of ours, or one whose pages are damaged, is refused whole and never
// written. Several processes may open the same store; a busy store is
// waited for a little.
//
// One thread at a time per object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platformsteam {

inline constexpr const char* kStoreFileName = "PlatformStandIn.sqlite";
inline constexpr int32_t kAchievementCount = 60;
inline constexpr size_t kMaxBoardNameLength = 128;
inline constexpr size_t kMaxStoredTextLength = 256;
inline constexpr int32_t kMaxBoardDetails = 64;

// 1 to kMaxBoardNameLength bytes of [A-Za-z0-9_.:-].
bool IsValidBoardName(const char* name);
// At most kMaxStoredTextLength bytes, control characters dropped (a UTF-8
// sequence cut at the end is dropped too).
std::string CleanStoredText(const char* text);

// Upload methods of the boards.
inline constexpr int32_t kUploadKeepBest = 1;
inline constexpr int32_t kUploadForce = 2;
// Download kinds.
inline constexpr int32_t kDownloadGlobal = 0;
inline constexpr int32_t kDownloadAroundUser = 1;
inline constexpr int32_t kDownloadFriends = 2;

struct StoredRow {
    int32_t rank = 0;  // global, 1 = the best score
    uint64_t user = 0;
    int32_t score = 0;
    std::vector<int32_t> details;
    std::string name;  // the user's persona name, "" when unknown
};

struct StoredUser {
    uint64_t id = 0;
    std::string name;
};

class StandInStore {
public:
    enum class OpenResult { kOpened, kCreated, kRefused, kFailed };

    StandInStore() = default;
    ~StandInStore();
    StandInStore(const StandInStore&) = delete;
    StandInStore& operator=(const StandInStore&) = delete;

    // Opens the store at `path`, making it (and its schema) when the file is
    // missing or empty. A file of other bytes, of another schema or with
    // damaged pages is refused and left as it is; `why` says what was wrong.
    OpenResult Open(const std::string& path, std::string* why = nullptr);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Tests of a full disk: the store may grow to this many pages of 4 KiB
    // (0 lifts the limit); writes past it fail and keep the earlier rows.
    void LimitPages(int32_t pages);

    // ---- users
    bool AddUser(uint64_t user, const char* name);
    bool GetUsers(std::vector<StoredUser>& users) const;
    bool GetUserName(uint64_t user, std::string& name) const;

    // ---- achievements, ids 1 to kAchievementCount
    bool GetAchievementText(int32_t id, std::string& name, std::string& description) const;
    // kAchievementCount flags, element i for id i + 1.
    bool ReadAchievements(uint64_t user, std::vector<bool>& achieved) const;
    // Stores the unlocks of `ids` in one transaction.
    bool StoreAchievements(uint64_t user, const std::vector<int32_t>& ids);
    bool ResetUser(uint64_t user, bool achievementsToo);

    // ---- leaderboards; 0 = no board
    int64_t FindBoard(const char* name) const;
    int64_t FindOrCreateBoard(const char* name, int32_t sort, int32_t display);
    bool GetBoards(std::vector<std::pair<int64_t, std::string>>& boards) const;
    // `changed` is whether the row now holds this score.
    bool Upload(int64_t board, uint64_t user, int32_t score, const int32_t* details,
                int32_t detailCount, int32_t method, bool& changed);
    // Global: ranks start..end. Around the user: his rank + start .. + end
    // (nothing when he has no row). Friends: the rows of `friends` (he is
    // one of them), all of them. Rows by rank.
    bool Download(int64_t board, int32_t kind, int32_t start, int32_t end, uint64_t user,
                  const std::vector<uint64_t>& friends, std::vector<StoredRow>& rows) const;

    // ---- activity feed records, oldest first
    bool AddFeedRecord(uint64_t user, const char* text);
    bool GetFeedRecords(uint64_t user, std::vector<std::string>& texts) const;

private:
    bool Exec(const char* sql) const;
    bool Begin();
    bool Commit();
    void Rollback();
    bool CreateSchema();

    sqlite3* m_db = nullptr;
    // The upload's statements, prepared once: an upload is the store's
    // most frequent write.
    sqlite3_stmt* m_selectScore = nullptr;
    sqlite3_stmt* m_writeScore = nullptr;
};

}  // namespace platformsteam
