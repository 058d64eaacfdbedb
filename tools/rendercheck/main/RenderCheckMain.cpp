// fv_rendercheck frame [--window] [--seconds N] FOLDER: makes the Direct3D 9
// renderer on the GL device (headless; in a window of the window layer on
// the screen with --window, shown N seconds), prints the adapter, its
// modes, the chosen formats and the driver text, draws a frame of clears
// (the background and four rectangles given as fractions) and writes
// FOLDER/frame.png from the default back buffer. Exit 0 when every
// rectangle is where its fractions say.
// fv_rendercheck compile IN.hlsl OUT.vso|OUT.pso [--entry NAME] [--profile P]:
// the HLSL program compiled into a program file.
// fv_rendercheck shaders [--window] [--seconds N] FOLDER: a lit cube through
// program files and a fragment-shaded cube through the program caches in
// FOLDER/cache, written as FOLDER/shaders.png.
// fv_rendercheck textures [--window] [--seconds N] FOLDER: quads of BMP, TGA
// and DXT1 DDS files (direct and pixel-data loads), a render-to-texture
// (also copied through FastCopy), a dynamic texture, a quad lit by two
// lights with fog and a decal and one drawn by the error shader, saved
// through SaveScreenShot as FOLDER/textures.png and FOLDER/textures.jpg.
// fv_rendercheck settings [--select ID:INDEX] [--check ID:0|1] [--click ID]:
// the renderer settings dialog run over those steps (RenderSettings.h).
// fv_rendercheck reset FOLDER: the same scene at 640 x 360, the back buffer
// changed to 800 x 450 through Recreate2, and the scene again
// (FOLDER/reset-640x360.png, FOLDER/reset-800x450.png); the two pictures
// compared point by point, exit 1 when a quad shows other colours.
// fv_rendercheck binary KSBDIR OUT: the folder's binary shaders loaded,
// described and drawn as cubes into OUT/binary.png (RenderBinary.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"
#include "tools/rendercheck/RenderBinary.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderEffects.h"
#include "tools/rendercheck/RenderSession.h"
#include "tools/rendercheck/RenderSettings.h"
#include "tools/rendercheck/RenderShaders.h"
#include "tools/rendercheck/RenderTextures.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
// The back buffer's size after the reset check's Recreate2.
constexpr uint32_t kResetWidth = 800;
constexpr uint32_t kResetHeight = 450;

constexpr toolcli::Tool kTool = {
    "fv_rendercheck",
    "usage: fv_rendercheck frame [--window] [--seconds N] FOLDER\n"
    "       fv_rendercheck shaders [--window] [--seconds N] FOLDER\n"
    "       fv_rendercheck textures [--window] [--seconds N] FOLDER\n"
    "       fv_rendercheck reset FOLDER\n"
    "       fv_rendercheck effects FXDIR OUT\n"
    "       fv_rendercheck binary KSBDIR OUT\n"
    "       fv_rendercheck settings [--select ID:INDEX] [--check ID:0|1] [--click ID] ...\n"
    "       fv_rendercheck compile IN.hlsl OUT.vso|OUT.pso [--entry NAME] [--profile PROFILE]\n"
    "  --seconds N   how long the window shows the frame, 0 to 60 (3)\n"
    "  --entry NAME  the program's entry point (main)\n"
    "  --profile P   vs_2_0 ... vs_3_0 or ps_2_0 ... ps_3_0 (vs_3_0 or ps_3_0 by the output)\n"
    "       fv_rendercheck --help | --version\n"};

int Usage(const std::string& reason) { return toolcli::UsageError(kTool, reason); }

