// The modifier scenes drawn frame by frame on the GL device.
//
// Index:
//   [SECTION] Stream values
//   [SECTION] Matrices
//   [SECTION] The standard material
//   [SECTION] Drawing
#include "tools/matview/ModifierView.h"

#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <memory>

#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyStandardMaterial.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "tools/matview/MatViewDevice.h"
#include "tools/shadergen/StandardPrograms.h"

namespace matview {

namespace {

using namespace gpu;
using S = KyDataStream;
using E = KyDataStreamElement;

// Packed as alpha, red, green, blue: opaque, with red 16, green 20 and blue 24. Each of the scenes
// here clears to this one colour.
constexpr D3DCOLOR kFramesClear = 0xFF101418;
// Shading comes from a light over the viewer's left shoulder.
const KyPoint3 kLight{-0.48f, -0.64f, 0.6f};

// ===========================================================================
// [SECTION] Stream values
// ===========================================================================

// Up to four components of one element as floats (integers as they stand).
void Decode(uint32_t format, const uint8_t* at, float out[4]) {
    // The format gives the component count, the byte size of one component and its type.
    // Components the format lacks come out as 0, so a three-component weight stream yields a
    // fourth weight of 0. DrawHardwareSkinned has to work that weight out itself.
    const uint32_t count = KyGetComponentCount(format);
    const uint32_t size = KyGetComponentSize(format);
    const uint32_t type = KyGetComponentType(format);
    for (uint32_t c = 0; c < 4; ++c) {
        out[c] = 0.0f;
        if (c >= count) continue;
        const uint8_t* value = at + c * size;
        if (type == E::FLOAT32) {
            // The value is copied out byte by byte because a component inside an interleaved
            // stream need not lie on a float boundary, and casting the pointer would break the
            // aliasing rules.
            std::memcpy(&out[c], value, 4);
        } else if (type == E::FLOAT16) {
            uint16_t half;
            std::memcpy(&half, value, 2);
            out[c] = KyHalfToFloat(half);
        } else if (size == 1) {
            // A byte keeps its whole-number value and is not scaled to 0..1: 200 becomes 200.0.
            // Bone slots and palette entries depend on this, since they are cast back to integers
            // later.
            out[c] = static_cast<float>(*value);
        } else if (size == 2) {
            uint16_t word;
            std::memcpy(&word, value, 2);
            // Signedness decides the value of the top half of the range: the bits 0xFFFF become -1
            // as INT16 and 65535 as any other two-byte integer type.
            out[c] = static_cast<float>(type == E::INT16 ? static_cast<int16_t>(word) : word);
        }
    }
}

// Every element of the mesh's (semantic, 0) stream; empty when it has none.
std::vector<std::array<float, 4>> ReadAll(const KyMesh* mesh, const KyFixedString& semantic,
                                          uint32_t* components = nullptr) {
    // A stream that is missing and one that cannot be locked both give an empty vector, so callers
    // test for emptiness instead of an error. The lock object releases the stream when the
    // function returns.
    std::vector<std::array<float, 4>> values;
    KyDataStreamLock lock(mesh, semantic, 0, 0, S::LOCK_READ);
    if (!lock.IsLocked()) return values;
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    // This is written only once the lock holds. A caller that passes a pointer must set its own
    // starting value, as DrawHardwareSkinned does with 0.
    if (components != nullptr) *components = KyGetComponentCount(lock.GetFormat());
    values.resize(range.m_count);
    // Stepping by the stride and not by the element size lets a stream that shares its buffer with
    // others be read correctly.
    for (uint32_t i = 0; i < range.m_count; ++i)
        Decode(lock.GetFormat(), range.m_pointer + i * range.m_stride, values[i].data());
    return values;
}

std::vector<uint16_t> ReadIndices(const KyMesh* mesh) {
    // The indices travel through ReadAll as floats. A float holds whole numbers exactly up to
    // 2^24, so each 16-bit index, up to 65535, comes back unchanged. A mesh without an index
    // stream gives an empty list.
    std::vector<uint16_t> indices;
    for (const std::array<float, 4>& value : ReadAll(mesh, KySemantic::Index()))
        indices.push_back(static_cast<uint16_t>(value[0]));
    return indices;
}

// Computes on the CPU the colour that the fixed-function draws put in each vertex. A null normal
// leaves the base colour at full brightness. The normal must be of unit length: a light factor
// well above 1 would push a channel past 0xFF and into its neighbour.
D3DCOLOR Shade(D3DCOLOR base, const std::array<float, 4>* normal) {
    float light = 1.0f;
    if (normal != nullptr) {
        // kLight has length 1 (0.2304 + 0.4096 + 0.36), so for a unit normal this dot product is
        // the cosine of the angle and lies between -1 and 1.
        const float d = (*normal)[0] * kLight.x + (*normal)[1] * kLight.y + (*normal)[2] * kLight.z;
        // The absolute value lights both faces alike, which suits draws made with culling off. The
        // factor runs from 0.35 edge-on to 1.0 facing the light, so an edge-on channel of 224
        // becomes 78.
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
    // The engine's rotation multiplies column vectors while the device multiplies row vectors, so
    // the index swap below transposes it: the engine's element [0][1] lands in [1][0]. Without the
    // swap each object would turn the opposite way. The fourth column stays as Identity left it.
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
    // Reads twelve floats, three rows of four. The first three of a row become a column of the
    // result and the fourth becomes part of the bottom row, so rows[7], the y translation, lands
    // in m[3][1]. The record has no fourth row, and Identity supplies that column.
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
    // The camera's right, up and direction vectors form the columns of the view matrix, so a row
    // vector times the matrix yields its distances along those axes. These are world values, so
    // the camera must have been updated after its last move.
    const KyPoint3 location = camera.GetWorldLocation();
    const KyPoint3 axes[3] = {camera.GetWorldRightVector(), camera.GetWorldUpVector(),
                              camera.GetWorldDirection()};
    for (int c = 0; c < 3; ++c) {
        view->m[0][c] = axes[c].x;
        view->m[1][c] = axes[c].y;
        view->m[2][c] = axes[c].z;
        // The location is taken off along each axis, which puts the camera itself at the origin.
        // With axes x, y and z and a location of (3, 0.5, -9), the bottom row is (-3, -0.5, 9).
        view->m[3][c] = -KyDot(location, axes[c]);
    }
    const float l = frustum.m_fLeft, r = frustum.m_fRight, t = frustum.m_fTop,
                b = frustum.m_fBottom, n = frustum.m_fNear, f = frustum.m_fFar;
    *projection = {};
    // The frustum's sides are measured at depth 1, so the near distance does not enter this scale.
    // With sides at -0.6 and 0.6 it is 1.667, and a point at x 0.6 and depth 1 lands on the right
    // edge at 1.0. The sides must differ, and so must near and far, or these divisions fail.
    projection->m[0][0] = 2.0f / (r - l);
    projection->m[1][1] = 2.0f / (t - b);
    projection->m[2][0] = -(r + l) / (r - l);
    projection->m[2][1] = -(t + b) / (t - b);
    // Together with m[3][2] this maps near to depth 0 and far to depth 1. With 0.5 and 60 the
    // terms are 1.0084 and -0.5042: depth 0.5 gives 0, and depth 60 gives 60, which the divide by
    // w turns into 1.
    projection->m[2][2] = f / (f - n);
    projection->m[3][2] = -f * n / (f - n);
    // Copies the view depth into w, which is what makes the divide shrink distant points.
    projection->m[2][3] = 1.0f;
}

// ===========================================================================
// [SECTION] The standard material
// ===========================================================================

// The arms through the standard material, as the renderer draws them: the
// material describes each arm (the hardware arm as skinned, TRANSFORM 1),
// builds its shader and programs, and the programs draw the arm's streams
// with the constants the renderer's constant maps would set: the camera,
// one directional light, a material colour, and for the hardware arm the
// bone palette, three rows a bone in the order the palette lists them.
class StandardArms {
public:
    // The light is added so that the material describes a lit surface. Its own values are not read
    // here, because SetUniforms supplies the constants for it. Programs are not built until the
    // first Draw of each kind of arm.
    StandardArms() : m_spMaterial(new shadergen::RecordingStandardMaterial("FVMatViewArmMaterial")) {
        m_spProperties = new KyPropertyState();
        m_spEffects = new KyDynamicEffectState();
        m_spEffects->AddEffect(new KyDirectionalLight());
    }

    bool Draw(IDirect3DDevice9* device, const KyMesh* mesh, const KySkinningMeshModifier& skin,
              D3DCOLOR base, const D3DMATRIX& view, const D3DMATRIX& projection, std::string* error) {
        // Where the skinning happens decides the rest of the draw: which programs are used, which
        // streams are read, which world matrix applies and whether a bone palette is sent.
        const bool hardware = !skin.GetSoftwareSkinned();
        Programs* programs = ProgramsFor(device, mesh, hardware, error);
        if (programs == nullptr) return false;
        std::vector<float> vertices;
        uint32_t count = 0;
        if (!Vertices(mesh, hardware, *programs, &vertices, &count, error)) return false;
        const std::vector<uint16_t> indices = ReadIndices(mesh);
        // An arm with no vertices or less than one triangle counts as drawn. The caller sees
        // success and nothing reaches the device.
        if (count == 0 || indices.size() < 3) return true;
        // The draw call below reads vertices straight from the vector's memory, so an index past
        // the end would make the device read outside it. Each index is therefore checked before
        // any device state changes.
        for (uint16_t index : indices)
            if (index >= count) {
                *error = "an index past the vertices";
                return false;
            }
        Values values;
        values.view = view;
        values.projection = projection;
        // The bone matrices already carry vertices into the world, so the hardware arm gets an
        // identity here, and its own world transform would place it twice. Streams skinned on the
        // CPU are still in the mesh's space and need that transform.
        values.world = hardware ? Identity() : WorldOf(mesh->GetWorldTransform());
        // The shift runs 16, 8, 0 for red, green and blue. A red byte of 0xE0 becomes 224 / 255,
        // about 0.878.
        for (int c = 0; c < 3; ++c) values.colour[c] = static_cast<float>((base >> (16 - 8 * c)) & 0xFF) / 255.0f;
        values.colour[3] = 1.0f;
        // The eye: the view's translation carried back to the world.
        for (int c = 0; c < 3; ++c)
            values.eye[c] = -(view.m[3][0] * view.m[c][0] + view.m[3][1] * view.m[c][1] + view.m[3][2] * view.m[c][2]);
        // This is the last step that can fail before device state is touched. The returns above it
        // need no cleanup, while from here on the function runs through to the resets at its end.
        if (hardware && !Palette(mesh, skin, &values.bones, error)) return false;
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        device->SetVertexDeclaration(programs->declaration.Get());
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        bool ok = true;
        // A failed pass ends the loop through ok instead of returning, so the resets below still
        // run.
        for (size_t pass = 0; pass < programs->passes.size() && ok; ++pass) {
            Pass& p = *programs->passes[pass];
            // Later passes add to the first.
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, pass > 0 ? TRUE : FALSE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            device->SetVertexShader(p.vertexShader.Get());
            device->SetPixelShader(p.pixelShader.Get());
            // The chain stops at its first failure, so the draw is not made with constants missing
            // and the error text is that of the step that failed.
            ok = SetUniforms(device, *p.vertex, p.vertexUniforms, values, error) &&
                 SetUniforms(device, *p.pixel, p.pixelUniforms, values, error) &&
                 Check(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, count,
                                                      static_cast<UINT>(indices.size() / 3), indices.data(),
                                                      D3DFMT_INDEX16, vertices.data(),
                                                      programs->stride * sizeof(float)),
                       "DrawIndexedPrimitiveUP", error);
        }
        // Shaders, declaration and blending are cleared whether or not the passes succeeded.
        // DrawFrame goes on to fixed-function draws on the same device, and a shader left bound
        // would take them over.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        return ok;
    }

private:
    struct Pass {
        // Both programs are borrowed as plain pointers and supply the constant tables on each
        // draw. The device shaders made from their code are owned by the Ref members of the pass.
        shadergen::DeviceProgram* vertex = nullptr;
        shadergen::DeviceProgram* pixel = nullptr;
        KyMaterialResourceArray vertexUniforms{0, 1}, pixelUniforms{0, 1};
        Ref<IDirect3DVertexShader9> vertexShader;
        Ref<IDirect3DPixelShader9> pixelShader;
    };
    // Of one kind of arm: the declaration's inputs in order, as floats.
    struct Programs {
        std::vector<int32_t> kinds;  // the declaration's parameter kinds
        uint32_t stride = 0;         // floats a vertex
        Ref<IDirect3DVertexDeclaration9> declaration;
        std::vector<std::unique_ptr<Pass>> passes;
    };
    // The constants of one arm for one Draw, shared by all its passes. The bones stay empty for an
    // arm skinned on the CPU.
    struct Values {
        D3DMATRIX world, view, projection;
        float colour[4] = {1, 1, 1, 1};
        float eye[4] = {0, 0, 0, 1};
        std::vector<float> bones;  // three rows of four a palette slot
    };

    Programs* ProgramsFor(IDirect3DDevice9* device, const KyMesh* mesh, bool hardware, std::string* error) {
        // One set of programs is kept for each kind of arm. It is built from the first mesh of
        // that kind and reused for later ones, so arms of one kind must share a material
        // description and vertex layout. A non-empty pass list marks a set as ready.
        Programs& programs = hardware ? m_hardware : m_software;
        if (!programs.passes.empty()) return &programs;
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(KyStandardMaterialDescriptor::kWordCount);
        if (!m_spMaterial->GenerateDescriptor(mesh, m_spProperties, m_spEffects, *descriptor)) {
            *error = "the standard material could not describe an arm";
            return nullptr;
        }
        // The flag must agree with how the mesh is really skinned, because Draw picks streams and
        // constants by the latter. A mismatch would feed bind-pose vertices to a program that does
        // not skin, or skinned ones to a program that skins them again.
        if (KyStandardMaterialDescriptor(*descriptor).GetField(KyStandardMaterialDescriptor::TRANSFORM) !=
            (hardware ? 1u : 0u)) {
            *error = "the standard material did not describe the arm as skinned the way it is";
            return nullptr;
        }
        // The cast is unchecked and counts on the recording material handing out recording
        // shaders. The passes they recorded are what the loop below turns into device shaders.
        auto* shader =
            static_cast<shadergen::RecordingFragmentShader*>(m_spMaterial->GetShaderForDescriptor(descriptor));
        if (shader == nullptr || shader->GetPasses().empty()) {
            *error = "the standard material built no shader for an arm: " +
                     m_spMaterial->GetVertexCache().GetLastError() + m_spMaterial->GetPixelCache().GetLastError();
            return nullptr;
        }
        KyPointer<KyShaderDeclaration> declaration =
            KyPointer<KyShaderDeclaration>::Adopt(m_spMaterial->BuildShaderDeclaration(*descriptor));
        if (!declaration) {
            *error = "the standard material built no declaration for an arm";
            return nullptr;
        }
        std::vector<D3DVERTEXELEMENT9> elements;
        // Translates the declaration of stream 0 into device elements. Each element starts out as
        // a three-float position, and the switch changes just what differs: 8 is weights, 9 bone
        // slots, 10 normals. Another kind is refused, since Vertices would have no data for it.
        for (uint32_t i = 0; i < declaration->GetEntryCount(0); ++i) {
            const KyShaderDeclaration::Entry* entry = declaration->GetEntry(0, i);
            if (entry == nullptr || entry->m_iKind == KyShaderDeclaration::kUnusedKind) continue;
            // The stride so far is the offset of the next element, so it must be read before the
            // stride grows. In the order position, weights, slots, normal the offsets are 0, 12,
            // 24 and 28 bytes.
            const WORD offset = static_cast<WORD>(programs.stride * sizeof(float));
            D3DVERTEXELEMENT9 element = {0, offset, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
            switch (entry->m_iKind) {
                case 0: break;
                case 8: element.Usage = D3DDECLUSAGE_BLENDWEIGHT; break;
                case 9:
                    element.Type = D3DDECLTYPE_UBYTE4;
                    element.Usage = D3DDECLUSAGE_BLENDINDICES;
                    break;
                case 10: element.Usage = D3DDECLUSAGE_NORMAL; break;
                default:
                    *error = "the arm's declaration asks for a stream the arms lack (kind " +
                             std::to_string(entry->m_iKind) + ")";
                    return nullptr;
            }
            // Vertices writes its data by walking this list, so its order has to match that of the
            // elements.
            programs.kinds.push_back(entry->m_iKind);
            // The four slot bytes take the room of one float. An arm with position, weights, slots
            // and normal therefore has a stride of 3 + 3 + 1 + 3 = 10 floats, or 40 bytes.
            programs.stride += entry->m_iKind == 9 ? 1 : 3;  // four bytes, or three floats
            elements.push_back(element);
        }
        // The device reads elements until it meets this terminator, so it has to come last.
        elements.push_back(D3DDECL_END());
        if (!Check(device->CreateVertexDeclaration(elements.data(), programs.declaration.Out()),
                   "CreateVertexDeclaration", error))
            return nullptr;
        for (const shadergen::RecordingFragmentShader::Pass& recorded : shader->GetPasses()) {
            auto owned = std::make_unique<Pass>();
            Pass& pass = *owned;
            // Slot 0 of a recorded pass holds the vertex program and slot 1 the pixel program.
            // Both are needed to draw the pass.
            pass.vertex = static_cast<shadergen::DeviceProgram*>(recorded.programs[0].Get());
            pass.pixel = static_cast<shadergen::DeviceProgram*>(recorded.programs[1].Get());
            if (pass.vertex == nullptr || pass.pixel == nullptr) {
                *error = "a pass of an arm's shader lacks a program";
                return nullptr;
            }
            bool failed = false;
            // The programs are already in hand. They are looked up again by key for the list of
            // uniforms each one takes, which SetUniforms walks on each draw.
            m_spMaterial->GetVertexCache().FindProgram(pass.vertex->GetKey().c_str(), pass.vertexUniforms, failed);
            m_spMaterial->GetPixelCache().FindProgram(pass.pixel->GetKey().c_str(), pass.pixelUniforms, failed);
            if (!Check(device->CreateVertexShader(
                           static_cast<const DWORD*>(pass.vertex->GetCode()->GetBufferPointer()),
                           pass.vertexShader.Out()),
                       "CreateVertexShader", error) ||
                !Check(device->CreatePixelShader(
                           static_cast<const DWORD*>(pass.pixel->GetCode()->GetBufferPointer()),
                           pass.pixelShader.Out()),
                       "CreatePixelShader", error))
                return nullptr;
            // A pass joins the list after both of its shaders exist. ProgramsFor takes a non-empty
            // list as built, so a half-made pass must not get in.
            programs.passes.push_back(std::move(owned));
        }
        return &programs;
    }

    // The mesh's streams interleaved as the declaration orders them: the
    // bind pose for the hardware arm, the skinned streams for the others.
    static bool Vertices(const KyMesh* mesh, bool hardware, const Programs& programs, std::vector<float>* out,
                         uint32_t* count, std::string* error) {
        // Weights and slots are read for both kinds of arm, but they matter just when the
        // declaration lists kinds 8 or 9. An arm without them passes if its program does not ask
        // for them.
        const auto points = ReadAll(mesh, hardware ? KySemantic::PositionBP() : KySemantic::Position());
        const auto normals = ReadAll(mesh, hardware ? KySemantic::NormalBP() : KySemantic::Normal());
        const auto weights = ReadAll(mesh, KySemantic::BlendWeight());
        const auto slots = ReadAll(mesh, KySemantic::BlendIndices());
        *count = static_cast<uint32_t>(points.size());
        for (int32_t kind : programs.kinds) {
            // The position stream sets the vertex count, and each stream the declaration reads
            // must be at least that long. Longer ones are accepted and their extra elements
            // ignored. The final branch stands for normals, as ProgramsFor has refused other
            // kinds.
            const size_t have = kind == 0 ? points.size() : kind == 8 ? weights.size() : kind == 9 ? slots.size()
                                                                                               : normals.size();
            if (have < points.size()) {
                *error = "an arm lacks a stream its declaration reads (kind " + std::to_string(kind) + ")";
                return false;
            }
        }
        out->clear();
        for (size_t v = 0; v < points.size(); ++v) {
            for (int32_t kind : programs.kinds) {
                if (kind == 9) {
                    // The float is no more than a carrier for four bytes, because the output is a
                    // vector of floats. Slots 0, 1, 2, 0 are stored as the bytes 00 01 02 00,
                    // which the device reads back as UBYTE4. Converting them as numbers would
                    // destroy them.
                    uint8_t bytes[4];
                    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(slots[v][k]);
                    float packed;
                    std::memcpy(&packed, bytes, 4);
                    out->push_back(packed);
                    continue;
                }
                const std::array<float, 4>& value = kind == 0 ? points[v] : kind == 8 ? weights[v] : normals[v];
                // Positions, weights and normals each give their first three components, matching
                // the FLOAT3 elements of the declaration. A stored fourth weight is not sent.
                out->insert(out->end(), value.begin(), value.begin() + 3);
            }
        }
        return true;
    }

    // Each palette slot's bone, three rows of its 3 x 4 record.
    static bool Palette(const KyMesh* mesh, const KySkinningMeshModifier& skin, std::vector<float>* rows,
                        std::string* error) {
        // Thirty slots of three rows make at most 90 constant registers. Going past the limit is
        // an error and the palette is not cut short, because vertices may refer to any of its
        // slots.
        constexpr size_t kSlots = 30;
        const KyBoneMatrix* bones = skin.GetBoneMatrices();
        const auto palette = ReadAll(mesh, KySemantic::BonePalette());
        if (bones == nullptr || palette.empty() || palette.size() > kSlots) {
            *error = "the hardware arm has no bone matrices or no palette of at most 30 slots";
            return false;
        }
        rows->clear();
        for (const std::array<float, 4>& slot : palette) {
            // The output follows palette order, not bone order, since the vertices name slots. A
            // palette of {2, 0} writes bone 2's rows first and bone 0's after them. The check
            // below keeps the read inside the bone array.
            const auto bone = static_cast<uint32_t>(slot[0]);
            if (bone >= skin.GetBoneCount()) {
                *error = "a palette slot past the bones";
                return false;
            }
            // One record is twelve floats, copied as three rows of four. A palette of four slots
            // gives 48 floats.
            rows->insert(rows->end(), &bones[bone].m[0][0], &bones[bone].m[0][0] + 12);
        }
        return true;
    }

    // The light comes over the viewer's left shoulder, as the plain arms'
    // shading has it.
    static bool SetUniforms(IDirect3DDevice9* device, const shadergen::DeviceProgram& program,
                            const KyMaterialResourceArray& uniforms, const Values& values, std::string* error) {
        // Each uniform the program takes is matched by source and semantic to a value of this
        // draw. One that matches nothing is an error, so a constant left by an earlier draw cannot
        // slip into the picture unnoticed.
        ID3DXConstantTable* table = program.GetConstantTable();
        for (uint32_t i = 0; i < uniforms.GetSize(); ++i) {
            const KyMaterialResource* uniform = uniforms.GetAt(i);
            if (uniform == nullptr) continue;
            const char* variable = uniform->GetVariable().GetText();
            // A uniform without a semantic becomes an empty string, which no branch below matches,
            // so it ends in the error for an unknown uniform.
            const std::string mapping = uniform->GetSemantic().GetText() ? uniform->GetSemantic().GetText() : "";
            auto vector = [&](float x, float y, float z, float w) {
                const float four[4] = {x, y, z, w};
                return SUCCEEDED(table->SetFloatArray(device, variable, four, 4));
            };
            // The constant table stores a matrix in the layout the program was compiled for, so
            // the row-vector matrices built above are handed over without being transposed.
            auto matrix = [&](const D3DMATRIX& m) { return SUCCEEDED(table->SetMatrix(device, variable, &m)); };
            bool known = true, set = true;
            if (uniform->GetSource() == KyMaterialResource::kSourcePredefined) {
                if (mapping == "SkinBoneMatrix3") {
                    // Three registers a bone, each a row of the record.
                    const D3DXHANDLE handle = table->GetConstantByName(nullptr, variable);
                    D3DXCONSTANT_DESC desc;
                    UINT descs = 1;
                    // The bones go straight to the registers where the constant begins. The count
                    // is in registers of four floats, so 48 floats for four slots are 12
                    // registers. A constant the table does not know counts as a failure to set it.
                    set = handle != nullptr && SUCCEEDED(table->GetConstantDesc(handle, &desc, &descs)) &&
                          SUCCEEDED(device->SetVertexShaderConstantF(
                              desc.RegisterIndex, values.bones.data(), static_cast<UINT>(values.bones.size() / 4)));
                } else if (mapping == "World") {
                    set = matrix(values.world);
                } else if (mapping == "View") {
                    set = matrix(values.view);
                } else if (mapping == "Proj") {
                    set = matrix(values.projection);
                } else if (mapping == "ViewProj") {
                    set = matrix(Multiply(values.view, values.projection));
                } else if (mapping == "WorldViewProj") {
                    // Row vectors meet the leftmost matrix first, so the order is world, view,
                    // projection. Swapping the factors would project before placing the arm.
                    set = matrix(Multiply(Multiply(values.world, values.view), values.projection));
                } else if (mapping == "EyePos") {
                    set = vector(values.eye[0], values.eye[1], values.eye[2], 1.0f);
                } else if (mapping == "MaterialDiffuse" || mapping == "MaterialAmbient") {
                    set = vector(values.colour[0], values.colour[1], values.colour[2], 1.0f);
                } else if (mapping == "MaterialSpecular" || mapping == "MaterialEmissive") {
                    set = vector(0.0f, 0.0f, 0.0f, 1.0f);
                } else if (mapping == "MaterialPower") {
                    set = vector(16.0f, 16.0f, 16.0f, 16.0f);
                } else if (mapping == "AmbientLight") {
                    // This 0.35 and the 0.65 of the light's diffuse colour are the two terms that
                    // Shade uses, which keeps the arms close in brightness to the fixed-function
                    // meshes beside them. A change to one place belongs in the other too.
                    set = vector(0.35f, 0.35f, 0.35f, 1.0f);
                } else {
                    known = false;
                }
            } else if (uniform->GetSource() == KyMaterialResource::kSourceObject) {
                // The one directional light, travelling away from kLight.
                if (mapping == "Ambient") {
                    set = vector(0.0f, 0.0f, 0.0f, 1.0f);
                } else if (mapping == "Diffuse") {
                    set = vector(0.65f, 0.65f, 0.65f, 1.0f);
                } else if (mapping == "Specular") {
                    set = vector(0.0f, 0.0f, 0.0f, 1.0f);
                } else if (mapping == "WorldDirection") {
                    // kLight points from the scene towards the light, while this uniform wants the
                    // direction the light travels, hence the signs. The w of 0 marks a direction
                    // and not a point.
                    set = vector(-kLight.x, -kLight.y, -kLight.z, 0.0f);
                } else if (mapping == "WorldPosition") {
                    set = vector(0.0f, 0.0f, 0.0f, 0.0f);
                } else {
                    known = false;
                }
            } else {
                known = false;
            }
            // Two flags keep the causes apart: known is false when no value exists for the
            // semantic, and set is false when the device or the constant table refused the value.
            // The messages differ accordingly.
            if (!known) {
                *error = std::string("no value for the arm's uniform ") + variable + " (" + mapping + ")";
                return false;
            }
            if (!set) {
                *error = std::string("the arm's uniform ") + variable + " could not be set";
                return false;
            }
        }
        return true;
    }

    // Members are destroyed in reverse order, so the material declared first outlives the program
    // sets, whose passes hold plain pointers to programs obtained through it.
    KyPointer<shadergen::RecordingStandardMaterial> m_spMaterial;
    KyPointer<KyPropertyState> m_spProperties;
    KyPointer<KyDynamicEffectState> m_spEffects;
    Programs m_hardware, m_software;
};

// ===========================================================================
// [SECTION] Drawing
// ===========================================================================

struct PlainVertex {
    // The field order and the 16-byte size must match D3DFVF_XYZ | D3DFVF_DIFFUSE in DrawPlain. A
    // field added here would shift what the device reads as colour.
    float x, y, z;
    D3DCOLOR color;
};
struct BlendVertex {
    // Laid out as D3DFVF_XYZB3 | D3DFVF_DIFFUSE expects: position, three blend weights, then
    // colour, 28 bytes in all.
    float x, y, z;
    float beta[3];  // the fourth matrix takes what the three leave
    D3DCOLOR color;
};

// Draws a mesh through the fixed-function pipeline with colours worked out on the CPU. The caller
// names the streams, so the same code draws a deformed mesh or its bind pose. The normals are used
// as stored, before the world matrix applies.
bool DrawPlain(IDirect3DDevice9* device, const KyMesh* mesh, const KyFixedString& positions,
               const KyFixedString& normals, D3DCOLOR base, const D3DMATRIX& world,
               std::string* error) {
    const auto points = ReadAll(mesh, positions);
    const auto directions = ReadAll(mesh, normals);
    const std::vector<uint16_t> indices = ReadIndices(mesh);
    // A mesh with no points or less than one triangle counts as success, as it does in
    // StandardArms::Draw.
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
    // With vertex blending off, the single world matrix set next places the vertices. Blend
    // weights are not part of this vertex format.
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
    // Fixed-function blending takes up to four world matrices for a draw. The function gives each
    // bone the matrix of its own number, so an arm with more than four bones is refused.
    constexpr uint32_t kMatrices = 4;
    const KyBoneMatrix* bones = skin.GetBoneMatrices();
    if (bones == nullptr || skin.GetBoneCount() > kMatrices) {
        *error = "the hardware arm has no four bone matrices";
        return false;
    }
    const auto points = ReadAll(mesh, KySemantic::PositionBP());
    const auto directions = ReadAll(mesh, KySemantic::NormalBP());
    uint32_t weightCount = 0;
    // The stored component count is needed because Decode fills a missing fourth weight with 0.
    // Without it, a stream of three weights could not be told from one of four whose last is zero.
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
        // Weights are regrouped from the vertex's slots to the matrices, and they add up because
        // two slots may name one bone. With palette {2, 1}, slots 0, 1, 0, 0 and weights 0.5, 0.3,
        // 0.2, 0, matrix 2 gets 0.7 and matrix 1 gets 0.3.
        float perMatrix[kMatrices] = {};
        for (int k = 0; k < 4; ++k) {
            const auto slot = static_cast<uint32_t>(slots[v][k]);
            // A slot beyond the palette is given the number 4. The bone count is at most 4 here,
            // so the next test always catches it.
            const uint32_t bone =
                slot < palette.size() ? static_cast<uint32_t>(palette[slot][0]) : kMatrices;
            // Unused influences may carry any slot as long as their weight is zero, and they are
            // skipped. A weight on a bone that does not exist is an error, because dropping it
            // would pull the vertex out of place.
            if (bone >= skin.GetBoneCount()) {
                if (w[k] != 0.0f) {
                    *error = "a weighted palette entry past the bones";
                    return false;
                }
                continue;
            }
            perMatrix[bone] += w[k];
        }
        // Just three sums are stored. The device gives the fourth matrix 1 minus their total, so a
        // vertex's weights must add up to 1 for bone 3 to get its proper share.
        vertices.push_back({points[v][0], points[v][1], points[v][2],
                            {perMatrix[0], perMatrix[1], perMatrix[2]},
                            Shade(base, v < directions.size() ? &directions[v] : nullptr)});
    }
    // All four matrices are set even when the arm has fewer bones. The device blends four of them
    // per vertex, and an unset one would keep whatever an earlier draw left there.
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
    // Blending is turned off before the result is returned, so a failed draw does not leave it on
    // for the next mesh.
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
    // From here on the function may not return early: the stream stays locked until the Unlock
    // below, which has to be given the same flags. A failed draw is carried out of the loop in ok.
    const auto* records = static_cast<const float*>(stream->Lock(S::LOCK_READ | S::LOCK_TOOL_READ));
    if (records == nullptr) {
        *error = "the drawn instance stream cannot be read";
        return false;
    }
    bool ok = true;
    // The loop is bounded by the count of kept instances and also by the stream's own record
    // count, so it cannot read past the locked memory if the two disagree.
    for (uint32_t i = 0; i < count && i < stream->GetRecordCount() && ok; ++i) {
        const float* record = records + i * KyInstancingUtilities::kTransformRecordFloats;
        // Colours by height in the field, so its layers read apart.
        const float height = record[11];
        // Element 11 is the z translation of the record. Red rises by 20 per unit from 120 and is
        // held to 40..230, while blue is 255 minus red. A height of 2 gives red 160 and blue 95;
        // heights below -4 or above 5.5 no longer change the colour.
        const auto level = static_cast<D3DCOLOR>(std::fmin(std::fmax(height * 20.0f + 120.0f, 40.0f), 230.0f));
        const D3DCOLOR base = 0xFF000000u | (level << 16) | (0x60u << 8) | (255u - level);
        ok = DrawPlain(device, cubes, KySemantic::Position(), KySemantic::Normal(), base,
                       WorldOfRows(record), error);
        // Counts the instances that were really drawn. RunFrames in the tool compares this number
        // with the culling's own, so a failed draw must not be counted.
        if (ok) ++*drawn;
    }
    stream->Unlock(S::LOCK_READ | S::LOCK_TOOL_READ);
    return ok;
}

template <typename T>
T* Find(KyAVObject* root, const char* name) {
    // Searches depth first and returns the first match. Null children are passed over by this
    // test, so the loop below need not check them.
    if (root == nullptr) return nullptr;
    // A matching name ends the search of that branch even if the object is of another type. The
    // cast then gives null, and the caller's loop goes on with the next sibling.
    if (std::strcmp(root->GetName(), name) == 0) return KyDynamicCast<T>(root);
    if (auto* node = KyDynamicCast<KyNode>(root))
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (T* found = Find<T>(node->GetAt(i), name)) return found;
    return nullptr;
}

// The player's hardware arm: its mesh and skin, null when it has none.
KyMesh* HardwareArm(const meshgen::ModifierPlayer& player, KySkinningMeshModifier** skin) {
    // The scene layout is fixed by position: child 1 of the arm's node is the mesh, and the mesh's
    // first modifier is its skinning. If either is absent, both the result and *skin are null, so
    // callers may test the mesh alone.
    auto* arm = Find<KyNode>(player.GetArms(), "arm_hardware");
    auto* mesh = arm != nullptr ? KyDynamicCast<KyMesh>(arm->GetAt(1)) : nullptr;
    *skin = mesh != nullptr ? KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0)) : nullptr;
    return *skin != nullptr ? mesh : nullptr;
}

