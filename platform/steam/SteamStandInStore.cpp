// The stand-in platform's SQLite store.
#include "platform/steam/SteamStandInStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platformsteam {
namespace {

constexpr const char* kSchemaKey = "schema";
constexpr const char* kSchemaValue = "fretvault platform stand-in 1";
constexpr int kBusyMilliseconds = 2000;

// A statement that finalises itself, or, when it is one the store keeps
// prepared, only resets it.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (db != nullptr && sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    Statement(sqlite3* db, const char* sql, sqlite3_stmt*& kept) : m_kept(true) {
        if (kept == nullptr && db != nullptr && sqlite3_prepare_v2(db, sql, -1, &kept, nullptr) != SQLITE_OK)
            kept = nullptr;
        m_statement = kept;
    }
    ~Statement() {
        if (!m_kept) {
            sqlite3_finalize(m_statement);
        } else if (m_statement != nullptr) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsValid() const { return m_statement != nullptr; }
    Statement& Bind(int index, int64_t value) {
        if (m_statement != nullptr) sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& Bind(int index, const char* text) {
        if (m_statement != nullptr) sqlite3_bind_text(m_statement, index, text, -1, SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int index, const void* bytes, int size) {
        if (m_statement != nullptr) sqlite3_bind_blob(m_statement, index, bytes, size, SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_statement != nullptr ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }
    std::vector<int32_t> Details(int column) const {
        std::vector<int32_t> details;
        const void* bytes = sqlite3_column_blob(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        if (bytes == nullptr || size <= 0) return details;
        details.resize(std::min<size_t>(static_cast<size_t>(size) / 4, kMaxBoardDetails));
        std::memcpy(details.data(), bytes, details.size() * 4);
        return details;
    }

private:
    sqlite3_stmt* m_statement = nullptr;
    bool m_kept = false;
};

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Users are 64-bit unsigned; SQLite keeps signed 64-bit integers.
int64_t Key(uint64_t user) { return static_cast<int64_t>(user); }

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool IsValidBoardName(const char* name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > kMaxBoardNameLength) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
        if (!plain) return false;
    }
    return true;
}

std::string CleanStoredText(const char* text) {
    std::string clean;
    if (text == nullptr) return clean;
    for (const char* c = text; *c != '\0' && clean.size() < kMaxStoredTextLength; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) continue;
        clean.push_back(*c);
    }
    // A sequence cut by the cap is dropped whole.
    size_t end = clean.size();
    size_t lead = end;
    while (lead > 0 && IsUtf8Continuation(static_cast<unsigned char>(clean[lead - 1]))) --lead;
    if (lead > 0 && static_cast<unsigned char>(clean[lead - 1]) >= 0xC0) {
        const unsigned char first = static_cast<unsigned char>(clean[lead - 1]);
        const size_t want = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        if (end - (lead - 1) < want) clean.resize(lead - 1);
    }
    return clean;
}

StandInStore::~StandInStore() { Close(); }

void StandInStore::Close() {
    sqlite3_finalize(m_selectScore);
    sqlite3_finalize(m_writeScore);
    m_selectScore = nullptr;
    m_writeScore = nullptr;
    if (m_db != nullptr) sqlite3_close(m_db);
    m_db = nullptr;
}

bool StandInStore::Exec(const char* sql) const {
    return m_db != nullptr && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool StandInStore::Begin() { return Exec("BEGIN IMMEDIATE"); }
bool StandInStore::Commit() {
    if (Exec("COMMIT")) return true;
    Rollback();
    return false;
}
void StandInStore::Rollback() {
    if (m_db != nullptr && sqlite3_get_autocommit(m_db) == 0) Exec("ROLLBACK");
}

StandInStore::OpenResult StandInStore::Open(const std::string& path, std::string* why) {
    Close();
    auto refuse = [&](const char* reason) {
        if (why != nullptr) *why = reason;
        Close();
        return OpenResult::kRefused;
    };
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    const bool fresh = !exists || info.st_size == 0;
    if (!fresh) {
        // Checked read-only first: a file that is no store of ours is never
        // opened for writing, so nothing of it is changed.
        sqlite3* check = nullptr;
        if (sqlite3_open_v2(path.c_str(), &check, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(check);
            return refuse("it cannot be opened as a store");
        }
        bool ours = false;
        bool whole = false;
        {
            Statement schema(check, "SELECT value FROM meta WHERE key = ?");
            schema.Bind(1, kSchemaKey);
            ours = schema.IsValid() && schema.Step() == SQLITE_ROW && schema.Text(0) == kSchemaValue;
            Statement integrity(check, "PRAGMA quick_check");
            whole = integrity.IsValid() && integrity.Step() == SQLITE_ROW && integrity.Text(0) == "ok";
        }
        sqlite3_close(check);
        if (!ours) return refuse("it is no platform stand-in store");
        if (!whole) return refuse("its pages are damaged");
    }
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        if (why != nullptr) *why = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
        Close();
        return OpenResult::kFailed;
    }
    sqlite3_busy_timeout(m_db, kBusyMilliseconds);
    if (!Exec("PRAGMA journal_mode = WAL") || !Exec("PRAGMA synchronous = FULL")) {
        if (why != nullptr) *why = sqlite3_errmsg(m_db);
        Close();
        return OpenResult::kFailed;
    }
    if (fresh && !CreateSchema()) {
        if (why != nullptr) *why = sqlite3_errmsg(m_db);
        Close();
        return OpenResult::kFailed;
    }
    return fresh ? OpenResult::kCreated : OpenResult::kOpened;
}

bool StandInStore::CreateSchema() {
    if (!Begin()) return false;
    bool ok = Exec(
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS achievements(id INTEGER PRIMARY KEY, api_name TEXT NOT NULL UNIQUE,"
        " name TEXT NOT NULL, description TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS user_achievements(user INTEGER NOT NULL, achievement INTEGER NOT NULL,"
        " time INTEGER NOT NULL, PRIMARY KEY(user, achievement));"
        "CREATE TABLE IF NOT EXISTS boards(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
        " sort INTEGER NOT NULL, display INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS entries(board INTEGER NOT NULL, user INTEGER NOT NULL,"
        " score INTEGER NOT NULL, details BLOB, time INTEGER NOT NULL, PRIMARY KEY(board, user));"
        "CREATE INDEX IF NOT EXISTS entries_by_rank ON entries(board, score DESC, time);"
        "CREATE TABLE IF NOT EXISTS feed(id INTEGER PRIMARY KEY, user INTEGER NOT NULL,"
        " text TEXT NOT NULL, time INTEGER NOT NULL);");
    if (ok) {
        Statement meta(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
        ok = meta.Bind(1, kSchemaKey).Bind(2, kSchemaValue).Run();
    }
    for (int32_t id = 1; ok && id <= kAchievementCount; ++id) {
        char api[32];
        char name[32];
        std::snprintf(api, sizeof(api), "ACHIEVEMENT_%d", id);
        std::snprintf(name, sizeof(name), "Achievement %d", id);
        Statement seed(m_db,
                       "INSERT OR IGNORE INTO achievements(id, api_name, name, description) "
                       "VALUES(?, ?, ?, '')");
        ok = seed.Bind(1, id).Bind(2, api).Bind(3, name).Run();
    }
    if (!ok) {
        Rollback();
        return false;
    }
    return Commit();
}

void StandInStore::LimitPages(int32_t pages) {
    char sql[64];
    std::snprintf(sql, sizeof(sql), "PRAGMA max_page_count = %d", pages > 0 ? pages : 1073741823);
    Exec(sql);
}

bool StandInStore::AddUser(uint64_t user, const char* name) {
    if (!Begin()) return false;
    Statement insert(m_db,
                     "INSERT INTO users(id, name) VALUES(?, ?) "
                     "ON CONFLICT(id) DO UPDATE SET name = excluded.name");
    if (!insert.Bind(1, Key(user)).Bind(2, CleanStoredText(name).c_str()).Run()) {
        Rollback();
        return false;
    }
    return Commit();
}

bool StandInStore::GetUsers(std::vector<StoredUser>& users) const {
    users.clear();
    Statement select(m_db, "SELECT id, name FROM users ORDER BY id");
    if (!select.IsValid()) return false;
    int step;
    while ((step = select.Step()) == SQLITE_ROW)
        users.push_back({static_cast<uint64_t>(select.Int(0)), select.Text(1)});
    return step == SQLITE_DONE;
}

bool StandInStore::GetUserName(uint64_t user, std::string& name) const {
    Statement select(m_db, "SELECT name FROM users WHERE id = ?");
    if (select.Bind(1, Key(user)).Step() != SQLITE_ROW) return false;
    name = select.Text(0);
    return true;
}

bool StandInStore::GetAchievementText(int32_t id, std::string& name,
                                      std::string& description) const {
    Statement select(m_db, "SELECT name, description FROM achievements WHERE id = ?");
    if (select.Bind(1, id).Step() != SQLITE_ROW) return false;
    name = select.Text(0);
    description = select.Text(1);
    return true;
}

bool StandInStore::ReadAchievements(uint64_t user, std::vector<bool>& achieved) const {
    achieved.assign(kAchievementCount, false);
    Statement select(m_db, "SELECT achievement FROM user_achievements WHERE user = ?");
    if (!select.IsValid()) return false;
    select.Bind(1, Key(user));
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
        const int64_t id = select.Int(0);
        if (id >= 1 && id <= kAchievementCount) achieved[static_cast<size_t>(id - 1)] = true;
    }
    return step == SQLITE_DONE;
}

bool StandInStore::StoreAchievements(uint64_t user, const std::vector<int32_t>& ids) {
    if (!Begin()) return false;
    const int64_t now = Now();
    for (const int32_t id : ids) {
        Statement insert(m_db,
                         "INSERT OR IGNORE INTO user_achievements(user, achievement, time) "
                         "VALUES(?, ?, ?)");
        if (id < 1 || id > kAchievementCount || !insert.Bind(1, Key(user)).Bind(2, id).Bind(3, now).Run()) {
            Rollback();
            return false;
        }
    }
    return Commit();
}

bool StandInStore::ResetUser(uint64_t user, bool achievementsToo) {
    if (!Begin()) return false;
    bool ok = true;
    if (achievementsToo) {
        Statement remove(m_db, "DELETE FROM user_achievements WHERE user = ?");
        ok = remove.Bind(1, Key(user)).Run();
    }
    if (!ok) {
        Rollback();
        return false;
    }
    return Commit();
}

int64_t StandInStore::FindBoard(const char* name) const {
    if (!IsValidBoardName(name)) return 0;
    Statement select(m_db, "SELECT id FROM boards WHERE name = ?");
    return select.Bind(1, name).Step() == SQLITE_ROW ? select.Int(0) : 0;
}

int64_t StandInStore::FindOrCreateBoard(const char* name, int32_t sort, int32_t display) {
    if (!IsValidBoardName(name)) return 0;
    if (const int64_t found = FindBoard(name); found != 0) return found;
    if (!Begin()) return 0;
    Statement insert(m_db, "INSERT OR IGNORE INTO boards(name, sort, display) VALUES(?, ?, ?)");
    if (!insert.Bind(1, name).Bind(2, sort).Bind(3, display).Run()) {
        Rollback();
        return 0;
    }
    return Commit() ? FindBoard(name) : 0;
}

bool StandInStore::GetBoards(std::vector<std::pair<int64_t, std::string>>& boards) const {
    boards.clear();
    Statement select(m_db, "SELECT id, name FROM boards ORDER BY name");
    if (!select.IsValid()) return false;
    int step;
    while ((step = select.Step()) == SQLITE_ROW) boards.emplace_back(select.Int(0), select.Text(1));
    return step == SQLITE_DONE;
}

bool StandInStore::Upload(int64_t board, uint64_t user, int32_t score, const int32_t* details,
                          int32_t detailCount, int32_t method, bool& changed) {
    changed = false;
    if (board == 0 || (method != kUploadKeepBest && method != kUploadForce)) return false;
    const int32_t count = details == nullptr ? 0 : std::clamp(detailCount, 0, kMaxBoardDetails);
    if (!Begin()) return false;
    Statement select(m_db, "SELECT score FROM entries WHERE board = ? AND user = ?", m_selectScore);
    const int step = select.Bind(1, board).Bind(2, Key(user)).Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        Rollback();
        return false;
    }
    const bool better = step == SQLITE_DONE || score > select.Int(0);
    if (method == kUploadForce || better) {
        Statement write(m_db,
                        "INSERT INTO entries(board, user, score, details, time) VALUES(?, ?, ?, ?, ?) "
                        "ON CONFLICT(board, user) DO UPDATE SET score = excluded.score, "
                        "details = excluded.details, time = excluded.time",
                        m_writeScore);
        write.Bind(1, board).Bind(2, Key(user)).Bind(3, score).Bind(5, Now());
        write.BindBlob(4, details, count * 4);
        if (!write.Run()) {
            Rollback();
            return false;
        }
        changed = true;
    }
    return Commit();
}

bool StandInStore::Download(int64_t board, int32_t kind, int32_t start, int32_t end, uint64_t user,
                            const std::vector<uint64_t>& friends,
                            std::vector<StoredRow>& rows) const {
    rows.clear();
    if (board == 0) return false;
    // Ties go to the earlier upload; the row id settles uploads of one
    // microsecond.
    Statement select(m_db,
                     "SELECT e.user, e.score, e.details, ROW_NUMBER() OVER "
                     "(ORDER BY e.score DESC, e.time ASC, e.rowid ASC), u.name FROM entries e "
                     "LEFT JOIN users u ON u.id = e.user WHERE e.board = ? ORDER BY 4");
    if (!select.IsValid()) return false;
    select.Bind(1, board);
    std::vector<StoredRow> all;
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
        StoredRow row;
        row.user = static_cast<uint64_t>(select.Int(0));
        row.score = static_cast<int32_t>(select.Int(1));
        row.details = select.Details(2);
        row.rank = static_cast<int32_t>(select.Int(3));
        row.name = select.Text(4);
        all.push_back(std::move(row));
    }
    if (step != SQLITE_DONE) return false;
    int64_t first = start;
    int64_t last = end;
    if (kind == kDownloadAroundUser) {
        int64_t own = 0;
        for (const StoredRow& row : all)
            if (row.user == user) own = row.rank;
        if (own == 0) return true;
        first = own + start;
        last = own + end;
    }
    for (StoredRow& row : all) {
        bool wanted;
        if (kind == kDownloadFriends) {
            wanted = row.user == user;
            for (const uint64_t id : friends) wanted = wanted || row.user == id;
        } else {
            wanted = row.rank >= first && row.rank <= last;
        }
        if (wanted) rows.push_back(std::move(row));
    }
    return true;
}

bool StandInStore::AddFeedRecord(uint64_t user, const char* text) {
    if (!Begin()) return false;
    Statement insert(m_db, "INSERT INTO feed(user, text, time) VALUES(?, ?, ?)");
    if (!insert.Bind(1, Key(user)).Bind(2, CleanStoredText(text).c_str()).Bind(3, Now()).Run()) {
        Rollback();
        return false;
    }
    return Commit();
}

bool StandInStore::GetFeedRecords(uint64_t user, std::vector<std::string>& texts) const {
    texts.clear();
    Statement select(m_db, "SELECT text FROM feed WHERE user = ? ORDER BY id");
    if (!select.IsValid()) return false;
    select.Bind(1, Key(user));
    int step;
    while ((step = select.Step()) == SQLITE_ROW) texts.push_back(select.Text(0));
    return step == SQLITE_DONE;
}

}  // namespace platformsteam
