// The key descriptions and the drawn demo of fv_shadergen.
#include "tools/shadergen/ShadergenDemo.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/main/materials/KyStandardProgramDescriptor.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/shadergen/DemoMaterial.h"
#include "tools/shadergen/DeviceProgramCache.h"
#include "tools/shadergen/StandardPrograms.h"

namespace shadergen {

namespace {

using namespace gpu;

// Turns program keys into words and descriptor text, and runs a demo that draws with a material's
// compiled programs. ParseKey produces the words that DescribeKey takes. RunDemo creates the
// device first because the compile profiles come from it, then gives the material one cache per
// program type and asks it for a shader, whose first recorded pass names the two programs to draw
// with. The cached programs are printed and written to files before DrawQuad renders into the back
// buffer, which is saved last as a PNG.
constexpr uint32_t kSize = 256;

// Writes the error only on failure, so calls chained with || stop at the first failing one and
// keep its message.
bool Check(HRESULT result, const char* call, std::string* error) {
    if (SUCCEEDED(result)) return true;
    *error = std::string(call) + " failed: " + ResultName(result);
    return false;
}

// A checkerboard of 8 x 8 cells, warm and cool, with a light border.
Ref<IDirect3DTexture9> CheckerTexture(IDirect3DDevice9* device) {
    Ref<IDirect3DTexture9> texture;
    if (FAILED(
            device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out())))
        return texture;
    D3DLOCKED_RECT locked;
    // Without a lock there is no memory to fill, so the caller gets an empty Ref.
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return {};
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // An even sum of the cell numbers picks the warm colour. Texel (20, 9) lies in cell
            // (2, 1), whose sum is 3, so it is cool.
            D3DCOLOR colour = ((x / 8 + y / 8) % 2 == 0) ? 0xFFF0E0C0 : 0xFF404860;
            if (x < 2 || y < 2 || x >= 62 || y >= 62) colour = 0xFFFFFFFF;
            // Rows start Pitch bytes apart, which may be more than 64 * 4, so the row offset must
            // use the pitch; 4 is the size of one texel.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        }
    }
    texture->UnlockRect(0);
    return texture;
}

// Whole or not at all.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string* error) {
    std::string reason;
    if (toolcli::WriteFile(path, data, size, &reason)) return true;
    *error = path + ": " + reason;
    return false;
}

// The quad: a slight turn, vertex colours at its corners.
bool DrawQuad(IDirect3DDevice9* device, DeviceProgram& vertex, DeviceProgram& pixel,
              std::string* error) {
    Ref<IDirect3DVertexShader9> vertexShader;
    Ref<IDirect3DPixelShader9> pixelShader;
    if (!Check(device->CreateVertexShader(
                   static_cast<const DWORD*>(vertex.GetCode()->GetBufferPointer()),
                   vertexShader.Out()),
               "CreateVertexShader", error) ||
        !Check(
            device->CreatePixelShader(
                static_cast<const DWORD*>(pixel.GetCode()->GetBufferPointer()), pixelShader.Out()),
            "CreatePixelShader", error)) {
        return false;
    }
    // Rows applied to a row vector: a turn of about 12 degrees and a scale
    // that keeps the quad inside the frame.
    D3DMATRIX worldViewProj = IdentityMatrix();
    // The cosine and sine of 12 degrees, each scaled by 0.8. The corner (0.8, 0.8) moves to x =
    // 0.8 * 0.7824 - 0.8 * 0.1664 = 0.493 and y = 0.8 * 0.1664 + 0.8 * 0.7824 = 0.759, within the
    // clip range of -1 to 1.
    const float c = 0.978f * 0.8f, s = 0.208f * 0.8f;
    worldViewProj.m[0][0] = c;
    worldViewProj.m[0][1] = s;
    worldViewProj.m[1][0] = -s;
    worldViewProj.m[1][1] = c;
    vertex.GetConstantTable()->SetMatrix(device, "g_WorldViewProj", &worldViewProj);
    const float tint[4] = {1.0f, 0.85f, 0.7f, 1.0f};
    pixel.GetConstantTable()->SetFloatArray(device, "g_MaterialDiffuse", tint, 4);
    Ref<IDirect3DTexture9> texture = CheckerTexture(device);
    // The shader compiler assigns the sampler register, so it is looked up by name; the texture,
    // its filters and the unbinding at the end must all use this same number.
    const UINT sampler = pixel.GetConstantTable()->GetSamplerIndex("Base");
    device->SetTexture(sampler, texture.Get());
    // Point filtering keeps the edges of the checker cells hard instead of blending neighbouring
    // texels.
    device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetVertexShader(vertexShader.Get());
    device->SetPixelShader(pixelShader.Get());
    struct Vertex {
        float x, y, z, u, v;
        D3DCOLOR colour;
    };
    // Strip order: top left, top right, bottom left, bottom right. The first triangle takes
    // corners 0 to 2, the second corners 1 to 3.
    const Vertex quad[4] = {{-0.8f, 0.8f, 0.5f, 0, 0, 0xFFFF4040},
                            {0.8f, 0.8f, 0.5f, 1, 0, 0xFF40FF40},
                            {-0.8f, -0.8f, 0.5f, 0, 1, 0xFF4040FF},
                            {0.8f, -0.8f, 0.5f, 1, 1, 0xFFFFFFFF}};
    // The offsets mirror Vertex: three floats end at byte 12, two more at byte 20, and the 4-byte
    // colour brings the stride to 24. A change to Vertex needs the same change here.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    if (!Check(device->CreateVertexDeclaration(elements, declaration.Out()),
               "CreateVertexDeclaration", error))
        return false;
    device->SetVertexDeclaration(declaration.Get());
    // With culling off the quad shows whatever the winding of its triangles.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF182028, 1.0f, 0);
    device->BeginScene();
    // The result is kept instead of returned at once, so that a failed draw still ends the scene
    // and unbinds the shaders and the texture.
    const bool ok = Check(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)),
                          "DrawPrimitiveUP", error);
    device->EndScene();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(sampler, nullptr);
    return ok;
}

}  // namespace

