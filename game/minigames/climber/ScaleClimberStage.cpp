// The scale climber's stage and its platforms.
#include "game/minigames/climber/ScaleClimberStage.h"

#include "game/minigames/climber/ScaleClimberNumbers.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>


namespace {

// Keeps the platforms of a run: lays out the fret columns, adds platforms from the sequence, moves
// them with the wall and passes their looks to the services. A scale has to be laid out before
// GenerateNext, which asks climber::MakeNextPlatforms for a descriptor and hands it to
// AddPlatform. UpdatePlatforms then takes each platform through its states every frame, from
// appearing to removal, working its position out anew from cells and scroll offset. UpdateVisuals
// sends the result in one batch, and ReleaseVisuals gives the entities back. Without services the
// platforms still move, but nothing is shown.
bool TypeIs(const ScaleClimberPlatformDesc& desc, const char* name) {
    return std::string(desc.type.c_str()) == name;
}

}  // namespace

// The edges are widened by one world unit on each side, so a point just off a platform still
// counts as on it.
bool ScaleClimberPlatform::Contains(float x, float y, float cellSize) const {
    return XMin(cellSize) - 1.0f <= x && x <= XMax(cellSize) + 1.0f &&
           YMin(cellSize) - 1.0f <= y && y <= YMax(cellSize) + 1.0f;
}

// The table exists from the start and ReadConfig puts a new one in its place, so the other methods
// use it without a null check.
ScaleClimberStage::ScaleClimberStage(ITQMinigameServices* port, ScaleClimberWall& sharedWall)
    : services(port), table(std::make_unique<ScaleClimberScaleTable>()), wall(sharedWall) {}

ScaleClimberStage::~ScaleClimberStage() {
    for (ScaleClimberPlatform& platform : platforms) ReleaseVisuals(platform);
    // ReleaseVisuals merely hides the End entity, so it is despawned here, once, with the stage.
    if (services != nullptr && endEntity != kNoMinigameEntity) services->DespawnEntity(endEntity);
}

// The old table is destroyed here, so pointers into it, to its scales or keys, must be fetched
// again, and its selection is gone. The return value tells how the tuning was read, not the table.
bool ScaleClimberStage::ReadConfig(const TiXmlDocument& document, int32_t stringCount,
                                   const char* path) {
    table = std::make_unique<ScaleClimberScaleTable>();
    table->Read(document, services, stringCount, path);
    climber::DeriveWidths(table->platformTypes, tuning);
    return climber::ReadTuning(document, tuning, path);
}

// Shares the width left over by the columns out as gaps. PlacePlatform reads the resulting spacing
// and `fits`, so both must use the same branches. A negative index only clears the selection.
void ScaleClimberStage::LayoutFrets(int32_t scaleIndex) {
    table->SelectScale(scaleIndex);
    if (scaleIndex < 0) return;
    const int32_t f = int32_t(table->GetFretCount(scaleIndex));
    const int32_t w = tuning.platformWidth;
    const int32_t o = tuning.openPlatformWidth;
    const int32_t l = tuning.stageLogicWidth;
    const int32_t m = tuning.platformYInit;
    int32_t spacing = 0;
    if (table->HasOpenStringNote()) {
        // With an open string there are f + 1 gaps, the outer two included. A width of 100,
        // columns of 10, an open platform of 20 and 4 frets leave 50, so the gap is 10. `fits`
        // stays as it was, since PlacePlatform does not read it in this case.
        spacing = (l - (f - 1) * w - o) / (f + 1);
    } else if (f <= 1) {
        // One column has no gap between columns to share out: it gets a gap
        // on either side instead.
        spacing = (l - f * w) / (f + 1);
        fits = false;
    } else {
        // First try: gaps between the columns only. Width 100 with 4 columns of 10 gives 60 / 3 =
        // 20. If that is more than platformYInit, say 15, the gap is shared with the two sides as
        // well and becomes 60 / 5 = 12.
        spacing = (l - f * w) / (f - 1);
        if (spacing > m) {
            fits = false;
            spacing = (l - f * w) / (f + 1);
        } else {
            fits = true;
        }
    }
    // Columns wider than the logic width overlap rather than wrap apart.
    fretCount = uint16_t(f);
    fretSpacing = uint16_t(std::max(0, spacing));
}

