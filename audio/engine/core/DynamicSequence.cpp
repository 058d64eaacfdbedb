// Dynamic sequences: the game's calls, the playlist and what the audio
// thread does with them.
#include "audio/engine/core/DynamicSequence.h"

#include <atomic>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"

namespace {

// Lets the game line up nodes under one playing id while the audio thread plays them in turn. A
// game call looks the sequence up and posts a command that carries a reference to it; the
// command's handler runs the operation and drops that reference. Playback takes items from the
// front of the playlist, remembers the current and the previous one, and moves on as items end. A
// sequence that runs dry waits until unlocking its playlist wakes it. Open has to come first, and
// Close gives up the reference Open made.
std::atomic<uint32_t> g_lastChainId{0};

// The sequence comes back with a reference that the caller must release or pass on to a message.
CAuDynamicSequence* FindSequence(AuPlayingID id) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuDynamicSequence*>(
        g_pIndex->GetPtrAndAddRef(AuIdxDynamicSequence, id));
}

// Hands the lookup's reference to a queued command; 2 when the sequence is
// gone or closing.
AURESULT QueueCommand(AuPlayingID id, uint32_t command, int32_t fadeMs, uint32_t curve,
                      bool closing = false) {
    CAuDynamicSequence* sequence = FindSequence(id);
    if (sequence == nullptr) return AU_Fail;
    // Once a close has been marked, no further command gets through here. Commands queued earlier
    // still run, as Execute does not look at the flag.
    if (sequence->IsClosing() || g_pAudioMgr == nullptr) {
        sequence->Release();
        return AU_Fail;
    }
    if (closing) sequence->SetClosing();
    AuMsgDynamicSequenceCommand message{};
    message.head.type = AuCmd_DynamicSequenceCommand;
    message.command = command;
    message.fadeMs = fadeMs;
    message.curve = curve;
    message.sequence = sequence;
    AURESULT result = g_pAudioMgr->Enqueue(&message.head, sizeof(message));
    // After a successful enqueue the reference belongs to the message and its handler gives it up;
    // only a failure leaves it to be released here.
    if (result != AU_Success) sequence->Release();
    return result;
}

}  // namespace

uint32_t AuNewChainID() {
    uint32_t id = g_lastChainId.fetch_add(1) + 1;
    // A chain id of 0 means that none has been assigned yet, so the wrapped value is skipped:
    // after 4294967295 comes 1.
    if (id == 0) id = g_lastChainId.fetch_add(1) + 1;
    return id;
}

// ---------------------------------------------------------------- [SECTION] Playlist

