// The platform's cloud files (whole files moved in and out of the user's
// remote storage) and the activity feed (the texts of an XML feed file,
// handed out one after the other). Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

class TQSteamCloudFile_Win32 final : public tov::IBase {
    TOV_DECLARE_CLASS(TQSteamCloudFile_Win32, 0x0701103e)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    bool Exists(const char* name) const;
    // True only when every byte of the file was read into a new block of
    // tov::Malloc (the caller's, freed with tov::Free); otherwise no block
    // is handed out and the size is 0.
    bool Read(const char* name, void*& buffer, uint32_t& size) const;
    bool Write(const char* name, const void* data, uint32_t size);
    bool Delete(const char* name);
    bool GetFileCount(int32_t& count) const;
    // False for an index outside the files.
    bool GetFileNameAndSize(tov::utf8string& name, uint32_t& size, int32_t index) const;
    // Asks for every file's name and size (the platform's own listing).
    void ListFiles() const;
};

class TQSteamActivityFeed_Win32 final : public tov::IBase {
    TOV_DECLARE_CLASS(TQSteamActivityFeed_Win32, 0x0701103d)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Texts longer than this are cut (at a character boundary).
    static constexpr size_t kMaxTextLength = 256;

    // Fills the feed from the file at `path` (an operating-system path);
    // a missing or malformed file leaves it empty, saying so once.
    void Parse(const char* path);
    void ParseText(const char* text, const char* sourceName);
    tov::utf8string GetNext();
    void Rewind() { m_readPosition = 0; }
    const std::vector<tov::utf8string>& GetEntries() const { return m_entries; }

private:
    std::vector<tov::utf8string> m_entries;
    uint32_t m_readPosition = 0;
};

// Takes the first text of `list` into `out`; false (out unchanged) when
// the list is empty.
bool TQPopFrontString(std::list<tov::utf8string>& list, tov::utf8string& out);
