// The text half of the localised texts: parsing, placeholders, brace escapes,
// the table text format and the region.
#include "game/presentation/localization/Localization.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tov/Config/IConfigManager.h"

TOV_IMPLEMENT_CLASS(TQLocalization, tov::IBase)

namespace {

// A C integer at the start of the bytes (leading blanks and a sign allowed,
// anything after the digits ignored); 0 when none is there.
long ReadInteger(std::string_view bytes) {
    const std::string text(bytes);
    return std::strtol(text.c_str(), nullptr, 10);
}

// Ids are positive 32-bit numbers; anything else names no text.
bool IsTextId(long value) {
    return value > 0 && value <= 0x7FFFFFFFL;
}

tov::utf8string MissingText(int32_t id, const tov::utf8string& baseText) {
    return tov::utf8string(tov::utf8string::kFormatted, "#%d#%s", id, baseText.c_str());
}

// The replacement of a brace escape by its letter; nothing for any other.
const char* EscapeOf(char letter) {
    switch (letter) {
        case 'B':
            return "\xC2\xA0";
        case 'C':
            return ",";
        case 'L':
            return "\n";
        case 'S':
            return ";";
        default:
            return "";
    }
}

// Runs of CR and LF separate the lines; parsing ends at the first empty line,
// which only a text that starts with a line break meets before its end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end == start) return;
        visit(text.substr(start, end - start));
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos) return;
    }
}

// The text of a column (1 = the first after the id): up to the next comma
// or the end of the line; empty when the line has fewer columns.
std::string_view ColumnOf(std::string_view line, int32_t column) {
    size_t comma = std::string_view::npos;
    size_t from = 0;
    for (int32_t k = 0; k < column; ++k) {
        comma = line.find(',', from);
        if (comma == std::string_view::npos) return {};
        from = comma + 1;
    }
    const size_t end = line.find(',', from);
    return line.substr(from, end == std::string_view::npos ? line.size() - from : end - from);
}

}  // namespace

void TQLocalization::ParseLocText(const tov::utf8string& text) {
    const std::string_view whole(text.c_str(), text.size());
    const size_t bar = whole.find('|');
    m_baseText = tov::utf8string(whole.substr(0, bar));
    m_arguments.clear();
    ParseLocId();
    if (bar == std::string_view::npos) return;
    size_t start = bar + 1;
    for (;;) {
        const size_t next = whole.find('|', start);
        if (next == std::string_view::npos) {
            m_arguments.emplace_back(whole.substr(start));
            return;
        }
        m_arguments.emplace_back(whole.substr(start, next - start));
        start = next + 1;
    }
}

void TQLocalization::ParseLocId() {
    m_currentId = -1;
    const std::string_view text(m_baseText.c_str(), m_baseText.size());
    if (text.size() < 3 || text[0] != '$' || text[1] != '[') return;
    const long id = ReadInteger(text.substr(2));
    if (!IsTextId(id)) return;
    m_currentId = int32_t(id);
    const size_t close = text.find(']', 2);
    if (close != std::string_view::npos) m_baseText = tov::utf8string(text.substr(close + 1));
}

void TQLocalization::AddArgument(const tov::utf8string& argument) {
    m_arguments.push_back(argument);
}

bool TQLocalization::GetText(tov::utf8string& out) {
    out = tov::utf8string();
    bool found = false;
    if (m_currentId > 0) {
        for (const auto& table : m_tables) {
            const auto entry = table.find(uint32_t(m_currentId));
            if (entry == table.end()) continue;
            out = entry->second;
            found = true;
            break;
        }
    }
    if (out.empty()) out = MissingText(m_currentId, m_baseText);
    out = Substitute(out);
    return found;
}

tov::utf8string TQLocalization::Substitute(const tov::utf8string& text) const {
    std::string_view source(text.c_str(), text.size());
    std::string placed;
    if (!m_arguments.empty()) {
        size_t copy = 0;
        size_t i = 0;
        while (i < source.size()) {
            if (source[i] != '[' || i + 1 == source.size()) {
                ++i;
                continue;
            }
            const size_t close = source.find(']', i + 1);
            const size_t innerEnd = close == std::string_view::npos ? source.size() : close;
            const long n = ReadInteger(source.substr(i + 1, innerEnd - i - 1));
            placed.append(source.substr(copy, i - copy));
            if (n >= 1 && size_t(n) <= m_arguments.size()) {
                const tov::utf8string& argument = m_arguments[size_t(n) - 1];
                placed.append(argument.c_str(), argument.size());
            }
            i = close == std::string_view::npos ? source.size() : close + 1;
            copy = i;
        }
        placed.append(source.substr(copy));
        source = placed;
    }
    std::string escaped;
    size_t copy = 0;
    size_t i = 0;
    while (i < source.size()) {
        if (source[i] != '{' || i + 1 == source.size()) {
            ++i;
            continue;
        }
        escaped.append(source.substr(copy, i - copy));
        escaped.append(EscapeOf(source[i + 1]));
        const size_t close = source.find('}', i + 1);
        i = close == std::string_view::npos ? source.size() : close + 1;
        copy = i;
    }
    escaped.append(source.substr(copy));
    return tov::utf8string(std::string_view(escaped));
}

tov::utf8string TQLocalization::Localize(const tov::utf8string& text) {
    if (text.size() > 1 && text.c_str()[0] == '$' && text.c_str()[1] == '[') {
        ParseLocText(text);
        tov::utf8string out;
        GetText(out);
        return out;
    }
    return text;
}

bool TQLocalization::LocalizeVoiceOver(tov::utf8string& out, const tov::utf8string& eventName) {
    m_baseText = eventName;
    m_arguments.clear();
    m_currentId = -1;
    const std::string_view name(eventName.c_str(), eventName.size());
    if (name.size() < 4) return false;
    long id = 0;
    if (name.starts_with("PE_VO_")) {
        id = ReadInteger(name.substr(6));
    } else if (name.starts_with("VO_")) {
        id = ReadInteger(name.substr(3));
    }
    if (!IsTextId(id)) return false;
    m_currentId = int32_t(id);
    return GetText(out);
}

void TQLocalization::LoadTable(const char* text, size_t size, const tov::utf8string& assetId) {
    if (text == nullptr || m_loadedFiles.count(assetId) != 0) return;
    size_t slot = 0;
    while (slot < m_tables.size() && !m_tables[slot].empty()) ++slot;
    if (slot == m_tables.size()) m_tables.emplace_back();
    m_loadedFiles[assetId] = uint32_t(slot);
    std::map<uint32_t, tov::utf8string>& table = m_tables[slot];
    const std::string_view data(text, strnlen(text, size));
    ForEachLine(data, [&](std::string_view line) {
        const long id = ReadInteger(line);
        if (!IsTextId(id)) return;
        table[uint32_t(id)] = tov::utf8string(ColumnOf(line, m_language));
    });
}

TQRegion TQLocalization::GetRegion() {
    if (m_region == kRegionUnknown || m_region == kRegionUnset) DetermineRegion();
    return m_region;
}

void TQLocalization::DetermineRegion() {
    // No platform reports a country in this build: only the setting decides.
    if (m_config == nullptr) return;
    const tov::utf8string text = m_config->GetValueString("TQ.Region");
    const long region = ReadInteger(std::string_view(text.c_str(), text.size()));
    if (region >= kRegionUSA && region <= kRegionAsia) m_region = TQRegion(region);
}
