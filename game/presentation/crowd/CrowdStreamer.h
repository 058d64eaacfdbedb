// The crowd's texture streaming thread ("CrowdTexStream"): one load request
// at a time, each holding its own copies of the two paths and a reference
// on its clip, so that the main thread may drop the request, delete the
// fans or reset the crowd while the load runs; a dropped request comes back
// and is let go harmlessly.
//
// Threads: Post and TakeCompleted on the main thread; the loader runs on the
// streaming thread. The command queue and the completions are one mutex's
// (m_mutex), with a condition for each side.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "game/presentation/crowd/CrowdAnimations.h"

namespace tov {
class Thread;
}

// One texture load. The main thread writes it before posting and reads it
// only after taking it back; the streaming thread reads the paths and
// writes the textures and `loaded` in between.
struct TQCrowdLoadRequest {
    TQCrowdClipRef clip;         // kept alive for as long as the load runs
    std::string texture1Path;    // the file to load
    std::string texture2Path;    // the cache's key of its second texture
    TQCrowdTextureRef texture1;  // the file's first and second texture
    TQCrowdTextureRef texture2;
    bool loaded = false;   // the file held exactly two textures
    bool dropped = false;  // main thread only: nobody waits for it any more
};

// Loads a clip's texture file on the streaming thread. True only when the
// file holds exactly two textures of the right type; both are then given.
class ITQCrowdTextureLoader {
public:
    virtual ~ITQCrowdTextureLoader() = default;
    virtual bool LoadClipTextures(const std::string& path, TQCrowdTextureRef& first,
                                  TQCrowdTextureRef& second) = 0;
};

class TQCrowdTextureStreamer {
public:
    static constexpr const char* kThreadName = "CrowdTextureStreaming";
    static constexpr const char* kSystemThreadName = "CrowdTexStream";

    // Null loader: every load fails. The thread starts at once.
    explicit TQCrowdTextureStreamer(ITQCrowdTextureLoader* loader);
    // Posts the stop command and waits for the thread.
    ~TQCrowdTextureStreamer();
    TQCrowdTextureStreamer(const TQCrowdTextureStreamer&) = delete;
    TQCrowdTextureStreamer& operator=(const TQCrowdTextureStreamer&) = delete;

    bool IsRunning() const { return m_thread != nullptr; }
    const tov::Thread* GetThread() const { return m_thread; }

    // Main thread: hands a request to the thread.
    void Post(std::shared_ptr<TQCrowdLoadRequest> request);
    // Main thread: the oldest request that came back, or null.
    std::shared_ptr<TQCrowdLoadRequest> TakeCompleted();
    // Main thread: waits until a request comes back; false when none is out.
    bool WaitForCompletion();

private:
    class Runnable;
    void Run();

    ITQCrowdTextureLoader* m_loader;
    std::mutex m_mutex;
    std::condition_variable m_commandSignal;  // a command was queued
    std::condition_variable m_doneSignal;     // a request came back
    // Guarded by m_mutex. A null request is the stop command.
    std::deque<std::shared_ptr<TQCrowdLoadRequest>> m_commands;
    std::deque<std::shared_ptr<TQCrowdLoadRequest>> m_completed;
    int m_outstanding = 0;  // posted and not yet taken back
    std::unique_ptr<Runnable> m_runnable;
    tov::Thread* m_thread = nullptr;
};
