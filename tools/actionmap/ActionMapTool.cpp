// fv_actionmap: writes and dumps the input service's action-map files.
//   fv_actionmap write MAP.xml [--script SCRIPT]   the demo map (and the input
//                                                  script that plays it)
//   fv_actionmap dump MAP.xml                      maps, events, actions, keys
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/tiv/input/InputService.h"
#include "tools/actionmap/ActionMapWriter.h"
#include "tools/common/ToolCli.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_actionmap",
        "usage: fv_actionmap write MAP.xml [--script SCRIPT]\n"
        "         writes the demo action map (Jump: Space; PadCombo: pad 0's A then B;\n"
        "         Steer: pad 0's left stick) and, with --script, the input script\n"
        "         that plays each of them (Headless.InputScript)\n"
        "       fv_actionmap dump MAP.xml\n"
        "         lists the file's maps, events, actions and their keys\n"
        "       fv_actionmap --help | --version\n"};

bool WriteFile(const char* path, const std::string& text) {
    std::string reason;
    if (toolcli::WriteFile(path, text, &reason)) return true;
    toolcli::Failed(kTool, path, reason);
    return false;
}

int Write(const char* mapPath, const char* scriptPath) {
    if (!WriteFile(mapPath, actionmap::WriteDemoActionMap())) return 1;
    std::printf("fv_actionmap: %s holds Jump, PadCombo and Steer\n", mapPath);
    if (scriptPath == nullptr) return 0;
    if (!WriteFile(scriptPath, actionmap::WriteDemoInputScript())) return 1;
    std::printf("fv_actionmap: %s plays them\n", scriptPath);
    return 0;
}

int Dump(const char* path) {
    std::error_code error;
    std::ifstream file(path, std::ios::binary);
    if (!std::filesystem::is_regular_file(path, error) || !file)
        return toolcli::Failed(kTool, path, "cannot be read");
    std::stringstream text;
    text << file.rdbuf();
    InputService service(false, true);
    if (!service.ParseActionMaps(path, text.str().c_str())) {
        return toolcli::Failed(kTool, path,
                               "is no action-map file (an XML 1.0 declaration, then "
                               "InputServiceBindings with GlobalActionMap and ActionMapsList)");
    }
    const std::string dump = actionmap::DumpActionMaps(service);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    for (int i = 2; i < argc; ++i) {
        if (toolcli::LooksLikeOption(argv[i]) && !(i == 3 && std::strcmp(argv[i], "--script") == 0))
            return toolcli::UsageError(kTool, std::string("not a file name: ") + argv[i]);
    }
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], nullptr);
    if (argc == 5 && std::strcmp(argv[1], "write") == 0 && std::strcmp(argv[3], "--script") == 0) {
        return Write(argv[2], argv[4]);
    }
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    return toolcli::UsageError(kTool, "write MAP.xml [--script SCRIPT] or dump MAP.xml");
}
