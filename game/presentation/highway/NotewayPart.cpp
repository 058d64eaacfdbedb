/*
 * Brings up the instrument at the near end of the highway and its tuning pegs through two nested
 * state machines, each moved one step a call and returning 0 once done. The part chooses and loads
 * the instrument, then the second piece, and only then steps the peg set, which needs the
 * instrument's scene for its locators. Pegs that fail are marked invalid and skipped from then on,
 * so a missing peg does not hold up the highway. Arrows are not part of the setup; each is spawned
 * when first shown.
 */
#include "game/presentation/highway/NotewayPart.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/PresentationHelpers.h"

namespace {

using namespace tqhighway;


// Position and rotation (degrees) of a locator.
void PlaceAt(ITQHighwayWorld& world, tun::EntityID entity, const KyAVObject* node) {
    const KyTransform& at = node->GetWorldTransform();
    float x = 0.0f, y = 0.0f, z = 0.0f;
    at.rotate.ToEulerAnglesXYZ(x, y, z);
    world.WritePoint3(entity, kPosition, at.translate);
    // The Euler angles come in radians and the direction property takes degrees, hence 180 / pi.
    world.WritePoint3(entity, kDirection, {x * 57.295776f, y * 57.295776f, z * 57.295776f});
}

}  // namespace

void TQPegSet::InvalidateAll() {
    for (TQPegRecord& peg : pegs) peg.valid = false;
}

template <typename Spawn>
bool TQPegSet::SpawnPegs(ITQHighwayWorld& world, uint16_t strings, Spawn spawn) {
    count = strings;
    for (int i = 0; i < count; ++i) {
        pegs[i].entity = spawn();
        // One failed spawn invalidates the whole set, but the pegs already spawned keep their
        // entity, which is how Destroy still finds them to despawn.
        if (pegs[i].entity == tun::kInvalidEntityID) {
            InvalidateAll();
            return false;
        }
        world.SetSceneGroup(pegs[i].entity, world.GetDefaultHighwayGroup());
        pegs[i].valid = true;
    }
    return true;
}

bool TQPegSet::AnyLoading(ITQHighwayWorld& world) const {
    for (int i = 0; i < count; ++i) {
        if (!pegs[i].valid) continue;
        bool loaded = false;
        // A peg counts as loading until its flag is readable and true and its scene root exists;
        // the later states search and change that scene. Invalid pegs are skipped, so with none
        // valid the wait ends at once.
        if (!world.ReadBool(pegs[i].entity, kLoaded, loaded) || !loaded || world.GetActorRoot(pegs[i].entity) == nullptr) {
            return true;
        }
    }
    return false;
}

