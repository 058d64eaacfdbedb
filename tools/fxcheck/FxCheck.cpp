// fv_fxcheck's scenes: the textures, the board at four fades and the two
// trails, drawn and read back.
#include "tools/fxcheck/FxCheck.h"
#include "tools/fxcheck/FxCheckScenes.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/effects/Background.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "game/presentation/effects/TrailEffect.h"
#include "game/presentation/texts/WorldTextManager.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/image/ImageWriters.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderSession.h"
#include "tov/Assets/AssetLocatorDefaults.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace fxcheck {

// ---- Drawing.

bool Draw(KyDX9Renderer& renderer, const Camera& camera, const std::vector<KyMesh*>& meshes, BackBuffer& picture,
          std::string* error) {
    // The width follows the back buffer's shape, so a square in the scene stays square in the
    // picture at any output size.
    const float aspect = static_cast<float>(renderer.GetPresentParameters().BackBufferWidth) /
                         static_cast<float>(renderer.GetPresentParameters().BackBufferHeight);
    renderer.SetBackgroundColor(KyColorA{0.03f, 0.03f, 0.05f, 1.0f});
    if (!renderer.BeginFrame() || !renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll)) {
        // BeginFrame may have succeeded when the render target group did not, so the frame is
        // ended before giving up.
        renderer.EndFrame();
        *error = "the frame could not begin";
        return false;
    }
    KyFrustum frustum;
    // The near plane is at 1, so halfHeight is half the visible height at distance 1 and grows
    // with distance. A value of 0.3 shows 12 units above and below the centre at distance 40.
    const float h = camera.halfHeight;
    frustum.Set(-h * aspect, h * aspect, h, -h, 1.0f, 1000.0f, false);
    renderer.SetCameraData(camera.eye, camera.direction, camera.up, camera.right, frustum,
                           KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    // Meshes are drawn in the order of the vector, which matters to callers whose translucent
    // layers blend over earlier ones. Null entries and culled meshes are passed over.
    for (KyMesh* mesh : meshes)
        if (mesh != nullptr && !mesh->GetAppCulled()) renderer.RenderMesh(mesh);
    renderer.EndUsingRenderTargetGroup();
    renderer.EndFrame();
    // The picture is read before DisplayFrame, because Direct3D 9 need not keep the back buffer's
    // contents once it has been presented. The frame is still presented when the read fails, and
    // the read's result is what the caller gets.
    const bool read = rendercheck::ReadBackBuffer(renderer, picture, error);
    renderer.DisplayFrame();
    return read;
}

uint32_t Differing(const BackBuffer& a, const BackBuffer& b) {
    uint32_t count = 0;
    // Whole 32-bit pixels are compared, so a change in any one channel counts once. If the sizes
    // differ, the pixels beyond the shorter picture are left out.
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return count;
}

// The mean colour of the pixels brighter than the background, and how many.
void Ink(const BackBuffer& picture, uint32_t& count, float (&mean)[3]) {
    count = 0;
    double sum[3] = {0, 0, 0};
    for (uint32_t pixel : picture.pixels) {
        const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        // The limit is a channel sum of 144. The clear colour comes to about 8 + 8 + 13 = 29 and
        // falls well below it; a pixel of 100, 30, 20 sums to 150 and counts, while 50, 50, 40
        // sums to 140 and does not.
        if (r + g + b < 3 * 0x30) continue;
        ++count;
        sum[0] += r, sum[1] += g, sum[2] += b;
    }
    // The sums are of bytes, so dividing by the count and by 255 gives 0..1. With no bright pixel
    // the mean is set to zero instead of dividing by zero.
    for (int c = 0; c < 3; ++c) mean[c] = count != 0 ? static_cast<float>(sum[c] / count / 255.0) : 0.0f;
}

