// The block slider's cube pool and its cube records.
#include "game/minigames/slider/SuperSliderCubePool.h"

#include <algorithm>
#include <bit>

namespace {

// Spawns two fixed sets of cube entities up front and lends them out, so that taking or returning
// a cube in play only changes what is shown. Init fills both sets, files each entity in its set's
// slot index and asks for the colour textures, whose paths come back through OnLocatedPaths.
// Acquire scans upward from a stored start slot, textures the entity and shows it; Release finds
// the slot through the index and lowers that start again. Init has to run before the first
// acquire, and again after ReleaseAll.
constexpr SliderColour kTints[7] = {{1.0f, 0.0f, 0.0f, 1.0f},  {0.67f, 0.67f, 0.0f, 1.0f},
                                    {0.0f, 0.0f, 1.0f, 1.0f},  {1.0f, 0.43f, 0.0f, 1.0f},
                                    {0.0f, 1.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 1.0f, 1.0f},
                                    {1.0f, 1.0f, 1.0f, 1.0f}};

}  // namespace

namespace slider {
SliderColour CubeTint(int32_t colour) {
    // Both ends are tested because SetColor passes its index on unchecked: 4 gives green, while -1
    // and 7 give white.
    return colour >= 0 && colour < 7 ? kTints[colour] : kWhite;
}
}  // namespace slider

void SuperSlider_Cube::Place(ISuperSliderWorld& world) const {
    if (entity != kNoMinigameEntity) world.SetPosition(entity, position);
}

void SuperSlider_Cube::SetScale(ISuperSliderWorld& world, float value) const {
    if (entity != kNoMinigameEntity) world.SetScale(entity, value);
}

void SuperSlider_Cube::Show(ISuperSliderWorld& world) const {
    if (entity != kNoMinigameEntity) world.SetVisible(entity, true);
}

void SuperSlider_Cube::SetColor(ISuperSliderWorld& world, int32_t value) {
    // Stored before the entity test, so a record without an entity still takes the colour.
    colour = value;
    if (entity != kNoMinigameEntity) {
        world.SetNodeColour(entity, "ChamferBox01", slider::CubeTint(value), false);
    }
}

SuperSlider_CubePool::SuperSlider_CubePool(ISuperSliderWorld& world,
                                           ITQMinigameServices* services,
                                           MinigameEntityId gameEntity)
    : m_world(world), m_services(services), m_gameEntity(gameEntity) {
    // Marks a colour that has no request out; ReleaseTextures skips such a colour when it
    // unsubscribes.
    m_categories.fill(kInvalidCategory);
}

SuperSlider_CubePool::~SuperSlider_CubePool() {
    // The blocks' set, then the cubes', each from the last slot down.
    for (size_t slot = m_grid.size(); slot-- > 0;) {
        // ReleaseAll leaves its slots without an entity, so a pool emptied that way despawns
        // nothing a second time here.
        if (m_grid[slot].entity != kNoMinigameEntity) m_world.Despawn(m_grid[slot].entity);
    }
    for (size_t slot = m_moving.size(); slot-- > 0;) {
        if (m_moving[slot].entity != kNoMinigameEntity) m_world.Despawn(m_moving[slot].entity);
    }
    ReleaseTextures();
}

void SuperSlider_CubePool::Init() {
    m_movingSlots.Clear();
    m_gridSlots.Clear();
    m_movingFrom = m_gridFrom = 0;
    auto prepare = [&](Slot& slot) {
        // On a repeated Init the old entity goes back before its slot is overwritten; after that
        // the pool would no longer know its id.
        if (slot.entity != kNoMinigameEntity) m_world.Despawn(slot.entity);
        slot.entity = m_world.SpawnFlatModel(slider::kCubeModel);
        slot.inUse = false;
        m_world.SetVisible(slot.entity, false);
        // A model without this node keeps its own material and gets neither value.
        if (m_world.HasNode(slot.entity, "Editable Poly")) {
            m_world.ApplyMaterial(slot.entity, "Editable Poly", "TQAlphaTestFadeMaterial");
            m_world.SetNodeColour(slot.entity, "Editable Poly", slider::kWhite, true);
            m_world.SetNodeRatio(slot.entity, "Editable Poly", "disappearRatio", 0.0f);
        }
    };
    for (size_t i = 0; i < m_moving.size(); ++i) {
        prepare(m_moving[i]);
        // Filed only after prepare, because the key is the id of the entity just spawned.
        m_movingSlots.Set(m_moving[i].entity, i);
    }
    for (size_t i = 0; i < m_grid.size(); ++i) {
        prepare(m_grid[i]);
        m_gridSlots.Set(m_grid[i].entity, i);
    }
    RequestTextures();
}

