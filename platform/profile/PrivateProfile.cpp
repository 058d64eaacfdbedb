// Reading and rewriting ini files line by line.
#include "platform/profile/PrivateProfile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace win32 {
namespace {

// Both hooks are null until set, and null means nobody is asked or told. They are atomic because a
// setter may run on one thread while another reads a profile.
std::atomic<ProfileProblemObserver> s_profileObserver{nullptr};
std::atomic<ProfileOverride> s_profileOverride{nullptr};

// The override's text for the key, when it has one.
bool AskOverride(const char* section, const char* key, const char* path, std::string& text) {
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // SetProfileOverride swaps it in between.
    const ProfileOverride override = s_profileOverride.load();
    char value[1024];
    if (override == nullptr || !override(path, section, key, value, sizeof value)) return false;
    // Ends the text even if the override filled all 1024 bytes without a terminator, so the
    // assignment below cannot run past the array.
    value[sizeof value - 1] = '\0';
    text = value;
    return true;
}

enum class LineKind { kBlank, kComment, kSection, kValue, kDamaged };

struct Line {
    // The line as read, without its line end. WriteLines writes this and ignores name and value,
    // so lines that are not edited keep their spacing, comments and damage.
    std::string text;
    LineKind kind = LineKind::kBlank;
    std::string name;   // the section's or the key's, trimmed
    std::string value;  // a value line's, trimmed
};

std::string TrimBlanks(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// Folds A to Z by hand, so the result does not depend on the locale; bytes above 0x7F must match
// exactly. Blanks count, so names from a file are trimmed before they get here.
bool SameProfileName(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The order of tests decides the kind: a zero byte damages the line whatever else it holds. A ';'
// starts a comment only as the first non-blank character, so " Volume = 80 ; loud" gives the name
// "Volume" and the value "80 ; loud".
Line ParseLine(const std::string& text) {
    Line line;
    line.text = text;
    const std::string trimmed = TrimBlanks(text);
    if (text.find('\0') != std::string::npos) {
        line.kind = LineKind::kDamaged;
    } else if (trimmed.empty()) {
        line.kind = LineKind::kBlank;
    } else if (trimmed[0] == ';') {
        line.kind = LineKind::kComment;
    } else if (trimmed[0] == '[') {
        // Text after the first ']' is ignored for the name: "[Sound] x" is the section "Sound".
        const size_t close = trimmed.find(']');
        if (close == std::string::npos) {
            line.kind = LineKind::kDamaged;
        } else {
            line.kind = LineKind::kSection;
            line.name = TrimBlanks(trimmed.substr(1, close - 1));
        }
    } else {
        // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". The text is
        // trimmed already, so position 0 means there is no key at all.
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos || equals == 0) {
            line.kind = LineKind::kDamaged;
        } else {
            line.kind = LineKind::kValue;
            line.name = TrimBlanks(trimmed.substr(0, equals));
            line.value = TrimBlanks(trimmed.substr(equals + 1));
        }
    }
    return line;
}

enum class ReadResult { kRead, kMissing, kTooLarge, kFailed };

ReadResult ReadLines(const char* path, std::vector<Line>& lines) {
    lines.clear();
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return ReadResult::kMissing;
    struct stat status = {};
    // Asks about the opened file, not the path, so the type and size checked belong to what is
    // read. fopen can succeed on a directory; this turns it away.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return ReadResult::kFailed;
    }
    if (status.st_size > static_cast<off_t>(kMaxProfileFileSize)) {
        std::fclose(file);
        return ReadResult::kTooLarge;
    }
    std::string content(static_cast<size_t>(status.st_size), '\0');
    const size_t read = std::fread(content.data(), 1, content.size(), file);
    std::fclose(file);
    // A file that shrank since fstat gives fewer bytes; cutting the string drops the zero padding,
    // which would otherwise parse as a damaged line.
    content.resize(read);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // A last line without a line end still counts, while a final '\n' adds no empty line. In
        // "a=1\r\nb=2" the ends are 4 and 8, giving "a=1" and "b=2".
        if (end == std::string::npos) end = content.size();
        std::string text = content.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back(ParseLine(text));
        start = end + 1;
    }
    return ReadResult::kRead;
}