void ScaleClimberStage::SetLevel(int32_t value) {
    level = uint16_t(std::clamp(value, 1, climber::kMaxSpeedLevel));
}

float ScaleClimberStage::GetSpeed(int32_t index) const {
    // Index 0 is accepted too, so the tuning arrays hold one entry more than the top level. An
    // index outside gives 0, which AddEndPlatform checks before it divides by the speed.
    return index >= 0 && index <= climber::kMaxSpeedLevel ? tuning.gameSpeed[size_t(index)] : 0.0f;
}

float ScaleClimberStage::GetTeleportFactor(int32_t index) const {
    return index >= 0 && index <= climber::kMaxSpeedLevel ? tuning.teleportFactor[size_t(index)]
                                                          : 0.0f;
}

float ScaleClimberStage::GetOverlapTeleportFactor(int32_t index) const {
    return index >= 0 && index <= climber::kMaxSpeedLevel
               ? tuning.overlapTeleportFactor[size_t(index)]
               : 0.0f;
}

void ScaleClimberStage::PlacePlatform(ScaleClimberPlatform& platform) const {
    const ScaleClimberPlatformDesc& desc = platform.desc;
    const int32_t stageWidth = tuning.stageWidth;
    // The first platform has no fret column: it is centred across the stage, and it returns before
    // the left-handed mirroring.
    if (desc.id == 0) {
        platform.cellX = (stageWidth - desc.x) / 2 + stageWidth - 6;
        platform.cellY = (stageWidth - desc.y) / 2;
        return;
    }
    const int32_t s = fretSpacing;
    const int32_t c = desc.fretColumn;
    const int32_t w = tuning.platformWidth;
    const int32_t m = tuning.platformYInit;
    // Platforms follow each other at a fixed pitch. With length 20, overlap 2, interval 4 and a
    // start of 5, step 3 lies at 22 x 3 + 5 = 71.
    platform.cellX =
        (int32_t(tuning.platformLength) - tuning.platformXOverlap + tuning.platformXInterval) *
            desc.step +
        tuning.platformXInit;
    if (table->HasOpenStringNote()) {
        // Column 0 is the open platform, which has its own width, so the others start behind it
        // and two gaps. With a gap of 10, widths 10 and 20 and platformYInit 5, the columns lie at
        // 15, 45 and 65.
        platform.cellY = c == 0 ? s + m : (w + s) * (c - 1) + tuning.openPlatformWidth + m + 2 * s;
    } else {
        // When the gap was also shared with the sides, the first column is moved in by one gap.
        platform.cellY = (w + s) * c + m + (fits ? 0 : s);
    }
    if (LeftHanded()) platform.cellY = int32_t(tuning.stageLogicWidth) - platform.cellY + 1;
}

// Works from the cells and the current scroll offset instead of adding up movement, so no error
// builds up over frames. A growing cellX means a smaller x. The z is set back to the wall's
// origin, and the caller adds the height afresh each time.
void ScaleClimberStage::PositionFromCells(ScaleClimberPlatform& platform) const {
    const float cell = wall.CellSize();
    platform.position.x = wall.scrollOffset - float(platform.cellX) * cell + wall.origin.x;
    platform.position.y = float(platform.cellY) * cell + wall.origin.y;
    platform.position.z = wall.origin.z;
    // The cells name a corner, the position is the centre: half the extents make up the
    // difference.
    platform.position.x -= float(platform.desc.x) * 0.5f * cell;
    platform.position.y += float(platform.desc.y) * 0.5f * cell;
}

