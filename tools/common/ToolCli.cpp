/*
 * Gives command-line tools their shared messages and exit codes, strict number parsing, and file
 * reading and writing. The message functions print and return an exit code for the caller to pass
 * on, and the number readers set their result only on success. Every WriteFile overload ends in
 * WriteWhole, which fills the temporary file of an Output, closes it and then commits it. A failed
 * write is kept per thread until WriteFailed prints it. Code that uses Output directly must follow
 * the same order: write to Path(), close, then Commit.
 */
#include "tools/common/ToolCli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifndef FV_VERSION
#define FV_VERSION "0.1.0"
#endif

namespace toolcli {

bool AnswerHelpOrVersion(const Tool& tool, int argc, char** argv, int* code) {
    // Starts past the program name. The first match wins, so "--version --help" prints the
    // version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            *code = Help(tool);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            *code = Version(tool);
            return true;
        }
    }
    return false;
}

int Help(const Tool& tool) {
    std::fputs(tool.usage, stdout);
    // Standard output may be buffered, so a full disk can show up only at the flush; flushing here
    // lets the exit code report it.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitFailed;
}

int Version(const Tool& tool) {
    std::printf("%s (Fretvault) %s\n", tool.name, FV_VERSION);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitFailed;
}

int UsageError(const Tool& tool, const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n%s", tool.name, reason.c_str(), tool.usage);
    return kExitUsage;
}

int Failed(const Tool& tool, const std::string& subject, const std::string& reason) {
    if (subject.empty())
        std::fprintf(stderr, "%s: %s\n", tool.name, reason.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", tool.name, subject.c_str(), reason.c_str());
    return kExitFailed;
}

namespace {

// Digits only, at most 19 of them before overflow is checked.
bool ReadDigits(const char* text, uint64_t* value) {
    if (text == nullptr || *text == '\0') return false;
    uint64_t number = 0;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        if (*cursor < '0' || *cursor > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*cursor - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. At
        // 1844674407370955161 a next digit 5 gives exactly UINT64_MAX and passes, while for 6 the
        // limit drops to 1844674407370955160 and the number is refused.
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

}  // namespace

bool ReadCount(const char* text, uint64_t least, uint64_t most, uint64_t* value) {
    uint64_t number = 0;
    if (!ReadDigits(text, &number) || number < least || number > most) return false;
    *value = number;
    return true;
}

bool ReadInteger(const char* text, int64_t least, int64_t most, int64_t* value) {
    if (text == nullptr) return false;
    const bool negative = *text == '-';
    uint64_t magnitude = 0;
    // Only one sign is skipped, and ReadDigits refuses an empty rest, so "-" and "+-5" both fail.
    if (!ReadDigits(negative || *text == '+' ? text + 1 : text, &magnitude)) return false;
    // Bounding the magnitude keeps the cast and the negation in range; the lowest number that can
    // be read is -INT64_MAX.
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t number = negative ? -static_cast<int64_t>(magnitude)
                                    : static_cast<int64_t>(magnitude);
    if (number < least || number > most) return false;
    *value = number;
    return true;
}

bool ReadNumber(const char* text, double least, double most, double* value) {
    if (text == nullptr || *text == '\0') return false;
    // strtod would take hexadecimal, "inf", "nan" and leading spaces.
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        if (std::strchr("0123456789+-.eE", *cursor) == nullptr) return false;
    }
    // strtod does not reset errno on success, so an old ERANGE would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // The character filter still lets through words such as "e5", where strtod reads nothing, and
    // "1-2", where it stops at the second sign.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(number)) return false;
    if (number < least || number > most) return false;
    *value = number;
    return true;
}

int BadValue(const Tool& tool, const char* option, const char* value, const std::string& range) {
    std::string reason = std::string(option) + " needs " + range;
    if (value != nullptr) reason += std::string(" (got \"") + value + "\")";
    return UsageError(tool, reason);
}

// A lone "-" does not count as an option.
bool LooksLikeOption(const char* text) { return text != nullptr && text[0] == '-' && text[1] != '\0'; }

std::string ErrnoText(int error) { return std::strerror(error); }

bool ReadWholeFile(const std::string& path, std::string* bytes, size_t most) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string read;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        // Subtracting cannot wrap, since read never grows past most, whereas adding got to the
        // size could. A file of exactly most bytes is accepted.
        if (got > most - read.size()) {
            ok = false;
            break;
        }
        read.append(chunk, got);
        // A short read means either the end of the file or an error, and only ferror tells them
        // apart.
        if (got < sizeof chunk) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    if (ok) *bytes = std::move(read);
    return ok;
}

// ---------------------------------------------------------------------------
// [SECTION] Outputs

namespace {

bool CopyInto(const std::string& from, const std::string& to, std::string* reason) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) {
        *reason = ErrnoText(errno);
        return false;
    }
    FILE* out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        *reason = ErrnoText(errno);
        std::fclose(in);
        return false;
    }
    char chunk[65536];
    bool good = true;
    size_t got = 0;
    while (good && (got = std::fread(chunk, 1, sizeof(chunk), in)) != 0) {
        good = std::fwrite(chunk, 1, got, out) == got;
    }
    if (good && std::ferror(in)) {
        *reason = "cannot read " + from;
        good = false;
    }
    if (good && std::fflush(out) != 0) good = false;
    // Relies on Commit having cleared the reason, so a read error set above is not overwritten.
    // errno is taken before fclose can change it.
    if (!good && reason->empty()) *reason = ErrnoText(errno);
    // Closed even after a failure, to release the stream; a close that fails also counts as a
    // failed write.
    const bool closed = std::fclose(out) == 0;
    if (good && !closed) {
        *reason = ErrnoText(errno);
        good = false;
    }
    std::fclose(in);
    return good;
}

}  // namespace

