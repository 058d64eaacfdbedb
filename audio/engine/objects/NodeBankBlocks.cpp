// The blocks every node's bank item is made of: parameters, effects,
// positioning, advanced settings, states, game parameters and feedback, and
// the tail that reads them in order. A block that runs past its item is
// refused with AU_BankReadShort before it is read past.
//
// Index
//   [property]  bus layouts, the tail, states, game parameters, feedback
//   [actor]     the actor layouts
//   [lookup]    positioning owner, pans and the positioning query
#include <cmath>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/ActorNode.h"

namespace {

// Turns the byte blocks of a bank item into node settings, and answers pan and positioning queries
// from the result. SetNodeBaseParams drives the reading: effects, links to bus and parent,
// priority, then the parameter, positioning, advanced, state, game parameter and feedback blocks.
// They share one cursor, so each block must leave it exactly where the next one starts.
// Three-dimensional positioning ends up in a CAuPositioningRecord, whose playlist entries point
// into its own vertex array, and queries climb the parents to find the node whose record counts.
// Nodes looked up by id come with a reference that the caller releases.
CAuAudioNode* FindBlockNode(AuUniqueID id) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
}

// Entries of an effect block: slot, effect id, shared flag, rendered flag.
struct FxEntry {
    uint8_t slot;
    AuUniqueID id;
    uint8_t shared;
    uint8_t rendered;
};

// Reads field by field because the bank packs the entry, while the struct may have padding between
// its members.
bool ReadFxEntry(AuItemCursor& cursor, FxEntry& entry) {
    return cursor.Read(entry.slot) && cursor.Read(entry.id) && cursor.Read(entry.shared) &&
           cursor.Read(entry.rendered);
}

// Packed sizes in the bank: an effect entry is three single bytes and a four-byte id. They must
// match what the readers consume, since the room checks multiply them by the entry count.
constexpr uint32_t kFxEntryBytes = 7;
constexpr uint32_t kPointBytes = 12;

}  // namespace

//===-- [property] --------------------------------------------------------===//

AURESULT CAuPropertyNode::SetInitialParams(AuItemCursor& cursor) {
    // Everything is read into locals first, so a short block leaves the node as it was.
    float volume = 0.0f;
    float lfe = 0.0f;
    float pitch = 0.0f;
    float lowPass = 0.0f;
    uint8_t killNewest = 0;
    uint8_t useVirtual = 0;
    uint16_t maximum = 0;
    uint8_t heldHere = 0;
    uint16_t channelMask = 0;
    uint8_t environment = 0;
    // The two skipped bytes are part of the layout; without the skip the environment flag would be
    // read from the wrong place.
    if (!cursor.Read(volume) || !cursor.Read(lfe) || !cursor.Read(pitch) || !cursor.Read(lowPass) ||
        !cursor.Read(killNewest) || !cursor.Read(useVirtual) || !cursor.Read(maximum) ||
        !cursor.Read(heldHere) || !cursor.Read(channelMask) || !cursor.Skip(2) ||
        !cursor.Read(environment)) {
        return AU_BankReadShort;
    }
    m_volume = ToTenths(volume);
    m_lfe = ToTenths(lfe);
    m_pitch = SaturateS16(pitch);
    m_lowPass = SaturateU8(lowPass);
    SetKillNewest(killNewest != 0);
    SetVirtualiseOverLimit(useVirtual != 0);
    m_maxInstances = maximum;
    SetLimitHeldHere(heldHere != 0);
    SetChannelMask(channelMask);
    SetEnvironmentBus(environment != 0);
    // Adds one bit and keeps the limit flags that are already set.
    SetLimitFlags(LimitFlags() | AuLimitApplyStates);
    return AU_Success;
}

