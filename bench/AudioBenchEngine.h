// The sound engine as the audio benchmarks run it: started with no device,
// its sink swapped for one that renders only on the benchmark's thread, a
// bank from the bank writer loaded where it lies, and the pool bytes a pass
// keeps.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/stream/StreamMgr.h"

// Starts the engine; false (the benchmark skipped) when it does not start.
inline bool StartBenchEngine(benchmark::State& state) {
    AU::MemoryMgr::Init();
    AuStreamMgrSettings streams;
    CAuStreamMgr::Create(streams);
    AuInitSettings settings;
    AuPlatformInitSettings platform;
    AU::SoundEngine::GetDefaultInitSettings(settings);
    AU::SoundEngine::GetDefaultPlatformInitSettings(platform);
    platform.forceDirectSound = true;
    if (AU::SoundEngine::Init(&settings, &platform) == AU_Success) return true;
    state.SkipWithError("the engine did not start");
    return false;
}

// Under the engine's global lock.
template <typename Sink>
void InstallBenchSink() {
    CAuSink::Destroy(CAuLowerEngine::ExchangeSink(AuNew<Sink>(g_LEngineDefaultPoolId)));
}

inline void StopBenchEngine() {
    AU::SoundEngine::Term();
    if (AU::IAuStreamMgr::m_pStreamMgr != nullptr) AU::IAuStreamMgr::m_pStreamMgr->Destroy();
    AU::MemoryMgr::Term();
}

// The engine reads a bank where it lies, 16-byte aligned; it stays until the
// engine ends.
class BenchBank {
public:
    bool Load(const std::vector<uint8_t>& image) {
        m_storage.assign(image.size() + 16, 0);
        uint8_t* aligned =
            m_storage.data() + (16 - reinterpret_cast<uintptr_t>(m_storage.data()) % 16) % 16;
        std::copy(image.begin(), image.end(), aligned);
        AuBankID id = 0;
        return !image.empty() &&
               AU::SoundEngine::LoadBank(aligned, static_cast<uint32_t>(image.size()), id) ==
                   AU_Success;
    }

private:
    std::vector<uint8_t> m_storage;
};

inline uint32_t PoolUsedBytes(AuMemPoolId pool) {
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(pool, info);
    return info.usedBytes;
}
