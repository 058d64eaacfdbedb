// fv_online: the online platform stand-in's store without the game.
//   list <store> [--user N]     the users with their achievements, the boards
//                               with their rows by rank, the feed records
//   upload <store> <board> <score> [--user N] [--force]
//                               a score on a board (the better one is kept
//                               unless --force); the store is made when
//                               missing
//   feed add <store> <text> [--user N]
//                               a feed record, and the user's records written
//                               as "<store folder>/<user>/ActivityFeeds.xml"
//   submit <folder> <board> <score.json> [--user N]
//                               a minigame's scores uploaded the game's way:
//                               the platform service of the program folder
//                               (its "Tmp/Cloud" store) on a stepped clock
//                               until the upload's answers arrive; then the
//                               board's rows with the user's rank
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/json/JSONLibrary.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/platform/SteamLeaderboards.h"
#include "game/online/platform/SteamService.h"
#include "platform/steam/SteamStandInStore.h"
#include "tools/common/ToolCli.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

namespace {

using platformsteam::StandInStore;

constexpr toolcli::Tool kTool = {
    "fv_online",
    "usage: fv_online list <store> [--user N]\n"
    "       fv_online upload <store> <board> <score> [--user N] [--force]\n"
    "       fv_online feed add <store> <text> [--user N]\n"
    "       fv_online submit <folder> <board> <score.json> [--user N]\n"
    "       fv_online --help | --version\n"
    "  --user N   the platform user, 1 to 18446744073709551615 (1 for upload and feed)\n"
    "  --force    the score replaces a better one\n"};

struct Options {
    // User 1 is the default for storing and submitting; a list without --user shows everyone.
    uint64_t user = 1;
    // Tells a typed "--user 1" from the default. List filters only when it is set.
    bool userGiven = false;
    bool force = false;
    // The words that are no options, in their order; the first is the command.
    std::vector<std::string> positional;
};

// True for a file as well as for a folder, since only the success of stat counts.
bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// "a/b/store" gives "a/b", and a bare file name gives ".", the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Makes each level in turn: "a/b/c" makes "a", "a/b" and "a/b/c". The results of mkdir are not
// looked at, because it also fails for a folder that is already there; whether the whole path
// exists at the end is the answer.
bool MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        // The end of the path counts as a slash, so the last level is made too. The slash that
        // leads an absolute path comes while partial is still empty and makes nothing.
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty()) mkdir(partial.c_str(), 0755);
        }
        if (i < path.size()) partial.push_back(path[i]);
    }
    return Exists(path);
}

// Returns 0 with the store open, otherwise the exit code after the message has been given. With
// make false a missing store is an error, so a mistyped path given to list does not leave a new
// store behind.
int OpenStore(StandInStore& store, const std::string& path, bool make) {
    if (!make && !Exists(path)) return toolcli::Failed(kTool, path, "no store there");
    if (make && !MakeFolders(FolderOf(path))) return toolcli::Failed(kTool, path, "its folder cannot be made");
    std::string why;
    // A refused store and a failed opening are told apart only in the message; callers see a
    // nonzero code for both.
    const StandInStore::OpenResult opened = store.Open(path, &why);
    if (opened == StandInStore::OpenResult::kRefused) return toolcli::Failed(kTool, path, "refused: " + why);
    if (opened == StandInStore::OpenResult::kFailed) return toolcli::Failed(kTool, path, why);
    return 0;
}

