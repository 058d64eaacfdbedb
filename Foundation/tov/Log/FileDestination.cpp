// The file destination: its file's name, opening and decorated entries.
#include "tov/Log/FileDestination.h"

#include <cstring>

#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Log/LogConfigReading.h"
#include "tov/System/TextHelpers.h"

namespace tov {

TOV_IMPLEMENT_CLASS(FileDestination, ILogDestination)

namespace {

constexpr uint32_t kFileBufferSize = 0x4000;
constexpr size_t kHeaderSize = 1024;

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// The name comes from the configuration, which the command line can set: it
// must stay a plain relative path inside the log folder. A root, a drive, a
// ".." component or a %VAR% reference (which the file hooks would expand)
// could point it anywhere.
bool IsSafeRelativeName(const utf8string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
    if (name.find_first_of(":%") != utf8string::npos) return false;
    size_t start = 0;
    // Checks one component per round, with either separator. "logs/../x" is refused at its second
    // part, while "a..b" passes because only a part that is exactly ".." counts.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && name[end] != '\\' && name[end] != '/') ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
        start = end + 1;
    }
    return true;
}

// "name_N.ext", or "name_N" without an extension.
utf8string NumberedPath(const utf8string& path, uint32_t index) {
    // "run.txt" with index 2 gives "run_2.txt", and "run" gives "run_2". The extension comes
    // without its dot, so the format adds it.
    const utf8string extension = FilePath::GetExtension(path);
    const utf8string stem = FilePath::RemoveExtension(path);
    if (extension.empty()) return utf8string(utf8string::kFormatted, "%s_%u", stem.c_str(), index);
    return utf8string(utf8string::kFormatted, "%s_%u.%s", stem.c_str(), index, extension.c_str());
}

}  // namespace

FileDestinationSettings FileDestinationSettings::Read(const ConfigSection* section) {
    FileDestinationSettings settings;
    ReadLogSettingText(section, "FileName", &settings.fileName);
    utf8string mode;
    settings.fileMode = ReadLogSettingText(section, "FileMode", &mode)
                            ? ParseLogFileMode(mode.c_str())
                            : kLogFileOverwrite;
    // The member's initial value is passed as the fallback, so the defaults are kept in one place,
    // the struct.
    settings.fileInfoWithMsg = ReadLogSetting(section, "FileInfoWithMsg", settings.fileInfoWithMsg);
    settings.fileInfoWithAssert =
        ReadLogSetting(section, "FileInfoWithAssert", settings.fileInfoWithAssert);
    settings.flushOnWrite = ReadLogSetting(section, "FlushOnWrite", settings.flushOnWrite);
    return settings;
}

int32_t ParseLogFileMode(const char* text) {
    // The position of a name is its LogFileMode value, so the order here must follow the enum and
    // the loop bound must follow the number of names. The comparison is exact: "fileappend"
    // matches nothing and gives kLogFileOverwrite.
    static const char* const kModeNames[] = {"FileAppend", "FileOverwrite", "UniqueFileName",
                                             "IndexedFileName"};
    if (text == nullptr) return kLogFileOverwrite;
    for (int32_t mode = 0; mode < 4; ++mode) {
        if (std::strcmp(text, kModeNames[mode]) == 0) return mode;
    }
    return kLogFileOverwrite;
}

FileDestination::FileDestination(const char* name, const FileDestinationSettings& settings)
    : ILogDestination(name), m_settings(settings) {}

FileDestination::~FileDestination() {
    // The lock is released at the end of this body, before the member m_lock itself is destroyed.
    ScopedLock lock(m_lock);
    delete m_file;
    m_file = nullptr;
}

// Only reads the settings; the disk is not touched until Open.
ILogDestination* FileDestination::Create(const char* name, const ConfigSection* section) {
    return new FileDestination(name, FileDestinationSettings::Read(section));
}