AURESULT CAuPropertyNode::SetInitialFxParams(AuItemCursor& cursor, bool /*alreadyExists*/) {
    uint8_t count = 0;
    if (!cursor.Read(count)) return AU_BankReadShort;
    // With no effects the block ends after the count, except on an environment bus, which still
    // has a bypass byte to read.
    if (count == 0 && !IsEnvironmentBus()) return AU_Success;
    uint8_t bypass = 0;
    if (!cursor.Read(bypass)) return AU_BankReadShort;
    // One check covers all entries, 21 bytes for 3 effects, so the reads in the loop cannot fail.
    if (!cursor.Has(uint64_t{kFxEntryBytes} * count)) return AU_BankReadShort;
    if (IsEnvironmentBus()) CAuEnvironmentsMgr::Get().SetGlobalBypass((bypass & 0x11) != 0);
    for (uint8_t i = 0; i < count; ++i) {
        FxEntry entry{};
        (void)ReadFxEntry(cursor, entry);  // the room was checked above
        // An id of 0 marks an empty slot; its entry has been consumed all the same, so the cursor
        // stays in step.
        if (entry.id == 0) continue;
        AURESULT result = SetFx(entry.slot, entry.id, entry.shared != 0);
        if (result != AU_Success) return result;
    }
    // Comes after the loop, so an effect that fails to set leaves the node's bypass bits
    // untouched.
    SetBypassBits(bypass, 0x1F);
    return AU_Success;
}

AURESULT CAuPropertyNode::ReadStateBlock(AuItemCursor& cursor) {
    uint32_t groupCount = 0;
    if (!cursor.Read(groupCount)) return AU_BankReadShort;
    // Each group takes at least 9 bytes: refuse a count the item cannot hold
    // before reserving for it.
    if (!cursor.Has(uint64_t{9} * groupCount)) return AU_BankReadShort;
    // Adds to the present length because the node may already have groups, and the new ones come
    // on top.
    if (groupCount != 0 && !m_stateGroups.Reserve(m_stateGroups.Length() + groupCount)) {
        return AU_InsufficientMemory;
    }
    for (uint32_t i = 0; i < groupCount; ++i) {
        uint32_t group = 0;
        uint8_t syncKind = 0;
        uint16_t stateCount = 0;
        // Each state takes two 32-bit ids, so 3 states need 24 bytes. Checking them here lets the
        // inner loop ignore its read results.
        if (!cursor.Read(group) || !cursor.Read(syncKind) || !cursor.Read(stateCount) ||
            !cursor.Has(uint64_t{8} * stateCount)) {
            return AU_BankReadShort;
        }
        AuStateGroupEntry* entry = nullptr;
        AURESULT result = AddStateGroup(group, &entry);
        if (result != AU_Success) return result;
        entry->SetSyncKind(syncKind);
        for (uint16_t j = 0; j < stateCount; ++j) {
            uint32_t stateId = 0;
            uint32_t stateObjectId = 0;
            (void)cursor.Read(stateId);
            (void)cursor.Read(stateObjectId);
            // The item stores the state id before the object id, while AddState takes them the
            // other way round.
            result = AddState(*entry, stateObjectId, stateId);
            if (result != AU_Success) return result;
        }
    }
    return AU_Success;
}

AURESULT CAuPropertyNode::ReadRtpcBlock(AuItemCursor& cursor) {
    // Each entry is a header followed by its curve points. The header and the room for the points
    // are checked together, before anything is copied.
    uint16_t count = 0;
    if (!cursor.Read(count)) return AU_BankReadShort;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t rtpcId = 0;
        uint32_t paramId = 0;
        uint32_t curveId = 0;
        uint8_t scaling = 0;
        uint16_t pointCount = 0;
        if (!cursor.Read(rtpcId) || !cursor.Read(paramId) || !cursor.Read(curveId) ||
            !cursor.Read(scaling) || !cursor.Read(pointCount) ||
            !cursor.Has(uint64_t{kPointBytes} * pointCount)) {
            return AU_BankReadShort;
        }
        // The points may sit unaligned in the bank.
        AuCurvePoint* points = AuBankValue::CopyCurvePoints(cursor.Here(), pointCount);
        // A null copy is an error only if there were points to copy; an entry without points goes
        // on to SetRtpc.
        if (pointCount != 0 && points == nullptr) return AU_InsufficientMemory;
        (void)cursor.Skip(uint64_t{kPointBytes} * pointCount);
        AURESULT result = SetRtpc(rtpcId, paramId, curveId, scaling, points, pointCount);
        // The copy belongs to this loop and is freed whether or not SetRtpc succeeded.
        if (points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, points);
        // Only a lack of memory stops the block. After any other failure reading goes on with the
        // next entry, which works because the cursor is already past the points.
        if (result == AU_InsufficientMemory) return result;
    }
    return AU_Success;
}

