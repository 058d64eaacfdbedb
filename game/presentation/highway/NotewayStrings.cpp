/*
 * Spawns and animates the strings of the highway, each with a ghost twin at the same attach point.
 * BeginBuild and repeated BuildStep calls bring them up; after that Update runs once a frame and
 * moves bends, colours and dimming, while the Start, Set and Release methods mostly record targets
 * and start animation sequences for it to carry on. A string is lit or dim by the phrase under the
 * song time, by the item now due and by a timer. The mesh cache spares Update a walk that collects
 * the meshes of each string anew every frame.
 */
#include "game/presentation/highway/NotewayStrings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/PresentationHelpers.h"

namespace {

using namespace tqhighway;

constexpr uint32_t kReadyA = 0xF0E8DC8B;
constexpr uint32_t kOffset = 0x9520C0AF;
constexpr uint32_t kRightDirection = 0xF9D875CC;
constexpr uint32_t kLeftDirection = 0x27897905;
constexpr uint32_t kBrightOverride = 0xE3398F7C;
constexpr uint32_t kDimOverride = 0xD3DBFF98;

const tov::Point3 kBright[kTQMaxStrings] = {{1.0f, 0.0f, 0.0f},   {1.0f, 1.0f, 0.0f},     {0.0f, 0.12f, 1.0f},
                                            {1.0f, 0.544f, 0.185f}, {0.0f, 1.0f, 0.178f}, {0.337f, 0.165f, 0.714f}};
const tov::Point3 kDim[kTQMaxStrings] = {{0.25f, 0.16f, 0.16f}, {0.25f, 0.23f, 0.16f}, {0.16f, 0.21f, 0.25f},
                                         {0.25f, 0.20f, 0.16f}, {0.17f, 0.25f, 0.16f}, {0.21f, 0.16f, 0.25f}};

// A property that cannot be read counts as the zero point, so the sums built on it stay defined.
tov::Point3 PointOr(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property) {
    tov::Point3 value;
    if (!world.ReadPoint3(entity, property, value)) value = tov::Point3();
    return value;
}

float Length(const tov::Point3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

void SetAtlasRow(KyTexturingProperty::Map* map, int stringIndex) {
    if (map == nullptr) return;
    // The high byte of the flags is kept and the low byte becomes 1; 0x3204 turns into 0x3201.
    map->SetFlags(static_cast<uint16_t>((map->GetFlags() & 0xFF00u) | 0x0001u));
    KyTextureTransform* transform = map->GetTextureTransform();
    if (transform == nullptr) {
        const float translate[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f}, center[2] = {0.5f, 0.5f};
        transform = new KyTextureTransform(translate, 0.0f, scale, center, KyTextureTransform::kRotateAboutCenter);
        map->SetTextureTransform(transform);
    }
    // The texture holds one row a string, each a sixth of its height: string 0 starts at 0, string
    // 3 at 0.5.
    const float row = static_cast<float>(stringIndex) / 6.0f;
    // Runs every frame for each string, so the transform is written only when the row really
    // differs.
    if (transform->GetTranslate()[0] != 0.0f || transform->GetTranslate()[1] != row) transform->SetTranslate(0.0f, row);
}

}  // namespace

// Here -1 stands for no fret and -2 for no sequence. The entity, the active flag and the attach
// point are not reset, so a spawned string lives on through a rebuild.
void TQStringVisual::Reset() {
    vibratoFret = -1;
    vibratoSequence = -2;
    idle = dimEnabled = dimmed = keepLit = false;
    dimDelay = 2.0f;
    dimTimer = 0.0f;
    sustainFret = -1;
    sustainAmount = 0.0f;
    sustainResetSequence = sustainOnSequence = -2;
    bendFret = -1;
    bendTarget = bendRate = bendWeight = 0.0f;
    bendResetName.clear();
    bendOnName.clear();
    bendResetKey.clear();
    bendOnKey.clear();
}

tov::Point3 TQStringColor(ITQHighwayWorld& world, tun::EntityID entity, int stringIndex, bool bright) {
    // An index outside the table is clamped to its nearest row, so the function always has a
    // colour to give.
    const int row = stringIndex < 0 ? 0 : (stringIndex >= kTQMaxStrings ? kTQMaxStrings - 1 : stringIndex);
    tov::Point3 color = bright ? kBright[row] : kDim[row];
    // The override's keys are the rows' numbers; made once, not a frame.
    static const std::string kRowKeys[kTQMaxStrings] = {"0", "1", "2", "3", "4", "5"};
    tov::Point3 override;
    // The override replaces the table colour only as a whole; one component that is not finite
    // rejects all three.
    if (world.ReadKeyedColor(entity, bright ? kBrightOverride : kDimOverride, kRowKeys[row], override) &&
        std::isfinite(override.x) && std::isfinite(override.y) && std::isfinite(override.z)) {
        color = override;
    }
    return color;
}

namespace {

// Sets colour and material on the given meshes. The colour lives in the emittance alone, with
// ambient and diffuse black. With fade it moves towards the target a little each call, without it
// the target is set at once.
void ApplyBaseShape(ITQHighwayWorld& world, tun::EntityID entity, KyNode* scene, const std::vector<KyMesh*>& meshes,
                    int stringIndex, bool bright, bool fade) {
    const tov::Point3 target = TQStringColor(world, entity, stringIndex, bright);
    const float delta = world.GetClampedFrameDelta();
    bool created = false;
    for (KyMesh* mesh : meshes) {
        auto* material = static_cast<KyMaterialProperty*>(mesh->GetProperty(KyProperty::kMaterial));
        if (material == nullptr) {
            material = new KyMaterialProperty();
            mesh->AttachProperty(material);
            created = true;
        }
        material->SetAmbientColor({0.0f, 0.0f, 0.0f});
        material->SetDiffuseColor({0.0f, 0.0f, 0.0f});
        material->SetSpecularColor({1.0f, 1.0f, 1.0f});
        const KyColor current = material->GetEmittance();
        KyColor next{target.x, target.y, target.z};
        if (fade) {
            const tov::Point3 d{target.x - current.r, target.y - current.g, target.z - current.b};
            const float distance = Length(d);
            // The fade covers 0.5 of colour distance a second, measured as a straight line through
            // RGB. From bright to dim red, (1, 0, 0) to (0.25, 0.16, 0.16), is about 0.78 and
            // takes some 1.6 seconds. A delta that is negative or not finite gives no step.
            const float step = 0.5f * (std::isfinite(delta) && delta > 0.0f ? delta : 0.0f);
            // When the step would reach or pass the target, next keeps the target itself, so the
            // fade ends exactly on it and does not swing about it.
            if (distance > 0.0f && step < distance) {
                next = {current.r + d.x / distance * step, current.g + d.y / distance * step,
                        current.b + d.z / distance * step};
            }
        }
        material->SetEmittance(next);
        material->SetAlpha(1.0f);
        const char* name = mesh->GetName().GetText();
        // Only the mesh of this name uses the atlas; the others in the scene take the colour
        // alone. Base, normal and gloss map must show the same row to fit together.
        if (name != nullptr && std::strcmp(name, "StringBaseShape") == 0) {
            if (auto* texturing = static_cast<KyTexturingProperty*>(mesh->GetProperty(KyProperty::kTexturing))) {
                SetAtlasRow(texturing->GetBaseMap(), stringIndex);
                SetAtlasRow(texturing->GetMap(KyTexturingProperty::kNormal), stringIndex);
                SetAtlasRow(texturing->GetMap(KyTexturingProperty::kGloss), stringIndex);
            }
        }
    }
    // Only a newly attached material needs the scene's property update; changing values in an
    // existing one does not trigger it here.
    if (created) scene->UpdateProperties();
}

}  // namespace

// Collects the meshes afresh on each call, which suits the single calls during building; Update
// goes through the cache instead.
void TQApplyStringBaseShape(ITQHighwayWorld& world, tun::EntityID entity, int stringIndex, bool bright, bool fade) {
    KyNode* scene = world.GetActorRoot(entity);
    if (scene == nullptr) return;
    std::vector<KyMesh*> meshes;
    CollectMeshes(scene, meshes);
    ApplyBaseShape(world, entity, scene, meshes, stringIndex, bright, fade);
}

// Returns the list from the last call as long as the tree under root is unchanged, otherwise
// rebuilds it. A null root empties the cache. The reference stays valid, but its contents change
// with the next rebuild or Clear.
const std::vector<KyMesh*>& TQSceneMeshCache::Meshes(KyNode* root) {
    if (!Holds(root)) {
        Clear();
        if (root != nullptr) {
            Note(root, nullptr);
            CollectMeshes(root, m_meshes);
        }
    }
    return m_meshes;
}

void TQSceneMeshCache::Clear() {
    m_tree.clear();
    m_meshes.clear();
}

bool TQSceneMeshCache::Holds(const KyNode* root) const {
    // The root is the first object noted, so a different scene shows at once. An empty cache never
    // holds, not even for a null root.
    if (m_tree.empty() || m_tree.front().object.Get() != root) return false;
    for (const Entry& entry : m_tree) {
        const KyAVObject* object = entry.object.Get();
        // Parents and child counts together reveal a change: a child added or removed alters a
        // count, and a child swapped for another leaves the old one with a different parent. The
        // root is noted without a parent, so moving the whole scene elsewhere keeps the cache.
        if (entry.parent != nullptr && object->GetParent() != entry.parent) return false;
        if (entry.children >= 0 && static_cast<const KyNode*>(object)->GetChildCount() != uint32_t(entry.children)) {
            return false;
        }
    }
    return true;
}

void TQSceneMeshCache::Note(KyAVObject* object, const KyNode* parent) {
    KyNode* node = KyDynamicCast<KyNode>(object);
    // An object that is not a node gets -1 children, which tells Holds not to cast it to one.
    m_tree.push_back({object, parent, node != nullptr ? static_cast<int32_t>(node->GetChildCount()) : -1});
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        // The child array may have empty slots, hence the walk over the array count and the null
        // check, while Holds compares the count of real children.
        if (KyAVObject* child = node->GetAt(i)) Note(child, node);
    }
}

