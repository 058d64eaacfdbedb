// Reading the program's arguments into the section "CommandLineSource" and
// the settings they name.
#include "tov/Config/CommandLineSource.h"

#include "tov/Config/ConfigSection.h"
#include "tov/Files/FilePath.h"

namespace tov {

TOV_IMPLEMENT_CLASS(CommandLineSource, ConfigSource)

CommandLineSource::CommandLineSource(int32_t argumentCount, const char* const* arguments)
    : ConfigSource(kConfigSourceCommandLine, "Command Line") {
    m_placeName = "the command line";
    if (arguments == nullptr) return;
    for (int32_t i = 0; i < argumentCount; ++i) m_arguments.emplace_back(arguments[i]);
}

bool CommandLineSource::ReadSettings(IConfigManager* manager) {
    m_folder = FilePath::GetWorkingDirectory();
    if (m_arguments.empty()) return true;
    if (m_target == nullptr) return false;
    ConfigSection* section = m_target->AddSection("CommandLineSource", this);
    if (section == nullptr) return false;
    section->SetValue(m_target, "ExeName", m_arguments[0], m_priority, this);
    for (size_t i = 1; i < m_arguments.size(); ++i) {
        if (ParseLine(manager, m_target, m_arguments[i])) continue;
        const utf8string name(utf8string::kFormatted, "Param%i", static_cast<int32_t>(i));
        section->SetValue(m_target, name, m_arguments[i], m_priority, this);
    }
    return true;
}

}  // namespace tov