AURESULT CAuPropertyNode::ReadFeedbackBlock(AuItemCursor& cursor) {
    uint32_t busId = 0;
    if (!cursor.Read(busId)) return AU_BankReadShort;
    // A bus id of 0 ends the block: no values follow it in the item.
    if (busId == 0) return AU_Success;
    float values[6];
    if (!cursor.Has(sizeof(values))) return AU_BankReadShort;
    // Made before the bus is touched, so running out of memory here leaves no half-made link.
    if (EnsureFeedback() == nullptr) return AU_InsufficientMemory;
    CAuAudioNode* bus = FindBlockNode(busId);
    if (bus == nullptr) return AU_Fail;
    AURESULT result = bus->AddChild(ID());
    // A feedback bus the node already has at this point is kept; the one from the item does not
    // replace it.
    if (result == AU_Success && FeedbackBus() == nullptr) SetFeedbackBus(bus);
    bus->Release();
    if (result != AU_Success) return result;
    // Six floats, 24 bytes, checked above: a volume with its two range ends, then a low-pass value
    // with its two.
    for (float& value : values) (void)cursor.Read(value);
    SetFeedbackVolumeAndRange(AuBankValue::Decibels(values[0]), AuBankValue::Decibels(values[1]),
                              AuBankValue::Decibels(values[2]));
    SetFeedbackLPFAndRange(AuBankValue::Percent(values[3]),
                           AuBankValue::PercentOffset(values[4]),
                           AuBankValue::PercentOffset(values[5]));
    return AU_Success;
}

AURESULT CAuPropertyNode::SetNodeBaseParams(AuItemCursor& cursor, bool alreadyExists, bool fxOnly,
                                            bool feedbackData) {
    // The order of reads below is the layout of the item, so a block cannot be moved or left out
    // without misreading all that follow. With fxOnly the cursor stops right after the effects.
    AURESULT result = SetInitialFxParams(cursor, alreadyExists);
    if (result != AU_Success || fxOnly) return result;

    uint32_t busId = 0;
    uint32_t parentId = 0;
    if (!cursor.Read(busId)) return AU_BankReadShort;
    if (busId != 0) {
        CAuAudioNode* bus = FindBlockNode(busId);
        // Unlike a missing parent below, a missing bus fails the item, so buses have to be loaded
        // before the nodes that name them.
        if (bus == nullptr) return AU_Fail;
        result = bus->AddChild(ID());
        bus->Release();
        if (result != AU_Success) return result;
    }
    if (!cursor.Read(parentId)) return AU_BankReadShort;
    if (parentId != 0) {
        // A parent from a bank not loaded yet links the child when it comes.
        if (CAuAudioNode* parent = FindBlockNode(parentId)) {
            result = parent->AddChild(ID());
            // Drops the reference from the lookup before the result is checked, so the failing
            // path does not leak it.
            parent->Release();
            if (result != AU_Success) return result;
        }
    }

    int8_t priority = 0;
    uint8_t overridePriority = 0;
    uint8_t distanceOffsetOn = 0;
    int8_t distanceOffset = 0;
    if (!cursor.Read(priority) || !cursor.Read(overridePriority) ||
        !cursor.Read(distanceOffsetOn) || !cursor.Read(distanceOffset)) {
        return AU_BankReadShort;
    }
    SetPriority(priority, distanceOffset);
    SetOverridePriority(overridePriority != 0);
    SetApplyDistanceOffset(distanceOffsetOn != 0);

    // The first failing block ends the reading. What earlier blocks have set stays in place, so
    // the caller must treat the node as partly filled.
    if ((result = SetInitialParams(cursor)) != AU_Success) return result;
    if ((result = SetPositioningParams(cursor)) != AU_Success) return result;
    if ((result = SetAdvancedSettingsParams(cursor)) != AU_Success) return result;
    if ((result = ReadStateBlock(cursor)) != AU_Success) return result;
    if ((result = ReadRtpcBlock(cursor)) != AU_Success) return result;
    // Without motion data in the bank the item has no feedback part, and reading one would eat
    // into whatever comes next.
    if (feedbackData) result = ReadFeedbackBlock(cursor);
    return result;
}