bool FileDestination::ChoosePath(const utf8string& folder) {
    const utf8string plain = FilePath::Combine(folder, m_settings.fileName);
    // Append and overwrite use the configured name whether or not the file exists.
    if (m_settings.fileMode != kLogFileUniqueName && m_settings.fileMode != kLogFileIndexedName) {
        m_path = plain;
        return true;
    }
    if (m_settings.fileMode == kLogFileUniqueName && !File::Access(plain.c_str(), 0)) {
        m_path = plain;
        return true;
    }
    // A name counts as free when File::Access answers false for it. If "run.txt" and "run_1.txt"
    // exist, unique mode gives "run_2.txt"; indexed mode starts here even when "run.txt" is free.
    // With every number up to kMaxFileIndex taken, the answer is false and m_path stays unchanged.
    for (uint32_t index = 1; index <= kMaxFileIndex; ++index) {
        utf8string candidate = NumberedPath(plain, index);
        if (!File::Access(candidate.c_str(), 0)) {
            m_path = candidate;
            return true;
        }
    }
    return false;
}

bool FileDestination::Open() {
    ScopedLock lock(m_lock);
    if (m_openTried) return true;
    // Set before anything can fail, so a failed attempt is final: later calls neither try again
    // nor log the reason again.
    m_openTried = true;
    if (!IsSafeRelativeName(m_settings.fileName)) {
        TOV_LOG(kLogErr1,
                "FileDestination \"%s\": file name \"%s\" refused (a relative name "
                "inside the log folder is needed)",
                Name().c_str(), m_settings.fileName.c_str());
        return true;
    }
    char folder[1024];
    if (!FilePath::GetLogDirectory(folder, sizeof(folder))) {
        TOV_LOG(kLogErr1, "FileDestination \"%s\": no log folder", Name().c_str());
        return true;
    }
    if (!ChoosePath(utf8string(folder))) {
        TOV_LOG(kLogErr1, "FileDestination \"%s\": no free name for \"%s\"", Name().c_str(),
                m_settings.fileName.c_str());
        return true;
    }
    // Only append mode keeps earlier contents. The unique and indexed modes can share the
    // overwriting kind because ChoosePath has picked a name with no file behind it.
    const int32_t kind =
        m_settings.fileMode == kLogFileAppend ? kFileAppendBinary : kFileWriteBinary;
    m_file = File::GetFile(m_path.c_str(), kind, kFileBufferSize, m_settings.flushOnWrite);
    if (m_file == nullptr) {
        TOV_LOG(kLogErr1, "FileDestination \"%s\": cannot open \"%s\"", Name().c_str(),
                m_path.c_str());
        // ChoosePath has already stored the path; clearing it keeps GetPath empty while no file is
        // open.
        m_path.clear();
    }
    return true;
}

void FileDestination::BeginMessage(bool isAssert, const char* timeStamp, const char* module,
                                   const char* level, const char* file, int32_t line) {
    // Locked by hand because the lock must outlast this call. It stays held even when there is no
    // file, since EndMessage unlocks without a test; each BeginMessage therefore needs exactly one
    // EndMessage on the same thread.
    m_lock.Lock();
    if (m_file == nullptr) return;
    const bool fileInfo = isAssert ? m_settings.fileInfoWithAssert : m_settings.fileInfoWithMsg;
    char header[kHeaderSize];
    if (fileInfo) {
        Snprintf(header, sizeof(header), "%s|%s|%s|%s|%d|", OrEmpty(timeStamp), OrEmpty(level),
                 OrEmpty(module), OrEmpty(file), line);
    } else {
        // Leaves file and line empty but writes the same five bars, so the text is the sixth field
        // in both forms: "T|L|M|a.cpp|42|text|" or "T|L|M|||text|".
        Snprintf(header, sizeof(header), "%s|%s|%s|||", OrEmpty(timeStamp), OrEmpty(level),
                 OrEmpty(module));
    }
    m_file->Write(header, static_cast<uint32_t>(std::strlen(header)));
}

void FileDestination::Write(const char* text) {
    // Between BeginMessage and EndMessage the calling thread already holds this lock, so
    // CriticalSection has to let its owner enter again.
    ScopedLock lock(m_lock);
    if (m_file == nullptr || text == nullptr) return;
    m_file->Write(text, static_cast<uint32_t>(std::strlen(text)));
}

void FileDestination::EndMessage() {
    // Relies on the lock taken in BeginMessage. The closing bar and line end must go out before
    // Unlock, or another thread's header could land inside this entry.
    if (m_file != nullptr) m_file->Write("|\n", 2);
    m_lock.Unlock();
}

void FileDestination::Flush() {
    ScopedLock lock(m_lock);
    if (m_file != nullptr) m_file->Flush();
}

}  // namespace tov
