// A configuration file: ini-style text with sections, nested blocks, links,
// includes and references.
#pragma once

#include "tov/Config/ConfigSource.h"

namespace tov {

class File;

class IniSource : public ConfigSource {
    TOV_DECLARE_CLASS(IniSource, 0xE0000008)
public:
    // Longest line taken whole; longer lines are read in pieces of this size.
    static constexpr uint32_t kMaxLineBytes = 1023;
    // Replacements of "$(name)" in the file's own path. The path is searched
    // again from its start after each, so a value that names itself would
    // never end without a bound.
    static constexpr int32_t kMaxPathReplacements = 20;
    static constexpr size_t kMaxExpandedPathBytes = 4096;

    explicit IniSource(const utf8string& path);

    bool ReadSettings(IConfigManager* manager) override;

    // Records the files above this one and the include line that named it.
    void SetInclusion(const PathList& includerChain, const utf8string& includedFrom);

private:
    // The path with its "$(name)" references replaced; false when they do not
    // settle within the bounds.
    bool ExpandPath(utf8string& path) const;
    void ReadLines(IConfigManager* manager, File* file);
};

}  // namespace tov
