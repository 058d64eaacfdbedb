// The chord shooter's background and machine gun.
#include "game/minigames/chordshooter/ChordTapperScene.h"

#include <algorithm>
#include <string>

#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/framework/Minigame.h"

namespace cp = chordshooter_property;

namespace chordshooter {

// ---- Background.

ChordTapper_Background::~ChordTapper_Background() {
    // Both releases call into services_, so the services must outlive this object. Unsubscribing
    // here keeps late texture answers from reaching a destroyed receiver.
    ReleaseScenery();
    ReleaseHighlightTextures();
}

// OnLocatedPaths loads a texture under this key and ShowChord puts it on a stone by the same key,
// so both must build it here. Fret 7 gives "ChordTapper_Highlight_7".
std::string ChordTapper_Background::HighlightKey(int32_t index) {
    return "ChordTapper_Highlight_" + std::to_string(index);
}

std::string ChordTapper_Background::StoneKey(int32_t fret) {
    return "ChordTapper_Stone_" + std::to_string(fret);
}

// Earlier requests are dropped first, so a second call starts with no fret loaded and no old
// answer can match. Without a highlight list the stones change colour only.
void ChordTapper_Background::RequestHighlightTextures(MinigameEntityId game) {
    ReleaseHighlightTextures();
    std::vector<MinigameEntityId> highlights;
    if (!services_.GetEntityListProperty(game, cp::kHighlights, highlights)) return;
    for (MinigameEntityId highlight : highlights) {
        int32_t index = -1;
        tov::utf8string asset;
        if (!services_.GetIntProperty(highlight, cp::kHighlightIndex, index) ||
            !services_.GetStringProperty(highlight, cp::kHighlightAsset, asset) || asset.empty())
            continue;
        // Only frets 0..19 hold a texture: an answer for any other would
        // never be looked for.
        if (index < 0 || index >= ChordTapperGrid::kHighlightTextures) continue;
        // When two highlights name the same fret the later one wins: the first request is
        // unsubscribed and its category overwritten, so its answer no longer finds a slot.
        uint64_t& request = highlightRequests_[size_t(index)];
        if (request != 0) services_.Unsubscribe(this, request);
        // request refers to the array slot, so the category is stored and subscribed before the
        // asset is asked for. Even an answer that came during LocateAsset would find its fret.
        request = services_.MakeResponseCategory();
        services_.Subscribe(this, request);
        services_.LocateAsset(asset.c_str(), request, false, 0);
    }
}

// Zero marks a fret without a request, the value OnLocatedPaths refuses. With the loaded flags
// cleared, ShowChord puts no highlight texture until new answers come.
void ChordTapper_Background::ReleaseHighlightTextures() {
    for (uint64_t& request : highlightRequests_) {
        if (request != 0) services_.Unsubscribe(this, request);
        request = 0;
    }
    highlightLoaded_ = {};
}

// Finds the fret whose request carries the category, loads the first path under that fret's key,
// and shows the current chord again if one is up.
void ChordTapper_Background::OnLocatedPaths(uint64_t category,
                                            const std::vector<tov::utf8string>& paths) {
    // Frets without a request hold 0, so a category of 0 would match the first of them.
    if (category == 0) return;
    for (int32_t index = 0; index < ChordTapperGrid::kHighlightTextures; ++index) {
        if (highlightRequests_[size_t(index)] != category) continue;
        // No file for the asset: the fret stays without a texture and its stone glows by colour
        // alone.
        if (paths.empty()) return;
        const std::string key = HighlightKey(index);
        const MinigameTextureCall load{MinigameTextureCall::kLoad, key.c_str(),
                                       paths.front().c_str()};
        // The load stands on the left of the || so that it runs even if the fret already has a
        // texture; a failed repeat then leaves the flag true.
        highlightLoaded_[size_t(index)] = services_.NodeTexture(kNoMinigameEntity, nullptr, load) ||
                                          highlightLoaded_[size_t(index)];
        // A stone lit before its texture came wears it now.
        if (highlightLoaded_[size_t(index)] && shown_ && chord_ != nullptr) ShowChord(chord_);
        return;
    }
}

// The lines are despawned through spawned_, which holds their ids too. The stones were found in
// the world, not spawned here, so they are just forgotten. Highlight requests go on, but with
// shown_ false a late answer loads its texture and redraws nothing.
void ChordTapper_Background::ReleaseScenery() {
    for (MinigameEntityId entity : spawned_) services_.DespawnEntity(entity);
    spawned_.clear();
    stones_.clear();
    stoneKept_.clear();
    lines_ = {};
    chord_.reset();
    shown_ = false;
}

void ChordTapper_Background::Place(MinigameEntityId entity, const GridVector& at) {
    services_.SetPointProperty(entity, minigame_property::kPosition, at.x, at.y, at.z);
}

// The old scenery goes first, because the lists are filled anew below. The grid must be set before
// the first spawn, since each position comes from it.
void ChordTapper_Background::BuildScenery(MinigameEntityId game, MinigameEntityId camera,
                                          bool mirrorStrings, bool mirrorFrets) {
    ReleaseScenery();
    MinigameEntityId reference = kNoMinigameEntity;
    services_.GetEntityRefProperty(game, cp::kReference, reference);
    GridVector at;
    services_.GetPointProperty(reference, minigame_property::kPosition, at.x, at.y, at.z);
    float scale = 0.0f;
    services_.GetFloatProperty(reference, cp::kScale, scale);
    grid_ = ChordTapperGrid(at, scale, mirrorStrings, mirrorFrets);
    GridVector cameraAt;
    GridVector direction;
    services_.GetPointProperty(camera, minigame_property::kPosition, cameraAt.x, cameraAt.y,
                               cameraAt.z);
    services_.GetPointProperty(camera, cp::kDirection, direction.x, direction.y, direction.z);
    viewPoint_ = grid_.ViewPoint(cameraAt, direction.z);

    // Records what it spawns so ReleaseScenery can despawn it. A failed spawn is not recorded, and
    // its empty id is still returned, so lines_ can hold kNoMinigameEntity.
    auto spawn = [&](const char* model, const GridVector& where) {
        const MinigameEntityId entity = services_.SpawnEntity(model);
        if (entity == kNoMinigameEntity) return entity;
        spawned_.push_back(entity);
        Place(entity, where);
        services_.SetEntityVisible(entity, true);
        return entity;
    };
    // One lane for each string column, 0 to 5, all at row 10.5; the stair stands past the last of
    // them at column 6.5.
    for (int32_t i = 0; i < 6; ++i) {
        GridVector lane = grid_.GridPoint(float(i), 10.5f);
        lane.z += 2.0f;
        services_.SetIntProperty(spawn("TQGame_ChordTapper_BG_Lane", lane), cp::kLaneNumber, i);
    }
    spawn("TQGame_ChordTapper_BG_Stair", grid_.GridPoint(6.5f, 10.5f));
    RequestHighlightTextures(game);
    // Stones are looked up by model rather than spawned, so they stay out of spawned_ and outlive
    // the scenery.
    for (MinigameEntityId stone : services_.FindEntitiesByModel("TQGame_ChordTapper_BG_GraveStone")) {
        int32_t fret = 0;
        services_.GetIntProperty(stone, cp::kStoneFret, fret);
        GridVector where = grid_.GridPoint(grid_.StoneColumn(), float(fret));
        where.z += 12.0f;
        Place(stone, where);
        services_.SetEntityVisible(stone, true);
        // stones_ and stoneKept_ grow together, one entry a stone, because ClearChord reads both
        // with the same index.
        stones_.emplace_back(stone, fret);
        // Its own texture is kept, to wear again when a chord is cleared.
        stoneKept_.push_back(
            services_.NodeTexture(stone, std::to_string(fret).c_str(),
                                  {MinigameTextureCall::kKeep, StoneKey(fret).c_str()}));
        // The node to paint is named after the fret, so the stone of fret 7 is painted on its node
        // "7".
        services_.ApplyNodeMaterial(stone, std::to_string(fret).c_str(), kColouriseMaterial);
        LightStone(stone, fret, false);
    }
    // Column 2.5 is the middle of the string columns 0 to 5.
    spawn("TQGame_ChordTapper_Background", grid_.GridPoint(2.5f, 10.5f));
    // The index in lines_ is the string number, which ShowChord and ClearChord rely on. spawn
    // makes each line visible, so it is hidden again until a chord needs it.
    for (int32_t i = 0; i < 6; ++i) {
        lines_[size_t(i)] = spawn("TQGame_ChordTapper_OpenStrLine", grid_.GridPoint(float(i), 0.0f));
        const StringColour c = ColourOfString(i);
        services_.SetNodeColor(lines_[size_t(i)], "Plane02", c.r, c.g, c.b, 1.0f);
        services_.SetEntityVisible(lines_[size_t(i)], false);
    }
}

void ChordTapper_Background::LightStone(MinigameEntityId stone, int32_t fret, bool lit) {
    // The stone's number glows while the hand window spans its fret; stones
    // past the highlighted ones keep their own look.
    const bool glow = lit && fret >= 0 && fret < ChordTapperGrid::kHighlightTextures;
    // Less blue turns the number yellow: a glowing stone gets (1, 1, 0.2), any other (1, 1, 1).
    // Calling this with lit false therefore undoes the glow.
    const float blue = glow ? 0.2f : 1.0f;
    services_.SetNodeColor(stone, std::to_string(fret).c_str(), 1.0f, 1.0f, blue, 1.0f);
}

// This switches things on and nothing off. Call ClearChord before showing a different chord, since
// the lines and stones of the old one would stay lit. Showing the same chord twice is fine, and
// OnLocatedPaths does so when a texture comes late.
void ChordTapper_Background::ShowChord(const ChordTapper_ChordRef& chord) {
    chord_ = chord;
    // Set even for a null chord, so ChordShown() can be true with nothing drawn.
    shown_ = true;
    if (chord_ == nullptr) return;
    std::vector<int32_t> frets;
    for (const auto& [stone, fret] : stones_) frets.push_back(fret);
    const ChordLights lights = LightsOfChord(*chord_, frets);
    for (int32_t string : lights.openStrings) {
        // lines_ has six entries, so a string outside 0 to 5 has no line to place.
        if (string < 0 || string > 5) continue;
        GridVector where = grid_.GridPoint(float(string), lights.handPosition);
        where.x += 4.0f;
        where.z += 3.0f;
        Place(lines_[size_t(string)], where);
        services_.SetEntityVisible(lines_[size_t(string)], true);
    }
    // litStones holds fret numbers, not positions in stones_, so two stones with the same fret
    // both light up.
    for (const auto& [stone, fret] : stones_) {
        const bool lit = std::find(lights.litStones.begin(), lights.litStones.end(), fret) !=
                         lights.litStones.end();
        if (!lit) continue;
        LightStone(stone, fret, true);
        // Without a loaded texture the stone has its glow only, and gets the texture when
        // OnLocatedPaths shows the chord again.
        if (HasHighlightTexture(fret))
            services_.NodeTexture(stone, std::to_string(fret).c_str(),
                                  {MinigameTextureCall::kPut, HighlightKey(fret).c_str()});
    }
}

// Undoes ShowChord without working out the lights again: it hides the line of each string the
// chord has a note on, open or not, and darkens all stones. Doing this to a piece that was not lit
// changes nothing visible.
void ChordTapper_Background::ClearChord() {
    shown_ = false;
    if (chord_ != nullptr) {
        for (const ChordTapper_Note& note : chord_->notes)
            if (note.string >= 0 && note.string < 6)
                services_.SetEntityVisible(lines_[size_t(note.string)], false);
        // A stone gets its own texture back just where BuildScenery managed to keep it; the others
        // have their colour reset alone.
        for (size_t i = 0; i < stones_.size(); ++i) {
            const auto& [stone, fret] = stones_[i];
            LightStone(stone, fret, false);
            if (stoneKept_[i])
                services_.NodeTexture(stone, std::to_string(fret).c_str(),
                                      {MinigameTextureCall::kPut, StoneKey(fret).c_str()});
        }
    }
    // Dropped last, because the loops above still read its notes.
    chord_.reset();
}

// ---- Machine gun.

namespace {

constexpr const char* kFireModels[3] = {"TQGame_ChordTapper_GunFireFX",
                                        "TQGame_ChordTapper_GunFireFXLv2",
                                        "TQGame_ChordTapper_GunFireFXLv3"};
constexpr const char* kBurstModels[3] = {"TQGame_ChordTapper_GunDADAFX",
                                         "TQGame_ChordTapper_GunDADAFXLv2",
                                         "TQGame_ChordTapper_GunDADAFXLv3"};
// Entry i of a sequence table is played on the effect spawned from entry i of the matching model
// table, so the tables must keep the same order and length.
constexpr const char* kFireSequences[3] = {"gunshotting", "gunshotting_lv2", "gunshotting_lv3"};
constexpr const char* kBurstSequences[3] = {"gunshottingdada", "gunshottingdadada",
                                            "gunshottingdaadaa"};

}  // namespace

// Gives each listed gun two barrels with seven effects each: three fire levels, three burst levels
// and a shell. All are spawned up front, so firing just replays them.
ChordTapper_MachineGun::ChordTapper_MachineGun(ITQMinigameServices& services,
                                               MinigameEntityId gunEntity)
    : services_(services) {
    std::vector<MinigameEntityId> listed;
    services_.GetEntityListProperty(gunEntity, cp::kGuns, listed);
    for (MinigameEntityId body : listed) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        // A gun without its scene ends the list: the guns so far stay shown.
        if (!services_.GetNodeWorldPosition(body, "Burrel", x, y, z)) return;
        Gun gun;
        gun.body = body;
        // The values follow the order of Barrel's fields: barrel node, lid node, fire, shell,
        // burst. The spawn loop then fills in the ids.
        gun.barrels[0] = Barrel{"Burrel", "Lid", {}, kNoMinigameEntity, {}};
        gun.barrels[1] = Barrel{"Burrel01", "Lid01", {}, kNoMinigameEntity, {}};
        for (Barrel& barrel : gun.barrels) {
            for (size_t level = 0; level < 3; ++level) {
                barrel.fire[level] = services_.SpawnEntity(kFireModels[level]);
                barrel.burst[level] = services_.SpawnEntity(kBurstModels[level]);
            }
            barrel.shell = services_.SpawnEntity("TQGame_ChordTapper_AmmoShellFX");
        }
        PlaceEffects(gun);
        guns_.push_back(gun);
    }
    // Guns and effects stay hidden until state 1 shows them.
    for (const Gun& gun : guns_) services_.SetEntityVisible(gun.body, false);
    for (MinigameEntityId effect : Effects()) services_.SetEntityVisible(effect, false);
}

