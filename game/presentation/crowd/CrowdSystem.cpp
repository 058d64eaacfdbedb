// The crowd system: its life, the frame update, the handler's settings and
// the fans (boxes, slots, spawning, excitement, clip playback, draw order).
//
// Index: [Numbers from outside] [Life] [Handler and boxes] [Fans] [Playback]
// [Draw order]
#include "game/presentation/crowd/CrowdSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace {

// Places fans in boxes, gives them animation clips and orders their sprites for drawing.
// PopulateCrowd fills the boxes, sorts the fans by distance to the focus and spawns the nearest
// part of them. A chosen clip first waits as a member's pending clip; UpdateMembers applies it
// once its textures are resident and blends from the one before. Members stay in place while
// SortFans moves the sprites, so the links between the two must be renewed after a sort. Methods
// that change what the tasks may read call CompleteTasks first.
constexpr float kPi = 3.14159265358979f;
constexpr int32_t kSortMovesPerFrame = 4000;

//===-- [Numbers from outside] ---------------------------------------------===//

// Not finite or negative counts as 0; above the ceiling counts as it.
float Checked(float value, float ceiling) {
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return std::min(value, ceiling);
}

bool IsFinitePoint(const TQCrowdPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A draw of 32767 gives exactly 1, so the upper end is included.
float Random01() {
    return static_cast<float>(tov::Rand()) / 32767.0f;
}

// The rotation of Euler angles (radians) applied z, then y, then x.
TQCrowdQuaternion RotationZYX(float ax, float ay, float az) {
    const float cx = std::cos(ax / 2), sx = std::sin(ax / 2);
    const float cy = std::cos(ay / 2), sy = std::sin(ay / 2);
    const float cz = std::cos(az / 2), sz = std::sin(az / 2);
    // The parts come in the order w, x, y, z: three zero angles give 1, 0, 0, 0, which turns
    // nothing.
    return {cz * cy * cx + sz * sy * sx, cz * cy * sx - sz * sy * cx, cx * cz * sy + sx * cy * sz,
            cx * cy * sz - sx * cz * sy};
}

// Expects a unit quaternion. A quarter turn about z has w and z near 0.7071; for the point 1, 0, 0
// it gives ty near 1.414, and the result is 0, 1, 0.
TQCrowdPoint Rotate(const TQCrowdQuaternion& q, const TQCrowdPoint& v) {
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const float tx = 2 * (q.y * v.z - q.z * v.y);
    const float ty = 2 * (q.z * v.x - q.x * v.z);
    const float tz = 2 * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
            v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

}  // namespace

// Leaves the link to the member, which must hold for free sprites too because SortFans moves them
// as well.
void TQCrowdSprite::Free() {
    position = TQCrowdPoint{};
    clip = nullptr;
    frameTime = 0.0f;
    blend = 0.0f;
    flags = kSpriteFree;
}

//===-- [Life] ---------------------------------------------------------------===//

TQCrowdSystem::TQCrowdSystem(ITQCrowdWorld* world, ITQCrowdTextureLoader* loader)
    : m_world(world != nullptr ? world : &m_defaultWorld),
      m_minDistanceSq(FLT_MAX),
      m_streamer(loader) {
    // This is raw memory, so the sprites are constructed in place below and destroyed by hand in
    // the destructor before the block is freed.
    void* block = std::aligned_alloc(128, sizeof(TQCrowdSprite) * kCrowdMaxFans);
    m_sprites = static_cast<TQCrowdSprite*>(block);
    for (int32_t i = 0; i < kCrowdMaxFans; ++i) {
        TQCrowdSprite* sprite = new (&m_sprites[i]) TQCrowdSprite();
        sprite->member = &m_members[static_cast<size_t>(i)];
        m_members[static_cast<size_t>(i)].sprite = sprite;
    }
}

TQCrowdSystem::~TQCrowdSystem() {
    CompleteTasks();
    // The streamer goes first (its member is destroyed last, so stop the
    // loads by hand): nothing the thread holds is ours, but the clips'
    // textures should go with the sets.
    for (TQCrowdMember& member : m_members) {
        // Users are not counted down here, because the cache and the sets are cleared as a whole
        // just below.
        member.currentClip = member.previousClip = member.pendingClip = nullptr;
        member.animSet = nullptr;
    }
    // The queue's raw pointers go before the sets that own the clips.
    m_loadQueue.clear();
    m_textureCache.clear();
    m_activeSets.clear();
    for (int32_t i = 0; i < kCrowdMaxFans; ++i) m_sprites[i].~TQCrowdSprite();
    std::free(m_sprites);
}

// The order matters: the spread pause is counted down before StreamingTick, so a load that falls
// due in this frame is also issued in it.
void TQCrowdSystem::Update(float dt) {
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    // Without fans, loads still come back and the queue still moves. The relight is noted for the
    // first running frame that has fans.
    if (m_fanSlots.empty()) {
        m_needsRelight = true;
        m_timeStep = 0.0f;
        StreamingTick();
        return;
    }
    // A pause stops the timers and the streaming as well as the playback.
    if (m_world->IsGamePaused()) {
        m_timeStep = 0.0f;
        return;
    }
    if (m_relightRequested || m_needsRelight) {
        m_world->RequestRelight();
        m_relightRequested = false;
        m_needsRelight = false;
    }
    m_timeStep = dt;
    if (m_spreadCountdown > 0.0f) {
        m_spreadCountdown -= dt;
        if (m_spreadCountdown < 0.0f) m_spreadCountdown = -1.0f;
    }
    StreamingTick();
    if (m_clapTimer > 0.0f) {
        m_clapTimer -= dt;
        if (m_clapTimer < 0.0f) {
            m_clapTimer = -1.0f;
            SetCrowdMode(m_previousMode, m_clapRestoreSpread);
        }
    }
}

// Hands out the step once: a second call in the same frame gets 0, so the time is not played
// twice.
float TQCrowdSystem::TakeTimeStep() {
    const float step = m_timeStep;
    m_timeStep = 0.0f;
    return step;
}

//===-- [Handler and boxes] ----------------------------------------------------===//

void TQCrowdSystem::SetHandler(const TQCrowdHandlerValues& values) {
    // The kernel reads the orientation and the sprite size.
    CompleteTasks();
    m_hasHandler = true;
    m_levels = values.levels;
    m_levelCount = static_cast<uint32_t>(m_levels.size());
    m_gridDensity = Checked(values.gridDensity, 40.0f);
    m_lateralJitter = Checked(values.lateralJitter, FLT_MAX);
    // The check comes before the conversion, since a negative or very large float has no defined
    // value as an unsigned integer.
    m_spriteSize = static_cast<uint32_t>(Checked(values.spriteSize, 4096.0f));
    // An unusable value keeps the earlier one here, unlike the values passed through Checked,
    // which fall to 0.
    if (std::isfinite(values.shininess) && values.shininess >= 0.0f) m_shininess = values.shininess;
    if (std::isfinite(values.specularLevel) && values.specularLevel >= 0.0f)
        m_specularLevel = values.specularLevel;
    // Point and direction are taken together or not at all, so one bad number keeps the whole
    // earlier focus.
    if (values.hasFocus && IsFinitePoint(values.focusPoint) &&
        IsFinitePoint(values.focusDirection)) {
        // FillCrowdBox measures each fan's distance from this point when it places the fan.
        m_focusPoint = values.focusPoint;
        // Degrees to a rotation about x, then y, then z.
        const float d = kPi / 180.0f;
        const float ax = values.focusDirection.x * d, ay = values.focusDirection.y * d,
                    az = values.focusDirection.z * d;
        // Half angles, as a quaternion needs. The order of the turns is the reverse of
        // RotationZYX, so the two cannot replace each other.
        const float cx = std::cos(ax / 2), sx = std::sin(ax / 2);
        const float cy = std::cos(ay / 2), sy = std::sin(ay / 2);
        const float cz = std::cos(az / 2), sz = std::sin(az / 2);
        // qx * qy * qz
        m_focusOrientation = {cx * cy * cz - sx * sy * sz, sx * cy * cz + cx * sy * sz,
                              cx * sy * cz - sx * cy * sz, cx * cy * sz + sx * sy * cz};
    }
}

void TQCrowdSystem::UnRegisterCrowdHandler() {
    m_hasHandler = false;
    m_boxes.clear();
    // DeleteFans, which ResetCrowd reaches, leaves the slots alone, so they are emptied here.
    m_fanSlots.clear();
    m_spawnedCount = 0;
    ResetCrowd();
}

void TQCrowdSystem::AddBox(const std::shared_ptr<TQCrowdBox>& box) {
    // The list holds boxes weakly: adding one does not keep it alive.
    if (box != nullptr) m_boxes.push_back(box);
}

//===-- [Fans] -----------------------------------------------------------------===//

bool TQCrowdSystem::OnAnimationsLoaded(const uint8_t* data, size_t size, const std::string& path) {
    // The file is read into a local result first, so a refused file leaves the present crowd as it
    // is.
    TQCrowdAnimRead read;
    std::string reason;
    if (data == nullptr || size == 0) {
        reason = "no data";
    } else if (!ReadCrowdAnimations(data, size, read, reason)) {
        // reason given
    } else {
        SetAnimationSets(std::move(read.sets));
        if (!m_activeSets.empty()) PopulateCrowd(m_mode);
        return true;
    }
    TOV_LOG(tov::kLogErr1, "crowd: animation file %s refused: %s", path.c_str(), reason.c_str());
    return false;
}

void TQCrowdSystem::SetAnimationSets(std::vector<TQCrowdAnimSetRef> sets) {
    CompleteTasks();
    // The old sets go with every fan that shows their clips; their textures
    // and budget come back, and a load in flight for one of them is let go
    // when it returns.
    if (m_request != nullptr) m_request->dropped = true;
    // Must come before the new sets are stored, because it unloads and clears whatever is in
    // m_activeSets.
    DeleteFans();
    for (TQCrowdAnimSetRef& set : sets) {
        if (set == nullptr) continue;
        // AgeOneEntry reads through this cursor, so it has to point into the set's own map from
        // the start.
        set->agingCursor = set->clips.begin();
        m_activeSets.push_back(std::move(set));
        // At most eight sets are kept. Null entries are skipped and do not count towards the
        // eight.
        if (m_activeSets.size() == 8) break;
    }
}

// A mode out of range keeps the present one. Fans placed earlier are not removed here, and filling
// goes on from m_nextMember, so a fresh crowd needs DeleteFans first.
void TQCrowdSystem::PopulateCrowd(int32_t mode) {
    CompleteTasks();
    if (mode >= kTempoIntro && mode <= kTempoAny) m_mode = mode;
    m_populated = true;
    for (const std::weak_ptr<TQCrowdBox>& weak : m_boxes) {
        // A box its owner let go is not filled.
        if (std::shared_ptr<TQCrowdBox> box = weak.lock()) FillCrowdBox(*box);
    }
    // Spawning takes the front of the slots, so they must be built and sorted before it.
    BuildFanSlots();
    SpawnInitialFans();
    LogCrowdLine();
}

void TQCrowdSystem::LogCrowdLine() const {
    size_t boxes = 0;
    for (const std::weak_ptr<TQCrowdBox>& weak : m_boxes) boxes += weak.expired() ? 0 : 1;
    // Turns the cap back into a size step: 0.2 gives 0, 0.5 gives 1, and 0.75 or more gives 2.
    const float size = m_densityCap < 0.25f ? 0.0f : m_densityCap < 0.75f ? 1.0f : 2.0f;
    TOV_LOG(tov::kLogLvl0, "crowd: %zu fans placed in %zu boxes, %d spawned (Crowd_Size %.1f)",
            m_fanSlots.size(), boxes, m_spawnedCount, static_cast<double>(size));
}

void TQCrowdSystem::DeleteFans() {
    CompleteTasks();
    for (TQCrowdMember& member : m_members) {
        // The pointers are kept aside and cleared first, so the member no longer names a clip that
        // ReleaseUser may unload. The pending clip has no user counted for it and needs no
        // release.
        TQCrowdClip* current = member.currentClip;
        TQCrowdClip* previous = member.previousClip;
        member.currentClip = member.previousClip = member.pendingClip = nullptr;
        ReleaseUser(current);
        ReleaseUser(previous);
        member.animSet = nullptr;
        member.active = false;
        member.sprite->clip = nullptr;
        member.sprite->SetBit(kSpriteActive, false);
    }
    m_nextMember = 0;
    m_spawnedCount = 0;
    // Walks the active sets, so it has to run before they are cleared.
    ResetStreaming();
    m_activeSets.clear();
    m_populated = false;
}

void TQCrowdSystem::ResetCrowd() {
    CompleteTasks();
    // Clips still waiting in the queue go back to not resident unless fans use them.
    FlushQueue();
    // The load in flight holds its own clip and paths: it comes back later
    // and is let go then.
    if (m_request != nullptr) m_request->dropped = true;
    DeleteFans();
    m_activeSets.clear();
    // An empty crowd counts as ready, so BuildBatches goes on to clear the caller's list instead
    // of returning early.
    m_ready = true;
}

// Searches round the ring from m_nextMember and tries each member once; null means that all are
// active.
TQCrowdMember* TQCrowdSystem::AllocateMember() {
    for (int32_t tries = 0; tries < kCrowdMaxFans; ++tries) {
        TQCrowdMember& member = m_members[static_cast<size_t>(m_nextMember)];
        m_nextMember = (m_nextMember + 1) % kCrowdMaxFans;
        if (member.sprite->IsActive()) continue;
        member.sprite->Free();
        member.animSet = nullptr;
        member.distanceSq = 0.0f;
        member.excitement = 0.0f;
        // Level -1 stands for a fan that is placed but not spawned; ChangeLevel does not move it.
        member.level = member.shownLevel = -1;
        member.currentClip = member.previousClip = member.pendingClip = nullptr;
        member.switchImmediately = false;
        member.active = true;
        member.sprite->SetBit(kSpriteActive, true);
        return &member;
    }
    return nullptr;
}

void TQCrowdSystem::FillCrowdBox(const TQCrowdBox& box) {
    const TQCrowdPoint& size = box.size;
    // A box of no real size, or one that is nowhere, holds nobody.
    if (!IsFinitePoint(size) || size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) return;
    if (!IsFinitePoint(box.position) || !IsFinitePoint(box.direction)) return;
    // A density of 10 and a width of 200 give 10 * 200 / 40 = 50 columns. The ceiling keeps the
    // conversion to an integer in range.
    const int32_t cols = static_cast<int32_t>(std::min(m_gridDensity * size.x / 40.0f, 4096.0f));
    const int32_t rows = static_cast<int32_t>(std::min(m_gridDensity * size.y / 40.0f, 4096.0f));
    const int64_t cells = static_cast<int64_t>(cols) * rows;
    const int32_t count =
        static_cast<int32_t>(std::min<int64_t>(cells, kCrowdMaxFans - m_nextMember));
    const int32_t start = m_nextMember;
    // A count above zero also means that rows is not 0, which the division by rows in the loop
    // relies on.
    if (m_activeSets.empty() || count <= 0) return;
    m_relightRequested = true;

    // The box's angles are in degrees and are applied with the opposite sign.
    const float d = -kPi / 180.0f;
    const TQCrowdQuaternion rotation =
        RotationZYX(box.direction.x * d, box.direction.y * d, box.direction.z * d);
    // Places are worked out around the box's centre, so the rotation turns about it; the position
    // is added afterwards.
    const float x0 = -size.x / 2, y0 = -size.y / 2, z = size.z / 2 - 8.5f;
    const float dx = size.x / static_cast<float>(cols + 1),
                dy = size.y / static_cast<float>(rows + 1);
    // Changes sign with each fan, which shifts neighbours 4 units forwards and backwards in turn.
    float sign = 4.0f;
    for (int32_t k = 0; k < count; ++k) {
        // The fill runs through one column before the next: with 5 rows, fan 7 has i = 2 and j =
        // 1.
        const int32_t i = k % rows, j = k / rows;
        const float amplitude = i < 2 ? 1.0f : 6.0f;
        const float x = x0 + static_cast<float>(j) * dx + sign + amplitude * Random01() + 6.0f;
        // The fan stands half a step into its row and is moved by up to m_lateralJitter to either
        // side.
        const float y =
            y0 + (static_cast<float>(i) + 0.5f) * dy + (2.0f * Random01() - 1.0f) * m_lateralJitter;
        sign = -sign;
        const TQCrowdPoint local = Rotate(rotation, {x, y, z});
        const TQCrowdPoint world = {box.position.x + local.x, box.position.y + local.y,
                                    box.position.z + local.z};

        TQCrowdMember* member = AllocateMember();
        // When the array is full, m_nextMember has wrapped to 0 and the count above looks large
        // again; the failed allocation ends the fill.
        if (member == nullptr) return;
        // Neighbours in the column and beside it get another character
        // while there is one to spare.
        std::vector<TQCrowdAnimSet*> candidates;
        for (const TQCrowdAnimSetRef& set : m_activeSets) candidates.push_back(set.get());
        // Takes out the set of the fan placed offset places earlier. The last candidate is not
        // removed, so neighbours may look alike when there are few sets.
        auto drop = [&](int32_t offset) {
            if (candidates.size() <= 1) return;
            const int32_t index =
                ((start + k - offset) % kCrowdMaxFans + kCrowdMaxFans) % kCrowdMaxFans;
            TQCrowdAnimSet* neighbour = m_members[static_cast<size_t>(index)].animSet;
            candidates.erase(std::remove(candidates.begin(), candidates.end(), neighbour),
                             candidates.end());
            // The same set may stand in the list twice, and erasing it could leave nothing for the
            // draw below.
            if (candidates.empty()) candidates.push_back(neighbour);
        };
        // Fan 7 in columns of 5 avoids the sets of fans 6 and 5 in its own column and of fan 2
        // beside it.
        if (i >= 1) drop(1);
        if (i >= 2) drop(2);
        if (i >= 3) drop(3);
        if (j >= 1) drop(rows);
        member->animSet = candidates[static_cast<size_t>(tov::Rand()) % candidates.size()];
        // Stays 15 only if the set is not found; real indices run from 0 to 7.
        uint32_t type = 15;
        for (size_t s = 0; s < m_activeSets.size(); ++s)
            if (m_activeSets[s].get() == member->animSet) type = static_cast<uint32_t>(s);
        member->sprite->SetType(type);
        member->sprite->SetBit(kSpriteMirrored, (tov::Rand() & 1) != 0);
        member->level = member->shownLevel = -1;
        member->sprite->position = world;
        const float ex = world.x - m_focusPoint.x, ey = world.y - m_focusPoint.y,
                    ez = world.z - m_focusPoint.z;
        member->distanceSq = ex * ex + ey * ey + ez * ez;
        // The smallest distance is the measure UpdateCrowdExcitement compares the other fans with.
        if (member->distanceSq < m_minDistanceSq) m_minDistanceSq = member->distanceSq;
    }
}

void TQCrowdSystem::BuildFanSlots() {
    m_fanSlots.clear();
    for (TQCrowdMember& member : m_members) {
        // Stops at the first free member, so it relies on the active ones lying together from
        // index 0, as the fill leaves them.
        if (!member.active) break;
        m_fanSlots.push_back(&member);
    }
    // The nearest fans come first, and fans at equal distance keep the order in which they were
    // placed.
    std::stable_sort(m_fanSlots.begin(), m_fanSlots.end(),
                     [](const TQCrowdMember* a, const TQCrowdMember* b) {
                         return a->distanceSq < b->distanceSq;
                     });
}

void TQCrowdSystem::SpawnInitialFans() {
    m_spawnedCount = 0;
    // The fraction is cut off: 10 fans at a cap of 0.75 give 7.
    const int32_t n = static_cast<int32_t>(static_cast<float>(m_fanSlots.size()) * m_densityCap);
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(m_fanSlots.size()); ++i) {
        Spawn(*m_fanSlots[static_cast<size_t>(i)]);
        ++m_spawnedCount;
    }
    // A full sort, without the limit on moves and without waiting for m_ready.
    SortFans(false);
    m_world->SetCrowdSize(m_densityCap < 0.25f ? 0.0f : m_densityCap < 0.75f ? 1.0f : 2.0f);
}

