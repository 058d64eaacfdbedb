// Files for the kit through the engine's file system: the file opener state
// (kind 10) and the kit file over one open engine file.
//
// Thread: the loader's caller, or the kit's task thread that loads (one
// file is used by one thread at a time).
#pragma once

#include <string>

#include "platform/uikit/Kit.h"
#include "tov/Files/File.h"

class KyGFxFile final : public uikit::File {
public:
    // Takes the engine file (may be null).
    KyGFxFile(tov::File* file, const char* path);
    ~KyGFxFile() override;

    const char* GetFilePath() override { return m_path.c_str(); }
    bool IsValid() override { return m_file != nullptr; }
    int32_t Tell() override;
    int32_t GetLength() override;
    int32_t GetErrorCode() override { return 0; }
    // Only while the engine file is good; the count read, 0 otherwise.
    int32_t Read(uint8_t* buffer, int32_t count) override;
    // The distance moved.
    int32_t SkipBytes(int32_t count) override;
    int32_t BytesAvailable() override;
    // The new position, -1 when the seek fails or there is no file.
    int32_t Seek(int32_t offset, int32_t origin) override;
    bool ChangeSize(int32_t) override { return false; }
    // Deletes the engine file; false when there was none.
    bool Close() override;

private:
    tov::File* m_file;  // owned
    std::string m_path;
};

class KyGFxFileOpener final : public uikit::FileOpener {
public:
    // Null when the engine cannot open the file (the kit reports a failed
    // open); the kit's flags and mode are not used.
    uikit::File* OpenFile(const char* path, int32_t flags, int32_t mode) override;
    uikit::File* OpenFileEx(const char* path, int32_t flags, int32_t mode) override;
    int64_t GetFileModifyTime(const char*) override { return 0; }
};
