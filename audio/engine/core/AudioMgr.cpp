// The command queue and one pass of the audio thread.
#include "audio/engine/core/AudioMgr.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/PathMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/core/UpperEngine.h"

// Carries commands from game threads to the audio thread and drives that thread's work. Enqueue
// copies a message into a ring of chunks, RenderAudio closes the batch with a marker and wakes the
// thread, and Perform runs the commands through a handler table before rendering the buffers the
// output needs. The queue lock covers the ring's bookkeeping, while handlers run outside it under
// the global lock. A writer that finds the ring full sleeps on the room event until a pass has
// read the queue. Init comes before Start, and Term stops the thread before draining what is left.
CAuAudioMgr* g_pAudioMgr = nullptr;
uint32_t g_commandSequence = 0;

namespace {

struct HandlerEntry {
    AuCommandHandler execute;
    AuCommandHandler drain;
};
HandlerEntry g_handlers[AuCmd_NumTypes] = {};

}  // namespace

void AuWakeAudioThread() {
    if (CAuAudioMgr* manager = g_pAudioMgr) manager->Thread().Wake();
}

// ------------------------------------------------------------------ queue

AURESULT CAuCommandQueue::Init(uint32_t limit) {
    // With two chunks the writer can move on while the reader is still in the other one.
    m_limit = limit < 2 ? 2 : limit;
    m_chunks.SetPool(g_DefaultPoolId);
    Chunk* first = m_chunks.AddLast(4);
    if (first == nullptr) return AU_InsufficientMemory;
    first->data = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, kChunkSize));
    if (first->data == nullptr) {
        m_chunks.Term();
        return AU_InsufficientMemory;
    }
    first->used = 0;
    m_readIndex = m_readOffset = m_writeIndex = m_writeOffset = 0;
    m_full = false;
    return AU_Success;
}

void CAuCommandQueue::Term() {
    for (Chunk& chunk : m_chunks) AU::MemoryMgr::Free(m_chunks.GetPool(), chunk.data);
    m_chunks.Term();
    m_readIndex = m_readOffset = m_writeIndex = m_writeOffset = 0;
    m_full = false;
}

bool CAuCommandQueue::IsEmpty() const {
    // The writer only leaves a chunk by writing into the next one, so the
    // reader has caught up exactly when both stand at the same place.
    return !m_full && m_readIndex == m_writeIndex && m_readOffset == m_writeOffset;
}

AURESULT CAuCommandQueue::Write(const void* message, uint32_t size) {
    if (m_chunks.Length() == 0 || size > kChunkSize) return AU_InsufficientMemory;
    if (kChunkSize - m_writeOffset >= size) {
        std::memcpy(m_chunks[m_writeIndex].data + m_writeOffset, message, size);
        // A 13-byte message at offset 2032 finds 16 bytes left and takes them all, moving the
        // offset to 2048.
        m_writeOffset += Padded(size);  // offsets stay on the boundary: it fits
        m_chunks[m_writeIndex].used = m_writeOffset;
        return AU_Success;
    }
    if (m_full) return AU_InsufficientMemory;
    uint32_t next = (m_writeIndex + 1) % m_chunks.Length();
    // The chunk ahead still belongs to the reader, so the ring has to grow or report that it is
    // full. The tail left in the current chunk stays unused; its `used` count tells the reader
    // where to stop.
    if (next == m_readIndex) {
        if (m_chunks.Length() >= m_limit) {
            m_full = true;
            return AU_InsufficientMemory;
        }
        auto* data = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(m_chunks.GetPool(), kChunkSize));
        if (data == nullptr) {
            m_full = true;
            return AU_InsufficientMemory;
        }
        if (m_chunks.AddLast(4) == nullptr) {
            AU::MemoryMgr::Free(m_chunks.GetPool(), data);
            m_full = true;
            return AU_InsufficientMemory;
        }
        // The new chunk goes in at `next`; the reader's chunk moves up one.
        uint32_t last = m_chunks.Length() - 1;
        // With three chunks, the writer at 2 and the reader at 0, `next` is 0: the old chunks move
        // to 1 to 3, the reader's index becomes 1, and the writer takes 0, which the reader
        // reaches after 3. Only the chunk records move, not their data, so a block being read
        // outside the lock stays valid.
        for (uint32_t i = last; i > next; --i) m_chunks[i] = m_chunks[i - 1];
        m_chunks[next] = Chunk{data, 0};
        ++m_readIndex;
    }
    m_writeIndex = next;
    std::memcpy(m_chunks[m_writeIndex].data, message, size);
    m_writeOffset = Padded(size);
    m_chunks[m_writeIndex].used = m_writeOffset;
    return AU_Success;
}

