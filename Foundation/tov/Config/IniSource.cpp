// Reading a configuration file line by line into the tree.
#include "tov/Config/IniSource.h"

#include <string_view>

#include "tov/Config/ConfigProblem.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"

namespace tov {
namespace {

// Reads one file into the tree below the target section. ReadSettings resolves the references in
// the path, refuses include loops and chains that are too deep, opens the file and lets ReadLines
// work through it. ReadLines takes lines from a LineReader and keeps one current section, which
// headings and braces move; what is left goes to ParseLine of the base class. Included files are
// only queued along the way, so they never interrupt the file being read.
constexpr uint32_t kIniReadBufferSize = 0x8000;
// How much of a line a problem report quotes.
constexpr int kQuotedLineBytes = 80;

// Lines of at most IniSource::kMaxLineBytes bytes, carriage returns dropped;
// a longer line comes in pieces that all carry its line number.
class LineReader {
public:
    explicit LineReader(File* file) : m_file(file) {}

    bool Next(utf8string& line) {
        line.clear();
        m_isContinuation = m_continues;
        if (!m_continues) ++m_lineNumber;
        m_continues = false;
        bool consumed = false;
        for (int byte = Get(); byte >= 0; byte = Get()) {
            consumed = true;
            if (byte == '\n') return true;
            if (byte == '\r') continue;
            line.push_back(static_cast<char>(byte));
            if (line.size() == IniSource::kMaxLineBytes) {
                // A line of exactly the limit still ends here whole.
                int next = Peek();
                // Carriage returns are passed over before deciding, so a line of exactly the limit
                // that ends in "\r\n" does not leave an empty piece for the next call.
                while (next == '\r') {
                    Get();
                    next = Peek();
                }
                if (next == '\n') Get();
                m_continues = next >= 0 && next != '\n';
                return true;
            }
        }
        // True for a last line without a line feed; a file that ends in a line feed yields no
        // extra empty line.
        return consumed;
    }

    uint32_t GetLineNumber() const { return m_lineNumber; }
    // The piece just read was cut from a longer line, and is its first piece.
    bool StartsLongLine() const { return m_continues && !m_isContinuation; }

private:
    int Peek() {
        if (m_position == m_fill) {
            m_fill = m_file->Read(m_buffer, sizeof(m_buffer));
            m_position = 0;
            if (m_fill == 0) return -1;
        }
        // The cast keeps bytes from 0x80 up positive, so 0xFF comes back as 255 and -1 can only
        // mean the end of the file.
        return static_cast<unsigned char>(m_buffer[m_position]);
    }
    int Get() {
        const int byte = Peek();
        if (byte >= 0) ++m_position;
        return byte;
    }

