// The online service's life, its "Online" root and the signed-in players.
#include "game/online/service/OnlineService.h"

#include <cerrno>
#include <cstdlib>

#include "data/database/DatabaseService.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "files/IFile.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineTask.h"
#include "tov/Assert/Assert.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

TOV_IMPLEMENT_CLASS(TQOnlineService, tov::ISystemService)
TOV_IMPLEMENT_CLASS(TQOnlineService_General, TQOnlineService)

namespace {
// Both pointers are set by the constructors and cleared by the destructors, and they are borrowed.
// If a second service is made, the newer one is found.
TQOnlineService* s_onlineService = nullptr;
TQOnlineService_General* s_generalService = nullptr;

// Player 1 is kept at "SignedInPlayers.1" below the "Online" object.
tov::utf8string PlayerPath(uint32_t player) {
    return tov::utf8string(tov::utf8string::kFormatted, "SignedInPlayers.%u", player);
}

// A whole C integer: blanks, a sign, then decimal, 0x hexadecimal or leading
// 0 octal digits, and nothing after them. The empty text is no number.
bool ReadWholeInteger(const char* text, long long& out) {
    if (text == nullptr) return false;
    const char* start = text;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r' || *start == '\v' ||
           *start == '\f') {
        ++start;
    }
    // strtoll skips blanks itself; the loop above exists so that a text of blanks alone is refused
    // here.
    if (*start == '\0') return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: "10" is 10, "0x10" is 16 and "010" is 8. errno is cleared
    // first because strtoll sets it only on an error.
    const long long value = std::strtoll(start, &end, 0);
    // Refuses a text without digits, one with anything after them, even a blank, and a number too
    // large for long long. In each case out is left alone.
    if (end == start || *end != '\0' || errno == ERANGE) return false;
    out = value;
    return true;
}
}  // namespace

//===-- The ports ----------------------------------------------------------===//

double ITQOnlinePort::GetSystemTime() {
    return tov::GetSystemTimeInSec();
}

bool ITQOnlinePort::HasPlatformService() {
    return TQSteamService::GetInstance() != nullptr;
}

bool ITQOnlinePort::ObtainAchievement(int32_t profileId, int32_t achievementId) {
    TQSteamService* platform = TQSteamService::GetInstance();
    // A negative profile must stop here: -1 would turn into 4294967295 in the unsigned cast below.
    if (platform == nullptr || profileId < 0) return false;
    return platform->ObtainAchievement(static_cast<uint32_t>(profileId), achievementId);
}

namespace {
// The database is looked up anew for each call, so the port may be made before its owner has a
// manager.
DatabaseService* FindDatabase(const tov::ISystemService* owner) {
    return owner != nullptr && owner->GetManager() != nullptr
               ? DatabaseService::Find(owner->GetManager())
               : nullptr;
}
}  // namespace

// The member keeps a reference to the root, so the plain pointer returned stays valid until the
// next call replaces it.
JSONObject* TQOnlineDatabasePort::GetTransientRoot() {
    DatabaseService* database = FindDatabase(m_owner);
    m_transient = database != nullptr ? database->GetTransientRoot() : JSONObjectPtr();
    return m_transient.Get();
}

int32_t TQOnlineDatabasePort::GetDatabaseState() {
    // Without a manager the answer is 0, the same as for a service not registered, and
    // TQOnlineService_General::OnInit fails on it.
    if (m_owner == nullptr || m_owner->GetManager() == nullptr) return 0;
    return m_owner->GetManager()->GetSystemServiceState(TQOnlineService::kDatabaseServiceClassID);
}

// Without a database the message is dropped and the caller is not told.
void TQOnlineDatabasePort::SendMessage(const char* destination, const char* message,
                                       JSONValue* payload) {
    if (DatabaseService* database = FindDatabase(m_owner)) {
        database->SendMessage(destination, tov::utf8string(message), payload);
    }
}

void TQOnlineDatabasePort::RegisterHandler(const char* destination,
                                           IDatabaseMessageHandler* handler) {
    if (DatabaseService* database = FindDatabase(m_owner)) {
        database->RegisterMessageHandler(destination, handler);
    }
}

void TQOnlineDatabasePort::UnregisterHandler(const char* destination,
                                             IDatabaseMessageHandler* handler) {
    if (DatabaseService* database = FindDatabase(m_owner)) {
        database->UnregisterMessageHandler(destination, handler);
    }
}

JSONObjectPtr TQOnlineDatabasePort::GetSongAttributes(const tov::ID128& songId) {
    DatabaseService* database = FindDatabase(m_owner);
    return database != nullptr ? database->GetSongAttributes(songId) : JSONObjectPtr();
}

//===-- Life ---------------------------------------------------------------===//