namespace {

using rendercheck::BackBuffer;
using rendercheck::Format;

// ---- Textures of our own, as 32-bit TGA files.

struct Texture {
    // The name must match, character for character, the one DrawBoard or DrawTrail passes on,
    // since it becomes the key under which the path is looked up.
    const char* asset;  // what the board or trail asks the locator for
    const char* file;
    uint32_t width, height;
    // R, G, B, A of texel (x, y) with u, v in 0..1.
    void (*texel)(float u, float v, uint8_t (&rgba)[4]);
};

uint8_t Byte(float value) {
    // Clamping comes before rounding, so the texel formulas may run outside 0..1. For example 0.55
    // gives 140, -0.3 gives 0 and 1.2 gives 255.
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

const Texture kTextures[] = {
    {"urn:fx:backdrop", "backdrop.tga", 64, 64,
     [](float u, float v, uint8_t (&c)[4]) {
         // The picture is a checkerboard of 8 by 8 cells, each 8 texels wide. At u = 0.3, v = 0.1
         // the cell numbers are 2 and 0, their sum is even and the lighter colour is taken.
         const bool cell = (int(u * 8) + int(v * 8)) % 2 == 0;
         c[0] = Byte(cell ? 0.16f : 0.10f), c[1] = Byte(cell ? 0.12f : 0.08f), c[2] = Byte(0.20f);
         c[3] = Byte(0.55f);  // the sky shows through
     }},
    {"urn:fx:lines", "lines.tga", 16, 64,
     [](float u, float, uint8_t (&c)[4]) {
         c[0] = c[1] = c[2] = 255;
         // Opacity is highest along the middle of the line and drops to about half at both sides:
         // the first of 16 texels has u = 0.031 and alpha 0.53.
         c[3] = Byte(1.0f - std::fabs(u - 0.5f));
     }},
    {"urn:fx:lines2", "lines2.tga", 16, 16,
     [](float, float v, uint8_t (&c)[4]) {
         // Four bands of 4 rows alternate between 0.7 grey and white, starting with the grey one.
         c[0] = c[1] = c[2] = Byte(int(v * 4) % 2 ? 1.0f : 0.7f);
         c[3] = 255;
     }},
    {"urn:fx:sky", "sky.tga", 64, 64,
     [](float, float v, uint8_t (&c)[4]) {
         // Red and green rise with v while blue stays put, so the sky goes from a deep blue to a
         // paler one. It is opaque, being the layer the others blend over.
         c[0] = Byte(0.25f + 0.3f * v), c[1] = Byte(0.45f + 0.3f * v), c[2] = Byte(0.9f), c[3] = 255;
     }},
    {"urn:fx:cloud", "cloud.tga", 64, 64,
     [](float u, float v, uint8_t (&c)[4]) {
         // Doubling the v distance flattens the cloud to an ellipse as wide as the texture and
         // half as high. Alpha is 0.8 in the middle and reaches zero at d = 0.5; beyond that the
         // formula is negative and Byte cuts it to 0.
         const float d = std::hypot(u - 0.5f, (v - 0.5f) * 2.0f);
         c[0] = c[1] = c[2] = 255;
         c[3] = Byte(0.8f - 1.6f * d);
     }},
    {"urn:fx:trail", "trail.tga", 64, 16,
     [](float u, float v, uint8_t (&c)[4]) {
         c[0] = c[1] = c[2] = 255;
         // The first factor fades the ribbon to nothing at its two edges in v, the second raises
         // it along u from 0.3 to full strength.
         c[3] = Byte((1.0f - std::fabs(v - 0.5f) * 2.0f) * (0.3f + 0.7f * u));
     }},
};

bool WriteTextures(const std::string& folder, std::map<std::string, std::string>& paths, std::string* error) {
    for (const Texture& texture : kTextures) {
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t{4} * texture.width * texture.height);
        for (uint32_t y = 0; y < texture.height; ++y)
            for (uint32_t x = 0; x < texture.width; ++x) {
                uint8_t c[4];
                // Sampling at texel centres keeps u and v strictly between 0 and 1. In a 64 wide
                // texture u runs from 0.0078 to 0.9922, so int(u * 8) ends at 7 and makes no ninth
                // cell.
                texture.texel((x + 0.5f) / texture.width, (y + 0.5f) / texture.height, c);
                rgba.insert(rgba.end(), c, c + 4);
            }
        const std::vector<uint8_t> bytes = imagegen::WriteTgaRgba(rgba, texture.width, texture.height, 32, false);
        const std::string path = folder + "/textures/" + texture.file;
        if (!toolcli::WriteFile(path, std::string(bytes.begin(), bytes.end()), error)) return false;
        // A path is entered only after its file has been written. On a failure the function stops
        // at once, and the map holds just the textures before it.
        paths[texture.asset] = path;
    }
    return true;
}

// ---- The world of the effects: every lookup answered from the files.

class ToolWorld : public ITQEffectWorld {
public:
    // The reply category is kept with the asset because the answer has to carry it, so that the
    // effect can tell which request it belongs to.
    struct Lookup {
        std::string asset;
        tov::Category reply;
    };
    bool Subscribe(tov::IBase*, const tov::Category&) override { return true; }
    void Unsubscribe(tov::IBase*, const tov::Category&) override {}
    bool Locate(const tov::utf8string& asset, const tov::Category& reply) override {
        // The request is only queued here. Nothing reaches the effect until the run calls Answer,
        // so an effect is never called back from inside its own request.
        lookups.push_back({asset.c_str(), reply});
        return true;
    }
    // No graph is kept, since the run collects the effects' meshes and draws them itself. Handles
    // count up from 1 and are not given out twice.
    uint32_t AddSceneGraph(KyAVObject*, const TQSceneSwitches&) override { return ++handles; }
    void RemoveSceneGraph(uint32_t) override {}

