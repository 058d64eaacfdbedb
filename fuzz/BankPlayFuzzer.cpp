// Sound banks played: a bank that loads has every event posted, its game
// parameters set to ordinary and hostile values and its states and switches
// changed, then 200 buffers are rendered on this thread. Every sample must be
// finite and within +-16 (about +24 dB over full scale), every buffer must
// render in bounded time, and the unload must leave nothing behind.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "audio/engine/stream/StreamMgr.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr AuGameObjectID kObject = 100;
constexpr uint32_t kBuffers = 200;
constexpr float kLoudest = 16.0f;
// Far above what a buffer costs even under the sanitizers: a buffer past it
// is a loop that should not be there.
constexpr double kSlowestBufferSeconds = 2.0;
// Enough ids from the bank's items to reach its parameters, groups and states.
constexpr size_t kMostCandidates = 48;
constexpr size_t kMostEvents = 64;

// Renders on the fuzzer's thread only, and checks every buffer it is handed.
class CheckingSink final : public CAuThreadSink {
public:
    explicit CheckingSink(std::thread::id thread) : CAuThreadSink("Fuzz", thread) {}
    AURESULT PassData(const AuMixBuffer& buffer) override {
        const uint32_t samples = buffer.NumChannels() * buffer.validFrames;
        for (uint32_t i = 0; i < samples; ++i) {
            const float sample = buffer.data[i];
            FUZZ_CHECK(std::isfinite(sample));
            FUZZ_CHECK(std::fabs(sample) <= kLoudest);
        }
        return CAuThreadSink::PassData(buffer);
    }
};

// Objects the engine keeps of its own between inputs, table by table.
struct Baseline {
    uint32_t objects[AuIdxNumTables] = {};
    uint32_t pools = 0;
};

Baseline g_baseline;

Baseline Take() {
    Baseline now;
    for (uint32_t table = 0; table < AuIdxNumTables; ++table)
        now.objects[table] = g_pIndex->Count(static_cast<AuIndexTable>(table));
    now.pools = AU::MemoryMgr::GetNumPools();
    return now;
}

// One pass of the engine on this thread: the batch so far, then one buffer.
void Render(uint32_t buffers) {
    (void)AU::SoundEngine::RenderAudio();
    for (uint32_t i = 0; i < buffers; ++i) {
        const auto start = std::chrono::steady_clock::now();
        g_pAudioMgr->Perform();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        FUZZ_CHECK(took.count() < kSlowestBufferSeconds);
    }
}

void StartEngineOnce() {
    static const bool started = [] {
        if (AU::MemoryMgr::Init() != AU_Success) std::abort();
        AuStreamMgrSettings streams;
        streams.ioMemorySize = 0x10000;
        if (CAuStreamMgr::Create(streams) == nullptr) std::abort();
        AuInitSettings settings;
        AuPlatformInitSettings platform;
        AU::SoundEngine::GetDefaultInitSettings(settings);
        AU::SoundEngine::GetDefaultPlatformInitSettings(platform);
        platform.forceDirectSound = true;  // no device: the engine starts silent
        if (AU::SoundEngine::Init(&settings, &platform) != AU_Success) std::abort();
        (void)AuRegisterStockCodecs();
        if (AU::MusicEngine::Init(nullptr) != AU_Success) std::abort();
        {
            tov::ScopedLock guard(AuGlobalLock());
            auto* sink = AuNew<CheckingSink>(g_LEngineDefaultPoolId, std::this_thread::get_id());
            if (sink == nullptr) std::abort();
            CAuSink::Destroy(CAuLowerEngine::ExchangeSink(sink));
        }
        if (AU::SoundEngine::RegisterGameObj(kObject, "fuzz") != AU_Success) std::abort();
        AuSoundPosition position{{1.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -1.0f}};
        (void)AU::SoundEngine::SetPosition(kObject, position);
        Render(2);
        g_baseline = Take();
        return true;
    }();
    (void)started;
}