TQNotewayStrings::TQNotewayStrings(TQNotewayVisuals& owner) : m_owner(owner), m_world(owner.GetWorld()) {}

int TQNotewayStrings::StringCount() const {
    const int count = m_owner.GetLayout().stringCount;
    // The records are fixed arrays of kTQMaxStrings, so this bound is what keeps the loops over
    // strings inside them.
    return count > kTQMaxStrings ? kTQMaxStrings : count;
}

// The public calls pass their own warning bit, so a bad index is remembered in m_warnings instead
// of stopping the game.
bool TQNotewayStrings::InRange(int stringIndex, Warning warning) {
    if (stringIndex >= 0 && stringIndex < StringCount()) return true;
    m_warnings |= warning;
    return false;
}

TQStringVisual* TQNotewayStrings::GetStringVisual(int stringIndex) {
    // Bounded by the array and not by the current string count, so the record of a string not in
    // use can be had too.
    return stringIndex >= 0 && stringIndex < kTQMaxStrings ? &m_strings[stringIndex] : nullptr;
}

TQStringVisual* TQNotewayStrings::GetGhostVisual(int stringIndex) {
    return stringIndex >= 0 && stringIndex < kTQMaxStrings ? &m_ghosts[stringIndex] : nullptr;
}

// Must come before BuildStep, which does nothing but return 1 in a state it does not know. The
// mesh caches are emptied as the scenes may change in the build.
void TQNotewayStrings::BeginBuild() {
    m_buildState = 1;
    for (TQSceneMeshCache& cache : m_stringMeshes) cache.Clear();
    for (int i = 0; i < StringCount(); ++i) {
        m_strings[i].Reset();
        m_ghosts[i].Reset();
    }
}

