// What every configuration source shares: its name and priority, the section
// it writes into, the setting-line syntax and file inclusion.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tov/Config/IConfigSource.h"

namespace tov {

class ConfigSource : public IConfigSource {
    TOV_DECLARE_CLASS(ConfigSource, 0xE0000006)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Files included from files nest at most this deep.
    static constexpr uint32_t kMaxIncludeDepth = 20;

    using PathList = std::vector<utf8string, StdAllocator<utf8string>>;

    int32_t GetPriority() const override { return m_priority; }
    int32_t GetSourceType() const override { return m_sourceType; }
    const utf8string& GetName() const override { return m_name; }
    // "Source Type: %i Source Name: \"%s\" Source Priority: %i"
    utf8string GetDescription() const override;
    void SetConfigManager(ConfigSection* target, int32_t priority) override;
    bool ParseLine(IConfigManager* manager, ConfigSection* section,
                   const utf8string& line) override;
    bool IncludeFile(IConfigManager* manager, const utf8string& sectionName,
                     const utf8string& fileName, int32_t priority) override;
    ConfigSection* GetTargetSection() const override { return m_target; }

    // The folder relative includes are resolved against.
    const utf8string& GetFolder() const { return m_folder; }

protected:
    ConfigSource(int32_t sourceType, const utf8string& name);

    int32_t m_sourceType;
    utf8string m_name;
    utf8string m_folder;
    // Not counted: the manager's tree outlives its reading, and the manager
    // clears this when the section leaves the tree.
    ConfigSection* m_target = nullptr;
    int32_t m_priority = 0;

    // Where a problem or an include is said to come from: the file path (or
    // "the command line") and the line being read (0: none).
    utf8string m_placeName;
    uint32_t m_currentLine = 0;
    // The files this source was included from, outermost first, and this
    // one's own once it is open: an include of one of them is a loop.
    PathList m_includeChain;
    // "<file> line <n>" of the include that created this source; empty for
    // sources the manager created.
    utf8string m_includedFrom;
};

// True for "\x", "/x" and "X:..." paths.
bool IsRootedConfigPath(const utf8string& path);
// The text without leading and trailing blanks, tabs, carriage returns and
// line feeds.
std::string_view TrimConfigBlanks(std::string_view text);

}  // namespace tov
