// The pre-song tuner strings.
#include "game/play/TunerString.h"

#include <algorithm>

// Builds the string entities in steps: RequestModel enters state 2, and Step then waits for the
// model, creates the strings, waits until they all report operational and rests in state 5. Each
// row of this table holds the open note plus and minus 5: guitar E is 40, giving 35 to 45, and
// bass E is 28, giving 23 to 33. A bass high of 0 marks a string without a bass window. Update
// ticks the strings in use, and Release removes them and goes back to the creating state.
const TQTunerString::StringLook TQTunerString::kStrings[kMaxStrings] = {
    {"E", 35, 45, 23, 33, {1.0f, 0.0f, 0.0f}}, {"A", 40, 50, 28, 38, {1.0f, 1.0f, 0.0f}},
    {"D", 45, 55, 33, 43, {0.0f, 0.0f, 1.0f}}, {"G", 50, 60, 38, 48, {1.0f, 0.5f, 0.0f}},
    {"B", 54, 64, 0, 0, {0.0f, 1.0f, 0.0f}},   {"E7", 59, 69, 0, 0, {1.0f, 0.0f, 1.0f}},
};

TQTunerString::TQTunerString(ITQTunerStringWorld& world, int32_t playerIndex)
    : m_world(world), m_playerIndex(playerIndex) {}

TQTunerString::~TQTunerString() = default;

void TQTunerString::RequestModel() {
    m_world.RequestModel(kModelName);
    m_state = 2;
}

bool TQTunerString::HasModel() {
    return m_world.HasModel(kModelName);
}

// Makes at most one move per call, so with the model already there the fourth call after
// RequestModel is the first that can return 0. State 1, before any request, falls to the default
// and stays busy.
int32_t TQTunerString::Step() {
    switch (m_state) {
        case 2:
            if (HasModel()) m_state = 3;
            return 1;
        case 3:
            CreateStrings();
            m_state = 4;
            return 1;
        case 4:
            if (AllOperational()) m_state = 5;
            return 1;
        case 5:
            return 0;
        default:
            return 1;
    }
}

void TQTunerString::CreateStrings() {
    // Strings that already exist are kept, so a second call does not spawn a second set.
    if (!m_world.IsConfigTrue("Tuner.PreSongTuner", true) || !m_strings.empty()) return;
    // A highway may say it has more strings than the tuner knows.
    const int32_t count = std::clamp(m_world.GetStringCount(), 0, kMaxStrings);
    const bool leftHanded = m_world.IsLeftHanded();
    for (int32_t string = 0; string < count; ++string) {
        const tun::EntityID entity = m_world.SpawnEntity(kStringModel);
        if (entity == 0) continue;
        m_strings.push_back(entity);
        const char* name = kStrings[string].name;
        m_world.WriteInt(entity, kPlayerProperty, m_playerIndex);
        // Hidden at first: Update sends no ticks to a string until this property becomes true.
        m_world.WriteBool(entity, kVisibleProperty, false);
        m_world.WriteEntityRef(entity, kSelfProperty, entity);
        m_world.WriteText(entity, kNameProperty, name);
        m_world.SetGameStringEntity(name, entity);
        // Stays at the origin when the highway has no position, and then the offset alone places
        // the string.
        float position[3] = {0.0f, 0.0f, 0.0f};
        m_world.GetStringBasePosition(string, position);
        float offset[3] = {0.0f, 0.0f, 0.0f};
        // The offset comes from the spawned entity itself, one property for each hand; if it can't
        // be read the string stays at its base position.
        if (m_world.ReadPoint3(entity, leftHanded ? kLeftOffsetProperty : kRightOffsetProperty,
                               offset)) {
            for (int axis = 0; axis < 3; ++axis) position[axis] += offset[axis];
        }
        m_world.WritePoint3(entity, kPositionProperty, position);
        m_world.WriteBool(entity, kLeftHandedProperty, leftHanded);
    }
    ApplyInstrument(m_world.GetInstrument());
}

void TQTunerString::ApplyInstrument(const TQInstrumentRecord& instrument) {
    const bool bass = TQInstrumentModeOf(instrument) == 2;
    const float black[3] = {0.0f, 0.0f, 0.0f};
    for (size_t string = 0; string < m_strings.size(); ++string) {
        const StringLook& look = kStrings[string];
        // A bass has four strings; should its highway show more, the rest
        // keep the guitar's windows.
        const bool bassWindow = bass && look.bassHigh > 0;
        const tun::EntityID entity = m_strings[string];
        m_world.WriteInt(entity, kLowNoteProperty, bassWindow ? look.bassLow : look.guitarLow);
        m_world.WriteInt(entity, kHighNoteProperty, bassWindow ? look.bassHigh : look.guitarHigh);
        m_world.WriteColour(entity, kColourProperty, look.colour);
        m_world.WriteColour(entity, kSecondColourProperty, black);
        // Sent last, so the window and colours are in place when the entity's scripts hear it.
        // Applying an instrument again sends it again.
        m_world.SendEvent(entity, "OnEntityOperational");
    }
}

bool TQTunerString::AllOperational() {
    // An empty list counts as operational, so with the tuner switched off in the configuration
    // Step still gets past state 4.
    for (tun::EntityID entity : m_strings) {
        bool operational = false;
        // A property that can't be read counts as not operational yet.
        if (!m_world.ReadBool(entity, kOperationalProperty, operational) || !operational)
            return false;
    }
    return true;
}

void TQTunerString::Update() {
    if (m_paused) return;
    for (tun::EntityID entity : m_strings) {
        bool visible = false;
        if (m_world.ReadBool(entity, kVisibleProperty, visible) && visible)
            m_world.SendEvent(entity, "OnGameTick");
    }
}

void TQTunerString::Release() {
    for (tun::EntityID entity : m_strings) m_world.DespawnEntity(entity);
    // CreateStrings does nothing while the list has entries, so without this clear no later step
    // could build the strings again.
    m_strings.clear();
    m_world.ResetGameStringEntities();
    // Back to creating, not to waiting: the model is not requested a second time.
    m_state = 3;
}
