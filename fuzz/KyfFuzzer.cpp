// Scene-graph files, read with the Direct3D 9 renderer up on the simulating
// device (data streams are the renderer's, objects without materials take
// its default one, older geometry is converted as a running game converts
// it): any bytes load or are refused without reading past them; a loaded
// file saves, and the saved file loads back into equal top-level objects
// (a file's data stream marked not streamable is left out of every save by
// design: such a file's first save is then compared with its own resave);
// then the objects of a load that kept no table are updated, culled and
// drawn for four frames, and what they became still saves into a file that
// loads.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimulatedRenderer.h"
#include "tov/Memory/Memory.h"

namespace {

constexpr uint32_t kFrames = 4;

// The stream's top-level objects saved into memory; empty when it fails.
std::vector<uint8_t> Save(const KyStream& loaded) {
    KyStream stream;
    for (uint32_t i = 0; i < loaded.GetObjectCount(); ++i)
        stream.InsertObject(loaded.GetObjectAt(i));
    char* buffer = nullptr;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    if (stream.Save(buffer, size)) bytes.assign(buffer, buffer + size);
    tov::Free(buffer);
    return bytes;
}

// A camera that sees the scene's bound from the side (the default camera
// looks along +x), with a frustum deep enough for all of it; a bound the
// file made unusable is looked at from the origin.
void Frame(KyCamera& camera, const KyBound& bound) {
    const bool usable = std::isfinite(bound.center.x) && std::isfinite(bound.center.y) &&
                        std::isfinite(bound.center.z) && std::isfinite(bound.radius) &&
                        bound.radius >= 0.0f && bound.radius < 1.0e6f;
    const KyPoint3 center = usable ? bound.center : KyPoint3{0.0f, 0.0f, 0.0f};
    const float radius = usable ? bound.radius : 1.0f;
    camera.SetTranslate({center.x - 3.0f * radius - 1.0f, center.y, center.z});
    KyFrustum frustum;
    frustum.Set(-0.6f, 0.6f, 0.6f, -0.6f, 0.1f, 6.0f * radius + 10.0f, false);
    camera.SetViewFrustum(frustum);
    camera.Update(0.0f);
}

// Four frames of the top-level trees: update (modifier work submitted),
// cull (visible work submitted), draw what is visible.
void Draw(KyDX9Renderer& renderer, const KyStream& stream) {
    KySceneList scenes;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (auto* placed = KyDynamicCast<KyAVObject>(stream.GetObjectAt(i))) scenes.Append(placed);
    if (scenes.GetCount() == 0) return;
    KyPointer<KyMeshUpdateProcess> update = new KyMeshUpdateProcess();
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler = new KyMeshCullingProcess(&visible);
    KyPointer<KyCamera> camera = new KyCamera();
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        update->m_fTime = static_cast<float>(frame) / 30.0f;
        for (uint32_t i = 0; i < scenes.GetCount(); ++i) scenes.GetAt(i)->Update(*update);
        Frame(*camera, scenes.GetAt(0)->GetWorldBound());
        if (!renderer.BeginFrame()) continue;
        if (renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll)) {
            renderer.SetCameraData(camera);
            visible.RemoveAll();
            culler->Cull(camera, scenes, nullptr);
            for (uint32_t i = 0; i < visible.GetCount(); ++i)
                visible.GetAt(i)->RenderImmediate(renderer);
            renderer.EndUsingRenderTargetGroup();
        }
        renderer.EndFrame();
        renderer.DisplayFrame();
    }
    for (uint32_t i = 0; i < scenes.GetCount(); ++i)
        KyMesh::CompleteSceneGraphModifiers(scenes.GetAt(i));
}

// Whether a loaded object is a data stream the file marked not streamable,
// which saves leave out of their meshes.
bool HoldsUnsavedStream(const KyStream& stream) {
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        const auto* data = KyDynamicCast<KyDataStream>(stream.GetLoadedObject(i));
        if (data != nullptr && !data->GetStreamable()) return true;
    }
    return false;
}

bool SameTopObjects(const KyStream& a, const KyStream& b) {
    if (a.GetObjectCount() != b.GetObjectCount()) return false;
    for (uint32_t i = 0; i < a.GetObjectCount(); ++i) {
        const KyObject* mine = a.GetObjectAt(i);
        const KyObject* theirs = b.GetObjectAt(i);
        if ((mine == nullptr) != (theirs == nullptr)) return false;
        if (mine != nullptr && !mine->IsEqual(theirs)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    KyDX9Renderer* renderer = fuzz::SimulatedRenderer();
    if (renderer == nullptr || size > 0x7FFFFFFF) return 0;
    KyStream stream;
    stream.SetKeepDataBlocks((size & 1) != 0);
    // Kept so that the file's data streams can be looked at after the load.
    stream.SetKeepObjectTable(true);
    if (!stream.Load(data, static_cast<uint32_t>(size))) {
        FUZZ_CHECK(stream.GetObjectCount() == 0 || stream.GetLastError() == 0);
        return 0;
    }
    const std::vector<uint8_t> saved = Save(stream);
    FUZZ_CHECK(!saved.empty());
    KyStream again;
    FUZZ_CHECK(again.Load(saved.data(), static_cast<uint32_t>(saved.size())));
    FUZZ_CHECK(again.GetObjectCount() == stream.GetObjectCount());
    if (HoldsUnsavedStream(stream)) {
        const std::vector<uint8_t> resaved = Save(again);
        KyStream third;
        FUZZ_CHECK(third.Load(resaved.data(), static_cast<uint32_t>(resaved.size())));
        FUZZ_CHECK(SameTopObjects(again, third));
    } else {
        FUZZ_CHECK(SameTopObjects(stream, again));
    }

    // Drawn as a game draws a loaded file: after a stream that keeps no
    // table has let go of every object but the top-level ones, so that a
    // part pointing at an object nothing else holds reads freed memory here.
    KyStream held;
    {
        KyStream plain;
        FUZZ_CHECK(plain.Load(data, static_cast<uint32_t>(size)));
        for (uint32_t i = 0; i < plain.GetObjectCount(); ++i)
            held.InsertObject(plain.GetObjectAt(i));
    }
    Draw(*renderer, held);
    const std::vector<uint8_t> drawn = Save(held);
    FUZZ_CHECK(!drawn.empty());
    KyStream last;
    FUZZ_CHECK(last.Load(drawn.data(), static_cast<uint32_t>(drawn.size())));
    return 0;
}
