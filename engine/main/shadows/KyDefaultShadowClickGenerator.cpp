// The default shadow click generator: which generators are active, their
// maps, and each light camera fitted to its casters.
//
// Index: preparation; the frame's clicks and the active order; maps; spot
// lights; point lights; directional lights.
#include <cmath>
#include <utility>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"

namespace {

// Below this a light camera's depth range is no range at all.
constexpr float kMinDepthRange = 0.000001f;
// A directional light whose direction signature moved less than this keeps
// its camera.
constexpr float kSignatureTolerance = 0.000001f;
constexpr float kPi = 3.14159265358979f;

// Null for a missing click, a click without views, or a first view of another type. The light
// functions turn that into a missing camera and answer false.
Ky3DRenderView* FirstView(KyShadowRenderClick* click) {
    if (click == nullptr || click->GetRenderViews().GetCount() == 0) return nullptr;
    return KyRecordCast<Ky3DRenderView>(click->GetRenderViews().GetAt(0));
}

// Run on a map just before it is assigned to a generator, so that scenes appended for its last
// user are not drawn into the new user's shadow.
void EmptyScenes(KyShadowRenderClick* click) {
    if (click == nullptr) return;
    KyTCountedList<KyRenderView>& views = click->GetRenderViews();
    for (uint32_t i = 0; i < views.GetCount(); ++i)
        if (auto* view = KyRecordCast<Ky3DRenderView>(views.GetAt(i))) view->RemoveAllScenes();
}

float Distance(const KyPoint3& a, const KyPoint3& b) {
    const KyPoint3 d = KySubtract(a, b);
    return std::sqrt(KyDot(d, d));
}

KyPoint3 Scaled(const KyPoint3& p, float s) {
    return {p.x * s, p.y * s, p.z * s};
}

// The camera takes the light's place (and, unless told otherwise, its
// rotation).
void PlaceCamera(KyCamera* camera, const KyDynamicEffect* light, const KyPoint3& position) {
    // Used by the spot path alone. Point cameras are aimed face by face, and a directional camera
    // may stand somewhere other than at its light.
    const KyTransform& world = light->GetWorldTransform();
    camera->SetTranslate(position);
    camera->SetRotate(world.rotate);
    camera->SetScale(world.scale);
    camera->Update(0.0f, true);
}

// The outer angle a spot camera is built on: NaN, 0 or less, and 90 or more
// give no frustum (a tangent of 0, infinite or negative).
float UsableSpotAngle(float degrees) {
    // Written as a negated comparison because NaN fails every comparison: a plain test for 0 or
    // less would let it through to the tangent.
    if (!(degrees > 0.0f)) return KyDefaultShadowClickGenerator::kMinSpotAngle;
    if (degrees >= 90.0f) return KyDefaultShadowClickGenerator::kMaxSpotAngle;
    return std::fmax(degrees, KyDefaultShadowClickGenerator::kMinSpotAngle);
}

// A depth range too thin to hold anything becomes 1 .. 2.
void CorrectDepthRange(float& nearPlane, float& farPlane) {
    // An inverted range gives a negative difference and is replaced as well: near 5 and far 3
    // become 1 and 2. Only the caller's variables change, not the distances stored in the
    // generator.
    if (farPlane - nearPlane < kMinDepthRange) {
        nearPlane = 1.0f;
        farPlane = 2.0f;
    }
}

KyPoint3 LightDirection(const KyDynamicEffect* light) {
    // An effect that is not a directional light gets the x axis, so the fitting code below has a
    // unit direction to work with.
    if (const auto* directional = KyDynamicCast<KyDirectionalLight>(light)) return directional->GetWorldDirection();
    return {1.0f, 0.0f, 0.0f};
}

}  // namespace

// ==== Preparation ===========================================================

KyDefaultShadowClickGenerator::KyDefaultShadowClickGenerator()
    : KyDefaultShadowClickGenerator(KyFixedString(kName)) {}

KyDefaultShadowClickGenerator::KyDefaultShadowClickGenerator(const KyFixedString& name)
    : KyShadowClickGenerator(name) {}

KyDefaultShadowClickGenerator::~KyDefaultShadowClickGenerator() {
    m_kCasters.RemoveAll();
    m_kDirectionSignatures.clear();
}

bool KyDefaultShadowClickGenerator::PrepareSpotShadowGenerator(KyShadowGenerator* generator) {
    generator->SetHooks(KyShadowGenerator::SingleMapHooks());
    return true;
}