    // Each lookup not answered yet to the receiver, with its file's path.
    template <typename Receiver>
    void Answer(Receiver& receiver, const std::map<std::string, std::string>& paths) {
        // The position in the queue lasts from call to call, so the board's lookups are not sent
        // again to a trail. Pending lookups all go to the one receiver, so each effect must be
        // answered before the next one makes its requests.
        for (; answered < lookups.size(); ++answered) {
            tov::AssetLocatorResponse response;
            response.SetCategory(lookups[answered].reply);
            const auto found = paths.find(lookups[answered].asset);
            // An asset without a file still gets its response, with no location in it, so the
            // effect hears that the lookup is over.
            if (found != paths.end()) {
                tov::AssetLocation location;
                location.path = tov::utf8string(found->second.c_str());
                response.AddLocation(tov::utf8string("1"), location);
            }
            Deliver(receiver, response, lookups[answered].reply);
        }
    }

    std::vector<Lookup> lookups;
    size_t answered = 0;
    uint32_t handles = 0;

private:
    // The overloads let Answer serve both kinds of effect, whose entry points for a located asset
    // have different names. The response lives on Answer's stack and is passed by address for the
    // length of the call.
    static void Deliver(TQBackground& board, tov::AssetLocatorResponse& response, const tov::Category& c) {
        board.HandleAssetLocated(&response, c);
    }
    static void Deliver(TQTrailEffect& trail, tov::AssetLocatorResponse& response, const tov::Category& c) {
        trail.HandleMessage(&response, c);
    }
};

// The names run parallel to kFades and become part of the picture files' names, so both lists must
// keep the same length and order.
const char* kFadeNames[] = {"0", "0.25", "0.5", "1"};
const float kFades[] = {0.0f, 0.25f, 0.5f, 1.0f};

// ---- The board.

bool DrawBoard(rendercheck::RenderSession& session, KyDX9Renderer& renderer, const Options& options,
               ToolWorld& world, const std::map<std::string, std::string>& paths, std::vector<std::string>& lines,
               std::string* error) {
    TQBackgroundPtr board(new TQBackground(0, nullptr));
    TQBackgroundSettings settings;
    settings.scale = 40.0f;
    settings.backdropTexRepeat = {4.0f, 4.0f};
    settings.lineSize = {0.25f, 12.0f};
    settings.lineTexRepeat = 4.0f;
    settings.lineWrap = 1.0f;
    // The entries follow the board's asset numbers. All three clouds use one texture, and each of
    // their lookups is answered separately from the same path.
    const char* names[TQBackground::kAssetCount] = {"urn:fx:backdrop", "urn:fx:lines", "urn:fx:lines2", "urn:fx:sky",
                                                    "urn:fx:cloud", "urn:fx:cloud", "urn:fx:cloud"};
    for (uint32_t asset = 0; asset < TQBackground::kAssetCount; ++asset)
        settings.assetNames[asset] = tov::utf8string(names[asset]);
    for (uint32_t cloud = 0; cloud < 3; ++cloud) {
        // The three clouds get speeds of 0.02, 0.04 and 0.06 and widths of 1, 1.5 and 2, so layers
        // with the same texture can be told apart.
        settings.cloudSpeeds[cloud] = {0.02f * (cloud + 1), 0.0f};
        settings.cloudScales[cloud] = {1.0f + cloud * 0.5f, 1.0f};
    }
    board->Configure(settings);
    // The lookups queued so far are answered here, ahead of the Update and the test for built
    // scenery.
    world.Answer(*board, paths);
    // 22 frets across y; the unturned board's lines run along -x from them.
    KyPoint3 frets[TQBackground::kMaxFrets];
    // With 22 frets y runs from -10.5 to 10.5, which centres them on the camera's line of sight.
    for (uint32_t i = 0; i < TQBackground::kMaxFrets; ++i) frets[i] = {6.0f, -10.5f + float(i), 0.0f};
    board->SetFretPositions(frets);
    board->Update(0.0f);
    if (!board->IsSceneryBuilt() || board->GetFretLines() == nullptr) {
        *error = "the board built no scenery";
        return false;
    }
    // The quads draw with the fixed-function material; the fret lines with
    // theirs (the fret-line material's stand-in).
    KyMaterial* fixed = KyDX9Defaults::GetDefaultMaterial(renderer);
    std::vector<KyMesh*> quads;
    // The sky comes first and the backdrop last, because Draw keeps this order and the
    // half-transparent backdrop has to blend over what is behind it.
    for (uint32_t layer : {TQBackground::kSky, TQBackground::kCloud1, TQBackground::kCloud2, TQBackground::kCloud3,
                           TQBackground::kBackdrop}) {
        KyMesh* quad = board->GetQuad(layer);
        if (quad == nullptr) continue;
        // This replaces the material on the board's own quads, which is why it is taken off again
        // after the last picture.
        quad->ApplyMaterialAndActivate(fixed);
        quads.push_back(quad);
    }
    // Looking down -z at the frets, with the backdrop beside them.
    const Camera camera{{-4.0f, 0.0f, 40.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.45f};
    // The second list is the first plus the fret lines at the end, so the lines are the one thing
    // that differs between the two pictures.
    std::vector<KyMesh*> all = quads;
    all.push_back(board->GetFretLines());
    for (size_t i = 0; i < std::size(kFades); ++i) {
        board->SetFade(kFades[i], 0.0f);
        // The Update also moves the board on by a frame, so it is done once per fade, before both
        // pictures. Updating between them could shift the clouds, and their pixels would be
        // counted as line pixels.
        board->Update(1.0f / 60.0f);
        // The lines' pixels: the picture against the same frame without them.
        BackBuffer without, picture;
        if (!Draw(renderer, camera, quads, without, error) || !Draw(renderer, camera, all, picture, error))
            return false;
        const std::string name = std::string("board_") + kFadeNames[i] + ".png";
        if (!rendercheck::WritePng(picture, options.folder + "/" + name, error)) return false;
        // The number of line pixels is reported for the reader and does not decide whether the
        // scene passes.
        lines.push_back(Format("%s: sky, 3 clouds and the backdrop; %u fret lines at fade %s, %u line pixels",
                               name.c_str(), board->GetFretCount(), kFadeNames[i], Differing(picture, without)));
        if (session.HasWindow()) session.Show(1.0);
    }
    // The vector holds plain pointers to the board's quads, so the material has to come off before
    // ReleaseScenery.
    for (KyMesh* quad : quads) quad->ApplyMaterialAndActivate(nullptr);
    board->ReleaseScenery();
    return true;
}

// ---- The trails.

bool DrawTrail(rendercheck::RenderSession& session, KyDX9Renderer& renderer, const Options& options,
               ToolWorld& world, const std::map<std::string, std::string>& paths, int32_t ribbons,
               const KyColorA& tint, std::vector<std::string>& lines, std::string* error) {
    TQTrailEffectPtr trail(new TQTrailEffect(ribbons));
    trail->Start(tov::utf8string("urn:fx:trail"), ribbons == 1 ? 0.8f : 0.5f, 1.0f);
    // Start names the texture, and its lookup has to be answered before the points are added and
    // the ribbon is drawn.
    world.Answer(*trail, paths);
    trail->enabled = true;
    trail->SetSelectedColor(tint);
    // A wave across y, in the plane x = 0 (a single ribbon keeps to the
    // head's x), one point a frame.
    for (int frame = 0; frame < 120; ++frame) {
        // Over 120 frames t runs from 0 to 1.98, taking y from -12 to 11.8. The sine's angle
        // reaches 7.9, a little over one and a quarter waves of height 3.
        const float t = frame / 60.0f;
        trail->AddPoint({0.0f, -12.0f + 12.0f * t, 3.0f * std::sin(t * 4.0f)}, 1.0f / 60.0f);
    }
    std::vector<KyMesh*> meshes;
    for (uint32_t slot = 0; slot < TQTrailEffect::kSlotCount; ++slot) {
        // A slot may have no mesh, so only the ones in use are gathered. Each is updated first, as
        // Draw does not do it.
        if (KyMesh* mesh = trail->GetMesh(slot)) {
            mesh->Update(0.0f);
            meshes.push_back(mesh);
        }
    }
    // The view is along -x, with y running to the right and z up. From 40 units away it reaches 12
    // units above and below the centre, ample for a wave 3 high.
    const Camera camera{{40.0f, 6.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 0.3f};
    BackBuffer picture;
    if (!Draw(renderer, camera, meshes, picture, error)) return false;
    // The ribbon count in the name keeps the pictures of the two calls from overwriting each
    // other.
    const std::string name = Format("trail_%d.png", ribbons);
    if (!rendercheck::WritePng(picture, options.folder + "/" + name, error)) return false;
    uint32_t ink = 0;
    float mean[3];
    Ink(picture, ink, mean);
    // Tinted: the strongest channel of the drawn pixels is the tint's.
    const float wanted[3] = {tint.r, tint.g, tint.b};
    int strongest = 0, strongestWanted = 0;
    // Both searches start at red and move on only for a strictly larger value, so a tie goes to
    // the earlier channel. The tint 0.25, 1.0, 0.4 makes green the wanted one, and the mean of the
    // pixels must then be strongest in green too.
    for (int c = 1; c < 3; ++c) {
        if (mean[c] > mean[strongest]) strongest = c;
        if (wanted[c] > wanted[strongestWanted]) strongestWanted = c;
    }
    // The ink test is needed because an empty picture has a mean of zero, whose strongest channel
    // comes out as red. That would agree with the reddish tint of the single ribbon.
    const bool tinted = ink != 0 && strongest == strongestWanted;
    // The line is added before the verdict, so a trail with the wrong colour still has its
    // measurements in the report.
    lines.push_back(Format("%s: %d ribbon%s of %u points, %u pixels drawn, mean colour %.2f %.2f %.2f, %s",
                           name.c_str(), ribbons, ribbons == 1 ? "" : "s", trail->GetPointCount(), ink, mean[0],
                           mean[1], mean[2], tinted ? "tinted" : "NOT tinted"));
    if (session.HasWindow()) session.Show(1.0);
    trail->Stop();
    if (!tinted) {
        *error = name + " does not show the tint";
        return false;
    }
    return true;
}

// ---- World texts.

// Remembers the font's query for the run to answer.
class HeldLocator : public tov::AssetLocatorDefaults {
    TOV_DECLARE_CLASS(HeldLocator, 0xE0F3A0C2)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    bool Locate(tov::utf8string, tov::Category reply, int32_t) override {
        // Just the reply category is stored, whatever the asset's name. Returning true tells the
        // caller that the query was taken, and DrawTexts later delivers the font to that category.
        replies.push_back(reply);
        return true;
    }

    std::vector<tov::Category> replies;
};

TOV_IMPLEMENT_CLASS(HeldLocator, tov::IAssetLocatorService)

// The texts' quads, drawn by the run.
class QuadScenes : public ITQWorldTextScenes {
public:
    uint32_t CreateSceneGraph(KyMesh* quad) override {
        quads.push_back(quad);
        // The handle is the quad's index in the list, starting at 0. RemoveSceneGraph erases
        // nothing, so earlier handles keep their meaning.
        return static_cast<uint32_t>(quads.size() - 1);
    }
    void RemoveSceneGraph(uint32_t) override {}
    // These are plain pointers that do not keep the quads alive, so they may be used only while
    // the texts still have them.
    std::vector<KyMesh*> quads;
};

bool DrawTexts(rendercheck::RenderSession& session, KyDX9Renderer& renderer, const Options& options,
               std::vector<std::string>& lines, std::string* error) {
    fontgen::FontFiles files;
    std::string reason;
    if (!fontgen::BuildFont(fontgen::FontOptions(), files, reason)) {
        *error = "no font: " + reason;
        return false;
    }
    const std::string fontPath = options.folder + "/textures/texts.kff";
    // The font has to be a file before the query is answered, because the answer carries only its
    // path.
    if (!toolcli::WriteFile(fontPath, files.font.data(), files.font.size(), error)) return false;
    tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    tov::SmartPointer<HeldLocator> locator(new HeldLocator());
    // Both services are registered before the text manager is built, since it is handed this
    // service manager and its font query has to end up in the held locator.
    services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
    services->RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
    // The manager keeps a pointer to this object, so it is declared outside the block and outlives
    // the texts.
    QuadScenes scenes;
    bool drawn = true;
    {
        tov::SmartPointer<TQWorldTextManager> texts(new TQWorldTextManager(services, &scenes));
        texts->Init(tov::AssetID("urn:fx:texts"));
        texts->Update(0.0f);
        // The query is expected after Init and one Update. The test also guards the use of the
        // first reply further down.
        if (locator->replies.empty()) {
            *error = "the world texts asked for no font";
            drawn = false;
        } else {
            tov::SmartPointer<tov::AssetLocatorResponse> response(
                new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
            tov::AssetLocation location;
            location.path = tov::utf8string(fontPath.c_str());
            response->AddLocation(tov::utf8string("0"), location);
            // The response goes out through the message service to whoever subscribed to the reply
            // category, not by a direct call to the manager. The Update after it comes before the
            // test for created resources.
            messages->DeliverToSubscribers(response, locator->replies[0], false);
            texts->Update(0.0f);
        }
        if (drawn && !texts->IsCreated()) {
            *error = "the world texts made no resources";
            drawn = false;
        }
        // Two texts fading in over 0.5 s, held, fading out over 0.5 s.
        // Facing -z: toward the camera below, which looks along +z.
        const KyPoint3 facing{0.0f, 0.0f, -1.0f}, up{0.0f, 1.0f, 0.0f};
        // White with zero alpha is both the first and the last colour, so each text fades in from
        // nothing and back to nothing.
        const uint32_t clear = TQMakeColor(255, 255, 255, 0);
        if (drawn) {
            texts->AddText("Fretvault", {0.0f, 0.8f, 0.0f}, facing, up, 6.0f, clear, TQMakeColor(255, 220, 80, 255),
                           clear, 0.5f, 0.5f, 2.0f, {}, false);
            texts->AddText("+500", {0.0f, -0.8f, 0.0f}, facing, up, 4.0f, clear, TQMakeColor(90, 200, 255, 255),
                           clear, 0.5f, 0.5f, 2.0f, {0.0f, 0.5f, 0.0f}, false);
        }
        // The view is along +z with y up, so the right-hand direction is -x. With +x there the
        // writing would come out mirrored.
        const Camera camera{{0.0f, 0.0f, -6.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.3f};
        // The times are counted from when the texts were added: halfway through fading in, fully
        // shown, and halfway through fading out, which lasts from 1.5 to 2 s.
        const float times[] = {0.25f, 1.0f, 1.75f};
        float now = 0.0f;
        for (float time : times) {
            if (!drawn) break;
            // Update takes the time passed, not the time of day, so the steps are 0.25, 0.75 and
            // 0.75 s.
            texts->Update(time - now);
            now = time;
            // The texts render into their textures inside a frame of their own.
            if (!renderer.BeginFrame()) {
                *error = "the texts' frame could not begin";
                drawn = false;
                break;
            }
            // The texts' textures must be filled before the quads that show them are drawn. That
            // frame is closed first because fxcheck's Draw begins one itself.
            texts->Draw();
            renderer.EndFrame();
            renderer.DisplayFrame();
            std::vector<KyMesh*> quads;
            // The list never drops a quad, so it is read only while both texts are still running;
            // the last look at 1.75 s comes before their end at 2 s.
            for (KyMesh* quad : scenes.quads) {
                quad->Update(0.0f);
                quads.push_back(quad);
            }
            BackBuffer picture;
            if (!Draw(renderer, camera, quads, picture, error)) {
                drawn = false;
                break;
            }
            const std::string name = Format("texts_%.2f.png", time);
            if (!rendercheck::WritePng(picture, options.folder + "/" + name, error)) {
                drawn = false;
                break;
            }
            uint32_t ink = 0;
            float mean[3];
            Ink(picture, ink, mean);
            lines.push_back(Format("%s: 2 world texts %.2f s into their 2 s (0.5 s in, 0.5 s out), %u pixels drawn, "
                                   "mean colour %.2f %.2f %.2f",
                                   name.c_str(), time, ink, mean[0], mean[1], mean[2]));
            if (session.HasWindow()) session.Show(1.0);
        }
        // Failures inside the loop break out instead of returning, so the texts are removed after
        // them as well.
        texts->RemoveAll();
    }
    // The block above has let go of the text manager by now, so the services shut down with no
    // texts still using them.
    services->ShutdownAndWait();
    return drawn;
}

}  // namespace

bool Run(const Options& options, std::vector<std::string>& lines, std::string* error) {
    // The session is the first local made and so the last destroyed, after the world and the other
    // objects that the scenes use.
    rendercheck::RenderSession session("fv_fxcheck", options.width, options.height, options.window);
    KyDX9Renderer* renderer = session.CreateRenderer();
    if (renderer == nullptr) {
        *error = "no renderer could be made";
        return false;
    }
    std::map<std::string, std::string> paths;
    // The files come first because every lookup of the scenes is answered with one of these paths.
    if (!WriteTextures(options.folder, paths, error)) return false;
    // The fragment materials' programs are made into caches of the folder.
    KyGPUProgramCache::SetDefaultDirectory((options.folder + "/cache").c_str());
    KyGPUProgramCache::SetLoadOnCreate(true);
    // Preloading and the image converter are settings shared by the whole process, so the former
    // values are kept here and put back at the end.
    const bool preload = KySourceTexture::GetPreload();
    KySourceTexture::SetPreload(true);
    // Texture files become pixel data through the full converter, as the
    // render service has it in the game.
    KyPointer<KyImageConverter> former = KyImageConverter::GetImageConverter();
    KyImageConverter::SetImageConverter(KyPointer<KyImageConverter>(new KyDevImageConverter()));
    ToolWorld world;
    // The effects reach the world through this global pointer, so it must be set before the first
    // board or trail is made.
    TQSetEffectWorld(&world);
    // The three-ribbon trail first: it is sized before a single ribbon
    // lowers every later trail's point count.
    bool drawn = DrawBoard(session, *renderer, options, world, paths, lines, error) &&
                 DrawTrail(session, *renderer, options, world, paths, 3, KyColorA{0.25f, 1.0f, 0.4f, 0.9f}, lines,
                           error) &&
                 DrawTrail(session, *renderer, options, world, paths, 1, KyColorA{1.0f, 0.3f, 0.2f, 1.0f}, lines,
                           error) &&
                 DrawTexts(session, *renderer, options, lines, error) &&
                 DrawChordNames(session, *renderer, options, lines, error);
    // The world is a local, so the global pointer is cleared before it goes. The scenes stop at
    // the first failure, but their result is only stored, so this and the steps below run either
    // way and error keeps that scene's message.
    TQSetEffectWorld(nullptr);
    // The shared materials are released while the session and its renderer still exist.
    TQEffectMaterialLibrary::Release();
    KySourceTexture::SetPreload(preload);
    KyImageConverter::SetImageConverter(former);
    return drawn;
}

}  // namespace fxcheck