    // Borrowed: ReadSettings opens the file and deletes it after the last line.
    File* m_file;
    char m_buffer[4096];
    uint32_t m_fill = 0;
    uint32_t m_position = 0;
    uint32_t m_lineNumber = 0;
    // Set when the last piece stopped at the limit with more of its line to come. Next moves it
    // into m_isContinuation before reading on, and the two together single out the first piece, so
    // a long line is reported once.
    bool m_continues = false;
    bool m_isContinuation = false;
};

}  // namespace

TOV_IMPLEMENT_CLASS(IniSource, ConfigSource)

IniSource::IniSource(const utf8string& path) : ConfigSource(kConfigSourceFile, path) {}

void IniSource::SetInclusion(const PathList& includerChain, const utf8string& includedFrom) {
    m_includeChain = includerChain;
    m_includedFrom = includedFrom;
}

// Replaces "$(name)" with the value of that name until none is left; the target section must be
// set. Each pass searches from the start again, so references inside an inserted value are
// expanded too, and the limits on count and length end a value that keeps naming itself. A "$("
// that is never closed stays as plain text.
bool IniSource::ExpandPath(utf8string& path) const {
    int32_t replacements = 0;
    for (;;) {
        // The last replacement may be the one that makes the path too long.
        const bool settled = replacements == 0 || path.size() <= kMaxExpandedPathBytes;
        const std::string_view view(path.data(), path.size());
        const size_t start = view.find("$(");
        if (start == std::string_view::npos) return settled;
        const size_t close = view.find(')', start + 2);
        if (close == std::string_view::npos) return settled;
        if (replacements == kMaxPathReplacements || path.size() > kMaxExpandedPathBytes) {
            return false;
        }
        // For "$(dir)/a.ini" start is 0 and close is 5, so the name is the 3 bytes "dir" and the
        // rest begins at 6 with "/a.ini".
        const utf8string name(view.substr(start + 2, close - start - 2));
        utf8string expanded(view.substr(0, start));
        expanded += m_target->GetValueString(name);
        expanded += view.substr(close + 1);
        path.swap(expanded);
        ++replacements;
    }
}

bool IniSource::ReadSettings(IConfigManager* manager) {
    if (m_target == nullptr) return false;
    const bool included = !m_includedFrom.empty();
    const char* from = included ? m_includedFrom.c_str() : "the configuration manager";
    utf8string path = m_name;
    if (!ExpandPath(path)) {
        ReportConfigProblem(kLogErr1,
                            "Config: the references in \"%s\" (from %s) do not settle; "
                            "the file is not read",
                            m_name.c_str(), from);
        return false;
    }
    // The chain holds paths in the form they were opened with, so the path must be absolute before
    // it is compared with them.
    if (!IsRootedConfigPath(path)) path = FilePath::MakeAbsolute(path);
    for (const utf8string& includer : m_includeChain) {
        if (includer.icompare(path.c_str()) == 0) {
            ReportConfigProblem(kLogErr1, "Config: %s includes \"%s\" again; the loop is not read",
                                from, path.c_str());
            return false;
        }
    }
    // This file is not in the chain yet: one with 19 includers is still read, one with 20 is
    // refused.
    if (m_includeChain.size() >= kMaxIncludeDepth) {
        ReportConfigProblem(kLogErr1,
                            "Config: %s includes \"%s\" more than %u files deep; not read", from,
                            path.c_str(), kMaxIncludeDepth);
        return false;
    }
    File* file = File::GetFile(path.c_str(), kFileReadBinary, kIniReadBufferSize, false);
    if (file == nullptr) {
        // Running without a configuration file is allowed; a missing include
        // is a mistake in the file that names it.
        ReportConfigProblem(included ? kLogErr1 : kLogLvl0, "Config: cannot open \"%s\" (from %s)",
                            path.c_str(), from);
        return false;
    }
    // These members must be set before the lines are read, because a '+' line passes them to the
    // source it creates: the folder for relative names, the place for reports and the chain, now
    // with this file in it, for the loop check.
    m_folder = FilePath::GetDirectory(path);
    m_placeName = path;
    m_includeChain.push_back(path);
    ReadLines(manager, file);
    delete file;
    m_currentLine = 0;
    return true;
}

void IniSource::ReadLines(IConfigManager* manager, File* file) {
    LineReader reader(file);
    // Settings ahead of the first heading go into the target section itself.
    ConfigSection* current = m_target;
    utf8string line;
    while (reader.Next(line)) {
        m_currentLine = reader.GetLineNumber();
        const char* place = m_placeName.c_str();
        if (reader.StartsLongLine()) {
            ReportConfigProblem(kLogErr1,
                                "Config: %s(%u): line longer than %u bytes, read in pieces", place,
                                m_currentLine, kMaxLineBytes);
        }
        std::string_view text(line.data(), line.size());
        // A ';' starts a comment wherever it stands, within a value too: "a = b ; c" leaves "a =
        // b".
        text = TrimConfigBlanks(text.substr(0, text.find(';')));
        if (text.empty()) continue;

        // The order of the tests decides what a line is: '}' anywhere comes first, then '{', then
        // '['. Only a line with none of them reaches ParseLine.
        if (text.find('}') != std::string_view::npos) {
            if (current == nullptr || current == m_target) {
                // Setting lines stay ignored until a '[' line names a section.
                ReportConfigProblem(kLogErr1, "Config: %s(%u): '}' without an open block", place,
                                    m_currentLine);
                current = nullptr;
            } else {
                current = current->GetParent();
            }
            continue;
        }
        if (const size_t brace = text.find('{'); brace != std::string_view::npos) {
            if (current != nullptr) {
                // The block's name follows the brace and is added below the current section,
                // unlike a '[' heading, whose path starts at the target. With no current section
                // the block stays closed and its settings are ignored.
                current =
                    current->AddSection(utf8string(TrimConfigBlanks(text.substr(brace + 1))), this);
            }
            if (current == nullptr) {
                ReportConfigProblem(kLogErr1, "Config: %s(%u): block \"%.*s\" not opened", place,
                                    m_currentLine, kQuotedLineBytes, line.c_str());
            }
            continue;
        }
        if (const size_t bracket = text.find('['); bracket != std::string_view::npos) {
            std::string_view inside = text.substr(bracket + 1);
            // Cuts at the last ']' and takes the rest of the line when there is none, so "[a.b"
            // reads like "[a.b]".
            inside = TrimConfigBlanks(inside.substr(0, inside.rfind(']')));
            const size_t arrow = inside.find('>');
            if (arrow != std::string_view::npos) {
                const utf8string linkPath(TrimConfigBlanks(inside.substr(0, arrow)));
                const utf8string targetPath(TrimConfigBlanks(inside.substr(arrow + 1)));
                // In "[x > y]" the section y may come later in the file, so it is created here if
                // it is not found. A link heading leaves the current section alone: settings after
                // it still go where they went before.
                ConfigSection* target = m_target->FindSection(targetPath);
                if (target == nullptr) target = m_target->AddSection(targetPath, this);
                if (target == nullptr ||
                    m_target->AddSectionLink(linkPath, target, this) == nullptr) {
                    ReportConfigProblem(kLogErr1, "Config: %s(%u): section link \"%.*s\" refused",
                                        place, m_currentLine, kQuotedLineBytes, line.c_str());
                }
            } else {
                // A refused heading leaves no current section, so the settings under it are
                // reported and dropped instead of landing in the previous section.
                current = m_target->AddSection(utf8string(inside), this);
                if (current == nullptr) {
                    ReportConfigProblem(kLogErr1, "Config: %s(%u): section \"%.*s\" refused", place,
                                        m_currentLine, kQuotedLineBytes, line.c_str());
                }
            }
            continue;
        }
        if (current == nullptr) {
            ReportConfigProblem(kLogErr1, "Config: %s(%u): setting outside any section ignored",
                                place, m_currentLine);
            continue;
        }
        // The comment and outer blanks are already gone from the text passed on, while the report
        // quotes the start of the line as it was read.
        if (!ParseLine(manager, current, utf8string(text))) {
            ReportConfigProblem(kLogErr1, "Config: %s(%u): not a setting: \"%.*s\"", place,
                                m_currentLine, kQuotedLineBytes, line.c_str());
        }
    }
}

}  // namespace tov