bool KyDefaultShadowClickGenerator::PreparePointShadowGenerator(KyShadowGenerator* generator) {
    generator->SetHooks(KyShadowGenerator::SingleMapHooks());
    return false;
}

bool KyDefaultShadowClickGenerator::PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) {
    generator->SetHooks(KyShadowGenerator::SingleMapHooks());
    return true;
}

void KyDefaultShadowClickGenerator::OnShadowGeneratorDeleted(KyShadowGenerator* generator) {
    // The signatures are keyed by light. Without the erase, a later light at the same address
    // could match the old entry and keep a camera that was never fitted to it.
    if (generator != nullptr) m_kDirectionSignatures.erase(generator->GetDynamicEffect());
}

// ==== The frame's clicks and the active order ===============================

bool KyDefaultShadowClickGenerator::CalledAgainThisFrame() const {
    // Compares the renderer's frame with the one GenerateRenderClicks noted at the end of its last
    // walk. A second request in the same frame then finds its clicks already made, and the light
    // functions answer true at once so that the generator stays active. Without a renderer the
    // answer is false and the work is done.
    const KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer != nullptr && renderer->GetFrameID() == m_uiLastFrameID;
}

// Lets the manager choose the active generators first, then walks them and hands each lit one to
// the function for its kind of light. That function acquires the map, fits the camera and adds the
// clicks to the manager; an answer of false costs the generator its active state.
bool KyDefaultShadowClickGenerator::GenerateRenderClicks(GeneratorList& activeGenerators) {
    ResetPooledClicks();
    if (KyShadowManager* manager = KyShadowManager::Get()) manager->ReorganizeActiveGenerators();
    // A copy: a generator that cannot render leaves the list being walked.
    // The scratch array keeps its storage from frame to frame.
    KyTArray<KyPointer<KyShadowGenerator>>& generators = m_kWalk;
    generators.RemoveAll();
    for (uint32_t i = 0; i < activeGenerators.GetCount(); ++i) generators.SetAt(i, activeGenerators.GetAt(i));
    for (uint32_t i = 0; i < activeGenerators.GetCount() && i < generators.GetSize(); ++i) {
        KyShadowGenerator* generator = generators.GetAt(i);
        if (generator == nullptr) continue;
        KyDynamicEffect* light = generator->GetDynamicEffect();
        // A light that is switched off skips its generator for this frame without deactivating it,
        // so its shadows return as soon as the light does.
        if (!generator->GetActive() || light == nullptr || !light->GetSwitch()) continue;
        const uint16_t flags = generator->GetFlags();
        const bool listsChanged = (flags & KyShadowGenerator::NODE_LISTS_CHANGED) != 0;
        // A static generator keeps the map it rendered earlier. It is rendered again only when its
        // node lists changed or its maps are marked dirty; in the dirty case alone, the scenes
        // already in the view are drawn again without gathering casters.
        if ((flags & KyShadowGenerator::STATIC) != 0 && !listsChanged && !generator->AreShadowMapsDirty()) continue;
        // Gathering casters and rebuilding the scene lists is done only after a list change. In
        // other frames the views still hold the scenes appended last time, which is why the light
        // functions must not empty them unless this is true.
        const bool updateCasters = listsChanged;
        bool made = false;
        switch (KyShadowTechnique::GetLightKind(light->GetEffectType())) {
            case KyShadowTechnique::kSpot: made = GenerateSpotShadowClicks(generator, light, updateCasters, true); break;
            case KyShadowTechnique::kPoint: made = GeneratePointShadowClicks(generator, light, updateCasters, true); break;
            case KyShadowTechnique::kDirectional:
                made = GenerateDirectionalShadowClicks(generator, light, updateCasters, true);
                break;
            default: break;
        }
        // Reached when no map or camera could be had, and also for an effect type that is none of
        // the three light kinds.
        if (!made) generator->SetActive(false, true, false);
    }
    generators.RemoveAll();
    // Noted only after the walk. Set before it, CalledAgainThisFrame would be true for every
    // generator in this same walk and no clicks would be made at all.
    if (const KyRenderer* renderer = KyRenderer::GetRenderer()) m_uiLastFrameID = renderer->GetFrameID();
    return true;
}