void SuperSlider_CubePool::RequestTextures() {
    if (m_services == nullptr) return;
    for (MinigameEntityId holder : m_world.EntityList(m_gameEntity, slider::kTextureHoldersProperty)) {
        uint32_t colour = 0;
        std::string asset;
        // Colours stop at 5 because the category and texture arrays have six entries; the test
        // comes before either is indexed.
        if (!m_world.UIntProperty(holder, slider::kIndexProperty, colour) || colour > 5 ||
            !m_world.StringProperty(holder, slider::kTextureAssetProperty, asset)) {
            continue;  // a holder without a cube colour or an asset loads nothing
        }
        // One category per holder lets OnLocatedPaths tell which colour an answer is for. The
        // subscription is in place before the request that answers on it.
        const uint64_t category = m_services->MakeResponseCategory();
        m_services->Subscribe(this, category);
        m_services->LocateAsset(asset.c_str(), category, false, 0);
        m_categories[colour] = category;
    }
}

void SuperSlider_CubePool::OnLocatedPaths(uint64_t category,
                                          const std::vector<tov::utf8string>& paths) {
    for (size_t colour = 0; colour < m_categories.size(); ++colour) {
        if (m_categories[colour] != category) continue;
        // Only the first path is used, and an empty answer leaves the colour's texture as it was.
        if (!paths.empty()) {
            m_textures[colour] = paths.front().c_str();
            return;
        }
    }
}

std::string SuperSlider_CubePool::GetColorTexture(int32_t colour) const {
    return colour >= 0 && colour < 6 ? m_textures[size_t(colour)] : std::string();
}

void SuperSlider_CubePool::ApplyColorTexture(MinigameEntityId entity, int32_t colour) {
    // Read in place: every cube taken from the pool comes through here.
    if (colour < 0 || colour >= 6) return;
    const std::string& texture = m_textures[size_t(colour)];
    // A cube taken before its colour's path is known keeps the texture its node already has; the
    // arrival itself does not touch cubes already handed out.
    if (!texture.empty()) m_world.SetNodeTexture(entity, "Editable Poly", texture);
}

// Rule kept with Release: no slot below `from` can be handed out. With slots 0 to 2 taken `from`
// is 3; releasing slot 1 lowers it to 1, the next acquire takes slot 1 and leaves 2, and the one
// after skips slot 2 and takes slot 3.
template <size_t N>
MinigameEntityId SuperSlider_CubePool::Acquire(std::array<Slot, N>& set, size_t& from,
                                               int32_t colour) {
    for (size_t i = from; i < N; ++i) {
        Slot& slot = set[i];
        // After ReleaseAll a slot is not in use but has no entity either, so both are tested.
        if (slot.inUse || slot.entity == kNoMinigameEntity) continue;
        slot.inUse = true;
        from = i + 1;
        ApplyColorTexture(slot.entity, colour);
        m_world.SetVisible(slot.entity, true);
        return slot.entity;
    }
    // With the set used up, further calls return at once until a release lowers the start.
    from = N;
    return kNoMinigameEntity;
}

template <size_t N>
bool SuperSlider_CubePool::Release(std::array<Slot, N>& set, size_t& from, const SlotIndex& slots,
                                   MinigameEntityId entity) {
    size_t slot = 0;
    // No entity is refused before the lookup, since Find would match it with an empty bucket. A
    // cube of the other set is not in this index and gives false too.
    if (entity == kNoMinigameEntity || !slots.Find(entity, slot) || set[slot].entity != entity)
        return false;
    set[slot].inUse = false;
    from = std::min(from, slot);
    m_world.SetVisible(entity, false);
    return true;
}

