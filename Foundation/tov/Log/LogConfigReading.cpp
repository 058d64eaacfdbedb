// Settings of the logger read from the configuration tree.
#include "tov/Log/LogConfigReading.h"

#include "tov/Config/ConfigSection.h"

namespace tov {

bool ReadLogSetting(const ConfigSection* section, const char* name, bool defaultValue) {
    if (section == nullptr || name == nullptr) return defaultValue;
    return section->IsTrue(utf8string(name), defaultValue);
}

bool ReadLogSettingText(const ConfigSection* section, const char* name, utf8string* out) {
    if (section == nullptr || name == nullptr || out == nullptr) return false;
    return section->GetValue(utf8string(name), *out);
}

}  // namespace tov
