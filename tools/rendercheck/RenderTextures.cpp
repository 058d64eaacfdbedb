// fv_rendercheck textures and reset: the scene of textured quads.
#include "tools/rendercheck/RenderTextures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/KyDynamicTexture.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "tools/common/ToolCli.h"
#include "tools/image/ImageWriters.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tov/Math/Random.h"

namespace rendercheck {

using namespace gpu;

namespace {

// DrawTextureScene compares quad centres with this colour exactly, so a picture whose centre had
// this same grey would be reported as missing.
constexpr uint32_t kTexturesBackground = 0x181818;
// Three different channel values, so that swapped channels show as another colour in the exact
// comparison of the copied pixel.
constexpr uint32_t kTargetClear = 0xF08020;  // the render-to-texture's clear
// Smaller than the column spacing of 1.4, which leaves gaps of 0.3 between neighbours. The
// sampling grid scales by the same constant, so meshes and sample points change together.
constexpr float kQuadSize = 1.1f;
constexpr uint32_t kTargetEdge = 64;
// Both frames of the reset check start the random numbers here.
constexpr uint32_t kResetSeed = 1;

// A quad of the grid: its texture, how it is drawn, where.
struct Quad {
    // The position is kept beside the mesh because the pixel of each quad's centre is worked out
    // from it after drawing.
    std::string name;
    KyPointer<KyMesh> mesh;
    float x = 0, y = 0;
};

// A quad facing the camera, wound both ways (no culling mode to match), with
// positions, normals towards the camera and texture coordinates.
KyPointer<KyMesh> MakeQuad(float size) {
    const float h = size / 2;
    // Bottom left, top left, top right, bottom right, at z = 0. The texture coordinates follow the
    // same order with v growing downwards, so the picture's first row lies along the top edge.
    const float positions[] = {-h, -h, 0, -h, h, 0, h, h, 0, h, -h, 0};
    const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float coordinates[] = {0, 1, 0, 0, 1, 0, 1, 1};
    // The first six indices are the two triangles in one winding, the last six the same triangles
    // reversed. Whichever winding the device culls, one pair remains, and the count of 12 below
    // covers both.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    mesh->AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3, 4, access,
                    KyDataStream::USAGE_VERTEX, positions);
    mesh->AddStream(KyFixedString("NORMAL"), 0, KyDataStreamElement::F_FLOAT32_3, 4, access,
                    KyDataStream::USAGE_VERTEX, normals);
    mesh->AddStream(KyFixedString("TEXCOORD"), 0, KyDataStreamElement::F_FLOAT32_2, 4, access,
                    KyDataStream::USAGE_VERTEX, coordinates);
    mesh->AddStream(KyFixedString("INDEX"), 0, KyDataStreamElement::F_UINT16_1, 12, access,
                    KyDataStream::USAGE_INDEX, indices);
    return mesh;
}

KyPointer<KySourceTexture> FileTexture(const std::string& path, bool direct) {
    KyTexture::FormatRequest request;
    // With a single level, a quad drawn smaller after a reset cannot switch to a reduced level,
    // whose blended texels would upset the comparison of the two sizes.
    request.m_eMipMapped = KyTexture::MIPMAP_OFF;
    return KySourceTexture::Create(KyFixedString(path.c_str()), request, direct);
}

// The base map of a quad, drawn as it is (replace) or lit (modulate).
void Texture(KyMesh& mesh, KyTexture* texture, uint32_t applyMode, KyTexture* decal = nullptr) {
    // A new property for each call, so changing one quad's apply mode or decal leaves the others
    // alone. The callers pass 0 for replace and 2 for modulate; without a decal the slot stays
    // unset.
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(texture);
    texturing->SetApplyMode(applyMode);
    if (decal != nullptr)
        texturing->SetDecalMap(
            0, new KyTexturingProperty::Map(decal, 0, KyTexturingProperty::kWrapSWrapT,
                                            KyTexturingProperty::kFilterBilerp));
    mesh.AttachProperty(texturing);
}

}  // namespace