// A null clip, or the one already shown, leaves an earlier pending clip in place. The next change
// will blend, since the immediate switch is cleared in both cases.
void TQCrowdSystem::MakePending(TQCrowdMember& member, TQCrowdClip* clip) {
    if (clip != nullptr && clip != member.currentClip) member.pendingClip = clip;
    member.switchImmediately = false;
}

// Only chooses. The sprite gets its clip when UpdateMembers finds the textures resident.
void TQCrowdSystem::Spawn(TQCrowdMember& member) {
    member.level = 1;
    const std::string name = AnimationName(1);
    MakePending(member, ChooseClip(member.animSet, name, m_mode));
}

void TQCrowdSystem::RestartFans() {
    // The spawned fans are the first m_spawnedCount slots; the others stay unspawned.
    for (int32_t i = 0; i < m_spawnedCount && i < static_cast<int32_t>(m_fanSlots.size()); ++i) {
        TQCrowdMember& member = *m_fanSlots[static_cast<size_t>(i)];
        member.excitement = 0.0f;
        member.level = 1;
        MakePending(member, ChooseClip(member.animSet, AnimationName(1), m_mode));
    }
}

void TQCrowdSystem::SetDensityCap(float cap) {
    // The number of spawned fans does not change here; SpawnInitialFans reads the cap.
    m_densityCap = Checked(cap, 1.0f);
}

