// The scale climber's background wall: a wall of square cells behind and
// below the platforms that scrolls as the run goes on. It is the stage's
// coordinate system: platforms stand in its cells, the ninja falls to its
// floor, and its scroll offset moves the whole stage along the run. It also
// scrolls the three background layers and loops ten decorations along.
// One wall for the whole program; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/minigames/climber/ScaleClimberElement.h"
#include "game/minigames/framework/MinigameServices.h"

struct ClimberPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class ScaleClimberWall : public ScaleClimberElement {
public:
    static constexpr uint32_t kWallProperty = 0x5C1A0B01;  // EntityRef, the game entity
    static constexpr uint32_t kSizeProperty = 0x5C1A0B02;  // Float, the wall entity
    static constexpr uint32_t kPositionProperty = 0xFD95CA52;  // Point3
    static constexpr uint32_t kDirectionProperty = 0x68C7C29D;  // Point3
    static constexpr const char* kDecorationModel = "ScaleClimber_Decoration";
    static constexpr const char* kLayers[3] = {"background:0", "background:1", "background:2"};
    static constexpr int32_t kDecorations = 10;
    static constexpr int32_t kDefaultColumns = 23;

    // The scroll of one background layer's two texture sets along v, the
    // part the scene's coordinates are moved by since the set-up.
    struct LayerScroll {
        float base = 0.0f;
        float light = 0.0f;
    };

    // Reads the wall entity from `source` and sets up the cells from its
    // position and size. A column count below 1 is refused (logged): the
    // wall keeps the count it has.
    bool Init(ITQMinigameServices* services, MinigameEntityId source, int32_t columnCount);
    // The cells from a floor point and size, without a scene.
    void Setup(const ClimberPoint& floor, float size, int32_t columnCount);
    // Scrolls by dt at the scroll speed; the shader time grows by
    // `shaderTimeStep` whatever the frame's length.
    bool Update(float dt, float shaderTimeStep);
    void SetScrollSpeed(float speed) { scrollSpeed = speed; }
    void SetScrollSpeedAndSpawn(float speed);
    void ResetScroll();
    void SpawnDecorations();
    void RemoveDecorations();
    // Keeps the scroll `delta` behind where it is now, for the next restore.
    void StoreScroll(float delta);

    ClimberPoint ToWorld(const ClimberPoint& p) const { return {p.x + scrollOffset, p.y, p.z}; }
    ClimberPoint ToStage(const ClimberPoint& p) const { return {p.x - scrollOffset, p.y, p.z}; }
    ClimberPoint CellToWorld(int32_t i, int32_t j) const;
    void WorldToCell(float x, float y, int32_t& i, int32_t& j) const;
    ClimberPoint StartCorner() const;
    float LeaveLine() const;
    float CellSize() const { return cellSize; }
    const ClimberPoint& FloorPoint() const { return floorPoint; }

    void Reset() override {}
    void Restore() override;
    void Store() override {}

    // Back to a wall never set up (tests, and a new scene).
    void Clear();
    // The layers' texture sets through the port, from the layer scroll.
    void WriteLayerTextures();

    ITQMinigameServices* services = nullptr;
    MinigameEntityId source = kNoMinigameEntity;
    MinigameEntityId wallEntity = kNoMinigameEntity;
    int32_t columnCount = kDefaultColumns;
    float size = 1.0f;
    float cellSize = 100.0f;
    float tileLength = 100.0f;
    int32_t rows = 4;
    ClimberPoint floorPoint;
    ClimberPoint direction;
    float scrollSpeed = 0.0f;
    ClimberPoint origin;
    float scrollOffset = 0.0f;
    int32_t scrolledTiles = 0;
    float tileFraction = 0.0f;
    std::array<LayerScroll, 3> layerScroll{};
    std::vector<MinigameEntityId> decorations;
    std::vector<ClimberPoint> decorationPositions;
    float wrapX = 0.0f;
    float lastX = 0.0f;
    float storedOffset = 0.0f;
    float storedSpeed = 0.0f;
    float storedFraction = 0.0f;
    int32_t storedTiles = 0;
    float shaderTime = 0.0f;
};

// The wall, made on first use.
ScaleClimberWall& GetWall();

namespace climber {
// The line past which a platform leaves the stage: 1000 stored as a half
// float, widened on every read.
float LeaveConstant();
}  // namespace climber
