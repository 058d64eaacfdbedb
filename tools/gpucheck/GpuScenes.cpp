// The scenes of fv_gpucheck.
#include "tools/gpucheck/GpuScenes.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/ImageFiles.h"
#include "tools/common/ToolCli.h"

namespace gpucheck {
namespace {

using namespace gpu;

// Draws small test pictures through the Direct3D 9 interface and saves each as a PNG. RunScenes
// walks the table returned by Scenes: it calls an entry's draw function, encodes the back buffer,
// writes the file and only then presents. Each scene clears the target itself, so none depends on
// the pixels of the one before. They do share one device, so shaders, textures, fog, the light and
// the render target are taken off again before a scene returns. Check turns a failed HRESULT into
// a message naming the call, and the scenes pass the resulting false up to RunScenes.
bool Check(HRESULT result, const char* call, std::string* error) {
    if (SUCCEEDED(result)) return true;
    *error = std::string(call) + " failed: " + ResultName(result);
    return false;
}

// The back buffer may have any size, so scenes ask the device for its measurements instead of
// assuming 320 x 240.
D3DVIEWPORT9 Viewport(IDirect3DDevice9* device) {
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    return viewport;
}

// A left-handed perspective projection, as the renderer builds them.
D3DMATRIX Perspective(float fieldOfView, float aspect, float nearPlane, float farPlane) {
    // Laid out for row vectors: m[2][3] = 1 copies the view depth into w, and the third column
    // maps the near plane to 0 and the far plane to 1 after the division by w. With planes 0.5 and
    // 50, m[2][2] is about 1.0101 and m[3][2] about -0.505: depth 0.5 gives 0, and depth 50 gives
    // 50 / 50 = 1.
    D3DMATRIX m;
    const float y = 1.0f / std::tan(fieldOfView / 2);
    m.m[0][0] = y / aspect;
    m.m[1][1] = y;
    m.m[2][2] = farPlane / (farPlane - nearPlane);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
    return m;
}

// An 8 x 8 texture of four coloured quarters with a white border.
Ref<IDirect3DTexture9> QuarterTexture(IDirect3DDevice9* device) {
    Ref<IDirect3DTexture9> texture;
    if (FAILED(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()))) return texture;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return {};
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            static const D3DCOLOR kQuarters[4] = {0xFFE04030, 0xFF30C050, 0xFF3060E0, 0xFFE0C030};
            // The integer divisions pick the quarter: x = 5, y = 2 gives 0 * 2 + 1, the second
            // colour. The white ring then covers one row and one column of each 4 x 4 quarter,
            // leaving 3 x 3 coloured texels.
            D3DCOLOR colour = kQuarters[(y / 4) * 2 + x / 4];
            if (x == 0 || y == 0 || x == 7 || y == 7) colour = 0xFFFFFFFF;
            // Rows are stepped by Pitch, not by 8 * 4 bytes, because a locked texture may have
            // padding after each row.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        }
    }
    texture->UnlockRect(0);
    return texture;
}

bool ClearScene(IDirect3DDevice9* device, std::string* error) {
    return Check(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF2060A0, 1.0f, 0), "Clear", error);
}

