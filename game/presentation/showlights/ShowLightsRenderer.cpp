// TQShowLightsRenderer: preparing a full light's geometry and the per-frame
// constants.
#include "game/presentation/showlights/ShowLightsRenderer.h"

#include <cmath>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"

namespace {
// Attaches a material, a depth property and four named colour constants to a light's render
// objects, then rewrites those constants on later frames. AddLight just queues an entry; Update
// hands unprepared entries to PrepareLight and, for prepared ones, reads the light's record back
// from the system by index. Both steps use the same member names for the constants, and a write to
// an object that lacks the named constant does nothing. SetScene must have supplied a scene before
// an entry can be prepared.
void SetConstant(KyAVObject& object, const KyFixedString& name, float r, float g, float b, float a) {
    if (auto* extra = KyDynamicCast<KyColorExtraData>(object.GetExtraData(name))) extra->SetValue(r, g, b, a);
}

// A zero vector stays zero instead of dividing by 0, so a cosine taken with it is 0 and the halo
// test in Update culls the object.
tov::Point3 Normalised(const tov::Point3& p) {
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return length > 0.0f ? tov::Point3{p.x / length, p.y / length, p.z / length} : tov::Point3{};
}
}  // namespace

TQShowLightsRenderer::TQShowLightsRenderer()
    : m_litMaterial(KySingleShaderMaterial::Create(KyFixedString("ShowLights"), true)),
      m_vertexColorMaterial(KySingleShaderMaterial::Create(KyFixedString("ShowLightsVC"), true)),
      m_haloMaterial(KySingleShaderMaterial::Create(KyFixedString("ShowLightsHalo"), true)),
      m_lightColor("LightColor"),
      m_worldLightPos("WorldLightPos"),
      m_worldLightDir("WorldLightDir"),
      m_cameraPos("CameraPos"),
      m_lightDevice("lightDevice"),
      m_cameraHalo("PS_CameraHalo") {}

TQShowLightsRenderer::~TQShowLightsRenderer() {
    Clear();
}

void TQShowLightsRenderer::AddLight(tun::EntityID light, uint32_t record) {
    if (light == 0) return;
    LightEntry entry;
    entry.light = light;
    entry.record = record;
    m_lights.push_back(std::move(entry));
}

void TQShowLightsRenderer::Clear() {
    m_lights.clear();
}

// Leaves the entry unprepared while the entity or its scene root is missing. Once a root exists
// the entry counts as prepared, even if no object in it qualified, and the search is not repeated.
void TQShowLightsRenderer::PrepareLight(LightEntry& entry, TQShowLightsSystem& system) {
    tun::Entity* light = system.LookupEntity(entry.light);
    KyAVObject* root = m_scene != nullptr && light != nullptr ? m_scene->GetSceneRoot(entry.light) : nullptr;
    if (root == nullptr) return;  // tried again next frame
    const bool lit = light->GetModel() != nullptr && light->GetModel()->ContainsModel(kLitLightModel);
    KyTArray<KyAVObject*> found;
    // Meshes and particle systems in one list: a particle system is a mesh,
    // so the search by kind finds both (a halo is often made of particles).
    root->GetObjectsByType(&KyMesh::ms_RTTI, found, false);
    for (uint32_t i = 0; i < found.GetSize(); ++i) {
        auto* object = KyDynamicCast<KyRenderObject>(found.GetAt(i));
        if (object == nullptr || object->GetWorldBound().radius == 0.0f) continue;
        // The device object keeps its own material and gets no constants, so Update neither
        // colours nor culls it.
        if (object->GetName() == m_lightDevice) continue;
        const bool halo = object->GetName() == m_cameraHalo;
        // The halo name wins over the model: a halo inside a lit light still takes the halo
        // material.
        KyMaterial* material = halo ? m_haloMaterial.Get() : lit ? m_litMaterial.Get() : m_vertexColorMaterial.Get();
        if (material != nullptr) object->ApplyMaterialAndActivate(material);
        entry.geometries.push_back(Geometry{KyPointer<KyAVObject>(object), halo});
        auto* depth = KyDynamicCast<KyZBufferProperty>(object->GetProperty(KyProperty::kZBuffer));
        if (depth == nullptr) {
            KyPointer<KyZBufferProperty> made(new KyZBufferProperty());
            object->AttachProperty(made.Get());
            depth = made.Get();
        }
        depth->SetZBufferTest(true);
        depth->SetZBufferWrite(false);
        // The constants start at zero and must exist under these names before Update can write to
        // them.
        for (const KyFixedString* name : {&m_lightColor, &m_worldLightPos, &m_cameraPos, &m_worldLightDir}) {
            auto* extra = new KyColorExtraData(KyColorA{0.0f, 0.0f, 0.0f, 0.0f});
            extra->SetName(*name);
            object->AddExtraData(extra);
        }
    }
    entry.prepared = true;
}