void TQCrowdSystem::UpdateCrowdExcitement(float delta) {
    if (!std::isfinite(delta)) return;
    for (TQCrowdMember* member : m_fanSlots) {
        member->excitement += delta;
        // The nearest fan reacts at +-1, farther ones to larger totals; a
        // fan as near as the nearest (or at the focus itself) counts as it.
        const float ratio = member->distanceSq <= m_minDistanceSq
                                ? member->excitement
                                : member->excitement * m_minDistanceSq / member->distanceSq;
        if (ratio >= 1.0f) {
            ChangeLevel(*member, true);
            // The total starts again from 0 even when ChangeLevel left the level alone.
            member->excitement = 0.0f;
        } else if (ratio <= -1.0f) {
            ChangeLevel(*member, false);
            member->excitement = 0.0f;
        }
    }
}

void TQCrowdSystem::ChangeLevel(TQCrowdMember& member, bool up) {
    // A fan whose last level is not shown yet takes no further change, so levels do not run ahead
    // of the clips.
    if (member.level != member.shownLevel) return;
    const int32_t before = member.level;
    // Levels move one step at a time between 0 and 3.
    if (up && member.level != -1 && member.level != 3) ++member.level;
    if (!up && member.level != 0 && member.level != -1) --member.level;
    if (member.level == before) return;
    MakePending(member, ChooseClip(member.animSet, AnimationName(member.level), m_mode));
}

