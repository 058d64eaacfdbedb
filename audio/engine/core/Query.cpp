// The query calls: each one reads the audio thread's data under the global
// lock, holding a reference on the game object it reads so that the object
// cannot go while it is read.
#include "audio/engine/core/Query.h"

#include <algorithm>

#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/AudioNode.h"

namespace {

// Runs `read` on the registered object under the global lock; AU_IDNotFound
// when the id is not registered, AU_Fail when no engine runs.
template <typename Read>
AURESULT QueryRegisteredObject(AuGameObjectID id, Read read) {
    // The lock covers the lookup, the read and the release. `read` has to come back by returning,
    // because the reference is dropped by a plain call after it and not by a guard object.
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pRegistryMgr == nullptr) return AU_Fail;
    CAuRegisteredObj* object = g_pRegistryMgr->GetObjAndAddref(id);
    if (object == nullptr) return AU_IDNotFound;
    // The result is kept in a local so that the reference can be dropped first. `read` must copy
    // out what it needs, since the object may go once it is released.
    const AURESULT result = read(*object);
    object->Release();
    return result;
}

}  // namespace

namespace AU::SoundEngine::Query {

AURESULT GetListenerPosition(uint32_t listener, AuListenerPosition& position) {
    tov::ScopedLock guard(AuGlobalLock());
    return CAuListener::GetPosition(listener, position);
}

AURESULT GetListenerSpatialization(uint32_t listener, bool& spatialized,
                                   AuSpeakerVolumes& volumes) {
    tov::ScopedLock guard(AuGlobalLock());
    return CAuListener::GetSpatialization(listener, spatialized, volumes);
}

AURESULT GetState(AuUniqueID group, AuUniqueID& state) {
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pStateMgr == nullptr) return AU_Fail;
    // AU_Success here only means that a state manager exists. A caller tells an unknown group by
    // the 0 written to `state`, not by the return code.
    state = g_pStateMgr->GetState(group);
    return AU_Success;
}

// A group named by a hash of 0 is simply not known: no check of its own.
AURESULT GetState(const char* group, AuUniqueID& state) {
    // The conditional yields an id, so this picks the id overload, which takes the lock. The name
    // is hashed before that, outside the lock.
    return GetState(group != nullptr ? GetIDFromString(group) : 0, state);
}
AURESULT GetState(const wchar_t* group, AuUniqueID& state) {
    return GetState(group != nullptr ? GetIDFromString(group) : 0, state);
}

AURESULT GetSwitch(AuUniqueID group, AuGameObjectID object, AuUniqueID& value) {
    return QueryRegisteredObject(object, [&](CAuRegisteredObj& registered) {
        // The registry and the parameter manager are separate globals, so finding the object does
        // not prove that this one exists.
        if (g_pRTPCMgr == nullptr) return AU_Fail;
        value = g_pRTPCMgr->GetSwitch(group, registered.ID());
        return AU_Success;
    });
}

template <typename Char>
AURESULT GetSwitchByName(const Char* group, AuGameObjectID object, AuUniqueID& value) {
    const AuUniqueID id = group != nullptr ? GetIDFromString(group) : 0;
    // Unlike GetState, a null name or a hash of 0 ends here, before the lock and the registry.
    // Such a name therefore answers AU_IDNotFound even when no engine runs.
    if (id == 0) return AU_IDNotFound;
    return GetSwitch(id, object, value);
}
AURESULT GetSwitch(const char* group, AuGameObjectID object, AuUniqueID& value) {
    return GetSwitchByName(group, object, value);
}
AURESULT GetSwitch(const wchar_t* group, AuGameObjectID object, AuUniqueID& value) {
    return GetSwitchByName(group, object, value);
}