//===-- [actor] -----------------------------------------------------------===//

AURESULT CAuActorNode::SetInitialParams(AuItemCursor& cursor) {
    float values[12];
    // All 48 bytes must be there before any is read, so a short item changes nothing.
    if (!cursor.Has(sizeof(values))) return AU_BankReadShort;
    for (float& value : values) (void)cursor.Read(value);
    // Value, lowest and highest random offset of each: levels, pitch, low-pass
    // (whose offsets may lower it).
    for (uint32_t i = 0; i < 12; ++i) {
        // Three values to a kind: indices 0 to 2 are volume, 3 to 5 LFE, 6 to 8 pitch and 9 to 11
        // low-pass. Index 7, for example, is kind 2 and goes through Cents. Index 9 is the
        // low-pass value itself and takes Percent, while 10 and 11 are its offsets.
        const uint32_t kind = i / 3;
        values[i] = kind <= 1   ? AuBankValue::Decibels(values[i])
                    : kind == 2 ? AuBankValue::Cents(values[i])
                    : i == 9    ? AuBankValue::Percent(values[i])
                                : AuBankValue::PercentOffset(values[i]);
    }
    SetVolumeAndRange(values[0], values[1], values[2]);
    SetLFEAndRange(values[3], values[4], values[5]);
    SetPitchAndRange(values[6], values[7], values[8]);
    SetLPFAndRange(values[9], values[10], values[11]);
    SetLimitFlags(LimitFlags() | AuLimitApplyStates);
    return AU_Success;
}

// For a node that already exists, the block only refreshes the rendered flag of each listed slot.
// Its effects, override flag and bypass bits stay as they are, though the entries are still read
// to move the cursor past them.
AURESULT CAuActorNode::SetInitialFxParams(AuItemCursor& cursor, bool alreadyExists) {
    uint8_t override = 0;
    uint8_t count = 0;
    if (!cursor.Read(override) || !cursor.Read(count)) return AU_BankReadShort;
    if (!alreadyExists) SetOverrideFlag(kOverrideFx, override != 0);
    if (count == 0) return AU_Success;
    uint8_t bypass = 0;
    if (!cursor.Read(bypass) || !cursor.Has(uint64_t{kFxEntryBytes} * count)) {
        return AU_BankReadShort;
    }
    for (uint8_t i = 0; i < count; ++i) {
        FxEntry entry{};
        (void)ReadFxEntry(cursor, entry);
        // The slot comes straight from the item and is checked before either setter gets it.
        // Entries handled before a bad one keep their effect.
        if (entry.slot >= kNumFxSlots) return AU_InvalidParameter;
        AURESULT result = SetFxRendered(entry.slot, entry.rendered != 0);
        if (result != AU_Success) return result;
        // A rendered effect is recorded by its flag alone; no effect object is set for it.
        if (entry.rendered != 0 || entry.id == 0 || alreadyExists) continue;
        result = SetFx(entry.slot, entry.id, entry.shared != 0);
        if (result != AU_Success) return result;
    }
    if (!alreadyExists) SetBypassBits(bypass, 0x1F);
    return AU_Success;
}

