// The road from the menus and the minigames to the platform's leaderboards
// when the platform service is active: a page request whose rows land in
// "Online.Leaderboard.CurrentLeaderboardData" with the message
// "OnRequestLeaderboardDataCompleted" to "Leaderboard", and the upload of a
// minigame's scores. The transient tree and the messages are the online
// service's (TQOnlineService::GetOnlineService). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class JSONObject;
struct TQPlatformLeaderboardResult;

// Rows a page request asks for.
constexpr int32_t kPlatformLeaderboardPageRows = 10;

// The platform service exists and is active.
bool TQIsPlatformServiceActive();
// Asks for rows first..first + 9 of the board "<type>_<id>" in the filter's
// view ("World", "Friends", anything else the rows around the user); false
// when the platform refused the download.
bool TQRequestPlatformLeaderboard(const char* leaderboardId, const char* filter, const char* type,
                                  int32_t firstRow);
// The download's completion: the rows received, each ranked by its rank on
// the whole board; a failed or unanswered download tells the menus so.
void TQOnPlatformLeaderboardDownloaded(const char* boardName, void* context,
                                       const TQPlatformLeaderboardResult& result);
// Uploads "Score" with the details Level, Streak, BestScore (else Score) and
// HighestLevel (else Level) to "<prefix>_<key>". Always true.
bool TQUploadMinigameLeaderboardScore(const JSONObject* scores, const char* prefix,
                                      const char* key);
// Requests whose rows have not come back.
size_t TQGetPendingPlatformLeaderboardCount();
// Frees every pending request (the online service's end); a completion
// arriving later finds no request and changes nothing.
void TQDisposePendingPlatformLeaderboards();