// Prints the users, then the boards, then the feeds. --user narrows the users and the feeds, while
// the boards are shown in full either way.
int List(const Options& options, const std::string& path) {
    StandInStore store;
    if (const int failed = OpenStore(store, path, false); failed != 0) return failed;
    std::vector<platformsteam::StoredUser> users;
    if (!store.GetUsers(users)) return toolcli::Failed(kTool, path, "the users cannot be read");
    for (const platformsteam::StoredUser& user : users) {
        if (options.userGiven && user.id != options.user) continue;
        std::vector<bool> achieved;
        if (!store.ReadAchievements(user.id, achieved)) return toolcli::Failed(kTool, path, "unreadable");
        int unlocked = 0;
        for (const bool flag : achieved) unlocked += flag ? 1 : 0;
        std::printf("user %llu %s: %d of %d achievements\n", static_cast<unsigned long long>(user.id),
                    user.name.c_str(), unlocked, platformsteam::kAchievementCount);
        // Single achievements are listed only for a user asked for by number; otherwise the count
        // has to do. Their names count from 1, hence i + 1.
        if (options.userGiven)
            for (size_t i = 0; i < achieved.size(); ++i)
                std::printf("ACHIEVEMENT_%zu %s\n", i + 1, achieved[i] ? "unlocked" : "locked");
    }
    std::vector<std::pair<int64_t, std::string>> boards;
    if (!store.GetBoards(boards)) return toolcli::Failed(kTool, path, "the boards cannot be read");
    for (const auto& [id, name] : boards) {
        std::vector<platformsteam::StoredRow> rows;
        // Asks for everything from rank 1 to the largest possible rank, so the board comes in one
        // piece.
        if (!store.Download(id, platformsteam::kDownloadGlobal, 1, INT32_MAX, 0, {}, rows))
            return toolcli::Failed(kTool, path, "board " + name + " cannot be read");
        std::printf("board %s: %zu rows\n", name.c_str(), rows.size());
        for (const platformsteam::StoredRow& row : rows)
            std::printf("%d %llu %d\n", row.rank, static_cast<unsigned long long>(row.user), row.score);
    }
    // A second pass over the same users, so that all feed records follow the boards instead of
    // mixing with the user lines.
    for (const platformsteam::StoredUser& user : users) {
        if (options.userGiven && user.id != options.user) continue;
        std::vector<std::string> texts;
        if (!store.GetFeedRecords(user.id, texts)) return toolcli::Failed(kTool, path, "the feed cannot be read");
        for (const std::string& text : texts)
            std::printf("feed %llu: %s\n", static_cast<unsigned long long>(user.id), text.c_str());
    }
    return 0;
}

// Score and board name are checked before the store is opened, so a mistyped argument makes no
// store.
int Upload(const Options& options, const std::string& path, const std::string& board, const char* scoreText) {
    int64_t score = 0;
    // Limited to 32 bits here, which makes the narrowing cast at the upload lossless.
    if (!toolcli::ReadInteger(scoreText, INT32_MIN, INT32_MAX, &score))
        return toolcli::BadValue(kTool, "<score>", scoreText, "a whole number from -2147483648 to 2147483647");
    if (!platformsteam::IsValidBoardName(board.c_str()))
        return toolcli::UsageError(kTool, "board names are 1 to 128 of A-Z a-z 0-9 _ . : - (got \"" + board + "\")");
    StandInStore store;
    if (const int failed = OpenStore(store, path, true); failed != 0) return failed;
    const std::string name = "Player " + std::to_string(options.user);
    std::string known;
    // A user is added only when the store does not know the number yet, so an existing name stays.
    // New ones are called after their number, such as "Player 7".
    if (!store.GetUserName(options.user, known) && !store.AddUser(options.user, name.c_str()))
        return toolcli::Failed(kTool, path, "the user cannot be stored");
    const int64_t id = store.FindOrCreateBoard(board.c_str(), 2, 1);
    bool changed = false;
    // An id of 0 means that the board could be neither found nor made, and then no upload is
    // tried.
    if (id == 0 || !store.Upload(id, options.user, static_cast<int32_t>(score), nullptr, 0,
                                 options.force ? platformsteam::kUploadForce : platformsteam::kUploadKeepBest,
                                 changed))
        return toolcli::Failed(kTool, path, "the score cannot be stored");
    // Keeping the older score is a success as well: the line says so and the exit code is 0.
    std::printf("user %llu: %lld on %s%s\n", static_cast<unsigned long long>(options.user),
                static_cast<long long>(score), board.c_str(), changed ? "" : " (a better score is kept)");
    return 0;
}

// Replaces the three characters that would break the text between two XML tags. Each character of
// the input is looked at once, so the "&" that begins a replacement is not replaced again. Quotes
// stay as they are, so the result is meant for element text and not for attributes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The store comes first and the XML file is made from it. If the file cannot be written, the new
// record is still in the store and the next feed add writes it along with the rest.
int FeedAdd(const Options& options, const std::string& path, const std::string& text) {
    StandInStore store;
    if (const int failed = OpenStore(store, path, true); failed != 0) return failed;
    const std::string name = "Player " + std::to_string(options.user);
    std::string known;
    if (!store.GetUserName(options.user, known) && !store.AddUser(options.user, name.c_str()))
        return toolcli::Failed(kTool, path, "the user cannot be stored");
    if (!store.AddFeedRecord(options.user, text.c_str())) return toolcli::Failed(kTool, path, "the record cannot be stored");
    std::vector<std::string> texts;
    // Reads back all of the user's records, since the file is written from scratch with every one
    // of them and not just the new one.
    if (!store.GetFeedRecords(options.user, texts)) return toolcli::Failed(kTool, path, "the feed cannot be read");
    std::string xml = "<feed>";
    for (const std::string& record : texts) xml += "<entry><content>" + Escaped(record) + "</content></entry>";
    xml += "</feed>\n";
    // For store "a/online.db" and user 7 the file is "a/7/ActivityFeeds.xml".
    const std::string target = FolderOf(path) + "/" + std::to_string(options.user) + "/ActivityFeeds.xml";
    std::string reason;
    if (!toolcli::WriteFile(target, xml, &reason)) return toolcli::Failed(kTool, target, reason);
    std::printf("user %llu: %zu feed records, written to %s\n", static_cast<unsigned long long>(options.user),
                texts.size(), target.c_str());
    return 0;
}