uint16_t TQPegSet::Setup(ITQHighwayWorld& world, tun::EntityID instrument, TQNotewayVisuals& visuals) {
    const TQNotewayLayout& layout = visuals.GetLayout();
    const uint16_t strings = layout.stringCount > kTQMaxStrings ? kTQMaxStrings : layout.stringCount;
    // The usual path is 0, 1, then 2 or 3, then 4 to 9. State 9 is the end for success and failure
    // alike, so the caller learns from the valid flags, not from the return value, which pegs
    // exist.
    switch (state) {
    case 0: state = 1; return 1;
    case 1: {
        if (instrument == tun::kInvalidEntityID || !world.Exists(instrument)) {
            state = 9;
            return 1;
        }
        bool catalogue = false;
        // A flag that cannot be read counts as false and leads to state 2, where the instrument
        // itself names the peg model. A true flag leads to state 3, where the peg is picked by
        // instrument kind and player.
        state = world.ReadBool(instrument, 0x273C3F95, catalogue) && catalogue ? 3 : 2;
        return 1;
    }
    case 2: {
        std::string model;
        if (!world.ContainsModel(instrument, 0x48CCC02D) || !world.ReadText(instrument, 0x5D83CE12, model) ||
            model.empty()) {
            state = 9;
            return 1;
        }
        state = SpawnPegs(world, strings, [&] { return world.SpawnByModelName(model); }) ? 4 : 9;
        return 1;
    }
    case 3:
        state = SpawnPegs(world, strings, [&] {
                    return TQSpawnPegOrDefault(world, layout.instrumentKind, visuals.GetOptionsPlayer(),
                                               layout.defaultInstrument != 0);
                })
                    ? 4
                    : 9;
        return 1;
    case 4:
    case 6:
        // The same wait runs twice, before the locators are looked up and again before the pegs
        // are placed, and the state on entry decides where it goes on: 4 to 5, 6 to 7.
        if (!AnyLoading(world)) state = state == 4 ? 5 : 7;
        return 1;
    case 5: {
        KyNode* scene = world.GetActorRoot(instrument);
        if (scene == nullptr) {
            InvalidateAll();
            state = 9;
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            if (!pegs[i].valid) continue;
            char name[32];
            // Locator names are 1-based, so peg 0 belongs to Locator_Peg_1.
            std::snprintf(name, sizeof(name), "Locator_Peg_%d", i + 1);
            pegs[i].pegLocator = TQFindNode(scene, name);
            if (pegs[i].pegLocator == nullptr) {
                // Dropping the peg here is what lets state 7 hand pegLocator to PlaceAt, which
                // does not check for null.
                pegs[i].valid = false;
                warnings |= kWarnLocator;
            }
        }
        state = 6;
        return 1;
    }
    case 7:
        for (int i = 0; i < count; ++i) {
            if (!pegs[i].valid) continue;
            PlaceAt(world, pegs[i].entity, pegs[i].pegLocator);
            world.SetShown(pegs[i].entity, true);
            // This one may stay null; ShowArrow checks it before it places an arrow.
            pegs[i].arrowLocator = TQFindNode(world.GetActorRoot(pegs[i].entity), "Locator_Arrow");
        }
        state = 8;
        return 1;
    case 8:
        for (int i = 0; i < count; ++i) {
            if (!pegs[i].valid) continue;
            std::vector<KyMesh*> meshes;
            KyNode* scene = world.GetActorRoot(pegs[i].entity);
            CollectMeshes(scene, meshes);
            bool changed = false;
            for (KyMesh* mesh : meshes) {
                // A mesh that already has an alpha property keeps its own blending; only the
                // others are given source-alpha blending.
                if (mesh->GetProperty(KyProperty::kAlpha) != nullptr) continue;
                auto* alpha = new KyAlphaProperty();
                alpha->SetAlphaBlending(true);
                alpha->SetSrcBlendMode(KyAlphaProperty::kAlphaSrcAlpha);
                alpha->SetDestBlendMode(KyAlphaProperty::kAlphaInvSrcAlpha);
                mesh->AttachProperty(alpha);
                changed = true;
            }
            // New properties take effect through this update, so it is run once a scene after all
            // its meshes and left out when nothing was attached.
            if (changed && scene != nullptr) scene->UpdateProperties();
        }
        state = 9;
        return 1;
    case 9: return 0;
    default: return 1;
    }
}

bool TQPegSet::ShowArrow(ITQHighwayWorld& world, int index) {
    if (index < 0 || index >= count || !pegs[index].valid) {
        warnings |= kWarnShowArrow;
        return false;
    }
    TQPegArrowRecord& arrow = arrows[index];
    // The arrow is spawned and placed on the first call only. Later calls find the entity and just
    // show it again, so it keeps the place it was given then.
    if (arrow.entity == tun::kInvalidEntityID) {
        const tun::EntityID spawned = world.SpawnFromPool(kArrowModel);
        if (spawned == tun::kInvalidEntityID) return false;
        if (pegs[index].arrowLocator == nullptr) {
            // The arrow record is written only after the locator check, so an arrow that cannot be
            // placed is despawned here and the next call tries afresh.
            world.Despawn(spawned);
            return false;
        }
        arrow.entity = spawned;
        PlaceAt(world, arrow.entity, pegs[index].arrowLocator);
    }
    world.SetShown(arrow.entity, true);
    return true;
}

bool TQPegSet::HideArrow(ITQHighwayWorld& world, int index) {
    if (index < 0 || index >= count || !pegs[index].valid) {
        warnings |= kWarnHideArrow;
        return false;
    }
    if (arrows[index].entity == tun::kInvalidEntityID) return false;
    // Resetting the animation at hiding means the arrow does not come back in the middle of its
    // last run.
    TQResetEntityAnimation(world, arrows[index].entity);
    world.SetShown(arrows[index].entity, false);
    return true;
}

