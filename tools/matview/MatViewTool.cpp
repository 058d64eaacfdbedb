// fv_matview: the standard material drawn headless on the GL device.
//   fv_matview <folder>            writes <folder>/standard.png: two tori of
//                                  a checker base map with specular, lit by a
//                                  directional and a point light in linear
//                                  fog, and prints the material descriptor,
//                                  the pass keys and the failed descriptors
//   fv_matview --window <folder>   the same, shown in a window as well
//   fv_matview --frames N <folder> plays fv_meshgen's modifier scenes of the
//                                  folder N frames, drawn on the device, and
//                                  writes every tenth as modifiers_<n>.png
//   fv_matview --clips N <folder>  plays fv_animgen's clips on its arm N
//                                  frames at 30 a second (the wave, then a
//                                  cross-fade to the walk at 1 s over 0.5 s),
//                                  prints every tenth frame and each text
//                                  key, writes every tenth as clips_<n>.png
//                                  and compares the mid-cross-fade pose with
//                                  the two clips' own values blended
//   fv_matview --actor N FILE.kfm  plays the actor of the actor file N
//                                  frames at 30 a second (targets idle at
//                                  0 s, wave at 1 s, bend at 2.5 s, idle at
//                                  4 s, bend at 5 s), prints each target,
//                                  activation, deactivation, completion and
//                                  text key with the times predicted for
//                                  them, writes every tenth frame as
//                                  actor_<n>.png beside the file
#include <cstdio>
#include <string>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/matview/MatView.h"
#include "tools/matview/ModifierView.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_matview",
    "usage: fv_matview [--window] [--frames N | --clips N] <folder>\n"
    "       fv_matview [--window] --actor N FILE.kfm\n"
    "  draws the standard material's scene into <folder>/standard.png\n"
    "  --frames N  instead plays the modifier scenes fv_meshgen wrote into the\n"
    "              folder for N frames (1 to 100000), writes every tenth frame\n"
    "              as <folder>/modifiers_<frame>.png and prints what each drew\n"
    "  --clips N   instead plays the clips fv_animgen wrote into the folder on\n"
    "              its arm for N frames (1 to 100000), writes every tenth as\n"
    "              <folder>/clips_<frame>.png and prints the frames and text keys\n"
    "  --actor N   plays the actor of FILE.kfm for N frames (1 to 100000),\n"
    "              writes every tenth as actor_<frame>.png beside it and prints\n"
    "              its events with the times predicted for them\n"
    "  --window    shows the frames in a window as well\n"};

int RunActor(const std::string& file, uint64_t frames, bool window) {
    matview::ActorResult result;
    std::string error;
    const bool played = matview::RenderActorFrames(file, static_cast<uint32_t>(frames), window, &result, &error);
    for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
    if (!played) {
        std::printf("%s\n", error.c_str());
        return toolcli::kExitFailed;
    }
    if (result.missed != 0) {
        std::printf("actor: %u frames, %u events, %u of %u predicted times more than one frame off\n", result.frames,
                    result.events, result.missed, result.predicted);
        return toolcli::kExitFailed;
    }
    std::printf("actor: %u frames, %u events, every predicted time within one frame\n", result.frames,
                result.events);
    return toolcli::kExitDone;
}

int RunClips(const std::string& folder, uint64_t frames, bool window) {
    matview::ClipsResult result;
    std::string error;
    const bool played = matview::RenderClipFrames(folder, static_cast<uint32_t>(frames), window, &result, &error);
    for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
    if (!played) {
        std::printf("%s\n", error.c_str());
        return toolcli::kExitFailed;
    }
    if (!result.midChecked) {
        std::printf("clips: %u frames, %u text keys, the cross-fade's middle not reached\n", result.frames,
                    result.textKeys);
        return toolcli::kExitDone;
    }
    const bool within = result.midError <= 1e-4f;
    std::printf("clips: %u frames, %u text keys, mid-cross-fade pose %s 1e-4 of the blend\n", result.frames,
                result.textKeys, within ? "within" : "not within");
    return within ? toolcli::kExitDone : toolcli::kExitFailed;
}

int RunFrames(const std::string& folder, uint64_t frames, bool window) {
    matview::FramesOptions options;
    options.frames = static_cast<uint32_t>(frames);
    options.window = window;
    matview::FramesResult result;
    std::string error;
    if (!matview::RenderModifierFrames(folder, options, &result, &error))
        return toolcli::Failed(kTool, folder, error);
    bool agree = true;
    for (const matview::DrawnFrame& frame : result.frames) {
        const meshgen::FrameReport& report = frame.report;
        agree = agree && report.rendered == report.bruteForce && frame.instancesDrawn == report.rendered;
        if (frame.picture.empty()) continue;
        std::printf("frame %u: %u meshes drawn; field %u of %u instances rendered, brute force %u, %u drawn; %s\n",
                    report.frame, frame.meshesDrawn, report.rendered, report.instances, report.bruteForce,
                    frame.instancesDrawn, frame.picture.c_str());
    }
    std::printf(agree ? "every frame drew the instances the brute force counts\n"
                      : "a frame's instances differ from the brute force\n");
    return agree ? toolcli::kExitDone : toolcli::kExitFailed;
}

int Run(int argc, char** argv) {
    matview::Options options;
    int at = 1;
    uint64_t frames = 0;
    uint64_t clips = 0;
    uint64_t actor = 0;
    for (; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--window") {
            options.window = true;
        } else if (argument == "--frames") {
            const char* value = at + 1 < argc ? argv[++at] : nullptr;
            if (!toolcli::ReadCount(value, 1, 100000, &frames))
                return toolcli::BadValue(kTool, "--frames", value, "a count from 1 to 100000");
        } else if (argument == "--clips") {
            const char* value = at + 1 < argc ? argv[++at] : nullptr;
            if (!toolcli::ReadCount(value, 1, 100000, &clips))
                return toolcli::BadValue(kTool, "--clips", value, "a count from 1 to 100000");
        } else if (argument == "--actor") {
            const char* value = at + 1 < argc ? argv[++at] : nullptr;
            if (!toolcli::ReadCount(value, 1, 100000, &actor))
                return toolcli::BadValue(kTool, "--actor", value, "a count from 1 to 100000");
        } else {
            break;
        }
    }
    if (at >= argc) return toolcli::UsageError(kTool, "a folder is needed");
    if (at + 1 != argc) return toolcli::UsageError(kTool, "one folder only");
    if (toolcli::LooksLikeOption(argv[at]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[at]);
    std::string folder = argv[at];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if ((frames != 0) + (clips != 0) + (actor != 0) > 1)
        return toolcli::UsageError(kTool, "one of --frames, --clips and --actor");
    if (actor != 0) return RunActor(folder, actor, options.window);
    if (clips != 0) return RunClips(folder, clips, options.window);
    if (frames != 0) return RunFrames(folder, frames, options.window);
    matview::Result result;
    std::string error;
    if (!matview::Render(folder, options, &result, &error)) return toolcli::Failed(kTool, folder, error);
    std::printf("material descriptor KyStandardMaterialDescriptor %s\n%s\n", result.descriptorKey.c_str(),
                result.descriptor.c_str());
    for (size_t i = 0; i < result.passKeys.size(); ++i)
        std::printf("pass %zu: %s\n", i + 1, result.passKeys[i].c_str());
    std::printf("%u failed descriptors\n%s/standard.png: the scene (%u x %u)\n", result.failedDescriptors,
                folder.c_str(), result.size, result.size);
    return toolcli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 1;
    if (KyMeshLibrary::IsInitialised()) result = Run(argc, argv);
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
