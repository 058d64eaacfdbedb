// The audio service over the sound engine.
//
// Index:
//   [SECTION] life
//   [SECTION] banks
//   [SECTION] events and positions
//   [SECTION] game parameters
#include "Application/Win32/session/audio/EngineAudioService.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "Application/Win32/session/audio/AudioTextMessage.h"
#include "Application/Win32/session/audio/SoundMediaPaths.h"
#include "Application/Win32/session/music/MusicService.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EventActions.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/stream/StreamMgr.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

// Passes bank, event and parameter requests to the sound engine and brings its answers back. The
// engine's static callbacks find the service through s_live, taking s_liveLock before m_stateLock.
// Loads and posts are made with neither lock held, since their callbacks take both. A posted
// event's record in m_postings serves as the engine's cookie until the event ends.
// Position-tracked events the engine does not play run on m_clock instead, and voice-over
// subtitles wait in m_subtitles until OnTick sends them on.
TOV_IMPLEMENT_CLASS(EngineAudioService, AudioService)
TOV_IMPLEMENT_CLASS(TQAudioTextMessage, tov::IMessage)

namespace {

// The service the engine's callbacks may reach; null while none lives.
std::mutex s_liveLock;
// Used only under s_liveLock, so shutdown cannot clear it while a callback is working through it.
EngineAudioService* s_live = nullptr;

// The engine's PCM codec decodes an external file.
constexpr uint32_t kExternalFileCodec = 1;

// A voice-over's callback: only the text notifications hear it.
void IgnoreVoiceOver(uint32_t, uint32_t, void*) {}

}  // namespace

//===-- [SECTION] life -----------------------------------------------------===//

EngineAudioService::EngineAudioService() : m_resolver(new TQSoundMediaResolver()) {
    // A newer service takes the place of an older one; the test in OnShutdown keeps the older from
    // clearing the newer's entry.
    std::lock_guard<std::mutex> hold(s_liveLock);
    s_live = this;
}

// When OnShutdown has already run, this second pass finds the flags cleared and the lists empty,
// so nothing is unregistered or uninstalled twice.
EngineAudioService::~EngineAudioService() {
    (void)OnShutdown();
}

// Every time handed to m_clock comes from here, in seconds: the manager's master clock if there is
// a manager, otherwise the system timer.
double EngineAudioService::Now() const {
    return m_manager != nullptr ? m_manager->GetMasterClock().GetCurrentTime()
                                : tov::GetCurrentTimeInSec();
}

int32_t EngineAudioService::OnInit() {
    // The sound engine's own service starts it in this frame or the next.
    if (!AU::SoundEngine::IsInitialized()) return tov::kStepPending;
    // The flag remembers a successful registration, so OnShutdown unregisters only what was
    // registered. A failure here does not hold up the start.
    if (!m_objectRegistered) {
        m_objectRegistered =
            AU::SoundEngine::RegisterGameObj(kServiceObject, "AudioService") == AU_Success;
    }
    if (!m_resolverInstalled) {
        // The cast gives null both for a missing stream manager and for one of another type.
        // Either way the service still starts, but without its resolver installed.
        if (auto* streams = dynamic_cast<CAuStreamMgr*>(AU::IAuStreamMgr::m_pStreamMgr)) {
            streams->SetResolver(m_resolver.get());
            m_resolverInstalled = true;
        } else {
            TOV_LOG(tov::kLogErr1, "audio: no stream manager: sound banks cannot be read");
        }
    }
    TOV_LOG(tov::kLogLvl0, "audio: the audio service plays through the sound engine");
    return tov::kStepComplete;
}

int32_t EngineAudioService::OnTick() {
    std::vector<Subtitle, tov::StdAllocator<Subtitle>> subtitles;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // The swap empties the shared list in one short step, so messages go out with m_stateLock
        // free and a receiver may call the service again.
        subtitles.swap(m_subtitles);
    }
    auto* messages =
        m_manager != nullptr ? m_manager->GetSystemServiceAs<tov::MessageService>() : nullptr;
    for (const Subtitle& subtitle : subtitles) {
        // With no message service, the subtitles already taken from the list are dropped.
        if (messages == nullptr) break;
        // The end flag fills both booleans: a marker sends its label with false and false, an end
        // sends an empty key with true and true.
        tov::SmartPointer<TQAudioTextMessage> message(
            new TQAudioTextMessage(subtitle.key, subtitle.end, subtitle.end));
        messages->Send(message, &TQMusicService::kSessionCategory, 0);
    }
    return tov::kStepPending;
}