bool DrawFrame(IDirect3DDevice9* device, const meshgen::ModifierPlayer& player, StandardArms& standard,
               DrawnFrame* frame, std::string* error) {
    // Draws the state the player's last Step produced, so Step has to run first. The arms go
    // through the standard material, and then the grids and instances through the fixed-function
    // pipeline, which relies on StandardArms::Draw having unbound its shaders.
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
    // Arms are drawn while ok holds, and a failure skips everything that follows without leaving
    // the function. That way EndScene is still reached.
    for (uint32_t a = 0; ok && a < arms->GetArrayCount(); ++a) {
        auto* arm = KyDynamicCast<KyNode>(arms->GetAt(a));
        auto* mesh = arm != nullptr ? KyDynamicCast<KyMesh>(arm->GetAt(1)) : nullptr;
        auto* skin = mesh != nullptr ? KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0))
                                     : nullptr;
        // What the culling dropped is not drawn (nor skinned this frame).
        if (skin == nullptr || !player.IsVisible(mesh)) continue;
        // The colours tell the two kinds apart in the picture: orange for an arm skinned on the
        // CPU, light blue for one skinned on the device.
        ok = standard.Draw(device, mesh, *skin, skin->GetSoftwareSkinned() ? 0xFFE08A3C : 0xFF3CC8E0, view,
                           projection, error);
        if (ok) ++frame->meshesDrawn;
    }
    // The fixed-function pipeline draws the rest.
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (const char* name : {"grid_float", "grid_half"}) {
        // A grid that is absent or culled is passed over without an error. It simply does not add
        // to meshesDrawn.
        auto* grid = Find<KyMesh>(player.GetGrids(), name);
        if (!ok || grid == nullptr || !player.IsVisible(grid)) continue;
        ok = DrawPlain(device, grid, KySemantic::Position(), KySemantic::Normal(),
                       std::strcmp(name, "grid_float") == 0 ? 0xFF7CD46A : 0xFFB49CF0,
                       WorldOf(grid->GetWorldTransform()), error);
        if (ok) ++frame->meshesDrawn;
    }
    if (ok) ok = DrawInstances(device, player.GetCubes(), &frame->instancesDrawn, error);
    // Closes the BeginScene above on failure as well. The device must not be left inside an open
    // scene.
    device->EndScene();
    return ok;
}

}  // namespace

