// Leaf nodes hand actions and notifications to their own instances; sounds
// read their bank items.
#include "audio/engine/objects/Sound.h"

#include <algorithm>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/ContinuousPlayback.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

// Every pass over a leaf's instances is filtered here, and both criteria must hold.
// AU_INVALID_GAME_OBJECT and playing id 0 are wildcards: object 7 with id 0 selects all instances
// of object 7, while the invalid object with id 0 selects the whole list. Callers that have no
// playing id to test pass 0.
bool Matches(const CAuPlaybackInstance* instance, AuGameObjectID gameObject,
             AuPlayingID playingID) {
    return (gameObject == AU_INVALID_GAME_OBJECT || instance->GameObjectID() == gameObject) &&
           (playingID == 0 || instance->PlayingID() == playingID);
}

// A linear search by game object, not by instance, so one listed object shields all of its
// instances. A null list means that nothing is excepted.
bool Excepted(const CAuPlaybackInstance* instance, const AuArray<AuGameObjectID>* exceptions) {
    if (exceptions == nullptr) return false;
    for (AuGameObjectID each : *exceptions) {
        if (each == instance->GameObjectID()) return true;
    }
    return false;
}

// Walks the instances; the function may take the current one out of the list.
template <class Function>
void ForEach(CAuPlaybackInstance* first, Function function) {
    for (CAuPlaybackInstance* instance = first; instance != nullptr;) {
        // The successor is read before the call because RemoveInstance clears nextOfNode; reading
        // it afterwards would end the walk at the first instance that leaves the list. Only the
        // current instance may go: if the function unlinked the successor as well, the walk would
        // carry on from a stale pointer.
        CAuPlaybackInstance* next = instance->nextOfNode;
        function(instance);
        instance = next;
    }
}

}  // namespace

//===-- leaf node ----------------------------------------------------------===//

CAuLeafNode::CAuLeafNode(AuUniqueID id) : CAuActorNode(id) {}

uint16_t CAuLeafNode::EffectiveLoopCount() const {
    // The sum is formed in 32 bits, so adding the offset can't wrap the 16-bit count. With a count
    // of 3, an offset of 2 gives 5 plays, while an offset of -5 gives -2, which the clamp below
    // raises to 1.
    const int32_t count = m_loopCount + DrawLoopOffset();
    // An offset that would take a finite loop to 0 (forever) or below keeps
    // one play.
    if (m_loopCount == 0) return 0;
    return static_cast<uint16_t>(std::max(count, 1));
}

// Links at the head in constant time and overwrites nextOfNode, so the instance must not be in a
// list already. Adding the current head a second time would make it point to itself, and ForEach
// would never end.
void CAuLeafNode::AddInstance(CAuPlaybackInstance* instance) {
    instance->nextOfNode = m_pInstances;
    m_pInstances = instance;
}

// Walks the links rather than the instances, so taking out the head needs no special case: the
// link being rewritten is then m_pInstances itself. An instance that isn't in the list leaves
// everything unchanged.
void CAuLeafNode::RemoveInstance(CAuPlaybackInstance* instance) {
    for (CAuPlaybackInstance** link = &m_pInstances; *link != nullptr;
         link = &(*link)->nextOfNode) {
        if (*link == instance) {
            *link = instance->nextOfNode;
            instance->nextOfNode = nullptr;
            return;
        }
    }
}

CAuPlaybackInstance* CAuLeafNode::CreateInstance(const AuInstanceCreateInfo& info) {
    // A play with a continuation needs the continuous kind of instance, which has its own factory;
    // other plays get the plain one from the default pool.
    if (info.continuation != nullptr) return AuCreateContinuousInstance(info);
    return AuNew<CAuPlaybackInstance>(g_DefaultPoolId, info);
}

// Applies stop, pause or resume to the instances that match both the object and the playing id of
// the record, each with the record's fade time and curve. Other kinds fall through to the default
// and do nothing; break and seek are routed elsewhere by ExecuteOnInstances.
void CAuLeafNode::ActOnInstances(const AuActionRecord& record) {
    const auto curve = static_cast<AuCurveInterpolation>(record.transitionCurve);
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (!Matches(instance, record.gameObject, record.playingID)) return;
        switch (record.kind) {
            case AuActionStop:
                instance->StopWithFade(record.transitionTime, curve, false);
                return;
            case AuActionPause:
                instance->PauseWithFade(record.transitionTime, curve);
                return;
            case AuActionResume:
                instance->ResumeWithFade(record.transitionTime, curve, record.flag);
                return;
            default:
                return;
        }
    });
}

