// The modifier scenes drawn frame by frame on the GL device.
//
// Index:
//   [SECTION] Stream values
//   [SECTION] Matrices
//   [SECTION] Drawing
#include "tools/matview/ModifierView.h"

#include <cmath>
#include <array>
#include <cstring>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "tools/matview/MatViewDevice.h"

namespace matview {

namespace {

using namespace gpu;
using S = KyDataStream;
using E = KyDataStreamElement;

constexpr D3DCOLOR kFramesClear = 0xFF101418;
// Shading comes from a light over the viewer's left shoulder.
const KyPoint3 kLight{-0.48f, -0.64f, 0.6f};

// ===========================================================================
// [SECTION] Stream values
// ===========================================================================

// Up to four components of one element as floats (integers as they stand).
void Decode(uint32_t format, const uint8_t* at, float out[4]) {
    const uint32_t count = KyGetComponentCount(format);
    const uint32_t size = KyGetComponentSize(format);
    const uint32_t type = KyGetComponentType(format);
    for (uint32_t c = 0; c < 4; ++c) {
        out[c] = 0.0f;
        if (c >= count) continue;
        const uint8_t* value = at + c * size;
        if (type == E::FLOAT32) {
            std::memcpy(&out[c], value, 4);
        } else if (type == E::FLOAT16) {
            uint16_t half;
            std::memcpy(&half, value, 2);
            out[c] = KyHalfToFloat(half);
        } else if (size == 1) {
            out[c] = static_cast<float>(*value);
        } else if (size == 2) {
            uint16_t word;
            std::memcpy(&word, value, 2);
            out[c] = static_cast<float>(type == E::INT16 ? static_cast<int16_t>(word) : word);
        }
    }
}

// Every element of the mesh's (semantic, 0) stream; empty when it has none.
std::vector<std::array<float, 4>> ReadAll(const KyMesh* mesh, const KyFixedString& semantic,
                                          uint32_t* components = nullptr) {
    std::vector<std::array<float, 4>> values;
    KyDataStreamLock lock(mesh, semantic, 0, 0, S::LOCK_READ);
    if (!lock.IsLocked()) return values;
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    if (components != nullptr) *components = KyGetComponentCount(lock.GetFormat());
    values.resize(range.m_count);
    for (uint32_t i = 0; i < range.m_count; ++i)
        Decode(lock.GetFormat(), range.m_pointer + i * range.m_stride, values[i].data());
    return values;
}

std::vector<uint16_t> ReadIndices(const KyMesh* mesh) {
    std::vector<uint16_t> indices;
    for (const std::array<float, 4>& value : ReadAll(mesh, KySemantic::Index()))
        indices.push_back(static_cast<uint16_t>(value[0]));
    return indices;
}

D3DCOLOR Shade(D3DCOLOR base, const std::array<float, 4>* normal) {
    float light = 1.0f;
    if (normal != nullptr) {
        const float d = (*normal)[0] * kLight.x + (*normal)[1] * kLight.y + (*normal)[2] * kLight.z;
        light = 0.35f + 0.65f * std::fabs(d);
    }
    auto channel = [&](int shift) {
        return static_cast<D3DCOLOR>(static_cast<float>((base >> shift) & 0xFF) * light) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// ===========================================================================
// [SECTION] Matrices
// ===========================================================================

// Row vectors times the matrix place a point as s · R · p + t.
D3DMATRIX WorldOf(const KyTransform& t) {
    D3DMATRIX m = Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = t.scale * t.rotate.m[j][i];
    m.m[3][0] = t.translate.x;
    m.m[3][1] = t.translate.y;
    m.m[3][2] = t.translate.z;
    return m;
}

// A 3 x 4 record (rows of scale × rotation, then the translation), as the
// bone matrices and the instance records hold them.
D3DMATRIX WorldOfRows(const float* rows) {
    D3DMATRIX m = Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m.m[c][r] = rows[r * 4 + c];
        m.m[3][r] = rows[r * 4 + 3];
    }
    return m;
}

// The view and projection the Direct3D 9 renderer makes of a camera.
void CameraMatrices(const KyCamera& camera, const KyFrustum& frustum, D3DMATRIX* view,
                    D3DMATRIX* projection) {
    *view = Identity();
    const KyPoint3 location = camera.GetWorldLocation();
    const KyPoint3 axes[3] = {camera.GetWorldRightVector(), camera.GetWorldUpVector(),
                              camera.GetWorldDirection()};
    for (int c = 0; c < 3; ++c) {
        view->m[0][c] = axes[c].x;
        view->m[1][c] = axes[c].y;
        view->m[2][c] = axes[c].z;
        view->m[3][c] = -KyDot(location, axes[c]);
    }
    const float l = frustum.m_fLeft, r = frustum.m_fRight, t = frustum.m_fTop,
                b = frustum.m_fBottom, n = frustum.m_fNear, f = frustum.m_fFar;
    *projection = {};
    projection->m[0][0] = 2.0f / (r - l);
    projection->m[1][1] = 2.0f / (t - b);
    projection->m[2][0] = -(r + l) / (r - l);
    projection->m[2][1] = -(t + b) / (t - b);
    projection->m[2][2] = f / (f - n);
    projection->m[3][2] = -f * n / (f - n);
    projection->m[2][3] = 1.0f;
}

// ===========================================================================
// [SECTION] Drawing
// ===========================================================================

struct PlainVertex {
    float x, y, z;
    D3DCOLOR color;
};
struct BlendVertex {
    float x, y, z;
    float beta[3];  // the fourth matrix takes what the three leave
    D3DCOLOR color;
};

bool DrawPlain(IDirect3DDevice9* device, const KyMesh* mesh, const KyFixedString& positions,
               const KyFixedString& normals, D3DCOLOR base, const D3DMATRIX& world,
               std::string* error) {
    const auto points = ReadAll(mesh, positions);
    const auto directions = ReadAll(mesh, normals);
    const std::vector<uint16_t> indices = ReadIndices(mesh);
    if (points.empty() || indices.size() < 3) return true;
    std::vector<PlainVertex> vertices;
    for (size_t v = 0; v < points.size(); ++v)
        vertices.push_back({points[v][0], points[v][1], points[v][2],
                            Shade(base, v < directions.size() ? &directions[v] : nullptr)});
    for (uint16_t index : indices)
        if (index >= vertices.size()) {
            *error = "an index past the vertices";
            return false;
        }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    return Check(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0,
                                                static_cast<UINT>(vertices.size()),
                                                static_cast<UINT>(indices.size() / 3),
                                                indices.data(), D3DFMT_INDEX16, vertices.data(),
                                                sizeof(PlainVertex)),
                 "DrawIndexedPrimitiveUP", error);
}

// The bind pose blended on the device by four world matrices: each vertex's
// weights go to the matrices its palette entries name.
bool DrawHardwareSkinned(IDirect3DDevice9* device, const KyMesh* mesh,
                         const KySkinningMeshModifier& skin, D3DCOLOR base, std::string* error) {
    constexpr uint32_t kMatrices = 4;
    const KyBoneMatrix* bones = skin.GetBoneMatrices();
    if (bones == nullptr || skin.GetBoneCount() > kMatrices) {
        *error = "the hardware arm has no four bone matrices";
        return false;
    }
    const auto points = ReadAll(mesh, KySemantic::PositionBP());
    const auto directions = ReadAll(mesh, KySemantic::NormalBP());
    uint32_t weightCount = 0;
    const auto weights = ReadAll(mesh, KySemantic::BlendWeight(), &weightCount);
    const auto slots = ReadAll(mesh, KySemantic::BlendIndices());
    const auto palette = ReadAll(mesh, KySemantic::BonePalette());
    const std::vector<uint16_t> indices = ReadIndices(mesh);
    if (points.empty() || weights.size() < points.size() || slots.size() < points.size()) {
        *error = "the hardware arm lacks its bind pose, weights or indices";
        return false;
    }
    std::vector<BlendVertex> vertices;
    for (size_t v = 0; v < points.size(); ++v) {
        float w[4] = {weights[v][0], weights[v][1], weights[v][2], weights[v][3]};
        // Three stored weights leave the fourth to what they do not take.
        if (weightCount == 3) w[3] = 1.0f - w[0] - w[1] - w[2];
        float perMatrix[kMatrices] = {};
        for (int k = 0; k < 4; ++k) {
            const auto slot = static_cast<uint32_t>(slots[v][k]);
            const uint32_t bone =
                slot < palette.size() ? static_cast<uint32_t>(palette[slot][0]) : kMatrices;
            if (bone >= skin.GetBoneCount()) {
                if (w[k] != 0.0f) {
                    *error = "a weighted palette entry past the bones";
                    return false;
                }
                continue;
            }
            perMatrix[bone] += w[k];
        }
        vertices.push_back({points[v][0], points[v][1], points[v][2],
                            {perMatrix[0], perMatrix[1], perMatrix[2]},
                            Shade(base, v < directions.size() ? &directions[v] : nullptr)});
    }
    for (uint32_t m = 0; m < kMatrices; ++m) {
        const D3DMATRIX world =
            m < skin.GetBoneCount() ? WorldOfRows(&bones[m].m[0][0]) : Identity();
        device->SetTransform(D3DTS_WORLDMATRIX(m), &world);
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
    device->SetFVF(D3DFVF_XYZB3 | D3DFVF_DIFFUSE);
    const bool drawn = Check(device->DrawIndexedPrimitiveUP(
                                 D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                 static_cast<UINT>(indices.size() / 3), indices.data(),
                                 D3DFMT_INDEX16, vertices.data(), sizeof(BlendVertex)),
                             "DrawIndexedPrimitiveUP", error);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    return drawn;
}

// One draw per record the culling kept, placed in the world by the record
// alone (the records are world placements: the culling and the instanced
// bound read them so).
bool DrawInstances(IDirect3DDevice9* device, const KyMesh* cubes, uint32_t* drawn,
                   std::string* error) {
    const uint32_t count = KyInstancingUtilities::GetRenderedInstanceCount(cubes);
    const KyDataStreamRef* ref = cubes->GetRenderedInstanceTransforms();
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr) {
        *error = "the field has no drawn instance stream";
        return false;
    }
    const auto* records = static_cast<const float*>(stream->Lock(S::LOCK_READ | S::LOCK_TOOL_READ));
    if (records == nullptr) {
        *error = "the drawn instance stream cannot be read";
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < count && i < stream->GetRecordCount() && ok; ++i) {
        const float* record = records + i * KyInstancingUtilities::kTransformRecordFloats;
        // Colours by height in the field, so its layers read apart.
        const float height = record[11];
        const auto level = static_cast<D3DCOLOR>(std::fmin(std::fmax(height * 20.0f + 120.0f, 40.0f), 230.0f));
        const D3DCOLOR base = 0xFF000000u | (level << 16) | (0x60u << 8) | (255u - level);
        ok = DrawPlain(device, cubes, KySemantic::Position(), KySemantic::Normal(), base,
                       WorldOfRows(record), error);
        if (ok) ++*drawn;
    }
    stream->Unlock(S::LOCK_READ | S::LOCK_TOOL_READ);
    return ok;
}

template <typename T>
T* Find(KyAVObject* root, const char* name) {
    if (root == nullptr) return nullptr;
    if (std::strcmp(root->GetName(), name) == 0) return KyDynamicCast<T>(root);
    if (auto* node = KyDynamicCast<KyNode>(root))
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (T* found = Find<T>(node->GetAt(i), name)) return found;
    return nullptr;
}

bool DrawFrame(IDirect3DDevice9* device, const meshgen::ModifierPlayer& player, DrawnFrame* frame,
               std::string* error) {
    D3DMATRIX view, projection;
    CameraMatrices(*player.GetCamera(), player.GetFrustum(), &view, &projection);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFramesClear, 1.0f, 0);
    device->BeginScene();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    bool ok = true;
    KyNode* arms = player.GetArms();
    for (uint32_t a = 0; ok && a < arms->GetArrayCount(); ++a) {
        auto* arm = KyDynamicCast<KyNode>(arms->GetAt(a));
        auto* mesh = arm != nullptr ? KyDynamicCast<KyMesh>(arm->GetAt(1)) : nullptr;
        auto* skin = mesh != nullptr ? KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0))
                                     : nullptr;
        // What the culling dropped is not drawn (nor skinned this frame).
        if (skin == nullptr || !player.IsVisible(mesh)) continue;
        if (skin->GetSoftwareSkinned())
            ok = DrawPlain(device, mesh, KySemantic::Position(), KySemantic::Normal(), 0xFFE08A3C,
                           WorldOf(mesh->GetWorldTransform()), error);
        else
            ok = DrawHardwareSkinned(device, mesh, *skin, 0xFF3CC8E0, error);
        if (ok) ++frame->meshesDrawn;
    }
    for (const char* name : {"grid_float", "grid_half"}) {
        auto* grid = Find<KyMesh>(player.GetGrids(), name);
        if (!ok || grid == nullptr || !player.IsVisible(grid)) continue;
        ok = DrawPlain(device, grid, KySemantic::Position(), KySemantic::Normal(),
                       std::strcmp(name, "grid_float") == 0 ? 0xFF7CD46A : 0xFFB49CF0,
                       WorldOf(grid->GetWorldTransform()), error);
        if (ok) ++frame->meshesDrawn;
    }
    if (ok) ok = DrawInstances(device, player.GetCubes(), &frame->instancesDrawn, error);
    device->EndScene();
    return ok;
}

}  // namespace