namespace AU::SoundEngine::DynamicSequence {

Playlist::Playlist() {
    m_items.SetPool(g_DefaultPoolId);
}

Playlist::~Playlist() {
    RemoveAll();
}

AURESULT Playlist::Enqueue(AuUniqueID audioNodeID, int32_t msDelay, void* pCustomInfo) {
    PlaylistItem* item = m_items.AddLast(4);
    if (item == nullptr) return AU_InsufficientMemory;
    item->audioNodeID = audioNodeID;
    item->msDelay = msDelay;
    item->pCustomInfo = pCustomInfo;
    return AU_Success;
}

// An index past the end is ignored. PlaylistItem has no destructor, so the sources must be
// released before the record is dropped.
void Playlist::Remove(uint32_t index) {
    if (index >= m_items.Length()) return;
    if (m_items[index].externalSources != nullptr) m_items[index].externalSources->Release();
    m_items.RemoveAt(index);
}

void Playlist::RemoveAll() {
    for (PlaylistItem& item : m_items) {
        if (item.externalSources != nullptr) item.externalSources->Release();
    }
    m_items.RemoveAll();
}

AURESULT Playlist::SetExternalSources(uint32_t index, uint32_t count,
                                      const AuExternalSourceInfo* sources) {
    if (index >= m_items.Length()) return AU_InvalidParameter;
    PlaylistItem& item = m_items[index];
    if (item.externalSources != nullptr) item.externalSources->Release();
    // Cleared before the copy is made, so that a failed Create leaves null and not a pointer to
    // sources already given up.
    item.externalSources = nullptr;
    if (count == 0) return AU_Success;
    item.externalSources = AuExternalSourceArray::Create(count, sources);
    return item.externalSources != nullptr ? AU_Success : AU_InsufficientMemory;
}

// ---------------------------------------------------------------- [SECTION] Game calls

AuPlayingID Open(AuGameObjectID object, uint32_t callbackFlags, AuCallbackFunc callback,
                 void* cookie, DynamicSequenceType type) {
    if (g_pIndex == nullptr || g_pPlayingMgr == nullptr || g_pAudioMgr == nullptr) return 0;
    AuPlayingID playingId = AuNewPlayingID();
    auto* sequence = AuNew<CAuDynamicSequence>(g_DefaultPoolId, playingId, type);
    if (sequence == nullptr) return 0;
    sequence->AddRef();  // the open sequence's own, given up when it closes
    // From here on FindSequence can find the sequence under its playing id.
    g_pIndex->Insert(sequence);
    AuPostingData posting;
    posting.gameObject = object;
    posting.playingId = playingId;
    if (g_pPlayingMgr->AddPlayingID(posting, callback, cookie, callbackFlags, 0) !=
        AU_Success) {
        // No message exists yet, so the open sequence's own reference is the only one to give
        // back.
        sequence->Release();
        return 0;
    }
    // This second reference travels with the message, and ExecuteOpen drops it.
    sequence->AddRef();
    AuMsgOpenDynamicSequence message{};
    message.head.type = AuCmd_OpenDynamicSequence;
    // The object reaches the sequence only when this message runs; until then GetNextItem hands
    // out nothing.
    message.object = object;
    message.playingId = playingId;
    message.sequence = sequence;
    if (g_pAudioMgr->Enqueue(&message.head, sizeof(message)) != AU_Success) {
        // Undoes the steps above: first the playing id, then the message's reference and the open
        // sequence's own.
        g_pPlayingMgr->RemovePlayingID(playingId);
        sequence->Release();
        sequence->Release();
        return 0;
    }
    return playingId;
}

AURESULT Play(AuPlayingID id, int32_t fadeMs, uint32_t curve) {
    return QueueCommand(id, AuSequence_Play, fadeMs, curve);
}

AURESULT Pause(AuPlayingID id, int32_t fadeMs, uint32_t curve) {
    return QueueCommand(id, AuSequence_Pause, fadeMs, curve);
}

AURESULT Resume(AuPlayingID id, int32_t fadeMs, uint32_t curve) {
    return QueueCommand(id, AuSequence_Resume, fadeMs, curve);
}

AURESULT Stop(AuPlayingID id, int32_t fadeMs, uint32_t curve) {
    return QueueCommand(id, AuSequence_Stop, fadeMs, curve);
}

// The fade and curve have no effect here, since Execute passes neither on to Break.
AURESULT Break(AuPlayingID id) {
    return QueueCommand(id, AuSequence_Break, 0, 4);
}

AURESULT Close(AuPlayingID id) {
    return QueueCommand(id, AuSequence_Close, 0, 4, true);
}

// Returns with the lock held, so a playlist obtained here needs an UnlockPlaylist with the same
// id. Until that call the audio thread blocks in GetNextItem if it wants the next item. The
// lookup's reference is not kept: the pointer lasts only while other references hold the sequence.
Playlist* LockPlaylist(AuPlayingID id) {
    CAuDynamicSequence* sequence = FindSequence(id);
    if (sequence == nullptr) return nullptr;
    sequence->PlaylistLock().Lock();
    Playlist* playlist = &sequence->GetPlaylist();
    sequence->Release();
    return playlist;
}

AURESULT UnlockPlaylist(AuPlayingID id) {
    CAuDynamicSequence* sequence = FindSequence(id);
    if (sequence == nullptr) return AU_Fail;
    sequence->PlaylistLock().Unlock();
    // Only a sequence that ran dry has to be woken; a playing one reads the playlist itself when
    // its item ends. The result stays AU_Success even if this message cannot be queued.
    if (sequence->GetState() == CAuDynamicSequence::Waiting && g_pAudioMgr != nullptr) {
        // The message needs a reference of its own, because the lookup's is released below in
        // either case.
        sequence->AddRef();
        AuMsgDynamicSequenceCommand message{};
        message.head.type = AuCmd_DynamicSequenceCommand;
        message.command = AuSequence_PlaylistChanged;
        message.curve = 4;
        message.sequence = sequence;
        if (g_pAudioMgr->Enqueue(&message.head, sizeof(message)) != AU_Success) {
            sequence->Release();
        }
    }
    sequence->Release();
    return AU_Success;
}

}  // namespace AU::SoundEngine::DynamicSequence