AURESULT CAuActorNode::SetPositioningParams(AuItemCursor& cursor) {
    uint8_t override = 0;
    if (!cursor.Read(override)) return AU_BankReadShort;
    SetOverrideFlag(kOverridePositioning, override != 0);
    // Without the override the block is this single byte.
    if (override == 0) return AU_Success;

    uint32_t center = 0;
    float panX = 0.0f;
    float panY = 0.0f;
    uint8_t threeD = 0;
    if (!cursor.Read(center) || !cursor.Read(panX) || !cursor.Read(panY) || !cursor.Read(threeD)) {
        return AU_BankReadShort;
    }
    // Limits the percentage to 100, which also makes the narrowing to 16 bits below lossless.
    center = center < 100 ? center : 100;
    panX = AuBankValue::Pan(panX);
    panY = AuBankValue::Pan(panY);
    // A two-dimensional node needs just the pans, the centre and the panner flag, so this branch
    // creates no positioning record.
    if (threeD == 0) {
        uint8_t panner = 0;
        if (!cursor.Read(panner)) return AU_BankReadShort;
        m_centerPercent = static_cast<uint16_t>(center);
        m_panX = panX;
        m_panY = panY;
        m_pannerEnabled = panner > 0 ? 1 : 0;
        return AU_Success;
    }

    uint32_t kind = 0;
    uint32_t attenuation = 0;
    uint8_t spatialized = 0;
    if (!cursor.Read(kind) || !cursor.Read(attenuation) || !cursor.Read(spatialized)) {
        return AU_BankReadShort;
    }
    uint8_t updateEachFrame = 0;
    uint32_t pathMode = 0;
    uint8_t loop = 0;
    uint32_t transitionTime = 0;
    uint8_t pathFlag = 0;
    uint32_t vertexCount = 0;
    const uint8_t* vertices = nullptr;
    uint32_t itemCount = 0;
    const uint8_t* items = nullptr;
    if (kind == CAuPositioningRecord::GameDefined) {
        if (!cursor.Read(updateEachFrame)) return AU_BankReadShort;
    } else if (kind == CAuPositioningRecord::Path) {
        if (!cursor.Read(pathMode) || !cursor.Read(loop) || !cursor.Read(transitionTime) ||
            !cursor.Read(pathFlag) || !cursor.Read(vertexCount) ||
            !cursor.Has(uint64_t{sizeof(AuPathVertex)} * vertexCount)) {
            return AU_BankReadShort;
        }
        // Only pointers into the bank are kept for now; BuildPathPlayList copies the bytes later
        // in this call.
        vertices = cursor.Here();
        (void)cursor.Skip(uint64_t{sizeof(AuPathVertex)} * vertexCount);
        // Each playlist item has 8 bytes and then 8 bytes of random ranges.
        if (!cursor.Read(itemCount) || !cursor.Has(uint64_t{16} * itemCount)) {
            return AU_BankReadShort;
        }
        items = cursor.Here();
    }

    // By now the whole block is known to fit, so a short item never leaves a half-written record
    // or new pans. The cursor still stands at the playlist items and is moved past them at the
    // end.
    CAuPositioningRecord* record = EnsurePositioning();
    if (record == nullptr) return AU_InsufficientMemory;
    m_centerPercent = static_cast<uint16_t>(center);
    m_panX = panX;
    m_panY = panY;
    record->kind = kind;
    record->attenuationId = attenuation;
    auto setFlag = [record](uint8_t bit, bool on) {
        // Sets or clears just the given bit, so flags the block does not mention survive a second
        // read.
        record->flags = on ? (record->flags | bit) : (record->flags & ~bit);
    };
    setFlag(CAuPositioningRecord::Spatialized, spatialized != 0);
    if (kind == CAuPositioningRecord::GameDefined) {
        setFlag(CAuPositioningRecord::UpdateEachFrame, updateEachFrame != 0);
        return AU_Success;
    }
    if (kind != CAuPositioningRecord::Path) return AU_Success;
    record->pathMode = pathMode;
    setFlag(CAuPositioningRecord::PathLoop, loop != 0);
    // Must be stored before BuildPathPlayList, which writes this time into the last vertex of each
    // path.
    record->transitionTimeMs = transitionTime;
    setFlag(CAuPositioningRecord::PathFlag, pathFlag != 0);
    AURESULT result = record->BuildPathPlayList(vertices, vertexCount, items, itemCount);
    // A node without paths plays without path positioning.
    if (result == AU_InvalidParameter) result = AU_Success;
    // The items lie together and the ranges follow as a second run: with 3 items the ranges start
    // at byte 24 of 48. When the path was empty the playlist is empty too, and SetPathRanges reads
    // nothing.
    if (result == AU_Success) record->SetPathRanges(items + uint64_t{8} * itemCount, itemCount);
    (void)cursor.Skip(uint64_t{16} * itemCount);
    return result;
}

