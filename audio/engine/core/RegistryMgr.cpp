// Registered game objects and their commands.
//
// [SECTION] Objects    one game object's record and its end
// [SECTION] Registry   the table, setters and queries
// [SECTION] Commands   handlers of the registry's command types
#include "audio/engine/core/RegistryMgr.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

CAuRegistryMgr* g_pRegistryMgr = nullptr;

namespace {

const AuRegistryObjectGoneHooks* g_objectGoneHooks = nullptr;

uint8_t ShareToByte(float value) {
    // Values outside 0..1 are held at its ends rather than wrapped.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(value * 255.0f);
}

}  // namespace

// ---------------------------------------------------------------- [SECTION] Objects

CAuRegisteredObj::CAuRegisteredObj(AuGameObjectID id) : m_id(id) {
    m_modifiedNodes.SetPool(g_DefaultPoolId);
    m_perNode.SetPool(g_DefaultPoolId);
}

CAuRegisteredObj::~CAuRegisteredObj() {
    if (m_positions != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_positions);
}

void CAuRegisteredObj::Release() {
    if (--m_refCount > 0) return;
    const AuRegistryObjectGoneHooks* hooks = g_objectGoneHooks;
    if (hooks != nullptr && hooks->nodeDropsObject != nullptr) {
        for (AuUniqueID node : m_modifiedNodes) hooks->nodeDropsObject(node, this);
    }
    if (hooks != nullptr && hooks->parametersDropObject != nullptr)
        hooks->parametersDropObject(this);
    AuDelete(g_DefaultPoolId, this);
}

int32_t CAuRegisteredObj::PositionListener() const {
    const uint8_t listener = m_positionFlags >> 3;
    return listener == 31 ? -1 : listener;
}

float CAuRegisteredObj::Obstruction(uint32_t listener) const {
    return listener < AU_MAX_LISTENERS ? m_obstruction[listener] / 255.0f : 0.0f;
}

float CAuRegisteredObj::Occlusion(uint32_t listener) const {
    return listener < AU_MAX_LISTENERS ? m_occlusion[listener] / 255.0f : 0.0f;
}

AURESULT CAuRegisteredObj::AddModifiedNode(AuUniqueID node) {
    for (AuUniqueID known : m_modifiedNodes) {
        if (known == node) return AU_Success;
    }
    AuUniqueID* slot = m_modifiedNodes.AddLast(4);
    if (slot == nullptr) return AU_Fail;
    *slot = node;
    return AU_Success;
}

// ---------------------------------------------------------------- [SECTION] Registry

void CAuRegistryMgr::SetObjectGoneHooks(const AuRegistryObjectGoneHooks* hooks) {
    g_objectGoneHooks = hooks;
}

namespace {
void RegisterRegistryCommands();
}

AURESULT CAuRegistryMgr::Init() {
    m_modifiedNodes.SetPool(g_DefaultPoolId);
    if (!m_modifiedNodes.Reserve(8)) return AU_InsufficientMemory;
    CAuRegisteredObj* global = RegisterObject(0);
    if (global == nullptr) return AU_InsufficientMemory;
    const AuSoundPosition origin{};
    if (SetObjectPosition(0, &origin, 1, MultiPositionType_SingleSource, 0) != AU_Success ||
        global->m_positionCount != 1) {
        return AU_InsufficientMemory;
    }
    RegisterRegistryCommands();
    return AU_Success;
}

void CAuRegistryMgr::Term() {
    UnregisterAll();
    UnregisterObject(0);
    m_modifiedNodes.Term();
}

CAuRegistryMgr::Entry* CAuRegistryMgr::Find(AuGameObjectID id) const {
    for (Entry* entry = m_buckets[id % kBuckets]; entry != nullptr; entry = entry->next) {
        if (entry->id == id) return entry;
    }
    return nullptr;
}

void CAuRegistryMgr::Unlink(Entry* entry) {
    for (Entry** link = &m_buckets[entry->id % kBuckets]; *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            --m_count;
            return;
        }
    }
}