void SuperSlider_CubePool::SlotIndex::Clear() {
    m_buckets.clear();
    m_count = 0;
}

// Keeps the top bits of the product, as many as the table size needs: 64 buckets give a shift of
// 58 and a start of 0 to 63. The table must not be empty, which both callers see to first.
size_t SuperSlider_CubePool::SlotIndex::Place(MinigameEntityId entity) const {
    const int shift = 64 - std::countr_zero(m_buckets.size());
    return size_t((entity * 0x9e3779b97f4a7c15ULL) >> shift);
}

// Starts at 64 buckets and then doubles, so the size stays a power of two as Place and the probe
// masks need. Every entry is filed again because its start depends on the size; the count restarts
// at zero since Set counts each one anew.
void SuperSlider_CubePool::SlotIndex::Grow() {
    std::vector<std::pair<MinigameEntityId, size_t>> old(
        m_buckets.empty() ? 64 : m_buckets.size() * 2, {kNoMinigameEntity, 0});
    old.swap(m_buckets);
    m_count = 0;
    for (const auto& [entity, slot] : old)
        if (entity != kNoMinigameEntity) Set(entity, slot);
}

void SuperSlider_CubePool::SlotIndex::Set(MinigameEntityId entity, size_t slot) {
    if (entity == kNoMinigameEntity) return;
    // Growing before the probe keeps at least half the buckets empty, which is what ends the loops
    // here and in Find. The 33rd entity makes 66 > 64 and takes the table to 128.
    if ((m_count + 1) * 2 > m_buckets.size()) Grow();
    const size_t mask = m_buckets.size() - 1;
    for (size_t at = Place(entity);; at = (at + 1) & mask) {
        auto& bucket = m_buckets[at];
        if (bucket.first == entity) {
            bucket.second = slot;
            return;
        }
        if (bucket.first == kNoMinigameEntity) {
            bucket = {entity, slot};
            ++m_count;
            return;
        }
    }
}

bool SuperSlider_CubePool::SlotIndex::Find(MinigameEntityId entity, size_t& slot) const {
    if (m_buckets.empty()) return false;
    const size_t mask = m_buckets.size() - 1;
    for (size_t at = Place(entity);; at = (at + 1) & mask) {
        const auto& bucket = m_buckets[at];
        if (bucket.first == entity) {
            slot = bucket.second;
            return true;
        }
        // Entries leave only when the whole table is cleared, so an empty bucket proves the entity
        // is not further along.
        if (bucket.first == kNoMinigameEntity) return false;
    }
}

MinigameEntityId SuperSlider_CubePool::AcquireMovingCube(int32_t colour) {
    return Acquire(m_moving, m_movingFrom, colour);
}

MinigameEntityId SuperSlider_CubePool::AcquireGridCube(int32_t colour) {
    return Acquire(m_grid, m_gridFrom, colour);
}

bool SuperSlider_CubePool::ReleaseMovingCube(MinigameEntityId entity) {
    return Release(m_moving, m_movingFrom, m_movingSlots, entity);
}

bool SuperSlider_CubePool::ReleaseGridCube(MinigameEntityId entity) {
    return Release(m_grid, m_gridFrom, m_gridSlots, entity);
}

// Afterwards acquires find no entity and releases return false until Init fills the sets again.
void SuperSlider_CubePool::ReleaseAll() {
    m_movingSlots.Clear();
    m_gridSlots.Clear();
    for (Slot& slot : m_moving) {
        if (slot.entity != kNoMinigameEntity) m_world.Despawn(slot.entity);
        slot = Slot{};
    }
    for (Slot& slot : m_grid) {
        if (slot.entity != kNoMinigameEntity) m_world.Despawn(slot.entity);
        slot = Slot{};
    }
    ReleaseTextures();
}

void SuperSlider_CubePool::ReleaseTextures() {
    for (size_t colour = 0; colour < m_textures.size(); ++colour) {
        m_textures[colour].clear();
        if (m_services != nullptr && m_categories[colour] != kInvalidCategory) {
            m_services->Unsubscribe(this, m_categories[colour]);
        }
    }
}