// Decides which generators may be active when the manager has a maximum. If all fit, all are
// activated. Otherwise they are ordered by the light's distance from the scene camera and the
// nearest ones win. Equal counts on entry are taken to mean that all are active already, and
// nothing is changed. Without a manager or, when a choice is needed, a scene camera, the present
// state stays.
void KyDefaultShadowClickGenerator::ReorganizeActiveGenerators(GeneratorList& activeGenerators,
                                                               const GeneratorList& generators) {
    const uint32_t count = generators.GetCount();
    if (activeGenerators.GetCount() == count) return;
    KyShadowManager* manager = KyShadowManager::Get();
    if (manager == nullptr) return;
    const uint32_t maximum = manager->GetMaxActiveGenerators();
    // Copies: activation changes the lists.
    KyTArray<KyPointer<KyShadowGenerator>> sorted(0, 8);
    for (uint32_t i = 0; i < count; ++i) sorted.Add(generators.GetAt(i));
    if (maximum >= count) {
        for (uint32_t i = 0; i < count; ++i) sorted.GetAt(i)->SetActive(true, false, false);
        return;
    }
    const KyCamera* camera = manager->GetSceneCamera();
    if (camera == nullptr) return;
    std::vector<float> distances(count, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const KyDynamicEffect* light = sorted.GetAt(i)->GetDynamicEffect();
        // Directional lights keep distance 0, as do generators without a light, so they sort ahead
        // of lights placed away from the camera. The others use the squared distance, which gives
        // the same order without a root: lights 3 and 4 units away compare as 9 and 16.
        float distance = 0.0f;
        if (light != nullptr && KyShadowTechnique::GetLightKind(light->GetEffectType()) != KyShadowTechnique::kDirectional) {
            const KyPoint3 d = KySubtract(light->GetWorldTransform().translate, camera->GetWorldTransform().translate);
            distance = KyDot(d, d);
        }
        distances[i] = distance;
    }
    // Neighbours swap only when strictly out of order: ties keep the list's.
    for (uint32_t pass = 0; pass + 1 < count; ++pass)
        for (uint32_t i = 0; i + 1 < count - pass; ++i)
            if (distances[i] > distances[i + 1]) {
                // The distances and the generators are parallel arrays and must be swapped
                // together, or later comparisons would judge a generator by another one's
                // distance.
                std::swap(distances[i], distances[i + 1]);
                // Held by a counted pointer because the next line overwrites the slot the
                // generator came from before it is stored in the other slot.
                const KyPointer<KyShadowGenerator> generator = sorted.GetAt(i);
                sorted.SetAt(i, sorted.GetAt(i + 1));
                sorted.SetAt(i + 1, generator);
            }
    // The far ones go off before the near ones go on, so the active number need not pass the
    // maximum on the way. With distances 16, 0 and 9 and a maximum of 2, the order becomes 0, 9,
    // 16 and the generator at 16 is the one switched off.
    for (uint32_t i = maximum; i < count; ++i) sorted.GetAt(i)->SetActive(false, true, false);
    for (uint32_t i = 0; i < maximum; ++i) sorted.GetAt(i)->SetActive(true, true, false);
}

// ==== Maps ==================================================================

KyShadowMap* KyDefaultShadowClickGenerator::AcquireShadowMap(KyShadowGenerator* generator, uint32_t index,
                                                            uintptr_t renderObject) {
    // A generator keeps its map from frame to frame, so the search below runs only when it holds
    // none for this index and render object. The search goes from a strict look among the
    // unassigned maps, to creating one, to a second look that is as strict as the generator's
    // STRICT_SIZE flag.
    if (KyShadowMap* held = generator->RetrieveShadowMap(renderObject, index)) return held;
    KyShadowManager* manager = KyShadowManager::Get();
    const KyShadowTechnique* technique = generator->GetShadowTechnique();
    if (manager == nullptr || technique == nullptr) return nullptr;
    const uint32_t size = generator->GetSizeHint();
    const bool strict = (generator->GetFlags() & KyShadowGenerator::STRICT_SIZE) != 0;
    const KyTexture::FormatRequest& format = technique->GetShadowMapFormat();
    KyShadowMap* map = nullptr;
    KyShadowManager::MapList::Node* entry = manager->FindUnassignedShadowMap(size, size, format, map, true);
    if (map == nullptr) {
        const bool made =
            manager->CreateShadowMap(size, size, format, technique->GetDepthStencilFormat(), 0, 3) != nullptr;
        // When creation fails, a strict generator gives up here. One that is not strict still gets
        // the looser search, which may find it a map other than the one it asked for.
        if (!made && strict) return nullptr;
        // The new map is fetched through the search and not from the creating call, because
        // AssignShadowMap also needs the map's entry in the manager's list.
        entry = manager->FindUnassignedShadowMap(size, size, format, map, strict);
    }
    if (map == nullptr) return nullptr;
    EmptyScenes(map->GetRenderClick());
    generator->AssignShadowMap(map, index, entry, renderObject);
    return map;
}