CAuRegisteredObj* CAuRegistryMgr::RegisterObject(AuGameObjectID id) {
    if (Entry* entry = Find(id)) return entry->object;
    auto* object = AuNew<CAuRegisteredObj>(g_DefaultPoolId, id);
    if (object == nullptr) return nullptr;
    auto* entry = AuNew<Entry>(g_DefaultPoolId);
    if (entry == nullptr) {
        AuDelete(g_DefaultPoolId, object);
        return nullptr;
    }
    entry->id = id;
    entry->object = object;
    entry->next = m_buckets[id % kBuckets];
    m_buckets[id % kBuckets] = entry;
    ++m_count;
    return object;
}

CAuRegisteredObj* CAuRegistryMgr::GetObjAndAddref(AuGameObjectID id) {
    Entry* entry = Find(id);
    if (entry == nullptr) return nullptr;
    entry->object->AddRef();
    return entry->object;
}

void CAuRegistryMgr::UnregisterObject(AuGameObjectID id) {
    Entry* entry = Find(id);
    if (entry == nullptr) return;
    Unlink(entry);
    CAuRegisteredObj* object = entry->object;
    AuDelete(g_DefaultPoolId, entry);
    object->Release();
}

void CAuRegistryMgr::UnregisterAll() {
    for (Entry*& bucket : m_buckets) {
        Entry** link = &bucket;
        while (*link != nullptr) {
            Entry* entry = *link;
            if (entry->id == 0) {
                link = &entry->next;
                continue;
            }
            *link = entry->next;
            --m_count;
            CAuRegisteredObj* object = entry->object;
            AuDelete(g_DefaultPoolId, entry);
            object->Release();
        }
    }
}

AURESULT CAuRegistryMgr::SetObjectPosition(AuGameObjectID id, const AuSoundPosition* positions,
                                           uint16_t count, MultiPositionType type,
                                           int32_t listener) {
    Entry* entry = Find(id);
    if (entry == nullptr) return AU_Fail;
    CAuRegisteredObj& object = *entry->object;
    if (count != object.m_positionCount || object.m_positions == nullptr) {
        if (object.m_positions != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, object.m_positions);
        object.m_positions = count == 0 ? nullptr
                                        : static_cast<AuSoundPosition*>(AU::MemoryMgr::Malloc(
                                              g_DefaultPoolId, sizeof(AuSoundPosition) * count));
        object.m_positionCount = object.m_positions != nullptr ? count : 0;
    }
    if (object.m_positions != nullptr)
        std::memcpy(object.m_positions, positions,
                    sizeof(AuSoundPosition) * object.m_positionCount);
    object.m_positionFlags = static_cast<uint8_t>((static_cast<uint32_t>(type) & 7) |
                                                  ((static_cast<uint32_t>(listener) & 31) << 3));
    return AU_Success;
}

AURESULT CAuRegistryMgr::SetActiveListeners(AuGameObjectID id, uint32_t mask) {
    Entry* entry = Find(id);
    if (entry == nullptr) return AU_Fail;
    entry->object->m_listenerMask = static_cast<uint8_t>(mask);
    return AU_Success;
}

AURESULT CAuRegistryMgr::SetDryLevel(AuGameObjectID id, float value) {
    Entry* entry = Find(id);
    if (entry == nullptr) return AU_Fail;
    entry->object->m_dryLevel = value;
    return AU_Success;
}

AURESULT CAuRegistryMgr::SetAttenuationScaling(AuGameObjectID id, float factor) {
    Entry* entry = Find(id);
    if (entry == nullptr) return AU_Fail;
    entry->object->m_attenuationScaling = factor;
    return AU_Success;
}

AURESULT CAuRegistryMgr::SetEnvironmentValues(AuGameObjectID id, const AuEnvironmentValue* values,
                                              uint32_t count) {
    if (count > AU_MAX_ENVIRONMENTS_PER_OBJECT) return AU_Fail;
    Entry* entry = Find(id);
    if (entry == nullptr) return AU_Fail;
    AuEnvironmentValue* kept = entry->object->m_environments;
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i].environmentId != 0 && values[i].controlValue > 0.0f) kept[used++] = values[i];
    }
    for (; used < AU_MAX_ENVIRONMENTS_PER_OBJECT; ++used) kept[used] = AuEnvironmentValue{};
    return AU_Success;
}