bool TriangleScene(IDirect3DDevice9* device, std::string* error) {
    const char* vertexSource =
        "float4x4 Transform;\n"
        "struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; };\n"
        "Out main(float3 p : POSITION, float2 uv : TEXCOORD0, float4 colour : COLOR0) {\n"
        "  Out o; o.position = mul(float4(p, 1), Transform); o.uv = uv; o.colour = colour; return o; }\n";
    const char* pixelSource =
        "sampler2D Base;\n"
        "float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR { return tex2D(Base, uv) * colour; }\n";
    Ref<ID3DXBuffer> vertexCode, pixelCode, errors;
    Ref<ID3DXConstantTable> table;
    // Only the vertex program asks for a constant table, as it has a matrix to set by name. The
    // pixel program's one input besides the interpolated values is its sampler, which reads the
    // texture bound to stage 0.
    if (FAILED(D3DXCompileShader(vertexSource, 0, nullptr, nullptr, "main", "vs_2_0", 0, vertexCode.Out(),
                                 errors.Out(), table.Out())) ||
        FAILED(D3DXCompileShader(pixelSource, 0, nullptr, nullptr, "main", "ps_2_0", 0, pixelCode.Out(),
                                 errors.Out(), nullptr))) {
        *error = std::string("HLSL: ") + static_cast<const char*>(errors->GetBufferPointer());
        return false;
    }
    Ref<IDirect3DVertexShader9> vertex;
    Ref<IDirect3DPixelShader9> pixel;
    if (!Check(device->CreateVertexShader(static_cast<const DWORD*>(vertexCode->GetBufferPointer()), vertex.Out()),
               "CreateVertexShader", error) ||
        !Check(device->CreatePixelShader(static_cast<const DWORD*>(pixelCode->GetBufferPointer()), pixel.Out()),
               "CreatePixelShader", error)) {
        return false;
    }
    const D3DVIEWPORT9 viewport = Viewport(device);
    D3DMATRIX transform = IdentityMatrix();
    // Scaling x by height / width keeps the triangle's proportions on a wide target: at 320 x 240
    // the factor is 0.75, so x = 0.8 lands at 0.6. The other axes and w pass through unchanged,
    // which is why the vertices are given in clip space with a depth of 0.5.
    transform.m[0][0] = static_cast<float>(viewport.Height) / static_cast<float>(viewport.Width);
    table->SetMatrix(device, "Transform", &transform);
    Ref<IDirect3DTexture9> texture = QuarterTexture(device);
    device->SetTexture(0, texture.Get());
    device->SetVertexShader(vertex.Get());
    device->SetPixelShader(pixel.Get());
    struct Vertex {
        float x, y, z, u, v;
        D3DCOLOR colour;
    };
    // The corners run clockwise on the screen, which the default cull mode keeps. The last
    // corner's colour lowers red and green to about half, so the texture turns bluish towards the
    // lower right.
    const Vertex triangle[3] = {{-0.8f, -0.7f, 0.5f, 0, 1, 0xFFFFFFFF},
                                {0.0f, 0.8f, 0.5f, 0.5f, 0, 0xFFFFFFFF},
                                {0.8f, -0.7f, 0.5f, 1, 1, 0xFF8080FF}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The FVF's order differs from the struct's: a declaration says it.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    device->CreateVertexDeclaration(elements, declaration.Out());
    device->SetVertexDeclaration(declaration.Get());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
    device->BeginScene();
    const bool ok = Check(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), "DrawPrimitiveUP", error);
    device->EndScene();
    // The later scenes use the fixed-function pipeline or ready-transformed vertices, and a
    // program left bound would take over their drawing. Unbinding also comes before the local Refs
    // give up their references.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    return ok;
}

bool FogScene(IDirect3DDevice9* device, std::string* error) {
    const D3DVIEWPORT9 viewport = Viewport(device);
    D3DMATRIX projection = Perspective(1.0f, static_cast<float>(viewport.Width) / viewport.Height, 0.5f, 50.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.95f, 0.8f, 1};
    // The quads face the viewer with normal (0, 0, -1), so they all get the same diffuse share: 1
    // / length(0.4, -0.5, 1), about 0.84. Differences in shade between them therefore come from
    // the fog alone.
    light.Direction = {0.4f, -0.5f, 1.0f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    D3DMATERIAL9 material;
    material.Diffuse = {0.9f, 0.3f, 0.2f, 1};
    material.Ambient = {0.9f, 0.3f, 0.2f, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Render states are 32-bit integers, so the fog distances travel as the bit patterns of
    // floats; a plain conversion to an integer would set a wildly different distance.
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(2.0f));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(14.0f));
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFB0C0D0);
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // The background is the fog colour, so a fully fogged quad disappears into it instead of
    // standing out as a flat shape.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFB0C0D0, 1.0f, 0);
    device->BeginScene();
    bool ok = true;
    // A row of quads walking away into the fog.
    for (int i = 0; i < 6 && ok; ++i) {
        // Depth runs from 2.5 to 15 in steps of 2.5. Linear fog keeps (14 - z) / 12 of the lit
        // colour: about 0.96 for the first quad, 0.75 for the second, and nothing for the sixth,
        // which lies beyond the fog's end. The sideways shift of 0.5 keeps the nearer quads from
        // hiding the farther ones entirely.
        const float z = 2.5f + 2.5f * i, x = -1.1f + 0.5f * i;
        const Vertex quad[4] = {{x - 0.5f, 0.5f, z, 0, 0, -1}, {x + 0.5f, 0.5f, z, 0, 0, -1},
                                {x - 0.5f, -0.5f, z, 0, 0, -1}, {x + 0.5f, -0.5f, z, 0, 0, -1}};
        ok = Check(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), "DrawPrimitiveUP", error);
    }
    // A failed draw ends the loop but not the function, so the scene is still closed and the fog
    // and light are still switched off.
    device->EndScene();
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->LightEnable(0, FALSE);
    return ok;
}

