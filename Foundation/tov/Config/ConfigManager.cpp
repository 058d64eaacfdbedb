// The configuration manager's construction, reading loop, queries and the
// removal of a source with everything it created.
#include "tov/Config/ConfigManager.h"

#include <vector>

#include "tov/Config/CommandLineSource.h"
#include "tov/Config/EnvVarSource.h"
#include "tov/Config/IniSource.h"
#include "tov/Files/File.h"

namespace tov {
namespace {

constexpr uint32_t kPrintBufferSize = 0x8000;

}  // namespace

TOV_IMPLEMENT_CLASS(ConfigManager, IConfigManager)

ConfigManager::ConfigManager(const char* fileName, int32_t argumentCount,
                             const char* const* arguments, bool readEnvironment)
    : m_root(new ConfigSection()) {
    m_priority = kServicePriority;
    SetConfigRoot(m_root.Get());
    AddConfigSource(new CommandLineSource(arguments != nullptr ? argumentCount : 0, arguments),
                    kCommandLinePriority);
    if (fileName != nullptr && fileName[0] != '\0') {
        AddConfigSource(new IniSource(fileName), kConfigFilePriority);
    }
    if (readEnvironment) AddConfigSource(new EnvVarSource(), kEnvironmentPriority);
    ReadPendingSources();
}

ConfigManager::~ConfigManager() {
    // Links can make count cycles inside the tree; clearing it breaks them.
    m_root->Clear();
    for (SourceList* list : {&m_active, &m_pending}) {
        for (SmartPointer<IConfigSource>& source : *list) {
            source->SetConfigManager(nullptr, source->GetPriority());
        }
        list->clear();
    }
    if (GetConfigRoot() == m_root.Get()) SetConfigRoot(nullptr);
}

void ConfigManager::ReadPendingSources() {
    // Included files are queued while a source is read and read in turn.
    while (!m_pending.empty()) {
        SmartPointer<IConfigSource> source = m_pending.front();
        m_pending.pop_front();
        source->ReadSettings(this);
        m_active.push_back(source);
    }
}

bool ConfigManager::PrintToFile(const utf8string& path, bool nested) {
    File* file = File::GetFile(path.c_str(), kFileWriteText, kPrintBufferSize, false);
    if (file == nullptr) return false;
    m_root->Print(file, utf8string(), utf8string(), nested);
    const bool written = file->Flush() && file->IsGood();
    delete file;
    return written;
}

void ConfigManager::AddConfigSource(IConfigSource* source, int32_t priority) {
    if (source == nullptr) return;
    source->SetConfigManager(m_root.Get(), priority);
    QueueSource(source);
}

void ConfigManager::QueueSource(IConfigSource* source) {
    if (source != nullptr) m_pending.push_back(SmartPointer<IConfigSource>(source));
}

bool ConfigManager::RemoveConfigSource(IConfigSource* source) {
    if (source == nullptr) return false;
    SmartPointer<IConfigSource> held;
    for (SourceList* list : {&m_active, &m_pending}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (it->Get() == source) {
                held = *it;
                list->erase(it);
                break;
            }
        }
        if (held) break;
    }
    if (!held) return false;

    // The sections taken out stay alive until every source that writes into
    // one of them has forgotten it; only then are they emptied.
    std::vector<SmartPointer<ConfigSection>, StdAllocator<SmartPointer<ConfigSection>>> removed;
    m_root->RemoveSourceContent(source, removed);
    ForgetDetachedTargets();
    held->SetConfigManager(nullptr, held->GetPriority());
    for (SmartPointer<ConfigSection>& section : removed) section->Clear();
    return true;
}

void ConfigManager::ForgetDetachedTargets() {
    for (SourceList* list : {&m_active, &m_pending}) {
        for (SmartPointer<IConfigSource>& source : *list) {
            ConfigSection* target = source->GetTargetSection();
            if (target != nullptr && !target->IsWithin(m_root.Get())) {
                source->SetConfigManager(nullptr, source->GetPriority());
            }
        }
    }
}

bool ConfigManager::GetValue(const utf8string& path, utf8string& out) const {
    return m_root->GetValue(path, out);
}

utf8string ConfigManager::GetValueString(const utf8string& path) const {
    return m_root->GetValueString(path);
}

bool ConfigManager::IsTrue(const utf8string& path, bool defaultValue) const {
    return m_root->IsTrue(path, defaultValue);
}

bool ConfigManager::IsFalse(const utf8string& path, bool defaultValue) const {
    return m_root->IsFalse(path, defaultValue);
}

namespace {

void AppendUnread(const ConfigSection& section, const utf8string& prefix, int32_t sourceType,
                  std::vector<utf8string>& names) {
    for (auto value = section.BeginValues(); value != section.EndValues(); ++value) {
        const SectionEntry* entry = value->second.Get();
        if (entry != nullptr && entry->GetSourceType() == sourceType && !entry->WasRead())
            names.push_back(prefix + value->first);
    }
    for (auto child = section.BeginSections(); child != section.EndSections(); ++child) {
        if (child->second == nullptr || child->second->GetLink() != nullptr) continue;
        if (prefix.empty() && child->first == "CommandLineSource") continue;
        AppendUnread(*child->second, prefix + child->first + ".", sourceType, names);
    }
}

}  // namespace

std::vector<utf8string> ListUnreadValues(const ConfigSection& root, int32_t sourceType) {
    std::vector<utf8string> names;
    AppendUnread(root, utf8string(), sourceType, names);
    return names;
}

}  // namespace tov
