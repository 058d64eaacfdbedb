// The pre-song tuner of the song game: one script entity per string of the
// arrangement, placed on the highway at its string, coloured and given the
// pitch window of that string (the open string's pitch ± 5 semitones), so
// the scripts can show whether each string is in tune before the song.
//
// Stepped by the song game's scene state, updated by its tuning state and
// released at the end of tuning and at the game's stop; a later scene step
// builds the strings again. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/PlayerInputPorts.h"
#include "runtime/tun/Ids.h"

// The entities around the tuner strings: the flat-model manager, the
// session's entity pool, the string entities' properties and events, the
// game entity and the highway. Each operation does nothing, or answers
// "absent", by default.
class ITQTunerStringWorld {
public:
    virtual ~ITQTunerStringWorld() = default;
    virtual void RequestModel(const char* /*name*/) {}
    virtual bool HasModel(const char* /*name*/) { return false; }
    // A pooled entity of the model, spawned with a log line; 0 when none.
    virtual tun::EntityID SpawnEntity(uint32_t /*modelId*/) { return 0; }
    virtual void DespawnEntity(tun::EntityID /*entity*/) {}
    virtual void WriteInt(tun::EntityID, uint32_t /*id*/, int32_t /*value*/) {}
    virtual void WriteBool(tun::EntityID, uint32_t /*id*/, bool /*value*/) {}
    virtual bool ReadBool(tun::EntityID, uint32_t /*id*/, bool& /*value*/) { return false; }
    virtual void WriteEntityRef(tun::EntityID, uint32_t /*id*/, tun::EntityID /*value*/) {}
    virtual void WriteText(tun::EntityID, uint32_t /*id*/, const char* /*value*/) {}
    virtual bool ReadPoint3(tun::EntityID, uint32_t /*id*/, float (&/*value*/)[3]) { return false; }
    virtual void WritePoint3(tun::EntityID, uint32_t /*id*/, const float (&/*value*/)[3]) {}
    virtual void WriteColour(tun::EntityID, uint32_t /*id*/, const float (&/*rgb*/)[3]) {}
    // Behaviour owner: the entity's own model.
    virtual void SendEvent(tun::EntityID /*entity*/, const char* /*name*/) {}
    // The game entity's associative reference to the string entities.
    virtual void SetGameStringEntity(const char* /*stringName*/, tun::EntityID /*entity*/) {}
    virtual void ResetGameStringEntities() {}
    virtual bool IsConfigTrue(const char* /*path*/, bool defaultValue) { return defaultValue; }
    // ---- The highway.
    virtual int32_t GetStringCount() { return 6; }
    virtual bool IsLeftHanded() { return false; }
    virtual TQInstrumentRecord GetInstrument() { return TQInstrumentRecord(); }
    // Where the string begins; false when the highway has no position.
    virtual bool GetStringBasePosition(int32_t /*string*/, float (&/*position*/)[3]) {
        return false;
    }
};

class TQTunerString {
public:
    static constexpr int32_t kMaxStrings = 6;
    static constexpr const char* kModelName = "TQTunerString";
    static constexpr uint32_t kStringModel = 0x0FCD5154;
    // Properties of a string entity.
    static constexpr uint32_t kPlayerProperty = 0xD713F3F8;
    static constexpr uint32_t kVisibleProperty = 0xA0B6B179;
    static constexpr uint32_t kSelfProperty = 0xABE96ABA;
    static constexpr uint32_t kNameProperty = 0xC337F6DB;
    static constexpr uint32_t kPositionProperty = 0xFD95CA52;
    static constexpr uint32_t kLeftOffsetProperty = 0xAFA82FFB;
    static constexpr uint32_t kRightOffsetProperty = 0x057E2FFB;
    static constexpr uint32_t kLeftHandedProperty = 0xA25F9150;
    static constexpr uint32_t kLowNoteProperty = 0x475672F8;
    static constexpr uint32_t kHighNoteProperty = 0xC028CE20;
    static constexpr uint32_t kColourProperty = 0x0B4F750D;
    static constexpr uint32_t kSecondColourProperty = 0xB57013DF;
    static constexpr uint32_t kOperationalProperty = 0x17AEBA8E;

    // The pitch window of a string (MIDI notes) and its colour.
    struct StringLook {
        const char* name;
        int32_t guitarLow, guitarHigh;
        int32_t bassLow, bassHigh;  // strings 0 to 3 only
        float colour[3];
    };
    static const StringLook kStrings[kMaxStrings];

    // The world must outlive the tuner strings.
    TQTunerString(ITQTunerStringWorld& world, int32_t playerIndex);
    ~TQTunerString();
    TQTunerString(const TQTunerString&) = delete;
    TQTunerString& operator=(const TQTunerString&) = delete;

    void RequestModel();
    bool HasModel();
    // 1 while busy, 0 once the strings are operational.
    int32_t Step();
    void CreateStrings();
    // The windows and colours of the instrument: the bass table for a real
    // bass, the guitar table otherwise.
    void ApplyInstrument(const TQInstrumentRecord& instrument);
    bool AllOperational();
    // "OnGameTick" to every visible string, unless paused.
    void Update();
    void Release();
    void SetPaused(bool paused) { m_paused = paused; }

    int32_t GetState() const { return m_state; }
    const std::vector<tun::EntityID>& GetStrings() const { return m_strings; }

private:
    ITQTunerStringWorld& m_world;
    int32_t m_playerIndex;
    int32_t m_state = 1;
    bool m_paused = false;
    std::vector<tun::EntityID> m_strings;
};