// Everything the quads need between frames is held here, so DrawReset can draw the same objects
// before and after the device changes size. End it through DestroyTextureScene, which also puts
// the former image converter back.
struct TextureScene {
    KyPointer<KyNode> root;
    std::vector<Quad> quads;
    // Six entries in a fixed order: 0 to 2 are the files loaded straight into the device, 3 to 5
    // the same files through the converter. The lit quad takes entry 3, and the direct-load check
    // reads the first three.
    std::vector<KyPointer<KyTexture>> textures;  // the loaded ones, for the report
    std::vector<std::string> textureNames;
    KyPointer<KyRenderedTexture> target;
    // Holds the target's buffer in its slot 0, so binding this group makes the drawing go into the
    // texture.
    KyPointer<KyRenderTargetGroup> targetGroup;
    KyPointer<KyDynamicTexture> dynamic;
    KyPointer<KyMaterial> missing;
    // The full image converter while the scene lives (the render service's
    // choice in the game), and the one it replaced.
    KyPointer<KyImageConverter> converter, formerConverter;
};

// A null scene is accepted, and the caller's pointer is null afterwards, so a second call does
// nothing. The converter is put back before the reset because the pointer to it lives in the
// scene.
void DestroyTextureScene(std::unique_ptr<TextureScene>& scene) {
    if (!scene) return;
    for (Quad& quad : scene->quads) quad.mesh->ApplyMaterialAndActivate(nullptr);
    KyImageConverter::SetImageConverter(scene->formerConverter);
    scene.reset();
}