// ---------------------------------------------------------------- [SECTION] Audio thread

CAuDynamicSequence::CAuDynamicSequence(AuPlayingID playingId, uint32_t type)
    : CAuIndexedObject(playingId, AuIdxDynamicSequence), m_type(type) {}

// Queued items are released by the playlist's own destructor. The previous and current items have
// left the list, so their sources are released here.
CAuDynamicSequence::~CAuDynamicSequence() {
    ClearItem(m_previous);
    ClearItem(m_current);
    if (m_gameObject != nullptr) m_gameObject->Release();
}

void CAuDynamicSequence::ClearItem(PlaylistItem& item) {
    if (item.externalSources != nullptr) item.externalSources->Release();
    // Zeroing the record keeps a second ClearItem from releasing the same sources again.
    item = PlaylistItem{};
}

void CAuDynamicSequence::SetGameObject(AuGameObjectID object) {
    m_gameObjectId = object;
    // The object is looked up once, and its reference is kept until the destructor.
    if (m_gameObject == nullptr && g_pRegistryMgr != nullptr) {
        m_gameObject = g_pRegistryMgr->GetObjAndAddref(object);
    }
}

// Does nothing while the sequence plays or is paused. Otherwise it tries items until one starts,
// and it reports success even when the playlist has nothing to play.
AURESULT CAuDynamicSequence::Start(int32_t fadeMs, uint32_t curve) {
    if (m_state == Playing || m_pauseCount != 0) return AU_Success;
    // Must come before GetNextItem, which hands out nothing in state Stopped and changes the state
    // to Waiting when the playlist is empty.
    m_state = Playing;
    for (;;) {
        int32_t delayMs = 0;
        void* customInfo = nullptr;
        AuUniqueID node = GetNextItem(delayMs, customInfo);
        if (node == 0) break;
        if (PlayItem(node, delayMs, fadeMs, curve) == AU_Success) break;
        // An item that cannot play is reported as ended, so the game still gets its custom info
        // back, and the next one is tried with the same fade.
        if (g_pPlayingMgr != nullptr) {
            g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(ID(), customInfo, node);
        }
    }
    return AU_Success;
}

// Moves the first playable item from the playlist into m_current. With node ids 0, 0, 7 queued,
// the game gets two end notices, 7 becomes current and the list is left empty.
AuUniqueID CAuDynamicSequence::GetNextItem(int32_t& delayMs, void*& customInfo) {
    if (m_gameObjectId == AU_INVALID_GAME_OBJECT) return 0;
    tov::ScopedLock hold(m_lock);
    if (m_state == Stopped) return 0;
    ClearItem(m_current);
    while (!m_playlist.IsEmpty()) {
        PlaylistItem item = m_playlist[0];
        if (item.audioNodeID == 0) {
            // A marker item: the game hears of it and nothing plays.
            m_playlist.Remove(0);
            // The playlist lock is still held during this notice. The local copy supplies the
            // custom info, as the list entry is already gone.
            if (g_pPlayingMgr != nullptr) {
                g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(ID(), item.pCustomInfo, 0);
            }
            continue;
        }
        m_current = item;
        // Remove releases whatever the entry still points to, so the pointer is cleared to move
        // the reference instead of losing it.
        m_playlist[0].externalSources = nullptr;  // the current item keeps it
        m_playlist.Remove(0);
        break;
    }
    if (m_current.audioNodeID == 0) {
        // Waiting, unlike Stopped, lets a later UnlockPlaylist start the sequence again.
        m_state = Waiting;
        return 0;
    }
    delayMs = m_current.msDelay;
    customInfo = m_current.pCustomInfo;
    return m_current.audioNodeID;
}

