// The standard-material scene, described, built and drawn on the device.
//
// Index:
//   [SECTION] The scene
//   [SECTION] Constants
//   [SECTION] Drawing
#include "tools/matview/MatView.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyStandardMaterial.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/matview/MatViewDevice.h"
#include "tools/shadergen/StandardPrograms.h"

namespace matview {

namespace {

using namespace gpu;
using MD = KyStandardMaterialDescriptor;

// Builds one torus in memory, has the engine's standard material produce the programs that suit
// it, and draws it twice through Direct3D 9. Render drives everything: the torus goes to the
// material as a KyMesh and to the device as an interleaved Vertex array, both made from the same
// vectors. For each pass and torus, SetUniforms gets the uniforms' values from UniformValue and
// sets them through the program's constant table before the draw. Several constants here feed both
// the shader values and the pixels and colours reported in Result, so changing one moves both
// together.
constexpr float kPi = 3.14159265f;
// Distance from the z axis to the tube's centre, and the tube's radius: the torus reaches out to
// 1.4 and leaves a hole of radius 0.6.
constexpr float kMajor = 1.0f;
constexpr float kMinor = 0.4f;
// The grid has (64 + 1) * (32 + 1) = 2145 vertices; the count must stay within 65536 because the
// indices are 16 bits wide.
constexpr uint32_t kAround = 64;
constexpr uint32_t kTube = 32;
const float kFogColor[4] = {0.55f, 0.60f, 0.70f, 1.0f};
// Start and end come first. The near torus's centre, 5 from the eye, is barely past the start,
// while the far one, at 45, is well past the end.
const float kFogStartEnd[4] = {4.0f, 14.0f, 0.0f, 0.0f};
constexpr D3DCOLOR kClear = 0xFF141820;  // the standard scene's
// Camera takes only the z from here, whereas the EyePos uniform takes x, y and z, so x and y must
// stay 0 for the two to agree.
const float kEye[4] = {0.0f, 0.0f, -5.0f, 1.0f};
// The directional light travels from the upper left, in front.
const float kLightDirection[3] = {0.64f, -0.42f, 0.64f};
const float kPointPosition[4] = {0.0f, 2.6f, -1.6f, 1.0f};

// ===========================================================================
// [SECTION] The scene
// ===========================================================================

struct Vertex {
    // Offsets are 0, 12 and 24 and the stride is 32 bytes. DeviceElements and the draw call take
    // these from the struct, so a new field needs an element there too.
    float position[3];
    float normal[3];
    float uv[2];
};

// A torus about z in the xy plane.
void BuildTorus(std::vector<Vertex>* vertices, std::vector<uint16_t>* indices) {
    // Both loops include their end, so the first ring and the first point of each ring are
    // repeated at the seam. The copies share a position but differ in UV: u is 0 on one and 8 on
    // the other, and sharing one vertex would squeeze the whole texture backwards into the last
    // segment.
    for (uint32_t i = 0; i <= kAround; ++i) {
        const float u = 2.0f * kPi * static_cast<float>(i) / kAround;
        for (uint32_t j = 0; j <= kTube; ++j) {
            const float v = 2.0f * kPi * static_cast<float>(j) / kTube;
            // Distance from the z axis at this point of the tube: 1.4 on the outside (v = 0), 0.6
            // on the inside (v = pi).
            const float ring = kMajor + kMinor * std::cos(v);
            // The normal is the direction from the tube's centre, the position without the kMajor
            // and kMinor terms, so it has unit length already. The UVs repeat the texture 8 times
            // around and 3 times across the tube; whole numbers keep the checker unbroken at the
            // seams.
            Vertex vertex = {{ring * std::cos(u), ring * std::sin(u), kMinor * std::sin(v)},
                             {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)},
                             {8.0f * i / kAround, 3.0f * j / kTube}};
            vertices->push_back(vertex);
        }
    }
    // Two triangles per grid cell, 64 * 32 * 6 = 12288 indices. The loops stop before the end
    // because each cell also reaches to the next ring and next point.
    for (uint32_t i = 0; i < kAround; ++i)
        for (uint32_t j = 0; j < kTube; ++j) {
            // A ring holds kTube + 1 = 33 vertices, the repeated one included. Cell i = 1, j = 0
            // gives a = 33 and b = 66, hence triangles 33, 66, 34 and 66, 67, 34. The last cell
            // ends at vertex 2144.
            const uint16_t a = static_cast<uint16_t>(i * (kTube + 1) + j);
            const uint16_t b = static_cast<uint16_t>(a + kTube + 1);
            indices->insert(indices->end(), {a, b, static_cast<uint16_t>(a + 1), b,
                                             static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1)});
        }
}