// Builds the platform completely before it joins the list. The push_back may move the list's
// storage, so pointers from FindPlatformById or GetLastPlatform must not be kept across this call.
// The first platform, id 0, gets neither numbers nor a reflection.
void ScaleClimberStage::AddPlatform(const ScaleClimberPlatformDesc& desc, int32_t riseLevel) {
    ScaleClimberPlatform platform;
    platform.desc = desc;
    platform.id = desc.id;
    platform.modelScale = wall.CellSize() / 5.0f;
    PlacePlatform(platform);
    PositionFromCells(platform);
    if (platform.id != 0) TakeNumberModels(platform);
    if (services != nullptr) {
        platform.entity = services->SpawnEntity(kPlatformModel);
        if (platform.entity != kNoMinigameEntity) {
            services->SetEntityVisible(platform.entity, true);
            // Records what was just sent, so UpdateVisuals does not show the entity a second time.
            platform.boxShown = 1;
            services->SetBoolProperty(platform.entity, kSecondDisplayProperty, true);
        }
        if (platform.id != 0) {
            platform.reflection = services->SpawnEntity(kReflectionModel);
            if (platform.reflection != kNoMinigameEntity) {
                services->SetEntityVisible(platform.reflection, true);
                platform.reflectionShown = 1;
                services->ApplyNodeMaterial(platform.reflection, "Box01_D", "ColorizeWithVC");
            }
        }
    }
    UpdateVisuals(platform);
    platform.elapsed = 0.0f;
    platform.state = ScaleClimberPlatform::kAppearing;
    // The rise takes a second at level 1 and a tenth of a second at level 10; the max keeps a
    // level of 0 from dividing by zero.
    platform.riseTime = 1.0f / float(std::max(1, riseLevel));
    platforms.push_back(std::move(platform));
}

// Adds the next step of the run. An empty descriptor list means that the run has not started, so
// the call after Clear makes the first platform. The two lists are filled together, which is why
// both front() calls below are valid. If no first platform can be made, the lists stay empty and
// the next call tries again.
void ScaleClimberStage::GenerateNext() {
    if (nextDescriptors.empty()) {
        nextDescriptors = climber::MakeFirstPlatform(*table);
        previousDescriptors = nextDescriptors;
        for (const ScaleClimberPlatformDesc& desc : nextDescriptors) AddPlatform(desc, level);
        return;
    }
    std::vector<ScaleClimberPlatformDesc> made = climber::MakeNextPlatforms(
        *table, nextDescriptors.front(), previousDescriptors.front(), InvertedStrings());
    const int32_t offset = table->SelectedKeyOffset();
    for (size_t i = 0; i < made.size() && i < 2; ++i) {
        // The key is added before AddPlatform, since the number models are chosen by the fret. The
        // walk itself goes by step and seq, so storing the shifted fret does not disturb it.
        made[i].fret = uint16_t(int32_t(made[i].fret) + offset);
        AddPlatform(made[i], level);
    }
    // A walk that found no note keeps the descriptors it walked from.
    if (made.empty()) return;
    nextDescriptors = made;
    previousDescriptors = made;
}

// Puts the End platform behind the last one. Its id is the last id plus one and the table's
// counter does not move on, so a note platform made afterwards would get the same id: add it once,
// at the end of a run. Without platforms nothing happens.
void ScaleClimberStage::AddEndPlatform() {
    const ScaleClimberPlatform* last = GetLastPlatform();
    if (last == nullptr) return;
    const float cell = wall.CellSize();
    ScaleClimberPlatform end;
    end.desc.type = "End";
    end.desc.x = 64;
    end.desc.y = 28;
    end.desc.z = 4;
    end.desc.step = uint16_t(last->desc.step + 1);
    end.desc.id = last->id + 1;
    end.id = end.desc.id;
    end.endPlatform = true;
    end.modelScale = cell / 5.0f;
    // Half the last platform, half the End platform's 64 cells and a gap of 300 units. From x =
    // -1000 with 20 cells of size 5 that is -1000 - 50 - 160 - 300 = -1510.
    end.position.x = last->position.x - float(last->desc.x) * cell * 0.5f - 64.0f * cell * 0.5f -
                     300.0f;
    end.position.y = wall.FloorPoint().y;
    end.position.z = 4.0f * cell * 0.5f + wall.FloorPoint().z;
    wall.WorldToCell(end.position.x, end.position.y, end.cellX, end.cellY);
    end.cellX += 32;
    end.cellY -= 14;
    if (services != nullptr) {
        // Spawned for the first run that needs it and shown again for later ones.
        if (endEntity == kNoMinigameEntity) endEntity = services->SpawnEntity(kEndModel);
        if (endEntity != kNoMinigameEntity) {
            services->SetEntityVisible(endEntity, true);
            services->SetBoolProperty(endEntity, kSecondDisplayProperty, true);
        }
    }
    end.entity = endEntity;
    const float speed = GetSpeed(level);
    // Here the rise time follows the tuned speed, not the level as in AddPlatform. A speed of 0
    // gives a time of 0, which UpdatePlatforms turns into standing at once.
    end.riseTime = speed > 0.0f ? 1.0f / speed : 0.0f;
    end.state = ScaleClimberPlatform::kAppearing;
    platforms.push_back(std::move(end));
}

