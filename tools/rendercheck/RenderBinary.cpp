// The binary shader check: a folder of KSB files loaded, described and drawn.
#include "tools/rendercheck/RenderBinary.h"

#include <cstdio>
#include <filesystem>

#include "engine/dx9/binary/KyBinaryShaderLibrary.h"
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "tools/common/ToolCli.h"
#include "tools/image/ImageWriters.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderSession.h"
#include "tools/rendercheck/RenderShaders.h"

namespace rendercheck {
namespace {

// Checks binary shaders from end to end: the files in a folder are loaded through the engine's
// shader factory, described line by line, and each accepted shader is drawn on a cube of its own.
// RunBinaryCommand checks the arguments, opens a session and prints the report that DrawBinary
// collects. DrawBinary registers the library with the global factory, builds and draws the row of
// cubes, saves the picture, and unregisters everything before judging the result. A cube counts as
// drawn when the pixel at its centre differs from this background colour and from black.
constexpr uint32_t kBinaryBackground = 0x1C2A24;

// The factory's reports go to standard error (the refused files' reasons).
uint32_t PrintBinaryError(const char* text, uint32_t, uint32_t) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    return 0;
}

// Accepts either separator: both "shaders/a.ksb" and "shaders\a.ksb" give "a.ksb", and a bare name
// comes back unchanged.
std::string KsbFileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only, so "a.b.ksb" becomes "a.b". DrawBinary looks shaders up by this name.
std::string KsbBaseName(const std::string& path) {
    const std::string name = KsbFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The major version is in the second-lowest byte and the minor in the lowest: 0xFFFE0300 gives
// "3.0". The upper half, which marks the program type, is masked off.
std::string ProgramVersion(uint32_t token) { return Format("%u.%u", (token >> 8) & 0xFF, token & 0xFF); }

std::string DescribeImplementations(const KSBShader& shader) {
    std::string text;
    for (const auto& implementation : shader.m_kImplementations) {
        // An implementation may come without requirements; default ones then stand in, so the
        // version columns are still printed.
        const KSBRequirements r =
            implementation->m_pkRequirements ? *implementation->m_pkRequirements : KSBRequirements();
        text += Format("%s%u %s (vs %s, ps %s)", text.empty() ? "" : ", ", implementation->m_uiIndex,
                       implementation->m_kName.c_str(), ProgramVersion(r.m_uiVertexVersion).c_str(),
                       ProgramVersion(r.m_uiPixelVersion).c_str());
    }
    return text;
}

}  // namespace

// error must not be null, while report may be. The refused and cubesDrawn counters are only added
// to, so the final comparison needs an outcome that starts at zero.
bool DrawBinary(KyDX9Renderer& renderer, const std::string& ksbFolder, const std::string& given,
                BinaryOutcome& outcome, std::vector<std::string>* report, std::string* error) {
    std::string folder;
    if (!PrepareOutputFolder(given, folder, error)) return false;
    auto say = [report](const std::string& line) {
        if (report != nullptr) report->push_back(line);
    };
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    KyD3DShaderProgramFactory* programs = KyD3DShaderProgramFactory::GetInstance();
    // Tested before anything is registered, which is why this return needs no cleanup.
    if (factory == nullptr || programs == nullptr) {
        *error = "no shader factory (the renderer library is not started)";
        return false;
    }
    programs->AddProgramDirectory(ksbFolder.c_str());

    // ---- The library, through the creation function its module registered.
    KyBinaryShaderModule::Init();
    // The callback is shared by the whole factory, so the old one is kept for finish() to put
    // back.
    const KyShaderFactory::ErrorCallback previous = factory->GetErrorCallback();
    KyShaderFactory::SetErrorCallback(&PrintBinaryError);
    const char* folders[] = {ksbFolder.c_str()};
    KyShaderLibrary* madeLibrary = nullptr;
    const bool created = KyShaderFactory::CreateLibraryByName(KyBinaryShaderLibrary::kLibraryName, &renderer, 1,
                                                              folders, false, madeLibrary);
    // Holds a reference to the library until finish() drops it.
    KyPointer<KyShaderLibrary> held = madeLibrary;
    KSBShaderLibrary* registry = KSBShaderLibrary::Peek();
    // Undoes the registration: the local reference, the factory's entry, the module, then the
    // error callback. Each return from here on has to be preceded by exactly one call.
    auto finish = [&]() {
        held = nullptr;
        factory->RemoveLibrary(KyBinaryShaderLibrary::kLibraryName);
        KyBinaryShaderModule::Shutdown();
        KyShaderFactory::SetErrorCallback(previous);
    };
    if (!created || madeLibrary == nullptr || registry == nullptr) {
        finish();
        *error = "the binary shader library was not made";
        return false;
    }
    factory->InsertLibrary(madeLibrary);

    // ---- What was loaded, file by file.
    const KyBinaryShaderCaps caps = KyBinaryShaderCaps::FromRenderer(&renderer);
    std::vector<std::string> names;
    for (const KyD3DString& path : registry->GetPaths()) {
        const std::string file = KsbFileName(path.c_str());
        // The lookup goes by file name, but the name kept below is the shader's own, which may
        // differ. A file whose name finds no shader is counted as refused, and the rest go on.
        KSBShader* shader = registry->FindShader(KsbBaseName(path.c_str()).c_str());
        if (shader == nullptr) {
            say(file + ": refused");
            ++outcome.refused;
            continue;
        }
        // Copied into a std::string, because the names are still used after the library has been
        // released.
        names.push_back(shader->m_kName.c_str());
        say(Format("%s: %s, version 0x%08X, %s, implementations %s", file.c_str(), shader->m_kName.c_str(),
                   shader->GetVersion(), shader->IsLittleEndian() ? "little-endian" : "big-endian",
                   DescribeImplementations(*shader).c_str()));
        // Affects the report only: a shader with no implementation for this device stays in names
        // and still gets a cube.
        const KSBImplementation* best = KyBinaryShaderLibrary::FindBestImplementation(*shader, caps);
        if (best != nullptr)
            say(Format("%s: implementation %u of %zu, best", shader->m_kName.c_str(), best->m_uiIndex,
                       shader->m_kImplementations.size()));
        else
            say(Format("%s: no implementation runs on this device", shader->m_kName.c_str()));
    }
    outcome.shaders = static_cast<uint32_t>(names.size());

    // ---- A cube per shader, the lit one base-mapped.
    const std::string texturePath = folder + "/binary-texture.bmp";
    // The picture goes through a file so that the engine's own texture loading is used; it stays
    // in the output folder beside the result.
    if (!toolcli::WriteFile(texturePath, imagegen::WriteBmp(imagegen::MakePicture(64, 64, 8), 24, false), error)) {
        finish();
        return false;
    }
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_OFF;
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(KyFixedString(texturePath.c_str()), request, true);
    KyPointer<KyNode> root = new KyNode();
    std::vector<KyPointer<KyMesh>> cubes;
    std::vector<KyPointer<KyMaterial>> materials;
    const float spacing = 1.25f;
    for (size_t i = 0; i < names.size(); ++i) {
        // One cube per name, with a width of 0.9 if the three values are half extents as the
        // spacing suggests.
        KyPointer<KyMesh> cube = MakeCubeMesh({0.45f, 0.45f, 0.45f});
        KyMatrix3 yaw, pitch;
        // Each cube is turned 0.3 radians further than the one before: 0.6, 0.9, 1.2 and so on.
        yaw.MakeYRotation(0.6f + 0.3f * static_cast<float>(i));
        pitch.MakeXRotation(0.45f);
        // Centres the row on x = 0: three cubes stand at -1.25, 0 and 1.25. The pixel check at the
        // end repeats this formula, so the two must change together.
        cube->SetTranslate({(static_cast<float>(i) - 0.5f * static_cast<float>(names.size() - 1)) * spacing, 0.0f, 0.0f});
        cube->SetRotate(pitch * yaw);
        KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
        texturing->SetBaseTexture(texture);
        cube->AttachProperty(texturing);
        root->AttachChild(cube);
        KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(KyFixedString(names[i].c_str()), true);
        cube->ApplyMaterialAndActivate(material);
        cubes.push_back(cube);
        materials.push_back(material);
    }
    // These have to follow the last attachment, since they carry transforms, properties and
    // effects down the finished tree to the cubes.
    root->Update(0.0f);
    root->UpdateProperties();
    root->UpdateEffects();

    auto drawFrame = [&]() {
        bool drawn = renderer.BeginFrame();
        if (!drawn) return false;
        // Set before the render target is begun, because that call does the clearing.
        renderer.SetBackgroundColor(ClearColour(kBinaryBackground));
        drawn = renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll);
        if (drawn) {
            SetFrontCamera(renderer);
            for (const auto& cube : cubes) renderer.RenderMesh(cube);
            renderer.EndUsingRenderTargetGroup();
        }
        // Reached even when the render target could not be begun, so each successful BeginFrame
        // gets its EndFrame.
        renderer.EndFrame();
        return drawn;
    };
    // Two frames are drawn and the second is the one saved. If the first fails, the second is not
    // tried.
    bool drawn = drawFrame();
    renderer.DisplayFrame();
    drawn = drawn && drawFrame();
    BackBuffer picture;
    // Read while the second frame is still in the back buffer, ahead of the DisplayFrame that
    // follows.
    const bool written = drawn && ReadBackBuffer(renderer, picture, error) &&
                         WritePng(picture, folder + "/binary.png", error);
    renderer.DisplayFrame();
    for (size_t i = 0; i < names.size(); ++i) {
        // Has to run before the shader cache is emptied below, as it reports which implementation
        // the factory hands out for each name.
        KyShader* shader = factory->RetrieveShader(KyFixedString(names[i].c_str()),
                                                   KySingleShaderMaterial::kAnyImplementation);
        say(Format("%s cube: %s", names[i].c_str(),
                   shader != nullptr ? Format("implementation %u%s", shader->GetImplementation(),
                                              shader->GetBestImplementation() ? ", best" : "")
                                           .c_str()
                                     : "no shader"));
    }
    // Users let go before owners: the cubes drop their materials, the list drops its references,
    // the factory empties its cache, and only then does finish() remove the library. A failed draw
    // or write is reported after this, so those paths need no cleanup of their own.
    for (const auto& cube : cubes) cube->ApplyMaterialAndActivate(nullptr);
    materials.clear();
    factory->EmptyShaderCache();
    finish();
    if (!drawn) {
        *error = "the frame could not be drawn";
        return false;
    }
    if (!written) return false;

