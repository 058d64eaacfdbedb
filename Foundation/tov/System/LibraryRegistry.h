// A table of engine libraries with their set-up and tear-down callbacks, and
// the order in which they run: every library after the libraries its
// dependency text names. The static data manager keeps the process's table;
// tests build their own.
#pragma once

#include <cstdint>

namespace tov {

using LibraryCallback = void (*)();

// One registered library. Registration keeps the texts by pointer: they are
// the libraries' own string literals.
struct LibraryRecord {
    const char* name = nullptr;          // matched exactly (case-sensitive)
    const char* dependencies = nullptr;  // names separated by blanks; null or "" for none
    LibraryCallback init = nullptr;
    LibraryCallback shutdown = nullptr;
    LibraryCallback perThreadInit = nullptr;
    LibraryCallback perThreadShutdown = nullptr;
    uint8_t index = 0;  // position in the registration table
};

// Constant-initialised, so that a process-wide table exists before any static
// registration reaches it.
//
// Registration happens during static initialisation on one thread; Init and
// Shutdown run on the main thread while no other engine thread exists;
// the per-thread walks only read the table.
class LibraryRegistry {
public:
    // The registry is a fixed table: a registration beyond it is refused.
    static constexpr uint32_t kMaxLibraries = 32;

    // Appends a record; false, with nothing recorded, once the table is full.
    bool Register(const char* name, LibraryCallback init, LibraryCallback shutdown,
                  LibraryCallback perThreadInit, LibraryCallback perThreadShutdown,
                  const char* dependencies);

    // Runs init then perThreadInit of every library not run yet, in order. The
    // order is computed when nothing has run yet; libraries registered during
    // a run (or after it) run afterwards in their registration positions.
    void InitLibraries();
    // Every run library's shutdown, from the last run position down. The
    // calling thread's PerThreadShutdown comes first, from the caller.
    void ShutdownLibraries();
    // The calling thread's set-up and tear-down of every registered library.
    void PerThreadInit() const;
    void PerThreadShutdown() const;

    // The order of the libraries (library index per position). A dependency
    // name that is not registered leaves the registration order. Libraries
    // that a dependency cycle keeps from ever becoming ready follow the
    // others in registration order.
    void ComputeOrder();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetInitialisedCount() const { return m_initialisedCount; }
    const LibraryRecord& GetRecord(uint32_t index) const { return m_records[index]; }
    // The record at a position of the order.
    const LibraryRecord& GetRecordAt(uint32_t position) const {
        return m_records[m_order[position]];
    }
    uint32_t GetRefusedCount() const { return m_refusedCount; }
    // The name of the first registration the full table refused, or null.
    const char* GetFirstRefusedName() const { return m_firstRefusedName; }
    // How many libraries the last order computation placed only because a
    // dependency cycle kept them waiting.
    uint32_t GetUnorderedCount() const { return m_unorderedCount; }

private:
    // Index of the registered library of that name (exactly `length` bytes).
    int32_t FindIndex(const char* name, uint32_t length) const;

    LibraryRecord m_records[kMaxLibraries];
    uint8_t m_order[kMaxLibraries] = {};
    uint32_t m_count = 0;
    uint32_t m_initialisedCount = 0;
    uint32_t m_refusedCount = 0;
    const char* m_firstRefusedName = nullptr;
    uint32_t m_unorderedCount = 0;
};

}  // namespace tov