// Moves each platform and advances its state by at most one per call. A platform goes from
// appearing to rising and standing, and after passing the leave line it stays for the leaving and
// gone frames before it is removed. PositionFromCells has reset z, so the cases below add the
// height each time.
void ScaleClimberStage::UpdatePlatforms(float dt) {
    const float cell = wall.CellSize();
    const float floorZ = wall.FloorPoint().z;
    for (ScaleClimberPlatform& platform : platforms) {
        PositionFromCells(platform);
        const float half = float(platform.desc.z) * cell * 0.5f;
        const ClimberPoint full{float(platform.desc.x), float(platform.desc.y),
                                float(platform.desc.z)};
        switch (platform.state) {
            case ScaleClimberPlatform::kAppearing:
                platform.position.z += half;
                platform.state = ScaleClimberPlatform::kRising;
                break;
            case ScaleClimberPlatform::kRising:
                if (platform.id == 0) {
                    platform.state = ScaleClimberPlatform::kStanding;
                    break;
                }
                platform.elapsed += dt;
                if (platform.riseTime > 0.0f && platform.elapsed <= platform.riseTime) {
                    const float share = platform.elapsed / platform.riseTime;
                    // Height and centre grow by the same share, so the underside stays on the
                    // floor. At 0.2 of 0.5 seconds the share is 0.4: the box has 40 percent of its
                    // height and its centre is raised by 0.4 x half.
                    platform.position.z += platform.elapsed * half / platform.riseTime;
                    platform.box = {full.x, full.y, full.z * share};
                    SizeBox(platform, platform.box.x, platform.box.y, platform.box.z);
                } else {
                    // A rise of no time (a level without speed) stands at once.
                    platform.position.z = floorZ + half;
                    platform.state = ScaleClimberPlatform::kStanding;
                }
                break;
            case ScaleClimberPlatform::kStanding:
                platform.position.z += half;
                platform.box = full;
                SizeBox(platform, full.x, full.y, full.z);
                // The x of a platform grows with the scroll offset, so crossing this line means
                // that it has been passed.
                if (platform.position.x > wall.LeaveLine()) {
                    platform.state = ScaleClimberPlatform::kLeaving;
                }
                break;
            case ScaleClimberPlatform::kLeaving:
                platform.state = ScaleClimberPlatform::kGone;
                break;
            default:
                platform.remove = true;
                break;
        }
    }
    // The looks of all of them in one pass, the removed ones' last too,
    // before their entities go.
    UpdateVisuals(std::span<ScaleClimberPlatform>(platforms));
    for (ScaleClimberPlatform& platform : platforms) {
        // The entity ids live in the platform, so they must be released before the erase drops it.
        if (platform.remove) ReleaseVisuals(platform);
    }
    std::erase_if(platforms, [](const ScaleClimberPlatform& platform) { return platform.remove; });
}

