/*
 * Assembles one player's note highway over many calls and then fades, places and tears down its
 * parts. StartBuild arms a staged build, and Build advances it by at most one stage a call,
 * loading the highway model first because the counts and hand flags read from it fill the shared
 * m_layout that the later parts work from. Once the parts exist, fades go through one routine that
 * keeps a shown and a hidden mask, while scene group, visibility and teardown are passed on to the
 * strings, frets and instrument objects. BindGameEntity has to come before the build reaches the
 * highway model, since the anchor and scene group are read from the bound game entity.
 */
#include "game/presentation/highway/NotewayVisuals.h"

#include <cmath>
#include <cstring>

#include "engine/main/scene/KyNode.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"

namespace {

using namespace tqhighway;

constexpr uint32_t kCameraBehavior = 0xBFF74458;

// The parts in the order they are faded.
constexpr uint32_t kPartOrder[] = {kTQPartInstrument, kTQPartHighway, kTQPartSecondPiece, kTQPartPegs,
                                   kTQPartSlot4,      kTQPartSlot15,  kTQPartStrings};

// The load flag is up and the actor's scene exists.
bool IsLoadedWithActor(ITQHighwayWorld& world, tun::EntityID entity) {
    bool loaded = false;
    return world.ReadBool(entity, kLoaded, loaded) && loaded && world.GetActorRoot(entity) != nullptr;
}

// Copies the float's four bytes in the machine's own byte order. On a little-endian machine 1.0 is
// appended as 00 00 80 3F.
void AppendFloat(std::vector<uint8_t>& bytes, float value) {
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}

void AppendPoint(std::vector<uint8_t>& bytes, const tov::Point3& point) {
    AppendFloat(bytes, point.x);
    AppendFloat(bytes, point.y);
    AppendFloat(bytes, point.z);
}

}  // namespace

// The strings and frets receive *this while it is still being constructed, so their constructors
// can rely only on members declared ahead of them.
TQNotewayVisuals::TQNotewayVisuals(ITQHighwayWorld& world)
    : m_world(world),
      m_strings(std::make_unique<TQNotewayStrings>(*this)),
      m_frets(std::make_unique<TQStringSet>(*this)),
      m_instrument(std::make_unique<TQNotewayPart>()) {}

// Defined here, where the owned types are complete, as the unique_ptr members need for deletion.
// It does not call Destroy.
TQNotewayVisuals::~TQNotewayVisuals() = default;

void TQNotewayVisuals::SetHost(TQNotewayHost* host) {
    m_strings->SetHost(host);
    m_frets->SetHost(host);
}

void TQNotewayVisuals::BindGameEntity(tun::EntityID game) {
    m_gameEntity = game;
    uint16_t player = 0xFFFF;
    m_playerIndex = -1;
    // Values 1 and 2 become index 0 and 1. Any other value, or a failed read, leaves -1.
    if (m_world.ReadUInt16(game, 0xBCEFD851, player)) m_playerIndex = player == 1 ? 0 : player == 2 ? 1 : -1;
    bool value = false;
    // A missing or unreadable property keeps the earlier stringsOption, whereas defaultInstrument
    // below falls back to 0.
    if (m_world.DefinesProperty(game, 0xA98B1602) && m_world.ReadBool(game, 0xA98B1602, value)) {
        m_layout.stringsOption = value ? 1 : 0;
    }
    value = false;
    m_layout.defaultInstrument = m_world.ReadBool(game, 0x19DA9F81, value) && value ? 1 : 0;
}

// Resets the highway slot's state but not its entity. A rebuild without Destroy therefore reuses
// the model already spawned, because LoadHighwayModel spawns only when the entity is invalid.
void TQNotewayVisuals::StartBuild() {
    m_stage = 1;
    m_highway.state = TQNotewayModelSlot::kRequested;
    m_strings->BeginBuild();
    m_frets->setupStage = 1;
    m_instrument->Restart();
}

