// The block slider's background.
#include "game/minigames/slider/SuperSliderBackground.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/minigames/slider/SuperSlider.h"
#include "tov/Log/Log.h"

namespace {

// Derives the board geometry from two entities and animates the backdrop towards a wanted area.
// Setup has to succeed first: it finds the `background` entity the other methods address, and it
// ends in Reset. After that SetWanted gives the target, Update moves the shown counts towards it
// and SetRatios passes them to both board nodes. The numbered planes follow once the rows have
// arrived.
constexpr const char* kBoardNodes[2] = {"bg01:0", "bg01:3"};

bool Finite(const SliderPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::string Indexed(const char* prefix, int32_t index) {
    return prefix + std::to_string(index);
}

}  // namespace

bool SuperSlider_Background::Setup(MinigameEntityId gameEntity, float cubeScale,
                                   SuperSlider_BoardGeometry& geometry) {
    background = m_world.EntityProperty(gameEntity, kBackgroundProperty);
    anchor = m_world.EntityProperty(gameEntity, kAnchorProperty);
    SliderPoint at, anchorAt, turned, third;
    const bool read = m_world.Position(background, at) && m_world.Position(anchor, anchorAt);
    if (read) {
        // The two further points are kept as read; a missing one stays -1.
        if (m_world.Direction(background, turned)) direction = turned;
        if (m_world.PointProperty(background, kThirdPointProperty, third)) thirdPoint = third;
    }
    // Everything is tested before `position` and the geometry are written, so a refusal cannot
    // leave a half-set geometry behind.
    if (!read || !Finite(at) || !Finite(anchorAt) || !std::isfinite(cubeScale) ||
        !Finite(direction) || !Finite(thirdPoint)) {
        TOV_LOG(tov::kLogErr2,
                "block slider: the background's or the anchor's position is missing or not "
                "finite; the board keeps its geometry");
        return false;
    }
    position = at;
    m_world.SetVisible(background, true);
    const float s = cubeScale * 100.0f;
    geometry.cubeScale = cubeScale;
    geometry.cubeSize = s;
    // A cubeScale of 0.05 gives s = 5, which puts the origin at the anchor's position plus (-2.5,
    // -2.5, +2.5).
    geometry.origin = {anchorAt.x - s / 2.0f, anchorAt.y - s / 2.0f, anchorAt.z + s / 2.0f};
    if (m_world.HasNode(background, kBoardNodes[0]) && m_world.HasNode(background, kBoardNodes[1])) {
        m_world.ApplyMaterial(background, kBoardNodes[0], "TQBackGrdBoardMaterial");
        m_world.AttachAlphaSorting(background, kBoardNodes[0], 1005);
        m_world.ApplyMaterial(background, kBoardNodes[1], "TQBackGrdBoardMaterial");
    }
    Reset();
    return true;
}

void SuperSlider_Background::SetWanted(int32_t rows, int32_t columns) {
    rowsWanted = std::max(rows, 0);
    columnsWanted = std::max(columns, 0);
}

void SuperSlider_Background::Update(float dt) {
    // Waits for the rows to arrive, then refreshes the planes once per change. With no rows wanted
    // nothing is shown, which also holds back a flag left set across Reset.
    if (areaChanged && rowsShown == rowsWanted && rowsWanted != 0) {
        areaChanged = false;
        for (int32_t i = 0; i < kPlanes; ++i) ShowNumberedPlane(i, i < columnsShown);
    }
    if (columnsShown >= columnsWanted && rowsShown >= rowsWanted) return;
    // A NaN added here would stay in the timer for good and the area would stop growing on time.
    growTimer += std::isfinite(dt) ? dt : 0.0f;
    if (growTimer < kGrowStep) return;
    growTimer = 0.0f;
    // The cap also brings a count above its target back down: 12 shown with 10 wanted becomes 10.
    columnsShown = std::min(columnsShown + 1, columnsWanted);
    rowsShown = std::min(rowsShown + 1, rowsWanted);
    areaChanged = true;
    // The ratios are shares of 20 columns and 12 rows, so 10 columns and 6 rows give 0.5 each.
    SetRatios(float(columnsShown) / 20.0f, float(rowsShown) / 12.0f);
}

void SuperSlider_Background::Reset() {
    SetRatios(0.0f, 0.0f);
    for (int32_t i = 0; i < kPlanes; ++i) ShowNumberedPlane(i, false);
    rowsShown = columnsShown = rowsWanted = columnsWanted = 0;
    growTimer = 0.0f;
}

void SuperSlider_Background::ShowPlaneSet(bool leftHand, bool second) {
    leftHanded = leftHand;
    secondSet = second;
    for (int32_t i = 0; i < kPlanes; ++i) {
        const std::string right = Indexed("Plane03:", i), left = Indexed("Plane04:", i);
        // A pair is switched only when both nodes exist, so a model lacking one side keeps the
        // other as it is.
        if (!m_world.HasNode(background, right.c_str()) || !m_world.HasNode(background, left.c_str()))
            continue;
        m_world.SetNodeShown(background, left.c_str(), leftHanded);
        m_world.SetNodeShown(background, right.c_str(), !leftHanded);
    }
}

void SuperSlider_Background::ShowNumberedPlane(int32_t index, bool visible) {
    if (index < 0 || index >= kPlanes) return;
    const std::string plane = Indexed(leftHanded ? "Plane04:" : "Plane03:", index);
    char number[8];
    // The number nodes count from 1 with two digits: index 0 is "01" and index 19 is "20".
    std::snprintf(number, sizeof number, "%02d", index + 1);
    if (!m_world.HasNode(background, plane.c_str()) || !m_world.HasNode(background, number)) return;
    m_world.SetNodeShown(background, plane.c_str(), visible);
    m_world.SetNodeShown(background, number, visible);
}

void SuperSlider_Background::SetRatios(float horizontal, float vertical) {
    for (const char* node : kBoardNodes) {
        m_world.SetNodeRatio(background, node, "currHorizontalRatio", horizontal);
        m_world.SetNodeRatio(background, node, "currVerticalRatio", vertical);
    }
}