// Marks the platforms around the current one and returns the ids that come next. Marks 1 to 4 are
// drawn in the string's colour and 5 in grey, see UpdateVisuals. With lookAhead the current one
// gets 1, the next step 3 and the one after it 4; without it they are 2 for the current and 4 for
// the next. An unknown id changes nothing and returns an empty list.
std::vector<int32_t> ScaleClimberStage::Highlight(int32_t currentId, bool lookAhead) {
    std::vector<int32_t> next;
    std::vector<int32_t> afterNext;
    ScaleClimberPlatform* current = FindPlatformById(currentId);
    if (current == nullptr) return next;
    if (IsLongPlatform(*current)) {
        const int32_t step = current->desc.step;
        for (const ScaleClimberPlatform& platform : platforms) {
            if (platform.desc.step == step + 1) next.push_back(platform.id);
            if (platform.desc.step == step + 2) afterNext.push_back(platform.id);
        }
    } else {
        next.push_back(currentId - 1);
    }
    for (ScaleClimberPlatform& platform : platforms) {
        // Platforms marked 1 by an earlier look-ahead keep their colour; the rest turn grey before
        // the new marks are set.
        if (platform.highlight != 1) platform.highlight = 5;
    }
    current->highlight = lookAhead ? 1 : 2;
    for (int32_t id : next) {
        if (ScaleClimberPlatform* platform = FindPlatformById(id)) {
            platform->highlight = lookAhead ? 3 : 4;
        }
    }
    if (lookAhead) {
        for (int32_t id : afterNext) {
            if (ScaleClimberPlatform* platform = FindPlatformById(id)) platform->highlight = 4;
        }
    }
    return next;
}

// Sets the flag and hides the entities at once, and keeps the shown fields in step so that
// UpdateVisuals sends nothing again. Without services, or with no platform at the point, nothing
// changes.
void ScaleClimberStage::HidePlatformAt(float x, float y) {
    const int32_t id = FindPlatformAt(x, y);
    ScaleClimberPlatform* platform = id >= 0 ? FindPlatformById(id) : nullptr;
    if (platform == nullptr || services == nullptr) return;
    platform->hidden = true;
    if (platform->entity != kNoMinigameEntity) services->SetEntityVisible(platform->entity, false);
    platform->boxShown = 0;
    if (platform->reflection != kNoMinigameEntity) {
        services->SetEntityVisible(platform->reflection, false);
    }
    platform->reflectionShown = 0;
}

// The widened edges of two platforms can overlap; the one added first then wins. Ids start at 0,
// so -1 is free to mean none.
int32_t ScaleClimberStage::FindPlatformAt(float x, float y) const {
    for (const ScaleClimberPlatform& platform : platforms) {
        if (platform.Contains(x, y, wall.CellSize())) return platform.id;
    }
    return -1;
}

// The pointer leads into the list's storage: adding or removing platforms makes it invalid.
ScaleClimberPlatform* ScaleClimberStage::FindPlatformById(int32_t id) {
    for (ScaleClimberPlatform& platform : platforms) {
        if (platform.id == id) return &platform;
    }
    return nullptr;
}

ScaleClimberPlatform* ScaleClimberStage::GetLastPlatform() {
    return platforms.empty() ? nullptr : &platforms.back();
}

// Compares centres, not edges. New platforms are laid towards smaller x, so this tells how far the
// run reaches; an empty stage answers kEmptyStageX.
float ScaleClimberStage::GetLeftmostX() const {
    float x = kEmptyStageX;
    for (const ScaleClimberPlatform& platform : platforms) x = std::min(x, platform.position.x);
    return x;
}

// The names must match the type names of the configuration exactly, case and space included.
// Highlight looks for the following steps only from these types.
bool ScaleClimberStage::IsLongPlatform(const ScaleClimberPlatform& platform) {
    return TypeIs(platform.desc, "Start") || TypeIs(platform.desc, "Long") ||
           TypeIs(platform.desc, "Zero Long");
}

// Ends the run: the sequence starts over and the empty descriptor lists make GenerateNext begin
// with the first platform. The entities are released before the list drops their ids. The walk
// flags and the hidden End entity are kept.
void ScaleClimberStage::Clear() {
    table->RestartSequence();
    nextDescriptors.clear();
    previousDescriptors.clear();
    for (ScaleClimberPlatform& platform : platforms) ReleaseVisuals(platform);
    platforms.clear();
}

void ScaleClimberStage::Reset() {
    for (ScaleClimberPlatform& platform : platforms) platform.Reset();
}