KyShadowCubeMap* KyDefaultShadowClickGenerator::AcquireShadowCubeMap(KyShadowGenerator* generator, uint32_t index,
                                                                    uintptr_t renderObject) {
    // A held map that is not a cube map does not count: the cast fails and the search for a cube
    // map goes on.
    if (KyShadowMap* held = generator->RetrieveShadowMap(renderObject, index))
        if (auto* cube = KyRecordCast<KyShadowCubeMap>(held)) return cube;
    KyShadowManager* manager = KyShadowManager::Get();
    const KyShadowTechnique* technique = generator->GetShadowTechnique();
    if (manager == nullptr || technique == nullptr) return nullptr;
    const uint32_t size = generator->GetSizeHint();
    const bool strict = (generator->GetFlags() & KyShadowGenerator::STRICT_SIZE) != 0;
    const KyTexture::FormatRequest& format = technique->GetShadowMapFormat();
    KyShadowCubeMap* map = nullptr;
    KyShadowManager::CubeMapList::Node* entry = manager->FindUnassignedShadowCubeMap(size, format, map, true);
    if (map == nullptr) {
        const bool made =
            manager->CreateShadowCubeMap(size, format, technique->GetDepthStencilFormat(), 0, 3) != nullptr;
        if (!made && strict) return nullptr;
        entry = manager->FindUnassignedShadowCubeMap(size, format, map, strict);
    }
    if (map == nullptr) return nullptr;
    // A cube map has one click for each face, and all of them may still hold scenes of an earlier
    // user.
    for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face) EmptyScenes(map->GetFaceClick(face));
    generator->AssignShadowMap(map, index, entry, renderObject);
    return map;
}

// ==== Spot lights ===========================================================

bool KyDefaultShadowClickGenerator::GenerateSpotShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light,
                                                             bool updateCasters, bool addClicks) {
    // Gathers casters and fits the depth range and the spot angle only when the lists changed, but
    // places the camera on each run, so a moving light carries its camera along between list
    // changes. False means no map or no usable camera.
    if (CalledAgainThisFrame()) return true;
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowMap* map = AcquireShadowMap(generator, 0, 0);
    if (map == nullptr || manager == nullptr) return false;
    KyShadowRenderClick* click = map->GetRenderClick();
    Ky3DRenderView* view = FirstView(click);
    KyCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
    if (camera == nullptr) return false;
    const KyPoint3& origin = light->GetWorldTransform().translate;
    if (updateCasters) {
        view->RemoveAllScenes();
        manager->GetShadowCasters(generator, m_kCasters);
        float nearPlane = generator->GetNearClippingDistance();
        float farPlane = generator->GetFarClippingDistance();
        const uint16_t flags = generator->GetFlags();
        const bool autoNear = (flags & KyShadowGenerator::AUTO_NEAR) != 0;
        const bool autoFar = (flags & KyShadowGenerator::AUTO_FAR) != 0;
        float nearest = 0.0f, farthest = 0.0f;
        bool first = true;
        for (auto* entry = m_kCasters.GetHead(); entry != nullptr; entry = entry->next) {
            view->AppendScene(entry->item);
            if (!autoNear && !autoFar) continue;
            const KyBound& bound = entry->item->GetWorldBound();
            // Each caster's bounding sphere spans its centre distance less and plus its radius.
            // Spheres at distance 10 with radius 2 and at 30 with radius 5 give nearest 8 and
            // farthest 35.
            const float d = Distance(origin, bound.center);
            if (first || d - bound.radius <= nearest) nearest = d - bound.radius;
            if (first || d + bound.radius >= farthest) farthest = d + bound.radius;
            first = false;
        }
        // Without casters there is nothing to fit: the stored distances stay.
        if (!first) {
            // A light inside a caster's sphere gives a negative value: distance 3 and radius 5
            // make -2. A perspective near plane must lie in front of the camera, so the value is
            // raised to 1 and the near plane becomes 0.85.
            if (nearest < 1.0f) nearest = 1.0f;
            // The planes get a margin around the casters: 8 and 35 become 6.8 and 38.5. The
            // results go into the generator and into the locals used for the frustum; a plane
            // without its automatic flag keeps the stored distance.
            if (autoNear) generator->SetNearClippingDistance(nearPlane = 0.85f * nearest);
            if (autoFar) generator->SetFarClippingDistance(farPlane = 1.1f * farthest);
        }
        CorrectDepthRange(nearPlane, farPlane);
        const auto* spot = KyDynamicCast<KySpotLight>(light);
        const float angle = UsableSpotAngle(spot != nullptr ? spot->GetSpotAngle() : 45.0f);
        // The angle is measured from the axis to the edge of the cone, so the frustum opens twice
        // as wide: 45 degrees gives a tangent of 1, sides at -1 and 1 at unit distance, and a full
        // view of 90 degrees.
        const float t = std::tan(angle * kPi / 180.0f);
        KyFrustum frustum;
        frustum.Set(-t, t, t, -t, nearPlane, farPlane, false);
        camera->SetViewFrustum(frustum);
    }
    PlaceCamera(camera, light, origin);
    click->SetProcessor(manager->GetSortProcessor(KyShadowTechnique::kSpot));
    if (addClicks) {
        // The map's own click is added before the technique adds its post-process clicks, so those
        // come after the rendering they work on.
        manager->AddRenderClick(click);
        if (KyShadowTechnique* technique = generator->GetShadowTechnique()) {
            technique->PrepareShadowMap(map);
            technique->AddPostProcessRenderClicks(map, this);
        }
    }
    // Cleared only on success. The early returns leave the flag set, so a later attempt still
    // gathers casters and sets the frustum.
    generator->SetFlag(KyShadowGenerator::NODE_LISTS_CHANGED, false);
    return true;
}