int32_t EngineAudioService::OnShutdown() {
    {
        std::lock_guard<std::mutex> hold(s_liveLock);
        // Cleared before the cancels below, so a callback that arrives from now on finds no
        // service and returns without touching its members.
        if (s_live == this) s_live = nullptr;
    }
    // No lock of ours is held here: a cancel waits for a callback in flight,
    // which may be waiting for the live lock.
    if (AU::SoundEngine::IsInitialized()) {
        AU::SoundEngine::CancelBankCallbackCookie(this);
        std::vector<const Posting*, tov::StdAllocator<const Posting*>> cookies;
        {
            std::lock_guard<std::mutex> hold(m_stateLock);
            // The records' addresses are the cookies the engine was given. They are gathered under
            // the lock, cancelled after it is released, and only then does m_postings.clear() free
            // the records.
            for (const Posting& posting : m_postings) cookies.push_back(&posting);
        }
        for (const Posting* cookie : cookies)
            AU::SoundEngine::CancelEventCallbackCookie(const_cast<Posting*>(cookie));
        if (m_objectRegistered) (void)AU::SoundEngine::UnregisterGameObj(kServiceObject);
    }
    m_objectRegistered = false;
    if (m_resolverInstalled) {
        // The stream manager holds a bare pointer to the resolver this service owns, so it must be
        // taken back before the service goes.
        if (auto* streams = dynamic_cast<CAuStreamMgr*>(AU::IAuStreamMgr::m_pStreamMgr))
            streams->SetResolver(nullptr);
        m_resolverInstalled = false;
    }
    // Must come before m_songs is cleared, as it reports from that list.
    LogSongs();
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_postings.clear();
    m_banks.clear();
    m_clock.Clear();
    m_songs.clear();
    return tov::kStepComplete;
}

//===-- [SECTION] banks ----------------------------------------------------===//

EngineAudioService::Bank* EngineAudioService::FindBank(uint32_t bankId) {
    // Callers hold m_stateLock. After letting go of it they look the bank up again instead of
    // keeping the pointer, because the list may have changed.
    for (Bank& bank : m_banks) {
        if (bank.bankId == bankId) return &bank;
    }
    return nullptr;
}

EngineAudioService::Bank* EngineAudioService::FindBank(const char* name) {
    for (Bank& bank : m_banks) {
        if (bank.name == name) return &bank;
    }
    return nullptr;
}

int32_t EngineAudioService::GetBankState(const char* bankName) {
    std::lock_guard<std::mutex> hold(m_stateLock);
    const Bank* bank = bankName != nullptr ? FindBank(bankName) : nullptr;
    return bank != nullptr ? bank->state : kBankUnknown;
}

int32_t EngineAudioService::LoadBank(const char* bankName, BankCallback callback, void* cookie) {
    if (bankName == nullptr || bankName[0] == '\0' || !AU::SoundEngine::IsInitialized())
        return kBankUnknown;
    std::unique_lock<std::mutex> hold(m_stateLock);
    Bank* bank = FindBank(bankName);
    if (bank == nullptr) {
        // A bank is known once its file is found; a name found nowhere stays
        // unknown, and the caller may ask again later.
        hold.unlock();
        const bool found = m_resolver->Exists(bankName);
        hold.lock();
        if (!found) return kBankUnknown;
        // Another thread may have added the bank while the lock was open for the file check;
        // without this second look the name could get two entries.
        bank = FindBank(bankName);
        if (bank == nullptr) {
            m_banks.emplace_back();
            bank = &m_banks.back();
            bank->name = bankName;
            // The engine's callbacks report a bank id and no name, so EndBankRequest finds the
            // entry through this.
            bank->bankId = AU::SoundEngine::GetBankIDFromFileName(bankName);
        }
    }
    // The callback is neither kept nor called in this case; the caller has to go by the return
    // value.
    if (bank->state == kBankLoaded) return kBankAlreadyLoaded;
    // Added before the load is queued, because the bank thread may finish before LoadBank returns.
    // A request made while the bank is loading only joins this list and shares the result of the
    // running load.
    bank->loadWaiters.push_back(Waiter{callback, cookie});
    if (bank->state == kBankLoading) return kBankLoadStarted;
    // Unloaded, or on its way out: the load follows the unload.
    const int32_t previous = bank->state;
    // Also set before the call: EndBankRequest changes the state only if it finds kBankLoading,
    // and setting it afterwards could overwrite a load that has already ended.
    bank->state = kBankLoading;
    hold.unlock();
    AuBankID bankId = 0;
    const AURESULT queued =
        AU::SoundEngine::LoadBank(bankName, &OnBankLoaded, this, AU_INVALID_POOL_ID, bankId);
    if (queued == AU_Success) return kBankLoadStarted;
    hold.lock();
    bank = FindBank(bankName);
    if (bank == nullptr) return kBankUnknown;
    // Nothing was queued, so no callback will settle the state; the bank goes back to what it was,
    // and the caller is told that state.
    bank->state = previous;
    bank->loadWaiters.pop_back();
    TOV_LOG(tov::kLogErr1, "audio: the load of %s could not be queued (%d)", bankName,
            static_cast<int>(queued));
    return previous;
}

