// fv_worldgen: writes the demo worlds that `fretvault --load-block urn:Demo
// AssetWeb.Path=<folder>` (or urn:InputDemo, urn:Flow) loads.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/worldgen/WorldWriter.h"
#include "tools/worldgen/main/RewardsWorld.h"
#include "tov/System/StaticDataManager.h"

namespace {

// The limits and the default count in this text are repeated from main, so a change to the
// ReadCount ranges or to the starting value of entities belongs here too.
constexpr toolcli::Tool kTool = {
    "fv_worldgen",
    "usage: fv_worldgen <folder> [--entities N]\n"
    "  writes models, scripts, the block urn:Demo and their asset-web metadata\n"
    "  (N entities, 1 to 1000000; 100 by default)\n"
    "       fv_worldgen <folder> --input\n"
    "  writes the input demo: the block urn:InputDemo of one InputTester whose\n"
    "  InputHandler binds Jump, PadCombo and Steer, and names Input/ActionMaps.xml\n"
    "       fv_worldgen flow <folder>\n"
    "  writes the flow demo: the block urn:Flow whose music manager's Lua OnCreate\n"
    "  plays the first song of the program's content through TourStage\n"
    "       fv_worldgen scene <folder> [--instanced N]\n"
    "  writes the scene demo: the block urn:Scene of one entity that shows the\n"
    "  scene-graph file Scenes/Gem.kyf (fv_kyf write --mesh writes it); with\n"
    "  --instanced, N such entities (1 to 10000) drawn as hardware instances\n"
    "       fv_worldgen ui <folder>\n"
    "  writes the UI demo: the block urn:UIDemo of a movie entity (UI/Demo.gfx)\n"
    "  with Lua behaviours and a router entity (Input/KeyMap.xml), and the input\n"
    "  script Input/keys.script that types A at poll 30\n"
    "       fv_worldgen rewards <folder>\n"
    "  writes the reward demo: the block urn:Rewards of the venue's ambient camera\n"
    "  flow and the reward flow, the reward model RewardGuitar and a music manager\n"
    "  whose Lua queues two rewards (by QueueReward and as a pending reward),\n"
    "  dismisses them and quits\n"};

// The clips and scenes are engine objects: the libraries run while they
// are written.
int WriteRewards(const char* folder) {
    tov::StaticDataManager::InitLibraries(nullptr);
    // Preset for the case where the library check fails: the && then skips WriteRewardsWorld, and
    // this text is what gets printed.
    std::string reason = "the mesh library did not start";
    const bool written = KyMeshLibrary::IsInitialised() && worldgen::WriteRewardsWorld(folder, reason);
    // Runs whether or not writing succeeded. The engine objects are held by pointers local to
    // WriteRewardsWorld, so they are released before the libraries stop.
    tov::StaticDataManager::ShutdownLibraries();
    if (!written) {
        std::fprintf(stderr, "fv_worldgen: %s: %s\n", folder, reason.c_str());
        return 1;
    }
    std::printf("fv_worldgen: block urn:Rewards in %s; fretvault --program-folder %s --load-block urn:Rewards "
                "AssetWeb.Path=%s plays it\n",
                folder, folder, folder);
    return 0;
}

}  // namespace

