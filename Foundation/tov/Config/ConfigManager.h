// The configuration manager: the service that holds the system's settings in
// one tree, filled at construction from the command line, the configuration
// file and optionally the environment, each value kept from the source of
// highest priority.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Config/IConfigSource.h"
#include "tov/Object/SmartPointer.h"

namespace tov {

// Priorities of the sources the manager creates.
constexpr int32_t kCommandLinePriority = 300;
constexpr int32_t kConfigFilePriority = 100;
constexpr int32_t kEnvironmentPriority = 300;

// The dotted names ("Section.Name") of the values a source of that type
// set that nobody has read yet, in the tree's order. The command line's own
// section ("CommandLineSource": the program's name and the words that were
// no setting) is left out.
std::vector<utf8string> ListUnreadValues(const ConfigSection& root, int32_t sourceType);

class ConfigManager : public IConfigManager {
    TOV_DECLARE_CLASS(ConfigManager, 0x07000004)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kServicePriority = 8000;

    // Reads every source here: the arguments, then the file (none when the
    // name is empty), then the environment when asked, then every file they
    // include.
    ConfigManager(const char* fileName, int32_t argumentCount, const char* const* arguments,
                  bool readEnvironment);
    ~ConfigManager() override;
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    const char* GetDisplayName() const override { return "ConfigManager"; }

    bool PrintToFile(const utf8string& path, bool nested) override;
    void AddConfigSource(IConfigSource* source, int32_t priority) override;
    bool RemoveConfigSource(IConfigSource* source) override;
    ConfigSection* GetRoot() const override { return m_root.Get(); }
    bool GetValue(const utf8string& path, utf8string& out) const override;
    utf8string GetValueString(const utf8string& path) const override;
    bool IsTrue(const utf8string& path, bool defaultValue) const override;
    bool IsFalse(const utf8string& path, bool defaultValue) const override;
    void QueueSource(IConfigSource* source) override;

    size_t GetActiveSourceCount() const { return m_active.size(); }
    size_t GetPendingSourceCount() const { return m_pending.size(); }

private:
    using SourceList =
        std::list<SmartPointer<IConfigSource>, StdAllocator<SmartPointer<IConfigSource>>>;

    void ReadPendingSources();
    // Sources whose section has left the tree forget it.
    void ForgetDetachedTargets();

    SourceList m_active;
    SourceList m_pending;
    SmartPointer<ConfigSection> m_root;
};

}  // namespace tov