// The stepped clock of a submission: the platform service reads the
// manager's master clock, which reads this.
double g_steppedTime = 0.0;
// A plain function, because the time source is set as a function pointer; that is why the time
// itself is a global.
double SteppedTime() {
    return g_steppedTime;
}

// Seconds of stepped time a submission waits for its answers, and the step.
constexpr double kSubmitWait = 30.0;
// 30 s in steps of 0.05 s are about 600 rounds. Each sleeps 2 ms of real time, so a submission
// without an answer gives up after a little over a second.
constexpr double kSubmitStep = 0.05;
// The longest score file read.
constexpr std::streamoff kScoreFileLimit = 1 << 20;

// Checks its arguments and the score file first, uploads through the platform service on the
// stepped clock, and then opens the store that the service wrote to print the outcome. The clock
// and the service exist only for the middle part.
int Submit(const Options& options, const std::string& folder, const std::string& board,
           const std::string& scorePath) {
    // Divides at the first underscore, so "abc_def_1" has the prefix "abc" and the key "def_1". An
    // underscore at either end would leave one of them empty and is refused.
    const size_t cut = board.find('_');
    if (!platformsteam::IsValidBoardName(board.c_str()) || cut == std::string::npos || cut == 0 ||
        cut + 1 == board.size())
        return toolcli::UsageError(
            kTool,
            "a minigame board is <prefix>_<key> of A-Z a-z 0-9 _ . : - (got \"" + board + "\")");
    std::ifstream file(scorePath, std::ios::binary);
    if (!file) return toolcli::Failed(kTool, scorePath, "cannot be read");
    // The size is taken from the end position before anything is read, so an oversized file is
    // never loaded. The position then has to go back to the start.
    file.seekg(0, std::ios::end);
    if (file.tellg() > kScoreFileLimit)
        return toolcli::Failed(kTool, scorePath, "larger than 1 MiB");
    file.seekg(0);
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    // The parser is given the address of this cursor into json, so json must not change while it
    // reads.
    const char* cursor = json.c_str();
    JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
    // scores points into the value that parsed holds, so parsed has to live until the upload has
    // been handed over.
    const JSONObject* scores = parsed != nullptr ? parsed->AsObject() : nullptr;
    if (scores == nullptr) return toolcli::Failed(kTool, scorePath, "is no JSON object");

    const std::string cloud = folder + "/Tmp/Cloud";
    if (!MakeFolders(cloud)) return toolcli::Failed(kTool, cloud, "cannot be made");
    // The earlier source is kept and put back on both ways out of the block below. Later code
    // would otherwise read a clock that stands still.
    const tov::RealTimeClock::TimeSource previous = tov::RealTimeClock::SetTimeSource(&SteppedTime);
    bool answered = false;
    bool failed = false;
    {
        // The block ends the service and the manager before the clock is put back and before this
        // function opens the same store for itself.
        tov::SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
        manager->GetMasterClock().Update(0.0);
        tov::SmartPointer<TQSteamService_Win32> platform(new TQSteamService_Win32());
        manager->RegisterSystemService(TQSteamService::kClassID, platform.Get(), 2000);
        // Leaving here skips the end of the block, so the clock's source is put back first.
        if (!platform->Configure(options.user, cloud.c_str(), false) ||
            !TQIsPlatformServiceActive()) {
            tov::RealTimeClock::SetTimeSource(previous);
            return toolcli::Failed(kTool, cloud, "the platform does not start there");
        }
        (void)TQUploadMinigameLeaderboardScore(scores, board.substr(0, cut).c_str(),
                                               board.substr(cut + 1).c_str());
        TQSteamLeaderboards_Win32* boards = platform->GetLeaderboards();
        // Ends with the first answer, good or bad, or when the stepped time has run out.
        for (double waited = 0.0; waited < kSubmitWait && !answered; waited += kSubmitStep) {
            // The stand-in answers on a thread of its own: a little real time
            // for it between the steps.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The order matters: the time moves, the master clock takes it over, and only then
            // does the service tick and see the new time.
            g_steppedTime += kSubmitStep;
            manager->GetMasterClock().Update(0.0);
            platform->OnTick();
            // Either count above zero is an answer. A failure is noted separately, so that a
            // refusal and a silence get different messages.
            answered = boards->GetFinishedCount() + boards->GetFailedCount() > 0;
            failed = boards->GetFailedCount() > 0;
        }
        // Called while the manager and the service both still exist; the smart pointers let go of
        // them at the closing brace.
        platform->OnShutdown();
    }
    tov::RealTimeClock::SetTimeSource(previous);
    if (!answered) return toolcli::Failed(kTool, board, "the platform did not answer the upload");
    if (failed) return toolcli::Failed(kTool, board, "the platform refused the upload");

    StandInStore store;
    // Opened without making it: the platform service should have left a store here, and an empty
    // new one would only hide that it did not.
    if (const int failedOpen = OpenStore(store, cloud + "/PlatformStandIn.sqlite", false);
        failedOpen != 0)
        return failedOpen;
    std::vector<std::pair<int64_t, std::string>> known;
    if (!store.GetBoards(known)) return toolcli::Failed(kTool, board, "the boards cannot be read");
    for (const auto& [id, name] : known) {
        if (name != board) continue;
        std::vector<platformsteam::StoredRow> rows;
        if (!store.Download(id, platformsteam::kDownloadGlobal, 1, INT32_MAX, 0, {}, rows))
            return toolcli::Failed(kTool, board, "cannot be read");
        // The user's own row comes first with the rank among all rows, then the whole board
        // follows, that row included.
        for (const platformsteam::StoredRow& row : rows) {
            if (row.user != options.user) continue;
            std::printf("user %llu: %d on %s, rank %d of %zu\n",
                        static_cast<unsigned long long>(row.user), row.score, board.c_str(),
                        row.rank, rows.size());
        }
        for (const platformsteam::StoredRow& row : rows)
            std::printf("%d %llu %d\n", row.rank, static_cast<unsigned long long>(row.user),
                        row.score);
        return 0;
    }
    // Reached only when no board in the store has the requested name.
    return toolcli::Failed(kTool, board, "no such board after the upload");
}

}  // namespace

