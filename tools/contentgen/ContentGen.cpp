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

int Usage() {
    std::fprintf(stderr, "usage: fv_contentgen <folder> [--songs N] [--seed N]\n");
    return 2;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    if (argumentCount < 2) return Usage();
    ContentOptions options;
    for (int i = 2; i < argumentCount; ++i) {
        uint32_t* target = nullptr;
        if (std::strcmp(arguments[i], "--songs") == 0) target = &options.songCount;
        if (std::strcmp(arguments[i], "--seed") == 0) target = &options.seed;
        if (target == nullptr || i + 1 >= argumentCount || !ReadCount(arguments[i + 1], target)) {
            return Usage();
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
