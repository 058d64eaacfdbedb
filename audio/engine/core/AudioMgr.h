// The audio manager: the queue of commands from game threads to the audio
// thread, and one processing pass of the audio thread.
//
// Thread safety: any game thread calls Enqueue and RenderAudio; only the audio
// thread reads the queue (in Perform, under the engine's global lock). The
// queue lock is held only around the queue's bookkeeping, never while a
// command runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/objects/EventMgrThread.h"
#include "tov/Threads/CriticalSection.h"

// The head of every command message; the payload follows at byte 8.
struct AuCommandMsg {
    uint16_t size;  // the whole message, written by ReserveQueue
    uint16_t type;  // AuCommandType
    uint32_t unused;
};
static_assert(sizeof(AuCommandMsg) == 8);

enum AuCommandType : uint16_t {
    AuCmd_EndOfBatch = 0,
    AuCmd_PostEvent = 1,
    AuCmd_SetRTPC = 2,
    AuCmd_SetRTPCWithTransition = 3,
    AuCmd_ResetRTPC = 5,
    AuCmd_ResetRTPCWithTransition = 6,
    AuCmd_SetState = 7,
    AuCmd_SetSwitch = 8,
    AuCmd_Trigger = 10,
    AuCmd_RegisterGameObject = 11,
    AuCmd_UnregisterGameObject = 12,
    AuCmd_SetPosition = 13,
    AuCmd_SetActiveListeners = 14,
    AuCmd_SetListenerPosition = 16,
    AuCmd_SetListenerSpatialization = 17,
    AuCmd_SetEnvironmentValues = 18,
    AuCmd_SetDryLevel = 19,
    AuCmd_SetEnvironmentVolumes = 20,
    AuCmd_BypassEnvironment = 21,
    AuCmd_ObstructionOcclusion = 22,
    AuCmd_OpenDynamicSequence = 24,
    AuCmd_DynamicSequenceCommand = 25,
    AuCmd_ReleaseBankData = 26,
    AuCmd_StopAll = 27,
    AuCmd_ListenerPipeline = 28,
    AuCmd_MotionPlayerListener = 29,
    AuCmd_MotionAddRemoveDevice = 30,
    AuCmd_MotionPlayerVolume = 31,
    AuCmd_StopPlayingID = 32,
    AuCmd_ExecuteActionOnEvent = 33,
    AuCmd_AttenuationScaling = 34,
    AuCmd_SetMultiplePositions = 35,
    AuCmd_ListenerScaling = 36,
    AuCmd_SeekOnEvent = 37,
    AuCmd_SourcePlugin = 38,
    AuCmd_SetEffect = 40,
    AuCmd_AttachClonedEffect = 41,
    AuCmd_SetEffectParam = 42,
    AuCmd_NumTypes = 43,
};

// A growable ring of 2048-byte chunks. A message never spans two chunks.
class CAuCommandQueue {
public:
    static constexpr uint32_t kChunkSize = 2048;

    // `limit` chunks at most (at least 2); AU_InsufficientMemory when the
    // first chunk cannot be allocated.
    AURESULT Init(uint32_t limit);
    void Term();

    // AU_InsufficientMemory when there is no room; the full flag is then set.
    // Each message starts on an 8-byte boundary (the reader takes it in
    // place): the bytes up to the next one are padding.
    AURESULT Write(const void* message, uint32_t size);
    static constexpr uint32_t Padded(uint32_t size) { return (size + 7u) & ~7u; }
    // The next contiguous run of messages and its length; empty queues give
    // a length of 0.
    uint8_t* BeginReadBlock(uint32_t& length);
    // One message (its size read from it).
    AuCommandMsg* BeginRead();
    void EndRead(uint32_t bytes);
    bool IsEmpty() const;

    uint32_t NumChunks() const { return m_chunks.Length(); }

private:
    struct Chunk {
        uint8_t* data;
        uint32_t used;  // bytes written into the chunk
    };
    AuArray<Chunk> m_chunks;
    uint32_t m_limit = 2;
    uint32_t m_readIndex = 0;
    uint32_t m_readOffset = 0;
    uint32_t m_writeIndex = 0;
    uint32_t m_writeOffset = 0;
    bool m_full = false;
};

// Runs one command on the audio thread; `drain` releases what a message
// holds when the queue is emptied without running it (termination).
using AuCommandHandler = void (*)(const AuCommandMsg* message);

class CAuAudioMgr {
public:
    CAuAudioMgr() = default;
    ~CAuAudioMgr();
    CAuAudioMgr(const CAuAudioMgr&) = delete;
    CAuAudioMgr& operator=(const CAuAudioMgr&) = delete;

    AURESULT Init(uint32_t commandQueueSize);
    // Creates the room event and starts the audio thread with the engine's
    // stored thread properties (whose priority it raises).
    AURESULT Start(AuThreadProperties& properties);
    void Stop();
    // Stops the thread, then drains the queue without running it.
    void Term();

    // Game threads: appends a message (the first 8 bytes are its head); blocks
    // while the queue is full until the audio thread has made room.
    AURESULT Enqueue(AuCommandMsg* message, uint32_t size);
    // Game threads: closes the batch and wakes the audio thread.
    AURESULT RenderAudio();

    // Audio thread: one pass.
    void Perform();
    AURESULT ProcessCommands();

    // Any thread: buffers rendered since the engine started.
    uint32_t GetBufferTick() const { return m_bufferTick.load(); }
    uint32_t GetBatchesQueued() const { return m_batchesQueued.load(); }
    uint32_t GetBatchesProcessed() const { return m_batchesProcessed.load(); }
    CAuEventMgrThread& Thread() { return m_thread; }
    CAuPendingActions& PendingActions() { return m_pendingActions; }
    CAuCommandQueue& Queue() { return m_queue; }

    // The handlers of the message types; a type without one is skipped by
    // its size. Set before the engine runs.
    static void SetCommandHandler(uint16_t type, AuCommandHandler execute, AuCommandHandler drain);

private:
    AURESULT ReserveQueue(AuCommandMsg* message, uint32_t size);

    tov::CriticalSection m_queueLock;  // guards the queue and the two flags below
    CAuCommandQueue m_queue;
    // Written under the queue lock, read without it at a pass's start.
    std::atomic<bool> m_writerWaiting{false};
    std::atomic<uint32_t> m_bufferTick{0};        // written by the audio thread
    std::atomic<uint32_t> m_batchesQueued{0};     // written under the queue lock
    std::atomic<uint32_t> m_batchesProcessed{0};  // written by the audio thread
    CAuEventMgrThread m_thread;
    CAuPendingActions m_pendingActions;  // audio thread, global lock
    AuEvent* m_roomEvent = nullptr;  // manual reset; set after every pass
};

// The engine's audio manager; null outside Init and Term.
extern CAuAudioMgr* g_pAudioMgr;
// Counts every command run; the lower engine stamps its voice commands with it.
extern uint32_t g_commandSequence;