// Finds the engine's own string for a name by a linear, case-sensitive search, skipping slots
// without text. The returned reference points to a shared string, so callers must not expect a
// copy.
const KyFixedString& Semantic(const char* name) {
    for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i) {
        const KyFixedString& semantic = KyStandardSemantics::Get(i);
        if (semantic.Exists() && std::strcmp(semantic.GetText(), name) == 0) return semantic;
    }
    // Static because the function returns a reference: an unknown name yields this empty string
    // rather than a dangling one.
    static const KyFixedString kNone;
    return kNone;
}

// The mesh the material describes: positions, normals and one UV set.
KyPointer<KyMesh> TorusMesh(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices) {
    // This mesh serves the descriptor step; the draw reads the interleaved vertices directly, not
    // these streams.
    KyPointer<KyMesh> mesh = new KyMesh();
    std::vector<float> positions, normals, uvs;
    for (const Vertex& v : vertices) {
        // Splits the interleaved vertices into one tightly packed array per semantic, as each
        // stream below is added with its own format and data pointer.
        positions.insert(positions.end(), v.position, v.position + 3);
        normals.insert(normals.end(), v.normal, v.normal + 3);
        uvs.insert(uvs.end(), v.uv, v.uv + 2);
    }
    const uint32_t count = static_cast<uint32_t>(vertices.size());
    using S = KyDataStream;
    using E = KyDataStreamElement;
    const uint8_t access = S::CPU_READ | S::CPU_WRITE_MUTABLE;
    mesh->AddStream(Semantic("POSITION"), 0, E::F_FLOAT32_3, count, access, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(Semantic("NORMAL"), 0, E::F_FLOAT32_3, count, access, S::USAGE_VERTEX, normals.data());
    mesh->AddStream(Semantic("TEXCOORD"), 0, E::F_FLOAT32_2, count, access, S::USAGE_VERTEX, uvs.data());
    // Counted in indices, unlike the streams above, which are counted in vertices. F_UINT16_1 must
    // match the element type of the vector.
    mesh->AddStream(Semantic("INDEX"), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()), access,
                    S::USAGE_INDEX, indices.data());
    return mesh;
}

// ===========================================================================
// [SECTION] Constants
// ===========================================================================

// Rows apply to row vectors: a turn about x, a scale, then a move.
D3DMATRIX World(float turn, float scale, float x, float y, float z) {
    // The identity supplies the zeros and the final 1 that the lines below leave alone.
    D3DMATRIX m = Identity();
    const float c = std::cos(turn), s = std::sin(turn);
    // The turn and the uniform scale share the upper 3 x 3 block. The point (0, 1, 0) becomes (0,
    // c, s) * scale, and points on the x axis are not moved by the turn.
    m.m[1][1] = c * scale;
    m.m[1][2] = s * scale;
    m.m[2][1] = -s * scale;
    m.m[2][2] = c * scale;
    m.m[0][0] = scale;
    // The move sits in the last row, outside the scaled block, so it is in world units: World(0.3,
    // 4, 0, 12, 40) puts the centre at (0, 12, 40), not at four times that.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The constructor fills in all three matrices, and Render keeps its instance const, so shader
// constants and projected check pixels use the same view.
struct Camera {
    D3DMATRIX view = Identity();
    D3DMATRIX projection = {};
    D3DMATRIX viewProjection = {};
    Camera() {
        // Looking along +z from the eye: a move by the eye's negation.
        view.m[3][2] = -kEye[2];
        // Half the field of view is pi / 8, so the full angle is 45 degrees and yScale about
        // 2.414. It serves for x as well because the back buffer is square.
        const float near = 0.5f, far = 80.0f, yScale = 1.0f / std::tan(kPi / 8.0f);
        projection.m[0][0] = yScale;
        projection.m[1][1] = yScale;
        // Maps view depth 0.5 to 0 and 80 to 1 after the divide by w, which m[2][3] makes equal to
        // the view depth. At depth 80 the clip z is 80 * 80 / 79.5 - 0.5 * 80 / 79.5 = 80, and 80
        // / 80 = 1.
        projection.m[2][2] = far / (far - near);
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -near * far / (far - near);
        viewProjection = Multiply(view, projection);
    }
    // The pixel a world point falls on.
    void Project(const float point[3], uint32_t size, uint32_t pixel[2]) const {
        // Accumulates the row vector times the matrix, so it must start at zero.
        float clip[4] = {0, 0, 0, 0};
        const float p[4] = {point[0], point[1], point[2], 1.0f};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) clip[c] += p[r] * viewProjection.m[r][c];
        // The point must lie in front of the eye and inside the frame: neither the divide nor the
        // unsigned casts below check for it.
        const float x = clip[0] / clip[3], y = clip[1] / clip[3];
        // Device x from -1 to 1 becomes 0 to size, and y is flipped since pixel rows count
        // downwards. The world origin at size 384 lands on pixel (192, 192).
        pixel[0] = static_cast<uint32_t>((x * 0.5f + 0.5f) * size);
        pixel[1] = static_cast<uint32_t>((0.5f - y * 0.5f) * size);
    }
};

