// The command-line convention every tool of tools/ follows, in one place:
//   --help          the usage on standard output, exit 0
//   --version       the tool's name and version on standard output, exit 0
//   bad usage       "<tool>: <reason>" then the usage on standard error, exit 2
//   a failed run    one line "<tool>: <file>: <reason>" on standard error, exit 1
// Numbers are read whole, in decimal, within the range the option allows; a
// word that starts with '-' is never taken as a file or folder name.
//
// Outputs are written to a temporary name beside the file and renamed when
// complete, so a failed run leaves no half-written file under the real name;
// a target that is no regular file (a pipe, a terminal, /dev/full) gets the
// finished bytes copied into it, every write checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolcli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Tool {
    const char* name;   // as typed: "fv_songgen"
    const char* usage;  // starts with "usage: ", ends with a newline
};

// Help or Version when the command line asks for either (anywhere among its
// words), with *code set to the exit code; false otherwise.
bool AnswerHelpOrVersion(const Tool& tool, int argc, char** argv, int* code);
int Help(const Tool& tool);
int Version(const Tool& tool);
// The reason, then the usage, on standard error; answers kExitUsage.
int UsageError(const Tool& tool, const std::string& reason);
// "<tool>: <subject>: <reason>" on standard error; answers kExitFailed.
int Failed(const Tool& tool, const std::string& subject, const std::string& reason);

// A whole decimal number within [least, most]: no sign for a count, no
// spaces, no trailing text, no overflow.
bool ReadCount(const char* text, uint64_t least, uint64_t most, uint64_t* value);
bool ReadInteger(const char* text, int64_t least, int64_t most, int64_t* value);
// A finite decimal number within [least, most].
bool ReadNumber(const char* text, double least, double most, double* value);
// The usage error for an option whose value is missing or out of range:
// "--bars needs a count from 1 to 512 (got "x")".
int BadValue(const Tool& tool, const char* option, const char* value, const std::string& range);

// A word that stands where a file or folder belongs but reads as an option.
bool LooksLikeOption(const char* text);

// The text of errno, for failure lines.
std::string ErrnoText(int error);

// The whole of a regular file, at most `most` bytes; false for a missing,
// unreadable or larger file and for anything that is no regular file (a
// folder), which a stream's iterator would have thrown on.
bool ReadWholeFile(const std::string& path, std::string* bytes, size_t most = size_t(1) << 30);

// An output file written under a temporary name in the same folder (or in
// the system's temporary folder when the target is no regular file), made
// the real one by Commit. Destroyed uncommitted, it removes what it wrote.
class Output {
public:
    explicit Output(std::string target);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Where the writer writes.
    const std::string& Path() const { return m_temporary; }
    const std::string& Target() const { return m_target; }
    // Renames (or copies) the written file to the target; false with the
    // reason when that fails or nothing was written.
    bool Commit(std::string* reason);

private:
    std::string m_target;
    std::string m_temporary;
    bool m_special = false;
    bool m_committed = false;
};

// Runs writer(path) on an Output's temporary name and commits it: for
// writers of other libraries that write a file by name. False with the
// reason when either fails.
template <typename Writer>
bool WriteThrough(const std::string& target, Writer&& writer, std::string* reason) {
    Output output(target);
    if (!writer(output.Path())) {
        if (reason != nullptr) *reason = "cannot be written";
        return false;
    }
    return output.Commit(reason);
}

// Writes the bytes to the path through an Output: complete or not at all.
// Makes the file's folder when it is missing.
bool WriteFile(const std::string& path, const void* bytes, size_t size, std::string* reason);
bool WriteFile(const std::string& path, const std::string& text, std::string* reason);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* reason);
// Keeps "<path>: <reason>" as this thread's last WriteFile failure, for the
// tools whose writers answer only true or false (WriteFailed says it).
void RecordWriteFailure(const std::string& path, const std::string& reason);
// The failure line of an output that was not written: the last WriteFile
// failure when there is one, "<target>: cannot be written" otherwise.
int WriteFailed(const Tool& tool, const std::string& target);

}  // namespace toolcli
