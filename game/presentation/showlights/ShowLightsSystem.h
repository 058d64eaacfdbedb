// TQShowLightsSystem: the process-wide owner of the venue's show lights.
// It knows every light (grouped by name), every section set, the current
// song section and whether the show runs. Each frame the session ticks it:
// the section current at the song time maps to one of five light
// categories and that category's set plays; a change of section restores
// the lights first. Behaviours keep their per-light state in the light's
// TQShowLightRecord, so a light continues smoothly when another behaviour
// of the same kind takes it over.
//
// Index: [Records] [Ports] [System]
//
// Main thread only (script built-ins, the session tick, entity behaviours).
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "runtime/tun/Ids.h"
#include "tov/Math/Color.h"
#include "tov/Math/Point3.h"
#include "tov/Math/Quaternion.h"
#include "tov/Strings/utf8string.h"

class TQSLSectionSet;
namespace tun {
class Entity;
class EntityManager;
class IAnimationService;
}  // namespace tun

//===-- [Records] -----------------------------------------------------------===//

// Light properties the show lights read and write.
inline constexpr uint32_t kTQLightGroupProperty = 0x6D87EC5A;          // String
inline constexpr uint32_t kTQLightBaseColorProperty = 0x1E287F59;      // Color
inline constexpr uint32_t kTQLightBaseIntensityProperty = 0x65670AD0;  // Float32
inline constexpr uint32_t kTQLightColorProperty = 0xB086F4A8;          // Color
inline constexpr uint32_t kTQLightIntensityProperty = 0x18F5D90E;      // Float32
inline constexpr uint32_t kTQLightAnimationSequenceProperty = 0x4E5605A1;  // UInt32
inline constexpr uint32_t kTQLightDirectionProperty = 0x68C7C29D;      // Point3, degrees
// The entity's scene-graph attachments (keyed AttachKyfData), and per
// attachment key whether its rotation about an axis stays as it is.
inline constexpr uint32_t kTQLightAttachmentsProperty = 0xF188075E;
inline constexpr uint32_t kTQLightFixedRotationXProperty = 0x042913FA;  // keyed Boolean
inline constexpr uint32_t kTQLightFixedRotationYProperty = 0x78D7CFA3;  // keyed Boolean
inline constexpr uint32_t kTQLightFixedRotationZProperty = 0x09F7172B;  // keyed Boolean
// Flat models that decide which properties a light has.
inline constexpr uint32_t kTQFullShowLightModel = 0x64782163;
inline constexpr uint32_t kTQPlainShowLightModel = 0x7AB2CF2B;
inline constexpr uint32_t kTQDirectShowLightModel = 0x19650432;
// The sequence id that means "no animation".
inline constexpr uint32_t kTQNoAnimationSequence = 0xFFFFFFFE;

// One light's initial look and the state its behaviours drive. Angles in
// degrees, timers in seconds.
struct TQShowLightRecord {
    static constexpr float kSwingUnset = std::numeric_limits<float>::max();

    tov::Point3 initialDirection;         // the direction property at load
    tov::Point3 swingStart;               // direction at the start of the swing
    tov::Point3 swingTarget;              // direction at the end of the swing
    tov::Point3 initialAttachmentRotation;  // first attachment's rotation at load
    int32_t rotationState = 0;            // 0 to +limit, 1 to -limit, 2 to rest, 3 hold
    int32_t previousRotationState = 1;
    float rotationHoldTimer = 0.0f;
    float swingAngle = 0.0f;              // current signed angle of the swing
    float swingLimit = kSwingUnset;       // kSwingUnset: the swing is still to be set up
    bool rotationClaimed = false;
    // The swing's ends as quaternions (the start's turned to the target's
    // side), kept with the two directions they were made of: every frame
    // of a move turns between the same ends, made again only when either
    // direction differs by a bit.
    tov::Quaternion swingFrom;
    tov::Quaternion swingTo;
    tov::Point3 swingFromOf;
    tov::Point3 swingToOf;
    bool swingEndsMade = false;
    float initialIntensity = 0.0f;
    float intensity = 0.0f;               // read by the renderer
    int32_t fadingState = 0;              // 0 ramp up, 1 ramp down, 2 hold
    int32_t previousFadingState = -1;
    float fadingHoldTimer = 0.0f;
    float fadingRampTimer = 0.0f;
    bool fadingClaimed = false;
    tov::Color initialColor;              // read at load
    tov::Color color;                     // read by the renderer
    int32_t colorState = 0;               // 0 A to B, 1 B to A, 2 hold
    int32_t previousColorState = -1;
    float colorHoldTimer = 0.0f;
    float colorBlendTimer = 0.0f;
    bool colorClaimed = false;
    uint32_t initialAnimationSequence = kTQNoAnimationSequence;
    uint32_t animationSequence = kTQNoAnimationSequence;  // what the actor should play
    int32_t animationEntry = -1;          // index into the animation list; -1 not started
    float animationEntryTime = 0.0f;
    bool animationClaimed = false;