void ReportProfileProblem(const char* path, uint32_t line, const char* problem) {
    if (ProfileProblemObserver observer = s_profileObserver.load()) observer(path, line, problem);
}

// The value of a key, or null; damaged lines are reported as they are passed.
const Line* FindValue(const char* path, const std::vector<Line>& lines, const char* section,
                      const char* key) {
    // A damaged header such as "[Sound" does not change this, so the settings after it still
    // belong to the section before. A repeated header of the wanted section turns it on again.
    bool inSection = false;
    const Line* found = nullptr;
    // Runs to the last line even after a match, so that damaged lines further down are reported
    // too; the first match wins. The result points into `lines` and is valid only while that
    // vector is unchanged.
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::kDamaged) {
            ReportProfileProblem(path, static_cast<uint32_t>(i + 1),
                                 "not a section, setting or comment");
        } else if (line.kind == LineKind::kSection) {
            inSection = SameProfileName(line.name, section);
        } else if (line.kind == LineKind::kValue && inSection && found == nullptr &&
                   SameProfileName(line.name, key)) {
            found = &line;
        }
    }
    return found;
}

bool ReadForLookup(const char* path, std::vector<Line>& lines) {
    switch (ReadLines(path, lines)) {
        case ReadResult::kRead:
            return true;
        case ReadResult::kTooLarge:
            ReportProfileProblem(path, 0, "file too large for a settings file");
            return false;
        case ReadResult::kFailed:
            ReportProfileProblem(path, 0, "not a readable file");
            return false;
        // A missing file is no problem to report: the caller falls back to its default.
        case ReadResult::kMissing:
            return false;
    }
    return false;
}

