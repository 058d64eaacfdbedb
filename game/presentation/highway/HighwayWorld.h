// What the note highway reaches of the game around it: the entities of the
// music service's pools with their properties, actor scenes and animations,
// the player's options, the guitar catalogue, the flat-model manager, the
// clip-fade effect and the frame clock. The highway parts ask only through
// this interface, so a session, a headless run or a test supplies it.
//
// Main thread only. Every read answers false (leaving the value alone) when
// the entity or the property is missing; entity ids of 0 name nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

class KyNode;
class TQBeatItem;
namespace tun {
class IAnimationService;
}

// The clip-fade effect of the venue: entities and effect slots faded in and
// out over a time, with pending fades cancelled.
class ITQClipFadeEffect {
public:
    virtual ~ITQClipFadeEffect() = default;
    virtual void FadeInEntity(tun::EntityID entity, float seconds) = 0;
    virtual void FadeOutEntity(tun::EntityID entity, float seconds) = 0;
    virtual void CancelEntityFadeIn(tun::EntityID entity) = 0;
    virtual void CancelEntityFadeOut(tun::EntityID entity) = 0;
    virtual void FadeInSlot(uint32_t slot, float seconds) = 0;
    virtual void FadeOutSlot(uint32_t slot, float seconds) = 0;
    virtual void CancelSlotFadeIn(uint32_t slot) = 0;
    virtual void CancelSlotFadeOut(uint32_t slot) = 0;
};

// One entry of the content database's "Guitars" record: its members that are
// texts, by name.
struct TQGuitarEntry {
    std::map<std::string, std::string> members;
    const std::string* Find(const char* name) const {
        auto found = members.find(name);
        return found == members.end() ? nullptr : &found->second;
    }
};

class ITQHighwayWorld {
public:
    virtual ~ITQHighwayWorld() = default;

    // ---- Entities.
    virtual bool Exists(tun::EntityID entity) = 0;
    // The entity's flat model contains the model (mixins included).
    virtual bool ContainsModel(tun::EntityID entity, uint32_t model) = 0;
    virtual uint32_t GetModelID(tun::EntityID entity) = 0;
    // The entity's flat model defines the property.
    virtual bool DefinesProperty(tun::EntityID entity, uint32_t property) = 0;
    virtual bool ReadBool(tun::EntityID entity, uint32_t property, bool& value) = 0;
    virtual bool ReadUInt16(tun::EntityID entity, uint32_t property, uint16_t& value) = 0;
    virtual bool ReadUInt32(tun::EntityID entity, uint32_t property, uint32_t& value) = 0;
    virtual bool ReadText(tun::EntityID entity, uint32_t property, std::string& value) = 0;
    virtual bool ReadAsset(tun::EntityID entity, uint32_t property, std::string& urn) = 0;
    virtual bool ReadPoint3(tun::EntityID entity, uint32_t property, tov::Point3& value) = 0;
    virtual bool ReadEntityRef(tun::EntityID entity, uint32_t property, tun::EntityID& value) = 0;
    virtual bool ReadKeyedEntityRef(tun::EntityID entity, uint32_t property, const std::string& key,
                                    tun::EntityID& value) = 0;
    // One entry of an associative Color property (r, g, b in the point).
    virtual bool ReadKeyedColor(tun::EntityID entity, uint32_t property, const std::string& key,
                                tov::Point3& value) = 0;
    virtual void WriteBool(tun::EntityID entity, uint32_t property, bool value) = 0;
    virtual void WritePoint3(tun::EntityID entity, uint32_t property, const tov::Point3& value) = 0;
    virtual void WriteAsset(tun::EntityID entity, uint32_t property, const std::string& urn) = 0;
    virtual bool ReadFloat32(tun::EntityID entity, uint32_t property, float& value) = 0;
    virtual bool ReadInt32(tun::EntityID entity, uint32_t property, int32_t& value) = 0;
    virtual void WriteFloat32(tun::EntityID entity, uint32_t property, float value) = 0;
    virtual void WriteInt32(tun::EntityID entity, uint32_t property, int32_t value) = 0;
    virtual void WriteText(tun::EntityID entity, uint32_t property, const std::string& value) = 0;
    // Back to the flat model's default.
    virtual void ResetProperty(tun::EntityID entity, uint32_t property) = 0;

