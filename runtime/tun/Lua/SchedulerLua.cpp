// The Lua runtime of the scheduler: the process's state, module openers,
// search paths, the "scheduler" module and running a behaviour.
//
// Index:
//   [State]      the process-wide state and the opener queue
//   [Lifecycle]  initialisation, search paths, shutdown
//   [Modules]    loading, preloading, reloading and requiring modules
//   [Behaviours] the calling convention of a Lua behaviour
#include "runtime/tun/Lua/SchedulerLua.h"

#include <cstring>
#include <lua.hpp>
#include <set>
#include <vector>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Lua/BehaviorAPIModule.h"
#include "runtime/tun/Lua/CoreRuntimeModule.h"
#include "runtime/tun/Lua/DataStreamModule.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "runtime/tun/Messages/CategoryRules.h"
#include "runtime/tun/Messages/ScriptFactoryMessages.h"
#include "runtime/tun/Scheduler/PendingBehavior.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/Scripts/LuaScriptFactory.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(tun::SchedulerLua, tun::ISchedulerScripting)

namespace tun {

namespace {

const tov::MessageHandler<tov::AssetLocatorResponse, SchedulerLua> s_luaLocatorAnswer(
    tov::kAssetLocatorResultType, &SchedulerLua::HandleLocatorResponse);
const tov::MessageHandler<tov::AssetLoadResponse, SchedulerLua> s_luaLoadAnswer(
    tov::AssetLoadResponse::kClassID, &SchedulerLua::OnScriptAnswer);
const tov::MessageHandler<tov::AssetLoadResponse, SchedulerLua> s_luaScriptAnswer(
    ScriptFactoryResponse::kClassID, &SchedulerLua::OnScriptAnswer);

constexpr int32_t kScriptResultNotLocated = 8;

//===-- [State] ----------------------------------------------------------===//

struct LuaProcessState {
    lua_State* state = nullptr;
    // Counts the states made, so that a registry reference taken in one
    // state is never released in a later one.
    uint32_t generation = 0;
    // The registry's loaded-modules table, taken once per state: every
    // behaviour call looks its module up there.
    int loadedModules = LUA_NOREF;
    // The stream of none that behaviours called without arguments share,
    // found by its reference: most calls have no arguments.
    int noArguments = LUA_NOREF;
    std::vector<LuaModuleOpener, tov::StdAllocator<LuaModuleOpener>> queuedOpeners;
};

// Never destroyed: the queue lives in the foundation's allocator, which may
// be gone before exit-time destructors would run.
LuaProcessState& Process() {
    static LuaProcessState* process = tov::NewObject<LuaProcessState>();
    return *process;
}

// The built-in module that reloads a script module and keeps its last
// working version when the new one fails.
constexpr const char kSchedulerModule[] = R"lua(module("scheduler", package.seeall)

function ReloadModule(moduleName, newScript)
  local oldModule = package.loaded[moduleName]
  package.loaded[moduleName] = nil
  local status, result = true, nil
  if newScript ~= nil then
    local chunk, message = loadstring(newScript, moduleName .. ".lua")
    if chunk then
      status, result = pcall(chunk)
    else
      status, result = false, message
    end
  end
  if status then
    status, result = pcall(require, moduleName)
  end
  if status then
    BehaviorAPI.LogMessage(2, string.format("ReloadModule: Reload of module %s successful.", moduleName))
    return true
  end
  BehaviorAPI.LogError(0, string.format("ReloadModule: Reload of %s Failed: %s", moduleName, tostring(result)))
  BehaviorAPI.LogMessage(2, string.format("ReloadModule: Restoring last working version of module: %s", moduleName))
  package.loaded[moduleName] = oldModule
  BehaviorAPI.LogMessage(2, string.format("ReloadModule: Restored last working version of module: %s", moduleName))
  return false
end
)lua";

// The module name with ".lua" unless it already ends in an extension (its
// last '.', '\' or '/' is a '.').
tov::utf8string ChunkNameOf(const tov::utf8string& moduleName) {
    const tov::utf8storage& bytes = moduleName;
    const size_t last = bytes.find_last_of(".\\/");
    if (last != tov::utf8storage::npos && bytes[last] == '.') return moduleName;
    tov::utf8string name = moduleName;
    name += ".lua";
    return name;
}

// Script files written on Windows may start with a UTF-8 byte-order mark,
// which the file loader skips but a buffer load does not.
void SkipByteOrderMark(const char*& chunk, size_t& length) {
    if (chunk != nullptr && length >= 3 && std::memcmp(chunk, "\xEF\xBB\xBF", 3) == 0) {
        chunk += 3;
        length -= 3;
    }
}

// A first line that begins with '#' (a "#!" line) is passed over as the
// file loader passes it over; its line break stays, so line numbers hold,
// unless a precompiled chunk follows.
void SkipFirstLineComment(const char*& chunk, size_t& length) {
    if (chunk == nullptr || length == 0 || chunk[0] != '#') return;
    const void* end = std::memchr(chunk, '\n', length);
    const size_t skipped =
        end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - chunk) : length;
    chunk += skipped;
    length -= skipped;
    if (length >= 2 && chunk[1] == LUA_SIGNATURE[0]) {
        ++chunk;
        --length;
    }
}