AURESULT CAuActorNode::SetAdvancedSettingsParams(AuItemCursor& cursor) {
    uint8_t behaviour = 0;
    uint8_t killNewest = 0;
    uint8_t useVirtual = 0;
    uint16_t maximum = 0;
    uint8_t allObjects = 0;
    uint8_t onReturn = 0;
    uint8_t heldHere = 0;
    uint8_t overrideVirtual = 0;
    if (!cursor.Read(behaviour) || !cursor.Read(killNewest) || !cursor.Read(useVirtual) ||
        !cursor.Read(maximum) || !cursor.Read(allObjects) || !cursor.Read(onReturn) ||
        !cursor.Read(heldHere) || !cursor.Read(overrideVirtual)) {
        return AU_BankReadShort;
    }
    m_virtualBehaviour = behaviour;
    SetKillNewest(killNewest != 0);
    SetVirtualiseOverLimit(useVirtual != 0);
    // Goes through the setter with no particular game object, where the bus layout writes its
    // maximum directly.
    SetMaxNumInstances(maximum, AU_INVALID_GAME_OBJECT, nullptr, false);
    // Taken after the setters above, so any flag bits they change are kept; an earlier copy would
    // write the old bits back.
    const uint8_t flags = LimitFlags();
    SetLimitFlags(allObjects != 0 ? (flags | AuLimitGlobal) : (flags & ~AuLimitGlobal));
    m_behaviourOnReturn = onReturn;
    SetLimitHeldHere(heldHere != 0);
    SetOverrideVirtualBehaviour(overrideVirtual != 0);
    return AU_Success;
}

//===-- [lookup] ----------------------------------------------------------===//

AURESULT CAuPositioningRecord::BuildPathPlayList(const uint8_t* vertexBytes, uint32_t vertexCount,
                                                 const uint8_t* itemBytes, uint32_t itemCount) {
    // Builds the paths anew from raw bytes. Any earlier path is dropped first, so after a failure
    // the record has no path rather than the old one. Empty input gives AU_InvalidParameter, which
    // the bank reader accepts as a node without paths.
    vertices.RemoveAll();
    playlist.RemoveAll();
    AURESULT result = AU_Success;
    if (vertexCount == 0 || itemCount == 0 || vertexBytes == nullptr || itemBytes == nullptr) {
        result = AU_InvalidParameter;
    } else if (!vertices.Reserve(vertexCount) || !playlist.Reserve(itemCount)) {
        result = AU_InsufficientMemory;
    } else {
        for (uint32_t i = 0; i < vertexCount; ++i) {
            std::memcpy(vertices.AddLast(), vertexBytes + uint64_t{i} * sizeof(AuPathVertex),
                        sizeof(AuPathVertex));
        }
        for (uint32_t i = 0; i < itemCount; ++i) {
            uint32_t first = 0;
            uint32_t count = 0;
            // Copied byte by byte because bank data may be unaligned for a 32-bit read.
            std::memcpy(&first, itemBytes + uint64_t{i} * 8, 4);
            std::memcpy(&count, itemBytes + uint64_t{i} * 8 + 4, 4);
            // Every vertex of a path must lie in the array, not only its
            // first: the path runs through all of them.
            if (first >= vertexCount || count > vertexCount - first) {
                result = AU_Fail;
                break;
            }
            *playlist.AddLast() =
                AuPathListItem{&vertices[first], static_cast<int32_t>(count), 0.0f, 0.0f};
        }
        // A bad item in the middle discards the items accepted before it as well.
        if (result != AU_Success) {
            vertices.RemoveAll();
            playlist.RemoveAll();
        }
    }
    // Puts the record's transition time into the new vertices, whose last durations still hold
    // what the bank had. After a failure the playlist is empty and nothing is written.
    SetTransitionTime(transitionTimeMs);
    return result;
}