// The ids an item of the hierarchy may name (every 32-bit word at every byte
// of its body): its game parameters, groups, states and switches are among
// them.
std::vector<AuUniqueID> Candidates(const uint8_t* image, size_t size) {
    std::vector<AuUniqueID> ids;
    size_t at = AU_BANK_HEADER_BODY + 8;
    while (at + 8 <= size && ids.size() < kMostCandidates) {
        uint32_t tag = 0;
        uint32_t length = 0;
        std::memcpy(&tag, image + at, 4);
        std::memcpy(&length, image + at + 4, 4);
        const size_t body = at + 8;
        const size_t end = length <= size - body ? body + length : size;
        if (tag == AuBankChunk_Hierarchy || tag == AuBankChunk_GameSyncs) {
            for (size_t word = body; word + 4 <= end && ids.size() < kMostCandidates; ++word) {
                AuUniqueID id = 0;
                std::memcpy(&id, image + word, 4);
                if (id > 0xFFFF && std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            }
        }
        at = end;
    }
    return ids;
}

const float kValues[] = {0.0f,
                         1.0f,
                         -1.0f,
                         50.0f,
                         100.0f,
                         -100.0f,
                         1.0e9f,
                         -1.0e9f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::max()};

std::vector<AuUniqueID> LoadedEvents() {
    AuArray<CAuIndexedObject*> events;
    events.SetPool(g_DefaultPoolId);
    std::vector<AuUniqueID> ids;
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pIndex->Collect(AuIdxEvent, events)) {
        for (CAuIndexedObject* event : events) {
            if (ids.size() < kMostEvents) ids.push_back(event->ID());
            event->Release();
        }
    }
    events.Term();
    return ids;
}

void Unload(AuBankID bankId) {
    AuEvent unloaded(true);
    const auto done = [](AuBankID, AURESULT, AuMemPoolId, void* cookie) {
        static_cast<AuEvent*>(cookie)->Set();
    };
    FUZZ_CHECK(AU::SoundEngine::UnloadBank(bankId, done, &unloaded) == AU_Success);
    // The bank thread answers in its own time once the voices have let go.
    for (int pass = 0; pass < 400 && !unloaded.WaitFor(5); ++pass) Render(1);
    FUZZ_CHECK(unloaded.WaitFor(1000));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    StartEngineOnce();
    if (size < AU_BANK_MIN_IMAGE || size > (4u << 20)) return 0;
    auto* image = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) & ~size_t{15}));
    std::memcpy(image, data, size);
    AuBankID bankId = 0;
    if (AU::SoundEngine::LoadBank(image, static_cast<uint32_t>(size), bankId) != AU_Success) {
        std::free(image);
        return 0;
    }
    const std::vector<AuUniqueID> candidates = Candidates(image, size);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const float value = kValues[(i + size) % std::size(kValues)];
        (void)AU::SoundEngine::SetRTPCValue(candidates[i], value, kObject);
        (void)AU::SoundEngine::SetRTPCValue(candidates[i], value, AU_INVALID_GAME_OBJECT,
                                            static_cast<int32_t>(i * 37 % 500));
        if (i + 1 < candidates.size()) {
            (void)AU::SoundEngine::SetState(candidates[i], candidates[i + 1]);
            (void)AU::SoundEngine::SetSwitch(candidates[i], candidates[i + 1], kObject);
        }
    }
    for (AuUniqueID event : LoadedEvents()) (void)AU::SoundEngine::PostEvent(event, kObject);
    Render(kBuffers / 2);
    // Changed again while everything plays.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const float value = kValues[(i * 7 + size + 3) % std::size(kValues)];
        (void)AU::SoundEngine::SetRTPCValue(candidates[i], value);
        if (i + 2 < candidates.size()) (void)AU::SoundEngine::SetState(candidates[i], candidates[i + 2]);
    }
    Render(kBuffers / 2);

    AU::SoundEngine::StopAll();
    Render(4);
    Unload(bankId);
    // Music contexts let go over a few passes.
    for (int pass = 0; pass < 16 && CAuMusicRenderer::Get()->TopLevelCount() != 0; ++pass)
        Render(1);
    {
        tov::ScopedLock guard(AuGlobalLock());
        FUZZ_CHECK(CAuUpperEngine::Count() == 0);
        FUZZ_CHECK(CAuMusicRenderer::Get()->TopLevelCount() == 0);
        FUZZ_CHECK(g_pBankMgr->NumBanks() == 0);
        FUZZ_CHECK(g_pBankMgr->NumMediaEntries() == 0);
        const Baseline now = Take();
        for (uint32_t table = 0; table < AuIdxNumTables; ++table) {
            if (table == AuIdxDynamicSequence) continue;
            FUZZ_CHECK(now.objects[table] == g_baseline.objects[table]);
        }
        FUZZ_CHECK(now.pools == g_baseline.pools);
    }
    std::free(image);
    return 0;
}