bool EngineAudioService::UnloadBank(const char* bankName, BankCallback callback) {
    if (bankName == nullptr || !AU::SoundEngine::IsInitialized()) return false;
    std::unique_lock<std::mutex> hold(m_stateLock);
    Bank* bank = FindBank(bankName);
    // A bank that is still loading may be unloaded too. Its state then stays kBankUnloading when
    // the load ends, and becomes kBankUnloaded when the unload ends.
    if (bank == nullptr || (bank->state != kBankLoaded && bank->state != kBankLoading))
        return false;
    const int32_t previous = bank->state;
    bank->state = kBankUnloading;
    bank->unloadWaiters.push_back(Waiter{callback, nullptr});
    hold.unlock();
    const AURESULT queued = AU::SoundEngine::UnloadBank(bankName, &OnBankUnloaded, this);
    if (queued == AU_Success) return true;
    hold.lock();
    bank = FindBank(bankName);
    if (bank != nullptr) {
        bank->state = previous;
        bank->unloadWaiters.pop_back();
    }
    return false;
}

// Bank thread. The waiters hear the end outside every lock of the service:
// they may call it again.
void EngineAudioService::EndBankRequest(AuBankID bankId, AURESULT result, bool load) {
    // A bank the engine already holds counts as a successful load, but that result is no success
    // for an unload.
    const bool done = result == AU_Success || (load && result == AU_BankAlreadyLoaded);
    std::vector<Waiter, tov::StdAllocator<Waiter>> waiters;
    Text name;
    {
        std::lock_guard<std::mutex> live(s_liveLock);
        if (s_live == nullptr) return;
        std::lock_guard<std::mutex> hold(s_live->m_stateLock);
        Bank* bank = s_live->FindBank(bankId);
        if (bank == nullptr) return;
        // Copied because the waiters are called after the locks are released, when the entry may
        // be gone.
        name = bank->name;
        // Takes every waiter at once, so each hears one result; a request added after this waits
        // for the next one.
        waiters.swap(load ? bank->loadWaiters : bank->unloadWaiters);
        if (!load) {
            // If LoadBank was called during the unload, the state is already kBankLoading and must
            // stay so for the load that follows.
            if (bank->state == kBankUnloading) bank->state = kBankUnloaded;
        } else {
            // An unload asked for meanwhile decides the state.
            if (bank->state == kBankLoading) bank->state = done ? kBankLoaded : kBankUnloaded;
            if (done) {
                TOV_LOG(tov::kLogLvl0, "audio: bank %s in the sound engine", name.c_str());
            } else if (!bank->failureLogged) {
                // Logged once for each bank entry, so a caller that keeps retrying does not fill
                // the log.
                bank->failureLogged = true;
                TOV_LOG(tov::kLogErr0,
                        "audio: the sound bank %s could not be loaded (%d): its sounds stay silent",
                        name.c_str(), static_cast<int>(result));
            }
        }
    }
    for (const Waiter& waiter : waiters) {
        // Waiters get 0 or -1, not the engine's own result code.
        if (waiter.callback != nullptr) waiter.callback(name.c_str(), done ? 0 : -1, waiter.cookie);
    }
}

// The cookie is ignored: the service is reached through s_live, and the cookie serves OnShutdown
// to cancel these callbacks.
void EngineAudioService::OnBankLoaded(AuBankID bankId, AURESULT result, AuMemPoolId, void*) {
    EndBankRequest(bankId, result, true);
}

void EngineAudioService::OnBankUnloaded(AuBankID bankId, AURESULT result, AuMemPoolId, void*) {
    EndBankRequest(bankId, result, false);
}

//===-- [SECTION] events and positions -------------------------------------===//