bool RenderModifierFrames(const std::string& folder, const FramesOptions& options,
                          FramesResult* result, std::string* error) {
    // The device draws instances itself, as a Direct3D 9 target that
    // instances does (platform 2), so the field loads instanced.
    const bool ownTarget = !KyMeshModifier::HasTargetPlatform();
    // The platform has to be chosen before the player loads, since loading decides whether the
    // field is instanced. A choice already made by the caller is left alone.
    if (ownTarget) KyMeshModifier::SetTargetPlatform(2);
    // Undoes the platform choice on each way out, including the early returns. It is declared
    // before the player, device and programs, so it is destroyed after them and the choice stays
    // in force while they are torn down.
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
    // Declared after the device so that it is destroyed first, releasing its shaders and vertex
    // declarations while the device still exists.
    StandardArms standard;
    // Frames count from 1, and each is stepped before it is drawn. With every at 10, the pictures
    // are of frames 10, 20 and so on.
    for (uint32_t f = 1; f <= options.frames; ++f) {
        DrawnFrame frame;
        frame.report = player.Step(f);
        if (!DrawFrame(device.Get(), player, standard, &frame, error)) return false;
        if (options.window) device->Present(nullptr, nullptr, 0, nullptr);
        if (options.every != 0 && f % options.every == 0) {
            // A frame without a picture keeps an empty path, which the tool uses to choose the
            // frames it prints.
            frame.picture = folder + "/modifiers_" + std::to_string(f) + ".png";
            if (!SaveBackBuffer(device.Get(), frame.picture, error)) return false;
        }
        // A frame is recorded once it has been drawn and any picture saved. After a failure the
        // result therefore holds exactly the frames that were completed.
        result->frames.push_back(frame);
    }
    return true;
}