// package.<field>, left on the stack; false (nothing pushed) when package or
// the field is no table.
bool PushPackageTable(lua_State* state, const char* field) {
    if (lua_getglobal(state, "package") != LUA_TTABLE) {
        lua_pop(state, 1);
        return false;
    }
    if (lua_getfield(state, -1, field) != LUA_TTABLE) {
        lua_pop(state, 2);
        return false;
    }
    lua_remove(state, -2);
    return true;
}

}  // namespace

lua_State* GetMainLuaState() {
    return Process().state;
}

uint32_t GetLuaStateGeneration() {
    return Process().generation;
}

bool RegisterLuaModuleOpener(LuaModuleOpener opener) {
    if (opener == nullptr) return true;
    LuaProcessState& process = Process();
    if (process.state != nullptr) {
        const int top = lua_gettop(process.state);
        opener(process.state);
        lua_settop(process.state, top);
    } else {
        process.queuedOpeners.push_back(opener);
    }
    return true;
}

//===-- [Lifecycle] ------------------------------------------------------===//

SchedulerLua::SchedulerLua() = default;

SchedulerLua::~SchedulerLua() {
    LuaProcessState& process = Process();
    if (process.state != nullptr) {
        lua_close(process.state);
        process.state = nullptr;
    }
    m_assetFactoryManager = nullptr;
    m_config = nullptr;
    m_serviceManager = nullptr;
    m_messageService = nullptr;
}

void* SchedulerLua::GetLuaState() {
    return Process().state;
}