AURESULT GetRTPCValue(AuUniqueID rtpc, AuGameObjectID object, float& value,
                      RTPCValue_type& type) {
    // Written out instead of going through QueryRegisteredObject, because an unregistered object
    // is no error here and must still get an answer.
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pRTPCMgr == nullptr) return AU_Fail;
    // A request of type Default or Unavailable skips the stored values and goes straight to the
    // default below.
    if (type == RTPCValue_Global || type == RTPCValue_GameObject) {
        // An unregistered object has no values of its own: it reads the global one.
        AuGameObjectID asked = AU_INVALID_GAME_OBJECT;
        CAuRegisteredObj* registered = nullptr;
        if (type == RTPCValue_GameObject && g_pRegistryMgr != nullptr)
            registered = g_pRegistryMgr->GetObjAndAddref(object);
        // Without a registered object `asked` stays at the invalid id, which the manager reads as
        // the global value.
        if (registered != nullptr) asked = registered->ID();
        bool objectSpecific = false;
        const bool found = g_pRTPCMgr->GetRTPCValue(rtpc, asked, value, objectSpecific);
        // Released ahead of the test on `found`, so the early return and the fall through to the
        // default both leave the reference balanced.
        if (registered != nullptr) registered->Release();
        if (found) {
            // The type reports the real source. With only a global value of 5 stored, a request
            // for the object's own value (2) gives 5 and comes back as type 1.
            type = objectSpecific ? RTPCValue_GameObject : RTPCValue_Global;
            return AU_Success;
        }
    }
    // Reached when neither the object nor the global scope holds a value. An unknown parameter
    // gives value 0 and type 3 but still AU_Success, so callers have to look at the type.
    bool known = false;
    value = g_pRTPCMgr->GetDefaultValue(rtpc, known);
    type = known ? RTPCValue_Default : RTPCValue_Unavailable;
    return AU_Success;
}

template <typename Char>
AURESULT GetRTPCValueByName(const Char* rtpc, AuGameObjectID object, float& value,
                            RTPCValue_type& type) {
    const AuUniqueID id = rtpc != nullptr ? GetIDFromString(rtpc) : 0;
    if (id == 0) return AU_IDNotFound;
    return GetRTPCValue(id, object, value, type);
}
AURESULT GetRTPCValue(const char* rtpc, AuGameObjectID object, float& value,
                      RTPCValue_type& type) {
    return GetRTPCValueByName(rtpc, object, value, type);
}
AURESULT GetRTPCValue(const wchar_t* rtpc, AuGameObjectID object, float& value,
                      RTPCValue_type& type) {
    return GetRTPCValueByName(rtpc, object, value, type);
}

AURESULT GetPosition(AuGameObjectID object, AuSoundPosition& position) {
    return QueryRegisteredObject(object, [&](CAuRegisteredObj& registered) {
        // Only the first position is reported, however many the object has. Both tests are needed
        // before element 0 may be read.
        if (registered.NumPositions() != 0 && registered.Positions() != nullptr) {
            position = registered.Positions()[0];
        } else {
            position = AuSoundPosition{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};
        }
        return AU_Success;
    });
}

AURESULT GetActiveListeners(AuGameObjectID object, uint32_t& mask) {
    return QueryRegisteredObject(object, [&](CAuRegisteredObj& registered) {
        mask = registered.ListenerMask();
        return AU_Success;
    });
}

AURESULT GetGameObjectEnvironmentsValues(AuGameObjectID object, AuEnvironmentValue* values,
                                         uint32_t& count) {
    // Tested before the lock and the lookup, so bad arguments are reported even for an object that
    // is not registered.
    if (count == 0 || values == nullptr) return AU_InvalidParameter;
    return QueryRegisteredObject(object, [&](CAuRegisteredObj& registered) {
        const AuEnvironmentValue* held = registered.EnvironmentValues();
        // The used slots are packed at the front: the list ends at the first environment id of 0,
        // or at the array's size when it is full.
        uint32_t inUse = 0;
        while (inUse < AU_MAX_ENVIRONMENTS_PER_OBJECT && held[inUse].environmentId != 0) ++inUse;
        // With 3 sends in use, a `count` of 2 copies 2 and answers AU_PartialSuccess. A `count` of
        // 8 copies 3, sets `count` to 3 and answers AU_Success.
        const uint32_t copied = std::min(count, inUse);
        std::copy(held, held + copied, values);
        count = copied;
        return copied < inUse ? AU_PartialSuccess : AU_Success;
    });
}

AURESULT GetGameObjectDryLevelValue(AuGameObjectID object, float& level) {
    return QueryRegisteredObject(object, [&](CAuRegisteredObj& registered) {
        level = registered.DryLevel();
        return AU_Success;
    });
}