// The object comes from the parameter and not from the record, whereas the playing id is still the
// record's.
void CAuLeafNode::Seek(const AuActionRecord& record, AuGameObjectID gameObject) {
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (!Matches(instance, gameObject, record.playingID)) return;
        if (record.seekRelative) {
            // A relative value is a fraction of the whole, so 1.3 becomes 1.0 and -0.2 becomes 0.
            instance->SeekByPercent(std::clamp(record.seekValue, 0.0f, 1.0f), record.snapToMarker);
        } else {
            // An absolute value is floored at 0 and then loses its fraction in the cast: 1500.7
            // seeks to 1500.
            instance->SeekByTime(static_cast<int32_t>(std::max(record.seekValue, 0.0f)),
                                 record.snapToMarker);
        }
    });
}

void CAuLeafNode::NotifyInstances(const AuNotificationRecord& record) {
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        // Notifications carry no playing id into the filter, so every play of the object is
        // reached unless the object is in the exception list.
        if (!Matches(instance, record.gameObject, 0) || Excepted(instance, record.exceptions)) {
            return;
        }
        instance->ParamNotification(record);
    });
}

// The target node is looked up at the first matching instance and then shared by the rest. With no
// match there is no lookup, and the call succeeds even if nodeId names no node. A failed lookup
// sets the result, which makes the remaining instances be skipped.
AURESULT CAuLeafNode::PlayInstancesToEnd(AuGameObjectID gameObject, AuUniqueID nodeId,
                                         AuPlayingID playingID) {
    CAuAudioNode* target = nullptr;
    AURESULT result = AU_Success;
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (!Matches(instance, gameObject, playingID) || result != AU_Success) return;
        if (target == nullptr) {
            target = static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, nodeId));
            if (target == nullptr) {
                result = AU_Fail;
                return;
            }
        }
        instance->PlayToEnd(target);
    });
    // Balances the single reference taken by GetPtrAndAddRef. It is dropped only after the walk,
    // so the node stays alive through every PlayToEnd call.
    if (target != nullptr) target->Release();
    return result;
}

void CAuLeafNode::ModifyInstances(float ratio, AuGameObjectID gameObject, const AuModifierKey& key,
                                  bool perObject) {
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (Matches(instance, gameObject, 0)) instance->ModifierNotification(ratio, key, perObject);
    });
}

void CAuLeafNode::PositionInstances(float value, uint32_t kind, AuGameObjectID gameObject,
                                    const AuArray<AuGameObjectID>* exceptions) {
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (Matches(instance, gameObject, 0) && !Excepted(instance, exceptions)) {
            instance->PositioningNotification(value, kind);
        }
    });
}

void CAuLeafNode::VisitInstances(AuInstanceFunction function, AuGameObjectID gameObject,
                                 void* userData) {
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (Matches(instance, gameObject, 0)) function(instance, userData);
    });
}

void CAuLeafNode::RecalcInstances() {
    ForEach(m_pInstances, [](CAuPlaybackInstance* instance) { instance->Recalc(); });
}

void CAuLeafNode::BypassInstances(uint32_t bits, uint32_t mask, AuGameObjectID gameObject,
                                  const AuArray<AuGameObjectID>* exceptions) {
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) {
        if (Matches(instance, gameObject, 0) && !Excepted(instance, exceptions))
            instance->BypassFx(bits, mask);
    });
}

void CAuLeafNode::UpdateInstancesFx(uint32_t slot) {
    // The result of each update is dropped on purpose, so a failure in one instance doesn't keep
    // the others from being updated.
    ForEach(m_pInstances, [&](CAuPlaybackInstance* instance) { (void)instance->UpdateFx(slot); });
}

