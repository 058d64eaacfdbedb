// The enumeration manager: the map of loaded enumerations and their files.
#include "tov/Enums/EnumManager.h"

#include <algorithm>

#include "tov/Enums/EnumFileReader.h"
#include "tov/Files/FilePath.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

TOV_IMPLEMENT_CLASS(EnumManager, ISystemService)

EnumManager::EnumManager(const utf8string& directory) : m_directory(directory) {}

EnumManager::~EnumManager() = default;

EnumBase* EnumManager::FindEnum(const utf8string& name) {
    auto found = m_enums.find(name);
    if (found != m_enums.end()) return found->second;
    LoadEnum(name);
    found = m_enums.find(name);
    return found != m_enums.end() ? found->second.Get() : nullptr;
}

ILogModuleEnum* EnumManager::FindEnum(const char* name) {
    return name != nullptr ? FindEnum(utf8string(name)) : nullptr;
}

utf8string EnumManager::GetEnumFilePath(const utf8string& name) const {
    return FilePath::AddExtension(FilePath::Combine(m_directory, name), "enum");
}

int32_t EnumManager::LoadEnum(const utf8string& name) {
    // Names come from settings and scripts: only a plain name names a file
    // of the directory.
    if (name.empty() || name.find_first_of("\\/:") != utf8string::npos || name == ".." ||
        name == ".") {
        return 0;
    }
    if (std::find(m_loading.begin(), m_loading.end(), name) != m_loading.end()) return 0;
    m_loading.push_back(name);
    EnumFileReader reader(this);
    reader.ReadFile(GetEnumFilePath(name));
    m_loading.erase(std::find(m_loading.begin(), m_loading.end(), name));
    return reader.GetErrorCount();
}

bool EnumManager::AddEnum(EnumBase* enumeration) {
    if (enumeration == nullptr) return false;
    return m_enums.emplace(enumeration->GetName(), EnumPtr(enumeration)).second;
}

uint32_t EnumManager::LookupUInt32Value(ServiceManager* manager, const char* enumName,
                                        const char* itemName) {
    if (manager == nullptr || enumName == nullptr || itemName == nullptr) return 0;
    EnumManager* enums = manager->GetSystemServiceAs<EnumManager>();
    if (enums == nullptr) return 0;
    EnumBase* enumeration = enums->FindEnum(utf8string(enumName));
    if (enumeration == nullptr || enumeration->GetTypeCode() != kEnumUInt32) return 0;
    uint64_t value = 0;
    if (!enumeration->FindValue(itemName, &value)) return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace tov