bool DrawHardwareArmAlone(IDirect3DDevice9* device, const meshgen::ModifierPlayer& player, ArmRoad road,
                          std::string* error) {
    // Draws the same arm by one of three roads so that the pictures can be compared: the standard
    // material's shaders, fixed-function blending, or the undeformed bind pose. The camera, clear
    // colour and base colour are the same for all of them.
    KySkinningMeshModifier* skin = nullptr;
    KyMesh* mesh = HardwareArm(player, &skin);
    // An arm found under the hardware name but skinned on the CPU is refused too, since none of
    // the roads would then show device skinning.
    if (mesh == nullptr || skin->GetSoftwareSkinned()) {
        *error = "the scenes hold no hardware arm";
        return false;
    }
    D3DMATRIX view, projection;
    CameraMatrices(*player.GetCamera(), player.GetFrustum(), &view, &projection);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFramesClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    bool ok = true;
    if (road == ArmRoad::kStandardMaterial) {
        // The programs are built for this one call and released at the end of the block. A caller
        // that draws many frames should keep one StandardArms, as RenderModifierFrames does.
        StandardArms standard;
        ok = standard.Draw(device, mesh, *skin, 0xFF3CC8E0, view, projection, error);
    } else {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The last branch draws the bind pose with an identity world and no bones, as a reference
        // for what the skinning changes.
        ok = road == ArmRoad::kFixedFunction
                 ? DrawHardwareSkinned(device, mesh, *skin, 0xFF3CC8E0, error)
                 : DrawPlain(device, mesh, KySemantic::PositionBP(), KySemantic::NormalBP(), 0xFF3CC8E0, Identity(),
                             error);
    }
    device->EndScene();
    return ok;
}