AURESULT GetObjectObstructionAndOcclusion(AuGameObjectID object, uint32_t listener,
                                          float& obstruction, float& occlusion) {
    // The object keeps two bytes for each of its 8 listeners and nothing past them.
    if (listener >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    // The listener index is known to be in range by now, as both reads below need.
    return QueryRegisteredObject(object, [&](CAuRegisteredObj& registered) {
        obstruction = registered.Obstruction(listener);
        occlusion = registered.Occlusion(listener);
        return AU_Success;
    });
}

AURESULT GetEnvironmentVolumes(AuUniqueID environment, AuSpeakerVolumes& volumes) {
    tov::ScopedLock guard(AuGlobalLock());
    volumes = CAuEnvironmentsMgr::Get().GetEnvironmentVolumes(environment);
    return AU_Success;
}

AURESULT GetEnvironmentVolume(AuUniqueID environment, float& volume) {
    AuSpeakerVolumes volumes{};
    const AURESULT result = GetEnvironmentVolumes(environment, volumes);
    // The front left channel stands for the whole environment. The volumes start at zero, so there
    // is a defined value to read whatever the call returns.
    volume = volumes.frontLeft;
    return result;
}

AURESULT GetEnvironmentBypass(AuUniqueID environment, bool& bypassed) {
    tov::ScopedLock guard(AuGlobalLock());
    bypassed = CAuEnvironmentsMgr::Get().IsBypassed(environment);
    return AU_Success;
}

AURESULT GetActiveGameObjects(AuArray<AuGameObjectID>& objects) {
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pRegistryMgr == nullptr) return AU_Fail;
    return g_pRegistryMgr->GetActiveObjects(objects);
}

bool GetIsGameObjectActive(AuGameObjectID object) {
    tov::ScopedLock guard(AuGlobalLock());
    // With a plain bool for an answer, a missing engine looks the same as an object that plays
    // nothing.
    return g_pRegistryMgr != nullptr && g_pRegistryMgr->IsObjectActive(object);
}

AURESULT GetMaxRadius(AuArray<GameObjDst>& radii) {
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pRegistryMgr == nullptr) return AU_Fail;
    AuArray<AuGameObjectID> active;
    active.SetPool(g_DefaultPoolId);
    const AURESULT listed = g_pRegistryMgr->GetActiveObjects(active);
    // A failed listing returns before `radii` is touched.
    if (listed != AU_Success) return listed;
    for (AuGameObjectID id : active) {
        const float radius = CAuUpperEngine::GetMaxRadius(id);
        // A radius of exactly 0 is a valid answer and is kept; only negative ones are left out, so
        // the result can be shorter than the list of active objects.
        if (radius < 0.0f) continue;  // held by something that is not a sound
        // Results are appended, so entries the caller already had stay in front. When memory runs
        // out, those added so far stay too.
        GameObjDst* slot = radii.AddLast(8);
        if (slot == nullptr) return AU_InsufficientMemory;
        *slot = GameObjDst{id, radius};
    }
    return AU_Success;
}

float GetMaxRadius(AuGameObjectID object) {
    tov::ScopedLock guard(AuGlobalLock());
    return CAuUpperEngine::GetMaxRadius(object);
}

AURESULT QueryAudioObjectIDs(AuUniqueID event, uint32_t& count, AuObjectInfo* infos) {
    // A `count` of 0 may come with a null array, since that call only counts.
    if (count != 0 && infos == nullptr) return AU_InvalidParameter;
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pIndex == nullptr) return AU_Fail;
    // The cast relies on the index kind: the lookup is made among events only. It also takes a
    // reference, which the release below gives back.
    auto* found = static_cast<CAuEvent*>(g_pIndex->GetPtrAndAddRef(AuIdxEvent, event));
    if (found == nullptr) return AU_IDNotFound;
    const AURESULT result = AuListEventObjects(*found, count, infos, count);
    found->Release();
    return result;
}

template <typename Char>
AURESULT QueryAudioObjectIDsByName(const Char* event, uint32_t& count, AuObjectInfo* infos) {
    const AuUniqueID id = event != nullptr ? GetIDFromString(event) : 0;
    // Rejected before the lock, so an empty lookup never reaches the index.
    if (id == 0) return AU_IDNotFound;
    return QueryAudioObjectIDs(id, count, infos);
}
AURESULT QueryAudioObjectIDs(const char* event, uint32_t& count, AuObjectInfo* infos) {
    return QueryAudioObjectIDsByName(event, count, infos);
}
AURESULT QueryAudioObjectIDs(const wchar_t* event, uint32_t& count, AuObjectInfo* infos) {
    return QueryAudioObjectIDsByName(event, count, infos);
}

AURESULT GetPositioningInfo(AuUniqueID node, AuPositioningInfo& info) {
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pIndex == nullptr) return AU_Fail;
    return AuGetPositioningInfo(node, info);
}

}  // namespace AU::SoundEngine::Query