bool RenderModifierFrames(const std::string& folder, const FramesOptions& options,
                          FramesResult* result, std::string* error) {
    // The device draws instances itself, as a Direct3D 9 target that
    // instances does (platform 2), so the field loads instanced.
    const bool ownTarget = !KyMeshModifier::HasTargetPlatform();
    if (ownTarget) KyMeshModifier::SetTargetPlatform(2);
    struct TargetReset {
        bool own;
        ~TargetReset() {
            if (own) KyMeshModifier::ClearTargetPlatform();
        }
    } reset{ownTarget};
    meshgen::ModifierPlayer player;
    if (!player.Load(folder, *error)) return false;
    result->convertedMeshes = player.GetConvertedMeshes();
    const Device device =
        OpenDevice(options.width, options.height, options.window, "fv_matview", error);
    if (!device) return false;
    for (uint32_t f = 1; f <= options.frames; ++f) {
        DrawnFrame frame;
        frame.report = player.Step(f);
        if (!DrawFrame(device.Get(), player, &frame, error)) return false;
        if (options.window) device->Present(nullptr, nullptr, 0, nullptr);
        if (options.every != 0 && f % options.every == 0) {
            frame.picture = folder + "/modifiers_" + std::to_string(f) + ".png";
            if (!SaveBackBuffer(device.Get(), frame.picture, error)) return false;
        }
        result->frames.push_back(frame);
    }
    return true;
}

}  // namespace matview