// Collects the options and the words first, then picks the command by its name and its exact
// number of words, so options may stand anywhere on the line. Anything that matches no command
// gets the usage error at the end.
int main(int count, char** arguments) {
    int answer = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, count, arguments, &answer)) return answer;
    Options options;
    for (int i = 1; i < count; ++i) {
        const std::string argument = arguments[i];
        if (argument == "--user") {
            const char* value = i + 1 < count ? arguments[++i] : "";
            // The number is read into the options directly, with 0 refused. userGiven is set only
            // after it has been accepted.
            if (!toolcli::ReadCount(value, 1, UINT64_MAX, &options.user))
                return toolcli::BadValue(kTool, "--user", value, "a user number from 1 to 18446744073709551615");
            options.userGiven = true;
        } else if (argument == "--force") {
            options.force = true;
        } else if (toolcli::LooksLikeOption(argument.c_str())) {
            return toolcli::UsageError(kTool, "unknown option " + argument);
        } else {
            options.positional.push_back(argument);
        }
    }
    const std::vector<std::string>& words = options.positional;
    if (words.size() == 2 && words[0] == "list") return List(options, words[1]);
    if (words.size() == 4 && words[0] == "upload") return Upload(options, words[1], words[2], words[3].c_str());
    if (words.size() == 4 && words[0] == "feed" && words[1] == "add") return FeedAdd(options, words[2], words[3]);
    if (words.size() == 4 && words[0] == "submit") {
        // Only submit parses JSON, so only it starts the library. The parsed value is local to
        // Submit and gone by its return, before the library is shut down, whichever way Submit
        // ends.
        JSONLibraryStartup();
        const int code = Submit(options, words[1], words[2], words[3]);
        JSONLibraryShutdown();
        return code;
    }
    return toolcli::UsageError(
        kTool,
        "list <store>, upload <store> <board> <score>, feed add <store> <text> or "
        "submit <folder> <board> <score.json>");
}