    // Back to the initial look; the initial values stay.
    void ReinitialiseDynamicState();
};

//===-- [Ports] -------------------------------------------------------------===//

// What the show lights ask of the running song game.
class ITQShowLightsGame {
public:
    virtual ~ITQShowLightsGame() = default;
    // Mean gap of the chart's beats in seconds; 1.0 until measured.
    virtual float GetBeatPeriod() const = 0;
    // The chart's phrase iteration current at the song time (the last one
    // before it, 0 when none is); -1 without a chart or iterations.
    virtual int32_t GetCurrentMarkerIndex() const = 0;
    // The song section holding that iteration's time; false when none does
    // or the index is outside the list.
    virtual bool FindPhraseIterationAt(int32_t marker, int32_t& section) const = 0;
    // The section's name, bytes up to its terminating zero.
    virtual tov::utf8string GetSectionName(int32_t section) const = 0;
};

// What the show lights ask of the session that ticks them.
class ITQShowLightsSession {
public:
    virtual ~ITQShowLightsSession() = default;
    virtual bool IsPaused() const = 0;
    virtual tun::EntityManager* GetEntityManager() const = 0;
    // The animation service that plays the lights' actors; null without one.
    virtual tun::IAnimationService* GetAnimationService() const { return nullptr; }
    // The id of the light actor's sequence of that name (from the animation
    // service's actor); none without an actor or such a sequence.
    virtual uint32_t GetAnimationSequenceID(tun::EntityID light, const tov::utf8string& name) const;
};

// What the show lights hand to the light renderer and the actor animation.
class ITQShowLightsPresenter {
public:
    virtual ~ITQShowLightsPresenter() = default;
    // A full light: its entity and its record's index.
    virtual void AddLight(tun::EntityID light, uint32_t record) = 0;
    virtual void Clear() = 0;
    // Every frame that was not paused.
    virtual void Update() = 0;
};

// A full light's actor animation: the sequence its record asks for is
// played on the light's actor once it differs from what was applied. The
// light is held by id and its record by index (the records grow when Init
// runs twice without Clear).
struct TQShowLightAnimation {
    tun::EntityID light = 0;
    uint32_t record = 0;
    float frequency = 1.0f;
    uint32_t appliedSequence = kTQNoAnimationSequence;
    // 0 at first, so the first update activates the light's initial sequence.
    float appliedFrequency = 0.0f;
};

//===-- [System] ------------------------------------------------------------===//

class TQShowLightsSystem {
public:
    static constexpr int32_t kCategoryCount = 6;
    static constexpr float kMaxTimeStep = 0.0666667f;
    // Behaviour every behaviour entity answers on a section change.
    static constexpr uint32_t kResetBehavior = 0x61854DA3;

    // Created on first use; null when the allocation fails.
    static TQShowLightsSystem* GetInstance();
    // Null when it does not exist.
    static TQShowLightsSystem* FindInstance();
    static void DestroyInstance();

    TQShowLightsSystem();
    ~TQShowLightsSystem();
    TQShowLightsSystem(const TQShowLightsSystem&) = delete;
    TQShowLightsSystem& operator=(const TQShowLightsSystem&) = delete;

    // ---- The seven built-ins.
    void Init();
    void Clear();
    void Reset();
    void StartShow() { m_showRunning = true; }
    void StopShow() { m_showRunning = false; }
    void ForceSectionSet(const tov::utf8string& name);
    void ForceShowLightsDimmer(float value);

    // The frame tick with the game time step in seconds.
    void Update(float timeStep);