std::unique_ptr<TextureScene> BuildTextureScene(KyDX9Renderer& renderer, const std::string& folder,
                                                std::vector<std::string>* report,
                                                std::string* error) {
    auto say = [report](const std::string& line) {
        if (report != nullptr) report->push_back(line);
    };
    auto scene = std::make_unique<TextureScene>();
    // The converter in force is remembered before it is replaced; taken after the next call, it
    // would be the new one and the old could not be restored.
    scene->formerConverter = KyImageConverter::GetImageConverter();
    scene->converter = new KyDevImageConverter();
    KyImageConverter::SetImageConverter(scene->converter);
    // ---- The image files, from our own writers.
    const std::string images = folder + "/images";
    const imagegen::Picture picture = imagegen::MakePicture(64, 64, 8);
    const imagegen::Picture decalPicture = imagegen::MakePicture(32, 32, 8, true);
    imagegen::TgaOptions tga;
    // The decal is written with 32 bits a texel, which leaves room for an alpha channel beside the
    // colours.
    tga.depth = 32;
    // The order counts: the loop below loads entries 0 to 2 by index, which makes the DDS quad 2
    // and the converted BMP quad 3, the pair the DXT1 check compares. The decal stays last and is
    // loaded by its own name.
    struct File {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"quad.bmp", imagegen::WriteBmp(picture, 24, false)},
        {"quad.tga", imagegen::WriteTga(picture, imagegen::TgaOptions())},
        {"quad.dds",
         imagegen::WriteDds(picture.Rgba(), 64, 64, imagegen::DdsLayout::Dxt1, 1, false)},
        {"decal.tga", imagegen::WriteTga(decalPicture, tga)},
    };
    std::string reason;
    for (const File& file : files) {
        // The string is built from a begin and an end, so zero bytes inside an image do not cut it
        // short.
        if (!toolcli::WriteFile(images + "/" + file.name,
                                std::string(file.bytes.begin(), file.bytes.end()), &reason)) {
            *error = reason;
            return nullptr;
        }
    }
    // One material serves all quads but the last. It is fetched before the scene is filled, as
    // without it there is nothing to draw them with.
    KyMaterial* fixed = KyDX9Defaults::GetDefaultMaterial(renderer);
    if (fixed == nullptr) {
        *error = "the renderer has no fixed-function default material";
        return nullptr;
    }
    // The preload flag is shared by all source textures, so its value is saved, switched off for
    // the six created in the loop and restored right after it. The textures are then brought to
    // the device by PrecacheTexture at the end.
    const bool preload = KySourceTexture::GetPreload();
    KySourceTexture::SetPreload(false);
    scene->root = new KyNode();
    // The order of the calls fixes the quad indexes: 0 to 5 the files, 6 the render-to-texture, 7
    // the dynamic texture, 8 the lit quad, 9 the missing shader. The returned pointer is a plain
    // one; the scene's list and the parent node keep the mesh alive.
    auto add = [&](const std::string& name, float x, float y, KyNode* parent) -> KyMesh* {
        Quad quad{name, MakeQuad(kQuadSize), x, y};
        quad.mesh->SetTranslate({x, y, 0.0f});
        parent->AttachChild(quad.mesh);
        scene->quads.push_back(quad);
        return quad.mesh;
    };
    // ---- Row one: the files loaded straight into the device; then the
    // render-to-texture and the dynamic texture. Row two: the same files
    // through the image converter, the lit quad and the error shader's.
    const float columns[5] = {-2.8f, -1.4f, 0.0f, 1.4f, 2.8f};
    // Counting down from 1 puts the direct loads first, which the fixed indexes into the textures
    // and quads rely on.
    for (int direct = 1; direct >= 0; --direct) {
        for (int i = 0; i < 3; ++i) {
            const std::string path = images + "/" + files[i].name;
            KyPointer<KySourceTexture> texture = FileTexture(path, direct != 0);
            const std::string name =
                std::string(files[i].name) + (direct ? " (direct)" : " (pixel data)");
            KyMesh* quad = add(name, columns[i], direct ? 1.0f : -1.0f, scene->root);
            Texture(*quad, texture, 0);
            scene->textures.push_back(KyPointer<KyTexture>(texture.Get()));
            scene->textureNames.push_back(name);
        }
    }
    KySourceTexture::SetPreload(preload);
    // A 32-bit colour layout, so a texel takes four bytes, the size DrawTextureScene copies for
    // each one when it fills the dynamic texture.
    KyTexture::FormatRequest opaque{KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_NONE,
                                    KyTexture::MIPMAP_OFF};
    scene->target = KyRenderedTexture::Create(kTargetEdge, kTargetEdge, &renderer, opaque);
    scene->dynamic = KyDynamicTexture::Create(32, 32, &renderer, opaque);
    if (!scene->target || !scene->dynamic) {
        *error = "the render-to-texture or the dynamic texture could not be made";
        return nullptr;
    }
    scene->targetGroup = KyRenderTargetGroup::Create(1, &renderer);
    if (!scene->targetGroup) {
        *error = "no render-target group for the render-to-texture";
        return nullptr;
    }
    scene->targetGroup->AttachBuffer(scene->target->GetBuffer(), 0);
    Texture(*add("render-to-texture", columns[3], 1.0f, scene->root), scene->target, 0);
    Texture(*add("dynamic texture", columns[4], 1.0f, scene->root), scene->dynamic, 0);

    // The lit quad: two point lights on its own node, fog, a decal. The
    // fixed-function pipeline lights the four corners and blends between
    // them: each corner is 0.78 from one light and 1.23 from the other, at a
    // grazing angle, so the middle gets about 0.63 of each light's colour
    // where a light evaluated there would give 0.8, and the quad is darker
    // than the unlit ones.
    KyPointer<KyNode> litNode = new KyNode();
    scene->root->AttachChild(litNode);
    KyMesh* lit = add("two lights, fog and a decal", columns[3], -1.0f, litNode);
    KyPointer<KySourceTexture> decal = FileTexture(images + "/decal.tga", true);
    // Entry 3 is the BMP that went through the converter. Modulate is needed here, as replace
    // would show the texture without the light falling on it.
    Texture(*lit, scene->textures[3], 2, decal);
    KyPointer<KyVertexColorProperty> lighting = new KyVertexColorProperty();
    lighting->SetLightingMode(KyVertexColorProperty::kLightingEAD);
    lit->AttachProperty(lighting);
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    material->SetDiffuseColor({1.0f, 1.0f, 1.0f});
    material->SetAmbientColor({0.2f, 0.2f, 0.2f});
    lit->AttachProperty(material);
    KyPointer<KyFogProperty> fog = new KyFogProperty();
    fog->SetFog(true);
    fog->SetFogColor({0.3f, 0.35f, 0.5f});
    lit->AttachProperty(fog);
    const KyColor lightColours[2] = {{1.0f, 0.35f, 0.25f}, {0.3f, 0.5f, 1.0f}};
    for (int i = 0; i < 2; ++i) {
        KyPointer<KyPointLight> light = new KyPointLight();
        light->SetDiffuseColor(lightColours[i]);
        light->SetAmbientColor({0.1f, 0.1f, 0.1f});
        // A constant term of 1 and no others give 1 / (1 + 0 + 0) = 1 at any distance, so the
        // brightness depends on the angle alone and not on how far a corner is from the light.
        light->SetConstantAttenuation(1.0f);
        light->SetLinearAttenuation(0.0f);
        light->SetQuadraticAttenuation(0.0f);
        // At x = 0.95 and x = 1.85, both 0.6 in front of the quad on the camera's side, which the
        // normals along -z face.
        light->SetTranslate({columns[3] + (i == 0 ? -0.45f : 0.45f), -1.0f, -0.6f});
        litNode->AttachChild(light);
        litNode->AttachEffect(light);
    }
    // A material that names a shader no library makes.
    KyMesh* lost = add("missing shader (error shader)", columns[4], -1.0f, scene->root);
    // The name is meant to have no shader behind it. The quad checks that drawing goes on with the
    // error shader: it must still leave something other than the background at its centre.
    scene->missing = KySingleShaderMaterial::Create(KyFixedString("FVNoSuchShader"), false);

    // Run after the last attachment, so that transforms, properties and effects reach all ten
    // quads before materials are applied and the first frame is drawn.
    scene->root->Update(0.0f);
    scene->root->UpdateProperties();
    scene->root->UpdateEffects();
    for (Quad& quad : scene->quads)
        quad.mesh->ApplyMaterialAndActivate(quad.mesh.Get() == lost ? scene->missing.Get() : fixed);
    // Loading here rather than during the first frame lets the report state size, format and
    // levels. A texture without data of the expected class is passed over in silence; for the
    // direct loads DrawTextureScene turns that into a failure.
    for (size_t i = 0; i < scene->textures.size(); ++i) {
        renderer.PrecacheTexture(scene->textures[i]);
        const auto* data =
            dynamic_cast<const KyDX9TextureData*>(scene->textures[i]->GetRendererData());
        if (data == nullptr) continue;
        say(Format("%s: %ux%u %s, %u level(s)%s", scene->textureNames[i].c_str(), data->GetWidth(),
                   data->GetHeight(), FormatName(KyDX9Formats::ToDevice(data->GetPixelFormat())),
                   data->GetLevels(), data->IsFailed() ? ", FAILED (replacement)" : ""));
    }
    return scene;
}