AuUniqueID CAuDynamicSequence::NextItem(int32_t& delayMs, void*& customInfo,
                                        AuExternalSourceArray*& sources) {
    ClearItem(m_previous);
    m_previous = m_current;
    // Overwritten rather than passed to ClearItem: the reference to the sources has just moved to
    // m_previous and must not be released.
    m_current = PlaylistItem{};
    AuUniqueID node = GetNextItem(delayMs, customInfo);
    // A borrowed pointer: the reference stays with m_current and is released when that item is
    // cleared.
    sources = node != 0 ? m_current.externalSources : nullptr;
    return node;
}

// A stopped sequence ignores the end of its item, which is how Stop and Break keep the rest of the
// playlist from playing. When the list runs dry, GetNextItem has already set the state to Waiting.
void CAuDynamicSequence::PlayNextItem() {
    if (m_state != Playing) return;
    for (;;) {
        int32_t delayMs = 0;
        void* customInfo = nullptr;
        AuExternalSourceArray* sources = nullptr;
        const AuUniqueID node = NextItem(delayMs, customInfo, sources);
        if (node == 0) return;
        // Items that follow another start without a fade; only Start passes one on.
        if (PlayItem(node, delayMs, 0, AuCurveInterpolation_Linear) == AU_Success) return;
        if (g_pPlayingMgr != nullptr)
            g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(ID(), customInfo, node);
    }
}

// Builds a play request for one node under the sequence's object and playing id. The sources come
// from m_current, so the item must have been made current before this call.
AURESULT CAuDynamicSequence::PlayItem(AuUniqueID nodeId, int32_t delayMs, int32_t fadeMs,
                                      uint32_t curve) {
    if (m_gameObjectId == AU_INVALID_GAME_OBJECT) return AU_Fail;
    auto* node = static_cast<CAuAudioNode*>(
        g_pIndex != nullptr ? g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, nodeId) : nullptr);
    if (node == nullptr) return AU_IDNotFound;
    AuActionPlayRequest request;
    request.gameObject = m_gameObjectId;
    request.playingID = ID();
    request.fadeInMs = fadeMs;
    request.fadeInCurve = curve;
    request.externalSources = m_current.externalSources;
    // The item's instance plays the next one when it ends.
    request.continuous = true;
    request.dynamicSequence = this;
    // Whole samples per millisecond first, as the item's delay always was.
    const uint32_t delay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0u;
    // The division drops the remainder: at 44100 Hz a millisecond counts as 44 samples, so a delay
    // of 10 ms is 440 samples, not 441. A negative delay has become 0.
    request.startOffset = delay * (CAuLowerEngine::GetSampleRate() / 1000);
    if (m_type == AU::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate) {
        // The id is made for the first item and reused by the next ones, which ties them into one
        // chain until Stop or Break resets it.
        if (m_chainId == 0) m_chainId = AuNewChainID();
        request.chainId = m_chainId;
    }
    AuNodePlayer player = AuGetNodePlayer();
    AURESULT result = player != nullptr ? player(*node, request) : AU_Fail;
    node->Release();
    return result;
}