bool RenderTextureScene(IDirect3DDevice9* device, std::string* error) {
    Ref<IDirect3DTexture9> target;
    if (!Check(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.Out()),
               "CreateTexture", error)) {
        return false;
    }
    Ref<IDirect3DSurface9> surface, back, depth;
    // The current target and depth surface are fetched and held before either is replaced, because
    // they must be put back below.
    target->GetSurfaceLevel(0, surface.Out());
    device->GetRenderTarget(0, back.Out());
    device->GetDepthStencilSurface(depth.Out());
    device->SetRenderTarget(0, surface.Get());
    // Direct3D 9 wants a depth surface at least as large as the render target, and a small back
    // buffer's may be less than 64 high. With none bound, the clear below must name the colour
    // target only.
    device->SetDepthStencilSurface(nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101040, 1.0f, 0);
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    // A colour-blended triangle, its corner at the top left of the texture.
    const ScreenVertex triangle[3] = {{4, 4, 0.5f, 1, 0xFFFF0000}, {60, 16, 0.5f, 1, 0xFF00FF00},
                                      {16, 60, 0.5f, 1, 0xFF0000FF}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->BeginScene();
    // The result is kept rather than returned at once: the back buffer and its depth surface have
    // to be bound again even when the draw failed, or RunScenes' later scenes would draw into this
    // texture.
    bool ok = Check(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), "DrawPrimitiveUP",
                    error);
    device->EndScene();
    device->SetRenderTarget(0, back.Get());
    device->SetDepthStencilSurface(depth.Get());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The texture stretched over the left half, and again small at the right.
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // For a 320 x 240 back buffer the left copy covers (0, 0) to (160, 240) and the right one
    // (200, 60) to (280, 180). The linear filter smooths the first, while the point filter keeps
    // the second's texels hard.
    const RECT left{0, 0, static_cast<int32_t>(desc.Width / 2), static_cast<int32_t>(desc.Height)};
    const RECT right{static_cast<int32_t>(desc.Width * 5 / 8), static_cast<int32_t>(desc.Height / 4),
                     static_cast<int32_t>(desc.Width * 7 / 8), static_cast<int32_t>(desc.Height * 3 / 4)};
    ok = ok && Check(device->StretchRect(surface.Get(), nullptr, back.Get(), &left, D3DTEXF_LINEAR), "StretchRect", error);
    ok = ok && Check(device->StretchRect(surface.Get(), nullptr, back.Get(), &right, D3DTEXF_POINT), "StretchRect", error);
    return ok;
}