bool DrawTextureScene(KyDX9Renderer& renderer, TextureScene& scene, const std::string& stem,
                      bool jpeg, TexturesOutcome& outcome, std::vector<std::string>* report,
                      std::string* error) {
    auto say = [report](const std::string& line) {
        if (report != nullptr) report->push_back(line);
    };
    // ---- The dynamic texture's texels: diagonal stripes.
    int32_t pitch = 0;
    // The lock happens before BeginFrame, so a failure here has no open frame to end.
    if (auto* texels = static_cast<uint8_t*>(renderer.LockDynamicTexture(scene.dynamic, pitch))) {
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                // The stripe number is (x + y) / 4, and odd stripes are the light ones: texel (5,
                // 1) gives 6 / 4 = 1, light, and (2, 1) gives 0, dark. Both colours have full
                // alpha.
                const uint32_t stripe = ((x + y) / 4) % 2 != 0 ? 0xFF30D0A0u : 0xFF203060u;
                // Rows are stepped by the pitch the lock returned, not by 32 x 4 bytes, because a
                // device may pad its rows.
                std::memcpy(texels + y * static_cast<uint32_t>(pitch) + x * 4, &stripe, 4);
            }
        renderer.UnLockDynamicTexture(scene.dynamic);
    } else {
        *error = "the dynamic texture could not be locked";
        return false;
    }
    if (!renderer.BeginFrame()) {
        *error = "BeginFrame failed";
        return false;
    }
    // ---- The render-to-texture: a clear of its own colour.
    renderer.SetBackgroundColor(ClearColour(kTargetClear));
    if (!renderer.BeginUsingRenderTargetGroup(scene.targetGroup, KyRenderer::kClearBackBuffer)) {
        renderer.EndFrame();
        *error = "the render-to-texture could not be bound";
        return false;
    }
    // The texture must stop being the render target before the quad that shows it is drawn, as
    // Direct3D 9 does not allow reading a surface that is being rendered to.
    renderer.EndUsingRenderTargetGroup();
    renderer.SetBackgroundColor(ClearColour(kTexturesBackground));
    if (!renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll)) {
        renderer.EndFrame();
        *error = "the default render-target group could not be bound";
        return false;
    }
    const uint32_t width = renderer.GetPresentParameters().BackBufferWidth;
    const uint32_t height = renderer.GetPresentParameters().BackBufferHeight;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    KyFrustum frustum;
    // Half a unit up and down at distance 1 makes 2 units at the quads' distance of 4, so the view
    // there is 4 high and 4 x aspect wide. The pixel formulas below are built on these two
    // numbers.
    frustum.Set(-0.5f * aspect, 0.5f * aspect, 0.5f, -0.5f, 1.0f, 100.0f, false);
    renderer.SetCameraData({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f},
                           {1.0f, 0.0f, 0.0f}, frustum, KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    uint32_t lightsOn = 0;
    for (Quad& quad : scene.quads) {
        renderer.RenderMesh(quad.mesh);
        // The count is taken right after a quad that has effects was drawn, while its lights are
        // still set; if several quads had effects, the last one's count would be reported.
        if (quad.mesh->GetEffectState() != nullptr && renderer.GetLightManager() != nullptr) {
            lightsOn = renderer.GetLightManager()->GetActiveLightCount();
        }
    }
    renderer.EndUsingRenderTargetGroup();
    say(Format("lights on the device for the lit quad: %u", lightsOn));
    // ---- The render-to-texture copied into the top left corner.
    KyPixelRect whole{0, kTargetEdge, 0, kTargetEdge};
    // Copied after the default group has ended but inside the frame, so it lies on top of the
    // finished quads and appears in the picture read below. It covers pixels 8 to 71 both ways,
    // whatever the back buffer's size.
    const bool copied =
        renderer.FastCopy(scene.target->GetBuffer(), renderer.GetDefaultBackBuffer(), &whole, 8, 8);
    renderer.EndFrame();

    BackBuffer picture;
    // Both the read and the screenshots come before DisplayFrame, while the back buffer surely
    // holds this frame. Their results are judged after it, so the frame is completed on failure
    // too.
    const bool read = ReadBackBuffer(renderer, picture, error);
    const bool saved = renderer.SaveScreenShot((stem + ".png").c_str(), 1) &&
                       (!jpeg || renderer.SaveScreenShot((stem + ".jpg").c_str(), 2));
    renderer.DisplayFrame();
    if (!read) return false;
    if (!saved) {
        *error = "SaveScreenShot could not write " + stem + (jpeg ? ".png and .jpg" : ".png");
        return false;
    }
    // ---- Each quad's centre in the picture.
    outcome = TexturesOutcome();
    std::vector<uint32_t> centres;
    outcome.quads = static_cast<uint32_t>(scene.quads.size());
    for (const Quad& quad : scene.quads) {
        // The camera's view turned into pixels. At 1280 x 720 the view is 7.11 units wide, so quad
        // 0 at (-2.8, 1) lies near (0.106 x 1280, 0.25 x 720), about (136, 180). Rows grow
        // downwards, hence the minus for y.
        const int32_t px =
            static_cast<int32_t>((0.5f + quad.x / (4.0f * aspect)) * static_cast<float>(width));
        const int32_t py =
            static_cast<int32_t>((0.5f - quad.y / 4.0f) * static_cast<float>(height));
        const uint32_t pixel = picture.At(px, py);
        centres.push_back(pixel);
        const bool drawn = pixel != kTexturesBackground && pixel != 0xFFFFFFFF;
        outcome.quadsDrawn += drawn ? 1 : 0;
        say(Format("%-32s centre (%d, %d): 0x%06X%s", quad.name.c_str(), px, py, pixel,
                   drawn ? "" : "  MISSING"));
    }
    // Quads 3 and 2: the BMP (through the converter; the copied block may
    // cover quad 0 on small targets) and the DXT1 DDS of the same picture.
    auto near = [](uint32_t a, uint32_t b) {
        // The channels are compared one by one with a tolerance of 8 in 255: 0x80 and 0x88 pass,
        // 0x80 and 0x89 do not. Masking before subtracting keeps a difference in one channel from
        // spilling into another.
        for (int shift : {0, 8, 16}) {
            const int d =
                static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > 8 || d < -8) return false;
        }
        return true;
    };
    // DXT1 stores its block colours with 5, 6 and 5 bits, so exact equality with the BMP cannot be
    // asked for; one step of a 5-bit channel is about 8 in 255.
    outcome.dxt1Texel = centres.size() > 3 && near(centres[3], centres[2]);
    say(Format("DXT1 texel 0x%06X against the BMP's 0x%06X: %s",
               centres.size() > 3 ? centres[2] : 0, centres.size() > 3 ? centres[3] : 0,
               outcome.dxt1Texel ? "the same colour" : "DIFFERENT"));
    // The middle of the copied block, pixel (40, 40). A plain clear passes through no filter or
    // compression, so here the colour must match exactly.
    const uint32_t copyPixel = picture.At(8 + kTargetEdge / 2, 8 + kTargetEdge / 2);
    outcome.fastCopyShown = copied && copyPixel == kTargetClear;
    say(Format("FastCopy of the render-to-texture at (8, 8): %s, pixel 0x%06X (its clear 0x%06X)",
               copied ? "copied" : "FAILED", copyPixel, kTargetClear));
    // ---- The grid of points each quad is compared at. A point sits 0.3
    // of the way into one of eight cells a side: inside one texel cell of
    // the 8 x 8 pictures and one stripe of the dynamic texture, so bilinear
    // filtering at another size still reads that cell alone (the quad's
    // centre is a corner of four cells and reads a mix of them that
    // depends on the size).
    const int32_t copyEnd = 8 + static_cast<int32_t>(kTargetEdge);
    for (const Quad& quad : scene.quads) {
        outcome.quadNames.push_back(quad.name);
        std::vector<uint32_t> samples;
        for (uint32_t row = 0; row < kSamplesPerSide; ++row)
            for (uint32_t column = 0; column < kSamplesPerSide; ++column) {
                // Column 2 with eight cells a side gives 2.3 / 8 = 0.2875 of the way across. v
                // grows downwards and y upwards, so the sign is turned for y below.
                const float u = (static_cast<float>(column) + 0.3f) / kSamplesPerSide;
                const float v = (static_cast<float>(row) + 0.3f) / kSamplesPerSide;
                const float x = quad.x + (u - 0.5f) * kQuadSize;
                const float y = quad.y + (0.5f - v) * kQuadSize;
                const auto px =
                    static_cast<int32_t>((0.5f + x / (4.0f * aspect)) * static_cast<float>(width));
                const auto py =
                    static_cast<int32_t>((0.5f - y / 4.0f) * static_cast<float>(height));
                // The copied block keeps its size in pixels, so it covers
                // more of a quad on a smaller back buffer.
                const bool covered = px < copyEnd + 1 && py < copyEnd + 1;
                // Hidden points keep their place in the list, so equal positions in two pictures
                // stay comparable. At 640 x 360 quad 0's first point falls near (22, 44), under
                // the block, and is marked; at 1280 x 720 it falls near (44, 88), below it, and is
                // read. The extra pixel is a margin at the block's edge.
                samples.push_back(covered ? kNotCompared : picture.At(px, py));
            }
        outcome.samples.push_back(std::move(samples));
    }
    // Starts true and can only be turned false, by a direct load with no data of the renderer's
    // class or with the failed mark that stands for a replacement image. Such a quad is still
    // drawn, so the centre test alone would not notice.
    outcome.directLoads = true;
    for (size_t i = 0; i < 3 && i < scene.textures.size(); ++i) {
        const auto* data =
            dynamic_cast<const KyDX9TextureData*>(scene.textures[i]->GetRendererData());
        outcome.directLoads = outcome.directLoads && data != nullptr && !data->IsFailed();
    }
    // The outcome is complete by now, so a caller can still look at the counts and samples after a
    // failure.
    if (outcome.quadsDrawn != outcome.quads || !outcome.fastCopyShown || !outcome.directLoads ||
        !outcome.dxt1Texel) {
        *error = "the picture lacks a quad, the copied render-to-texture or a loaded file";
        return false;
    }
    return true;
}

