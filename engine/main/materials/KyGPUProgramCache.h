// KyGPUProgramCache: what the renderer base and the fragment materials ask
// of the program caches that a renderer makes for a material (the caches
// themselves, their files and their compiling are the renderer's), and the
// process-wide settings every cache is made with. A cache maps the key text
// of a program descriptor to a compiled program and the uniforms it uses.
// Settings: main thread, at start-up and before caches exist. A cache is
// used by the thread that prepares objects for drawing.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialResource.h"
#include "engine/main/object/KyNamedObject.h"

class KyGPUProgram;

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
    // Loads the file once through the three calls above; a loaded cache
    // does nothing. False when the load cannot start.
    bool LoadFile();

    // ---- What a fragment material asks. The base finds nothing, records
    // nothing and makes nothing.
    // The program stored under the key, its stored uniforms copied into
    // `uniforms`; null when there is none, `failed` then telling whether the
    // key is recorded as failed.
    virtual KyGPUProgram* FindProgram(const char* key, KyMaterialResourceArray& uniforms, bool& failed) {
        failed = false;
        return nullptr;
    }
    // Records the key as failed (with auto-save also in the file at once).
    virtual void MarkProgramFailed(const char* key) {}
    // Compiles the text (entry point "Main", the cache's profile) and stores
    // the program under the key with the uniforms it uses (the list keeps
    // only those). Null for a locked cache or a text that does not compile
    // (the compiler's messages are logged).
    virtual KyGPUProgram* GenerateProgram(const char* key, const char* text, KyMaterialResourceArray& uniforms) {
        return nullptr;
    }
    // The language ("hlsl") and platform ("DX9") code blocks are chosen by.
    virtual const char* GetLanguage() const { return nullptr; }
    virtual const char* GetPlatform() const { return nullptr; }
    // The profiles a code block may be written for, the cache's own first
    // (GetValidProfiles); null-terminated.
    virtual const char* const* GetTargets() const { return nullptr; }
    // The cache's folder; a change of its file's path empties the maps.
    virtual void SetWorkingDirectory(const char* path) {}
    // Empties the in-memory program and failed-key maps; the cache counts
    // as not loaded. Its file stays as it is.
    virtual void RemoveAllPrograms() {}

    // The profiles a cache of `profile` accepts, most capable first and the
    // profile itself at the head ("vs_3_0": vs_3_0, vs_2_a, vs_2_0, vs_1_1);
    // an empty list for a profile it does not know. Null-terminated.
    static const char* const* GetValidProfiles(const char* profile);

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
    // Load a new cache's file at once when a folder is known (false; the
    // game sets it once its title screen is reached).
    static bool GetLoadOnCreate() { return ms_bLoadOnCreate; }
    static void SetLoadOnCreate(bool on) { ms_bLoadOnCreate = on; }
    // Refuse generated programs (false).
    static bool GetLock() { return ms_bLock; }
    // Have a material precache its common programs once its caches are set
    // up (false).
    static bool GetPrecacheOnSetUp() { return ms_bPrecacheOnSetUp; }

private:
    static bool ms_bAutoSave;
    static bool ms_bWriteProgramText;
    static bool ms_bLoadOnCreate;
    static bool ms_bLock;
    static bool ms_bPrecacheOnSetUp;
};
