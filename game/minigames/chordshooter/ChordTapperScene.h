// The chord shooter's scenery and its gun, on the minigame port. The
// background builds the graveyard from the reference entity the world
// places (lanes, stair, grave stones, the open-string lines and the ground)
// and shows and clears the asked chord on it; the machine gun raises,
// fires, misses, holds and lowers the car's guns with their effects at the
// barrel and lid nodes. Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/chordshooter/ChordTapperGrid.h"
#include "game/minigames/chordshooter/ChordTapperZombieRules.h"
#include "game/minigames/framework/MinigameServices.h"

// The world's properties of the chord shooter's entities.
namespace chordshooter_property {
constexpr uint32_t kReference = 0x7C3A0A01;   // EntityRef, game entity: the grid's middle
constexpr uint32_t kScale = 0x7C3A0A02;       // Float, the reference entity
constexpr uint32_t kGun = 0x7C3A0A03;         // EntityRef, game entity
constexpr uint32_t kGuns = 0x7C3A0A04;        // keyed entity list, the gun entity
constexpr uint32_t kStoneFret = 0x7C3A0A05;   // Int32, a grave stone
constexpr uint32_t kLaneNumber = 0x7C3A0A06;  // Int32, a lane
constexpr uint32_t kDirection = 0x68C7C29D;   // Point3, the camera (degrees)
constexpr uint32_t kHighlights = 0x7C3A0A07;  // keyed entity list, game entity
constexpr uint32_t kHighlightIndex = 0x7C3A0A08;  // Int32, a highlight entity: its fret
constexpr uint32_t kHighlightAsset = 0x7C3A0A09;  // String, a highlight entity: its texture
}  // namespace chordshooter_property

namespace chordshooter {

class ChordTapper_Background : public ITQMinigameMessageReceiver {
public:
    explicit ChordTapper_Background(ITQMinigameServices& services) : services_(services) {}
    ~ChordTapper_Background() override;
    ChordTapper_Background(const ChordTapper_Background&) = delete;
    ChordTapper_Background& operator=(const ChordTapper_Background&) = delete;

    // The grid from the game entity's reference entity (none: a grid of
    // scale 0 at the origin), and the scenery spawned on it.
    void BuildScenery(MinigameEntityId game, MinigameEntityId camera, bool mirrorStrings,
                      bool mirrorFrets);
    // The chord's open strings get their lines at the hand position and the
    // grave stones of its hand window light up.
    void ShowChord(const ChordTapper_ChordRef& chord);
    void ClearChord();
    // Every spawned piece back to the pool and the stones forgotten, while
    // the services still hold the entities.
    void ReleaseScenery();

    // The grave stones' highlight textures: every entity of the game
    // entity's highlight list names a fret (0..19) and a texture asset,
    // asked from the asset locator; each answer's first file becomes that
    // fret's texture. A lit stone wears its fret's texture, a cleared one
    // its own again.
    void RequestHighlightTextures(MinigameEntityId game);
    void ReleaseHighlightTextures();
    void OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) override;
    bool HasHighlightTexture(int32_t index) const {
        return index >= 0 && index < ChordTapperGrid::kHighlightTextures &&
               highlightLoaded_[size_t(index)];
    }
    // The port's keys of a fret's highlight and of a stone's own texture.
    static std::string HighlightKey(int32_t index);
    static std::string StoneKey(int32_t fret);

    const ChordTapperGrid& Grid() const { return grid_; }
    const GridVector& ViewPoint() const { return viewPoint_; }
    bool ChordShown() const { return shown_; }
    const std::vector<std::pair<MinigameEntityId, int32_t>>& Stones() const { return stones_; }
    const std::array<MinigameEntityId, 6>& OpenStringLines() const { return lines_; }

private:
    void Place(MinigameEntityId entity, const GridVector& at);
    void LightStone(MinigameEntityId stone, int32_t fret, bool lit);

    ITQMinigameServices& services_;
    ChordTapperGrid grid_;
    GridVector viewPoint_;
    std::vector<MinigameEntityId> spawned_;
    std::vector<std::pair<MinigameEntityId, int32_t>> stones_;  // entity, fret number
    std::array<MinigameEntityId, 6> lines_{};
    std::vector<bool> stoneKept_;  // per stone: its own texture kept under StoneKey
    ChordTapper_ChordRef chord_;
    bool shown_ = false;
    // Per fret: the answer category of its request (0: none) and whether
    // its texture loaded.
    std::array<uint64_t, ChordTapperGrid::kHighlightTextures> highlightRequests_{};
    std::array<bool, ChordTapperGrid::kHighlightTextures> highlightLoaded_{};
};

class ChordTapper_MachineGun {
public:
    ChordTapper_MachineGun(ITQMinigameServices& services, MinigameEntityId gunEntity);
    ~ChordTapper_MachineGun();
    ChordTapper_MachineGun(const ChordTapper_MachineGun&) = delete;
    ChordTapper_MachineGun& operator=(const ChordTapper_MachineGun&) = delete;

    // 0 lowered, 1 raised, 2 holding, 3 firing, 4 missing; a repeated state
    // changes nothing (its level neither).
    void SetGunState(int32_t state, int32_t fireLevel);
    int32_t StopFiring();
    void FireMiss() { SetGunState(4, 2); }
    void Fire(int32_t level) { SetGunState(3, level); }
    void RaiseGun();
    void LowerGun();
    // The guns left idle and their effects back to the pool; no gun after.
    void ReleaseEffects();
    int32_t State() const { return state_.state; }
    size_t GunCount() const { return guns_.size(); }

private:
    struct Barrel {
        const char* barrelNode;
        const char* lidNode;
        std::array<MinigameEntityId, 3> fire{};
        MinigameEntityId shell = kNoMinigameEntity;
        std::array<MinigameEntityId, 3> burst{};
    };
    struct Gun {
        MinigameEntityId body = kNoMinigameEntity;
        std::array<Barrel, 2> barrels;
    };
    void PlaceEffects(Gun& gun);
    std::vector<MinigameEntityId> Effects() const;

    ITQMinigameServices& services_;
    std::vector<Gun> guns_;
    GunState state_;
};

}  // namespace chordshooter