// ===========================================================================
// [SECTION] The clips on the arm
// ===========================================================================

namespace {

// Turns frame numbers into seconds for both the clips and the actor. The frame constants below are
// counted at this rate, so a change here moves each of their times.
constexpr float kFrameRate = 30.0f;
constexpr uint32_t kFadeFrame = 30;  // the cross-fade starts at 1 s
constexpr float kFadeTime = 0.5f;
// The fade runs from frame 30 to 45 with its middle at 37.5, so frame 38 falls at about 1.267 s.
// The pose is checked there because both clips then carry real weight.
constexpr uint32_t kMidFrame = 38;   // nearest the middle of the fade (1.25 s)
// After the cross-fade the walk fades into the moving clips of moves.kf:
// the arm travels its path, its two middle bones sway with the B-spline
// clip and the hand turns after the "Target" node,
// which circles in front of the arm.
constexpr uint32_t kMovesFrame = 66;  // 2.2 s
// Shared by the cross-fade into the path clip and the ease-in of the other moving clips, so they
// arrive together: from 2.2 s to 2.4 s, which is frame 72.
constexpr float kMovesFade = 0.2f;

KyPoint3 TargetAround(float time) {
    // x swings between 1 and 3 and y between -2 and 2 at a fixed z of 1, starting from (3, 0, 1).
    // One round takes 2π / 1.5, about 4.19 s.
    return {2.0f + std::cos(1.5f * time), 2.0f * std::sin(1.5f * time), 1.0f};
}
// The bones are arm_bone0 to arm_bone3. The pose comparison starts at index 1, so arrays of this
// size leave entry 0 unused there.
constexpr uint32_t kBones = 4;

// Every text key of the sequences it listens to, as a line.
class KeyLines : public KyControllerSequence::TextKeyCallback {
public:
    // The result is borrowed and must live as long as a sequence may call back. One object serves
    // both the wave and the walk.
    explicit KeyLines(ClipsResult* result) : m_pkResult(result) {}
    void OnTextKey(KyControllerSequence* sequence, KyTextKeyMatch*, const KyFixedString& text,
                   float time) override {
        const KySequenceData* data = sequence->GetSequenceData();
        char line[160];
        // Longer text is cut to the buffer, which keeps its closing zero. A clip without data or a
        // name is shown as a question mark.
        std::snprintf(line, sizeof(line), "text key \"%s\" of %s at %.3f s", text.Exists() ? text.GetText() : "",
                      data != nullptr && data->GetName().Exists() ? data->GetName().GetText() : "?", time);
        m_pkResult->lines.emplace_back(line);
        ++m_pkResult->textKeys;
    }

private:
    ClipsResult* m_pkResult;
};

class AnyText : public KyTextKeyMatch {
public:
    AnyText() : KyTextKeyMatch(KyFixedString()) {}
    bool IsKeyMatch(const KyFixedString& text) override {
        // Accepts any text and notes it in the base class's field. Registered with a callback, it
        // lets every key through, so the printed list is complete.
        m_kLastMatch = text;
        return true;
    }
};

KySequenceData* LoadClip(const std::string& folder, const char* name, std::vector<KyPointer<KySequenceData>>& keep,
                         std::string* error) {
    // Loads a file that must hold exactly one clip. An unreadable file and a wrong clip count get
    // different messages, so the caller can pass the error on as it is.
    std::vector<KyPointer<KySequenceData>> loaded;
    const std::string path = folder + "/" + name;
    if (!KySequenceData::LoadSequenceDataFromFile(path.c_str(), loaded)) {
        *error = std::string(name) + ": refused: it cannot be read (missing, cut or damaged)";
        return nullptr;
    }
    if (loaded.size() != 1) {
        *error = std::string(name) + ": refused: it holds " + std::to_string(loaded.size()) + " clips, not one";
        return nullptr;
    }
    // The returned pointer is plain, and it is the reference in keep that holds the clip. The
    // caller's vector must outlive each use of the result.
    keep.push_back(loaded[0]);
    return loaded[0];
}

// The clip's own bone rotations at a clip time: played alone by a manager
// of its own over no scene.
bool OwnRotations(KySequenceData* clip, float scaledTime, tov::Quaternion rotations[kBones]) {
    // A separate manager over an empty node plays the clip by itself, so the blend running on the
    // arm cannot affect the values. Only rotations[1] to rotations[3] are filled, and entry 0
    // stays as the caller left it.
    KyPointer<KyNode> empty = new KyNode();
    KyPointer<KyControllerManager> manager = new KyControllerManager(empty, false);
    if (!manager->AddSequenceData(clip)) return false;
    KyControllerSequence* sequence =
        manager->ActivateSequence(clip, 0, 1.0f, 0.0f, nullptr, 1.0f, scaledTime);
    if (sequence == nullptr) return false;
    manager->Update(0.0f);
    const KyPoseBuffer* pose = sequence->GetPoseBuffer();
    const KyPoseBinding* binding = manager->GetPoseBinding();
    for (uint32_t b = 1; b < kBones; ++b) {
        const std::string bone = "arm_bone" + std::to_string(b);
        // The binding maps a bone's name and its transform controller to handles in the pose
        // buffer, and the rotation handle leads to the value. A bone the clip does not move makes
        // the function fail instead of comparing with a made-up rotation.
        const KyPoseBinding::BindingEntry* entry =
            binding->GetEntry(KyFixedString(bone.c_str()), KyFixedString(), KyFixedString("KyTransformController"),
                              KyFixedString(), KyFixedString());
        if (entry == nullptr) return false;
        const auto* value =
            static_cast<const tov::Quaternion*>(pose->GetValue(entry->GetHandle(KyPoseBuffer::PB_ROTATION)));
        if (value == nullptr) return false;
        // Copied by value because the pointer leads into the pose buffer of a manager that is
        // released when this function returns.
        rotations[b] = *value;
    }
    return true;
}

D3DMATRIX SideView(KyCamera& camera, const KyFrustum& frustum) {
    KyTransform view;
    // Looking along +z at the arm, up along y.
    view.rotate.MakeIdentity();
    // Columns 0 and 2 of the identity trade places: the viewing direction in column 0 becomes +z
    // and the right vector in column 2 becomes +x. Column 1, the up vector, stays +y.
    view.rotate.m[0][0] = 0.0f;
    view.rotate.m[2][0] = 1.0f;
    view.rotate.m[0][2] = 1.0f;
    view.rotate.m[2][2] = 0.0f;
    view.translate = {3.0f, 0.5f, -9.0f};
    camera.SetViewFrustum(frustum);
    camera.SetLocalTransform(view);
    // Brings the world transform up to date, which CameraMatrices and the culling read. The
    // function's work is all in the camera it was given; callers ignore the returned identity.
    camera.Update(0.0f);
    return Identity();
}

}  // namespace

