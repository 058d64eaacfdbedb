// Tests only: what the stand-in client does wrong on purpose. Never read
// from a setting; the program leaves it at its defaults.
#pragma once

#include <cstdint>

namespace platformsteam::testing {

enum class ResultFault {
    kNone,
    kFailed,    // answered, with the result's own failure (result code 2, found 0)
    kFlagged,   // answered with the I/O failure flag set
    kDropped,   // never answered
    kDelayed,   // held until ReleaseDelayed
};

// Interfaces the accessors answer null for.
enum NullInterface : uint32_t {
    kNullClient = 1u << 0,
    kNullUser = 1u << 1,
    kNullUtils = 1u << 2,
    kNullFriends = 1u << 3,
    kNullUserStats = 1u << 4,
    kNullRemoteStorage = 1u << 5,
};

struct Control {
    bool failInit = false;
    uint32_t nullInterfaces = 0;
    ResultFault results = ResultFault::kNone;
    // Only the answers of this callback id get the fault; 0 = every answer.
    int32_t faultCallbackId = 0;
    // The game id the statistics notices carry instead of the app's; 0 = none.
    uint64_t noticeGameId = 0;
    // Cloud reads hand out at most this many bytes; negative = whole files.
    int32_t cloudReadLimit = -1;
    // Pages of 4 KiB the store may grow to; 0 = no limit.
    int32_t storePages = 0;
};

// Takes effect at the next init (interfaces, init) or call (results, store).
void SetControl(const Control& control);
Control GetControl();
void ResetControl();
// Queues a kClientShutdown notice.
void InjectShutdownNotice();
// Hands the held answers over to the next dispatch, in their order.
void ReleaseDelayed();
// Waits until the worker has finished every call issued so far.
void WaitIdle();

}  // namespace platformsteam::testing
