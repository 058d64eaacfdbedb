// KyGPUProgramCache: what the renderer base asks of the program caches that
// its renderer makes for a material (the caches themselves, their files and
// programs, are the renderer's), and the process-wide settings every cache
// is made with. Settings: main thread, at start-up and before caches exist.
#pragma once

#include <cstdint>

#include "engine/main/object/KyNamedObject.h"

class KyGPUProgramCache : public KyNamedObject {
public:
    static constexpr uint32_t kMaxDirectory = 259;

    explicit KyGPUProgramCache(const char* name = nullptr) : KyNamedObject(name) {}

    // Opens the cache's file and reads its header; true while a load can
    // proceed (again true while one is under way).
    virtual bool BeginLoad() = 0;
    // Reads up to `count` entries; true when it stopped before the file's
    // end, false at the end or after a failed read (the file is closed).
    virtual bool LoadEntries(uint32_t count) = 0;
    // Closes the file; the cache counts as loaded from now on.
    virtual void EndLoad() = 0;
    virtual bool IsLoaded() const = 0;
    // A new cache of the same kind for `argument`; null when none can be made.
    virtual KyGPUProgramCache* CreateCompanion(const char* argument) = 0;
    // Takes every entry of the other whose key this one lacks or holds older.
    virtual void Merge(const KyGPUProgramCache& other) = 0;

    // The folder of the cache files, or null when none is set.
    static const char* GetDefaultDirectory();
    // Stores the path with '\' separators and single separators; answers
    // whether it is relative. Null empties the folder (false); a path longer
    // than kMaxDirectory is refused (false, the folder unchanged).
    static bool SetDefaultDirectory(const char* path);

    // How new caches behave. Auto-save (true at start): every change goes to
    // the file at once; the renderer clears it before it makes caches.
    static bool GetAutoSave() { return ms_bAutoSave; }
    static void SetAutoSave(bool on) { ms_bAutoSave = on; }
    // Write the text of each program compiled (false).
    static bool GetWriteProgramText() { return ms_bWriteProgramText; }
    static void SetWriteProgramText(bool on) { ms_bWriteProgramText = on; }
    // Load a new cache's file at once when a folder is known (false; the
    // game sets it once its title screen is reached).
    static bool GetLoadOnCreate() { return ms_bLoadOnCreate; }
    static void SetLoadOnCreate(bool on) { ms_bLoadOnCreate = on; }
    // Refuse generated programs (false).
    static bool GetLock() { return ms_bLock; }
    static void SetLock(bool on) { ms_bLock = on; }

private:
    static bool ms_bAutoSave;
    static bool ms_bWriteProgramText;
    static bool ms_bLoadOnCreate;
    static bool ms_bLock;
};