bool DrawTextures(KyDX9Renderer& renderer, const std::string& folder, TexturesOutcome& outcome,
                  std::vector<std::string>* report, std::string* error) {
    std::unique_ptr<TextureScene> scene = BuildTextureScene(renderer, folder, report, error);
    if (!scene) return false;
    const bool drawn =
        DrawTextureScene(renderer, *scene, folder + "/textures", true, outcome, report, error);
    // Runs whether or not the drawing succeeded, because the image converter has to be put back in
    // either case.
    DestroyTextureScene(scene);
    return drawn;
}

bool DrawReset(KyDX9Renderer& renderer, const std::string& folder, uint32_t width, uint32_t height,
               std::vector<std::string>* report, std::string* error) {
    // Built once and drawn twice: the point is that these same textures, targets and lights still
    // work after the device is recreated. Rebuilding the scene in between would hide a resource
    // that was lost.
    std::unique_ptr<TextureScene> scene = BuildTextureScene(renderer, folder, report, error);
    if (!scene) return false;
    TexturesOutcome outcome;
    auto stem = [&](uint32_t w, uint32_t h) {
        return folder + "/reset-" + std::to_string(w) + "x" + std::to_string(h);
    };
    const D3DPRESENT_PARAMETERS& before = renderer.GetPresentParameters();
    // Copied as numbers because "before" is a reference into the renderer, which may show the new
    // size once Recreate2 has run.
    const uint32_t w0 = before.BackBufferWidth, h0 = before.BackBufferHeight;
    tov::SRand(kResetSeed);
    bool ok = DrawTextureScene(renderer, *scene, stem(w0, h0), false, outcome, report, error);
    // A copy is needed, since the second drawing overwrites the outcome.
    const TexturesOutcome first = outcome;
    if (ok) {
        const KyDX9CreationParameters& s = renderer.GetCreationParameters();
        // Size aside, the renderer's own creation parameters are passed back, so a difference in
        // the pictures can be put down to the reset and not to another format or multisample
        // setting.
        const uint32_t answer = renderer.Recreate2(
            width, height, s.m_uiFlags, win32::kNoWindow, s.m_uiFrameBufferFormat,
            s.m_uiDepthStencilFormat, s.m_uiPresentationInterval, s.m_uiSwapEffect,
            s.m_uiMultisample, s.m_uiBackBufferCount, s.m_uiRefreshRate);
        const D3DPRESENT_PARAMETERS& after = renderer.GetPresentParameters();
        if (report != nullptr)
            report->push_back(Format("Recreate2 %ux%u -> %u: back buffer %ux%u, resets %u", width,
                                     height, answer, after.BackBufferWidth, after.BackBufferHeight,
                                     renderer.GetResetCount()));
        // Both are required: the answer that the change was applied, and a back buffer that really
        // has the size asked for.
        if (answer != KyDX9Renderer::kRecreateApplied || after.BackBufferWidth != width ||
            after.BackBufferHeight != height) {
            *error = "Recreate2 did not put the new size in force";
            ok = false;
        }
    }
    // The same seed as before the first frame, so anything that draws random numbers while
    // rendering gets the same sequence both times.
    tov::SRand(kResetSeed);
    if (ok)
        ok = DrawTextureScene(renderer, *scene, stem(width, height), false, outcome, report, error);
    // Before the early return, so the former converter is back and the materials are released even
    // when a drawing or the reset failed.
    DestroyTextureScene(scene);
    if (!ok) return false;
    const std::vector<std::string> differences = CompareSamples(first, outcome);
    if (report != nullptr) {
        if (differences.empty())
            report->push_back(Format(
                "after Recreate2 every quad shows the colours it had before (%u points each)",
                kSamplesPerSide * kSamplesPerSide));
        for (const std::string& line : differences) report->push_back(line);
    }
    // The verdict rests on the list itself, not on the report, so a caller that passes no report
    // gets the same result.
    if (!differences.empty()) {
        *error = "the scene draws in other colours after Recreate2 (" +
                 std::to_string(differences.size()) + " quad(s) differ)";
        return false;
    }
    return true;
}

