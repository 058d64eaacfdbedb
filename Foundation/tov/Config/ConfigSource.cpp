// The setting-line syntax shared by every source, and file inclusion.
#include "tov/Config/ConfigSource.h"

#include <climits>
#include <string_view>

#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Config/IniSource.h"
#include "tov/Files/FilePath.h"

namespace tov {
namespace {

// Splits a setting line at its operator and acts on it: '=' sets a value, '>' sets a link and '+'
// queues another file. A source is first given its section and priority, then its reader passes
// lines to ParseLine, which hands '+' lines on to IncludeFile. IncludeFile builds the new file
// source from the folder, place name, line number and include chain that the reader keeps up to
// date in the members.
constexpr char kBlanks[] = " \t\r\n";

utf8string Trimmed(std::string_view text) {
    return utf8string(TrimConfigBlanks(text));
}

}  // namespace

TOV_IMPLEMENT_CLASS(ConfigSource, IConfigSource)

std::string_view TrimConfigBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    // A text of nothing but blanks has no first position to cut from; substr would throw on npos.
    if (first == std::string_view::npos) return std::string_view();
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool IsRootedConfigPath(const utf8string& path) {
    if (path.empty()) return false;
    if (path[0] == '\\' || path[0] == '/') return true;
    return path.size() >= 2 && path[1] == ':';
}

ConfigSource::ConfigSource(int32_t sourceType, const utf8string& name)
    : m_sourceType(sourceType), m_name(name), m_placeName(name) {}

utf8string ConfigSource::GetDescription() const {
    return utf8string(utf8string::kFormatted,
                      "Source Type: %i Source Name: \"%s\" Source Priority: %i", m_sourceType,
                      m_name.c_str(), m_priority);
}

void ConfigSource::SetConfigManager(ConfigSection* target, int32_t priority) {
    m_target = target;
    m_priority = priority;
}

bool ConfigSource::ParseLine(IConfigManager* manager, ConfigSection* section,
                             const utf8string& line) {
    // Only operators whose receiver exists are looked for, so without a manager "a+b=1" sets a
    // value named "a+b". At most three of the four places are filled, which keeps the array
    // zero-terminated for find_first_of.
    char operators[4] = {};
    int count = 0;
    if (manager != nullptr) operators[count++] = '+';
    if (section != nullptr) operators[count++] = '=';
    if (m_target != nullptr) operators[count++] = '>';
    const std::string_view text(line.data(), line.size());
    // The leftmost operator splits the line and later ones belong to the value: "a=b>c" sets "a"
    // to "b>c".
    const size_t at = text.find_first_of(operators);
    if (count == 0 || at == std::string_view::npos) return false;
    const utf8string name = Trimmed(text.substr(0, at));
    const utf8string value = Trimmed(text.substr(at + 1));
    switch (text[at]) {
        case '=':
            return section->SetValue(m_target, name, value, m_priority, this);
        case '>':
            if (section == nullptr) return false;
            return section->SetLink(m_target, name, value, m_target->FindValue(value), m_priority,
                                    this);
        default:
            // Included settings rank one step below those of the including file, 4 under 5 for
            // example, so they do not replace them although they are read later. The test keeps
            // the lowest priority from overflowing.
            return IncludeFile(manager, name, value,
                               m_priority > INT32_MIN ? m_priority - 1 : m_priority);
    }
}

bool ConfigSource::IncludeFile(IConfigManager* manager, const utf8string& sectionName,
                               const utf8string& fileName, int32_t priority) {
    if (manager == nullptr || m_target == nullptr) return false;
    utf8string path = fileName;
    // A name that starts with a reference is resolved when the file is read.
    if (!IsRootedConfigPath(path) && (path.empty() || path[0] != '$')) {
        path = FilePath::Normalize(FilePath::Combine(m_folder, path));
    }
    ConfigSection* target = m_target;
    if (!sectionName.empty()) {
        target = m_target->AddSection(sectionName, this);
        if (target == nullptr) return false;
    }
    SmartPointer<IniSource> source(new IniSource(path));
    source->SetConfigManager(target, priority);
    source->SetInclusion(m_includeChain, m_currentLine > 0
                                             ? utf8string(utf8string::kFormatted, "%s line %u",
                                                          m_placeName.c_str(), m_currentLine)
                                             : m_placeName);
    // Queuing does not read the file, so the chain and the place of the include line are copied
    // into the source beforehand, while they still describe this line.
    manager->QueueSource(source);
    return true;
}

}  // namespace tov