// Each round reads eight digits, then either finishes exactly at the end of the key or steps over
// one '-'. An empty key and a trailing '-' both fail the length test at the top.
// "0000000A-00000001" gives the words 10 and 1. After a failure the vector may still hold the
// groups read before it.
bool ParseKey(const std::string& key, std::vector<uint32_t>* words, std::string* error) {
    words->clear();
    size_t at = 0;
    while (true) {
        if (at + 8 > key.size()) {
            *error = "a key is groups of eight hexadecimal digits joined by '-'";
            return false;
        }
        uint32_t word = 0;
        for (size_t i = at; i < at + 8; ++i) {
            const char c = key[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                *error = std::string("not a hexadecimal digit: '") + c + "'";
                return false;
            }
            // Eight digits of four bits fill the 32-bit word exactly, so no digit is shifted out.
            // The digits 1 and F give 1, then 1 * 16 + 15 = 31.
            word = word * 16 + static_cast<uint32_t>(digit);
        }
        words->push_back(word);
        at += 8;
        if (at == key.size()) return true;
        if (key[at] != '-') {
            *error = "a key is groups of eight hexadecimal digits joined by '-'";
            return false;
        }
        ++at;
    }
}

bool DescribeKey(bool pixel, const std::vector<uint32_t>& words, std::string* text,
                 std::string* error) {
    // The word limit depends on the program type, so a key accepted for one type may be too long
    // for the other.
    const uint32_t most = pixel ? KyStandardPixelProgramDescriptor::kWordCount
                                : KyStandardVertexProgramDescriptor::kWordCount;
    if (words.empty() || words.size() > most) {
        *error = std::string("a ") + (pixel ? "pixel" : "vertex") + " key has 1 to " +
                 std::to_string(most) + " words, this one " + std::to_string(words.size());
        return false;
    }
    // Missing words read as 0, as in a new descriptor.
    uint32_t stored[KyStandardPixelProgramDescriptor::kWordCount] = {};
    // The array has the pixel word count for both types, which relies on the vertex count being no
    // larger; the length check above bounds this loop.
    for (size_t i = 0; i < words.size(); ++i) stored[i] = words[i];
    if (pixel)
        *text = KyStandardPixelProgramDescriptor(stored, most).ToString().GetText();
    else
        *text = KyStandardVertexProgramDescriptor(stored, most).ToString().GetText();
    return true;
}