    // ---- Ports (not owned; null uninstalls).
    void SetCurrentGame(ITQShowLightsGame* game) { m_game = game; }
    ITQShowLightsGame* GetCurrentGame() const { return m_game; }
    void SetSession(ITQShowLightsSession* session) { m_session = session; }
    void SetPresenter(ITQShowLightsPresenter* presenter) { m_presenter = presenter; }

    // ---- Section sets and behaviours.
    void RegisterSectionSet(TQSLSectionSet* set);
    void UnregisterSectionSet(TQSLSectionSet* set);
    void RegisterBehaviorEntity(tun::EntityID id);
    // [first, end) of a group; a missing group leaves the caller's values.
    void GetLightGroup(const tov::utf8string& name, uint32_t& first, uint32_t& end) const;
    static int32_t GetCategoryIndex(const tov::utf8string& category);

    // ---- The lights' actors.
    void AddAnimatedLight(tun::EntityID light, uint32_t record);
    void UpdateAnimatedLights();
    const std::vector<TQShowLightAnimation>& GetAnimatedLights() const { return m_animatedLights; }

    // ---- Loading.
    void LoadLights();
    void BuildLightRecords();
    void BuildSectionMap();
    // The category of a section name with its trailing digits, underscores
    // and blanks removed; empty when it is not a key.
    tov::utf8string LookupSectionCategory(const tov::utf8string& sectionName) const;

    // ---- Reads for behaviours, the renderer and tests.
    tun::Entity* LookupEntity(tun::EntityID id) const;
    ITQShowLightsSession* GetSession() const { return m_session; }
    float GetBeatPeriod() const { return m_beatPeriod; }
    uint32_t GetLightCount() const { return static_cast<uint32_t>(m_lights.size()); }
    tun::EntityID GetLight(uint32_t index) const { return m_lights[index]; }
    uint32_t GetRecordCount() const { return static_cast<uint32_t>(m_records.size()); }
    TQShowLightRecord* GetRecord(uint32_t index) {
        return index < m_records.size() ? &m_records[index] : nullptr;
    }
    const std::vector<tun::EntityID>& GetBehaviorEntities() const { return m_behaviorEntities; }
    const std::vector<TQSLSectionSet*>& GetRegistry() const { return m_registry; }
    TQSLSectionSet* GetCategorySet(int32_t index) const {
        return index >= 0 && index < static_cast<int32_t>(m_categories.size()) ? m_categories[index] : nullptr;
    }
    TQSLSectionSet* GetForcedSet() const { return m_forced; }
    bool IsShowRunning() const { return m_showRunning; }
    const tov::utf8string& GetCurrentSection() const { return m_currentSection; }
    bool IsSectionSteady() const { return m_sectionSteady; }

private:
    void AssignSectionSets();
    void TrackSection();
    void RestoreLights();
    void ResetBehaviorsAndSets();
    void ApplyInitialLook(tun::Entity* light, const TQShowLightRecord& record);

    std::vector<TQSLSectionSet*> m_categories;   // by category index; not owned
    std::vector<TQSLSectionSet*> m_registry;     // every set that exists; not owned
    std::map<tov::utf8string, std::pair<uint32_t, uint32_t>> m_groups;  // name to [first, end)
    std::vector<tun::EntityID> m_lights;         // group after group
    std::vector<tun::EntityID> m_behaviorEntities;
    std::vector<TQShowLightRecord> m_records;    // parallel to m_lights
    std::vector<TQShowLightAnimation> m_animatedLights;
    // Activations the animation service took, for the line Clear logs.
    uint32_t m_sequencesPlayed = 0;
    ITQShowLightsGame* m_game = nullptr;
    ITQShowLightsSession* m_session = nullptr;
    ITQShowLightsPresenter* m_presenter = nullptr;
    float m_beatPeriod = 1.0f;
    bool m_showRunning = false;
    std::map<tov::utf8string, tov::utf8string> m_sectionMap;
    tov::utf8string m_currentSection;
    tov::utf8string m_previousSection;
    bool m_sectionSteady = false;
    // Held itself, not as a registry position: the registry re-sorts on every
    // register and unregister.
    TQSLSectionSet* m_forced = nullptr;
    bool m_lightsDriven = false;
    // The last category that logged its line, so each change logs once.
    int32_t m_loggedCategory = -1;
};