ChordTapper_MachineGun::~ChordTapper_MachineGun() { ReleaseEffects(); }

// The bodies belong to the world and just go idle, while the effects spawned here are despawned.
// guns_ is cleared last because Effects() reads it; a second call, as from the destructor, then
// finds nothing to do.
void ChordTapper_MachineGun::ReleaseEffects() {
    for (const Gun& gun : guns_) services_.PlaySequence(gun.body, "MachineGun_Idle_01", 1.0f);
    for (MinigameEntityId effect : Effects()) services_.DespawnEntity(effect);
    guns_.clear();
}

// A flat list built anew on each call, 14 ids a gun, covering all levels and not just the one in
// use.
std::vector<MinigameEntityId> ChordTapper_MachineGun::Effects() const {
    std::vector<MinigameEntityId> effects;
    for (const Gun& gun : guns_) {
        for (const Barrel& barrel : gun.barrels) {
            effects.insert(effects.end(), barrel.fire.begin(), barrel.fire.end());
            effects.insert(effects.end(), barrel.burst.begin(), barrel.burst.end());
            effects.push_back(barrel.shell);
        }
    }
    return effects;
}

// Copies the nodes' present world positions to the effects, which do not follow the gun by
// themselves; SetGunState calls this again for each new shot. If a node is not found, its effects
// stay where they were.
void ChordTapper_MachineGun::PlaceEffects(Gun& gun) {
    for (Barrel& barrel : gun.barrels) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (services_.GetNodeWorldPosition(gun.body, barrel.barrelNode, x, y, z)) {
            for (MinigameEntityId fire : barrel.fire)
                services_.SetPointProperty(fire, minigame_property::kPosition, x, y - 45.0f, z);
        }
        if (services_.GetNodeWorldPosition(gun.body, barrel.lidNode, x, y, z)) {
            for (MinigameEntityId burst : barrel.burst)
                services_.SetPointProperty(burst, minigame_property::kPosition, x, y, z + 10.0f);
            services_.SetPointProperty(barrel.shell, minigame_property::kPosition, x, y, z);
        }
    }
}