// The last row is added in full, so this is for points, not directions. The output must not be the
// input array, because each component written would spoil the ones still to be computed.
void Transform(const D3DMATRIX& m, const float in[3], float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + m.m[3][c];
}

// The value a uniform of the standard programs takes in this scene, as the
// renderer's constant maps will set it; false for one it does not know.
bool UniformValue(const KyMaterialResource& uniform, const Camera& camera, const D3DMATRIX& world,
                  D3DMATRIX* matrix, float vector[4], bool* isMatrix) {
    const char* name = uniform.GetSemantic().GetText();
    *isMatrix = false;
    // The two helpers return true so that each mapping below can fill its output and report
    // success in one return.
    auto set = [&](float x, float y, float z, float w) {
        vector[0] = x;
        vector[1] = y;
        vector[2] = z;
        vector[3] = w;
        return true;
    };
    // Fills the matrix output and raises the flag; the vector is then left unset, and the caller
    // must look at the flag before reading either.
    auto matrixOf = [&](const D3DMATRIX& m) {
        *matrix = m;
        *isMatrix = true;
        return true;
    };
    // A semantic without text cannot be matched, and the std::string below could not be built from
    // a null pointer.
    if (name == nullptr) return false;
    // The same word can mean different things by source, so the source is tested first. Predefined
    // names cover transforms, material colours and fog, object names the lights.
    if (uniform.GetSource() == KyMaterialResource::kSourcePredefined) {
        const std::string mapping = name;
        if (mapping == "World") return matrixOf(world);
        if (mapping == "View") return matrixOf(camera.view);
        if (mapping == "Proj") return matrixOf(camera.projection);
        if (mapping == "ViewProj") return matrixOf(camera.viewProjection);
        if (mapping == "EyePos") return set(kEye[0], kEye[1], kEye[2], 1.0f);
        if (mapping == "MaterialDiffuse" || mapping == "MaterialAmbient") return set(1.0f, 1.0f, 1.0f, 1.0f);
        if (mapping == "MaterialSpecular") return set(0.9f, 0.9f, 0.9f, 1.0f);
        if (mapping == "MaterialEmissive") return set(0.0f, 0.0f, 0.0f, 1.0f);
        if (mapping == "MaterialPower") return set(24.0f, 24.0f, 24.0f, 24.0f);
        if (mapping == "AmbientLight") return set(0.12f, 0.12f, 0.15f, 1.0f);
        if (mapping == "FogColor") return set(kFogColor[0], kFogColor[1], kFogColor[2], 1.0f);
        if (mapping == "FogNearFar") return set(kFogStartEnd[0], kFogStartEnd[1], 0.0f, 0.0f);
        if (mapping == "FogDensity") return set(0.1f, 0.0f, 0.0f, 0.0f);
        return false;
    }
    // Sources other than these two are refused, which makes SetUniforms report the uniform by name
    // instead of drawing with a stale constant.
    if (uniform.GetSource() != KyMaterialResource::kSourceObject) return false;
    // Any object type other than the directional light gets the point light's colour and position,
    // so a further kind of light needs its own case here.
    const bool directional = uniform.GetObjectType() == KyStandardMaterial::kDirectionalLight;
    const std::string mapping = name;
    if (mapping == "Ambient") return set(0.0f, 0.0f, 0.0f, 1.0f);
    if (mapping == "Diffuse")
        return directional ? set(0.95f, 0.88f, 0.75f, 1.0f) : set(0.45f, 0.55f, 0.85f, 1.0f);
    if (mapping == "Specular") return set(1.0f, 1.0f, 1.0f, 1.0f);
    if (mapping == "WorldPosition")
        return directional ? set(0, 0, 0, 0) : set(kPointPosition[0], kPointPosition[1], kPointPosition[2], 1.0f);
    if (mapping == "WorldDirection") return set(kLightDirection[0], kLightDirection[1], kLightDirection[2], 0.0f);
    if (mapping == "Attenuation") return set(0.6f, 0.12f, 0.0f, 0.0f);
    return false;
}