// A first argument of flow, rewards, ui or scene selects that demo; anything else falls through to
// the option loop for the plain and input demos. A folder with one of those names has to be
// written another way, such as ./flow.
int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    if (argc >= 2 && std::strcmp(argv[1], "flow") == 0) {
        // The count is tested first so that argv[2] is looked at only when it is there. The option
        // test keeps a mistyped option from becoming a folder name.
        if (argc != 3 || toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "flow takes one folder");
        if (!worldgen::WriteFlowWorld(argv[2])) return toolcli::WriteFailed(kTool, argv[2]);
        std::printf(
            "fv_worldgen: block urn:Flow in %s; fretvault --program-folder <song folder> "
            "--load-block urn:Flow AssetWeb.Path=%s plays it\n",
            argv[2], argv[2]);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "rewards") == 0) {
        if (argc != 3 || toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "rewards takes one folder");
        // WriteRewards prints its own messages, including the reason for a failure, so its result
        // is passed on as the exit code.
        return WriteRewards(argv[2]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "ui") == 0) {
        if (argc != 3 || toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "ui takes one folder");
        if (!worldgen::WriteUIDemoWorld(argv[2])) return toolcli::WriteFailed(kTool, argv[2]);
        std::printf("wrote the UI demo below %s: fretvault --program-folder %s --load-block urn:UIDemo "
                    "AssetWeb.Path=%s Headless.InputScript=%s/Input/keys.script\n",
                    argv[2], argv[2], argv[2], argv[2]);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "scene") == 0) {
        // Three arguments are the plain form and five add --instanced with its count. Four, an
        // option without its value, is refused here.
        if ((argc != 3 && argc != 5) || toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "scene takes one folder");
        // Zero stands for no --instanced at all. It cannot be typed by the user, because the count
        // read below starts at 1.
        uint64_t instanced = 0;
        if (argc == 5) {
            if (std::strcmp(argv[3], "--instanced") != 0)
                return toolcli::UsageError(kTool, std::string("unknown option ") + argv[3]);
            if (!toolcli::ReadCount(argv[4], 1, 10000, &instanced))
                return toolcli::BadValue(kTool, "--instanced", argv[4], "a count from 1 to 10000");
        }
        if (!worldgen::WriteSceneWorld(argv[2], static_cast<uint32_t>(instanced)))
            return toolcli::WriteFailed(kTool, argv[2]);
        std::printf(
            "fv_worldgen: block urn:Scene in %s; fv_kyf write --mesh %s/Scenes/Gem.kyf writes its scene graph\n",
            argv[2], argv[2]);
        return 0;
    }
    const char* folder = nullptr;
    bool input = false;
    uint64_t entities = 100;
    // Folder and options may come in any order. If --entities is given twice, the later count
    // stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--input") == 0) {
            input = true;
        } else if (std::strcmp(argv[i], "--entities") == 0) {
            // Stepping i past the value keeps the loop from taking it for the folder: in
            // --entities 50 demo, the 50 is consumed here and demo becomes the folder. When the
            // option is the last word, value is null.
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadCount(value, 1, 1000000, &entities))
                return toolcli::BadValue(kTool, "--entities", value, "a count from 1 to 1000000");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            // Has to come before the folder branch, or an unknown option would be accepted as the
            // folder's name.
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
        } else if (folder == nullptr) {
            folder = argv[i];
        } else {
            return toolcli::UsageError(kTool, std::string("one folder only (got ") + argv[i] + ")");
        }
    }
    // Reached when there are no arguments or only options, as in fv_worldgen --input.
    if (folder == nullptr) return toolcli::UsageError(kTool, "name the folder to write");
    // The input demo has a single fixed entity, so the entity count plays no part in it.
    if (input) {
        if (!worldgen::WriteInputDemoWorld(folder))
            return toolcli::WriteFailed(kTool, folder);
        std::printf("fv_worldgen: block urn:InputDemo in %s; its action map is %s (%s/Input/ActionMaps.xml)\n",
                    folder, worldgen::kInputDemoActionMapURN, folder);
        return 0;
    }
    // The cast loses nothing, since ReadCount has limited the count to 1000000.
    if (!worldgen::WriteDemoWorld(folder, static_cast<uint32_t>(entities)))
        return toolcli::WriteFailed(kTool, folder);
    // The cast makes the argument match %llu on platforms where uint64_t is not unsigned long
    // long.
    std::printf("fv_worldgen: block urn:Demo of %llu entities in %s\n",
                static_cast<unsigned long long>(entities), folder);
    return 0;
}