bool SchedulerLua::CreateState() {
    LuaProcessState& process = Process();
    if (process.state != nullptr) return true;
    lua_State* state = CreateLuaState();
    if (state == nullptr) return false;
    OpenDataStreamModule(state);
    luaopen_BehaviorAPI(state);
    luaopen_tiv(state);
    lua_settop(state, 0);
    lua_getfield(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    process.loadedModules = luaL_ref(state, LUA_REGISTRYINDEX);
    PushDataStream(state, nullptr);
    process.noArguments = luaL_ref(state, LUA_REGISTRYINDEX);
    process.state = state;
    ++process.generation;
    RunQueuedOpeners();
    return true;
}

// Right after the state is made, whatever the settings hold: a module that
// registered before the state existed must not wait for a section that
// nothing requires.
void SchedulerLua::RunQueuedOpeners() {
    LuaProcessState& process = Process();
    auto openers = std::move(process.queuedOpeners);
    process.queuedOpeners.clear();
    for (LuaModuleOpener opener : openers) {
        opener(process.state);
        lua_settop(process.state, 0);
    }
}

void SchedulerLua::Initialize(Scheduler* scheduler) {
    m_scheduler = scheduler;
    m_serviceManager = scheduler != nullptr ? scheduler->GetManager() : nullptr;
    if (m_serviceManager != nullptr) {
        m_config = m_serviceManager->GetSystemServiceAs<tov::IConfigManager>();
        m_messageService = m_serviceManager->GetSystemServiceAs<tov::MessageService>();
        m_assetFactoryManager = m_serviceManager->GetSystemServiceAs<tov::AssetFactoryManager>();
    }
    if (!CreateState()) return;
    // System folders first, so that the user folders end up in front.
    if (!ApplySearchPaths("SystemScriptPath") || !ApplySearchPaths("UserScriptPath")) return;
    LoadScript(kSchedulerModule, sizeof(kSchedulerModule) - 1, "scheduler", false);
    if (m_assetFactoryManager != nullptr && m_messageService != nullptr) {
        const tov::Category own = GetCategory();
        m_messageService->Subscribe(this, &own, 0, false);
        m_subscribed = true;
        // Script requests answer on the runtime's category: the factory
        // registered for it loads them (and the flat-model factory finds it
        // there too).
        if (m_scriptFactory == nullptr) {
            tov::SmartPointer<LuaScriptFactory> factory(new LuaScriptFactory());
            if (tov::AssetFactoryManager::RegisterAssetFactory(own, factory)) {
                m_scriptFactory = factory;
            }
        }
    }
    SetState(kScriptRuntimeReady);
}

bool SchedulerLua::ApplySearchPaths(const char* stem) {
    if (m_config == nullptr) return true;
    tov::ConfigSection* root = m_config->GetRoot();
    if (root == nullptr || root->FindSection(kConfigSection) == nullptr) return true;
    tov::utf8string patterns;
    for (int32_t n = 1;; ++n) {
        tov::utf8string key(tov::utf8string::kFormatted, "%s.%s%d", kConfigSection, stem, n);
        tov::utf8string folder;
        if (!m_config->GetValue(key, folder) || folder.empty()) break;
        patterns += folder;
        patterns += "/?.lua;";
    }
    // Native modules are never searched: cpath stays empty.
    if (patterns.empty()) return true;
    return ExtendPackagePath(Process().state, patterns, true);
}

// Through the API, never through generated source: a folder name can hold
// any character without changing what runs.
bool SchedulerLua::ExtendPackagePath(lua_State* state, const tov::utf8string& patterns,
                                     bool front) {
    if (state == nullptr || lua_getglobal(state, "package") != LUA_TTABLE) {
        if (state != nullptr) lua_pop(state, 1);
        return false;
    }
    if (front) lua_pushlstring(state, patterns.data(), patterns.size());
    if (lua_getfield(state, -1 - (front ? 1 : 0), "path") != LUA_TSTRING) {
        lua_pop(state, 1);
        lua_pushliteral(state, "");
    }
    if (!front) lua_pushlstring(state, patterns.data(), patterns.size());
    lua_concat(state, 2);
    lua_setfield(state, -2, "path");
    lua_pop(state, 1);
    return true;
}

void SchedulerLua::Shutdown() {
    SetState(3);
    Process().queuedOpeners.clear();
    if (m_messageService != nullptr && m_subscribed) {
        const tov::Category own = GetCategory();
        m_messageService->Unsubscribe(this, &own, false);
        m_subscribed = false;
    }
    if (m_scriptFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(GetCategory());
        m_scriptFactory = nullptr;
    }
    m_callers.clear();
}

void SchedulerLua::HandleLocatorResponse(tov::AssetLocatorResponse* response,
                                         const tov::Category& category) {
    lua_State* state = Process().state;
    if (response == nullptr || state == nullptr) return;
    std::set<tov::utf8string, std::less<>, tov::StdAllocator<tov::utf8string>> folders;
    for (const auto& entry : response->GetLocations()) {
        const tov::utf8storage& path = entry.second.path;
        const size_t cut = path.find_last_of("/\\");
        if (cut == tov::utf8storage::npos) continue;
        folders.emplace(path.data(), cut);
    }
    for (const tov::utf8string& folder : folders) {
        tov::utf8string patterns(";");
        patterns += folder;
        patterns += "\\?.lua";
        if (!ExtendPackagePath(state, patterns, false)) break;
    }
    if (m_messageService != nullptr) m_messageService->Unsubscribe(this, &category, false);
    if (m_scheduler != nullptr) m_scheduler->Pause(false);
}

//===-- [Modules] --------------------------------------------------------===//

namespace {

ScriptErrorReporter s_scriptErrorReporter = nullptr;

}  // namespace

ScriptErrorReporter SetScriptErrorReporter(ScriptErrorReporter reporter) {
    ScriptErrorReporter previous = s_scriptErrorReporter;
    s_scriptErrorReporter = reporter;
    return previous;
}

void SchedulerLua::ReportScriptError(lua_State* state, const tov::utf8string& moduleName,
                                     const char* what) {
    if (!m_reported.insert(moduleName).second) return;
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : nullptr;
    if (message == nullptr) message = "(no message)";
    // Lua's first line names the file and line; require's search list follows.
    const char* end = std::strchr(message, '\n');
    const int length = end != nullptr ? int(end - message) : int(std::strlen(message));
    tov::utf8string line(tov::utf8string::kFormatted, "script %s %s: %.*s", moduleName.c_str(), what,
                         length, message);
    TOV_LOG(tov::kLogErr0, "%s", line.c_str());
    if (s_scriptErrorReporter != nullptr) s_scriptErrorReporter(line.c_str());
}

bool SchedulerLua::RequireModule(lua_State* state, const tov::utf8string& moduleName) {
    lua_getglobal(state, "require");
    lua_pushlstring(state, moduleName.data(), moduleName.size());
    return lua_pcall(state, 1, LUA_MULTRET, 0) != LUA_OK;
}

bool SchedulerLua::LoadScript(const char* script, size_t length, const tov::utf8string& moduleName,
                              bool reload) {
    lua_State* state = Process().state;
    if (state == nullptr) return false;
    if (reload) return CallReloadModule(moduleName, script, length);
    const int top = lua_gettop(state);
    // Present unless both package.preload and package.loaded lack it; a
    // query that cannot be made counts as present.
    bool present = true;
    if (PushPackageTable(state, "preload")) {
        lua_pushlstring(state, moduleName.data(), moduleName.size());
        const bool preloaded = lua_rawget(state, -2) != LUA_TNIL;
        lua_settop(state, top);
        if (PushPackageTable(state, "loaded")) {
            lua_pushlstring(state, moduleName.data(), moduleName.size());
            present = preloaded || lua_rawget(state, -2) != LUA_TNIL;
        }
    }
    lua_settop(state, top);
    if (present) return true;
    const tov::utf8string chunkName = ChunkNameOf(moduleName);
    SkipByteOrderMark(script, length);
    // Text only: Lua does not verify precompiled chunks.
    if (luaL_loadbufferx(state, script, length, chunkName.c_str(), "t") != LUA_OK) {
        ReportScriptError(state, moduleName, "does not compile");
        lua_settop(state, top);
        return false;
    }
    const bool ok = lua_pcall(state, 0, 0, 0) == LUA_OK;
    if (!ok) ReportScriptError(state, moduleName, "fails when run");
    lua_settop(state, top);
    return ok;
}

bool SchedulerLua::PreloadScript(const char* chunk, size_t length,
                                 const tov::utf8string& moduleName,
                                 const tov::utf8string& givenChunkName) {
    lua_State* state = Process().state;
    if (state == nullptr) return false;
    const int top = lua_gettop(state);
    const tov::utf8string chunkName =
        givenChunkName.empty() ? ChunkNameOf(moduleName) : givenChunkName;
    SkipByteOrderMark(chunk, length);
    SkipFirstLineComment(chunk, length);
    const bool compiled = luaL_loadbufferx(state, chunk, length, chunkName.c_str(), "t") == LUA_OK;
    if (!compiled) {
        ReportScriptError(state, moduleName, "does not compile");
    } else {
        // Mended: a later failure of the module is said again.
        auto said = m_reported.find(moduleName);
        if (said != m_reported.end()) m_reported.erase(said);
    }
    bool ok = compiled && PushPackageTable(state, "preload");
    if (ok) {
        lua_pushlstring(state, moduleName.data(), moduleName.size());
        lua_pushvalue(state, -3);
        lua_rawset(state, -3);
    }
    lua_settop(state, top);
    return ok;
}

bool SchedulerLua::CallReloadModule(const tov::utf8string& moduleName, const char* script,
                                    size_t length) {
    lua_State* state = Process().state;
    if (state == nullptr) return false;
    const int top = lua_gettop(state);
    bool result = false;
    if (lua_getglobal(state, "scheduler") == LUA_TTABLE &&
        lua_getfield(state, -1, "ReloadModule") == LUA_TFUNCTION) {
        lua_pushlstring(state, moduleName.data(), moduleName.size());
        if (script != nullptr && length != 0) {
            lua_pushlstring(state, script, length);
        } else {
            lua_pushnil(state);
        }
        if (lua_pcall(state, 2, 1, 0) == LUA_OK) result = lua_toboolean(state, -1) != 0;
    }
    lua_settop(state, top);
    return result;
}

void SchedulerLua::RequestScript(const tov::utf8string& name, const tov::Category& replyCategory) {
    const tov::utf8string urn = MakeScriptURN(name);
    if (m_scriptFactory != nullptr && m_messageService != nullptr) {
        if (replyCategory != tov::InvalidCategory) m_callers.insert_or_assign(urn, replyCategory);
        tov::IMessagePtr request(new ScriptFactoryRequest(urn, name, GetCategory(),
                                                          tov::utf8string(), true, false, false));
        m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
        return;
    }
    lua_State* state = Process().state;
    bool failed = true;
    if (state != nullptr) {
        const int top = lua_gettop(state);
        failed = RequireModule(state, name);
        if (failed) ReportScriptError(state, name, "fails when required");
        lua_settop(state, top);
    }
    if (replyCategory == tov::InvalidCategory || m_messageService == nullptr) return;
    tov::IMessagePtr answer(new ScriptFactoryResponse(
        urn, replyCategory, failed ? tov::kAssetLoadParseFailed : tov::kAssetLoadLoaded,
        tov::utf8string(), name, false));
    m_messageService->PostNextTick(answer, replyCategory, false);
}

void SchedulerLua::ReloadScript(const tov::utf8string& name) {
    if (m_scriptFactory != nullptr && m_messageService != nullptr) {
        tov::IMessagePtr request(new ScriptFactoryRequest(MakeScriptURN(name), name, GetCategory(),
                                                          tov::utf8string(), true, false, true));
        m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
        return;
    }
    CallReloadModule(name, nullptr, 0);
}

void SchedulerLua::OnScriptAnswer(tov::AssetLoadResponse* response, const tov::Category&) {
    HandleScriptResponse(response);
}

bool SchedulerLua::ApplyScript(const ScriptEntry& entry, bool reload) {
    lua_State* state = Process().state;
    if (state == nullptr || entry.text.empty()) return false;
    tov::utf8string chunkName("@");
    chunkName += entry.path.empty() ? ChunkNameOf(entry.moduleName) : entry.path;
    if (!reload) {
        const int top = lua_gettop(state);
        bool present = true;
        if (PushPackageTable(state, "preload")) {
            lua_pushlstring(state, entry.moduleName.data(), entry.moduleName.size());
            present = lua_rawget(state, -2) != LUA_TNIL;
            lua_settop(state, top);
            if (!present && PushPackageTable(state, "loaded")) {
                lua_pushlstring(state, entry.moduleName.data(), entry.moduleName.size());
                present = lua_rawget(state, -2) != LUA_TNIL;
            }
        }
        lua_settop(state, top);
        return present ||
               PreloadScript(entry.text.data(), entry.text.size(), entry.moduleName, chunkName);
    }
    // A reload that does not compile leaves everything as it was; one that
    // compiles but fails when required gives the last working module back.
    return PreloadScript(entry.text.data(), entry.text.size(), entry.moduleName, chunkName) &&
           CallReloadModule(entry.moduleName, nullptr, 0);
}

void SchedulerLua::HandleScriptResponse(tov::IMessage* message) {
    auto* answer = tov::QueryInterfaceAs<ScriptFactoryResponse>(message);
    if (answer == nullptr) return;
    tov::SmartPointer<ScriptFactoryResponse> hold(answer);
    if (answer->GetResult() == tov::kAssetLoadLoaded ||
        answer->GetResult() == kScriptResultNotLocated) {
        // The answer is the factory's cached one, handed out again to later
        // requests: it is read, never emptied.
        for (const ScriptEntry& entry : answer->GetScripts())
            ApplyScript(entry, answer->IsReload());
    }
    auto caller = m_callers.find(answer->GetURN());
    if (caller != m_callers.end() && m_messageService != nullptr) {
        m_messageService->PostNextTick(answer, caller->second, false);
    }
}

//===-- [Behaviours] -----------------------------------------------------===//

bool SchedulerLua::ExecuteBehavior(PendingBehavior* pendingBehavior) {
    lua_State* state = Process().state;
    BehaviorDescriptor* behavior =
        pendingBehavior != nullptr ? pendingBehavior->GetCurrentBehavior() : nullptr;
    Entity* entity = pendingBehavior != nullptr ? pendingBehavior->GetEntity() : nullptr;
    if (state == nullptr || behavior == nullptr || entity == nullptr) return false;
    // The stack as the caller left it: a behaviour called from inside a
    // script's binding must not disturb that binding's values.
    const int top = lua_gettop(state);
    const tov::utf8string& moduleName = behavior->GetScriptModuleName();
    // The names as Lua strings, made once per behaviour and state: every
    // immediate call looks both up, and a look-up by C string compares texts.
    BehaviorDescriptor::ScriptNames& names = behavior->GetScriptNames();
    LuaProcessState& process = Process();
    if (names.owner != process.generation) {
        lua_pushlstring(state, moduleName.data(), moduleName.size());
        names.module = luaL_ref(state, LUA_REGISTRYINDEX);
        lua_pushlstring(state, behavior->GetName().data(), behavior->GetName().size());
        names.name = luaL_ref(state, LUA_REGISTRYINDEX);
        names.owner = process.generation;
    }
    // A module already loaded is what require would hand back at once, and
    // the table it left in the loaded-modules table is the module itself:
    // its look-up spares each call require's own protected call and the
    // search of the globals. A module that left no table there, nor in
    // require's answer, is found among the globals.
    bool loaded = false;
    bool found = false;
    if (lua_rawgeti(state, LUA_REGISTRYINDEX, process.loadedModules) == LUA_TTABLE) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, names.module);
        const int type = lua_gettable(state, -2);
        found = type == LUA_TTABLE;
        loaded = found || (type != LUA_TNIL && lua_toboolean(state, -1) != 0);
    }
    if (!found) {
        lua_settop(state, top);
        if (!loaded) {
            if (RequireModule(state, moduleName)) {
                ReportScriptError(state, moduleName, "fails when required");
                lua_settop(state, top);
                return false;
            }
            found = lua_gettop(state) > top && lua_type(state, top + 1) == LUA_TTABLE;
            if (found) lua_settop(state, top + 1);
        }
    }
    if (!found) {
        lua_settop(state, top);
        lua_pushglobaltable(state);
        lua_rawgeti(state, LUA_REGISTRYINDEX, names.module);
        found = lua_gettable(state, -2) == LUA_TTABLE;
    }
    if (found) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, names.name);
        found = lua_gettable(state, -2) == LUA_TFUNCTION;
    }
    if (!found) {
        lua_settop(state, top);
        return false;
    }
    const bool blocking = pendingBehavior->IsBlocking();
    // A behaviour that may block runs in a coroutine of its own, started
    // from the function alone on its stack; the main stack holds the thread
    // until the call returns or suspends, and the blocking call's registry
    // reference keeps it after that. A plain call leaves the module below
    // the function, which the final reset of the stack takes away.
    lua_State* runner = state;
    if (blocking) {
        runner = lua_newthread(state);
        lua_pushvalue(state, -2);
        lua_xmove(state, runner, 1);
    }
    lua_pushinteger(runner, static_cast<lua_Integer>(entity->GetID()));
    if (pendingBehavior->GetArguments() != nullptr)
        PushDataStream(runner, pendingBehavior->GetArguments());
    else
        lua_rawgeti(runner, LUA_REGISTRYINDEX, process.noArguments);
    bool ok = false;
    if (blocking) {
        const int status = ResumeLuaThread(runner, state, 2);
        ok = status == LUA_OK || status == LUA_YIELD;
    } else {
        ok = lua_pcall(runner, 2, 0, 0) == LUA_OK;
    }
    lua_settop(state, top);
    return ok;
}

}  // namespace tun
