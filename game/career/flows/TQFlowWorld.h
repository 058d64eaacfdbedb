// What the two menu flows ask of the running game: the music service's
// clock, entity list and menu registry, the flat models and spawned
// entities, properties and behaviours of other entities by id, the
// animation actors, the Flash movie and the pending rewards.
//
// The session installs its world with TQSetFlowWorld; without one the
// flows find nothing (no entity resolves, the clock stands at 0). Tests
// install fakes. Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONArray.h"
#include "tov/Math/Point3.h"
#include "tov/Strings/utf8string.h"

// The sequence id that names no sequence.
constexpr int32_t kTQNoSequence = -2;

class ITQFlowWorld {
public:
    virtual ~ITQFlowWorld() = default;

    // ---- The music service.
    // The music service's clock, seconds.
    virtual double GetTime() { return 0.0; }
    // Listed entities get their Update behaviour every frame.
    virtual void AddEntityToList(uint64_t /*entity*/) {}
    virtual void RemoveEntityFromList(uint64_t /*entity*/) {}
    // The menu registry entity's "Menus" (associative EntityRef).
    virtual bool HasMenuRegistry() { return false; }
    // False without a registry entity or when the write was refused.
    virtual bool SetMenuEntry(const tov::utf8string& /*name*/, uint64_t /*entity*/) {
        return false;
    }
    // 0 when the name is not there or the read failed.
    virtual uint64_t GetMenuEntry(const tov::utf8string& /*name*/) { return 0; }
    virtual void RemoveMenuEntry(const tov::utf8string& /*name*/) {}
    // Starts loading the flat model when it is not loaded.
    virtual void ResolveFlatModel(const tov::utf8string& /*model*/) {}
    virtual bool HasFlatModel(const tov::utf8string& /*model*/) { return false; }
    // An entity of the model with its KfmAsset set to the URN, added to the
    // entity manager; 0 when none could be made.
    virtual uint64_t SpawnModelEntity(const tov::utf8string& /*model*/,
                                      const tov::utf8string& /*kfmAsset*/) {
        return 0;
    }
    // Gives a spawned entity back to the music service.
    virtual void DespawnEntity(uint64_t /*entity*/) {}
    virtual void SetEntityShown(uint64_t /*entity*/, bool /*shown*/) {}

    // ---- Entities by id. A resolved entity is held (one reference) until
    // released; 0 never resolves.
    virtual bool AcquireEntity(uint64_t /*entity*/) { return false; }
    virtual void ReleaseEntity(uint64_t /*entity*/) {}
    // The entity is there now.
    virtual bool EntityExists(uint64_t /*entity*/) { return false; }
    // An immediate behaviour with the entity's own flat-model id and an
    // empty argument stream.
    virtual bool CallBehavior(uint64_t /*entity*/, uint32_t /*behavior*/) { return false; }
    virtual bool GetBool(uint64_t /*entity*/, uint32_t /*property*/, bool& /*out*/) {
        return false;
    }
    virtual bool SetBool(uint64_t /*entity*/, uint32_t /*property*/, bool /*value*/) {
        return false;
    }
    virtual bool GetPoint3(uint64_t /*entity*/, uint32_t /*property*/, tov::Point3& /*out*/) {
        return false;
    }
    virtual bool SetPoint3(uint64_t /*entity*/, uint32_t /*property*/,
                           const tov::Point3& /*value*/) {
        return false;
    }
    virtual bool GetString(uint64_t /*entity*/, uint32_t /*property*/, tov::utf8string& /*out*/) {
        return false;
    }
    virtual bool GetUInt32(uint64_t /*entity*/, uint32_t /*property*/, uint32_t& /*out*/) {
        return false;
    }

    // ---- Animation actors.
    virtual bool HasActor(uint64_t /*entity*/) { return false; }
    // kTQNoSequence for a name the actor does not know, or no actor.
    virtual int32_t GetSequenceID(uint64_t /*entity*/, const tov::utf8string& /*name*/) {
        return kTQNoSequence;
    }
    virtual void ResetActor(uint64_t /*entity*/) {}
    virtual void StartSequence(uint64_t /*entity*/, int32_t /*sequence*/, float /*weight*/) {}
    virtual bool IsSequenceDone(uint64_t /*entity*/, int32_t /*sequence*/) { return true; }
    // The actor still targets the sequence.
    virtual bool ActorTargets(uint64_t /*entity*/, int32_t /*sequence*/) { return false; }
    virtual void ResetAnimation(uint64_t /*entity*/) {}

    // ---- Flash and rewards.
    virtual bool InvokeActionscript(uint64_t /*movie*/, const char* /*function*/,
                                    const char* /*argument*/) {
        return false;
    }
    virtual JSONArrayPtr GetPendingRewards() { return nullptr; }
    virtual bool HasPendingRewards() { return false; }
    virtual void HideMenu(const tov::utf8string& /*name*/) {}

    // A uniform draw in 0..32767.
    virtual int32_t Random() { return 0; }
    // One line of the flows' log (a state, a shot, a dropped reward).
    virtual void Log(const char* /*line*/) {}
};

// The world in use: a do-nothing one until the session (or a test) sets its
// own; the giver takes it back (null) before it goes.
ITQFlowWorld& TQFlowWorld();
void TQSetFlowWorld(ITQFlowWorld* world);
