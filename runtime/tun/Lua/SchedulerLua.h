// The scheduler's runtime for behaviours written in Lua (behaviour type 6):
// the process's one Lua state with the engine's script modules, the module
// search paths from the settings, the built-in "scheduler" module, and the
// calling convention of a Lua behaviour, f(entityId, args), run directly or,
// when the behaviour may block, in a coroutine of its own.
//
// Main thread only: the state has no lock. Lua errors never reach native
// code; every chunk and behaviour runs protected. A script that does not
// compile, or whose module fails when required, is said once per module: a
// log line naming it with Lua's message, also handed to the reporter the
// program installs (a world whose scripts never run would look sound).
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "runtime/tun/Scheduler/ISchedulerScripting.h"
#include "tov/Object/SmartPointer.h"

struct lua_State;

namespace tov {
class AssetFactoryManager;
class AssetLoadResponse;
class AssetLocatorResponse;
class IConfigManager;
class MessageService;
class ServiceManager;
}  // namespace tov

namespace tun {

class LuaScriptFactory;
struct ScriptEntry;

// A module opener: fills the state, answers a count like any Lua C function.
using LuaModuleOpener = int (*)(lua_State* state);

// Runs the opener at once when the state exists, else queues it until the
// state is made (the queue runs right after the state's own modules). Always
// true. Main thread only.
bool RegisterLuaModuleOpener(LuaModuleOpener opener);
// The process's Lua state, or null before the first initialisation and after
// the runtime's destruction.
lua_State* GetMainLuaState();
// Counts the states made in this process: a registry reference belongs to
// the state of its generation only.
uint32_t GetLuaStateGeneration();

// Where a script's failure is said besides the log ("script EseLamp does not
// compile: Scripts/EseLamp.lua:7: ..."): the program puts it on standard
// error, whatever the log's destinations. Answers the reporter it replaces;
// null: the log only. Main thread only.
using ScriptErrorReporter = void (*)(const char* line);
ScriptErrorReporter SetScriptErrorReporter(ScriptErrorReporter reporter);

class SchedulerLua : public ISchedulerScripting {
    TOV_DECLARE_CLASS(SchedulerLua, 0xE0010003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The runtime's own category (base 0x07F0100B, net id 0xFFF, private).
    static constexpr uint64_t kCategoryValue = 0xD000007FFFF0100Bull;
    // The key stems of the folder settings in "ScriptEngine.Lua".
    static constexpr const char* kConfigSection = "ScriptEngine.Lua";

    SchedulerLua();
    // Closes the state: every script object goes with it.
    ~SchedulerLua() override;
    SchedulerLua(const SchedulerLua&) = delete;
    SchedulerLua& operator=(const SchedulerLua&) = delete;

    // Makes the state (once per process), runs the queued openers, applies
    // the search paths and loads the "scheduler" module; the state becomes
    // ready (1). A state that cannot be made leaves the runtime at 0.
    void Initialize(Scheduler* scheduler) override;
    // State 3; queued openers are discarded and the runtime stops listening.
    void Shutdown() override;
    // With the asset system the script factory loads the module and its
    // required modules (the answer comes back to the runtime, which passes
    // it on to the caller's category); without it the module is required at
    // once and the caller hears 9 or 6.
    void RequestScript(const tov::utf8string& name, const tov::Category& replyCategory) override;
    // With the asset system the module's file is read again; without it
    // scheduler.ReloadModule(name, nil) requires it afresh from the search
    // path. Either way its last working version stays when the new one fails.
    void ReloadScript(const tov::utf8string& name) override;
    // Runs the pending behaviour's current Lua behaviour; false when its
    // module, table or function is missing or the call failed. A behaviour
    // that suspended itself answers true.
    bool ExecuteBehavior(PendingBehavior* pendingBehavior) override;
    tov::Category GetCategory() const override { return tov::Category(kCategoryValue); }
    void* GetLuaState() override;
    // A script factory's answer (9 or 8): every module it carries is
    // compiled and preloaded (or, for a reload, replaces the module); the
    // caller of RequestScript hears the answer. Other messages are ignored.
    void HandleScriptResponse(tov::IMessage* message) override;
    // The handler of both answers on the runtime's category.
    void OnScriptAnswer(tov::AssetLoadResponse* response, const tov::Category& category);

    // Loads one module's text unless the module is already preloaded or
    // loaded; with reload set it goes through scheduler.ReloadModule. False
    // when the chunk fails, or is precompiled (never loaded: Lua does not
    // verify such chunks).
    bool LoadScript(const char* script, size_t length, const tov::utf8string& moduleName,
                    bool reload);
    // Compiles the chunk's text under the module's chunk name and stores it
    // as package.preload[moduleName] without running it; the name reaches Lua
    // only through the API. False, with nothing stored, when it does not
    // compile or is precompiled.
    // A first line beginning with '#' is passed over as the file loader
    // would. chunkName is the name errors show ("@path" for a file); empty:
    // the module name with ".lua".
    bool PreloadScript(const char* chunk, size_t length, const tov::utf8string& moduleName,
                       const tov::utf8string& chunkName = tov::utf8string());
    // scheduler.ReloadModule(moduleName, script or nil).
    bool CallReloadModule(const tov::utf8string& moduleName, const char* script, size_t length);
    // require(moduleName), protected. True on failure, the message left on
    // the stack.
    static bool RequireModule(lua_State* state, const tov::utf8string& moduleName);

    // Folders of located script assets go in front of package.path; then the
    // runtime stops listening on that category and resumes the scheduler's
    // clock once.
    void HandleLocatorResponse(tov::AssetLocatorResponse* response, const tov::Category& category);

    Scheduler* GetScheduler() const { return m_scheduler; }

private:
    bool CreateState();
    void RunQueuedOpeners();
    bool ApplySearchPaths(const char* stem);
    // Puts "<folder>/?.lua;" (or the given pattern) in front of or behind
    // package.path through the API. Precompiled ".lc" files are never
    // searched: scripts load as text only.
    static bool ExtendPackagePath(lua_State* state, const tov::utf8string& patterns, bool front);

    // One module of a script answer: preloaded unless present, or for a
    // reload preloaded afresh and required again.
    bool ApplyScript(const ScriptEntry& entry, bool reload);
    // Says the message on top of the state's stack for the module ("does not
    // compile", "fails when required"), once per module: its first line.
    void ReportScriptError(lua_State* state, const tov::utf8string& moduleName, const char* what);

    Scheduler* m_scheduler = nullptr;  // not counted: it owns the runtime
    // Registered with the asset factory manager under the runtime's category.
    tov::SmartPointer<LuaScriptFactory> m_scriptFactory;
    // Who asked for a module's URN (the newest caller).
    std::map<tov::utf8string, tov::Category, std::less<>,
             tov::StdAllocator<std::pair<const tov::utf8string, tov::Category>>>
        m_callers;
    tov::SmartPointer<tov::ServiceManager> m_serviceManager;
    tov::SmartPointer<tov::IConfigManager> m_config;
    tov::SmartPointer<tov::MessageService> m_messageService;
    tov::SmartPointer<tov::AssetFactoryManager> m_assetFactoryManager;
    bool m_subscribed = false;
    // Modules whose failure was said: a module many entities use, or a
    // cached answer handed out again, is said once.
    std::set<tov::utf8string, std::less<>, tov::StdAllocator<tov::utf8string>> m_reported;
};

using SchedulerLuaPtr = tov::SmartPointer<SchedulerLua>;

}  // namespace tun