void ScaleClimberStage::Restore() {
    for (ScaleClimberPlatform& platform : platforms) platform.Restore();
}

// Keeps state and hidden flag alone; elapsed time and highlight are not stored here.
void ScaleClimberStage::StorePlatforms() {
    for (ScaleClimberPlatform& platform : platforms) {
        platform.storedState = platform.state;
        platform.storedHidden = platform.hidden;
    }
}

// ---- The platform's looks: the coloured, numbered box comes with its own
// work; the entities here only stand where the platform is.

void ScaleClimberStage::TakeNumberModels(ScaleClimberPlatform& platform) {
    if (services == nullptr) return;
    ScaleClimberNumberPools& pools = GetNumberPools();
    const int32_t fret = int32_t(platform.desc.fret);
    // The order is fixed: ColourNumbers pairs the same four places with its names, and
    // NumberPlaces with the corners. A 0 marks a place without a model.
    const uint32_t models[4] = {pools.NextNumber(fret, false), pools.NextNumber(fret, true),
                                pools.NextSign(true), pools.NextSign(false)};
    for (size_t i = 0; i < 4; ++i) platform.numbers[i] = models[i] != 0 ? services->ShowModelNodes(models[i]) : 0;
    platform.numbersColoured = false;
}

namespace {

// The strings' colours, the last grey: a platform keeps the row it was
// last given.
constexpr std::array<float, 4> kColours[7] = {
    {1.0f, 0.0f, 0.0f, 1.0f},  {0.67f, 0.67f, 0.0f, 1.0f}, {0.01f, 0.41f, 1.0f, 1.0f},
    {1.0f, 0.43f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},   {1.0f, 0.0f, 1.0f, 1.0f},
    ScaleClimberStage::kGrey};
// Must stay the index of the last row of kColours, and the row number is also what the platforms
// remember as their colour.
constexpr int8_t kGreyRow = 6;

}  // namespace

std::array<float, 4> ScaleClimberStage::StringColour(size_t string) {
    return string < 7 ? kColours[string] : kGrey;
}

// Takes the size in cells and scales it to model units, while the largest extent is passed on in
// cells. At a cell size of 10 a box of 20 x 8 x 6 becomes 40 x 16 x 12, with 20 as the largest.
// The End platform has its own model and is left alone.
void ScaleClimberStage::SizeBox(ScaleClimberPlatform& platform, float x, float y, float z) {
    if (services == nullptr || platform.endPlatform) return;
    // One model unit of the box is a fifth of a cell.
    const float k = wall.CellSize() / 5.0f;
    const float largest = std::max({x, y, z});
    if (platform.entity != kNoMinigameEntity)
        services->SizeSceneRoot(platform.entity, "Box01", x * k, y * k, z * k, largest);
    if (platform.reflection != kNoMinigameEntity)
        services->SizeSceneRoot(platform.reflection, "Box01_D", x * k, y * k, z * k, largest);
}

void ScaleClimberStage::ColourNumber(ScaleClimberPlatform& platform, const char* name) {
    if (services == nullptr || platform.desc.string > 6) return;
    const std::array<float, 4> colour = StringColour(platform.desc.string);
    for (uint32_t shown : platform.numbers) {
        if (shown != 0) services->ColourModelNodes(shown, name, colour[0], colour[1], colour[2], colour[3]);
    }
}

namespace {

// Rx(-90) * Ry(-90): the numbers lie on the top, read along the run.
constexpr std::array<float, 9> kLying = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
constexpr float kNumberScale = 0.15f;

}  // namespace

