// Shared pieces of the crowd tests: a world with a stepped clock and the
// sounds it heard, a texture loader that can be held at a gate (a slow
// load the test lets finish), and small animation sets.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/presentation/crowd/CrowdSystem.h"

namespace crowdtest {

class ManualWorld : public ITQCrowdWorld {
public:
    bool IsGamePaused() override { return paused; }
    double MasterTime() override { return now; }
    void PostCrowdSound(const char* event) override { sounds.push_back(event); }
    void SetCrowdSize(float value) override { crowdSizes.push_back(value); }

    bool paused = false;
    double now = 0.0;
    std::vector<std::string> sounds;
    std::vector<float> crowdSizes;
};

struct PlainTexture : TQCrowdTexture {
    explicit PlainTexture(std::string from) : path(std::move(from)) {}
    std::string path;
};

// Loads on the streaming thread; held while the gate is closed. Paths in
// `broken` hold one texture only (the load fails).
class GateLoader : public ITQCrowdTextureLoader {
public:
    bool LoadClipTextures(const std::string& path, TQCrowdTextureRef& first,
                          TQCrowdTextureRef& second) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        ++m_loads;
        if (broken.count(path) != 0) return false;
        first = std::make_shared<PlainTexture>(path);
        second = std::make_shared<PlainTexture>(path + "#2");
        return true;
    }
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits until `count` loads have begun.
    void WaitForStarts(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started >= count; });
    }
    int Loads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loads;
    }

    std::set<std::string> broken;  // written before any load

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_started = 0;
    int m_loads = 0;
};

// A clip of `frames` full-cell frames.
inline TQCrowdClipRef MakeClip(const std::string& name, int32_t tempo, const std::string& texture,
                               int32_t frames = 4, float frameTime = 0.1f) {
    auto clip = std::make_shared<TQCrowdClip>();
    clip->name = name;
    clip->tempo = tempo;
    clip->kind = CrowdClipKind(name);
    clip->mood = CrowdClipMood(name);
    clip->frameCount = frames;
    clip->frameDuration = frameTime;
    for (int32_t f = 0; f < frames; ++f) {
        const float c = static_cast<float>(f % 16), r = static_cast<float>(f / 16);
        clip->frames[static_cast<size_t>(f)] = {c / 16, (c + 1) / 16, r / 8, (r + 1) / 8};
    }
    if (!texture.empty()) {
        clip->texture1Path = CrowdTexturePath(texture);
        clip->texture2Path = CrowdTexturePath(texture + "_2");
    }
    return clip;
}

inline void AddClip(TQCrowdAnimSet& set, const TQCrowdClipRef& clip) {
    set.clips[clip->name].push_back(clip);
}

// Ticks the streaming until nothing is queued or in flight (at most
// `ticks` ticks), waiting for each load that goes out.
inline void StreamUntilIdle(TQCrowdSystem& crowd, int ticks = 200) {
    for (int i = 0; i < ticks; ++i) {
        crowd.StreamingTick();
        if (crowd.HasRequestInFlight())
            crowd.WaitForLoad();
        else if (crowd.LoadQueue().empty())
            return;
    }
}

}  // namespace crowdtest