Output::Output(std::string target) : m_target(std::move(target)) {
    namespace fs = std::filesystem;
    // lstat looks at a symbolic link itself, where stat would follow it and the rename would then
    // replace the link. A target that does not exist yet counts as a regular one.
    struct stat status;
    // A pipe, a device or a link is written into, not replaced.
    if (lstat(m_target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) m_special = true;
    const std::string suffix = ".part-" + std::to_string(static_cast<long>(getpid()));
    if (m_special) {
        std::error_code error;
        fs::path folder = fs::temp_directory_path(error);
        if (error) folder = "/tmp";
        m_temporary = (folder / ("fv-output" + suffix)).string();
    } else {
        const fs::path path(m_target);
        // In process 42, out/song.json is written as out/.song.json.part-42. Staying in the
        // target's folder matters because rename does not work across file systems.
        m_temporary = (path.parent_path() / ("." + path.filename().string() + suffix)).string();
    }
}

Output::~Output() {
    // Also runs after a failed rename, which leaves m_committed false.
    if (!m_committed) std::remove(m_temporary.c_str());
}

bool Output::Commit(std::string* reason) {
    std::string ignored;
    if (reason == nullptr) reason = &ignored;
    reason->clear();
    struct stat status;
    // The writer must have closed its file by now: CopyInto reads it by name and would miss bytes
    // still in a buffer.
    if (stat(m_temporary.c_str(), &status) != 0) {
        *reason = "nothing was written";
        return false;
    }
    if (m_special) {
        const bool copied = CopyInto(m_temporary, m_target, reason);
        std::remove(m_temporary.c_str());
        // Set even when the copy failed, because the temporary file is already gone and the
        // destructor has nothing to remove.
        m_committed = true;
        return copied;
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        *reason = ErrnoText(errno);
        return false;
    }
    m_committed = true;
    return true;
}

namespace {

// WriteFailed must run on the thread whose write failed, since other threads have their own text.
thread_local std::string t_lastFailure;

bool WriteWhole(const std::string& path, const void* bytes, size_t size, std::string* reason) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code error;
        // The error is not checked here: if the folder is still missing, the fopen below fails and
        // supplies the reason.
        std::filesystem::create_directories(parent, error);
    }
    Output output(path);
    FILE* file = std::fopen(output.Path().c_str(), "wb");
    if (file == nullptr) {
        *reason = ErrnoText(errno);
        return false;
    }
    // An empty vector may give a null pointer, so fwrite is not called for size 0.
    bool good = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    good = good && std::fflush(file) == 0;
    if (!good) *reason = ErrnoText(errno);
    if (std::fclose(file) != 0 && good) {
        *reason = ErrnoText(errno);
        good = false;
    }
    // Commit comes after the close and only for a complete file; otherwise the Output's destructor
    // removes the partial one.
    return good && output.Commit(reason);
}

}  // namespace

void RecordWriteFailure(const std::string& path, const std::string& reason) {
    t_lastFailure = path + ": " + reason;
}

int WriteFailed(const Tool& tool, const std::string& target) {
    // The recorded text already starts with its path, so the subject is left empty.
    if (!t_lastFailure.empty()) return Failed(tool, "", t_lastFailure);
    return Failed(tool, target, "cannot be written");
}

bool WriteFile(const std::string& path, const void* bytes, size_t size, std::string* reason) {
    std::string ignored;
    if (reason == nullptr) reason = &ignored;
    if (WriteWhole(path, bytes, size, reason)) return true;
    RecordWriteFailure(path, *reason);
    return false;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* reason) {
    return WriteFile(path, text.data(), text.size(), reason);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* reason) {
    return WriteFile(path, bytes.data(), bytes.size(), reason);
}

}  // namespace toolcli
