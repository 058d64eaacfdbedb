// The default ports: the game's answers while career progression, online
// services and the session have not set theirs.
#include "data/modules/TQModulePorts.h"

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONPathHelpers.h"

namespace {

// Keeps the career, online and session ports in use behind three global pointers, each of which
// starts at a static default object defined here. The accessors hand out the object behind the
// pointer as a reference, so callers need no null test, and the setters keep that true by turning
// null back into the default. A reference kept across a setter call still names the old port, so
// callers should ask again for each use.
class DefaultCareer final : public ITQCareerPort {
public:
    void RefreshPlayerCareer(int32_t) override {}
    void AddPoints(int32_t player, int32_t guitarClass, uint64_t amount) override {
        DatabaseService* database = GetDatabaseService();
        if (database == nullptr) return;
        double cap = 0.0;
        const JSONObjectPtr root = database->GetRoot();
        // Written as a negated comparison so that NaN is refused with the negatives. The upper
        // bound lies just under 2 to the 64th, about 1.845e19, which keeps the cast below defined.
        // A missing or refused number becomes a cap of 0.
        if (!JSONGetNumberAtPath("MaximumFretvaultPoints", root, cap) || !(cap >= 0.0) ||
            cap > 1.8e19) {
            cap = 0.0;
        }
        database->AddFretvaultPoints(player, guitarClass, amount, static_cast<uint64_t>(cap));
        database->SendMessage("UI", "FretvaultPointsAdded", nullptr);
    }
    JSONObjectPtr GetCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr GetLastTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr TakeCurrentTimeline(int32_t, int32_t) override { return nullptr; }
};

class DefaultOnline final : public ITQOnlineServicesPort {
public:
    bool IsPlayerOnline(int32_t) override { return false; }
    bool IsSignedInGamer(int32_t, const char*) override { return false; }
    bool RequestLeaderboard(int32_t, const char*, const char*, const char*, int32_t) override {
        return false;
    }
    tov::utf8string NextActivityFeed() override { return tov::utf8string(); }
    bool ShowKeyboardUI() override { return false; }
};

DefaultCareer g_defaultCareer;
DefaultOnline g_defaultOnline;
TQSessionPortDefaults g_defaultSession;
// Initialised with constant addresses, so code running during static initialisation already finds
// a port here.
ITQCareerPort* g_career = &g_defaultCareer;
ITQOnlineServicesPort* g_online = &g_defaultOnline;
ITQSessionPort* g_session = &g_defaultSession;

}  // namespace

ITQCareerPort& TQCareer() { return *g_career; }
ITQOnlineServicesPort& TQOnline() { return *g_online; }
ITQSessionPort& TQSession() { return *g_session; }
void TQSetCareerPort(ITQCareerPort* port) { g_career = port != nullptr ? port : &g_defaultCareer; }
void TQSetOnlinePort(ITQOnlineServicesPort* port) { g_online = port != nullptr ? port : &g_defaultOnline; }
void TQSetSessionPort(ITQSessionPort* port) {
    g_session = port != nullptr ? port : &g_defaultSession;
}