AURESULT CAuRegistryMgr::SetObstructionOcclusion(AuGameObjectID id, uint32_t listener,
                                                 float obstruction, float occlusion) {
    if (listener >= AU_MAX_LISTENERS) return AU_Fail;
    Entry* entry = Find(id);
    if (entry == nullptr) return AU_Fail;
    entry->object->m_obstruction[listener] = ShareToByte(obstruction);
    entry->object->m_occlusion[listener] = ShareToByte(occlusion);
    return AU_Success;
}

bool CAuRegistryMgr::IsObjectActive(AuGameObjectID id) {
    const Entry* entry = Find(id);
    return entry != nullptr && entry->object->RefCount() > 1;
}

AURESULT CAuRegistryMgr::GetActiveObjects(AuArray<AuGameObjectID>& ids) {
    for (const Entry* bucket : m_buckets) {
        for (const Entry* entry = bucket; entry != nullptr; entry = entry->next) {
            if (entry->object->RefCount() <= 1) continue;
            AuGameObjectID* slot = ids.AddLast(8);
            if (slot == nullptr) return AU_InsufficientMemory;
            *slot = entry->id;
        }
    }
    return AU_Success;
}

AURESULT CAuRegistryMgr::AddModifiedNode(AuUniqueID node) {
    for (AuUniqueID known : m_modifiedNodes) {
        if (known == node) return AU_Success;
    }
    AuUniqueID* slot = m_modifiedNodes.AddLast(8);
    if (slot == nullptr) return AU_Fail;
    *slot = node;
    return AU_Success;
}

namespace {

AURESULT AppendModifiedOnce(const AuArray<AuUniqueID>& from, AuArray<AuUniqueID>& nodes) {
    for (AuUniqueID node : from) {
        bool listed = false;
        for (AuUniqueID known : nodes) listed = listed || known == node;
        if (listed) continue;
        AuUniqueID* slot = nodes.AddLast(8);
        if (slot == nullptr) return AU_InsufficientMemory;
        *slot = node;
    }
    return AU_Success;
}

}  // namespace

AURESULT CAuRegistryMgr::GetModifiedNodes(AuGameObjectID object,
                                          AuArray<AuUniqueID>& nodes) const {
    if (object != AU_INVALID_GAME_OBJECT) {
        const Entry* entry = Find(object);
        return entry != nullptr ? AppendModifiedOnce(entry->object->m_modifiedNodes, nodes) : AU_Success;
    }
    AURESULT result = AppendModifiedOnce(m_modifiedNodes, nodes);
    for (const Entry* bucket : m_buckets) {
        for (const Entry* entry = bucket; entry != nullptr && result == AU_Success;
             entry = entry->next) {
            result = AppendModifiedOnce(entry->object->m_modifiedNodes, nodes);
        }
    }
    return result;
}

void CAuRegistryMgr::GetPerNodeRecord(const CAuRegisteredObj* object, AuUniqueID node,
                                      uint32_t& first, uint32_t& second) {
    first = 0;
    second = 0;
    if (object == nullptr) return;
    for (const CAuRegisteredObj::PerNodeRecord& record : object->m_perNode) {
        if (record.node == node) {
            first = record.first;
            second = record.second;
            return;
        }
    }
}

AURESULT CAuRegistryMgr::SetPerNodeRecord(CAuRegisteredObj* object, AuUniqueID node, uint32_t first,
                                          uint32_t second) {
    if (object == nullptr) return AU_Fail;
    for (CAuRegisteredObj::PerNodeRecord& record : object->m_perNode) {
        if (record.node == node) {
            record.first = first;
            record.second = second;
            return AU_Success;
        }
    }
    CAuRegisteredObj::PerNodeRecord* record = object->m_perNode.AddLast(4);
    if (record == nullptr) return AU_Fail;
    *record = CAuRegisteredObj::PerNodeRecord{node, first, second};
    return AU_Success;
}