// The array must have room for four, even if fewer are returned. With numbers 7, 0, 9, 0 the 7
// goes to place 0, the first 0 to place 1, where the 9 replaces it, and the last 0 to place 2; the
// result is 2.
inline size_t ScaleClimberStage::NumberPlaces(const ScaleClimberPlatform& platform, float cell, MinigameModelPlace* places) {
    const float top = platform.position.z + float(platform.desc.z) * cell * 0.5f;
    const float dx = float(platform.desc.x) * cell * 0.5f;
    const float dy = float(platform.desc.y) * cell * 0.5f;
    const float x = platform.position.x, y = platform.position.y;
    // Every corner is written and only a shown number counted, so a
    // missing one is overwritten by the next (the room is four).
    size_t placed = 0;
    places[placed] = {platform.numbers[0], x - dx, y + dy, top};
    placed += platform.numbers[0] != 0 ? 1 : 0;
    places[placed] = {platform.numbers[1], x + dx, y - dy, top};
    placed += platform.numbers[1] != 0 ? 1 : 0;
    places[placed] = {platform.numbers[2], x - dx, y + dy, top};
    placed += platform.numbers[2] != 0 ? 1 : 0;
    places[placed] = {platform.numbers[3], x + dx, y - dy, top};
    placed += platform.numbers[3] != 0 ? 1 : 0;
    return placed;
}

void ScaleClimberStage::ColourNumbers(ScaleClimberPlatform& platform) {
    // The string's colour does not change while the platform lives: the
    // names are made for the first placing only.
    if (platform.numbersColoured) return;
    const std::string fret = std::to_string(platform.desc.fret);
    // The names follow the order of TakeNumberModels. Fret 3 gives "3", "-3", "+" and "-".
    const std::string names[4] = {fret, "-" + fret, "+", "-"};
    for (size_t i = 0; i < 4; ++i) {
        if (platform.numbers[i] != 0) ColourNumber(platform, names[i].c_str());
    }
    // Also set for a platform without numbers, so UpdateVisuals does not come back to it every
    // frame.
    platform.numbersColoured = true;
}

void ScaleClimberStage::PlaceNumbers(ScaleClimberPlatform& platform) {
    if (services == nullptr) return;
    // The four corners go to the port in one call.
    std::array<MinigameModelPlace, 4> places;
    const size_t placed = NumberPlaces(platform, wall.CellSize(), places.data());
    if (placed > 0)
        services->PlaceModelNodeSet(std::span<const MinigameModelPlace>(places.data(), placed), kLying, kNumberScale);
    ColourNumbers(platform);
}

namespace {

// The box's faces repeat the texture per cell: across x a tile is four
// cells (whole tiles only).
MinigameTextureTransform BoxTextures(const ScaleClimberPlatformDesc& desc) {
    MinigameTextureTransform t;
    t.byNormal = true;
    // The division is between integers on purpose: 30 cells give 7 tiles, not 7.5. With y = 8 and
    // z = 6 the three faces then repeat 8 x 6, 7 x 6 and 7 x 8 times.
    const float x4 = float(desc.x / 4);
    t.axisScales = {{{float(desc.y), float(desc.z)}, {x4, float(desc.z)}, {x4, float(desc.y)}}};
    return t;
}

}  // namespace

void ScaleClimberStage::UpdateVisuals(ScaleClimberPlatform& platform) {
    UpdateVisuals(std::span<ScaleClimberPlatform>(&platform, 1));
}