std::string TQCrowdSystem::AnimationName(int32_t level) const {
    // No levels, or a level without names, give the empty name: nothing is
    // chosen and the fan keeps its clip.
    if (m_levelCount == 0 || level < 0) return {};
    // A level past the end uses the last list: with 2 lists, level 3 reads index 1.
    const size_t l = std::min<size_t>(static_cast<size_t>(level), m_levelCount - 1);
    const std::vector<std::string>& names = m_levels[l];
    if (names.empty()) return {};
    return names[static_cast<size_t>(tov::Rand()) % names.size()];
}

//===-- [Playback] ---------------------------------------------------------------===//

bool TQCrowdSystem::FrameAdvance(TQCrowdSprite& sprite, const TQCrowdClip* clip, float dt,
                                 bool current) {
    // False tells the caller to let the clip go; an unloaded clip ends up here because its
    // texture1 is null.
    if (clip == nullptr || clip->texture1 == nullptr) return false;
    // Clips kept at load play at least two frames at a positive pace; any
    // other could never leave the loop below.
    if (clip->frameCount < 2 || !(clip->frameDuration > 0.0f) ||
        !std::isfinite(clip->frameDuration))
        return false;
    const float duration = clip->frameDuration;
    float t = sprite.frameTime + dt;
    // Back and forth repeats every 2 (n - 1) frames.
    const float period = duration * static_cast<float>(2 * (clip->frameCount - 1));
    // Whole periods change nothing, so after a long frame the loop has at most one period left to
    // walk. With 5 frames of 0.1 seconds a period is 0.8 seconds.
    if (t > period) t = std::fmod(t, period);
    int32_t frame = current ? sprite.Frame() : sprite.PreviousFrame();
    int32_t step = current ? sprite.Step() : sprite.PreviousStep();
    // A step of 0 would hold the frame still, so playback begins forwards.
    if (step == 0) step = 1;
    while (t > duration) {
        t -= duration;
        frame += step;
        // With 5 frames, going on from frame 4 gives 5, which turns back to 3; going down from 0
        // gives -1, which turns to 1. The end frames are therefore not shown twice in a row.
        if (frame < 0 || frame >= clip->frameCount) {
            frame = std::min(frame, clip->frameCount);
            step = -step;
            frame += 2 * step;
        }
    }
    // The frame may have been left by a longer clip, and the loop does not correct it when no
    // frame was due.
    frame = std::clamp(frame, 0, clip->frameCount - 1);
    sprite.frameTime = t;
    if (current) {
        sprite.SetFrame(frame);
        sprite.SetStep(step);
    } else {
        sprite.SetPreviousFrame(frame);
        sprite.SetPreviousStep(step);
    }
    return true;
}