// The previous item is included because it may still sound after the next one was chosen. An id of
// 0 marks an empty slot, and a node that is no longer in the index is skipped.
void CAuDynamicSequence::ActOnItemNodes(uint32_t kind, int32_t fadeMs, uint32_t curve) {
    for (AuUniqueID id : {m_current.audioNodeID, m_previous.audioNodeID}) {
        if (id == 0 || g_pIndex == nullptr) continue;
        auto* node = static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
        if (node == nullptr) continue;
        if (kind == AuActionStop) (void)node->StopNode(m_gameObjectId, fadeMs, curve, ID());
        if (kind == AuActionPause) (void)node->PauseNode(m_gameObjectId, fadeMs, curve, ID());
        if (kind == AuActionResume) (void)node->ResumeNode(m_gameObjectId, fadeMs, curve, ID());
        node->Release();
    }
}

// Items still in the playlist stay there, so a later Play goes on with the next one.
void CAuDynamicSequence::Stop(int32_t fadeMs, uint32_t curve) {
    m_chainId = 0;
    // Set before the nodes are stopped, so that an item ending because of it finds the state
    // Stopped in PlayNextItem.
    m_state = Stopped;
    m_pauseCount = 0;
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPendingActionsOfPlayingId(ID());
    ActOnItemNodes(AuActionStop, fadeMs, curve);
    // Comes last, as ActOnItemNodes needs the current node id.
    ClearItem(m_current);
}

// Ends the sequence without cutting off what sounds: no node is stopped, and the previous item is
// told to play to its end. When the sequence is waiting or stopped, only the chain id is reset.
void CAuDynamicSequence::Break() {
    m_chainId = 0;
    if (m_state != Playing) return;
    m_state = Stopped;
    m_pauseCount = 0;
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPendingActionsOfPlayingId(ID());
    if (m_previous.audioNodeID == 0 || g_pIndex == nullptr) return;
    auto* node = static_cast<CAuAudioNode*>(
        g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, m_previous.audioNodeID));
    if (node == nullptr) return;
    (void)node->PlayToEnd(m_gameObjectId, m_previous.audioNodeID, ID());
    node->Release();
}

void CAuDynamicSequence::Pause(int32_t fadeMs, uint32_t curve) {
    if (m_state == Stopped) return;
    // Pauses nest and only the first acts on the nodes. After two pauses, the first resume only
    // lowers the count to 1 and the second lets playback go on.
    if (++m_pauseCount != 1) return;
    if (g_pPendingActions != nullptr) g_pPendingActions->PausePendingActionsOfPlayingId(ID());
    ActOnItemNodes(AuActionPause, fadeMs, curve);
}

void CAuDynamicSequence::Resume(int32_t fadeMs, uint32_t curve) {
    if (m_pauseCount == 0) return;
    if (--m_pauseCount != 0) return;
    // Covers a sequence that was paused while waiting: items added meanwhile could not start, as
    // Start refuses while the count is above 0. The count has just reached 0, so it works now.
    if (m_state != Playing) (void)Start(fadeMs, curve);
    if (g_pPendingActions != nullptr) g_pPendingActions->ResumePausedActionsOfPlayingId(ID());
    ActOnItemNodes(AuActionResume, fadeMs, curve);
}

// Keeps the sequence's state in step with an action on its object, or on every object when the
// record names none. No node is stopped, paused or resumed from here.
void CAuDynamicSequence::OnObjectAction(const AuActionRecord& record) {
    if (record.gameObject != AU_INVALID_GAME_OBJECT && record.gameObject != m_gameObjectId) {
        return;
    }
    switch (record.kind) {
        case AuActionStop:
            m_state = Stopped;
            m_pauseCount = 0;
            // Only the id is cleared; the item's sources stay referenced until a later ClearItem.
            m_current.audioNodeID = 0;
            break;
        case AuActionPause:
            // Counted like the sequence's own pauses, so the two kinds add up and each needs its
            // resume.
            if (m_state != Stopped) ++m_pauseCount;
            break;
        case AuActionResume:
            if (m_pauseCount == 0) break;
            if (--m_pauseCount == 0 && m_state != Playing) (void)Start(0, 4);
            break;
        default:
            break;
    }
}