// Runs for the vertex and the pixel program before each draw, as the World matrix differs between
// the tori. It stops at the first uniform it cannot serve; constants set before that stay on the
// device, and Render then gives up the frame.
bool SetUniforms(IDirect3DDevice9* device, const shadergen::DeviceProgram& program,
                 const KyMaterialResourceArray& uniforms, const Camera& camera, const D3DMATRIX& world,
                 IDirect3DBaseTexture9* baseMap, std::string* error) {
    ID3DXConstantTable* table = program.GetConstantTable();
    for (uint32_t i = 0; i < uniforms.GetSize(); ++i) {
        const KyMaterialResource* uniform = uniforms.GetAt(i);
        if (uniform == nullptr) continue;
        const char* variable = uniform->GetVariable().GetText();
        if (uniform->GetType().Equals("sampler2D")) {
            // The scene has one texture, so any other sampler is an error rather than an unbound
            // stage.
            if (!uniform->GetSemantic().Equals("Base")) {
                *error = std::string("no texture for sampler ") + variable;
                return false;
            }
            // The stage is the one the compiled program assigned to the sampler, looked up by
            // variable name and not by the position in the list.
            const UINT stage = table->GetSamplerIndex(variable);
            device->SetTexture(stage, baseMap);
            device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            // Wrapping is required because the torus's UVs run up to 8 and 3; clamping would smear
            // the edge texels over most of the surface.
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            continue;
        }
        D3DMATRIX matrix;
        float vector[4];
        bool isMatrix = false;
        // A failed lookup leaves matrix and vector unset, so the function returns before either is
        // used.
        if (!UniformValue(*uniform, camera, world, &matrix, vector, &isMatrix)) {
            *error = std::string("no value for uniform ") + variable + " (" + uniform->GetSemantic().GetText() + ")";
            return false;
        }
        if (isMatrix)
            table->SetMatrix(device, variable, &matrix);
        else
            table->SetFloatArray(device, variable, vector, 4);
    }
    return true;
}

// ===========================================================================
// [SECTION] Drawing
// ===========================================================================

// A checker of 8 x 8 cells, warm and cool.
Ref<IDirect3DTexture9> CheckerTexture(IDirect3DDevice9* device) {
    Ref<IDirect3DTexture9> texture;
    // A single level in the managed pool, which can be locked and filled directly. On failure the
    // empty Ref goes back and Render tests for it.
    if (FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()))) return texture;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return {};
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // Cells are 8 texels wide and the parity of the cell sum picks the colour: texel (0,
            // 0) sums to 0 and is light, (8, 0) sums to 1 and is dark, (8, 8) sums to 2 and is
            // light.
            const D3DCOLOR colour = ((x / 8 + y / 8) % 2 == 0) ? 0xFFF2E6D0 : 0xFFB04A3A;
            // Rows are stepped by the pitch, which may exceed 64 * 4 bytes.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        }
    texture->UnlockRect(0);
    return texture;
}