// Compares each platform with what was last sent for it and sends only differences in showing,
// colour and texture, while positions go out for the whole batch. The shown and colour fields
// start from -1 after a release, which matches no real value and forces the first send.
void ScaleClimberStage::UpdateVisuals(std::span<ScaleClimberPlatform> batch) {
    if (services == nullptr || batch.empty()) return;
    // Each platform's moves and number places go into one record and the
    // frame's records to the port in one call; the rare changes of
    // showing, colour and texture go out as they come (each touches
    // another property than the moves).
    if (looks_.size() < batch.size()) looks_.resize(batch.size());
    // A local pointer: the platforms' byte-sized fields written in the
    // loop would otherwise make the compiler load the buffer's again.
    MinigamePlatformLook* look = looks_.data();
    // The reflection is mirrored in this height, the wall's origin.
    const float floor = wall.origin.z;
    const float cell = wall.CellSize();
    bool uncoloured = false;
    for (ScaleClimberPlatform& platform : batch) {
        // The first platform stays grey whatever its highlight.
        const bool lit = platform.id != 0 && platform.highlight >= 1 && platform.highlight <= 4;
        const int8_t row = lit && platform.desc.string < 7 ? int8_t(platform.desc.string) : kGreyRow;
        const std::array<float, 4>& colour = kColours[row];
        const int8_t shown = platform.hidden ? 0 : 1;
        if (platform.entity != kNoMinigameEntity) {
            if (platform.boxShown != shown) {
                services->SetEntityVisible(platform.entity, shown == 1);
                platform.boxShown = shown;
            }
            if (platform.boxColour != row) {
                services->SetNodeColor(platform.entity, "Box01", colour[0], colour[1], colour[2], colour[3]);
                platform.boxColour = row;
            }
            // The End platform has no "Box01" tiling of its own size, so it is passed over as in
            // SizeBox.
            if (!platform.boxTextured && !platform.endPlatform) {
                services->TransformNodeTextures(platform.entity, "Box01", BoxTextures(platform.desc));
                platform.boxTextured = true;
            }
        }
        if (platform.reflection != kNoMinigameEntity) {
            if (platform.reflectionShown != shown) {
                services->SetEntityVisible(platform.reflection, shown == 1);
                platform.reflectionShown = shown;
            }
            if (platform.reflectionColour != row) {
                services->SetNodeColor(platform.reflection, "Box01_D", colour[0], colour[1], colour[2],
                                       colour[3]);
                platform.reflectionColour = row;
            }
            if (!platform.reflectionTextured) {
                services->TransformNodeTextures(platform.reflection, "Box01_D", BoxTextures(platform.desc));
                platform.reflectionTextured = true;
            }
        }
        // The numbers' corners and top as NumberPlaces makes them.
        const float x = platform.position.x, y = platform.position.y, z = platform.position.z;
        const float dx = float(platform.desc.x) * cell * 0.5f;
        const float dy = float(platform.desc.y) * cell * 0.5f;
        look->box = platform.entity;
        look->reflection = platform.reflection;
        look->x = x;
        look->y = y;
        look->z = z;
        // Mirrors the centre in the floor: with the floor at 10 and the box at 25, the reflection
        // lies at -5.
        look->reflectionZ = floor - (z - floor);
        look->top = z + float(platform.desc.z) * cell * 0.5f;
        look->cornerX[0] = x - dx;
        look->cornerY[0] = y + dy;
        look->cornerX[1] = x + dx;
        look->cornerY[1] = y - dy;
        look->shown = platform.numbers;
        ++look;
        // Remembers whether some platform still lacks its number colours, so that the second loop
        // is skipped in ordinary frames.
        uncoloured = uncoloured || !platform.numbersColoured;
    }
    // One record for every platform of the batch.
    services->PlacePlatformLooks(ScaleClimberWall::kPositionProperty,
                                 std::span<const MinigamePlatformLook>(looks_.data(), batch.size()),
                                 kLying, kNumberScale);
    if (!uncoloured) return;
    for (ScaleClimberPlatform& platform : batch) ColourNumbers(platform);
}

// Gives back what the platform shows and clears its ids, so a second call does nothing more. The
// platform itself stays in the list; the callers remove it.
void ScaleClimberStage::ReleaseVisuals(ScaleClimberPlatform& platform) {
    if (services != nullptr) {
        if (platform.entity != kNoMinigameEntity) {
            // The End platform's entity is shared by every run.
            if (platform.endPlatform) {
                services->SetEntityVisible(platform.entity, false);
            } else {
                services->DespawnEntity(platform.entity);
            }
        }
        if (platform.reflection != kNoMinigameEntity) services->DespawnEntity(platform.reflection);
    }
    platform.entity = kNoMinigameEntity;
    platform.reflection = kNoMinigameEntity;
    // The remembered looks belong to the released entities, so they go back to unknown along with
    // the ids.
    platform.boxColour = -1;
    platform.reflectionColour = -1;
    platform.numbersColoured = false;
    platform.boxShown = platform.reflectionShown = -1;
    for (uint32_t& shown : platform.numbers) {
        if (shown != 0 && services != nullptr) services->RemoveModelNodes(shown);
        // Cleared even without services, so that no old model id stays behind.
        shown = 0;
    }
}
