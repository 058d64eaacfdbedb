// The candidate locations of a file named inside a scene-graph file: the
// path as written, the bare name, and both again below the folder of the
// file being read. A caller walks them with Next until one passes its own
// test (an object already loaded, a file that exists).
#pragma once

#include <cstdint>

// Belongs to one scene-graph stream at a time; no locks.
class KyFileSearch {
public:
    static constexpr uint32_t kPathSize = 260;  // 259 characters and the zero

    KyFileSearch();
    virtual ~KyFileSearch();
    KyFileSearch(const KyFileSearch&) = delete;
    KyFileSearch& operator=(const KyFileSearch&) = delete;

    // Back to the first candidate.
    virtual void Reset();
    // Writes candidate 0 to 3 (standardised: '\' separators) and moves on;
    // false, writing nothing, after the fourth. A candidate that does not
    // fit the buffer, or whose parts are too long to split, is written as
    // the empty text, so the walk goes on to the next one.
    virtual bool Next(char* out, uint32_t size);

    // Null or empty empties the name; at most the first 259 characters are
    // kept. The candidate index stays.
    void SetFileName(const char* fileName);
    // The drive and folder of the path; null, empty, a path without drive
    // and folder, or one whose parts are too long, empty the base folder.
    void SetBaseFromPath(const char* path);

    const char* GetFileName() const { return m_fileName; }
    const char* GetBaseFolder() const { return m_baseFolder; }
    uint32_t GetIndex() const { return m_index; }

private:
    uint32_t m_index = 0;
    char m_fileName[kPathSize];
    char m_baseFolder[kPathSize];
};