void CAuRegistryMgr::RemovePerNodeRecords(AuUniqueID node, CAuRegisteredObj* object) {
    auto removeFrom = [node](CAuRegisteredObj& target) {
        for (uint32_t i = 0; i < target.m_perNode.Length(); ++i) {
            if (target.m_perNode[i].node == node) {
                target.m_perNode.RemoveAt(i);
                return;
            }
        }
    };
    if (object != nullptr) {
        removeFrom(*object);
        return;
    }
    for (Entry* bucket : m_buckets) {
        for (Entry* entry = bucket; entry != nullptr; entry = entry->next)
            removeFrom(*entry->object);
    }
}

// ---------------------------------------------------------------- [SECTION] Commands

namespace {

void ExecuteRegisterObject(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgRegisterObject>(message);
    if (g_pRegistryMgr != nullptr) g_pRegistryMgr->RegisterObject(copy.object);
}

void ExecuteUnregisterObject(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgObject>(message);
    if (g_pRegistryMgr == nullptr) return;
    if (copy.object == AU_INVALID_GAME_OBJECT)
        g_pRegistryMgr->UnregisterAll();
    else
        g_pRegistryMgr->UnregisterObject(copy.object);
}

void ExecuteSetPosition(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgSetPosition>(message);
    if (g_pRegistryMgr != nullptr) {
        g_pRegistryMgr->SetObjectPosition(copy.object, &copy.position, 1,
                                          MultiPositionType_SingleSource, copy.listener);
    }
}

void ExecuteSetMultiplePositions(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgMultiplePositions>(message);
    if (g_pRegistryMgr == nullptr) return;
    // The positions follow the head at a multiple of 4, which is all floats ask.
    const auto* positions = reinterpret_cast<const AuSoundPosition*>(
        reinterpret_cast<const uint8_t*>(message) + sizeof(copy));
    g_pRegistryMgr->SetObjectPosition(copy.object, positions, copy.count,
                                      static_cast<MultiPositionType>(copy.type), -1);
}

void ExecuteSetActiveListeners(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgObjectValue>(message);
    if (g_pRegistryMgr != nullptr) g_pRegistryMgr->SetActiveListeners(copy.object, copy.value);
}

void ExecuteSetEnvironmentValues(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgEnvironmentValues>(message);
    if (g_pRegistryMgr != nullptr)
        g_pRegistryMgr->SetEnvironmentValues(copy.object, copy.values, copy.count);
}

void ExecuteSetDryLevel(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgObjectFloat>(message);
    if (g_pRegistryMgr != nullptr) g_pRegistryMgr->SetDryLevel(copy.object, copy.value);
}

void ExecuteObstructionOcclusion(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgObstructionOcclusion>(message);
    if (g_pRegistryMgr != nullptr) {
        g_pRegistryMgr->SetObstructionOcclusion(copy.object, copy.listener, copy.obstruction,
                                                copy.occlusion);
    }
}

void ExecuteAttenuationScaling(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgObjectFloat>(message);
    if (g_pRegistryMgr != nullptr) g_pRegistryMgr->SetAttenuationScaling(copy.object, copy.value);
}

void RegisterRegistryCommands() {
    CAuAudioMgr::SetCommandHandler(AuCmd_RegisterGameObject, ExecuteRegisterObject, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_UnregisterGameObject, ExecuteUnregisterObject, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetPosition, ExecuteSetPosition, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetActiveListeners, ExecuteSetActiveListeners, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetEnvironmentValues, ExecuteSetEnvironmentValues,
                                   nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetDryLevel, ExecuteSetDryLevel, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_ObstructionOcclusion, ExecuteObstructionOcclusion,
                                   nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_AttenuationScaling, ExecuteAttenuationScaling, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetMultiplePositions, ExecuteSetMultiplePositions,
                                   nullptr);
}

}  // namespace