// One state a call, returning 0 once state 6 is reached. Strings are shown in state 3 before they
// are ready, and state 4 repeats until CheckReady agrees.
uint16_t TQNotewayStrings::BuildStep() {
    switch (m_buildState) {
    case 1: m_buildState = 2; return 1;
    case 2:
        SpawnStrings();
        m_buildState = 3;
        return 1;
    case 3:
        for (int i = 0; i < StringCount(); ++i) {
            if (m_strings[i].active) m_world.SetShown(m_strings[i].entity, true);
        }
        m_buildState = 4;
        return 1;
    case 4:
        if (CheckReady()) m_buildState = 5;
        return 1;
    case 5:
        for (int i = 0; i < StringCount(); ++i) {
            if (m_strings[i].active && m_strings[i].entity != tun::kInvalidEntityID) {
                // CheckReady left the strings dim, so this sets them bright at once, without a
                // fade.
                TQApplyStringBaseShape(m_world, m_strings[i].entity, i, true, false);
            }
        }
        m_buildState = 6;
        return 1;
    case 6: return 0;
    default: return 1;
    }
}

void TQNotewayStrings::SpawnStrings() {
    const TQNotewayLayout& layout = m_owner.GetLayout();
    KyNode* highwayScene = m_world.GetActorRoot(m_owner.GetHighwayEntity());
    // The root is scaled before the attach points are read, because their world transforms, from
    // which the strings get their places, depend on it.
    if (highwayScene != nullptr) TQScaleNodeRotation(highwayScene, layout.scale[0], layout.scale[1], layout.scale[2]);
    const bool bass = layout.instrumentKind == 2;
    for (int i = 0; i < kTQMaxStrings; ++i) {
        m_strings[i].modelId = bass ? 0x8066F296 : 0x01DDB7D2;
        m_ghosts[i].modelId = bass ? 0x88D32929 : 0x7EFFBD31;
    }
    const int count = StringCount();
    const bool reversed = layout.IsReversed();
    for (int i = 0; i < count; ++i) {
        TQStringVisual& string = m_strings[i];
        TQStringVisual& ghost = m_ghosts[i];
        for (TQStringVisual* record : {&string, &ghost}) {
            // A record that already has an entity keeps it, so running the build again does not
            // spawn a second string.
            if (record->entity != tun::kInvalidEntityID) continue;
            record->entity = m_world.SpawnFromPool(record->modelId);
            if (record->entity != tun::kInvalidEntityID) record->active = true;
        }
        if (ghost.entity != tun::kInvalidEntityID) HideGhost(ghost);
        // Attach points are numbered from 1. With six strings, string 0 goes to point 1, or to
        // point 6 when reversed; string 5 then goes to point 1.
        const int number = reversed ? count - i : i + 1;
        KyAVObject* attach = TQFindNode(highwayScene, Format("AttachPoint_String%d", number));
        string.attachPoint = ghost.attachPoint = attach;
        if (attach != nullptr && string.entity != tun::kInvalidEntityID) {
            // Offset and direction are read from the string and written to both records, so the
            // ghost lies exactly where its string does.
            const tov::Point3 offset = PointOr(m_world, string.entity, kOffset);
            const tov::Point3& at = attach->GetWorldTransform().translate;
            const tov::Point3 position{offset.x + at.x, offset.y + at.y, offset.z + at.z};
            const tov::Point3 direction =
                PointOr(m_world, string.entity, layout.leftHanded ? kLeftDirection : kRightDirection);
            for (TQStringVisual* record : {&string, &ghost}) {
                if (record->entity == tun::kInvalidEntityID) continue;
                m_world.WritePoint3(record->entity, kPosition, position);
                m_world.WritePoint3(record->entity, kDirection, direction);
            }
        }
        string.loadState = ghost.loadState = 0;
        if (string.entity != tun::kInvalidEntityID) string.idle = true;
        // A ghost is never idle at the start, unlike its string; ResetEffects restores the same
        // pair of values.
        if (ghost.entity != tun::kInvalidEntityID) ghost.idle = false;
    }
}