// The time lives in the vertices, not just in the record: each path's last vertex carries it as
// its duration. A path of 3 vertices starting at vertex 2 has it written to vertex 4.
void CAuPositioningRecord::SetTransitionTime(uint32_t ms) {
    transitionTimeMs = ms;
    for (AuPathListItem& entry : playlist) {
        // A path without vertices has no last one; the index would be -1.
        if (entry.vertexCount < 1) continue;
        // Entries point into this record's own array, so the cast is ours.
        auto* last = const_cast<AuPathVertex*>(&entry.vertices[entry.vertexCount - 1]);
        last->durationMs = static_cast<int32_t>(ms);
    }
}

void CAuPositioningRecord::SetPathRanges(const uint8_t* rangeBytes, uint32_t count) {
    // The smaller of the two counts limits the loop, so neither the range bytes nor the playlist
    // is overrun.
    const uint32_t entries = count < playlist.Length() ? count : playlist.Length();
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t x = 0;
        uint32_t z = 0;
        std::memcpy(&x, rangeBytes + uint64_t{i} * 8, 4);
        std::memcpy(&z, rangeBytes + uint64_t{i} * 8 + 4, 4);
        // The bank values are read as whole numbers and converted to float, not reinterpreted as
        // float bits.
        playlist[i].rangeX = static_cast<float>(x);
        playlist[i].rangeY = static_cast<float>(z);
    }
}

AURESULT CAuPositioningRecord::CopyFrom(const CAuPositioningRecord& other) {
    // Copies the settings and paths but not savedPath, whose playedFlags buffer is freed by the
    // record that holds it. The arrays are emptied before other's are read, so other has to be a
    // different record.
    nodeId = other.nodeId;
    kind = other.kind;
    attenuationId = other.attenuationId;
    flags = other.flags;
    coneOutsideVolume = other.coneOutsideVolume;
    coneOutsideLowPass = other.coneOutsideLowPass;
    std::memcpy(emitter, other.emitter, sizeof(emitter));
    pathMode = other.pathMode;
    transitionTimeMs = other.transitionTimeMs;
    vertices.RemoveAll();
    playlist.RemoveAll();
    // Reserving first keeps the vertex array in place while the entries below take pointers into
    // it. On failure the plain settings are already copied and the paths are empty.
    if (!vertices.Reserve(other.vertices.Length()) || !playlist.Reserve(other.playlist.Length())) {
        return AU_InsufficientMemory;
    }
    for (const AuPathVertex& vertex : other.vertices) *vertices.AddLast() = vertex;
    // The copy's entries point into the copy's own vertices.
    for (const AuPathListItem& entry : other.playlist) {
        AuPathListItem* copy = playlist.AddLast();
        *copy = entry;
        // The distance from the start of the other array is carried over: an entry at other's
        // vertex 5 points at this record's vertex 5. A plain copy would point into memory the
        // other record owns.
        copy->vertices = vertices.begin() + (entry.vertices - other.vertices.begin());
    }
    return AU_Success;
}

void CAuPositioningRecord::FreePaths() {
    if (savedPath.playedFlags != nullptr)
        AU::MemoryMgr::Free(g_DefaultPoolId, savedPath.playedFlags);
    // Resetting the state clears the freed pointer, so a second call frees nothing.
    savedPath = AuPathState{};
    vertices.Term();
    playlist.Term();
}

CAuActorNode* CAuActorNode::PositioningOwner() {
    // Climbs until a node has a record or overrides its positioning. The override test matters for
    // two-dimensional nodes, which set the flag but may have no record. The climb also ends below
    // a parent that is no actor node, so the result is never null.
    CAuActorNode* node = this;
    while (node->m_pPositioning == nullptr && (node->OverrideFlags() & kOverridePositioning) == 0 &&
           node->Parent() != nullptr) {
        CAuPropertyNode* parent = node->Parent()->AsPropertyNode();
        CAuActorNode* actor = parent != nullptr ? parent->AsActorNode() : nullptr;
        if (actor == nullptr) break;
        node = actor;
    }
    return node;
}

