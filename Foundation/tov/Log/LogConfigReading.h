// How the logger and its destinations read their settings from a section of
// the configuration tree.
#pragma once

#include "tov/Strings/utf8string.h"

namespace tov {

class ConfigSection;

// The value `name` of the section as a switch: "true" (any case) or "1" is on,
// any other text off; the default when the section or the value is missing.
bool ReadLogSetting(const ConfigSection* section, const char* name, bool defaultValue);

// The text of the value `name`; false (and `out` untouched) when the section
// or the value is missing.
bool ReadLogSettingText(const ConfigSection* section, const char* name, utf8string* out);

}  // namespace tov