// Takes each string and its ghost in step through load states 0 to 3, at most one state a call, so
// a build needs three calls or more here. It returns true only when every active string has
// arrived; strings that are not active are left out, so they cannot block the build.
bool TQNotewayStrings::CheckReady() {
    auto flags = [this](tun::EntityID entity) {
        bool a = false, b = false;
        // Both flags and a scene root are needed, since the next state changes the meshes under
        // that root.
        return entity != tun::kInvalidEntityID && m_world.GetActorRoot(entity) != nullptr &&
               m_world.ReadBool(entity, kReadyA, a) && a && m_world.ReadBool(entity, kReadyB, b) && b;
    };
    const int count = StringCount();
    for (int i = 0; i < count; ++i) {
        TQStringVisual& string = m_strings[i];
        TQStringVisual& ghost = m_ghosts[i];
        if (!string.active) continue;
        switch (string.loadState) {
        case 0:
            // String and ghost advance only together; one that is late holds the other back.
            if (flags(string.entity) && flags(ghost.entity)) string.loadState = ghost.loadState = 1;
            break;
        case 1:
            TQApplyStringBaseShape(m_world, string.entity, i, false, false);
            TQApplyStringBaseShape(m_world, ghost.entity, i, true, false);
            string.loadState = ghost.loadState = 2;
            break;
        case 2:
            m_world.WriteBool(string.entity, kLoaded, true);
            m_world.WriteBool(ghost.entity, kLoaded, true);
            string.loadState = ghost.loadState = 3;
            break;
        default: break;
        }
    }
    for (int i = 0; i < count; ++i) {
        const TQStringVisual& string = m_strings[i];
        const TQStringVisual& ghost = m_ghosts[i];
        if (!string.active) continue;
        bool a = false, b = false;
        // The loaded flags are read back from the world and not assumed from the load state, so a
        // write that did not take keeps the build waiting.
        if (string.loadState != 3 || string.entity == tun::kInvalidEntityID || ghost.entity == tun::kInvalidEntityID ||
            !m_world.ReadBool(string.entity, kLoaded, a) || !a || !m_world.ReadBool(ghost.entity, kLoaded, b) ||
            !b) {
            return false;
        }
    }
    return true;
}

void TQNotewayStrings::HideGhost(TQStringVisual& ghost) {
    m_world.SetShown(ghost.entity, false);
    // Besides being hidden, the ghost is taken out of the scene; UpdateBend undoes both when it
    // bends.
    m_world.AttachToScene(ghost.entity, false);
}