// Returns 1 while work remains and 0 once finished, after which stage 9 keeps answering 0.
// Finishing a stage still returns 1, so the next one starts on the following call. A stage outside
// 1..9 returns 1 without progress, so StartBuild must have run.
uint16_t TQNotewayVisuals::Build() {
    const int32_t player = GetOptionsPlayer();
    switch (m_stage) {
    case 1: TQPreloadInstrumentModels(m_world, TQGetPlayerGuitarClass(m_world, player)); m_stage = 2; return 1;
    case 2:
        if (TQAreInstrumentModelsLoaded(m_world, TQGetPlayerGuitarClass(m_world, player))) m_stage = 3;
        return 1;
    case 3:
        if (LoadHighwayModel(m_highway) == 0) m_stage = 4;
        return 1;
    case 4: {
        const tun::EntityID highway = m_highway.entity;
        uint16_t frets = 22, strings = 6;
        bool left = false, inverted = false;
        std::string type;
        // Each default is assigned again after a failed read, so the result does not depend on
        // what the read left in the variable.
        if (!m_world.ReadUInt16(highway, 0x74A46FD7, frets)) frets = 22;
        if (!m_world.ReadUInt16(highway, 0x1F5E828C, strings)) strings = 6;
        if (!m_world.ReadBool(highway, 0xA25F9150, left)) left = false;
        if (!m_world.ReadBool(highway, 0xDC5834E7, inverted)) inverted = false;
        m_layout.instrumentKind = !m_world.ReadText(highway, 0x471B80E2, type) ? 1u : TQGuitarClassFromName(type);
        m_layout.simulatedGuitar = TQIsGuitarSimulated(m_world, player) ? 1 : 0;
        m_layout.invertedStrings = inverted ? 1 : 0;
        m_layout.leftHanded = left ? 1 : 0;
        m_layout.SetFretCounts(frets);
        m_layout.SetStringCount(strings);
        // The strings reset their records over the count the model gave.
        m_strings->BeginBuild();
        m_stage = 5;
        return 1;
    }
    case 5:
        if (m_strings->BuildStep() == 0) m_stage = 6;
        return 1;
    case 6:
        if (m_frets->Setup() == 0) m_stage = 7;
        return 1;
    case 7:
        if (m_instrument->Setup(*this) == 0) m_stage = 8;
        return 1;
    case 8: {
        uint32_t group = 0;
        // Left until last because the group is handed to the strings, frets and instrument, which
        // are set up by now. A failed read skips it without holding up the build.
        if (m_world.ReadUInt32(m_gameEntity, 0x54D40A12, group)) SetSceneGroup(group);
        m_stage = 9;
        return 0;
    }
    case 9: return 0;
    default: return 1;
    }
}

// Each state change costs one call, so 0 comes on the fourth call at the earliest: requested,
// spawning, loading, placed. A spawn that yields no entity is tried again on the next call.
uint16_t TQNotewayVisuals::LoadHighwayModel(TQNotewayModelSlot& slot) {
    switch (slot.state) {
    case TQNotewayModelSlot::kRequested: slot.state = TQNotewayModelSlot::kSpawning; return 1;
    case TQNotewayModelSlot::kSpawning:
        if (slot.entity == tun::kInvalidEntityID) {
            slot.entity = TQSpawnHighwayModel(m_world, TQGetPlayerGuitarClass(m_world, GetOptionsPlayer()),
                                              GetOptionsPlayer());
        }
        if (slot.entity != tun::kInvalidEntityID) slot.state = TQNotewayModelSlot::kLoading;
        return 1;
    case TQNotewayModelSlot::kLoading: {
        if (!IsLoadedWithActor(m_world, slot.entity)) return 1;
        tov::Point3 at;
        tun::EntityID anchor = tun::kInvalidEntityID;
        // The position read stands last in the condition for its effect on the variable. Success
        // makes the condition false and keeps the anchor's position; failure restores the default
        // point. Without a valid, existing anchor the read never runs and the default remains.
        if (m_world.ReadEntityRef(m_gameEntity, 0x556D1C73, anchor) && anchor != tun::kInvalidEntityID &&
            m_world.Exists(anchor) && !m_world.ReadPoint3(anchor, kPosition, at)) {
            at = tov::Point3();
        }
        // Positioned before it is shown, so this step never shows the model at its spawn position.
        m_world.WritePoint3(slot.entity, kPosition, at);
        m_world.SetShown(slot.entity, true);
        slot.state = TQNotewayModelSlot::kPlaced;
        return 1;
    }
    case TQNotewayModelSlot::kPlaced: return 0;
    default: return 1;
    }
}