bool RenderClipFrames(const std::string& folder, uint32_t frames, bool window, ClipsResult* result,
                      std::string* error) {
    KyStream stream;
    const std::string armPath = folder + "/arm.kyf";
    if (!stream.Load(armPath.c_str()) || stream.GetObjectCount() == 0) {
        *error = "arm.kyf: refused: it cannot be read (missing, cut or damaged)";
        return false;
    }
    KyPointer<KyNode> arm = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
    // The whole list of controllers on the root is walked, so other kinds may come before the
    // manager. If there were several managers, the last one would be used.
    KyControllerManager* manager = nullptr;
    for (KyTimeController* ctlr = arm != nullptr ? arm->GetControllers() : nullptr; ctlr != nullptr;
         ctlr = ctlr->GetNext())
        if (auto* found = KyDynamicCast<KyControllerManager>(ctlr)) manager = found;
    if (manager == nullptr) {
        *error = "arm.kyf: refused: its root holds no controller manager";
        return false;
    }
    std::vector<KyPointer<KySequenceData>> keep;
    // These copies are separate from the clips inside the arm's own manager. They serve the pose
    // check at kMidFrame, while the manager's wave and walk are what the arm plays.
    KySequenceData* waveOwn = LoadClip(folder, "wave.kf", keep, error);
    if (waveOwn == nullptr) return false;
    KySequenceData* walkOwn = LoadClip(folder, "walk.kf", keep, error);
    if (walkOwn == nullptr) return false;
    KySequenceData* wave = manager->GetSequenceDataByName(KyFixedString("wave"));
    KySequenceData* walk = manager->GetSequenceDataByName(KyFixedString("walk"));
    if (wave == nullptr || walk == nullptr) {
        *error = "arm.kyf: refused: its manager lacks the wave or the walk";
        return false;
    }
    KyAVObject* hand = arm->GetObjectByName(KyFixedString("arm_bone3"));
    auto* mesh = KyDynamicCast<KyMesh>(arm->GetObjectByName(KyFixedString("arm")) != nullptr
                                           ? KyDynamicCast<KyNode>(arm->GetObjectByName(KyFixedString("arm")))->GetAt(1)
                                           : nullptr);
    auto* skin = mesh != nullptr ? KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0)) : nullptr;
    KyAVObject* bones[kBones] = {};
    for (uint32_t b = 0; b < kBones; ++b)
        bones[b] = arm->GetObjectByName(KyFixedString(("arm_bone" + std::to_string(b)).c_str()));
    if (hand == nullptr || skin == nullptr || bones[1] == nullptr) {
        *error = "arm.kyf: refused: it holds no skinned arm with bones arm_bone0 to arm_bone3";
        return false;
    }

    // The moving clips, when the run reaches them.
    std::vector<KyPointer<KySequenceData>> moves;
    // The target hangs outside the arm's scene graph, so the arm's update does not reach it, and
    // the frame loop moves and updates it by hand.
    KyPointer<KyNode> target = new KyNode();
    target->SetName(KyFixedString("Target"));
    // moves.kf is needed just when the run reaches frame 66. A run of 65 frames works without the
    // file, and because the loop includes its last frame, one of 66 already needs it.
    if (frames >= kMovesFrame) {
        const std::string movesPath = folder + "/moves.kf";
        if (!KySequenceData::LoadSequenceDataFromFile(movesPath.c_str(), moves) || moves.empty()) {
            *error = "moves.kf: refused: it cannot be read (missing, cut or damaged)";
            return false;
        }
        // The three clips are checked by name before anything is played, so an unsuitable file is
        // refused at the start and not 2.2 s into the run.
        for (const char* name : {"spline", "path", "lookat"}) {
            bool found = false;
            for (const KyPointer<KySequenceData>& clip : moves)
                found = found || (clip->GetName().Exists() && std::strcmp(clip->GetName().GetText(), name) == 0);
            if (!found) {
                *error = std::string("moves.kf: refused: it holds no clip \"") + name + "\"";
                return false;
            }
        }
        for (const KyPointer<KySequenceData>& clip : moves) {
            if (!manager->AddSequenceData(clip)) {
                *error = "moves.kf: refused: the arm's manager cannot hold its clips";
                return false;
            }
        }
        if (manager->GetPalette() == nullptr) {
            *error = "arm.kyf: refused: its manager has no object palette";
            return false;
        }
        // Puts the node into the palette under its name, so a clip that refers to "Target" can
        // find it although the arm's graph does not contain it.
        manager->GetPalette()->SetAVObject("Target", target);
    }

    KeyLines keyLines(result);
    KyPointer<KyTextKeyMatch> any = new AnyText();
    KyControllerSequence* waving = manager->ActivateSequence(wave, 0, 1.0f, 0.0f);
    if (waving == nullptr) {
        *error = "the wave cannot be played";
        return false;
    }
    waving->AddTextKeyCallback(&keyLines, any);
    KyControllerSequence* walking = nullptr;

    // The device is opened after the files have been checked, so a bad folder is reported without
    // creating one.
    const Device device = OpenDevice(640, 480, window, "fv_matview", error);
    if (!device) return false;
    StandardArms standard;
    KyPointer<KyCamera> camera = new KyCamera();
    KyFrustum frustum;
    // The sides are in the ratio 0.6 to 0.45, the same 4 to 3 as the 640 x 480 back buffer.
    // Changing one without the other would stretch the picture.
    frustum.Set(-0.6f, 0.6f, 0.45f, -0.45f, 0.5f, 60.0f, false);
    SideView(*camera, frustum);
    KyPointer<KyMeshUpdateProcess> update = new KyMeshUpdateProcess();
    // The culling submits the visible arm's skinning, as a render frame does.
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler = new KyMeshCullingProcess(&visible);
    KySceneList scenes;
    scenes.Append(arm);
    // The loop includes both ends, so 30 frames mean 31 updates. Frame 0 starts the clips at time
    // zero and is never saved as a picture.
    for (uint32_t f = 0; f <= frames; ++f) {
        const float time = static_cast<float>(f) / kFrameRate;
        if (f == kFadeFrame) {
            // The fade is started before this frame's update, so the update at 1 s already sees
            // both clips. The text key callback has to be added to the new sequence separately,
            // since the wave's does not carry over.
            walking = manager->CrossFade(waving, walk, kFadeTime, 0, 1.0f);
            if (walking == nullptr) {
                *error = "the cross-fade to the walk cannot start";
                return false;
            }
            walking->AddTextKeyCallback(&keyLines, any);
        }
        if (f == kMovesFrame) {
            for (const KyPointer<KySequenceData>& clip : moves) {
                // The path clip takes over from the walk by a cross-fade, while the other clips
                // ease in on their own at the same priority of 1.
                const bool path = std::strcmp(clip->GetName().GetText(), "path") == 0;
                KyControllerSequence* playing = path && walking != nullptr
                                                    ? manager->CrossFade(walking, clip, kMovesFade, 1, 1.0f)
                                                    : manager->ActivateSequence(clip, 1, 1.0f, kMovesFade);
                if (playing == nullptr) {
                    *error = std::string("the clip \"") + clip->GetName().GetText() + "\" cannot be played";
                    return false;
                }
                // The walk has been handed to the fade, so its pointer is dropped. From here on
                // its weight counts as 0, and a further clip cannot fade from it a second time.
                if (path) walking = nullptr;
            }
        }
        // The target moves before the arm updates, so the hand turns towards its position of this
        // frame and not of the last.
        target->SetTranslate(TargetAround(time));
        target->Update(time);
        update->m_fTime = time;
        arm->Update(*update);
        // Emptied on each frame, because the list would otherwise still hold the meshes of the
        // frame before when the culler adds to it.
        visible.RemoveAll();
        culler->Cull(camera, scenes, nullptr);
        // Waits for the skinning that the update and culling set going. Drawing reads the mesh's
        // streams, so it must not start before this has finished.
        KyMesh::CompleteSceneGraphModifiers(arm);
        // An inactive sequence is given weight 0 instead of being asked for one. Both weights can
        // then be 0 together, which is why later divisions test total first.
        const bool waveActive = waving != nullptr && waving->GetState() != KyControllerSequence::INACTIVE;
        const bool walkActive = walking != nullptr && walking->GetState() != KyControllerSequence::INACTIVE;
        const float waveWeight = waveActive ? waving->GetEffectiveWeight() : 0.0f;
        const float walkWeight = walkActive ? walking->GetEffectiveWeight() : 0.0f;
        const float total = waveWeight + walkWeight;

        if (f == kMidFrame && waveActive && walkActive && total > 0.0f) {
            tov::Quaternion a[kBones];
            tov::Quaternion b[kBones];
            // Each clip is asked for its pose at the clip time its running sequence last reached,
            // not at the scene time, since the two clips started at different moments.
            if (!OwnRotations(waveOwn, waving->GetLastScaledTime(), a) ||
                !OwnRotations(walkOwn, walking->GetLastScaledTime(), b)) {
                *error = "the clips' own poses cannot be made";
                return false;
            }
            // Stays false when the run ends before frame 38 or a clip is inactive there. RunClips
            // then reports that the middle was not reached and does not judge the error.
            result->midChecked = true;
            for (uint32_t i = 1; i < kBones; ++i) {
                // The blend the manager makes: an aligned weighted sum.
                tov::Quaternion second = b[i];
                // A quaternion and its negative are the same rotation. Without the flip, (1, 0, 0,
                // 0) and (-1, 0, 0, 0) at half weight each would add up to zero, which cannot be
                // normalised.
                if (second.Dot(a[i]) < 0.0f) second = -second;
                tov::Quaternion blend = a[i] * (waveWeight / total) + second * (walkWeight / total);
                blend.Normalize();
                tov::Quaternion applied;
                applied.FromRotation(bones[i]->GetRotate());
                // The matrix gives back its rotation with either sign, so it is brought to the
                // blend's side first. Otherwise equal rotations could show a gap of up to 2. The
                // largest gap over all bones and components is kept in midError.
                if (applied.Dot(blend) < 0.0f) applied = -applied;
                for (const float gap : {applied.w - blend.w, applied.x - blend.x, applied.y - blend.y,
                                        applied.z - blend.z})
                    result->midError = std::fmax(result->midError, std::fabs(gap));
            }
        }
        if (f % 10 == 0 && f != 0) {
            const KyTransform& world = hand->GetWorldTransform();
            // The point one unit along the hand's own x axis, carried into the world. Unlike the
            // hand's origin, it also moves when the hand merely turns.
            const KyPoint3 tip = KyAdd(world.translate, world.rotate * KyPoint3{world.scale, 0.0f, 0.0f});
            char line[200];
            if (f >= kMovesFrame) {
                // Where the hand points against where the target is: the
                // look axis x points away from the target.
                const KyPoint3 toTarget = KySubtract(target->GetWorldTransform().translate, world.translate);
                const KyPoint3 axis = world.rotate * KyPoint3{-1.0f, 0.0f, 0.0f};
                const float length = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y +
                                               toTarget.z * toTarget.z);
                // The cosine between the pointing axis and the way to the target: 1 is straight at
                // it, 0 sideways and -1 away from it. A target exactly at the hand has no
                // direction and gives 0.
                const float along =
                    length > 0.0f ? (axis.x * toTarget.x + axis.y * toTarget.y + axis.z * toTarget.z) / length : 0.0f;
                const KyPoint3 root = arm->GetTranslate();
                std::snprintf(line, sizeof(line),
                              "frame %u: moves, hand (%.3f, %.3f, %.3f) facing the target %.3f, root (%.3f, %.3f, %.3f)",
                              f, tip.x, tip.y, tip.z, along, root.x, root.y, root.z);
            } else {
                std::snprintf(line, sizeof(line), "frame %u: wave %.2f walk %.2f, hand (%.3f, %.3f, %.3f), root %.3f",
                              f, total > 0.0f ? waveWeight / total : 0.0f, total > 0.0f ? walkWeight / total : 0.0f,
                              tip.x, tip.y, tip.z, arm->GetTranslate().x);
            }
            result->lines.emplace_back(line);
            D3DMATRIX view, projection;
            CameraMatrices(*camera, frustum, &view, &projection);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFramesClear, 1.0f, 0);
            device->BeginScene();
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
            const bool drawn = standard.Draw(device.Get(), mesh, *skin, 0xFFE08A3C, view, projection, error);
            // The scene is closed before the result is tested, so a failed draw does not leave it
            // open.
            device->EndScene();
            if (!drawn) return false;
            if (window) device->Present(nullptr, nullptr, 0, nullptr);
            const std::string picture = folder + "/clips_" + std::to_string(f) + ".png";
            if (!SaveBackBuffer(device.Get(), picture, error)) return false;
            result->lines.push_back(picture);
        }
        ++result->frames;
    }
    // Replaces the running count, which includes frame 0 and so stands one higher, with the number
    // asked for. After an early return the running count remains.
    result->frames = frames;
    return true;
}

