// The song preview's states.
#include "Application/Win32/session/songs/SongPreview.h"

#include <mutex>

#include "Application/Win32/session/audio/AudioService.h"
#include "game/play/GameplayHelpers.h"
#include "tov/Log/Log.h"

namespace {

// The preview a bank callback may reach: the callback can come after its
// requester is gone.
std::mutex s_liveLock;
// Guarded by s_liveLock. Holds the most recently constructed preview, or null once that one is
// destroyed.
TQSongPreview* s_live = nullptr;

}  // namespace

// Load, unload and the callback's name check all build the name here, so the three must keep
// agreeing.
tov::utf8string TQBankName(const char* songKey) {
    return tov::utf8string(tov::utf8string::kFormatted, "Song_%s.bnk", songKey);
}

tov::utf8string TQPreviewEventName(const char* songKey) {
    return tov::utf8string(tov::utf8string::kFormatted, "Play_30Sec_%s", songKey);
}

TQSongPreview::TQSongPreview(ITQPreviewServices& services) : m_services(services) {
    std::lock_guard<std::mutex> hold(s_liveLock);
    s_live = this;
}

TQSongPreview::~TQSongPreview() {
    std::lock_guard<std::mutex> hold(s_liveLock);
    // A newer preview may have taken the slot; its registration has to survive this one's end.
    if (s_live == this) s_live = nullptr;
}

TQSongPreview::State TQSongPreview::GetState() {
    tov::ScopedLock hold(m_lock);
    return State(m_record.state);
}

float TQSongPreview::GetDelay() {
    tov::ScopedLock hold(m_lock);
    return m_record.delay;
}

void TQSongPreview::Request(const tov::utf8string& songKey, const tov::utf8string& arrangementId,
                            int32_t startPhrase, int32_t endPhrase) {
    // Comes before the lock is taken, because Stop calls the audio service and locks for itself.
    Stop();
    tov::ScopedLock hold(m_lock);
    // The count outlives the reset of the record. With Stop's own step a request raises it by two,
    // say 4 to 6, so an Update still holding 4 sees that its copy is stale.
    const uint32_t request = m_record.request + 1;
    m_record = Record();
    m_record.request = request;
    m_record.delay = kRequestDelay;
    m_record.state = kRequested;
    m_record.songKey = songKey;
    m_record.arrangementId = arrangementId;
    m_record.startPhrase = startPhrase;
    m_record.endPhrase = endPhrase;
}

void TQSongPreview::Stop() {
    AudioService* audio = m_services.GetAudioService();
    if (audio != nullptr) audio->PostEvent(kStopEvent, 0, nullptr, nullptr);
    tov::utf8string bank;
    {
        tov::ScopedLock hold(m_lock);
        // Read before the reset wipes the key. Idle or merely requested previews leave the name
        // empty, and nothing is unloaded.
        if (m_record.state >= kBankLoading) bank = TQBankName(m_record.songKey.c_str());
        const uint32_t request = m_record.request + 1;
        m_record = Record();
        m_record.request = request;
    }
    // Outside the lock: the service's callbacks take it.
    if (!bank.empty() && audio != nullptr) (void)audio->UnloadBank(bank.c_str(), nullptr);
}

void TQSongPreview::Update(float frameDelta) {
    Record record;
    bool load = false;
    {
        tov::ScopedLock hold(m_lock);
        if (m_record.state == kRequested && m_record.delay >= 0.0f) {
            m_record.delay -= frameDelta;
            if (m_record.delay <= 0.0f) {
                // With frames of 0.2 s the delay runs 0.5, 0.3, 0.1, then below zero and is set to
                // 0. Staying at 0 keeps the test above true, so an unanswered load is tried again
                // next frame.
                m_record.delay = 0.0f;
                load = true;
            }
        }
        if (!load && m_record.state != kBankLoaded) return;
        // Work goes on with a copy, since the lock must be free during the audio calls.
        record = m_record;
    }
    AudioService* audio = m_services.GetAudioService();
    if (audio == nullptr) return;
    if (load) {
        const tov::utf8string bank = TQBankName(record.songKey.c_str());
        const int32_t answer = audio->LoadBank(bank.c_str(), &BankLoaded, this);
        tov::ScopedLock hold(m_lock);
        // A stop or another request came while the service answered.
        if (m_record.request != record.request) return;
        if (answer == kBankLoadStarted) {
            // The callback can beat LoadBank's return. It then finds the state still kRequested
            // and only sets bankLoaded; without this check the preview would wait in kBankLoading
            // for good.
            m_record.state = m_record.bankLoaded ? kBankLoaded : kBankLoading;
            return;
        }
        if (answer != kBankAlreadyLoaded) {
            // Asked again next frame; said once.
            if (!m_record.unknownLogged) {
                TOV_LOG(tov::kLogErr1, "preview: the audio service does not know %s (%d)",
                        bank.c_str(), answer);
                m_record.unknownLogged = true;
            }
            return;
        }
        // A bank already in memory needs no callback and plays in this same frame.
        m_record.state = kBankLoaded;
    }
    Play(record, *audio);
    tov::ScopedLock hold(m_lock);
    if (m_record.request == record.request) m_record.state = kPlaying;
}

void TQSongPreview::Play(const Record& record, AudioService& audio) {
    const tov::utf8string event = TQPreviewEventName(record.songKey.c_str());
    const bool fromPhrase =
        record.startPhrase >= 0 && record.endPhrase >= 0 && !record.arrangementId.empty();
    float startTime = 0.0f;
    float endTime = 0.0f;
    // When the phrase times are missing, the event is still sought, to 0.
    if (fromPhrase && !m_services.GetPhraseTimes(record.arrangementId, record.startPhrase,
                                                 record.endPhrase, startTime, endTime)) {
        startTime = 0.0f;
    }
    audio.PostEvent(event.c_str(), 0, nullptr, nullptr);
    if (fromPhrase) audio.SeekOnEvent(event.c_str(), TQTimeToUnits(startTime, 1000.0f));
}

void TQSongPreview::OnBankLoaded(const char* bankName) {
    tov::ScopedLock hold(m_lock);
    // A late callback for an earlier song's bank fails the name comparison and changes nothing.
    if (bankName == nullptr || m_record.songKey.empty() ||
        TQBankName(m_record.songKey.c_str()) != bankName) {
        return;
    }
    m_record.bankLoaded = true;
    if (m_record.state == kBankLoading) m_record.state = kBankLoaded;
}

void TQSongPreview::BankLoaded(const char* bankName, int32_t, void* cookie) {
    std::lock_guard<std::mutex> hold(s_liveLock);
    // The cookie is compared, not dereferenced, as its preview may be gone. Holding s_liveLock
    // through the call makes the destructor wait until it is over.
    if (s_live == cookie && s_live != nullptr) s_live->OnBankLoaded(bankName);
}