uint16_t TQNotewayVisuals::LoadSecondPiece(TQNotewayModelSlot& slot) {
    switch (slot.state) {
    case TQNotewayModelSlot::kRequested: slot.state = TQNotewayModelSlot::kSpawning; return 1;
    case TQNotewayModelSlot::kSpawning:
        if (slot.entity == tun::kInvalidEntityID) {
            slot.entity = TQSpawnSecondPiece(m_world, m_layout.instrumentKind, GetOptionsPlayer(),
                                             m_layout.defaultInstrument != 0);
        }
        if (slot.entity != tun::kInvalidEntityID) {
            // Done once, right after the spawn, because the state moves on in the same block.
            m_world.AssignPlayerSceneGroup(slot.entity);
            slot.state = TQNotewayModelSlot::kLoading;
        }
        return 1;
    case TQNotewayModelSlot::kLoading: {
        if (!IsLoadedWithActor(m_world, slot.entity)) return 1;
        tov::Point3 position, direction;
        // The piece starts from the instrument's own pose. With no instrument, or a failed read,
        // the default point is used instead.
        const tun::EntityID instrument = m_instrument->instrument;
        if (instrument != tun::kInvalidEntityID && m_world.Exists(instrument)) {
            if (!m_world.ReadPoint3(instrument, kPosition, position)) position = tov::Point3();
            if (!m_world.ReadPoint3(instrument, kDirection, direction)) direction = tov::Point3();
        }
        const bool turned = m_layout.orientationFlag != 0 && m_layout.invertedStrings != 0;
        // These cases replace the copied direction rather than add to it. A left-handed layout
        // changes the pose only if the instrument contains one of the two body models; a
        // right-handed one changes it only when turned. The x shift accompanies a 180 in the third
        // component: an instrument at x 10 puts the piece at 3.3804. The left-handed turned case
        // has no such component and keeps x.
        if (m_layout.leftHanded != 0) {
            if (m_world.ContainsModel(instrument, kTQBodyOwnHandModel) ||
                m_world.ContainsModel(instrument, kTQBodyOtherHandModel)) {
                if (turned) {
                    direction = {180.0f, 0.0f, 0.0f};
                } else {
                    direction = {0.0f, 0.0f, 180.0f};
                    position.x -= 6.6196f;
                }
            }
        } else if (turned) {
            direction = {180.0f, 0.0f, 180.0f};
            position.x -= 6.6196f;
        }
        m_world.WritePoint3(slot.entity, kPosition, position);
        m_world.WritePoint3(slot.entity, kDirection, direction);
        m_world.SetShown(slot.entity, true);
        slot.state = TQNotewayModelSlot::kPlaced;
        return 1;
    }
    case TQNotewayModelSlot::kPlaced: return 0;
    default: return 1;
    }
}

// Visits only valid entities. The two slot parts have none and fall to the default, as FadeParts
// handles them by slot number.
template <typename Visit>
void TQNotewayVisuals::ForEachPartEntity(uint32_t part, Visit visit) {
    auto visitIf = [&](tun::EntityID entity) {
        if (entity != tun::kInvalidEntityID) visit(entity);
    };
    switch (part) {
    case kTQPartInstrument: visitIf(m_instrument->instrument); break;
    case kTQPartHighway: visitIf(m_highway.entity); break;
    case kTQPartSecondPiece: visitIf(m_instrument->secondPiece.entity); break;
    case kTQPartPegs: {
        const TQPegSet& pegs = m_instrument->pegSet;
        // Bounded by the layout's count, the peg set's count and the array limit, whichever is
        // smallest.
        for (int i = 0; i < m_layout.stringCount && i < pegs.count && i < kTQMaxStrings; ++i) {
            if (pegs.pegs[i].valid) visitIf(pegs.pegs[i].entity);
        }
        break;
    }
    case kTQPartStrings:
        // GetStringVisual and GetGhostVisual return null out of range, so the kTQMaxStrings bound
        // is what permits the direct dereference.
        for (int i = 0; i < m_layout.stringCount && i < kTQMaxStrings; ++i) {
            visitIf(m_strings->GetStringVisual(i)->entity);
            visitIf(m_strings->GetGhostVisual(i)->entity);
        }
        break;
    default: break;
    }
}