void TQNotewayStrings::Update() {
    for (size_t i = 0; i < m_pendingStops.size();) {
        PendingStop& stop = m_pendingStops[i];
        // A countdown of 3 becomes 2, then 1, and the third Update stops the sequence. The index
        // stays put after an erase because the next entry has moved into its place.
        if (stop.countdown <= 1) {
            TQStopEntitySequence(m_world, stop.entity, stop.sequence);
            m_pendingStops.erase(m_pendingStops.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        --stop.countdown;
        ++i;
    }
    const int count = StringCount();
    for (int i = 0; i < count; ++i) {
        if (!m_strings[i].active) continue;
        // Bends run for string and ghost alike, while the colour fade below is applied to the
        // string alone.
        UpdateBend(m_strings[i], false);
        UpdateBend(m_ghosts[i], true);
        const tun::EntityID entity = m_strings[i].entity;
        if (entity == tun::kInvalidEntityID) continue;
        KyNode* scene = m_world.GetActorRoot(entity);
        // Asked without a scene too, so that a scene gone is let go of.
        const std::vector<KyMesh*>& meshes = m_stringMeshes[i].Meshes(scene);
        if (scene != nullptr) {
            // The dimmed flag is worked out further down, so a change made in this Update shows in
            // the colour from the next one on. With dimming disabled the string is bright whatever
            // the flag says.
            ApplyBaseShape(m_world, entity, scene, meshes, i, !(m_strings[i].dimEnabled && m_strings[i].dimmed), true);
        }
    }

    // Picks the one item that decides which strings are in use. An item being held wins at once,
    // whatever its kind. Failing that, it is the note or chord with the earliest time whose window
    // has not yet passed: at song time 10, an item with a window of 9 to 9.5 is out and one of 9.8
    // to 10.2 is in.
    const TQHighwayItem* current = nullptr;
    float songTime = 0.0f;
    if (m_host != nullptr) {
        songTime = m_host->GetSongTime();
        if (const std::vector<TQHighwayItem>* items = m_host->GetActiveItems()) {
            float best = std::numeric_limits<float>::max();
            for (const TQHighwayItem& item : *items) {
                if (item.held) {
                    current = &item;
                    break;
                }
                const bool candidate = item.windowStart >= songTime || item.windowEnd >= songTime;
                // The comparison is strict, so of several items at the same time the first in the
                // list is kept.
                if (candidate && item.kind != TQHighwayItem::kOther && item.time < best) {
                    best = item.time;
                    current = &item;
                }
            }
        }
    }

    const float delta = m_world.GetClampedFrameDelta();
    for (int i = 0; i < count; ++i) {
        // Counts down even while dimming is disabled; the timer may end slightly below zero, which
        // every test here reads as run out.
        if (m_strings[i].active && m_strings[i].dimTimer > 0.0f) m_strings[i].dimTimer -= delta;
    }

    if (m_host != nullptr) {
        if (const TQHighwayChart* chart = m_host->GetChart()) {
            const TQHighwayPhrase* phrase = chart->FindPhrase(songTime);
            for (int i = 0; i < count; ++i) {
                TQStringVisual& string = m_strings[i];
                if (!string.active || !string.dimEnabled) continue;
                // The idle flag was set at the end of the last Update, so it describes the item
                // chosen then. A string in use or kept lit overrides both phrase and timer.
                if (!string.idle || string.keepLit) {
                    // The timer is left running: it is what keeps the string
                    // lit for dimDelay once the note stops using it.
                    string.dimmed = false;
                } else if (!string.dimmed) {
                    // A lit string goes dim when the phrase does not flag it and its timer has run
                    // out. Without a phrase it goes dim at once, even with time left on the timer.
                    if (phrase == nullptr || (phrase->stringFlags[i] == 0 && !(string.dimTimer > 0.0f))) {
                        string.dimmed = true;
                        string.dimTimer = 0.0f;
                    }
                } else if (phrase != nullptr && phrase->stringFlags[i] != 0) {
                    string.dimmed = false;
                    string.dimTimer = 0.0f;
                }
            }
        }
    }

    for (int i = 0; i < count; ++i) {
        TQStringVisual& string = m_strings[i];
        bool used = false;
        // With no item, or a held one of another kind, no string counts as used and all become
        // idle.
        if (current != nullptr && current->kind == TQHighwayItem::kChord) used = current->chordFrets[i] != -1;
        if (current != nullptr && current->kind == TQHighwayItem::kSingleNote) used = current->string == i;
        string.idle = !used;
        // Refilled on every frame of use, so the countdown effectively starts when the note lets
        // go of the string. With the default of 2, the string stays lit for about two seconds
        // after that.
        if (used) string.dimTimer = string.dimDelay;
    }
}

void TQNotewayStrings::UpdateBend(TQStringVisual& record, bool ghost) {
    if (record.bendFret == -1 || record.entity == tun::kInvalidEntityID) return;
    // Weight and target both at zero mean the bend has been released and has run out, so its
    // sequences are stopped and the record is free for another fret. A ghost is also hidden again.
    if (record.bendWeight == record.bendTarget && record.bendWeight == 0.0f) {
        EndBend(record);
        if (ghost) HideGhost(record);
        return;
    }
    if (ghost) {
        m_world.SetShown(record.entity, true);
        m_world.AttachToScene(record.entity, true);
    }
    const float delta = m_world.GetFrameDelta();
    const float step = record.bendRate * (std::isfinite(delta) ? delta : 0.0f);
    if (record.bendWeight < record.bendTarget) {
        // The weight moves at bendRate a second and stops at the target: at rate 2 and a frame of
        // 0.1 seconds, 0.7 towards 0.8 gives 0.8, not 0.9. A delta that is not finite leaves it
        // where it is.
        record.bendWeight = std::fmin(record.bendTarget, record.bendWeight + std::fabs(step));
    } else {
        record.bendWeight = std::fmax(record.bendTarget, record.bendWeight - std::fabs(step));
    }
    // The two weights add up to 1, so the string blends between its rest shape and the bent one.
    TQSetEntitySequenceWeightByKey(m_world, record.entity, record.bendResetKey, 1.0f - record.bendWeight);
    TQSetEntitySequenceWeightByKey(m_world, record.entity, record.bendOnKey, record.bendWeight);
}

// Returns at once when no bend is running, so it can be called freely. The sequences are stopped
// before the names are cleared, as the names are what finds them.
void TQNotewayStrings::EndBend(TQStringVisual& record) {
    if (record.bendFret == -1) return;
    if (record.entity != tun::kInvalidEntityID) {
        TQStopEntitySequenceByName(m_world, record.entity, record.bendResetName);
        TQStopEntitySequenceByName(m_world, record.entity, record.bendOnName);
    }
    record.bendFret = -1;
    record.bendTarget = record.bendRate = record.bendWeight = 0.0f;
    record.bendResetName.clear();
    record.bendOnName.clear();
    record.bendResetKey.clear();
    record.bendOnKey.clear();
}

void TQNotewayStrings::StartBend(int stringIndex, int32_t fret, float target, bool ghost, float rate) {
    if (!InRange(stringIndex, kWarnBend) || fret == -1) return;
    // A ghost bend needs its string to exist as well, and only a missing string raises the
    // warning.
    if (m_strings[stringIndex].entity == tun::kInvalidEntityID) {
        m_warnings |= kWarnBend;
        return;
    }
    TQStringVisual& record = ghost ? m_ghosts[stringIndex] : m_strings[stringIndex];
    if (record.entity == tun::kInvalidEntityID) return;
    const float clampedTarget = std::isfinite(target) ? std::fmin(1.0f, std::fmax(0.0f, target)) : 0.0f;
    const float clampedRate = std::isfinite(rate) ? std::fabs(rate) : 0.0f;
    // A bend already running takes the new target and rate but keeps its fret and weight, so the
    // string goes on smoothly from where it is. To change the fret, the bend must have ended
    // first.
    if (record.bendFret != -1) {
        record.bendTarget = clampedTarget;
        record.bendRate = clampedRate;
        return;
    }
    const bool reversed = m_owner.GetLayout().IsReversed();
    // The two forms divide the strings in halves by their place on the model: strings 3 to 5 use
    // form B, or strings 0 to 2 when the order is reversed. At fret 7 string 4 thus plays
    // String_Bend_Fret7_B_On.
    const bool formB = reversed ? stringIndex < 3 : stringIndex >= 3;
    record.bendFret = fret;
    record.bendResetName = "String_Bend_Reset";
    record.bendOnName = Format(formB ? "String_Bend_Fret%d_B_On" : "String_Bend_Fret%d_A_On", fret);
    // The keys are made once here because UpdateBend needs them every frame.
    record.bendResetKey = tov::utf8string(record.bendResetName.c_str());
    record.bendOnKey = tov::utf8string(record.bendOnName.c_str());
    record.bendTarget = clampedTarget;
    record.bendRate = clampedRate;
    record.bendWeight = 0.0f;
    // Starts at rest, with the reset sequence at weight 1 and the bend at 0, matching bendWeight.
    // Both must be running for UpdateBend to shift the weights between them.
    TQStartEntitySequence(m_world, record.entity, record.bendResetName, 1.0f, 1.0f, 0.0f);
    TQStartEntitySequence(m_world, record.entity, record.bendOnName, 0.0f, 1.0f, 0.0f);
}

// Only sets the bend on its way back to zero; UpdateBend ends it once it arrives. A rate of 0,
// which also stands in for one that is not finite, holds the bend as it is.
void TQNotewayStrings::ReleaseBend(int stringIndex, bool ghost, float rate) {
    if (!InRange(stringIndex, kWarnRelease)) return;
    TQStringVisual& record = ghost ? m_ghosts[stringIndex] : m_strings[stringIndex];
    if (record.bendFret == -1) return;
    record.bendTarget = 0.0f;
    record.bendRate = std::isfinite(rate) ? std::fabs(rate) : 0.0f;
}

// Ends the bend on the spot instead of letting it run back, and hides the ghost even if it had no
// bend.
void TQNotewayStrings::StopBend(int stringIndex, bool ghost) {
    if (!InRange(stringIndex, kWarnStopBend)) return;
    TQStringVisual& record = ghost ? m_ghosts[stringIndex] : m_strings[stringIndex];
    EndBend(record);
    if (ghost && record.entity != tun::kInvalidEntityID) HideGhost(record);
}

// Blends the string between its reset sequence and the sustain of the fret, amount being the
// weight of the latter, held to 0 to 1. For the fret already sounding only the weights change;
// another fret starts both sequences anew.
void TQNotewayStrings::SetSustain(int stringIndex, int32_t fret, float amount) {
    if (!InRange(stringIndex, kWarnSustain) || fret == -1) return;
    TQStringVisual& record = m_strings[stringIndex];
    if (record.entity == tun::kInvalidEntityID) {
        m_warnings |= kWarnSustain;
        return;
    }
    const float blend = std::isfinite(amount) ? std::fmin(1.0f, std::fmax(0.0f, amount)) : 0.0f;
    const int32_t stored = fret == 0 ? 1 : fret;
    const std::string onName = Format("String_Sustain_fret%d_On", fret);
    if (record.sustainFret == stored) {
        // Weights are set only on a sequence that did start; the amount is stored either way.
        if (record.sustainOnSequence != -2) {
            TQSetEntitySequenceWeight(m_world, record.entity, "String_Sustain_Reset", 1.0f - blend);
            TQSetEntitySequenceWeight(m_world, record.entity, onName, blend);
        }
        record.sustainAmount = blend;
        return;
    }
    // The old fret's sequence has to stop before its id is overwritten below, as the record keeps
    // no other trace of it.
    if (record.sustainFret != -1) TQStopEntitySequence(m_world, record.entity, record.sustainOnSequence);
    record.sustainResetSequence =
        TQStartEntitySequence(m_world, record.entity, "String_Sustain_Reset", 1.0f - blend, 2.0f, 0.0f);
    record.sustainOnSequence = TQStartEntitySequence(m_world, record.entity, onName, blend, 2.0f, 0.0f);
    record.sustainFret = stored;
    record.sustainAmount = blend;
}

void TQNotewayStrings::EndSustain(TQStringVisual& record) {
    TQStopEntitySequence(m_world, record.entity, record.sustainOnSequence);
    // The string is played back to rest instead of just stopping, so it does not stay in the
    // sustained shape.
    const int32_t reset = TQPlayEntitySequence(m_world, record.entity, "String_Sustain_Reset", 1.0f, false);
    record.sustainAmount = 0.0f;
    record.sustainFret = -1;
    record.sustainResetSequence = reset;
    record.sustainOnSequence = -2;
    // The reset sequence is needed for only a few frames, so Update is left to stop it on its
    // third run from here. The entry carries entity and sequence itself and does not depend on the
    // record, which may start a new sustain meanwhile.
    if (reset != -2) m_pendingStops.push_back({record.entity, reset, 3});
}

void TQNotewayStrings::ResetSustainEffect(int stringIndex) {
    if (!InRange(stringIndex, kWarnResetSustain)) return;
    TQStringVisual& record = m_strings[stringIndex];
    if (record.entity == tun::kInvalidEntityID || record.sustainFret == -1) return;
    EndSustain(record);
}

void TQNotewayStrings::SetVibrato(int stringIndex, int32_t mode, int32_t fret) {
    if (!InRange(stringIndex, kWarnVibrato)) return;
    TQStringVisual& record = m_strings[stringIndex];
    if (record.entity == tun::kInvalidEntityID || mode == -1 || fret < 1 || fret > 26) return;
    // Mode 0 plays the open-string sequence whatever the fret: mode 0 with fret 5 gives
    // String_Vibrato_fret0_On, any other mode String_Vibrato_fret5_On.
    const std::string name = Format("String_Vibrato_fret%d_On", mode != 0 ? fret : 0);
    // Asked before the stop below, so that a fret without a sequence leaves the running vibrato
    // alone.
    if (TQGetEntitySequenceID(m_world, record.entity, name) == -2) return;
    TQStopEntitySequence(m_world, record.entity, record.vibratoSequence);
    // A random start offset keeps strings plucked together from swinging in step.
    const float offset = m_world.Random() * 0.1f;
    record.vibratoSequence = TQStartEntitySequence(m_world, record.entity, name, 1.0f, 2.0f, offset);
    record.vibratoFret = fret;
}

// Changes the flags only; the colour follows by the fade in Update. Clearing the timer lets the
// next phrase check dim a string again at once.
void TQNotewayStrings::ShowAllLit() {
    for (int i = 0; i < StringCount(); ++i) {
        m_strings[i].dimmed = false;
        m_strings[i].dimTimer = 0.0f;
    }
}

// Unlike ShowAllLit, this sets the dim colour immediately and does not wait for the fade.
void TQNotewayStrings::ShowAllDim() {
    for (int i = 0; i < StringCount(); ++i) {
        if (!m_strings[i].active) continue;
        m_strings[i].dimmed = true;
        TQApplyStringBaseShape(m_world, m_strings[i].entity, i, false, false);
    }
}

void TQNotewayStrings::EnableDimming() {
    for (TQStringVisual& string : m_strings) string.dimEnabled = true;
}

void TQNotewayStrings::DisableDimming() {
    for (TQStringVisual& string : m_strings) string.dimEnabled = false;
}

void TQNotewayStrings::SetStringIdle(int stringIndex, bool ghost, int32_t value) {
    // Only the value 1 means idle; everything else means in use. For an active string Update works
    // the flag out again each frame, so a value set here lasts until then, while a ghost keeps it.
    if (!InRange(stringIndex, kWarnIdle)) return;
    (ghost ? m_ghosts[stringIndex] : m_strings[stringIndex]).idle = value == 1;
}

void TQNotewayStrings::PlayStringAction(int32_t stringIndex, const std::string& action, int32_t mode, int32_t fret) {
    if (stringIndex < 0 || stringIndex >= StringCount()) return;
    // Turn_On and Turn_Off hold the string lit or give it back to the phrase logic in Update. Mode
    // and fret matter to Pluck alone, and other action names are ignored.
    if (action == "Turn_On") m_strings[stringIndex].keepLit = true;
    else if (action == "Turn_Off") m_strings[stringIndex].keepLit = false;
    else if (action == "Pluck") SetVibrato(stringIndex, mode, fret);
}

void TQNotewayStrings::ResetEffects() {
    for (int i = 0; i < StringCount(); ++i) {
        TQStringVisual& string = m_strings[i];
        // With dimming disabled the flag is kept, since it has no effect until dimming is enabled
        // again.
        if (string.dimEnabled) string.dimmed = false;
        string.dimTimer = 0.0f;
        if (string.entity != tun::kInvalidEntityID) string.idle = true;
        if (m_ghosts[i].entity != tun::kInvalidEntityID) m_ghosts[i].idle = false;
        if (string.entity == tun::kInvalidEntityID) continue;
        // EndSustain does not check for a running sustain itself and would play the reset sequence
        // on a string at rest, hence the test here.
        if (string.sustainFret != -1) EndSustain(string);
        EndBend(string);
        StopBend(i, true);
    }
}

void TQNotewayStrings::SetSceneGroup(uint32_t group) {
    if (group == 0) return;
    for (int i = 0; i < StringCount(); ++i) {
        if (m_strings[i].active) m_world.SetSceneGroup(m_strings[i].entity, group);
    }
}

void TQNotewayStrings::Destroy() {
    for (int i = 0; i < StringCount(); ++i) {
        // String and ghost are spawned as a pair and go as a pair. The entity is reset after the
        // despawn, so a second call does nothing and a later build spawns anew.
        for (TQStringVisual* record : {&m_strings[i], &m_ghosts[i]}) {
            if (record->entity != tun::kInvalidEntityID) m_world.Despawn(record->entity);
            record->active = false;
            record->entity = tun::kInvalidEntityID;
            record->attachPoint = nullptr;
        }
    }
    // The caches still refer to objects of the despawned scenes and must let go of them here.
    for (TQSceneMeshCache& cache : m_stringMeshes) cache.Clear();
}