void CAuDynamicSequence::Execute(uint32_t command, int32_t fadeMs, uint32_t curve) {
    switch (command) {
        case AuSequence_Play:
            (void)Start(fadeMs, curve);
            break;
        case AuSequence_Pause:
            Pause(fadeMs, curve);
            break;
        case AuSequence_Resume:
            Resume(fadeMs, curve);
            break;
        case AuSequence_Stop:
            Stop(fadeMs, curve);
            break;
        case AuSequence_Break:
            Break();
            break;
        case AuSequence_Close:
            // What still plays goes on; the playing id ends with it.
            if (g_pPlayingMgr != nullptr) g_pPlayingMgr->DecrementPendingCount(ID());
            // Gives up the reference Open took. The object survives this line because the message
            // being executed still holds its own.
            Release();
            break;
        case AuSequence_PlaylistChanged: {
            bool hasItems = false;
            {
                // The lock covers only the look at the list and is free again before Start, whose
                // GetNextItem takes it.
                tov::ScopedLock hold(m_lock);
                hasItems = !m_playlist.IsEmpty();
            }
            // The state is tested again because other commands may have run since UnlockPlaylist
            // posted this one. A second message for the same change finds the sequence playing and
            // does nothing.
            if (m_state == Waiting && hasItems) (void)Start(0, 4);
            break;
        }
        default:
            break;
    }
}

void AuDynamicSequencesOnObjectAction(const AuActionRecord& record) {
    if (g_pIndex == nullptr) return;
    AuArray<CAuIndexedObject*> sequences;
    sequences.SetPool(g_DefaultPoolId);
    (void)g_pIndex->Collect(AuIdxDynamicSequence, sequences);
    for (CAuIndexedObject* object : sequences) {
        static_cast<CAuDynamicSequence*>(object)->OnObjectAction(record);
        // Each collected sequence carries a reference, which keeps it alive during its call and is
        // dropped here.
        object->Release();
    }
}

namespace {

void ExecuteOpen(const AuCommandMsg* head) {
    // The cast relies on head being the first member of the message.
    const auto* message = reinterpret_cast<const AuMsgOpenDynamicSequence*>(head);
    message->sequence->SetGameObject(message->object);
    message->sequence->Release();
}

void ReleaseMessageSequence(const AuCommandMsg* head) {
    reinterpret_cast<const AuMsgOpenDynamicSequence*>(head)->sequence->Release();
}

// Runs the operation before dropping the message's reference, which may be the last one after a
// close.
void ExecuteCommand(const AuCommandMsg* head) {
    const auto* message = reinterpret_cast<const AuMsgDynamicSequenceCommand*>(head);
    message->sequence->Execute(message->command, message->fadeMs, message->curve);
    message->sequence->Release();
}

// Used for a command that is dropped without running. A close then gives up two references, the
// open sequence's and the message's; other commands give up one.
void ReleaseCommand(const AuCommandMsg* head) {
    const auto* message = reinterpret_cast<const AuMsgDynamicSequenceCommand*>(head);
    // A close that never ran still gives up the open sequence.
    if (message->command == AuSequence_Close) message->sequence->Release();
    message->sequence->Release();
}

}  // namespace

void AuInstallDynamicSequenceHandlers() {
    // Both handlers of a type release the message's reference, so exactly one of them may run for
    // a message.
    CAuAudioMgr::SetCommandHandler(AuCmd_OpenDynamicSequence, ExecuteOpen,
                                   ReleaseMessageSequence);
    CAuAudioMgr::SetCommandHandler(AuCmd_DynamicSequenceCommand, ExecuteCommand, ReleaseCommand);
    AuSetDynamicSequenceHook(AuDynamicSequencesOnObjectAction);
}
