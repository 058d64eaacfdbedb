// The scale climber's background wall.
#include "game/minigames/climber/ScaleClimberWall.h"

#include <cmath>
#include <cstring>

#include "tov/Log/Log.h"

namespace {

// A binary16 value widened to a float.
float WidenHalf(uint16_t half) {
    // Bit 15 of the half is the sign and moves to bit 31, where a float keeps its own.
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits = sign;
    if (exponent == 0x1F) {
        // Infinity and NaN keep an all-ones exponent, and the mantissa bits are carried over so
        // that a NaN does not turn into infinity.
        bits |= 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent bias goes from 15 to 127, hence the 112, and the 10-bit mantissa moves to
        // the top of 23 bits. 0x63D0 has exponent 24 and mantissa 976, so the result is 2^9 * (1 +
        // 976/1024) = 1000.
        bits |= ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // A subnormal has no implied leading one, so its value is computed as mantissa/1024 *
        // 2^-14 instead of shifting bits. A zero skips this branch and keeps its sign.
        float value = float(mantissa) / 1024.0f / 16384.0f;
        return sign != 0 ? -value : value;
    }
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr uint16_t kLeaveHalf = 0x63D0;  // 1000.0 in binary16

}  // namespace

ScaleClimberWall& GetWall() {
    static ScaleClimberWall wall;
    return wall;
}

namespace climber {
float LeaveConstant() { return WidenHalf(kLeaveHalf); }
}  // namespace climber

bool ScaleClimberWall::Init(ITQMinigameServices* port, MinigameEntityId entity,
                            int32_t columns) {
    // The port and the source entity are stored before the checks, so they stay set even when this
    // returns false.
    services = port;
    source = entity;
    if (services == nullptr) return false;
    MinigameEntityId wall = kNoMinigameEntity;
    if (!services->GetEntityRefProperty(entity, kWallProperty, wall) ||
        wall == kNoMinigameEntity) {
        TOV_LOG(tov::kLogErr2, "climber wall: the game entity names no wall, the cells stay");
        return false;
    }
    wallEntity = wall;
    ClimberPoint floor;
    services->GetPointProperty(wall, kPositionProperty, floor.x, floor.y, floor.z);
    services->GetPointProperty(wall, kDirectionProperty, direction.x, direction.y, direction.z);
    float wallSize = size;
    // A missing, non-finite or non-positive size becomes 1, because the cell size derives from it
    // and WorldToCell divides by the cell size.
    if (!services->GetFloatProperty(wall, kSizeProperty, wallSize) ||
        !std::isfinite(wallSize) || wallSize <= 0.0f) {
        wallSize = 1.0f;
    }
    // This must come before WriteLayerTextures, which scales by the column count set here.
    Setup(floor, wallSize, columns);
    for (const char* layer : kLayers) {
        services->ApplyNodeMaterial(wall, layer, "NinjaWallEffect");
        services->SetNodeFloat(wall, layer, "timeDelta", 0.0f);
    }
    layerScroll = {};
    WriteLayerTextures();
    return true;
}

void ScaleClimberWall::WriteLayerTextures() {
    if (services == nullptr || wallEntity == kNoMinigameEntity) return;
    // The port scales from the layers' first coordinates: set 0 repeats a
    // tile per cell across and per `rows` cells along, set 1 (the light)
    // keeps its size; both move along v by their scroll.
    const float across = float(columnCount);
    const float along = float(columnCount) / float(rows);
    for (size_t layer = 0; layer < 3; ++layer) {
        MinigameTextureTransform base;
        base.set = 0;
        base.scaleU = across;
        base.scaleV = along;
        base.offsetV = layerScroll[layer].base;
        services->TransformNodeTextures(wallEntity, kLayers[layer], base);
        MinigameTextureTransform light;
        light.set = 1;
        light.offsetV = layerScroll[layer].light;
        services->TransformNodeTextures(wallEntity, kLayers[layer], light);
    }
}

void ScaleClimberWall::Setup(const ClimberPoint& floor, float wallSize, int32_t columns) {
    if (columns < 1) {
        // A wall without columns would give every cell an endless size.
        TOV_LOG(tov::kLogErr2, "climber wall: %d columns refused, %d kept", columns, columnCount);
    } else {
        columnCount = columns;
    }
    floorPoint = floor;
    size = wallSize;
    // The wall's side is 4000 units per unit of size: size 1 with 10 columns gives cells of 400.
    cellSize = size * 4000.0f / float(columnCount);
    // The origin is the corner with the greatest x and the least y. Cell columns count from it
    // towards lower x, rows towards higher y.
    tileLength = cellSize * float(rows);
    origin = {floor.x + float(columnCount) * cellSize * 0.5f,
              floor.y - float(columnCount) * cellSize * 0.5f, floor.z};
}

bool ScaleClimberWall::Update(float dt, float shaderTimeStep) {
    shaderTime += shaderTimeStep;
    const float d = dt * scrollSpeed;
    scrollOffset += d;
    // The part of a tile left from earlier frames is added first, so no distance is lost. With a
    // tile length of 400, a fraction of 350 and a step of 100, one tile is counted and 50 carries
    // over.
    const float e = d + tileFraction;
    if (tileLength > 0.0f) {
        scrolledTiles += int32_t(std::floor(e / tileLength));
        tileFraction = std::fmod(e, tileLength);
    }
    if (wallEntity != kNoMinigameEntity && services != nullptr) {
        for (size_t layer = 0; layer < 3; ++layer) {
            if (tileLength > 0.0f) layerScroll[layer].base -= dt * scrollSpeed / tileLength;
            // The light scrolls by fixed lengths, not by the tile, and slower on the third layer:
            // 300 units move it 0.15 there and 0.2 on the others.
            layerScroll[layer].light -= dt * scrollSpeed / (layer == 2 ? 2000.0f : 1500.0f);
            // The value sent is the running total of the shader steps, not this frame's step.
            services->SetNodeFloat(wallEntity, kLayers[layer], "timeDelta", shaderTime);
        }
        WriteLayerTextures();
    }
    for (size_t i = 0; i < decorationPositions.size(); ++i) {
        ClimberPoint& p = decorationPositions[i];
        if (p.x > wrapX) p.x = p.x - wrapX + lastX;
        p.x += dt * scrollSpeed;
        if (services != nullptr && i < decorations.size()) {
            services->SetPointProperty(decorations[i], kPositionProperty, p.x, p.y, p.z);
        }
    }
    return true;
}

void ScaleClimberWall::SetScrollSpeedAndSpawn(float speed) {
    SetScrollSpeed(speed);
    SpawnDecorations();
}

void ScaleClimberWall::ResetScroll() {
    scrollOffset = 0.0f;
    RemoveDecorations();
    SpawnDecorations();
}

// Appends to both lists, so a fresh set needs RemoveDecorations first, as in ResetScroll.
void ScaleClimberWall::SpawnDecorations() {
    const float w = cellSize * float(columnCount);
    for (int32_t i = 0; i < kDecorations; ++i) {
        // The first decoration stands over the wall's centre, and each further one a full wall
        // width towards lower x.
        const ClimberPoint p{origin.x - w * (float(i) + 0.5f), origin.y + w * 0.5f,
                             origin.z + 5.0f * cellSize};
        MinigameEntityId entity = kNoMinigameEntity;
        if (services != nullptr) {
            entity = services->SpawnEntity(kDecorationModel);
            if (entity != kNoMinigameEntity) {
                services->SetPointProperty(entity, kPositionProperty, p.x, p.y, p.z);
                services->SetEntityVisible(entity, true);
            }
        }
        // The id is pushed even when nothing was spawned, so that both lists keep matching
        // indices.
        decorations.push_back(entity);
        decorationPositions.push_back(p);
    }
    wrapX = decorationPositions.front().x;
    lastX = decorationPositions.back().x;
}

void ScaleClimberWall::RemoveDecorations() {
    if (services != nullptr) {
        for (MinigameEntityId entity : decorations) {
            if (entity != kNoMinigameEntity) services->DespawnEntity(entity);
        }
    }
    decorations.clear();
    decorationPositions.clear();
}

void ScaleClimberWall::StoreScroll(float delta) {
    // The checkpoint lies delta behind the current scroll: an offset of 1200 with a delta of 200
    // stores 1000.
    storedOffset = scrollOffset - delta;
    storedFraction = tileFraction - delta;
    storedSpeed = scrollSpeed;
    storedTiles = scrolledTiles;
}

// The layer textures and the decorations are not moved back; they go on from where they are.
void ScaleClimberWall::Restore() {
    scrollOffset = storedOffset;
    tileFraction = storedFraction;
    scrollSpeed = storedSpeed;
    scrolledTiles = storedTiles;
}

ClimberPoint ScaleClimberWall::CellToWorld(int32_t i, int32_t j) const {
    // Scrolling carries every cell towards greater x. With cells of 100, origin x 0 and offset
    // 250, cell 4 lies at -150.
    return {scrollOffset - float(i) * cellSize + origin.x, origin.y + float(j) * cellSize,
            origin.z};
}

void ScaleClimberWall::WorldToCell(float x, float y, int32_t& i, int32_t& j) const {
    // Undoes CellToWorld for x at or below the origin: -150 with offset 250 gives (150 + 250) /
    // 100 = 4. A point above the origin would be mirrored by the absolute value.
    i = int32_t(std::floor((std::fabs(x - origin.x) + scrollOffset) / cellSize));
    j = int32_t(std::floor((y - origin.y) / cellSize));
}

ClimberPoint ScaleClimberWall::StartCorner() const {
    return {origin.x - cellSize * float(columnCount) * 1.5f,
            origin.y + cellSize * float(columnCount) * 0.5f, origin.z};
}

float ScaleClimberWall::LeaveLine() const {
    // The line lies 1000 units from StartCorner's x, towards greater x.
    return climber::LeaveConstant() + origin.x - float(columnCount) * cellSize * 1.5f;
}

void ScaleClimberWall::Clear() {
    // The decorations must go first, since the assignment below drops their ids and the port
    // needed to despawn them.
    RemoveDecorations();
    *this = ScaleClimberWall{};
}