uint32_t EngineAudioService::PostEvent(const char* eventName, uint32_t flags,
                                       EventCallback callback, void* cookie) {
    if (eventName == nullptr || eventName[0] == '\0') return 0;
    const bool tracked = (flags & kPostEventPositionQueries) != 0;
    // The callback bits are taken out here and put back only when there is a callback to receive
    // them.
    uint32_t engineFlags = flags & ~AU_CallbackKindBits;
    Posting* posting = nullptr;
    if (callback != nullptr) {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // The record exists before the post, since the engine may call back before PostEvent
        // returns. Its address is the cookie, so the list must not move its entries.
        m_postings.push_back(Posting{callback, cookie, flags & AU_CallbackKindBits, 0});
        posting = &m_postings.back();
        // The end frees the record, whether or not the caller hears it.
        engineFlags |= (flags & AU_CallbackKindBits) | AU_EndOfEvent;
    }
    const AuPlayingID playingId =
        AU::SoundEngine::IsInitialized()
            ? AU::SoundEngine::PostEvent(eventName, kServiceObject, engineFlags,
                                         posting != nullptr ? &OnEventCallback : nullptr, posting)
            : 0;
    // An event that did not start has no end to free its record, so it is removed here.
    if (posting != nullptr && playingId == 0) {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_postings.remove_if([posting](const Posting& entry) { return &entry == posting; });
    }
    // An untracked event reports failure as 0. A tracked one goes on below and gets a clock
    // playing id instead.
    if (!tracked) return playingId;
    Song song;
    song.eventName = eventName;
    song.playingId = playingId;
    if (playingId == 0) {
        // The song is in no loaded bank: it plays silent, and the game still
        // follows it on the clock.
        song.onClock = true;
        // Clock ids start at kFirstClockPlayingId, which is how GetPlayPosition tells them from
        // the engine's; past 0x7FFFFFFF they start over from there.
        song.playingId = m_nextClockPlayingId++;
        if (m_nextClockPlayingId > 0x7FFFFFFFu) m_nextClockPlayingId = kFirstClockPlayingId;
        m_clock.Add(song.playingId, eventName, true, Now());
        // Each silent event is logged the first time only, however often it is posted.
        if (std::find(m_silentEvents.begin(), m_silentEvents.end(), song.eventName) ==
            m_silentEvents.end()) {
            m_silentEvents.push_back(song.eventName);
            TOV_LOG(tov::kLogErr1,
                    "audio: no loaded sound bank holds %s: it plays silent on "
                    "the clock",
                    eventName);
        }
    }
    m_songs.push_back(song);
    return song.playingId;
}

// Audio thread.
void EngineAudioService::OnEventCallback(AuCallbackType type, AuCallbackInfo* info) {
    if (info == nullptr) return;
    Posting posting;
    {
        std::lock_guard<std::mutex> live(s_liveLock);
        if (s_live == nullptr) return;
        std::lock_guard<std::mutex> hold(s_live->m_stateLock);
        auto& postings = s_live->m_postings;
        // The cookie is compared and not dereferenced, so a callback whose record has already been
        // removed ends here.
        auto found = std::find_if(postings.begin(), postings.end(),
                                  [info](const Posting& entry) { return &entry == info->cookie; });
        if (found == postings.end()) return;
        // Copied before the erase, and used below once both locks are released.
        posting = *found;
        if (type == AU_EndOfEvent) postings.erase(found);
        if (posting.voiceOver && (type == AU_EndOfEvent || type == AU_Marker)) {
            // The label is read only after the type is known to be a marker; an end queues an
            // empty key with the end flag set.
            const auto* marker = static_cast<const AuMarkerCallbackInfo*>(info);
            s_live->m_subtitles.push_back(Subtitle{type == AU_Marker && marker->label != nullptr
                                                       ? tov::utf8string(marker->label)
                                                       : tov::utf8string(),
                                                   type == AU_EndOfEvent});
        }
    }
    // The kinds test holds back an end the caller did not ask for, since PostEvent requests it for
    // every callback. No lock is held, so the caller's function may post again.
    if (posting.callback != nullptr && (posting.kinds & type) != 0)
        posting.callback(type, info->playingID, posting.cookie);
}

uint32_t EngineAudioService::PlayVoiceOver(const char* eventName) {
    if (eventName == nullptr || eventName[0] == '\0' || !AU::SoundEngine::IsInitialized()) return 0;
    Posting* posting = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // The final true marks a voice-over, which makes OnEventCallback queue subtitles. The end
        // is requested in the post below, to clear the subtitle and free this record.
        m_postings.push_back(Posting{&IgnoreVoiceOver, nullptr, AU_Marker, 0, true});
        posting = &m_postings.back();
    }
    const AuPlayingID playingId = AU::SoundEngine::PostEvent(
        eventName, kServiceObject, AU_Marker | AU_EndOfEvent, &OnEventCallback, posting);
    if (playingId == 0) {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_postings.remove_if([posting](const Posting& entry) { return &entry == posting; });
    }
    return playingId;
}

