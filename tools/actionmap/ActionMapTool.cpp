// fv_actionmap: writes and dumps the input service's action-map files.
//   fv_actionmap write MAP.xml [--script SCRIPT]   the demo map (and the input
//                                                  script that plays it)
//   fv_actionmap dump MAP.xml                      maps, events, actions, keys
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/tiv/input/InputService.h"
#include "tools/actionmap/ActionMapWriter.h"

namespace {

int Usage(FILE* out, int code) {
    std::fputs(
        "usage: fv_actionmap write MAP.xml [--script SCRIPT]\n"
        "         writes the demo action map (Jump: Space; PadCombo: pad 0's A then B;\n"
        "         Steer: pad 0's left stick) and, with --script, the input script\n"
        "         that plays each of them (Headless.InputScript)\n"
        "       fv_actionmap dump MAP.xml\n"
        "         lists the file's maps, events, actions and their keys\n",
        out);
    return code;
}

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

int Write(const char* mapPath, const char* scriptPath) {
    if (!WriteFile(mapPath, actionmap::WriteDemoActionMap())) {
        std::fprintf(stderr, "fv_actionmap: cannot write %s\n", mapPath);
        return 1;
    }
    std::printf("fv_actionmap: %s holds Jump, PadCombo and Steer\n", mapPath);
    if (scriptPath == nullptr) return 0;
    if (!WriteFile(scriptPath, actionmap::WriteDemoInputScript())) {
        std::fprintf(stderr, "fv_actionmap: cannot write %s\n", scriptPath);
        return 1;
    }
    std::printf("fv_actionmap: %s plays them\n", scriptPath);
    return 0;
}

int Dump(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "fv_actionmap: cannot read %s\n", path);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    InputService service(false, true);
    if (!service.ParseActionMaps(path, text.str().c_str())) {
        std::fprintf(stderr,
                     "fv_actionmap: %s is no action-map file (an XML 1.0 declaration, then "
                     "InputServiceBindings with GlobalActionMap and ActionMapsList)\n",
                     path);
        return 1;
    }
    const std::string dump = actionmap::DumpActionMaps(service);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return Usage(stdout, 0);
    }
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], nullptr);
    if (argc == 5 && std::strcmp(argv[1], "write") == 0 && std::strcmp(argv[3], "--script") == 0) {
        return Write(argv[2], argv[4]);
    }
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    return Usage(stderr, 2);
}
