#include "Application/Win32/run/HighwayEffects.h"

#include "Application/Win32/session/music/MusicService.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/render/DisplayRatioAdjuster.h"
#include "game/presentation/render/RenderFrame.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"

namespace {

TQRenderFrame* Frame() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetRenderFrame() : nullptr;
}

TQObjectsSpecialEffects* FrameEffects() {
    TQRenderFrame* frame = Frame();
    return frame != nullptr ? frame->GetObjectsSpecialEffects() : nullptr;
}

KyAVObject* SceneOf(SceneGraphService* scenes, tun::EntityID entity) {
    return scenes != nullptr && entity != tun::kInvalidEntityID ? scenes->GetSceneGraphFromEntity(entity) : nullptr;
}

bool WorldPoint(KyAVObject* node, tov::Point3& point) {
    if (node == nullptr) return false;
    const KyPoint3& at = node->GetWorldTransform().translate;
    point = tov::Point3{at.x, at.y, at.z};
    return true;
}

// The highway's own axes: it recedes along world -x with its frets along
// world y (TQNotewayLanes::DepthOf and FretAxisOf), so its depth is the
// frame's y and its frets the frame's x; the fade band bounds its depth.
KyMatrix3 HighwayFrame() {
    return KyMatrix3{{{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

tov::Point3 InHighwayFrame(const tov::Point3& world) {
    return tov::Point3{TQNotewayLanes::FretAxisOf(world), TQNotewayLanes::DepthOf(world), world.z};
}

}  // namespace

bool TQPrepareHighwayFadeMeshes(SceneGraphService* scenes, tun::EntityID entity) {
    KyAVObject* scene = SceneOf(scenes, entity);
    if (scene == nullptr) return false;
    if (TQObjectsSpecialEffects* effects = FrameEffects()) effects->PrepareFadeMeshes(scene);
    return true;
}

void TQHighwayFadeParts::Prepare(SceneGraphService* scenes, tun::EntityID entity) {
    if (entity == tun::kInvalidEntityID || TQPrepareHighwayFadeMeshes(scenes, entity)) return;
    for (const Waiting& waiting : m_waiting)
        if (waiting.entity == entity) return;
    m_waiting.push_back({entity, 0});
}

void TQHighwayFadeParts::Retry(SceneGraphService* scenes) {
    std::erase_if(m_waiting, [scenes](Waiting& waiting) {
        return TQPrepareHighwayFadeMeshes(scenes, waiting.entity) || ++waiting.frames >= kPatience;
    });
}

void TQHighwayEffectsFeed::Refresh(TQNotewayVisuals& visuals, SceneGraphService* scenes) {
    TQNotewayStrings& strings = visuals.GetStrings();
    TQNotewayPart& part = visuals.GetInstrument();
    m_states.count = kTQEffectStrings;
    for (uint32_t s = 0; s < kTQEffectStrings; ++s) {
        const TQStringVisual* visual = strings.GetStringVisual(static_cast<int>(s));
        const TQPegRecord* peg = part.pegSet.GetPeg(static_cast<int>(s));
        TQStringStateRecord& record = m_states.records[s];
        record.active = visual != nullptr && visual->active && peg != nullptr && peg->valid;
        record.scene = peg != nullptr ? SceneOf(scenes, peg->entity) : nullptr;
        const float* color = kTQStringGlowColors[s];
        record.glowColor[0] = color[0];
        record.glowColor[1] = color[1];
        record.glowColor[2] = color[2];
        // A sustained string is the played one, whether or not the next
        // note uses it (the note being held is no longer the highway's
        // coming one); any other string is quiet, 1 while a note uses it.
        record.glowState = visual == nullptr ? 0u : visual->sustainFret >= 0 ? 2u : (visual->idle ? 0u : 1u);
        record.pegApplyAlpha[0] = 0.5f;
        record.pegApplyAlpha[1] = 1.0f;
        TQHighwayStringRecord& string = m_highway.strings[s];
        string.scene = visual != nullptr ? SceneOf(scenes, visual->entity) : nullptr;
        // The glow rises while the string matters and fades while it is dim.
        string.shown = visual != nullptr && visual->dimmed;
        string.glowOff = false;
    }
    m_highway.instrument = SceneOf(scenes, part.instrument);
}

void TQHighwayEffectsFeed::Update(TQNotewayVisuals& visuals, SceneGraphService* scenes) {
    TQObjectsSpecialEffects* effects = FrameEffects();
    if (effects == nullptr) return;
    Refresh(visuals, scenes);
    if (!m_registered) {
        effects->Enable(true);
        effects->SetPassesEnabled(true, true, true);
        // No camera of its own: the frame's foreground camera, which films
        // the highway, is asked each frame.
        effects->AddPlayer(this, &m_states, &m_highway, &m_instrument, nullptr, true);
        effects->SetFadeFrame(this, HighwayFrame());
        m_registered = true;
        // The venue's vignette and colour correction come on with the song,
        // when their textures are in.
        if (TQDisplayRatioAdjuster* adjuster = TQDisplayRatioAdjuster::Get()) adjuster->EnableCorrection();
    }
    // The band runs along the noteway, at the height its items travel, from
    // its end to its P2 point, the nearer of its two inner points: the
    // venue's fade margin beyond P2 is where the items coming in from the
    // spawn fade in (past the spawn no item ever is). The mask is a picture
    // of that plane, so a plane through the items keeps each item's place
    // in it.
    tov::Point3 nearBar, end, inner;
    if (WorldPoint(visuals.GetFrets().GetFretLocatorNode(1, TQFretLocators::kNearBar), nearBar) &&
        WorldPoint(visuals.GetFrets().GetFretLocatorNode(1, TQFretLocators::kEnd), end) &&
        WorldPoint(visuals.GetFrets().GetFretLocatorNode(1, TQFretLocators::kP2), inner))
        effects->UpdateFades(this, InHighwayFrame(end), InHighwayFrame(inner), true, false, nearBar);
}

void TQHighwayEffectsFeed::Stop() {
    if (!m_registered) return;
    m_registered = false;
    if (TQObjectsSpecialEffects* effects = FrameEffects()) effects->ClearAll();
    if (TQDisplayRatioAdjuster* adjuster = TQDisplayRatioAdjuster::Get()) adjuster->DisableCorrection();
}