uint32_t EngineAudioService::PostEventWithExternalFile(const char* eventName,
                                                       const char* sourceName,
                                                       const char* fileName) {
    if (eventName == nullptr || sourceName == nullptr || fileName == nullptr ||
        !AU::SoundEngine::IsInitialized()) {
        return 0;
    }
    // The engine takes wide names; ours are UTF-8 bytes, widened one by one
    // as the system code page of the original did for plain names.
    std::wstring wide;
    // The step through uint8_t stops sign extension: byte 0xC3 becomes 0x00C3, not 0xFFC3.
    for (const char* at = fileName; *at != '\0'; ++at) wide.push_back(wchar_t(uint8_t(*at)));
    AuExternalSourceInfo source;
    source.externalSrcCookie = AU::SoundEngine::GetIDFromString(sourceName);
    source.codecId = kExternalFileCodec;
    // Points into wide, which must therefore outlive the post.
    source.fileName = wide.c_str();
    return AU::SoundEngine::PostEvent(eventName, kServiceObject, 0, nullptr, nullptr, 1, &source);
}

void EngineAudioService::SeekOnEvent(const char* eventName, int32_t positionMs) {
    if (eventName == nullptr || eventName[0] == '\0') return;
    // The event may be playing on the clock, in the engine or both, so both are moved; the clock
    // does it even when the engine is not running.
    m_clock.Seek(eventName, positionMs, Now());
    if (AU::SoundEngine::IsInitialized())
        (void)AU::SoundEngine::SeekOnEvent(eventName, kServiceObject, std::max(0, positionMs));
}

bool EngineAudioService::GetPlayPosition(uint32_t playingId, int32_t& positionMs) {
    bool known = false;
    int32_t position = 0;
    // The id alone decides who is asked: from kFirstClockPlayingId up the clock, below it the
    // engine, and 0 is no playing.
    if (playingId >= kFirstClockPlayingId) {
        known = m_clock.GetPosition(playingId, Now(), position);
    } else if (playingId != 0 && AU::SoundEngine::IsInitialized()) {
        known = AU::SoundEngine::GetSourcePlayPosition(playingId, &position, true) == AU_Success;
    }
    if (!known) return false;
    // Written only on success; a failed read leaves the caller's value alone.
    positionMs = position;
    for (Song& song : m_songs) {
        if (song.playingId != playingId) continue;
        // The count and the last position serve only the summary LogSongs writes at shutdown.
        ++song.reads;
        song.lastMs = position;
    }
    return true;
}

void EngineAudioService::LogSongs() {
    for (const Song& song : m_songs) {
        // Songs whose position was never read are left out.
        if (song.reads == 0) continue;
        TOV_LOG(tov::kLogLvl0, "audio: %s: %u play positions read from %s, the last at %d ms",
                song.eventName.c_str(), song.reads,
                song.onClock ? "the clock (no bank held it)" : "the sound engine", song.lastMs);
    }
}

//===-- [SECTION] game parameters ------------------------------------------===//

bool EngineAudioService::SetGlobalRTPC(const char* name, float value) {
    if (name == nullptr || !std::isfinite(value)) return false;
    // Done before the engine is checked, so silent songs change speed even when the engine is not
    // running and the call returns false.
    if (std::strcmp(name, kTimeStretchParameter) == 0) m_clock.SetSpeedPercent(value, Now());
    return AU::SoundEngine::IsInitialized() &&
           AU::SoundEngine::SetRTPCValue(name, value) == AU_Success;
}

bool EngineAudioService::SetRTPC(const char* name, float value) {
    if (name == nullptr || !std::isfinite(value) || !AU::SoundEngine::IsInitialized()) return false;
    // Unlike SetGlobalRTPC, this names kServiceObject, the object the service posts its events on.
    return AU::SoundEngine::SetRTPCValue(name, value, kServiceObject) == AU_Success;
}

bool EngineAudioService::GetGlobalRTPC(const char* name, float& value) {
    // Read into a local first, so value keeps its content when the query fails.
    float read = 0.0f;
    if (name == nullptr || !AU::SoundEngine::IsInitialized() ||
        !AU::SoundEngine::Query::GetRTPCValue(name, AU_INVALID_GAME_OBJECT, read)) {
        return false;
    }
    value = read;
    return true;
}