    // The highway item of the entity's beat component; null without one.
    virtual TQBeatItem* GetBeatItem(tun::EntityID /*entity*/) { return nullptr; }
    // Spawned from the music service's per-model pool; 0 when none came.
    virtual tun::EntityID SpawnFromPool(uint32_t model) = 0;
    // Spawned by model name (a stand-in model for unknown names); 0 none.
    virtual tun::EntityID SpawnByModelName(const std::string& name) = 0;
    // Made by the flat-model manager's entity factory; 0 for an unknown model.
    virtual tun::EntityID CreateEntity(uint32_t model) = 0;
    // Back to the pool.
    virtual void Despawn(tun::EntityID entity) = 0;
    // The music service's show operation.
    virtual void SetShown(tun::EntityID entity, bool shown) = 0;
    // Out of and back into the rendered scene (the ghost strings).
    virtual void AttachToScene(tun::EntityID entity, bool attached) = 0;
    // The entity's own updates (animation, behaviours) stop and go on.
    virtual void SetUpdatesSuspended(tun::EntityID entity, bool suspended) = 0;
    // Only an entity whose component has no group and no lock takes it.
    virtual void SetSceneGroup(tun::EntityID entity, uint32_t group) = 0;
    virtual uint32_t GetDefaultHighwayGroup() = 0;
    virtual void AssignPlayerSceneGroup(tun::EntityID entity) = 0;
    // Calls an immediate behaviour with its argument bytes.
    virtual void CallImmediateBehavior(tun::EntityID entity, uint32_t behavior,
                                       const std::vector<uint8_t>& arguments) = 0;
    // The entity-change message of the marker flags, delivered at once.
    virtual bool HasMessageService() = 0;
    virtual void DeliverEntityChange(tun::EntityID entity) = 0;
    // The music service's root entity.
    virtual tun::EntityID GetRootEntity() = 0;
    // Calls an ActionScript function of the entity's Flash movie with one
    // string argument; false when the entity or its movie is missing (a
    // world without movies never takes a call).
    virtual bool InvokeActionscript(tun::EntityID /*entity*/, const char* /*function*/,
                                    const char* /*argument*/) {
        return false;
    }

    // ---- Actors: the scene root of the entity's actor (null without).
    virtual KyNode* GetActorRoot(tun::EntityID entity) = 0;
    virtual tun::IAnimationService* GetAnimation() = 0;
    // The pending end event of an active sequence, in the actor's time.
    virtual bool GetSequenceEnd(tun::EntityID entity, uint32_t sequence, double& endTime,
                                double& actorTime) = 0;

    // ---- Player options, by member name.
    virtual bool ReadOptionBool(int32_t player, const char* name, bool& value) = 0;
    virtual bool ReadOptionText(int32_t player, const char* name, std::string& value) = 0;
    virtual void WriteOptionBool(int32_t player, const char* name, bool value) = 0;
    virtual void WriteOptionText(int32_t player, const char* name, const std::string& value) = 0;
    // The high visual-quality flag (levels 4 and 8 set it).
    virtual bool IsHighVisualQuality() = 0;
    // The unlock rules: true while the unlock key is locked for the player.
    virtual bool IsLocked(int32_t player, const std::string& unlockKey) = 0;

    // ---- Content: the "Guitars" record's entries; false without one.
    virtual bool GetGuitarEntries(std::vector<TQGuitarEntry>& entries) = 0;
    // The flat-model manager has the model, and a preload request for one.
    virtual bool HasFlatModel(const std::string& name) = 0;
    virtual void RequestModel(const std::string& name) = 0;

    // ---- Venue and clock.
    // Null while the venue has no clip-fade effect.
    virtual ITQClipFadeEffect* GetClipFade() = 0;
    virtual void PrepareClipFade(tun::EntityID entity) = 0;
    // Hands the entity's meshes the frame's fade mask, so that the far end
    // of the highway and its sides fade out where the mask says (a world
    // without the frame's fades leaves them as they are).
    virtual void PrepareFadeMeshes(tun::EntityID /*entity*/) {}
    // The game frame's delta, clamped and not.
    virtual float GetClampedFrameDelta() = 0;
    virtual float GetFrameDelta() = 0;
    // Seconds of the service manager's master clock, and of the real clock.
    virtual double GetMasterTime() = 0;
    virtual double GetRealTime() = 0;
    // Uniform in [0, 1].
    virtual float Random() = 0;
};