// ===========================================================================
// [SECTION] The arm actor
// ===========================================================================

namespace {

// The returned text belongs to the sequence data, so it should be used at once, as the callers
// here do by formatting it straight away.
const char* ActorClipName(KyActorManager* actor, uint32_t id) {
    const KySequenceData* data = actor->GetSequence(id);
    return data != nullptr && data->GetName().Exists() ? data->GetName().GetText() : "?";
}

// The actor's events as lines, each activation and deactivation against
// the time predicted for it.
class ActorLines : public KyActorManager::CallbackObject {
public:
    // Collects the actor's events during an update and prints them later. Callbacks add pending
    // lines, Predict stores expected times, and Resolve joins the two once the frame's predictions
    // are in.
    explicit ActorLines(ActorResult* result) : m_pkResult(result) {}

    // The latest prediction for kind 0 or 1 of an id; none is kept for INV.
    void Predict(uint32_t kind, uint32_t id, float time) {
        // -FLT_MAX means that no time is known. Returning here leaves an earlier prediction for
        // the same clip in place.
        if (time == -FLT_MAX) return;
        for (Prediction& prediction : m_predictions) {
            // One entry is kept for each pair of kind and id, and a newer time replaces the older,
            // so events are compared with the latest transition.
            if (prediction.kind == kind && prediction.id == id) {
                prediction.time = time;
                return;
            }
        }
        m_predictions.push_back({kind, id, time});
    }
    void AnimActivated(KyActorManager* actor, uint32_t id, KyControllerSequence*, float time) override {
        // Resolve pairs events and predictions by this number. The 0 here and the 1 below must
        // therefore equal ANIM_ACTIVATED and ANIM_DEACTIVATED, which RenderActorFrames passes to
        // Predict.
        Add(actor, "activated", 0, id, time);
    }
    void AnimDeactivated(KyActorManager* actor, uint32_t id, KyControllerSequence*, float time) override {
        Add(actor, "deactivated", 1, id, time);
    }
    void AnimCompleted(KyActorManager* actor, uint32_t id, KyControllerSequence*, float time) override {
        Add(actor, "completed", kUntimed, id, time);
    }
    void TextKeyEvent(KyActorManager* actor, uint32_t id, const KyFixedString& text, KyTextKeyMatch*,
                      KyControllerSequence*, float time) override {
        const std::string what = std::string("text key \"") + (text.Exists() ? text.GetText() : "") + "\" of";
        Add(actor, what.c_str(), kUntimed, id, time);
    }
    void EndOfSequence(KyActorManager* actor, uint32_t id, KyControllerSequence*, float time) override {
        Add(actor, "end of", kUntimed, id, time);
    }
    // The frame's events wait for the predictions made after the update
    // that told them (a transition tells its source's deactivation as it
    // begins).
    void Resolve() {
        for (const Pending& pending : m_pending) {
            if (pending.kind == kUntimed) {
                m_pkResult->lines.push_back(pending.line);
                continue;
            }
            float predicted = -FLT_MAX;
            // A prediction is not removed once it has been matched. It serves until a newer one
            // for the same kind and id replaces it.
            for (const Prediction& prediction : m_predictions)
                if (prediction.kind == pending.kind && prediction.id == pending.id) predicted = prediction.time;
            char tail[64];
            if (predicted == -FLT_MAX) {
                std::snprintf(tail, sizeof(tail), " (not predicted)");
            } else {
                ++m_pkResult->predicted;
                // Updates come once a frame, so an event can be told up to 1/30 s after its
                // moment; the extra 1e-4 absorbs rounding. Predicted at 1.000 s, an event told at
                // 1.033 s is near and one told at 1.067 s is missed.
                const bool near = std::fabs(predicted - pending.time) <= 1.0f / 30.0f + 1e-4f;
                if (!near) ++m_pkResult->missed;
                std::snprintf(tail, sizeof(tail), " (predicted %.3f s%s)", predicted, near ? "" : ", missed");
            }
            m_pkResult->lines.push_back(pending.line + tail);
        }
        // Cleared so that an event is printed once. The predictions stay for later frames.
        m_pending.clear();
    }

private:
    // Marks events that get no predicted time. It must differ from 0 and 1, the kinds that are
    // compared.
    static constexpr uint32_t kUntimed = 99;
    struct Prediction {
        uint32_t kind;
        uint32_t id;
        float time;
    };
    struct Pending {
        std::string line;
        uint32_t kind;
        uint32_t id;
        float time;
    };
    void Add(KyActorManager* actor, const char* what, uint32_t kind, uint32_t id, float time) {
        char line[160];
        std::snprintf(line, sizeof(line), "%.3f s: %s %s", time, what, ActorClipName(actor, id));
        // The line is stored without its ending, since the prediction may arrive after the event.
        // The event is counted now, whether or not it can be compared later.
        m_pending.push_back({line, kind, id, time});
        ++m_pkResult->events;
    }