// One line for each quad that differs, and an empty list when the pictures agree. Points are
// matched by quad and grid position, not by pixel, which is what makes pictures of two sizes
// comparable.
std::vector<std::string> CompareSamples(const TexturesOutcome& before,
                                        const TexturesOutcome& after) {
    std::vector<std::string> lines;
    // Vertex lighting and fog are interpolated per pixel, so the same point
    // may move by a step or two between sizes; a lost state moves far more.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            const int d =
                static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > 8 || d < -8) return false;
        }
        return true;
    };
    const size_t quads = std::min(before.samples.size(), after.samples.size());
    // A different number of quads is a difference in itself; those present in both are still
    // compared below.
    if (before.samples.size() != after.samples.size())
        lines.push_back(Format("the pictures hold %zu and %zu quads", before.samples.size(),
                               after.samples.size()));
    for (size_t q = 0; q < quads; ++q) {
        const std::vector<uint32_t>& a = before.samples[q];
        const std::vector<uint32_t>& b = after.samples[q];
        uint32_t differing = 0;
        size_t firstAt = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            // A point hidden by the copied block in either picture is skipped, because its colour
            // is unknown there.
            if (a[i] == kNotCompared || b[i] == kNotCompared || near(a[i], b[i])) continue;
            // The position is stored at the first difference only, as the counter is still 0 then.
            if (differing++ == 0) firstAt = i;
        }
        if (differing == 0) continue;
        const std::string name =
            q < before.quadNames.size() ? before.quadNames[q] : std::to_string(q);
        // The index is split back into the grid: with eight points a side, 19 is row 2, column 3.
        // The total printed is the size of the whole grid, including points that were skipped.
        lines.push_back(
            Format("%s: %u of %zu points in other colours, the first (row %zu, column %zu) 0x%06X "
                   "before and 0x%06X after",
                   name.c_str(), differing, a.size(), firstAt / kSamplesPerSide,
                   firstAt % kSamplesPerSide, a[firstAt], b[firstAt]));
    }
    return lines;
}

}  // namespace rendercheck