TQOnlineService::TQOnlineService(ITQOnlinePort* port, TQOnlineTaskScheduler::ThreadCreator creator)
    : m_scheduler(new TQOnlineTaskScheduler(creator)), m_port(port) {
    m_priority = tov::kDefaultServicePriority;
    // A port passed in is only borrowed. Without one the service makes and owns a port that
    // reaches the database through the service itself.
    if (m_port == nullptr) {
        m_ownedPort.reset(new TQOnlineDatabasePort(this));
        m_port = m_ownedPort.get();
    }
    s_onlineService = this;
}

TQOnlineService::~TQOnlineService() {
    // The tasks' callbacks name the service: the scheduler goes first.
    m_scheduler.reset();
    TQDisposePendingPlatformLeaderboards();
    // Gives back the reference to the content file.
    SetOnlineContentFile(nullptr);
    if (s_onlineService == this) s_onlineService = nullptr;
}

// Takes ownership of the port and deletes one owned before. It must come before registration,
// because OnInit registers the handler with the current port and OnShutdown has to unregister it
// from the same one.
void TQOnlineService::AdoptPort(ITQOnlinePort* port) {
    TOV_ASSERT_MSG(port != nullptr && GetManager() == nullptr,
                   "a port is adopted before registration");
    if (port == nullptr) return;
    m_ownedPort.reset(port);
    m_port = port;
}

TQOnlineService* TQOnlineService::GetOnlineService() {
    return s_onlineService;
}

// Here a worker that does not start fails the service; TQOnlineService_General overrides this and
// carries on.
int32_t TQOnlineService::OnPreInit() {
    return m_scheduler->Start() ? tov::kPreInitSucceeded : 0;
}

int32_t TQOnlineService::OnInit() {
    // The flag keeps a repeated call from registering twice and tells OnShutdown whether there is
    // anything to undo.
    if (!m_handlerRegistered) {
        m_port->RegisterHandler(kDestination, this);
        m_handlerRegistered = true;
    }
    return tov::kStepComplete;
}

// The order matters: a leaderboard completion set during the scheduler's Update is delivered in
// the same tick, as the delivery comes last.
int32_t TQOnlineService::OnTick() {
    m_scheduler->Update();
    UpdateKeyboardUI();
    DeliverLeaderboardCompletion();
    return tov::kStepPending;
}

int32_t TQOnlineService::OnShutdown() {
    // The scheduler stops before the handler is taken out of the database.
    m_scheduler->Stop();
    if (m_handlerRegistered) {
        m_port->UnregisterHandler(kDestination, this);
        m_handlerRegistered = false;
    }
    return tov::kStepComplete;
}

// The service is registered under its destination but acts on no message sent there.
void TQOnlineService::HandleDatabaseMessage(const char*, const tov::utf8string&, JSONValue*) {}

// Finds the "Online" object or makes it on first use, so callers need to check only for a missing
// database, which gives null.
JSONObject* TQOnlineService::GetOnlineRoot() {
    JSONObject* transient = m_port->GetTransientRoot();
    if (transient == nullptr) return nullptr;
    if (JSONObject* online = TQFindJSONObjectMember(transient, kDestination)) return online;
    JSONPtr<JSONObject> online(new JSONObject());
    transient->SetPath(kDestination, JSONValuePtr(online.Get()));
    // The local reference ends with this return; the pointer handed out relies on the one held by
    // the transient tree.
    return online.Get();
}

TQOnlineService_General::TQOnlineService_General(ITQOnlinePort* port,
                                                 TQOnlineTaskScheduler::ThreadCreator creator)
    : TQOnlineService(port, creator) {
    s_generalService = this;
}

TQOnlineService_General::~TQOnlineService_General() {
    if (s_generalService == this) s_generalService = nullptr;
}

TQOnlineService_General* TQOnlineService_General::GetGeneralService() {
    return s_generalService;
}

int32_t TQOnlineService_General::OnPreInit() {
    // A worker that could not be made is made again by the scheduler's
    // Update; until then released tasks fail, so nothing waits for ever.
    (void)m_scheduler->Start();
    return tov::kPreInitSucceeded;
}

int32_t TQOnlineService_General::OnInit() {
    // State 0 ends the start with a failure, 1 and 2 ask to be called again, and from 3 on the
    // handler is registered. Registering earlier could find no database that is ready for it.
    const int32_t state = GetPort().GetDatabaseState();
    if (state == 0) return tov::kStepFailed;
    if (state == 1 || state == 2) return tov::kStepPending;
    (void)TQOnlineService::OnInit();
    return tov::kStepComplete;
}

int32_t TQOnlineService_General::OnTick() {
    (void)TQOnlineService::OnTick();
    return tov::kStepPending;
}

int32_t TQOnlineService_General::OnShutdown() {
    return TQOnlineService::OnShutdown();
}

//===-- Signed-in players --------------------------------------------------===//

