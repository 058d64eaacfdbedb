// The crowd's texture streaming thread.
#include "game/presentation/crowd/CrowdStreamer.h"

#include "tov/Threads/Thread.h"

// Runs texture loads on a thread of their own, so that the main thread does not wait for files.
// Post queues a request, Run takes it, calls the loader and moves it to the completed queue, and
// TakeCompleted hands it back. Both queues and the outstanding count are shared under one mutex,
// which is not held while a file loads.
class TQCrowdTextureStreamer::Runnable : public tov::ThreadRunnable {
public:
    explicit Runnable(TQCrowdTextureStreamer* owner) : m_owner(owner) {}
    uint32_t Execute(tov::Thread*) override {
        m_owner->Run();
        return 0;
    }

private:
    TQCrowdTextureStreamer* m_owner;
};

TQCrowdTextureStreamer::TQCrowdTextureStreamer(ITQCrowdTextureLoader* loader)
    : m_loader(loader), m_runnable(std::make_unique<Runnable>(this)) {
    // The system keeps 15 characters of a name: the short one goes to it,
    // the object keeps the full one.
    m_thread = tov::Thread::Create(m_runnable.get(), 128 * 1024, kSystemThreadName);
    if (m_thread == nullptr) return;
    m_thread->SetName(kThreadName);
    (void)m_thread->SetAffinity(tov::ThreadAffinity{0, 0xFFFFFFFFu});
    (void)m_thread->SetPriority(tov::Thread::kDefaultPriority);
    // The thread is let run only after its name, affinity and priority are set.
    m_thread->Resume();
}

TQCrowdTextureStreamer::~TQCrowdTextureStreamer() {
    if (m_thread == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The stop command goes behind the requests already queued, so those are still loaded
        // before the thread ends.
        m_commands.push_back(nullptr);
    }
    m_commandSignal.notify_one();
    (void)m_thread->WaitForCompletion();
    delete m_thread;
}

void TQCrowdTextureStreamer::Post(std::shared_ptr<TQCrowdLoadRequest> request) {
    if (request == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread == nullptr) {
            // Without a thread the load fails at once, as an empty file would.
            m_completed.push_back(std::move(request));
        } else {
            m_commands.push_back(std::move(request));
        }
        // The count falls in TakeCompleted and not when the load ends, so a finished request that
        // nobody took still counts as out.
        ++m_outstanding;
    }
    m_commandSignal.notify_one();
}

std::shared_ptr<TQCrowdLoadRequest> TQCrowdTextureStreamer::TakeCompleted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_completed.empty()) return nullptr;
    std::shared_ptr<TQCrowdLoadRequest> done = std::move(m_completed.front());
    m_completed.pop_front();
    --m_outstanding;
    return done;
}

bool TQCrowdTextureStreamer::WaitForCompletion() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // With nothing out, no completion would come and the wait below would not end.
    if (m_outstanding == 0) return false;
    // A completion that is already queued satisfies the condition at once.
    m_doneSignal.wait(lock, [this] { return !m_completed.empty(); });
    return true;
}

void TQCrowdTextureStreamer::Run() {
    for (;;) {
        std::shared_ptr<TQCrowdLoadRequest> request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_commandSignal.wait(lock, [this] { return !m_commands.empty(); });
            // The request leaves the queue under the lock; the load itself runs after the lock is
            // released, so Post can go on queueing.
            request = std::move(m_commands.front());
            m_commands.pop_front();
        }
        if (request == nullptr) return;
        // Only the request's own fields are touched here.
        TQCrowdTextureRef first, second;
        const bool loaded = m_loader != nullptr &&
                            m_loader->LoadClipTextures(request->texture1Path, first, second) &&
                            first != nullptr && second != nullptr;
        if (loaded) {
            request->texture1 = std::move(first);
            request->texture2 = std::move(second);
        }
        // Written before the request is queued under the mutex, so the main thread sees the
        // finished result when it takes it.
        request->loaded = loaded;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_completed.push_back(std::move(request));
        }
        m_doneSignal.notify_all();
    }
}