// ==== Point lights ==========================================================

KyPoint3 KyDefaultShadowClickGenerator::GetFaceDirection(uint32_t face) {
    // The row number is the face index passed to GetFaceClick, so the order must match the cube's
    // faces. The z pair runs the other way from x and y: face 4 looks along -z and face 5 along
    // +z. An index out of range gets +x.
    static const KyPoint3 kDirections[KyShadowCubeMap::kFaceCount] = {
        {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
    return face < KyShadowCubeMap::kFaceCount ? kDirections[face] : KyPoint3{1, 0, 0};
}

KyPoint3 KyDefaultShadowClickGenerator::GetFaceUp(uint32_t face) {
    // An up vector parallel to the view direction gives no orientation, so faces 2 and 3, which
    // look along y, take theirs from the z axis.
    static const KyPoint3 kUps[KyShadowCubeMap::kFaceCount] = {
        {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}};
    return face < KyShadowCubeMap::kFaceCount ? kUps[face] : KyPoint3{0, 1, 0};
}

// Places and aims one camera per face in a first loop, then gives all six the same frustum in a
// second. The split is needed because the far plane is final only after each face has added its
// reach.
bool KyDefaultShadowClickGenerator::GeneratePointShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light,
                                                              bool updateCasters, bool addClicks) {
    if (CalledAgainThisFrame()) return true;
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowCubeMap* cube = AcquireShadowCubeMap(generator, 0, 0);
    if (cube == nullptr || manager == nullptr) return false;
    float nearPlane = generator->GetNearClippingDistance();
    float farPlane = generator->GetFarClippingDistance();
    const uint16_t flags = generator->GetFlags();
    const bool autoNear = (flags & KyShadowGenerator::AUTO_NEAR) != 0;
    const bool autoFar = (flags & KyShadowGenerator::AUTO_FAR) != 0;
    const KyTransform& world = light->GetWorldTransform();
    for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face) {
        KyShadowRenderClick* click = cube->GetFaceClick(face);
        Ky3DRenderView* view = FirstView(click);
        KyCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
        if (camera == nullptr) return false;
        if (updateCasters) {
            click->SetBackgroundColor({0.0f, 0.0f, 0.0f, 0.0f});
            view->RemoveAllScenes();
            // Each face receives the whole caster list; nothing is sorted by direction here.
            manager->GetShadowCasters(generator, m_kCasters);
            float reach = 0.0f;
            for (auto* entry = m_kCasters.GetHead(); entry != nullptr; entry = entry->next) {
                view->AppendScene(entry->item);
                const KyBound& bound = entry->item->GetWorldBound();
                // Only the far side matters for a point light. A caster centred 20 units away with
                // radius 4 gives a reach of 24 and a far plane of 26.4.
                reach = std::fmax(reach, Distance(world.translate, bound.center) + bound.radius);
            }
            if (autoNear || autoFar) {
                // Face 0 replaces the distances stored from an earlier fit, so the range can
                // shrink again when casters leave. The later faces may only extend the far plane.
                if (face == 0) {
                    if (autoNear) nearPlane = 1.0f;
                    if (autoFar) farPlane = 1.1f * reach;
                } else if (autoFar) {
                    farPlane = std::fmax(farPlane, 1.1f * reach);
                }
            }
        }
        camera->SetTranslate(world.translate);
        // The camera's world position must be current before it is aimed at a world point one unit
        // along the face direction. The second update below then carries the new rotation and
        // scale into the world transform.
        camera->Update(0.0f, true);
        camera->LookAtWorldPoint(KyAdd(world.translate, GetFaceDirection(face)), GetFaceUp(face));
        camera->SetScale(world.scale);
        camera->Update(0.0f, true);
        click->SetProcessor(manager->GetSortProcessor(KyShadowTechnique::kPoint));
        if (addClicks) manager->AddRenderClick(click);
    }
    if (updateCasters) {
        if (autoNear) generator->SetNearClippingDistance(nearPlane);
        if (autoFar) generator->SetFarClippingDistance(farPlane);
        // With automatic planes and no casters the reach is 0, which puts the far plane before the
        // near one; the cameras then get the range 1 to 2.
        CorrectDepthRange(nearPlane, farPlane);
        KyFrustum frustum;
        // Sides at -1 and 1 at unit distance make a view of 90 degrees, so the six faces meet at
        // their edges and cover all directions.
        frustum.Set(-1.0f, 1.0f, 1.0f, -1.0f, nearPlane, farPlane, false);
        for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face)
            if (Ky3DRenderView* view = FirstView(cube->GetFaceClick(face))) view->GetCamera()->SetViewFrustum(frustum);
    }
    if (addClicks)
        if (KyShadowTechnique* technique = generator->GetShadowTechnique()) {
            technique->PrepareShadowMap(cube);
            technique->AddPostProcessRenderClicks(cube, this);
        }
    generator->SetFlag(KyShadowGenerator::NODE_LISTS_CHANGED, false);
    return true;
}

