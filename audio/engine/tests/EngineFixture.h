// A running sound engine for tests: memory manager, stream manager and the
// engine on the silent sink (no device is opened), or on a fake ring device.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/stream/StreamMgr.h"

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        AuStreamMgrSettings streams;
        streams.ioMemorySize = 0x10000;
        ASSERT_NE(CAuStreamMgr::Create(streams), nullptr);
        AU::SoundEngine::GetDefaultInitSettings(settings);
        AU::SoundEngine::GetDefaultPlatformInitSettings(platform);
        // No PortAudio in tests: the ring sink alone, which has no device
        // unless a test installs one.
        platform.forceDirectSound = true;
        AuForgetDevicePromptAnswer();
    }
    void TearDown() override {
        AU::MusicEngine::Term();
        AU::SoundEngine::Term();
        if (AU::IAuStreamMgr::m_pStreamMgr != nullptr) AU::IAuStreamMgr::m_pStreamMgr->Destroy();
        AU::MemoryMgr::Term();
    }
    // The music engine starts right after the sound engine, as in the game.
    AURESULT Start() {
        const AURESULT result = AU::SoundEngine::Init(&settings, &platform);
        if (result != AU_Success) return result;
        // A ratio a test set before its banks load stays.
        AuMusicSettings music;
        music.lookAheadRatio = AuGetMusicLookAheadRatio();
        return AU::MusicEngine::Init(&music);
    }

    // Ends the batch and waits, with a generous cap, until the audio thread
    // ran it.
    static void Flush() {
        const uint32_t target = g_pAudioMgr->GetBatchesQueued() + 1;
        ASSERT_EQ(AU::SoundEngine::RenderAudio(), AU_Success);
        for (int i = 0; i < 5000 && g_pAudioMgr->GetBatchesProcessed() < target; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(g_pAudioMgr->GetBatchesProcessed(), target);
    }

    AuInitSettings settings;
    AuPlatformInitSettings platform;
};