bool RunDemo(const std::string& given, FILE* out, std::string* error) {
    // Trailing slashes are dropped because the paths below add their own, so "out//" becomes
    // "out". A lone "/" stays, since emptying it would lose the root.
    std::string folder = given;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code code;
    // This overload reports through the code instead of throwing; a folder that could not be made
    // shows up when the first file is written.
    std::filesystem::create_directories(folder, code);
    DeviceChoice choice;
    choice.kind = DeviceKind::GL;
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, error));
    if (!d3d) {
        *error = "no GL device: " + *error;
        return false;
    }
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = kSize;
    parameters.BackBufferHeight = kSize;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    Ref<IDirect3DDevice9> device;
    if (!Check(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &parameters, device.Out()),
               "CreateDevice", error)) {
        return false;
    }
    const char* vertexProfile = D3DXGetVertexShaderProfile(device.Get());
    const char* pixelProfile = D3DXGetPixelShaderProfile(device.Get());
    // Type 0 is vertex and 1 is pixel, the same order as the programs array of a Pass. Each cache
    // must be set under its own number, and before the material is asked for a shader.
    KyPointer<DeviceProgramCache> vertexCache = new DeviceProgramCache(0, vertexProfile);
    KyPointer<DeviceProgramCache> pixelCache = new DeviceProgramCache(1, pixelProfile);
    KyPointer<DemoMaterial> material = new DemoMaterial();
    material->SetProgramCache(vertexCache, 0);
    material->SetProgramCache(pixelCache, 1);

    KyPointer<KyMaterialDescriptor> descriptor =
        new KyMaterialDescriptor(material->GetMaterialDescriptorSize());
    material->GenerateDescriptor(nullptr, nullptr, nullptr, *descriptor);
    // The cast is unchecked: it relies on the material creating RecordingFragmentShader objects.
    // The casts to DeviceProgram below rely in the same way on what the two caches hand out.
    auto* shader =
        static_cast<RecordingFragmentShader*>(material->GetShaderForDescriptor(descriptor));
    if (shader == nullptr || shader->GetPasses().empty()) {
        *error = "the demo material made no shader: " + (!vertexCache->GetLastError().empty()
                                                             ? vertexCache->GetLastError()
                                                             : pixelCache->GetLastError());
        return false;
    }
    const RecordingFragmentShader::Pass& pass = shader->GetPasses()[0];
    auto* vertex = static_cast<DeviceProgram*>(pass.programs[0].Get());
    auto* pixel = static_cast<DeviceProgram*>(pass.programs[1].Get());
    // A slot stays null when no program of that type was set on the pass, and DrawQuad
    // dereferences both.
    if (vertex == nullptr || pixel == nullptr) {
        *error = "the demo shader's pass lacks a program";
        return false;
    }
    struct Shown {
        const char* kind;
        DeviceProgramCache* cache;
        const char* extension;
    };
    for (const Shown& shown :
         {Shown{"vertex", vertexCache, "vs"}, Shown{"pixel", pixelCache, "ps"}}) {
        for (const std::string& key : shown.cache->GetKeys()) {
            // Made anew for each key, so the uniforms printed belong to this program alone.
            KyMaterialResourceArray uniforms{0, 1};
            bool failed = false;
            auto* program = static_cast<DeviceProgram*>(
                shown.cache->FindProgram(key.c_str(), uniforms, failed));
            if (program == nullptr) continue;
            PrintProgram(out, shown.kind, key, *shown.cache, *program, uniforms);
            // The extra extension keeps a vertex and a pixel program with equal keys apart: key
            // 00000001 gives 00000001.vs.hlsl or 00000001.ps.hlsl.
            const std::string path = folder + "/" + key + "." + shown.extension + ".hlsl";
            if (!WriteFile(path, program->GetText().data(), program->GetText().size(), error))
                return false;
        }
    }
    if (!DrawQuad(device.Get(), *vertex, *pixel, error)) return false;
    Ref<IDirect3DSurface9> back;
    Ref<ID3DXBuffer> png;
    // The back buffer is read with no Present after the draw, because presenting may leave its
    // contents undefined.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
    if (!Check(D3DXSaveSurfaceToFileInMemory(png.Out(), D3DXIFF_PNG, back.Get(), nullptr, nullptr),
               "D3DXSaveSurfaceToFileInMemory", error)) {
        return false;
    }
    const std::string path = folder + "/demo.png";
    if (!WriteFile(path, png->GetBufferPointer(), png->GetBufferSize(), error)) return false;
    std::fprintf(out, "%s: the demo quad drawn by these programs (%u x %u)\n", path.c_str(), kSize,
                 kSize);
    return true;
}

}  // namespace shadergen