void TQShowLightsRenderer::Update() {
    TQShowLightsSystem* system = TQShowLightsSystem::FindInstance();
    // FindInstance, unlike GetInstance, does not create the system just because a frame is drawn.
    if (system == nullptr) return;
    KyCamera* camera = m_scene != nullptr ? m_scene->GetBackgroundCamera() : nullptr;
    const tov::Point3 eye = camera != nullptr ? camera->GetWorldTransform().translate : tov::Point3{};
    for (LightEntry& entry : m_lights) {
        if (!entry.prepared) {
            PrepareLight(entry, *system);
            // A light prepared in this pass gets its first real colour on the next Update.
            continue;
        }
        const TQShowLightRecord* record = system->GetRecord(entry.record);
        if (record == nullptr) continue;
        const tov::Color c{record->color.r * record->intensity, record->color.g * record->intensity,
                           record->color.b * record->intensity};
        for (Geometry& g : entry.geometries) {
            KyAVObject& object = *g.object;
            SetConstant(object, m_lightColor, c.r, c.g, c.b, 1.0f);
            // The negated test also culls when the sum is not a number. Three channels of 0.003
            // add up to 0.009, below the 0.01 limit, so that object is hidden.
            object.SetAppCulled(!(c.r + c.g + c.b > kDarkSum));
            const KyTransform& world = object.GetWorldTransform();
            // The first column of the world rotation; with no rotation it is (1, 0, 0), which
            // gives a halo direction constant of (600, 0, 0).
            const tov::Point3 axis{world.rotate.m[0][0], world.rotate.m[1][0], world.rotate.m[2][0]};
            if (g.halo) {
                SetConstant(object, m_worldLightPos, world.translate.x, world.translate.y, world.translate.z, 1.0f);
                SetConstant(object, m_worldLightDir, kHaloReach * axis.x, kHaloReach * axis.y, kHaloReach * axis.z,
                            1.0f);
            } else {
                SetConstant(object, m_worldLightPos, 0.0f, 0.0f, 0.0f, 0.0f);
                SetConstant(object, m_worldLightDir, 1.0f, 1.0f, 1.0f, 1.0f);
            }
            if (camera != nullptr) {
                if (g.halo) {
                    SetConstant(object, m_cameraPos, eye.x, eye.y, eye.z, 0.0f);
                } else {
                    SetConstant(object, m_cameraPos, 1.0f, 1.0f, 1.0f, 0.0f);
                }
            }
            if (g.halo) {
                const tov::Point3 toCamera = Normalised(tov::Point3{eye.x - world.translate.x, eye.y - world.translate.y,
                                                                    eye.z - world.translate.z});
                const tov::Point3 direction = Normalised(axis);
                const float cosine = toCamera.x * direction.x + toCamera.y * direction.y + toCamera.z * direction.z;
                // This can only hide more, so it has to follow the darkness test, which sets the
                // flag both ways. With axis (1, 0, 0), a camera offset of (3, 0, 4) gives a cosine
                // of 0.6 and the halo is culled; (4, 0, 2) gives about 0.89 and it stays.
                if (!(cosine > kHaloCosine)) object.SetAppCulled(true);
            }
        }
    }
}
