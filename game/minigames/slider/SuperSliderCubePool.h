// The block slider's cubes: the pool that spawns every cube entity at load
// (263 for the cubes, 200 for the bottom blocks), gives each the fading
// material and its extra data and loads one texture per colour through the
// asset locator; and the board's records of a cube and of a bottom block.
// During play the board takes entities from the pool and hands them back;
// nothing is spawned. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/slider/SuperSliderWorld.h"

namespace slider {
constexpr uint32_t kCubeModel = 0x3EBCAE0E;
constexpr uint32_t kTextureHoldersProperty = 0xEA7B4055;
constexpr uint32_t kTextureAssetProperty = 0x85D394E6;
// White, where a colour index lies past the tables.
constexpr SliderColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The cube tints: 0 red, 1 yellow, 2 blue, 3 orange, 4 green, 5 purple, 6
// white.
SliderColour CubeTint(int32_t colour);
}  // namespace slider

// A cube in play (or a preview). States: 1 falling, 2 fixed, 3 arriving, 4
// held, 5 touching down, 7 rolling.
struct SuperSlider_Cube {
    explicit SuperSlider_Cube(MinigameEntityId cubeEntity) : entity(cubeEntity) {}

    int32_t colour = 0;
    SliderPoint position{-1.0f, -1.0f, -1.0f};
    SliderPoint targetPosition{-1.0f, -1.0f, -1.0f};
    int32_t row = 0;
    int32_t column = 0;
    MinigameEntityId entity = kNoMinigameEntity;
    int32_t state = 0;
    float hesitationTime = 0.0f;  // the roll timer
    float fallTimer = 0.0f;       // the wait before falling
    float landWaitTimer = 0.0f;
    float touchDownTimer = 0.0f;
    float startDelay = 0.0f;  // a held cube waits while it is negative
    int32_t groupSize = 0;
    int32_t explodedSize = 0;
    bool flagged = false;
    bool colourful = false;
    bool moved = false;
    bool inert = false;

    // Entity operations; each does nothing without an entity.
    void Place(ISuperSliderWorld& world) const;
    void SetScale(ISuperSliderWorld& world, float value) const;
    void Show(ISuperSliderWorld& world) const;
    // The colour index, and the tint of it on "ChamferBox01"'s existing
    // "SelectedColor" (white past the table).
    void SetColor(ISuperSliderWorld& world, int32_t value);
};
using SuperSlider_CubeRef = std::shared_ptr<SuperSlider_Cube>;

struct SuperSlider_BottomBlock {
    int32_t colour = 0;
    SliderPoint position;
    int32_t row = 0;
    int32_t column = 0;
    MinigameEntityId entity = kNoMinigameEntity;
};
using SuperSlider_BottomBlockRef = std::shared_ptr<SuperSlider_BottomBlock>;

class SuperSlider_CubePool : public ITQMinigameMessageReceiver {
public:
    static constexpr uint32_t kClassId = 0x7011030;
    static constexpr size_t kMovingCubes = 263;
    static constexpr size_t kGridCubes = 200;
    static constexpr uint64_t kInvalidCategory = 0xC000000000000000ull;

    SuperSlider_CubePool(ISuperSliderWorld& world, ITQMinigameServices* services,
                         MinigameEntityId gameEntity);
    ~SuperSlider_CubePool() override;
    SuperSlider_CubePool(const SuperSlider_CubePool&) = delete;
    SuperSlider_CubePool& operator=(const SuperSlider_CubePool&) = delete;

    // Spawns every cube entity, hidden and free, with the fade material,
    // "SelectedColor" and "disappearRatio" on "Editable Poly"; then asks for
    // the colour textures.
    void Init();
    void RequestTextures();
    // An answer on a category the pool asked on loads that colour's texture;
    // any other category is ignored.
    void OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) override;
    // The texture file of a colour 0..5, empty while none has arrived.
    std::string GetColorTexture(int32_t colour) const;
    void ApplyColorTexture(MinigameEntityId entity, int32_t colour);
    // The lowest free slot's entity, shown and textured; 0 when none is free.
    MinigameEntityId AcquireMovingCube(int32_t colour);
    MinigameEntityId AcquireGridCube(int32_t colour);
    // True when the entity belongs to the set: its slot is freed and it is
    // hidden.
    bool ReleaseMovingCube(MinigameEntityId entity);
    bool ReleaseGridCube(MinigameEntityId entity);
    // Every entity back to the music service, then the textures.
    void ReleaseAll();
    void ReleaseTextures();
    uint64_t RequestCategory(int32_t colour) const { return m_categories[size_t(colour)]; }

private:
    struct Slot {
        MinigameEntityId entity = kNoMinigameEntity;
        bool inUse = false;
    };
    template <size_t N>
    MinigameEntityId Acquire(std::array<Slot, N>& set, size_t& from, int32_t colour);

    ISuperSliderWorld& m_world;
    ITQMinigameServices* m_services;
    MinigameEntityId m_gameEntity;
    std::array<uint64_t, 6> m_categories;
    std::array<std::string, 6> m_textures;
    std::array<Slot, kMovingCubes> m_moving{};
    std::array<Slot, kGridCubes> m_grid{};
    // Below these slots every slot is taken (or empty): the scans for the
    // lowest free slot start there.
    size_t m_movingFrom = 0, m_gridFrom = 0;
    // The slot of each pooled entity.
    // Entity to slot: open addressing over a power-of-two table at most half
    // full, probed from the top bits of one multiplication (every release
    // looks its cube up; a prime-sized map paid a division each time).
    class SlotIndex {
    public:
        void Clear();
        // The entity's slot from now on; no entity is not kept.
        void Set(MinigameEntityId entity, size_t slot);
        // Its slot, or false.
        bool Find(MinigameEntityId entity, size_t& slot) const;

    private:
        size_t Place(MinigameEntityId entity) const;
        void Grow();

        std::vector<std::pair<MinigameEntityId, size_t>> m_buckets;  // empty: kNoMinigameEntity
        size_t m_count = 0;
    };

    template <size_t N>
    bool Release(std::array<Slot, N>& set, size_t& from, const SlotIndex& slots,
                 MinigameEntityId entity);

    SlotIndex m_movingSlots, m_gridSlots;
};