// state_ decides whether anything changes and which sounds belong to the change; the rest carries
// the new state out on each gun.
void ChordTapper_MachineGun::SetGunState(int32_t state, int32_t fireLevel) {
    std::vector<const char*> sounds;
    if (!state_.Set(state, fireLevel, sounds)) return;
    // Indexes the three-entry effect and sequence arrays, so it must lie in 0 to 2.
    const size_t level = size_t(state_.level);
    for (Gun& gun : guns_) {
        switch (state_.state) {
            case 0:
                services_.ResetAnimation(gun.body);
                services_.SetEntityVisible(gun.body, false);
                break;
            case 1:
                // The one state that shows the body and its effects, so the gun has to be raised
                // before it can be seen firing.
                services_.SetEntityVisible(gun.body, true);
                services_.ResetAnimation(gun.body);
                services_.PlaySequence(gun.body, "MachineGun_Rise_01", 1.0f);
                for (Barrel& barrel : gun.barrels) {
                    for (size_t i = 0; i < 3; ++i) {
                        services_.SetEntityVisible(barrel.fire[i], true);
                        services_.PlaySequence(barrel.fire[i], kFireSequences[i], 1.0f);
                        services_.SetEntityVisible(barrel.burst[i], true);
                        services_.PlaySequence(barrel.burst[i], kBurstSequences[i], 1.0f);
                        // Bursts are started and halted at once, to wait for a shot that lets its
                        // own level run.
                        services_.PauseAnimation(barrel.burst[i], true);
                    }
                    services_.SetEntityVisible(barrel.shell, true);
                    services_.PlaySequence(barrel.shell, "shottingbullet", 1.0f);
                }
                break;
            case 2:
                // Starting the fire sequence and pausing it at once holds the gun in its firing
                // pose.
                services_.PlaySequence(gun.body, "MachineGun_Fire_01", 1.0f);
                services_.PauseAnimation(gun.body, true);
                break;
            case 3:
            case 4:
                // A gun coming from state 2 is still paused, so the pause is lifted before the
                // sequence starts over. States 3 and 4 differ in the body's sequence alone.
                services_.PauseAnimation(gun.body, false);
                services_.ResetAnimation(gun.body);
                services_.PlaySequence(gun.body,
                                       state_.state == 3 ? "MachineGun_Fire_01"
                                                         : "MachineGun_FireMiss_01",
                                       1.0f);
                PlaceEffects(gun);
                for (Barrel& barrel : gun.barrels) {
                    // The effects of the other two levels are left as they were.
                    for (MinigameEntityId effect : {barrel.fire[level], barrel.burst[level], barrel.shell}) {
                        services_.ResetAnimation(effect);
                        services_.PauseAnimation(effect, false);
                    }
                    services_.PlaySequence(barrel.fire[level], kFireSequences[level], 1.0f);
                    services_.PlaySequence(barrel.burst[level], kBurstSequences[level], 1.0f);
                    services_.PlaySequence(barrel.shell, "shottingbullet", 1.0f);
                }
                break;
            default:
                break;
        }
    }
    // Holding or lowering freezes the effects of all levels. It stands outside the loop because
    // Effects() already covers every gun.
    if (state_.state == 0 || state_.state == 2)
        for (MinigameEntityId effect : Effects()) services_.PauseAnimation(effect, true);
    // Posted once for the change, not once a gun.
    for (const char* sound : sounds) services_.PostSoundEvent(sound);
}

// Returns the state found before stopping, so the caller learns whether the gun was firing (3) or
// missing (4). In any other state nothing changes: a gun in state 1 answers 1 and stays raised.
int32_t ChordTapper_MachineGun::StopFiring() {
    const int32_t found = state_.state;
    if (found == 3 || found == 4) SetGunState(2, 2);
    return found;
}

// The car sound is posted before SetGunState can turn away a repeated state, so it goes out on
// each call.
void ChordTapper_MachineGun::RaiseGun() {
    services_.PostSoundEvent("Play_Zarororo_car");
    SetGunState(1, 2);
}

// Works from any state, and posts the stop for the sound RaiseGun started even if the gun is
// already down.
void ChordTapper_MachineGun::LowerGun() {
    services_.PostSoundEvent("Stop_Zarororo_car");
    SetGunState(0, 2);
}

}  // namespace chordshooter