AuPanAnswer CAuActorNode::GetPan(AuGameObjectID gameObject) {
    // Uses this node's own pans and record; it does not climb to the positioning owner.
    AuPanAnswer answer;
    answer.x = m_panX;
    answer.y = m_panY;
    answer.pannerEnabled = m_pannerEnabled != 0;
    const bool drivesX = HasRtpc(AuParamPanX);
    const bool drivesY = HasRtpc(AuParamPanY);
    // A driven pan replaces the stored one; the two are not added.
    if (drivesX) answer.x = RtpcValue(AuParamPanX, gameObject);
    if (drivesY) answer.y = RtpcValue(AuParamPanY, gameObject);
    answer.fromRtpc = drivesX || drivesY;
    if (!answer.fromRtpc || m_pPositioning == nullptr || g_pNodeAttenuations == nullptr) {
        return answer;
    }
    // Driven pans are fractions of the attenuation's largest distance.
    AuAttenuationSummary summary;
    if (!g_pNodeAttenuations->GetSummary(m_pPositioning->attenuationId, summary) ||
        !summary.hasDistanceCurve) {
        return answer;
    }
    // With a largest distance of 200 the scale is 2, so a driven pan of 50 becomes 100. Only
    // driven axes are scaled, and a stored pan on the other axis stays as it is.
    const float scale = summary.maxDistance * 0.01f;
    if (drivesX) answer.x *= scale;
    if (drivesY) answer.y *= scale;
    return answer;
}

AURESULT AuGetPositioningInfo(AuUniqueID nodeId, AuPositioningInfo& info) {
    info = AuPositioningInfo{};
    CAuAudioNode* node = FindBlockNode(nodeId);
    // An unknown id gives AU_IDNotFound, while a node that exists but is no actor node gives
    // AU_NotCompatible. In both cases info holds its defaults.
    if (node == nullptr) return AU_IDNotFound;
    CAuPropertyNode* property = node->AsPropertyNode();
    CAuActorNode* actor = property != nullptr ? property->AsActorNode() : nullptr;
    const AURESULT result = actor != nullptr ? actor->GetPositioningInfo(info) : AU_NotCompatible;
    // The reference must last until the query is done, as it keeps the node alive while its fields
    // are read.
    node->Release();
    return result;
}

AURESULT CAuActorNode::GetPositioningInfo(AuPositioningInfo& info) {
    // Also called directly, so it resets info itself. Everything below comes from the positioning
    // owner, which may be a parent.
    info = AuPositioningInfo{};
    CAuActorNode* owner = PositioningOwner();
    const CAuPositioningRecord* record = owner->m_pPositioning;
    // Whole percent to a fraction: 75 becomes 0.75.
    info.centerPercent = owner->m_centerPercent * 0.01f;
    if (record == nullptr) {
        info.positioningType = CAuPositioningRecord::TwoD;
        return AU_Success;
    }
    info.positioningType = record->kind;
    info.updateEachFrame = (record->flags & CAuPositioningRecord::UpdateEachFrame) != 0;
    info.spatialized = (record->flags & CAuPositioningRecord::Spatialized) != 0;
    AuAttenuationSummary summary;
    // Without a known attenuation the answer is still a success; hasAttenuation stays at its
    // default and tells the caller that the distance and cone fields were not filled.
    if (g_pNodeAttenuations == nullptr ||
        !g_pNodeAttenuations->GetSummary(record->attenuationId, summary)) {
        return AU_Success;
    }
    info.hasAttenuation = true;
    info.coneEnabled = summary.coneEnabled;
    if (summary.coneEnabled) {
        info.coneInsideAngle = summary.coneInsideAngle;
        info.coneOutsideAngle = summary.coneOutsideAngle;
        info.coneOutsideVolume = summary.coneOutsideVolume;
        info.coneLowPass = summary.coneLowPass;
    }
    // Each curve is optional, and values of a missing one keep their defaults.
    if (summary.hasDistanceCurve) {
        info.maxDistance = summary.maxDistance;
        info.volumeAtMaxDistance = summary.volumeAtMaxDistance;
    }
    if (summary.hasAuxCurve) info.auxAtMaxDistance = summary.auxAtMaxDistance;
    if (summary.hasLowPassCurve) info.lowPassAtMaxDistance = summary.lowPassAtMaxDistance;
    return AU_Success;
}