bool WriteLines(const char* path, const std::vector<Line>& lines) {
    // The temporary file lies beside the target because rename cannot cross file systems. mkstemp
    // writes the real name over the X's, so `temporary` names the file from then on.
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fileDescriptor = mkstemp(temporary.data());
    if (fileDescriptor < 0) return false;
    FILE* file = fdopen(fileDescriptor, "wb");
    if (file == nullptr) {
        // Without a stream the descriptor is still ours to close; once fdopen succeeds, fclose
        // closes both.
        close(fileDescriptor);
        unlink(temporary.c_str());
        return false;
    }
    bool good = true;
    for (const Line& line : lines) {
        // Written by length, so a damaged line with a zero byte survives whole. After the first
        // failure nothing more is written.
        good = good && std::fwrite(line.text.data(), 1, line.text.size(), file) == line.text.size();
        good = good && std::fputs("\r\n", file) >= 0;
    }
    // fclose stands first so that it runs even after a failed write. It also flushes, so a full
    // disk may show only here.
    good = std::fclose(file) == 0 && good;
    // mkstemp makes the file private; a settings file is the user's to read.
    good = good && chmod(temporary.c_str(), 0644) == 0;
    // Until the rename succeeds the old file is untouched, and each failure removes the temporary
    // one.
    if (!good || std::rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    std::vector<Line> lines;
    const Line* found = nullptr;
    std::string overridden;
    const bool named = section != nullptr && key != nullptr && path != nullptr;
    const bool above = named && AskOverride(section, key, path, overridden);
    // An override's answer skips the file entirely, so its damaged lines are not reported on that
    // call.
    if (named && !above && ReadForLookup(path, lines)) {
        found = FindValue(path, lines, section, key);
    }
    const char* text =
        above ? overridden.c_str()
              : found != nullptr ? found->value.c_str() : (defaultValue != nullptr ? defaultValue : "");
    uint32_t length = 0;
    // Leaves room for the terminator: with size 4, "1280" is copied as "128" and the answer is 3.
    while (text[length] != '\0' && length + 1 < size) {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = '\0';
    return length;
}

int32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                              const char* path) {
    std::vector<Line> lines;
    if (section == nullptr || key == nullptr || path == nullptr) return defaultValue;
    std::string overridden;
    const bool above = AskOverride(section, key, path, overridden);
    if (!above && !ReadForLookup(path, lines)) return defaultValue;
    const Line* found = above ? nullptr : FindValue(path, lines, section, key);
    // Past this line `found` is null only when the override answered, which the choice of text
    // below relies on.
    if (!above && found == nullptr) return defaultValue;
    const char* text = above ? overridden.c_str() : found->value.c_str();
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // Past 32 bits the number saturates instead of wrapping.
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    // The loop holds the number at 2147483648 at most, one above INT32_MAX. "-2147483648"
    // therefore becomes exactly INT32_MIN, and the same digits without the sign are cut to
    // INT32_MAX below.
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Edits the lines in memory and then rewrites the whole file. The override is not asked, so while
// it answers for a key, readers keep getting its text whatever is written here.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path) {
    if (section == nullptr || path == nullptr) return false;
    std::vector<Line> lines;
    const ReadResult read = ReadLines(path, lines);
    // `lines` is empty after these results, and going on would replace the file with the new
    // setting alone. A missing file is empty too, but goes on and is created.
    if (read == ReadResult::kTooLarge || read == ReadResult::kFailed) return false;
    // Texts with line breaks would become lines of their own.
    for (const char* text : {section, key, value}) {
        if (text != nullptr && std::strpbrk(text, "\r\n") != nullptr) return false;
    }

    // The section's header line and the end of its lines.
    size_t header = lines.size();
    // `header` equal to lines.size() means the section was not found; `end` is one past its last
    // line. For "[A]", "x=1", "[B]", "y=2", section A gives 0 and 2, section B gives 2 and 4.
    size_t end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::kSection) continue;
        if (header == lines.size()) {
            if (SameProfileName(lines[i].name, section)) header = i;
        } else {
            end = i;
            break;
        }
    }
    if (key == nullptr) {
        if (header == lines.size()) return true;
        // Comments and damaged lines up to the next header go with the section.
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(header),
                    lines.begin() + static_cast<ptrdiff_t>(end));
        return WriteLines(path, lines);
    }
    const Line newLine = ParseLine(std::string(key) + "=" + (value != nullptr ? value : ""));
    // A key that would read back as another key (or not at all) is refused.
    if (newLine.kind != LineKind::kValue || !SameProfileName(newLine.name, key)) return false;
    if (header == lines.size()) {
        if (value == nullptr) return true;
        // Appended piece by piece: g++ 12 at -O3 warns falsely on "[" + std::string(...).
        std::string headerText = "[";
        headerText.append(section).append("]");
        const Line newHeader = ParseLine(headerText);
        // The same check for the section: "a]b" would read back as "a".
        if (newHeader.kind != LineKind::kSection || !SameProfileName(newHeader.name, section)) {
            return false;
        }
        lines.push_back(newHeader);
        lines.push_back(newLine);
        return WriteLines(path, lines);
    }
    // Starting at the header puts the first key of an empty section directly below it.
    size_t last = header;  // the section's last setting, for a new key
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind != LineKind::kValue) continue;
        last = i;
        if (!SameProfileName(lines[i].name, key)) continue;
        if (value == nullptr) {
            lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
        } else {
            // The whole line is replaced, so the key takes the caller's spelling and the old
            // spacing goes.
            lines[i] = newLine;
        }
        return WriteLines(path, lines);
    }
    if (value == nullptr) return true;
    // Inserting after the last setting, not at `end`, keeps the blank lines before the next header
    // below the new key.
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(last + 1), newLine);
    return WriteLines(path, lines);
}

// Null turns reporting off. A read already under way may still call the previous observer.
void SetProfileProblemObserver(ProfileProblemObserver observer) {
    s_profileObserver.store(observer);
}

void SetProfileOverride(ProfileOverride override) {
    s_profileOverride.store(override);
}

}  // namespace win32