uint8_t* CAuCommandQueue::BeginReadBlock(uint32_t& length) {
    Chunk& current = m_chunks[m_readIndex];
    // The length is fixed at this moment; messages appended to the chunk later come with the next
    // call.
    if (m_readOffset < current.used) {
        length = current.used - m_readOffset;
        return current.data + m_readOffset;
    }
    m_readOffset = 0;
    m_readIndex = (m_readIndex + 1) % m_chunks.Length();
    Chunk& next = m_chunks[m_readIndex];
    // A chunk the writer has moved past holds old bytes beyond what it wrote
    // last; only the writer's own chunk has a partial length.
    length = next.used;
    return next.data;
}

AuCommandMsg* CAuCommandQueue::BeginRead() {
    uint32_t length = 0;
    uint8_t* block = BeginReadBlock(length);
    return length == 0 ? nullptr : reinterpret_cast<AuCommandMsg*>(block);
}

void CAuCommandQueue::EndRead(uint32_t bytes) {
    m_readOffset += bytes;
    // Reading may have freed a chunk, so the next Write tests for room again.
    m_full = false;
}

// ------------------------------------------------------------------ manager

CAuAudioMgr::~CAuAudioMgr() {
    // The thread goes first because a pass sets the room event at its end.
    m_thread.Stop();
    delete m_roomEvent;
}

void CAuAudioMgr::SetCommandHandler(uint16_t type, AuCommandHandler execute,
                                    AuCommandHandler drain) {
    // Both handlers of a type are replaced together. The marker type is recognised before the
    // table is consulted, so an execute handler for it would not be called.
    if (type < AuCmd_NumTypes) g_handlers[type] = HandlerEntry{execute, drain};
}

AURESULT CAuAudioMgr::Init(uint32_t commandQueueSize) {
    m_batchesQueued = 0;
    m_batchesProcessed = 0;
    AURESULT result = m_pendingActions.Init();
    if (result != AU_Success) return result;
    g_pPendingActions = &m_pendingActions;
    // The size is rounded down to whole chunks: 0x40000 bytes allow 128.
    return m_queue.Init(commandQueueSize / CAuCommandQueue::kChunkSize);
}

AURESULT CAuAudioMgr::Start(AuThreadProperties& properties) {
    // Made before the thread that signals it starts. Manual reset lets one pass wake all blocked
    // writers, and each then tries again.
    if (m_roomEvent == nullptr) m_roomEvent = new AuEvent(true);
    return m_thread.Start(properties, this);
}

void CAuAudioMgr::Stop() {
    m_thread.Stop();
}

void CAuAudioMgr::Term() {
    m_thread.Stop();
    // What was queued and never ran still holds references; each type's
    // drain gives them back.
    tov::ScopedLock guard(m_queueLock);
    // The chunk count is tested because the queue may hold none, after a failed Init or an earlier
    // Term.
    while (m_queue.NumChunks() != 0 && !m_queue.IsEmpty()) {
        uint32_t length = 0;
        uint8_t* block = m_queue.BeginReadBlock(length);
        uint32_t consumed = 0;
        while (consumed < length) {
            auto* message = reinterpret_cast<AuCommandMsg*>(block + consumed);
            if (message->size == 0) break;
            if (message->type < AuCmd_NumTypes && g_handlers[message->type].drain != nullptr) {
                g_handlers[message->type].drain(message);
            }
            consumed += CAuCommandQueue::Padded(message->size);
        }
        m_queue.EndRead(length);
    }
    m_queue.Term();
    // Drained posts have let their playing ids go; the records still
    // waiting hold the rest.
    m_pendingActions.Term();
    if (g_pPendingActions == &m_pendingActions) g_pPendingActions = nullptr;
}

AURESULT CAuAudioMgr::Enqueue(AuCommandMsg* message, uint32_t size) {
    tov::ScopedLock guard(m_queueLock);
    return ReserveQueue(message, size);
}

AURESULT CAuAudioMgr::ReserveQueue(AuCommandMsg* message, uint32_t size) {
    message->size = static_cast<uint16_t>(size);
    AURESULT result = m_queue.Write(message, size);
    // Waiting helps only if the message fits into a chunk and a running thread can make room;
    // otherwise the failure goes back to the caller.
    while (result == AU_InsufficientMemory && size <= CAuCommandQueue::kChunkSize &&
           m_thread.IsRunning()) {
        // The reset and the flag both come before the lock is released, so the pass that answers
        // the flag sets the event afterwards and its wake-up is not lost. An early wake-up from a
        // previous pass only costs another try.
        m_roomEvent->Reset();
        m_writerWaiting = true;
        // The audio thread needs this lock to read. It is taken again before returning, as the
        // caller's ScopedLock expects.
        m_queueLock.Unlock();
        m_thread.Wake();
        m_roomEvent->Wait();
        m_queueLock.Lock();
        result = m_queue.Write(message, size);
    }
    return result;
}