tun::EntityID TQPegSet::GetArrowEntity(int index) const {
    return index >= 0 && index < count && pegs[index].valid ? arrows[index].entity : tun::kInvalidEntityID;
}

const TQPegRecord* TQPegSet::GetPeg(int index) const {
    return index >= 0 && index < count && pegs[index].valid ? &pegs[index] : nullptr;
}

void TQPegSet::SetShown(ITQHighwayWorld& world, bool shown) {
    for (int i = 0; i < count; ++i) {
        if (pegs[i].valid) world.SetShown(pegs[i].entity, shown);
    }
}

void TQPegSet::SetSceneGroup(ITQHighwayWorld& world, uint32_t group) {
    if (group == 0) return;
    for (int i = 0; i < count; ++i) {
        if (pegs[i].valid) world.SetSceneGroup(pegs[i].entity, group);
    }
}

void TQPegSet::Destroy(ITQHighwayWorld& world) {
    for (int i = 0; i < count; ++i) {
        // Goes by entity and not by valid, because a peg may have lost its valid flag to a failed
        // spawn or a missing locator and still own an entity.
        if (pegs[i].entity != tun::kInvalidEntityID) world.Despawn(pegs[i].entity);
        pegs[i].entity = tun::kInvalidEntityID;
    }
    for (TQPegArrowRecord& arrow : arrows) {
        if (arrow.entity != tun::kInvalidEntityID) world.Despawn(arrow.entity);
        arrow.entity = tun::kInvalidEntityID;
    }
    InvalidateAll();
}

// Rewinds the three state machines together; entities are left as they are, since releasing them
// is the work of Destroy.
void TQNotewayPart::Restart() {
    state = 1;
    pegSet.state = 0;
    secondPiece.state = TQNotewayModelSlot::kRequested;
}

// Tries the sources in order and stops at the first that yields an entity: the reference held by
// the game entity, the asset of a probe model when the game asks for the default, the two assets
// named on the game entity, and last the spawn by kind and player alone. When nothing usable
// results, the instrument member is not touched.
void TQNotewayPart::ChooseInstrument(TQNotewayVisuals& visuals) {
    ITQHighwayWorld& world = visuals.GetWorld();
    const TQNotewayLayout& layout = visuals.GetLayout();
    const tun::EntityID root = visuals.GetHighwayEntity();
    if (root == tun::kInvalidEntityID) return;
    const tun::EntityID game = visuals.GetGameEntity();
    const int32_t player = visuals.GetOptionsPlayer();
    tun::EntityID id = tun::kInvalidEntityID;
    if (game != tun::kInvalidEntityID) {
        tun::EntityID reference = tun::kInvalidEntityID;
        if (world.ReadEntityRef(game, layout.leftHanded ? 0xD32F354E : 0xDA8C6B82, reference)) id = reference;
    }
    bool useDefault = false;
    if (id == tun::kInvalidEntityID && world.ReadBool(game, 0x19DA9F81, useDefault) && useDefault) {
        std::string primary, secondary;
        const bool bass = layout.instrumentKind == kTQGuitarClassBass;
        const uint32_t probeModel = bass ? (layout.leftHanded ? 0x5C8076D0 : 0x7033E20A) : 0x47D22C09;
        const tun::EntityID probe = world.SpawnFromPool(probeModel);
        if (probe != tun::kInvalidEntityID) {
            // The probe exists only to read one asset from it and is despawned at once. For a
            // left-handed bass the asset goes to the secondary name, otherwise to the primary, and
            // TQSpawnInstrument gets both.
            world.ReadAsset(probe, 0xB3E2F298, bass && layout.leftHanded ? secondary : primary);
            world.Despawn(probe);
        }
        if (IsUrn(primary) || IsUrn(secondary)) {
            id = TQSpawnInstrument(world, layout.instrumentKind, player, primary, secondary);
        }
    }
    if (id == tun::kInvalidEntityID) {
        std::string primary, secondary;
        world.ReadAsset(game, 0xB2B33E82, primary);
        world.ReadAsset(game, 0xF5556B6F, secondary);
        if (IsUrn(primary) || IsUrn(secondary)) id = TQSpawnInstrument(world, layout.instrumentKind, player, primary, secondary);
        if (id == tun::kInvalidEntityID) id = TQSpawnInstrument(world, layout.instrumentKind, player, "", "");
    }
    if (id == tun::kInvalidEntityID || !world.Exists(id)) return;
    instrument = id;
    world.SetSceneGroup(id, world.GetDefaultHighwayGroup());
    world.SetShown(id, true);
    tov::Point3 at;
    // The instrument takes the position of the highway's root, but not its rotation. If the
    // position cannot be read, it stays where it was spawned.
    if (world.ReadPoint3(root, kPosition, at)) world.WritePoint3(id, kPosition, at);
}