void TQCrowdSystem::AdvanceFans(float dt) {
    for (int32_t i = 0; i < kCrowdMaxFans; ++i) {
        TQCrowdSprite& sprite = m_sprites[i];
        if (!sprite.IsActive()) continue;
        TQCrowdMember& member = *sprite.member;
        if (sprite.clip != nullptr) {
            // The clip cannot be played, for example because its textures were unloaded. Sprite
            // and member both let it go, and the fan waits for the fallback.
            if (!FrameAdvance(sprite, sprite.clip, dt, true)) {
                sprite.clip = nullptr;
                member.currentClip = nullptr;
                if (member.animSet != nullptr) {
                    MakePending(member, ChooseFallbackClip(member.animSet));
                    // Equal levels let ChangeLevel work again at once.
                    member.level = member.shownLevel = 1;
                }
            } else if (sprite.clip->state == kClipUnloadRequested && member.animSet != nullptr) {
                // Looks for a replacement under the same name. ChooseClip may pick this very clip
                // and take back its mark; MakePending then ignores it as the current one.
                MakePending(member, ChooseClip(member.animSet, sprite.clip->name, m_mode));
            }
        }
        if (sprite.IsBlending()) {
            // The rate of 2 per second makes a blend last half a second.
            sprite.blend += 2.0f * dt;
            if (sprite.blend >= 1.0f) {
                sprite.blend = 1.0f;
                sprite.SetBit(kSpriteBlending, false);
            }
        }
    }
}