// ==== Directional lights ====================================================

bool KyDefaultShadowClickGenerator::GenerateDirectionalShadowClicks(KyShadowGenerator* generator,
                                                                    KyDynamicEffect* light, bool updateCasters,
                                                                    bool addClicks) {
    // Has three ways to set the camera: casters changed, so scenes and frustum are rebuilt; any
    // automatic flag, so the camera is refitted when the light has turned; no automatic flag, so
    // the camera just follows the light's position. Rotation and scale are copied from the light
    // in all three.
    if (CalledAgainThisFrame()) return true;
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowMap* map = AcquireShadowMap(generator, 0, 0);
    if (map == nullptr || manager == nullptr) return false;
    KyShadowRenderClick* click = map->GetRenderClick();
    Ky3DRenderView* view = FirstView(click);
    KyCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
    if (camera == nullptr) return false;
    const uint16_t flags = generator->GetFlags();
    const bool automatic = (flags & (KyShadowGenerator::AUTO_NEAR | KyShadowGenerator::AUTO_FAR |
                                     KyShadowGenerator::AUTO_DIR_FRUSTUM_WIDTH | KyShadowGenerator::AUTO_DIR_POSITION)) != 0;
    const KyPoint3 direction = LightDirection(light);
    const KyPoint3& origin = light->GetWorldTransform().translate;
    float nearPlane = generator->GetNearClippingDistance();
    float farPlane = generator->GetFarClippingDistance();
    float width = generator->GetDirectionalFrustumWidth();
    KyPoint3 position = origin;
    // Fits the camera to the bound; false when there is nothing to fit to.
    auto fit = [&](const KyBound* bound) {
        // Without a bound the stored distances and width stay in use and the camera stands at the
        // light's own position.
        if (bound == nullptr) return;
        if (flags & KyShadowGenerator::AUTO_NEAR) generator->SetNearClippingDistance(nearPlane = bound->radius);
        // For a bound of radius 10 centred at (0, 0, 0) and a light pointing along (0, -1, 0), the
        // camera stands at (0, 20, 0) with near 10, far 30 and width 10. Each of the four values
        // follows its own flag, so a generator may fit some and keep others.
        if (flags & KyShadowGenerator::AUTO_FAR) generator->SetFarClippingDistance(farPlane = 3.0f * bound->radius);
        if (flags & KyShadowGenerator::AUTO_DIR_FRUSTUM_WIDTH)
            generator->SetDirectionalFrustumWidth(width = bound->radius);
        // Two radii before the centre: near r and far 3r enclose the bound.
        if (flags & KyShadowGenerator::AUTO_DIR_POSITION)
            position = KySubtract(bound->center, Scaled(direction, 2.0f * bound->radius));
    };
    auto setFrustum = [&](bool correct) {
        if (correct) {
            // Keeps the sides of the frustum apart when the stored or fitted width is tiny, 0 or
            // negative. Like the depth correction, this changes only the locals.
            if (width <= 1.0f) width = 1.0f;
            CorrectDepthRange(nearPlane, farPlane);
        }
        KyFrustum frustum;
        // Unlike the spot and point cameras, this one passes true as the last argument and takes
        // the width as it is, from -width to width, with no tangent: the rays of a directional
        // light are parallel.
        frustum.Set(-width, width, width, -width, nearPlane, farPlane, true);
        camera->SetViewFrustum(frustum);
    };
    if (updateCasters) {
        view->RemoveAllScenes();
        manager->GetShadowCasters(generator, m_kCasters);
        KyBound united;
        bool any = false;
        for (auto* entry = m_kCasters.GetHead(); entry != nullptr; entry = entry->next) {
            view->AppendScene(entry->item);
            // The first bound is copied, not merged into a default one, so that the starting value
            // cannot stretch the result.
            if (!any) united = entry->item->GetWorldBound();
            else united.Merge(entry->item->GetWorldBound());
            any = true;
        }
        if (automatic) fit(any ? &united : nullptr);
        setFrustum(true);
        camera->SetTranslate(position);
    } else if (automatic) {
        // Folds the direction into one number to compare between frames. The unequal weights tell
        // the axes apart: (1, 0, 0) gives 3 and (0, -1, 0) gives -2.
        const float signature = 3.0f * direction.x + 2.0f * direction.y + 0.5f * direction.z;
        auto known = m_kDirectionSignatures.find(light);
        // A light not seen here before is fitted once. While the signature stays within the
        // tolerance, the camera keeps its frustum and position, and only the rotation and scale
        // below are set again.
        if (known == m_kDirectionSignatures.end() || std::fabs(known->second - signature) > kSignatureTolerance) {
            m_kDirectionSignatures[light] = signature;
            // The casters have not changed, so the scenes appended at the last gathering stand in
            // for them and the manager is not asked again. Their bounds are read afresh.
            const KySceneList& scenes = view->GetScenes();
            KyBound united;
            for (uint32_t i = 0; i < scenes.GetCount(); ++i) {
                if (i == 0) united = scenes.GetAt(i)->GetWorldBound();
                else united.Merge(scenes.GetAt(i)->GetWorldBound());
            }
            fit(scenes.GetCount() > 0 ? &united : nullptr);
            // Without casters the stored values still need a usable range.
            setFrustum(scenes.GetCount() == 0);
            camera->SetTranslate(position);
        }
    } else {
        camera->SetTranslate(origin);
    }
    const KyTransform& world = light->GetWorldTransform();
    camera->SetRotate(world.rotate);
    camera->SetScale(world.scale);
    // Runs after position, rotation and scale are all set, so the world transform takes in
    // whichever of them the branches above changed.
    camera->Update(0.0f, true);
    click->SetProcessor(manager->GetSortProcessor(KyShadowTechnique::kDirectional));
    if (addClicks) {
        manager->AddRenderClick(click);
        if (KyShadowTechnique* technique = generator->GetShadowTechnique()) {
            technique->PrepareShadowMap(map);
            technique->AddPostProcessRenderClicks(map, this);
        }
    }
    generator->SetFlag(KyShadowGenerator::NODE_LISTS_CHANGED, false);
    return true;
}
