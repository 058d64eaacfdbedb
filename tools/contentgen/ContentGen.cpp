// fv_contentgen <folder> [--songs N] [--seed N]: writes a generated content
// folder ("<folder>/Data/...") that fretvault loads into its database.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/contentgen/ContentWriter.h"

namespace {

bool ReadCount(const char* text, uint32_t* value) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || number > 1000000) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

int Usage(FILE* stream, int code) {
    std::fprintf(stream,
                 "usage: fv_contentgen <folder> [--songs N] [--seed N]\n"
                 "Writes a generated content folder (<folder>/Data/...) of N songs (12)\n"
                 "from the seed (1) that fretvault loads into its database.\n");
    return code;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    if (argumentCount >= 2 && std::strcmp(arguments[1], "--help") == 0) return Usage(stdout, 0);
    // A folder name that looks like an option is a mistyped command line.
    if (argumentCount < 2 || arguments[1][0] == '-') return Usage(stderr, 2);
    ContentOptions options;
    for (int i = 2; i < argumentCount; ++i) {
        uint32_t* target = nullptr;
        if (std::strcmp(arguments[i], "--songs") == 0) target = &options.songCount;
        if (std::strcmp(arguments[i], "--seed") == 0) target = &options.seed;
        if (target == nullptr || i + 1 >= argumentCount || !ReadCount(arguments[i + 1], target)) {
            return Usage(stderr, 2);
        }
        ++i;
    }
    if (!WriteContentFolder(arguments[1], options)) {
        std::fprintf(stderr, "fv_contentgen: cannot write %s\n", arguments[1]);
        return 1;
    }
    std::printf("%s: %u songs\n", arguments[1], options.songCount);
    return 0;
}