bool TQNotewayVisuals::FadeParts(uint32_t mask, float seconds, bool show) {
    ITQClipFadeEffect* fade = m_world.GetClipFade();
    // Leaves both masks untouched, so the same request can still start its fades once the effect
    // exists.
    if (fade == nullptr) return false;
    // Negative, infinite and NaN durations become 0.
    const float time = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // References let one loop serve both directions: own is the mask for the requested state,
    // other the mask for its opposite.
    uint32_t& own = show ? m_shownMask : m_hiddenMask;
    uint32_t& other = show ? m_hiddenMask : m_shownMask;
    for (uint32_t part : kPartOrder) {
        // Parts already in own are skipped. With mask 3 and own 1, only part 2 fades. If that part
        // is in other, its opposite fade is cancelled after the new one starts, and its bit then
        // leaves other.
        if ((mask & part & ~own) == 0) continue;
        const bool cancel = (other & part) != 0;
        if (part == kTQPartSlot4 || part == kTQPartSlot15) {
            const uint32_t slot = part == kTQPartSlot4 ? 4 : 15;
            if (show) {
                fade->FadeInSlot(slot, time);
                if (cancel) fade->CancelSlotFadeOut(slot);
            } else {
                fade->FadeOutSlot(slot, time);
                if (cancel) fade->CancelSlotFadeIn(slot);
            }
        } else {
            ForEachPartEntity(part, [&](tun::EntityID entity) {
                if (show) {
                    fade->FadeInEntity(entity, time);
                    if (cancel) fade->CancelEntityFadeOut(entity);
                } else {
                    fade->FadeOutEntity(entity, time);
                    if (cancel) fade->CancelEntityFadeIn(entity);
                }
            });
        }
        other &= ~part;
    }
    // Must be worked out before own is overwritten, or it would always be false.
    const bool started = (mask & ~own) != 0;
    own = mask;
    return started;
}

bool TQNotewayVisuals::ShowParts(uint32_t mask, float seconds) { return FadeParts(mask, seconds, true); }

bool TQNotewayVisuals::HideParts(uint32_t mask, float seconds) { return FadeParts(mask, seconds, false); }

void TQNotewayVisuals::PrepareForPlay() {
    const bool messages = m_world.HasMessageService();
    // Without the message service no marker is touched, yet the slot fades below still run.
    for (int p = 0; messages && p < m_layout.fretCount && p < kTQMaxFretPositions; ++p) {
        const tun::EntityID marker = m_frets->GetMarker(p).entity;
        if (marker == tun::kInvalidEntityID) continue;
        // The flag is written before the change is delivered, so that the notification follows the
        // new value.
        m_world.WriteBool(marker, kMarkerFlag, true);
        m_world.DeliverEntityChange(marker);
    }
    ITQClipFadeEffect* fade = m_world.GetClipFade();
    if (fade == nullptr) return;
    for (uint32_t part : {kTQPartSlot4, kTQPartSlot15}) {
        const uint32_t slot = part == kTQPartSlot4 ? 4 : 15;
        // A zero duration hides the slot without a visible fade. Clearing its shown bit afterwards
        // lets a later ShowParts fade it in again instead of skipping it.
        fade->FadeOutSlot(slot, 0.0f);
        if ((m_shownMask & part) != 0) fade->CancelSlotFadeIn(slot);
        m_shownMask &= ~part;
    }
}