AURESULT CAuLeafNode::ExecuteOnInstances(AuActionRecord& record, bool seekable) {
    // Must come before the test for an empty list, since state transitions are handled even when
    // the leaf has no instance playing. The argument is true for a pause only; any other kind
    // passes false.
    if (record.alsoStateTransitions) PauseTransitions(record.kind == AuActionPause);
    if (FirstInstance() == nullptr) return AU_Success;
    switch (record.kind) {
        case AuActionBreak:
            return PlayToEnd(record.gameObject, record.targetID, record.playingID);
        case AuActionSeek:
            // A leaf that can't seek still reports success, so the action isn't treated as failed
            // because of it.
            if (seekable) Seek(record, record.gameObject);
            return AU_Success;
        default:
            ActOnInstances(record);
            return AU_Success;
    }
}

AURESULT CAuLeafNode::ExecuteOnInstancesExcept(AuActionRecord& record, bool seekable) {
    // Transitions aren't tied to one object, so they are touched only when the record addresses
    // all objects. As in ExecuteOnInstances, this happens before the early return for an empty
    // list.
    if (record.gameObject == AU_INVALID_GAME_OBJECT) {
        PauseTransitions(record.kind == AuActionPause);
    }
    if (FirstInstance() == nullptr) return AU_Success;
    switch (record.kind) {
        case AuActionBreak:
            // Break only reaches instances named by the action itself.
            return AU_Success;
        case AuActionSeek:
            if (seekable) Seek(record, record.gameObject);
            return AU_Success;
        default:
            ActOnInstances(record);
            return AU_Success;
    }
}

// Reads six bytes into locals first, so a short item leaves the old loop count and range in place.
AURESULT CAuLeafNode::ReadLoopBlock(AuItemCursor& cursor) {
    int16_t loopCount = 1;
    uint16_t loopMinimum = 0;
    uint16_t loopMaximum = 0;
    if (!cursor.Read(loopCount) || !cursor.Read(loopMinimum) || !cursor.Read(loopMaximum)) {
        return AU_BankReadShort;
    }
    m_loopCount = loopCount;
    // The range is read unsigned but holds signed offsets: a stored 0xFFFE becomes -2, which lets
    // a draw shorten the loop count.
    SetLoopRange(static_cast<int16_t>(loopMinimum), static_cast<int16_t>(loopMaximum));
    return AU_Success;
}

//===-- sound --------------------------------------------------------------===//

CAuSound* CAuSound::Create(AuUniqueID id) {
    auto* sound = AuNew<CAuSound>(g_DefaultPoolId, id);
    if (sound == nullptr) return nullptr;
    // Takes the reference that the caller receives, before the sound becomes reachable through the
    // index.
    sound->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(sound);
    return sound;
}

AURESULT CAuSound::ExecuteAction(AuActionRecord& record) {
    return ExecuteOnInstances(record, true);
}

AURESULT CAuSound::ExecuteActionExcept(AuActionRecord& record) {
    return ExecuteOnInstancesExcept(record, true);
}

// The source description block of a sound item.
AURESULT AuReadSourceDescription(AuItemCursor& cursor, AuSourceDescription& source) {
    // Clearing first matters because some fields aren't read for every kind; they must come out as
    // 0 and not keep values from an earlier use.
    source = AuSourceDescription{};
    uint32_t streamType = 0;
    uint8_t flags = 0;
    if (!cursor.Read(source.pluginId) || !cursor.Read(streamType) ||
        !cursor.Read(source.sourceId) || !cursor.Read(source.fileId)) {
        return AU_BankReadShort;
    }
    // Stream type 1 has no offset and size in the item, so the next byte is already the flags. The
    // size then stays 0, and CAuSourceDescriptor::PrepareData succeeds at once for such a source.
    if (streamType != 1 &&
        (!cursor.Read(source.inMemoryOffset) || !cursor.Read(source.inMemorySize))) {
        return AU_BankReadShort;
    }
    if (!cursor.Read(flags)) return AU_BankReadShort;
    source.streamType = streamType;
    source.isLanguageSpecific = (flags & 1) != 0;
    // The low four bits of the plug-in id give its kind, which decides both what is accepted here
    // and how AuDescribeSource maps the block.
    const uint32_t pluginType = source.pluginId & 0xF;
    if (pluginType == 1 && streamType > 2) return AU_Fail;
    if (pluginType != 0 && pluginType != 1 && pluginType != 2 && pluginType != 5) return AU_Fail;
    if (pluginType == 2 || pluginType == 5) {
        uint32_t size = 0;
        // Kinds 2 and 5 carry a block of their own with its size in front. It is stepped over
        // rather than read, because the node's base block follows directly and would otherwise be
        // parsed from the wrong place.
        if (!cursor.Read(size) || !cursor.Skip(size)) return AU_BankReadShort;
    }
    return AU_Success;
}