// The device elements of the material's declaration, over the interleaved
// vertex.
bool DeviceElements(const KyShaderDeclaration& declaration, std::vector<D3DVERTEXELEMENT9>* elements,
                    std::string* error) {
    // Turns the entries of stream 0 into elements, choosing by the entry's kind. Offsets come from
    // Vertex, not from the entry, since the draw uses the interleaved array instead of the mesh's
    // streams.
    for (uint32_t i = 0; i < declaration.GetEntryCount(0); ++i) {
        const KyShaderDeclaration::Entry* entry = declaration.GetEntry(0, i);
        if (entry == nullptr || entry->m_iKind == KyShaderDeclaration::kUnusedKind) continue;
        // Starts as a position in stream 0, three floats; the other branches change what differs.
        D3DVERTEXELEMENT9 element = {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
        if (entry->m_iKind == 0) {
            element.Offset = offsetof(Vertex, position);
        } else if (entry->m_iKind == 10) {
            element.Offset = offsetof(Vertex, normal);
            element.Usage = D3DDECLUSAGE_NORMAL;
        } else if (entry->m_iKind == 12) {
            element.Offset = offsetof(Vertex, uv);
            element.Type = D3DDECLTYPE_FLOAT2;
            element.Usage = D3DDECLUSAGE_TEXCOORD;
        } else {
            *error = "the declaration asks for a stream the scene lacks (kind " + std::to_string(entry->m_iKind) + ")";
            return false;
        }
        elements->push_back(element);
    }
    // Direct3D reads the array up to this end marker, so it must come last.
    elements->push_back(D3DDECL_END());
    return true;
}

}  // namespace

