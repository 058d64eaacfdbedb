// The pre-song tuner strings' entities in a headless run: pooled entities of
// the session, their properties, and the game entity's references to them.
// The content may bring its own "TQTunerString" model; without one a
// stand-in model is added when the game asks for it, whose strings are
// operational at once, since no script answers them. Each string is logged
// with its pitch window as it becomes operational.
//
// Main thread only.
#pragma once

#include <map>

#include "game/play/TunerString.h"
#include "runtime/tun/Entities/Entity.h"

class TQMusicService;

class HeadlessTunerStrings : public ITQTunerStringWorld {
public:
    explicit HeadlessTunerStrings(TQMusicService& session) : m_session(session) {}
    ~HeadlessTunerStrings() override;
    // Gives every string still spawned back to its pool; called while the
    // session lives, since the destructor may come after it.
    void DespawnAll();

    void RequestModel(const char* name) override;
    bool HasModel(const char* name) override;
    tun::EntityID SpawnEntity(uint32_t modelId) override;
    void DespawnEntity(tun::EntityID entity) override;
    void WriteInt(tun::EntityID entity, uint32_t id, int32_t value) override;
    void WriteBool(tun::EntityID entity, uint32_t id, bool value) override;
    bool ReadBool(tun::EntityID entity, uint32_t id, bool& value) override;
    void WriteEntityRef(tun::EntityID entity, uint32_t id, tun::EntityID value) override;
    void WriteText(tun::EntityID entity, uint32_t id, const char* value) override;
    bool ReadPoint3(tun::EntityID entity, uint32_t id, float (&value)[3]) override;
    void WritePoint3(tun::EntityID entity, uint32_t id, const float (&value)[3]) override;
    void WriteColour(tun::EntityID entity, uint32_t id, const float (&rgb)[3]) override;
    void SendEvent(tun::EntityID entity, const char* name) override;
    void SetGameStringEntity(const char* stringName, tun::EntityID entity) override;
    void ResetGameStringEntities() override;
    bool IsConfigTrue(const char* path, bool defaultValue) override;

    // The game entity's associative reference to the string entities.
    static constexpr uint32_t kGameStringsProperty = 0xB676ECEF;

private:
    tun::Entity* Find(tun::EntityID entity) const;

    TQMusicService& m_session;
    // The strings spawned and not despawned yet, held until they go.
    std::map<tun::EntityID, tun::EntityPtr> m_spawned;
};
