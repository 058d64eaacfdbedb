// Reading every "name=value" text of the process environment.
#include "tov/Config/EnvVarSource.h"

#include <unistd.h>

#include <string_view>

#include "tov/Config/ConfigSection.h"
#include "tov/Files/FilePath.h"

namespace tov {
// Turns each "name=value" text of the process environment into a value of one section below the
// target, set at this source's priority.
TOV_IMPLEMENT_CLASS(EnvVarSource, ConfigSource)

EnvVarSource::EnvVarSource() : ConfigSource(kConfigSourceEnvironment, "EnvVar") {
    m_placeName = "the environment";
}

bool EnvVarSource::ReadSettings(IConfigManager* manager) {
    m_folder = FilePath::GetWorkingDirectory();
    if (m_target == nullptr) return false;
    ConfigSection* section = m_target->AddSection("Environment Variables", this);
    if (section == nullptr) return false;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const size_t equals = text.find('=');
        // The first '=' splits the text, so "A=b=c" gives "A" the value "b=c". Without any '=' the
        // whole text is the name and the value is empty; the test below is needed because npos + 1
        // wraps to 0 and would return the whole text as the value.
        const std::string_view name = text.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
        section->SetValue(m_target, utf8string(TrimConfigBlanks(name)),
                          utf8string(TrimConfigBlanks(value)), m_priority, this);
    }
    return true;
}

}  // namespace tov