void TQCrowdSystem::UpdateMembers(float dt) {
    for (TQCrowdMember& member : m_members) {
        if (!member.active) continue;
        if (member.pendingClip != nullptr) {
            TQCrowdClip* pending = member.pendingClip;
            // A pending clip that is still loading fits neither branch and simply waits for a
            // later call.
            if (pending->state == kClipResident) {
                ApplyPendingClip(member, pending);
                member.shownLevel = member.level;
                member.pendingClip = nullptr;
            } else if (pending->state == kClipNotResident ||
                       pending->state == kClipUnloadRequested) {
                member.pendingClip = nullptr;
                // A clip whose textures could not be read leaves a fan with
                // nothing to show: it takes the set's fallback.
                if (pending->loadFailed && member.currentClip == nullptr &&
                    member.animSet != nullptr) {
                    TQCrowdClip* fallback = ChooseFallbackClip(member.animSet);
                    // A fallback that failed too is not made pending, or the fan would go round
                    // this branch on each call.
                    if (fallback != nullptr && !fallback->loadFailed) MakePending(member, fallback);
                }
            }
        }
        if (member.previousClip != nullptr) {
            TQCrowdClip* previous = member.previousClip;
            // The old clip is kept only while it can play, the blend runs and its textures are
            // there. Letting it go may complete an unload that waited for this fan.
            if (!FrameAdvance(*member.sprite, previous, dt, false) ||
                !member.sprite->IsBlending() || previous->state == kClipNotResident) {
                member.previousClip = nullptr;
                ReleaseUser(previous);
            }
        }
    }
}