void TQNotewayPart::DropQualityMaps(ITQHighwayWorld& world) {
    std::vector<KyMesh*> meshes;
    CollectMeshes(world.GetActorRoot(instrument), meshes);
    for (KyMesh* mesh : meshes) {
        auto* texturing = static_cast<KyTexturingProperty*>(mesh->GetProperty(KyProperty::kTexturing));
        // Meshes without texturing or with a bounding radius of exactly zero are passed over.
        if (texturing == nullptr || !(mesh->GetWorldBound().radius != 0.0f)) continue;
        texturing->SetMap(KyTexturingProperty::kGloss, nullptr);
        texturing->SetMap(KyTexturingProperty::kNormal, nullptr);
    }
}

uint16_t TQNotewayPart::Setup(TQNotewayVisuals& visuals) {
    ITQHighwayWorld& world = visuals.GetWorld();
    // The numbers are not the order: the steps run 1, 3, 4, 5, 2, 6, 7, 8. State 0 falls to the
    // default and returns 1, so nothing happens until Restart has been called.
    switch (state) {
    case 1: state = 3; return 1;
    case 3:
        ChooseInstrument(visuals);
        state = 4;
        return 1;
    case 4: {
        bool loaded = false;
        // The steps after this one work on the loaded instrument, so the state holds until its
        // loaded flag reads true.
        if (instrument != tun::kInvalidEntityID && world.ReadBool(instrument, kLoaded, loaded) && loaded) state = 5;
        return 1;
    }
    case 5:
        world.PrepareClipFade(instrument);
        state = 2;
        return 1;
    case 2:
        if (visuals.LoadSecondPiece(secondPiece) == 0) state = 6;
        return 1;
    case 6:
        // The peg set is stepped once a call here, so its own states each take a frame of this
        // state.
        if (pegSet.Setup(world, instrument, visuals) == 0) state = 7;
        return 1;
    case 7:
        // Done last and once, on the way from 7 to 8; Restart brings it round again for a newly
        // chosen instrument.
        if (!world.IsHighVisualQuality()) DropQualityMaps(world);
        state = 8;
        return 0;
    case 8: return 0;
    default: return 1;
    }
}

void TQNotewayPart::SetVisible(ITQHighwayWorld& world, bool visible) {
    if (instrument != tun::kInvalidEntityID) world.WriteBool(instrument, 0xA0B6B179, visible);
    pegSet.SetShown(world, visible);
    secondPiece.SetVisible(world, visible);
}

void TQNotewayPart::SetSceneGroup(ITQHighwayWorld& world, uint32_t group) {
    if (group == 0) return;
    if (instrument != tun::kInvalidEntityID) world.SetSceneGroup(instrument, group);
    secondPiece.SetSceneGroup(world, group);
    pegSet.SetSceneGroup(world, group);
}

// The pegs and the second piece go before the instrument they were placed on. Each entity is reset
// to invalid, so a second call despawns nothing.
void TQNotewayPart::Destroy(ITQHighwayWorld& world) {
    pegSet.Destroy(world);
    secondPiece.Unload(world);
    if (instrument != tun::kInvalidEntityID) world.Despawn(instrument);
    instrument = tun::kInvalidEntityID;
}