JSONObject* TQOnlineService::GetSignedInPlayer(uint32_t player) {
    // Without a profile service no record is returned even if one is stored. The readers below go
    // through here, so they then report the player as signed out.
    if (!m_port->HasProfileService()) return nullptr;
    return TQFindJSONObjectAtPath(GetOnlineRoot(), PlayerPath(player).c_str());
}

bool TQOnlineService::IsSignedIn(uint32_t player) {
    return TQGetJSONBool(GetSignedInPlayer(player), "IsSignedIn", false);
}

// Both flags must be set; a player signed in only locally is not online, and a leaderboard request
// answers with the sign-in text.
bool TQOnlineService::IsPlayerOnline(uint32_t player) {
    return IsSignedIn(player) && TQGetJSONBool(GetSignedInPlayer(player), "IsOnline", false);
}

tov::utf8string TQOnlineService::GetGamerID(uint32_t player) {
    // The sign-in check is needed because a signed-out record keeps its GamerID.
    return IsSignedIn(player) ? TQGetJSONText(GetSignedInPlayer(player), "GamerID")
                              : tov::utf8string();
}

tov::utf8string TQOnlineService::GetGamertag(uint32_t player) {
    return IsSignedIn(player) ? TQGetJSONText(GetSignedInPlayer(player), "Gamertag")
                              : tov::utf8string();
}

// Ids are compared as numbers, so "7" and "0x7" are the same gamer. An id that is not a whole
// integer matches nobody, not even an equal text.
bool TQOnlineService::IsSignedInGamer(uint32_t player, const char* gamerId) {
    if (!IsSignedIn(player)) return false;
    long long mine = 0;
    long long theirs = 0;
    return ReadWholeInteger(GetGamerID(player).c_str(), mine) &&
           ReadWholeInteger(gamerId, theirs) && mine == theirs;
}

void TQOnlineService::SignInLocalPlayer(uint32_t player) {
    if (player >= kPlayerCount) return;
    JSONObject* online = GetOnlineRoot();
    if (online == nullptr) return;
    // An existing record is reused, so members not written below keep their values.
    JSONPtr<JSONObject> record(TQFindJSONObjectAtPath(online, PlayerPath(player).c_str()));
    if (record == nullptr) record = JSONPtr<JSONObject>(new JSONObject());
    tov::utf8string name;
    // A player with no profile gets -1 and is signed in with an empty Gamertag.
    const int32_t profile = m_port->GetPlayerProfileID(player);
    if (profile >= 0)
        name = TQCapPlainText(m_port->FindProfileName(profile).c_str(), kPeerTextLimit);
    TQSetJSONNumber(record, "UserIndex", player);
    TQSetJSONText(record, "GamerID",
                  tov::utf8string(tov::utf8string::kFormatted, "%u", player).c_str());
    TQSetJSONText(record, "Gamertag", name.c_str());
    TQSetJSONBool(record, "IsSignedIn", true);
    TQSetJSONBool(record, "IsOnline", false);
    TQSetJSONNumber(record, "TimeStamp", m_port->GetSystemTime());
    (void)SetSignedInPlayer(player, record);
}

// A null record signs the player out. Only an index out of range returns false; a missing root or
// nothing to sign out still returns true.
bool TQOnlineService::SetSignedInPlayer(uint32_t player, const JSONObject* record) {
    if (player >= kPlayerCount) return false;
    JSONObject* online = GetOnlineRoot();
    if (online == nullptr) return true;
    const tov::utf8string path = PlayerPath(player);
    if (record != nullptr) {
        // A copy is stored, so later changes to the caller's record do not reach the tree.
        online->SetPath(path.c_str(), JSONValuePtr(TQCloneJSONObject(record).Get()));
        return true;
    }
    JSONObject* stored = TQFindJSONObjectAtPath(online, path.c_str());
    if (stored == nullptr) return true;
    // Signing out swaps in a copy that differs only in IsSignedIn; the name, id and time stamp
    // remain.
    JSONPtr<JSONObject> copy = TQCloneJSONObject(stored);
    TQSetJSONBool(copy, "IsSignedIn", false);
    online->SetPath(path.c_str(), JSONValuePtr(copy.Get()));
    return true;
}

bool TQOnlineService::ShowProfileSelector() {
    (void)m_port->ShowProfileSelector();
    return true;
}

// Reads the flag on the "Online" object itself, which is separate from the IsOnline of each
// player's record.
bool TQOnlineService::IsOnlineFlagSet() {
    return TQGetJSONBool(GetOnlineRoot(), "IsOnline", false);
}

void TQOnlineService::SetOnlineContentFile(IFile* file) {
    // The new file is referenced before the old one is released. If the same file is set again and
    // this is its last reference, the other order would destroy it in between.
    if (file != nullptr) file->AddRef();
    if (m_contentFile != nullptr) m_contentFile->Release();
    m_contentFile = file;
}