void TQCrowdSystem::ApplyPendingClip(TQCrowdMember& member, TQCrowdClip* clip) {
    if (clip->state != kClipResident) return;
    // A blend that has not ended still holds its source, which must be released before the pointer
    // is overwritten.
    if (member.previousClip != nullptr) {
        TQCrowdClip* old = member.previousClip;
        member.previousClip = nullptr;
        ReleaseUser(old);
    }
    // The user counted for the current clip moves with the pointer, so only the new clip's count
    // is raised.
    member.previousClip = member.currentClip;
    member.currentClip = clip;
    ++clip->users;
    TQCrowdSprite& sprite = *member.sprite;
    // The old clip goes on from the frame and direction it had, so the blend does not jump.
    sprite.SetPreviousFrame(sprite.Frame());
    sprite.SetPreviousStep(sprite.Step());
    // A random first frame keeps fans with the same clip from moving in step.
    sprite.SetFrame(clip->frameCount > 0 ? tov::Rand() % clip->frameCount : 0);
    sprite.clip = clip;
    if (member.switchImmediately) {
        sprite.blend = 1.0f;
        sprite.SetBit(kSpriteBlending, false);
        // Without a blend the old clip has no further use, so its user is given back at once.
        if (member.previousClip != nullptr) {
            TQCrowdClip* old = member.previousClip;
            member.previousClip = nullptr;
            ReleaseUser(old);
        }
    } else {
        sprite.blend = 0.0f;
        sprite.SetBit(kSpriteBlending, true);
    }
    member.switchImmediately = false;
}