int Effects(int argc, char** argv) {
    if (argc != 4) return Usage("effects takes the effect folder and the output folder");
    for (int i = 2; i < argc; ++i)
        if (toolcli::LooksLikeOption(argv[i])) return Usage(std::string("unknown option ") + argv[i]);
    rendercheck::RenderSession session("fv_rendercheck", kWidth, kHeight, false);
    KyDX9Renderer* renderer = session.CreateRenderer();
    if (renderer == nullptr) return 1;
    std::vector<std::string> report;
    std::string error;
    rendercheck::EffectsOutcome outcome;
    const bool drawn = rendercheck::DrawEffects(*renderer, argv[2], argv[3], outcome, &report, &error);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    if (!drawn) {
        std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s/effects.png: the lit cube, the bent arm and the quad at two times\n", argv[3]);
    if (outcome.reportedErrors != 0) {
        std::fprintf(stderr, "fv_rendercheck: %u effect error(s) reported\n", outcome.reportedErrors);
        return 1;
    }
    return 0;
}

int Compile(int argc, char** argv) {
    std::vector<std::string> files;
    const char* entry = nullptr;
    const char* profile = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry") == 0 || std::strcmp(argv[i], "--profile") == 0) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (value == nullptr || toolcli::LooksLikeOption(value))
                return Usage(std::string(argv[i]) + " needs a value");
            (std::strcmp(argv[i], "--entry") == 0 ? entry : profile) = value;
            ++i;
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return Usage(std::string("unknown option ") + argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return Usage("compile takes a source and an output file");
    // The output's extension picks the program's kind: another one is a
    // command line the tool cannot take, not a failed compile.
    const std::string& output = files[1];
    const auto endsWith = [&](const char* tail) {
        return output.size() > 4 && output.compare(output.size() - 4, 4, tail) == 0;
    };
    if (!endsWith(".vso") && !endsWith(".pso"))
        return Usage("the output must be a .vso or a .pso file (got " + output + ")");
    std::vector<std::string> report;
    std::string error;
    if (!rendercheck::CompileProgramFile(files[0], files[1], entry, profile, &report, &error))
        return toolcli::Failed(kTool, files[0], error);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    const char* command = argc >= 2 ? argv[1] : "";
    if (std::strcmp(command, "compile") == 0) return Compile(argc, argv);
    if (std::strcmp(command, "effects") == 0) return Effects(argc, argv);
    if (std::strcmp(command, "binary") == 0) {
        std::string reason;
        const int status = rendercheck::RunBinaryCommand(argc, argv, kWidth, kHeight, &reason);
        return status < 0 ? Usage(reason) : status;
    }
    if (std::strcmp(command, "settings") == 0) return rendercheck::SettingsCommand(kTool, argc, argv);
    const bool shaders = std::strcmp(command, "shaders") == 0;
    const bool textures = std::strcmp(command, "textures") == 0;
    const bool reset = std::strcmp(command, "reset") == 0;
    if (!shaders && !textures && !reset && std::strcmp(command, "frame") != 0) {
        if (toolcli::LooksLikeOption(command)) return Usage(std::string("unknown option ") + command);
        return Usage("the commands are frame, shaders, textures, reset and compile");
    }
    std::string folder;
    bool window = false;
    double seconds = 3.0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            window = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadNumber(value, 0.0, 60.0, &seconds))
                return toolcli::BadValue(kTool, "--seconds", value, "seconds from 0 to 60");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return Usage(std::string("unknown option ") + argv[i]);
        } else if (!folder.empty()) {
            return Usage(std::string("one folder only (got ") + argv[i] + ")");
        } else {
            folder = argv[i];
        }
    }
    if (folder.empty()) return Usage("name the folder to write the frame into");
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();

    int status = 1;
    rendercheck::RenderSession session("fv_rendercheck", kWidth, kHeight, window);
    KyDX9Renderer* renderer = session.CreateRenderer();
    if (renderer == nullptr) return 1;
    std::vector<std::string> report;
    std::string error;
    if (textures || reset) {
        bool drawn = false;
        if (textures) {
            rendercheck::TexturesOutcome outcome;
            drawn = rendercheck::DrawTextures(*renderer, folder, outcome, &report, &error);
        } else {
            drawn = rendercheck::DrawReset(*renderer, folder, kResetWidth, kResetHeight, &report,
                                           &error);
        }
        for (const std::string& line : report) std::printf("%s\n", line.c_str());
        if (!drawn) {
            std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
            return 1;
        }
        if (textures)
            std::printf("%s/textures.png and %s/textures.jpg: the textured quads\n", folder.c_str(),
                        folder.c_str());
        else
            std::printf(
                "%s/reset-%ux%u.png and %s/reset-%ux%u.png: the scene before and after Recreate2\n",
                folder.c_str(), kWidth, kHeight, folder.c_str(), kResetWidth, kResetHeight);
        if (session.HasWindow() && textures) {
            rendercheck::TexturesOutcome again;
            rendercheck::DrawTextures(*renderer, folder, again, nullptr, &error);
            session.Show(seconds);
        }
        return 0;
    }
    if (shaders) {
        rendercheck::ShadersOutcome outcome;
        const bool drawn = rendercheck::DrawShaders(*renderer, folder, outcome, &report, &error);
        for (const std::string& line : report) std::printf("%s\n", line.c_str());
        if (drawn) {
            std::printf("%s/shaders.png: a lit cube and a fragment-shaded cube\n", folder.c_str());
            status = 0;
        } else {
            std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
        }
        if (session.HasWindow()) {
            // Drawn again so the window shows the frame while it stays.
            rendercheck::ShadersOutcome again;
            rendercheck::DrawShaders(*renderer, folder, again, nullptr, &error);
            session.Show(seconds);
        }
        return status;
    }
    for (const std::string& line : rendercheck::Describe(*renderer)) std::printf("%s\n", line.c_str());
    const bool drawn = rendercheck::DrawFrame(*renderer, folder, &report, &error);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    if (drawn) {
        std::printf("%s/frame.png: the background 0x%06X and %zu rectangles\n", folder.c_str(),
                    rendercheck::kBackground, rendercheck::FrameRectangles().size());
        status = 0;
    } else {
        std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
    }
    if (session.HasWindow()) {
        // Present again so the window shows the frame while it stays.
        std::string again;
        rendercheck::DrawFrame(*renderer, folder, nullptr, &again);
        session.Show(seconds);
    }
    return status;
}