    ActorResult* m_pkResult;
    std::vector<Prediction> m_predictions;
    std::vector<Pending> m_pending;
};

}  // namespace

bool RenderActorFrames(const std::string& kfmPath, uint32_t frames, bool window, ActorResult* result,
                       std::string* error) {
    // Without a slash the search returns npos, and adding 1 wraps it round to 0, so the whole path
    // becomes the name. "a/b.kfm" gives "b.kfm".
    const std::string name = kfmPath.substr(kfmPath.find_last_of('/') + 1);
    // The pictures go beside the actor file: "a/b.kfm" gives "a", and a bare file name gives the
    // current folder.
    const std::string folder = kfmPath.find('/') == std::string::npos ? "." : kfmPath.substr(0, kfmPath.rfind('/'));
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    tov::File* file = tov::File::GetFile(kfmPath.c_str(), tov::kFileReadBinary, 4096, false);
    if (file == nullptr || !file->IsGood()) {
        // The file object belongs to this function and has to go on this path as well. Deleting a
        // null pointer does nothing, so both halves of the test can share the line.
        delete file;
        *error = name + ": refused: it cannot be opened";
        return false;
    }
    // The actor file names its model and clips relative to itself, in the
    // Windows form.
    const std::string windowsPath = tov::FilePath::ToNativeSeparators(kfmPath.c_str()).c_str();
    result->refusal = tool->ReadFile(*file, windowsPath.c_str());
    // Deleted before the code is looked at, so a refused file is closed too. A code other than 0
    // is a refusal, and the caller can read it from result->refusal.
    delete file;
    if (result->refusal != 0) {
        *error = "refused (" + std::to_string(result->refusal) + ")";
        return false;
    }
    KyPointer<KyActorManager> actor = KyActorManager::Create(tool, windowsPath.c_str(), false, true);
    if (actor == nullptr) {
        *error = name + ": refused: its model or a clip does not load";
        return false;
    }
    KyPointer<KyNode> arm = KyDynamicCast<KyNode>(actor->GetModelRoot());
    KyNode* armNode = arm != nullptr ? KyDynamicCast<KyNode>(arm->GetObjectByName(KyFixedString("arm"))) : nullptr;
    auto* mesh = armNode != nullptr ? KyDynamicCast<KyMesh>(armNode->GetAt(1)) : nullptr;
    auto* skin = mesh != nullptr ? KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0)) : nullptr;
    if (skin == nullptr) {
        *error = name + ": refused: its model holds no skinned arm";
        return false;
    }

    ActorLines lines(result);
    actor->SetCallbackObject(&lines);
    KyPointer<KyTextKeyMatch> any = new AnyText();
    // Callbacks are registered for each clip of the actor file. The text key one also takes the
    // matcher that accepts any text, so every key of every clip is told.
    for (uint32_t id : tool->GetSequenceIDs()) {
        for (uint32_t kind : {KyActorManager::ANIM_ACTIVATED, KyActorManager::ANIM_DEACTIVATED,
                              KyActorManager::ANIM_COMPLETED})
            actor->RegisterCallback(kind, id);
        actor->RegisterCallback(KyActorManager::TEXT_KEY_EVENT, id, any);
    }
    struct Target {
        uint32_t frame;
        uint32_t id;
    };
    // At 30 frames a second these fall at 0, 1, 2.5, 4 and 5 s. A shorter run simply does not
    // reach the later ones.
    const Target targets[] = {{0, 1}, {30, 2}, {75, 3}, {120, 1}, {150, 3}};

    const Device device = OpenDevice(640, 480, window, "fv_matview", error);
    if (!device) return false;
    StandardArms standard;
    KyPointer<KyCamera> camera = new KyCamera();
    KyFrustum frustum;
    frustum.Set(-0.6f, 0.6f, 0.45f, -0.45f, 0.5f, 60.0f, false);
    SideView(*camera, frustum);
    KyPointer<KyMeshUpdateProcess> update = new KyMeshUpdateProcess();
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler = new KyMeshCullingProcess(&visible);
    KySceneList scenes;
    scenes.Append(arm);
    for (uint32_t f = 0; f <= frames; ++f) {
        const float time = static_cast<float>(f) / kFrameRate;
        for (const Target& target : targets) {
            if (target.frame != f) continue;
            // The target is set before this frame's update, so the transition to it can begin in
            // that update, and the printed time is the one it starts from.
            if (!actor->SetTargetAnimation(target.id)) {
                *error = name + ": refused: it has no clip " + std::to_string(target.id);
                return false;
            }
            char line[96];
            std::snprintf(line, sizeof(line), "%.3f s: target %s", time, ActorClipName(actor, target.id));
            result->lines.emplace_back(line);
        }
        // Taken before the update so that a new transition can be recognised after it. The state
        // alone is not enough: one transition can follow another without a pause between them, and
        // then just the start time or the next clip differs.
        const uint32_t stateBefore = actor->GetTransitionState();
        const float startBefore = actor->GetTransitionStartTime();
        const uint32_t nextBefore = actor->GetNextSequenceID();
        actor->Update(time);
        // A transition began (or a waiting blend found its key): what it
        // predicts for its two sides.
        if (actor->GetTransitionState() != KyActorManager::NO_TRANSITION &&
            (stateBefore == KyActorManager::NO_TRANSITION || startBefore != actor->GetTransitionStartTime() ||
             nextBefore != actor->GetNextSequenceID())) {
            const uint32_t current = actor->GetCurrentSequenceID();
            const uint32_t next = actor->GetNextSequenceID();
            float deactivation = actor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, current);
            // Told as the transition began: its start.
            if (deactivation == -FLT_MAX && actor->GetTransitionStartTime() == time) deactivation = time;
            // The predictions are made after the update, although the update may already have told
            // one of these events. The events wait in the pending list until Resolve, so the order
            // does no harm.
            lines.Predict(KyActorManager::ANIM_DEACTIVATED, current, deactivation);
            lines.Predict(KyActorManager::ANIM_ACTIVATED, next,
                          actor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, next));
        }
        update->m_fTime = time;
        arm->Update(*update);
        // Must come after both the actor's update and the predictions, or events of a transition
        // that has just begun would be printed as not predicted.
        lines.Resolve();
        visible.RemoveAll();
        culler->Cull(camera, scenes, nullptr);
        KyMesh::CompleteSceneGraphModifiers(arm);
        if (f % 10 == 0 && f != 0) {
            D3DMATRIX view, projection;
            CameraMatrices(*camera, frustum, &view, &projection);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFramesClear, 1.0f, 0);
            device->BeginScene();
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
            const bool drawn = standard.Draw(device.Get(), mesh, *skin, 0xFF3C8AE0, view, projection, error);
            device->EndScene();
            if (!drawn) return false;
            if (window) device->Present(nullptr, nullptr, 0, nullptr);
            const std::string picture = folder + "/actor_" + std::to_string(f) + ".png";
            if (!SaveBackBuffer(device.Get(), picture, error)) return false;
            result->lines.push_back(picture);
        }
    }
    // The callback object is a local declared after the actor, so it is destroyed first. Detaching
    // it keeps the actor from holding a pointer to it.
    actor->SetCallbackObject(nullptr);
    result->frames = frames;
    return true;
}

}  // namespace matview