// Works in order: describe, build programs, open the device, draw, read back, save. It returns
// false at the first failure, and the result may then be partly filled, for instance with the
// descriptor but no frame. Pass keys are appended, so the caller should hand in a fresh Result.
bool Render(const std::string& folder, const Options& options, Result* result, std::string* error) {
    // The scene and what the material makes of it.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    BuildTorus(&vertices, &indices);
    KyPointer<KyMesh> mesh = TorusMesh(vertices, indices);
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    // Gives the base map a texture to refer to while the material is described. The draw binds the
    // checker instead.
    KyPointer<KySourceTexture> placeholder = new KySourceTexture();
    auto* texturing = new KyTexturingProperty();
    texturing->SetMap(KyTexturingProperty::kBase,
                      new KyTexturingProperty::Map(placeholder, 0, KyTexturingProperty::kWrapSWrapT,
                                                   KyTexturingProperty::kFilterBilerp));
    properties->SetAt(KyProperty::kTexturing, texturing);
    auto* specular = new KySpecularProperty();
    specular->SetSpecular(true);
    properties->SetAt(KyProperty::kSpecular, specular);
    auto* fog = new KyFogProperty();
    fog->SetFog(true);
    fog->SetFogFunction(KyFogProperty::kFogZLinear);
    properties->SetAt(KyProperty::kFog, fog);
    KyPointer<KyDynamicEffectState> effects = new KyDynamicEffectState();
    // The lights are added without colours or positions; UniformValue supplies those when drawing.
    KyPointer<KyDirectionalLight> sun = new KyDirectionalLight();
    KyPointer<KyPointLight> lamp = new KyPointLight();
    effects->AddEffect(sun);
    effects->AddEffect(lamp);

    // The casts to RecordingFragmentShader and DeviceProgram further down rely on the material
    // being of this recording kind.
    KyPointer<shadergen::RecordingStandardMaterial> material =
        new shadergen::RecordingStandardMaterial("FVMatViewStandardMaterial");
    KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(MD::kWordCount);
    if (!material->GenerateDescriptor(mesh, properties, effects, *descriptor)) {
        *error = "the standard material could not describe the torus";
        return false;
    }
    result->descriptor = MD(*descriptor).ToString().GetText();
    char key[KyFragmentMaterial::kMaxKey];
    KyFragmentMaterial::GetKeyText(*descriptor, key);
    result->descriptorKey = key;
    auto* shader = static_cast<shadergen::RecordingFragmentShader*>(material->GetShaderForDescriptor(descriptor));
    // Recorded before the shader is tested, so the count reaches the caller even when no shader
    // was built.
    result->failedDescriptors = material->GetFailedDescriptorCount();
    if (shader == nullptr || shader->GetPasses().empty()) {
        *error = "the standard material built no shader: " + material->GetPixelCache().GetLastError() +
                 material->GetVertexCache().GetLastError();
        return false;
    }
    KyPointer<KyShaderDeclaration> declaration =
        KyPointer<KyShaderDeclaration>::Adopt(material->BuildShaderDeclaration(*descriptor));
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!declaration || !DeviceElements(*declaration, &elements, error)) {
        // DeviceElements gives its own reason, while a null declaration gives none; the fallback
        // text fills in only for the latter and relies on the error string starting out empty.
        if (error->empty()) *error = "no vertex declaration";
        return false;
    }

    // The device.
    const Device device = OpenDevice(options.size, options.size, options.window, "fv_matview", error);
    if (!device) return false;
    Ref<IDirect3DTexture9> checker = CheckerTexture(device.Get());
    Ref<IDirect3DVertexDeclaration9> vertexDeclaration;
    if (!checker || !Check(device->CreateVertexDeclaration(elements.data(), vertexDeclaration.Out()),
                           "CreateVertexDeclaration", error))
        return false;

    // Each pass of the shader, drawn for both tori.
    const Camera camera;
    // The near torus is tilted and lowered a little. The far one is four times as large and
    // centred at z = 40, raised by 12 so that it shows above the near one.
    const D3DMATRIX nearWorld = World(0.45f, 1.0f, 0.0f, -0.4f, 0.0f);
    const D3DMATRIX farWorld = World(0.3f, 4.0f, 0.0f, 12.0f, 40.0f);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetVertexDeclaration(vertexDeclaration.Get());
    // With culling off, both faces are drawn and the winding of BuildTorus's triangles does not
    // matter.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The depth comparison keeps its Direct3D default, less or equal, so a later pass can draw
    // over the same surface at equal depth.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    uint32_t passNumber = 0;
    // Failures inside the loop clear this and break instead of returning, so that EndScene and the
    // unbinding below still run.
    bool drawn = true;
    for (const shadergen::RecordingFragmentShader::Pass& pass : shader->GetPasses()) {
        auto* vertex = static_cast<shadergen::DeviceProgram*>(pass.programs[0].Get());
        auto* pixel = static_cast<shadergen::DeviceProgram*>(pass.programs[1].Get());
        if (vertex == nullptr || pixel == nullptr) {
            *error = "a pass lacks a program";
            drawn = false;
            break;
        }
        // Noted before the shaders are created, so a pass that fails there is still listed.
        result->passKeys.push_back("vertex " + vertex->GetKey() + " pixel " + pixel->GetKey());
        KyMaterialResourceArray vertexUniforms{0, 1}, pixelUniforms{0, 1};
        bool failed = false;
        // The caches are asked again by key for the uniform lists that SetUniforms needs; the
        // returned program is not used, as the pass already holds it.
        material->GetVertexCache().FindProgram(vertex->GetKey().c_str(), vertexUniforms, failed);
        material->GetPixelCache().FindProgram(pixel->GetKey().c_str(), pixelUniforms, failed);
        Ref<IDirect3DVertexShader9> vertexShader;
        Ref<IDirect3DPixelShader9> pixelShader;
        if (!Check(device->CreateVertexShader(static_cast<const DWORD*>(vertex->GetCode()->GetBufferPointer()),
                                              vertexShader.Out()),
                   "CreateVertexShader", error) ||
            !Check(device->CreatePixelShader(static_cast<const DWORD*>(pixel->GetCode()->GetBufferPointer()),
                                             pixelShader.Out()),
                   "CreatePixelShader", error)) {
            drawn = false;
            break;
        }
        device->SetVertexShader(vertexShader.Get());
        device->SetPixelShader(pixelShader.Get());
        // Later passes add to the first.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, passNumber > 0 ? TRUE : FALSE);
        // One plus one: source and target are summed and clamped at 1, so 0.3 over 0.5 gives 0.8.
        // The factors have no effect in the first pass, where blending is off.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        for (const D3DMATRIX* world : {&nearWorld, &farWorld}) {
            // The order matters: the constants of both programs must be set before the draw, and
            // the short circuit skips the draw if either fails.
            if (!SetUniforms(device.Get(), *vertex, vertexUniforms, camera, *world, checker.Get(), error) ||
                !SetUniforms(device.Get(), *pixel, pixelUniforms, camera, *world, checker.Get(), error) ||
                !Check(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                                      static_cast<UINT>(indices.size() / 3), indices.data(),
                                                      D3DFMT_INDEX16, vertices.data(), sizeof(Vertex)),
                       "DrawIndexedPrimitiveUP", error)) {
                drawn = false;
                break;
            }
        }
        // The break above leaves just the loop over the tori; this one leaves the loop over the
        // passes.
        if (!drawn) break;
        ++passNumber;
    }
    device->EndScene();
    // The device holds references to what is bound, so the shaders and the texture are unbound
    // before the local Refs go away.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    if (!drawn) return false;

    // The frame: read back for the checks, written as a PNG.
    Ref<IDirect3DSurface9> back, copy;
    // The render target is copied to a system memory surface that can be locked.
    // GetRenderTargetData needs the same size and format on both sides, so these must match what
    // OpenDevice asks for.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
    if (!back ||
        !Check(device->CreateOffscreenPlainSurface(options.size, options.size, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   copy.Out()),
               "CreateOffscreenPlainSurface", error) ||
        !Check(device->GetRenderTargetData(back.Get(), copy.Get()), "GetRenderTargetData", error))
        return false;
    D3DLOCKED_RECT locked;
    if (!Check(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), "LockRect", error)) return false;
    result->size = options.size;
    result->rgba.resize(static_cast<size_t>(options.size) * options.size * 4);
    for (uint32_t y = 0; y < options.size; ++y)
        for (uint32_t x = 0; x < options.size; ++x) {
            // X8R8G8B8 lies in memory as blue, green, red and an unused byte. Red and blue are
            // swapped, and alpha is set to 255 because the fourth byte carries no meaning.
            const uint8_t* bgra = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
            uint8_t* rgba = &result->rgba[(static_cast<size_t>(y) * options.size + x) * 4];
            rgba[0] = bgra[2];
            rgba[1] = bgra[1];
            rgba[2] = bgra[0];
            rgba[3] = 255;
        }
    copy->UnlockRect();
    // The near torus's outer rim at the left faces the sun, at the right
    // it faces away from both lights; the far torus lies past the fog's end.
    const float leftRim[3] = {-(kMajor + kMinor), 0.0f, 0.0f};
    // Pulled in by 0.02 so that the pixel falls on the surface instead of the silhouette; the left
    // point gets a similar shift of 0.05 after its transform.
    const float rightRim[3] = {kMajor + kMinor - 0.02f, 0.0f, 0.0f};
    const float farRing[3] = {-kMajor, 0.0f, 0.0f};
    float world[3];
    Transform(nearWorld, leftRim, world);
    world[0] += 0.05f;
    camera.Project(world, options.size, result->litPixel);
    Transform(nearWorld, rightRim, world);
    camera.Project(world, options.size, result->darkPixel);
    // The ring point (-1, 0, 0) becomes (-4, 12, 40) in the world, 45 in front of the eye, and
    // lands on pixel (150, 68) at size 384.
    Transform(farWorld, farRing, world);
    camera.Project(world, options.size, result->farPixel);
    // Adding 0.5 rounds to the nearest byte: 0.55 * 255 + 0.5 = 140.75 gives 140.
    for (int i = 0; i < 3; ++i) result->fogColor[i] = static_cast<uint8_t>(kFogColor[i] * 255.0f + 0.5f);
    result->clearColor[0] = (kClear >> 16) & 0xFF;
    result->clearColor[1] = (kClear >> 8) & 0xFF;
    result->clearColor[2] = kClear & 0xFF;

    if (options.window) device->Present(nullptr, nullptr, 0, nullptr);
    // Without a folder the frame is returned in the result alone, which still counts as success.
    if (folder.empty()) return true;
    if (!SaveBackBuffer(device.Get(), folder + "/standard.png", error)) return false;
    return true;
}

}  // namespace matview