    const float aspect = static_cast<float>(picture.width) / static_cast<float>(picture.height);
    std::string pixels;
    for (size_t i = 0; i < names.size(); ++i) {
        const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(names.size() - 1)) * spacing;
        // Maps a cube's x to a pixel column, taking the view as 4 units high and 4 × aspect wide.
        // At 800 × 600 a unit is 150 pixels, so x = 1.25 lands at 400 + 187.5, cut to column 587.
        // A change to the camera's view has to be matched here.
        const uint32_t pixel =
            picture.At(static_cast<int32_t>((0.5f + x / (4.0f * aspect)) * static_cast<float>(picture.width)),
                       static_cast<int32_t>(0.5f * static_cast<float>(picture.height)));
        if (pixel != kBinaryBackground && pixel != 0) ++outcome.cubesDrawn;
        pixels += Format("%s%s 0x%06X", pixels.empty() ? "" : ", ", names[i].c_str(), pixel);
    }
    say(Format("cube centres: %s; background 0x%06X", pixels.c_str(), kBinaryBackground));
    if (outcome.cubesDrawn != names.size()) {
        *error = "a cube is missing from the picture";
        return false;
    }
    return true;
}

// Returns -1 with usage filled for a bad command line, 1 when the check fails and 0 when it
// passes.
int RunBinaryCommand(int argc, char** argv, uint32_t width, uint32_t height, std::string* usage) {
    if (argc != 4) {
        *usage = "binary takes the shader folder and the output folder";
        return -1;
    }
    for (int i = 2; i < argc; ++i)
        if (toolcli::LooksLikeOption(argv[i])) {
            *usage = std::string("unknown option ") + argv[i];
            return -1;
        }
    RenderSession session("fv_rendercheck", width, height, false);
    KyDX9Renderer* renderer = session.CreateRenderer();
    if (renderer == nullptr) return 1;
    std::vector<std::string> report;
    std::string error;
    BinaryOutcome outcome;
    const bool drawn = DrawBinary(*renderer, argv[2], argv[3], outcome, &report, &error);
    // Printed before the result is looked at, so a failed run still shows the lines gathered up to
    // that point.
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    if (!drawn) {
        std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
        return 1;
    }
    // Trailing separators are trimmed for the message: "out//" prints as "out/binary.png". A lone
    // "/" is kept.
    std::string out = argv[3];
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    std::printf("%s/binary.png: %u cube(s), one per binary shader\n", out.c_str(), outcome.cubesDrawn);
    // Refused files do not stop the others from being drawn, but they still make the command fail.
    if (outcome.refused != 0) {
        std::fprintf(stderr, "fv_rendercheck: %u file(s) refused\n", outcome.refused);
        return 1;
    }
    return 0;
}

}  // namespace rendercheck