AURESULT CAuAudioMgr::RenderAudio() {
    bool marked = false;
    {
        tov::ScopedLock guard(m_queueLock);
        // An empty queue gets no marker, so idle calls do not count as batches.
        if (m_queue.NumChunks() != 0 && !m_queue.IsEmpty()) {
            AuCommandMsg marker{};
            marker.type = AuCmd_EndOfBatch;
            if (ReserveQueue(&marker, sizeof(marker)) == AU_Success) {
                // Raised under the same lock hold that wrote the marker, so the audio thread
                // cannot reach a marker that is not yet counted.
                m_batchesQueued.fetch_add(1);
                marked = true;
            }
        }
    }
    if (marked) m_thread.Wake();
    return AU_Success;
}

AURESULT CAuAudioMgr::ProcessCommands() {
    // Commands of an open batch wait for their marker, unless a blocked writer needs the room.
    if (!m_writerWaiting && m_batchesQueued.load() == m_batchesProcessed.load()) return AU_Success;
    bool done = false;
    m_queueLock.Lock();
    while (!done && !m_queue.IsEmpty()) {
        uint32_t length = 0;
        uint8_t* block = m_queue.BeginReadBlock(length);
        // Handlers run without the queue lock, so game threads can go on appending meanwhile.
        m_queueLock.Unlock();
        uint32_t consumed = 0;
        while (consumed < length && !done) {
            auto* message = reinterpret_cast<AuCommandMsg*>(block + consumed);
            if (message->size < sizeof(AuCommandMsg)) {
                consumed = length;  // a broken message: nothing after it can be trusted
                break;
            }
            if (message->type == AuCmd_EndOfBatch) {
                uint32_t processed = m_batchesProcessed.fetch_add(1) + 1;
                tov::ScopedLock guard(m_queueLock);
                // Stops at the newest marker only. With two batches queued and none processed, the
                // first marker gives 1 of 2 and reading goes on; the second gives 2 of 2 and ends
                // it. A waiting writer keeps the pass reading beyond that.
                done = processed == m_batchesQueued.load() && !m_writerWaiting;
            } else if (message->type < AuCmd_NumTypes &&
                       g_handlers[message->type].execute != nullptr) {
                g_handlers[message->type].execute(message);
            }
            // Advances for markers and for types without a handler as well.
            ++g_commandSequence;
            consumed += CAuCommandQueue::Padded(message->size);
        }
        m_queueLock.Lock();
        // Only the bytes passed over are given back, so commands behind the last marker stay for a
        // later batch.
        m_queue.EndRead(consumed);
    }
    m_writerWaiting = false;
    m_queueLock.Unlock();
    if (m_roomEvent != nullptr) m_roomEvent->Set();
    return AU_Success;
}

void CAuAudioMgr::Perform() {
    tov::ScopedLock guard(AuGlobalLock());
    // Actions posted by this pass's commands count their delay from the
    // buffer about to be rendered.
    m_pendingActions.SetBufferTick(m_bufferTick.load());
    // Commands run even when the output needs no buffer in this pass.
    ProcessCommands();
    uint32_t buffers = CAuLowerEngine::GetNumBuffersNeeded();
    // With the tick at 10 and two buffers needed, the first round runs actions at 10 and schedules
    // notifications from 11; the second round starts at 11. Transitions and paths advance before
    // PrepareBuffer, so the buffer is prepared after their step.
    for (uint32_t i = 0; i < buffers; ++i) {
        AuRunGlobalCallbacks(false);
        m_pendingActions.SetBufferTick(m_bufferTick.load());
        m_pendingActions.RunDueActions();
        if (g_pTransitionMgr != nullptr) {
            g_pTransitionMgr->ProcessTransitions(CAuLowerEngine::GetFrameCount());
        }
        if (g_pPathMgr != nullptr) g_pPathMgr->ProcessPaths(CAuLowerEngine::GetFrameCount());
        CAuUpperEngine::PrepareBuffer();
        CAuLowerEngine::RenderFrame();
        // This buffer is rendered: what the voices' notifications schedule
        // counts its delay from the next one, as an action with less than a
        // buffer of delay does when it runs at once.
        m_pendingActions.SetBufferTick(m_bufferTick.load() + 1);
        CAuUpperEngine::ProcessNotifications();
        m_bufferTick.fetch_add(1);
    }
    if (CAuMotionMgr* motion = CAuMotionMgr::Active()) motion->Flush();
}