// All four nodes must exist, though only the B pair supplies positions. found is cleared first, so
// a failed search leaves a record that SendCameraMarkers and GetCameraMarkerPoint refuse.
// Left-handed layouts take the tail as first, others the tip; third is not written here.
void TQNotewayVisuals::FindCameraMarkers(KyAVObject* sceneRoot, TQCameraMarkers& record) const {
    record.found = false;
    KyAVObject* tailA = TQFindNode(sceneRoot, "Camera_Marker_Tail_A");
    KyAVObject* tailB = TQFindNode(sceneRoot, "Camera_Marker_Tail_B");
    KyAVObject* tipA = TQFindNode(sceneRoot, "Camera_Marker_Tip_A");
    KyAVObject* tipB = TQFindNode(sceneRoot, "Camera_Marker_Tip_B");
    if (tailA == nullptr || tailB == nullptr || tipA == nullptr || tipB == nullptr) return;
    const tov::Point3 tail = tailB->GetWorldTransform().translate;
    const tov::Point3 tip = tipB->GetWorldTransform().translate;
    record.first = m_layout.leftHanded ? tail : tip;
    record.second = m_layout.leftHanded ? tip : tail;
    record.found = true;
}

void TQNotewayVisuals::SendCameraMarkers(const TQCameraMarkers& record, tun::EntityID camera) {
    if (camera == tun::kInvalidEntityID || !m_world.Exists(camera) || !record.found) return;
    const tov::Point3 centre{(record.first.x + record.second.x) * 0.5f, (record.first.y + record.second.y) * 0.5f,
                             (record.first.z + record.second.z) * 0.5f};
    // The payload is 49 bytes: four points of 12 bytes each, then one hand byte. The reserve
    // affects capacity only. Order matters, since the bytes carry no field names.
    std::vector<uint8_t> bytes;
    bytes.reserve(1024);
    AppendPoint(bytes, centre);
    AppendPoint(bytes, record.first);
    AppendPoint(bytes, record.second);
    AppendPoint(bytes, record.third);
    bytes.push_back(m_layout.leftHanded ? 1 : 0);
    m_world.CallImmediateBehavior(camera, kCameraBehavior, bytes);
}

// Indices 0 to 2 select first, second and third. On failure out is left unchanged.
bool TQNotewayVisuals::GetCameraMarkerPoint(int index, tov::Point3& out) const {
    if (!m_cameraMarkers.found || index < 0 || index > 2) return false;
    out = index == 0 ? m_cameraMarkers.first : index == 1 ? m_cameraMarkers.second : m_cameraMarkers.third;
    return true;
}

void TQNotewayVisuals::ApplyPegAction(const std::string& /*action*/, const TQPegRecord* /*peg*/) {}

void TQNotewayVisuals::ToggleSimulatedGuitar() {
    // Keeps the layout in step with the toggle, as Build reads this setting only in stage 4.
    m_layout.simulatedGuitar = TQToggleGuitarSimulated(m_world, GetOptionsPlayer()) ? 1 : 0;
}

// Group 0 means no change. The highway model's own entity is not passed the group here.
void TQNotewayVisuals::SetSceneGroup(uint32_t group) {
    if (group == 0) return;
    m_strings->SetSceneGroup(group);
    m_frets->SetSceneGroup(group);
    m_instrument->SetSceneGroup(m_world, group);
}

void TQNotewayVisuals::SetVisible(bool visible) {
    m_frets->SetVisible(visible);
    m_instrument->SetVisible(m_world, visible);
    m_highway.SetVisible(m_world, visible);
}

void TQNotewayVisuals::ResetStrings() { m_strings->ResetEffects(); }

void TQNotewayVisuals::ResetFretMarkers() { m_frets->ResetMarkers(); }

// Strings go before the highway model because their attach points are nodes of its scene. m_stage
// is not reset, so after a finished build, Build keeps returning 0 until StartBuild is called.
void TQNotewayVisuals::Destroy() {
    m_frets->Destroy();
    m_strings->Destroy();
    m_instrument->Destroy(m_world);
    m_highway.Unload(m_world);
}