//===-- [Draw order] ---------------------------------------------------------------===//

namespace {

// The previous clip counts only while the blend runs; afterwards the sprite sorts and batches by
// its own clip alone.
const TQCrowdClip* BlendSource(const TQCrowdSprite& sprite) {
    return sprite.IsBlending() && sprite.member != nullptr ? sprite.member->previousClip : nullptr;
}

// Whether b goes in front of a.
bool GoesBefore(const TQCrowdSprite& b, const TQCrowdSprite& a, bool limited) {
    // Higher types go first, then lower moods. A sprite without a clip counts as mood 5.
    if (b.Type() != a.Type()) return b.Type() > a.Type();
    const int32_t moodB = b.clip != nullptr ? b.clip->mood : 5,
                  moodA = a.clip != nullptr ? a.clip->mood : 5;
    if (moodB != moodA) return moodB < moodA;
    // Which clip comes first has no meaning; comparing pointers only brings equal clips together,
    // which lets BuildBatches form longer runs. std::less orders unrelated pointers reliably.
    if (b.clip != a.clip) return std::less<const TQCrowdClip*>()(a.clip, b.clip);
    if (limited) {
        const TQCrowdClip* sourceB = BlendSource(b);
        const TQCrowdClip* sourceA = BlendSource(a);
        if (sourceB != sourceA) return std::less<const TQCrowdClip*>()(sourceA, sourceB);
    }
    return b.position.x > a.position.x;
}

}  // namespace

void TQCrowdSystem::SortFans(bool limited) {
    // A limited sort waits for the first loads; a full one does not.
    if (limited && !m_ready) return;
    int32_t moves = 0;
    bool moved = false;
    for (int32_t i = 1; i < kCrowdMaxFans; ++i) {
        // An insertion sort: little work when the order has barely changed since the last call.
        // Equal sprites are not swapped.
        for (int32_t j = i; j > 0 && GoesBefore(m_sprites[j], m_sprites[j - 1], limited); --j) {
            std::swap(m_sprites[j], m_sprites[j - 1]);
            moved = true;
            if (limited && ++moves >= kSortMovesPerFrame) {
                // Stopping halfway leaves a valid, partly sorted array that a later call can
                // finish, but the moved sprites need their members' pointers renewed before anyone
                // uses them.
                RefreshMemberSprites();
                return;
            }
        }
    }
    if (moved) RefreshMemberSprites();
}

void TQCrowdSystem::RefreshMemberSprites() {
    // A swap carries the sprite's member pointer along, so that direction stays right; only the
    // pointer back from the member has to be set.
    for (int32_t i = 0; i < kCrowdMaxFans; ++i) m_sprites[i].member->sprite = &m_sprites[i];
}

void TQCrowdSystem::BuildBatches(std::vector<TQCrowdBatch>& batches) const {
    // Until the crowd is ready the caller's list stays as it was, not even cleared.
    if (!m_ready) return;
    batches.clear();
    int32_t start = 0;
    while (start < kCrowdMaxFans) {
        const TQCrowdSprite& first = m_sprites[start];
        const TQCrowdClip* clip = first.IsActive() ? first.clip : nullptr;
        const TQCrowdClip* source = BlendSource(first);
        // A batch is a run of neighbours with the same clip and blend source: ten sprites, five of
        // one clip and then five of another, give start 0, count 5 and start 5, count 5.
        int32_t end = start + 1;
        while (end < kCrowdMaxFans) {
            const TQCrowdSprite& next = m_sprites[end];
            const TQCrowdClip* nextClip = next.IsActive() ? next.clip : nullptr;
            if (nextClip != clip || BlendSource(next) != source) break;
            ++end;
        }
        // Runs of free sprites, or of clips without a first texture, are stepped over.
        if (clip != nullptr && clip->texture1 != nullptr) {
            TQCrowdBatch batch;
            // The batch holds raw pointers and keeps no texture alive, so it must be used before
            // the clip is unloaded.
            batch.texture1 = clip->texture1.get();
            batch.texture2 = clip->texture2.get();
            batch.blendTexture = source != nullptr ? source->texture1.get() : nullptr;
            batch.clip = clip;
            batch.blendClip = source;
            batch.start = start;
            batch.count = end - start;
            batches.push_back(batch);
        }
        start = end;
    }
}