bool CompressedScene(IDirect3DDevice9* device, std::string* error) {
    // A 16 x 16 DXT1 image: each block a two-colour gradient of its own.
    ImageData image;
    image.format = D3DFMT_DXT1;
    image.width = image.height = 16;
    std::vector<uint8_t> blocks;
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            // Both endpoints are packed as 5 bits red, 6 green and 5 blue. The steps stay inside
            // those fields for indices 0 to 3: red falls from 31 to 7, and green rises from 0 to
            // 60.
            const uint16_t c0 = static_cast<uint16_t>((31 - bx * 8) << 11 | (by * 20) << 5 | 31);
            const uint16_t c1 = static_cast<uint16_t>((bx * 8) << 11 | (63 - by * 20) << 5 | (by * 8));
            // DXT1 reads a block as four opaque colours only if the first endpoint is the larger
            // number; otherwise index 3 means transparent black. The swap is really needed: at bx
            // = 2 the reds are 15 and 16, so c1 goes first. The reds differ in every column, so
            // the endpoints are never equal.
            const uint16_t first = std::max(c0, c1), second = std::min(c0, c1);
            // A block is 8 bytes: two little-endian endpoints, then one byte of 2-bit indices per
            // row. 0x00, 0x55, 0xAA and 0xFF set a whole row to index 0, 1, 2 and 3, giving the
            // first colour, the second, and the mixes one third and two thirds of the way from
            // first to second.
            blocks.insert(blocks.end(), {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                                         static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8),
                                         0x00, 0x55, 0xAA, 0xFF});
        }
    }
    image.images.push_back(blocks);
    std::vector<uint8_t> file;
    Ref<IDirect3DTexture9> texture;
    if (!EncodeImageFile(image, D3DXIFF_DDS, &file) ||
        !Check(D3DXCreateTextureFromFileInMemory(device, file.data(), static_cast<UINT>(file.size()), texture.Out()),
               "D3DXCreateTextureFromFileInMemory", error)) {
        return false;
    }
    const D3DVIEWPORT9 viewport = Viewport(device);
    const float side = static_cast<float>(std::min(viewport.Width, viewport.Height)) * 0.8f;
    // Direct3D 9 puts pixel centres on whole coordinates, so the quad is moved by half a pixel to
    // line texels up with pixels. At 320 x 240 the side is 192 and the corner (63.5, 23.5), which
    // makes each texel exactly 12 pixels wide.
    const float left = (viewport.Width - side) / 2 - 0.5f, top = (viewport.Height - side) / 2 - 0.5f;
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const Vertex quad[4] = {{left, top, 0.5f, 1, 0, 0}, {left + side, top, 0.5f, 1, 1, 0},
                            {left, top + side, 0.5f, 1, 0, 1}, {left + side, top + side, 0.5f, 1, 1, 1}};
    device->SetTexture(0, texture.Get());
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF303030, 1.0f, 0);
    device->BeginScene();
    const bool ok = Check(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), "DrawPrimitiveUP", error);
    device->EndScene();
    device->SetTexture(0, nullptr);
    return ok;
}

}  // namespace

const std::vector<Scene>& Scenes() {
    // The table is built on the first call and lives until the program ends, so callers may keep
    // the reference. Its order is the drawing order, and each name becomes a file name, so names
    // must be unique and fit for a path.
    static const std::vector<Scene> kScenes = {
        {"clear", "the back buffer cleared to one colour", ClearScene},
        {"triangle", "a textured triangle through an HLSL vertex and pixel program", TriangleScene},
        {"lit-fog", "lit quads walking away into linear fog (fixed-function pipeline)", FogScene},
        {"render-to-texture", "a triangle drawn into a texture, stretched onto the back buffer", RenderTextureScene},
        {"dxt", "a DXT1-compressed texture from a DDS file", CompressedScene},
    };
    return kScenes;
}

bool RunScenes(IDirect3DDevice9* device, const std::string& folder, void (*shown)(const Scene& scene),
               std::string* error) {
    std::error_code code;
    // The error code overload keeps a folder that cannot be made from throwing; the trouble then
    // surfaces when the first picture is written there.
    std::filesystem::create_directories(folder, code);
    for (const Scene& scene : Scenes()) {
        if (!scene.draw(device, error)) {
            *error = std::string(scene.name) + ": " + *error;
            return false;
        }
        Ref<IDirect3DSurface9> back;
        Ref<ID3DXBuffer> png;
        // The picture is read before Present, since a swap may leave the back buffer's contents
        // undefined.
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
        if (!Check(D3DXSaveSurfaceToFileInMemory(png.Out(), D3DXIFF_PNG, back.Get(), nullptr, nullptr),
                   "D3DXSaveSurfaceToFileInMemory", error)) {
            return false;
        }
        // Whole or not at all: a full disk fails the run, naming the file.
        const std::string path = folder + "/" + scene.name + ".png";
        std::string reason;
        if (!toolcli::WriteFile(path, png->GetBufferPointer(), png->GetBufferSize(), &reason)) {
            *error = path + ": " + reason;
            return false;
        }
        device->Present(nullptr, nullptr, 0, nullptr);
        // The callback is optional and runs once the file is written and the picture presented, so
        // waiting in it cannot delay or alter that scene's PNG.
        if (shown) shown(scene);
    }
    return true;
}

}  // namespace gpucheck
