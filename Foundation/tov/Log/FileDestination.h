// The log destination that writes decorated entries to a file in the log
// folder.
#pragma once

#include "tov/Log/ILogDestination.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

class ConfigSection;
class File;

// How the file's name is chosen and whether earlier contents stay.
enum LogFileMode : int32_t {
    kLogFileAppend = 0,
    kLogFileOverwrite = 1,
    // The name itself when no file has it yet, else the first free "name_N.ext".
    kLogFileUniqueName = 2,
    // Always the first free "name_N.ext", so that every run gets its own file.
    kLogFileIndexedName = 3,
};

struct FileDestinationSettings {
    utf8string fileName;
    int32_t fileMode = kLogFileOverwrite;
    bool fileInfoWithMsg = false;
    bool fileInfoWithAssert = true;
    // Every write goes through to the system at once.
    bool flushOnWrite = false;

    // `FileName`, `FileMode`, `FileInfoWithMsg`, `FileInfoWithAssert`,
    // `FlushOnWrite`; null keeps the defaults.
    static FileDestinationSettings Read(const ConfigSection* section);
};

// "FileAppend" 0, "FileOverwrite" 1, "UniqueFileName" 2, "IndexedFileName" 3;
// an absent or unknown text gives 1.
int32_t ParseLogFileMode(const char* text);

class FileDestination : public ILogDestination {
    TOV_DECLARE_CLASS(FileDestination, 0xE0000002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Highest number tried for a unique or indexed name.
    static constexpr uint32_t kMaxFileIndex = 9999;

    FileDestination(const char* name, const FileDestinationSettings& settings);
    ~FileDestination() override;

    // The factory of the destination type "File".
    static ILogDestination* Create(const char* name, const ConfigSection* section);

    // Opens the file on the first call. Answers true even when the file cannot
    // be opened: the destination then drops its entries, and the reason is logged.
    bool Open() override;
    void BeginMessage(bool isAssert, const char* timeStamp, const char* module, const char* level,
                      const char* file, int32_t line) override;
    void Write(const char* text) override;
    void EndMessage() override;
    void Flush() override;

    bool IsFileOpen() const { return m_file != nullptr; }
    // The path of the open file; empty before.
    const utf8string& GetPath() const { return m_path; }
    const FileDestinationSettings& GetSettings() const { return m_settings; }

private:
    bool ChoosePath(const utf8string& folder);

    FileDestinationSettings m_settings;
    utf8string m_path;
    bool m_openTried = false;
    // Held from BeginMessage to EndMessage, so that an entry written by one
    // thread is never split by another; it also guards the file.
    CriticalSection m_lock;
    File* m_file = nullptr;
};

}  // namespace tov