// The voice's view of the item's source block: a source plug-in, a
// streamed (or prefetched) file, or media of the bank in memory.
void AuDescribeSource(const AuSourceDescription& source, CAuSourceDescriptor& descriptor) {
    const uint32_t pluginType = source.pluginId & 0xF;
    if (pluginType == 2 || pluginType == 5) {
        // Only the source id is passed on; the descriptor keeps no file, offset or size for a
        // plug-in.
        descriptor.SetPlugin(source.sourceId);
        return;
    }
    // Only codecs say where their media lie; other kinds keep type 0.
    uint32_t flags = source.isLanguageSpecific ? CAuSourceDescriptor::kOpenFlag : 0;
    if (pluginType == 1) {
        const AuSourceType type = source.streamType == 0 ? AuSourceType_Memory : AuSourceType_File;
        // A language-specific codec source with stream type 2 gives 1 for the open flag, 4 for the
        // file type shifted by two and 2 for the prefetch bit, so 7. One in memory without the
        // language flag gives 3 shifted by two, which is 12.
        flags |= static_cast<uint32_t>(type) << CAuSourceDescriptor::kTypeShift;
        if (source.streamType == 2) flags |= CAuSourceDescriptor::kPrefetch;
    }
    descriptor.SetMedia(static_cast<AuPluginID>(source.pluginId), source.sourceId, source.fileId,
                        source.inMemoryOffset, source.inMemorySize, flags);
}

// m_source and m_descriptor describe the same source in two forms, so both are set together here;
// changing one alone would let Source() and the voices disagree.
void CAuSound::SetSource(const AuSourceDescription& source) {
    m_source = source;
    AuDescribeSource(m_source, m_descriptor);
}

CAuPlaybackInstance* CAuSound::CreateInstance(const AuInstanceCreateInfo& info) {
    CAuPlaybackInstance* instance = CAuLeafNode::CreateInstance(info);
    // The instance is given the address of the sound's own descriptor, so the sound must outlive
    // the instance's use of it. Null from the base call is passed on to the caller.
    if (instance != nullptr) instance->SetSourceDescriptor(&m_descriptor);
    return instance;
}

AURESULT CAuSound::SetInitialValues(AuItemCursor& cursor, bool alreadyExists, bool feedbackData) {
    AuUniqueID id = 0;
    // The id is read only to move the cursor past it; the value isn't used.
    if (!cursor.Read(id)) return AU_BankReadShort;
    AuSourceDescription source;
    AURESULT result = AuReadSourceDescription(cursor, source);
    if (result != AU_Success) return result;
    result = SetNodeBaseParams(cursor, alreadyExists, false, feedbackData);
    if (result != AU_Success) return result;
    // The source is applied only once the base block has been read too, so a failure in either
    // block leaves the previous source in place.
    SetSource(source);
    // The loop block is left unread for a sound that already exists, which therefore keeps its
    // current loop count and range.
    if (alreadyExists) return AU_Success;
    return ReadLoopBlock(cursor);
}

namespace {

AURESULT ReadSoundItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                       bool existing) {
    AuItemCursor cursor(body, size);
    // The cast is unchecked: the object must be a CAuSound, as the creator registered beside this
    // function makes it.
    return static_cast<CAuSound*>(object)->SetInitialValues(cursor, existing, AuLoadingBankHasMotion());
}

}  // namespace

void AuInstallSoundReader() {
    // Static because the bank manager is given its address, which has to stay valid after this
    // function returns.
    static const AuBankItemReader reader{
        AuIdxAudioNode, [](AuUniqueID id) -> CAuIndexedObject* { return CAuSound::Create(id); },
        ReadSoundItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_Sound, &reader);
}
