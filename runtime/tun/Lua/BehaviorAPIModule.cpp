// The bindings of the script module "BehaviorAPI". Each reads its arguments
// with the argument readers, calls the native function of the same name and
// pushes its results. Lua errors unwind with longjmp and run no destructors,
// so each binding's body returns kApiRaise with the message pushed and the
// error is raised only after the body's values are gone.
//
// Index:
//   [Convention]  raising, counting, reading, pushing
//   [Bindings]    the functions in registration order
//   [Module]      variables, constants and the opener
#include "runtime/tun/Lua/BehaviorAPIModule.h"

#include <lua.hpp>

#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Lua/BlockingCalls.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "runtime/tun/Lua/ScriptProperties.h"
#include "tov/Math/ID128.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/utf8string.h"

namespace tun {

namespace {

//===-- [Convention] -----------------------------------------------------===//

constexpr int kApiRaise = -1;

// Wraps a body as the plain C function that Lua calls. Body has returned by the time lua_error
// jumps, so its strings, lists and streams are already destroyed. A successful body returns its
// result count, which is 0 or more, so -1 cannot be taken for a count.
template <int (*Body)(lua_State*)>
int ApiRaising(lua_State* state) {
    const int results = Body(state);
    // lua_error takes the value on top of the stack as the error and does not return. A body that
    // returns kApiRaise must therefore push its message last.
    return results != kApiRaise ? results : lua_error(state);
}

// On false the callers return kApiRaise at once and push nothing themselves, so the check has to
// leave its message on top of the stack. The function text appears to scripts only through such
// messages.
bool ApiCount(lua_State* state, const char* function, int minimum, int maximum) {
    return bapiLua::CheckArgumentCount(state, function, minimum, maximum);
}

// The reader is picked by the C++ type of out, so the type of a binding's local variable decides
// which script values are accepted and how they are converted. Changing a local from uint32_t to
// uint64_t, for example, changes the binding's contract with scripts. Callers chain the reads with
// ||, so the first failure stops the rest and only one message is pushed.
template <typename T>
bool ApiRead(lua_State* state, int index, T& out) {
    return bapiLua::LuaTraits<T>::FromLuaObject(state, index, out);
}

// Returns the number of Lua values pushed, which most bodies hand straight back as their own
// result count.
template <typename T>
int ApiPush(lua_State* state, const T& value) {
    return bapiLua::LuaTraits<T>::ToLuaObject(state, value);
}

// A category crosses into Lua as its bare 64-bit value. SendStreamBody and CategoryChange read
// that value back as uint64_t and rebuild the Category from it, so both directions must keep the
// same form.
int ApiPushCategory(lua_State* state, const tov::Category& category) {
    return bapiLua::LuaTraits<uint64_t>::ToLuaObject(state, category.GetValue());
}

// Leaves one new table on the stack, also for an empty list, so scripts get an empty table and not
// nil. The positions start at 1, as Lua's length operator and ipairs expect.
void ApiPushTexts(lua_State* state, const TextList& texts) {
    lua_createtable(state, static_cast<int>(texts.size()), 0);
    lua_Integer index = 1;
    for (const tov::utf8string& text : texts) {
        // The length is passed along, so a text with embedded zero bytes arrives whole.
        lua_pushlstring(state, text.data(), text.size());
        // The text is on top and the table just below it, hence -2. lua_rawseti pops the text, so
        // the table is on top again for the next round.
        lua_rawseti(state, -2, index++);
    }
}

// Builds the same kind of 1-based table as ApiPushTexts, but of integers.
void ApiPushIds(lua_State* state, const BehaviorAPI::EntityIDList& ids) {
    lua_createtable(state, static_cast<int>(ids.size()), 0);
    lua_Integer index = 1;
    for (EntityID id : ids) {
        // The cast keeps the bits and not the sign. With a 64-bit lua_Integer, the first id that
        // GenerateEntityID draws from its initial state, 0xF000000000000001, shows up in a script
        // as -1152921504606846975. Casting back to uint64_t restores it.
        lua_pushinteger(state, static_cast<lua_Integer>(id));
        lua_rawseti(state, -2, index++);
    }
}

// An optional argument that is there (not none).
bool ApiHas(lua_State* state, int index) {
    // An explicit nil counts as present, because lua_gettop counts it. With f(a, nil) the second
    // argument goes to its reader; with f(a) the reader is skipped and the local keeps its
    // default.
    return lua_gettop(state) >= index;
}

//===-- [Bindings] -------------------------------------------------------===//

int GetServiceManagerTimeBody(lua_State* state) {
    // The count is checked even where no argument is taken, so a surplus argument raises an error
    // and is not silently dropped.
    if (!ApiCount(state, "BehaviorAPI::GetServiceManagerTime", 0, 0)) return kApiRaise;
    return ApiPush(state, BehaviorAPI::GetServiceManagerTime());
}

int GetGameTimeBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetGameTime", 0, 0)) return kApiRaise;
    return ApiPush(state, BehaviorAPI::GetGameTime());
}

int CreateCategoryBody(lua_State* state) {
    uint8_t usage = 0;
    uint32_t netId = 0;
    uint32_t baseId = 0;
    // The arguments are read from left to right and the native call is made only when all three
    // reads succeed, so the zero initial values never reach it.
    if (!ApiCount(state, "BehaviorAPI::CreateCategory", 3, 3) || !ApiRead(state, 1, usage) ||
        !ApiRead(state, 2, netId) || !ApiRead(state, 3, baseId)) {
        return kApiRaise;
    }
    return ApiPushCategory(state, BehaviorAPI::CreateCategory(usage, netId, baseId));
}

int CreateApplicationCategoryBody(lua_State* state) {
    uint32_t netId = 0;
    if (!ApiCount(state, "BehaviorAPI::CreateApplicationCategory", 1, 1) ||
        !ApiRead(state, 1, netId)) {
        return kApiRaise;
    }
    return ApiPushCategory(state, BehaviorAPI::CreateApplicationCategory(netId));
}

int GetServicePublicCategoryBody(lua_State* state) {
    uint32_t classId = 0;
    // This default holds only when the second argument is left out; an explicit nil is passed to
    // the reader instead.
    uint32_t netId = 4094;
    if (!ApiCount(state, "BehaviorAPI::GetServicePublicCategory", 1, 2) ||
        !ApiRead(state, 1, classId) || (ApiHas(state, 2) && !ApiRead(state, 2, netId))) {
        return kApiRaise;
    }
    return ApiPushCategory(state, BehaviorAPI::GetServicePublicCategory(classId, netId));
}

int GetServiceProcessUniqueCategoryBody(lua_State* state) {
    uint32_t classId = 0;
    if (!ApiCount(state, "BehaviorAPI::GetServiceProcessUniqueCategory", 1, 1) ||
        !ApiRead(state, 1, classId)) {
        return kApiRaise;
    }
    return ApiPushCategory(state, BehaviorAPI::GetServiceProcessUniqueCategory(classId));
}

// Chooses between two native overloads by argument count and kind. One number or nil takes the
// class-only form, two take the form with a net id, and everything else, such as no arguments,
// three arguments or a table, falls through to the error at the end.
int GetServicePrivateCategoryBody(lua_State* state) {
    const int count = lua_gettop(state);
    uint32_t classId = 0;
    uint32_t netId = 0;
    if (count == 1 && bapiLua::IsNumberOrNil(state, 1)) {
        if (!ApiCount(state, "BehaviorAPI::GetServicePrivateCategory", 1, 1) ||
            !ApiRead(state, 1, classId)) {
            return kApiRaise;
        }
        // This is the native function's own one-argument overload. The initial 0 of netId is not
        // passed, so leaving the net id out is not the same call as giving 0.
        return ApiPushCategory(state, BehaviorAPI::GetServicePrivateCategory(classId));
    }
    if (count == 2 && bapiLua::IsNumberOrNil(state, 1) && bapiLua::IsNumberOrNil(state, 2)) {
        if (!ApiCount(state, "BehaviorAPI::GetServicePrivateCategory", 2, 2) ||
            !ApiRead(state, 1, classId) || !ApiRead(state, 2, netId)) {
            return kApiRaise;
        }
        return ApiPushCategory(state, BehaviorAPI::GetServicePrivateCategory(classId, netId));
    }
    // No single count or type message fits a failed overload choice, so the text is pushed here by
    // hand, on top of the stack where ApiRaising expects it.
    lua_pushstring(state, "No matching function for overloaded 'GetServicePrivateCategory'");
    return kApiRaise;
}

int GetGloballyUniqueCategoryBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetGloballyUniqueCategory", 0, 0)) return kApiRaise;
    return ApiPushCategory(state, BehaviorAPI::GetGloballyUniqueCategory());
}

int GetEnumValueBody(lua_State* state) {
    const char* enumName = nullptr;
    const char* valueName = nullptr;
    if (!ApiCount(state, "BehaviorAPI::GetEnumValue", 2, 2) || !ApiRead(state, 1, enumName) ||
        !ApiRead(state, 2, valueName)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::GetEnumValue(enumName, valueName));
}

int DoesModelExistBody(lua_State* state) {
    const char* name = nullptr;
    if (!ApiCount(state, "BehaviorAPI::DoesModelExist", 1, 1) || !ApiRead(state, 1, name)) {
        return kApiRaise;
    }
    // A read can succeed and still leave the pointer null. Such a name answers false without
    // reaching the native function.
    return ApiPush(state, name != nullptr && BehaviorAPI::DoesModelExist(name));
}

// Takes a target and a behaviour, then optionally arguments, callback and delay. Left-out options
// keep their initial values: a null stream, an empty callback and a delay of 0.0.
int SendEventBody(lua_State* state) {
    uint64_t target = 0;
    const char* behavior = nullptr;
    tov::DataStream* arguments = nullptr;
    const char* callback = nullptr;
    double delay = 0.0;
    if (!ApiCount(state, "BehaviorAPI::SendEvent", 2, 5)) return kApiRaise;
    // The delay's type is tested before anything is read, so a wrong fifth argument is reported
    // ahead of a wrong target. An explicit nil is refused here, while lua_isnumber also accepts a
    // string that converts to a number, such as "1.5".
    if (ApiHas(state, 5) && !lua_isnumber(state, 5)) {
        bapiLua::PushArgumentTypeError(state, "BehaviorAPI::SendEvent", 5, "double");
        return kApiRaise;
    }
    if (!ApiRead(state, 1, target) || !ApiRead(state, 2, behavior) ||
        (ApiHas(state, 3) && !ApiRead(state, 3, arguments)) ||
        (ApiHas(state, 4) && !ApiRead(state, 4, callback)) ||
        (ApiHas(state, 5) && !ApiRead(state, 5, delay))) {
        return kApiRaise;
    }
    // The native function takes text and not null, so a null behaviour or callback is replaced by
    // an empty one before the call.
    const bool sent = BehaviorAPI::SendEvent(
        target, behavior != nullptr ? behavior : "", arguments,
        callback != nullptr ? tov::utf8string(callback) : tov::utf8string(), delay);
    return ApiPush(state, sent);
}

int SendReplyBody(lua_State* state) {
    tov::DataStream* arguments = nullptr;
    if (!ApiCount(state, "BehaviorAPI::SendReply", 1, 1) || !ApiRead(state, 1, arguments)) {
        return kApiRaise;
    }
    // The reply has no result, and returning 0 tells Lua that the call yields no values.
    BehaviorAPI::SendReply(arguments);
    return 0;
}

// All three arguments are required, unlike those of SendEvent. The behaviour is held in a string
// object here, so this body relies on ApiRaising: the string must be destroyed before a failed
// read turns into a Lua error.
int CallBehaviorBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string behavior;
    tov::DataStream* arguments = nullptr;
    if (!ApiCount(state, "BehaviorAPI::CallBehavior", 3, 3) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, behavior) || !ApiRead(state, 3, arguments)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::CallBehavior(entity, behavior, arguments));
}

int SendStreamBody(lua_State* state) {
    uint64_t category = 0;
    uint32_t classId = 0;
    tov::DataStream* stream = nullptr;
    if (!ApiCount(state, "BehaviorAPI::SendStream", 3, 3) || !ApiRead(state, 1, category) ||
        !ApiRead(state, 2, classId) || !ApiRead(state, 3, stream)) {
        return kApiRaise;
    }
    // The script passes the category as the plain number that ApiPushCategory produced; it becomes
    // a Category again only here.
    BehaviorAPI::SendStream(tov::Category(category), classId, stream);
    return 0;
}

int SendStreamLocalBody(lua_State* state) {
    uint32_t classId = 0;
    tov::DataStream* stream = nullptr;
    if (!ApiCount(state, "BehaviorAPI::SendStreamLocal", 2, 2) || !ApiRead(state, 1, classId) ||
        !ApiRead(state, 2, stream)) {
        return kApiRaise;
    }
    BehaviorAPI::SendStreamLocal(classId, stream);
    return 0;
}

// The print flag of the logging functions: a boolean when present (nil and
// numbers are refused here, unlike the bool reader).
bool ApiPrintFlag(lua_State* state, const char* function, int index, bool& print) {
    // Set before any test, so the caller has a defined value in every case. A left-out flag means
    // false and is no error.
    print = false;
    if (!ApiHas(state, index)) return true;
    if (!lua_isboolean(state, index)) {
        bapiLua::PushArgumentTypeError(state, function, index, "bool");
        return false;
    }
    print = lua_toboolean(state, index) != 0;
    return true;
}

// One body for both logging functions. kError picks the name used in error messages and the native
// function together, so the two cannot drift apart. The fourth argument is checked before the
// first three are read: with a bad module and a bad flag, the script hears about the flag.
template <bool kError>
int FlexLogBody(lua_State* state) {
    const char* name = kError ? "BehaviorAPI::FlexLogError" : "BehaviorAPI::FlexLogMessage";
    uint16_t module = 0;
    uint32_t level = 0;
    const char* message = nullptr;
    bool print = false;
    if (!ApiCount(state, name, 3, 4) || !ApiPrintFlag(state, name, 4, print) ||
        !ApiRead(state, 1, module) || !ApiRead(state, 2, level) || !ApiRead(state, 3, message)) {
        return kApiRaise;
    }
    (kError ? BehaviorAPI::FlexLogError : BehaviorAPI::FlexLogMessage)(module, level, message,
                                                                       print);
    return 0;
}

// Shared by the four loggers that take no module. The extra name parameter means it does not fit
// ApiRaising, so each logger needs the small wrapper below that supplies its function and name.
template <void (*Log)(uint32_t, const char*, bool)>
int ShortLogBody(lua_State* state, const char* name) {
    uint32_t level = 0;
    const char* message = nullptr;
    bool print = false;
    if (!ApiCount(state, name, 2, 3) || !ApiPrintFlag(state, name, 3, print) ||
        !ApiRead(state, 1, level) || !ApiRead(state, 2, message)) {
        return kApiRaise;
    }
    Log(level, message, print);
    return 0;
}

int LogMessagePythonBody(lua_State* state) {
    return ShortLogBody<&BehaviorAPI::LogMessagePython>(state, "BehaviorAPI::LogMessagePython");
}
int LogErrorPythonBody(lua_State* state) {
    return ShortLogBody<&BehaviorAPI::LogErrorPython>(state, "BehaviorAPI::LogErrorPython");
}
// Scripts call this as LogMessage, but the native function and the name in argument errors are
// LogMessageLua. LogErrorBody differs from its script name in the same way.
int LogMessageBody(lua_State* state) {
    return ShortLogBody<&BehaviorAPI::LogMessageLua>(state, "BehaviorAPI::LogMessageLua");
}
int LogErrorBody(lua_State* state) {
    return ShortLogBody<&BehaviorAPI::LogErrorLua>(state, "BehaviorAPI::LogErrorLua");
}

// OutputDebugMessage, OutputError, OutputWarning: the text is read, nothing more.
template <const char* const* kName>
int OutputBody(lua_State* state) {
    const char* text = nullptr;
    // A wrong count or an unreadable text still raises an error, so calls are checked although a
    // correct one has no effect and no result.
    if (!ApiCount(state, *kName, 1, 1) || !ApiRead(state, 1, text)) return kApiRaise;
    return 0;
}
// A string literal cannot be a template argument, but the address of a namespace-scope constant
// can. OutputBody takes that address and dereferences it for the name in its messages.
constexpr const char* kOutputDebugMessageName = "BehaviorAPI::OutputDebugMessage";
constexpr const char* kOutputErrorName = "BehaviorAPI::OutputError";
constexpr const char* kOutputWarningName = "BehaviorAPI::OutputWarning";

int GetPropertyCountBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    if (!ApiCount(state, "BehaviorAPI::GetPropertyCount", 2, 2) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property)) {
        return kApiRaise;
    }
    // Starts at 0 so that the script gets a defined number even if the native call reports a
    // failure and leaves the count alone.
    uint32_t count = 0;
    const int32_t result = BehaviorAPI::GetPropertyCount(entity, property, count);
    // Lua returns values in the order they were pushed, so the script receives the result code
    // first and the count second.
    ApiPush(state, result);
    // The 1 stands for the result code pushed just before; the second push adds its own number of
    // values.
    return 1 + ApiPush(state, count);
}

int AddUpdateNotificationByEntityBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string behavior;
    uint64_t watched = 0;
    if (!ApiCount(state, "BehaviorAPI::AddUpdateNotificationByEntity", 3, 3) ||
        !ApiRead(state, 1, entity) || !ApiRead(state, 2, behavior) || !ApiRead(state, 3, watched)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::AddUpdateNotificationByEntity(entity, behavior, watched));
}

int AddUpdateNotificationByModelBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string behavior;
    tov::utf8string model;
    if (!ApiCount(state, "BehaviorAPI::AddUpdateNotificationByModel", 3, 3) ||
        !ApiRead(state, 1, entity) || !ApiRead(state, 2, behavior) || !ApiRead(state, 3, model)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::AddUpdateNotificationByModel(entity, behavior, model));
}

int GetExecutingEntityIdBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetExecutingEntityId", 0, 0)) return kApiRaise;
    // LuaTraits is picked by static type. The cast pins this push to the 64-bit unsigned form, the
    // same one in which entity arguments are read.
    return ApiPush(state, static_cast<uint64_t>(BehaviorAPI::GetExecutingEntityId()));
}

int GetCurrentEventIDBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetCurrentEventID", 0, 0)) return kApiRaise;
    return ApiPush(state, static_cast<uint64_t>(BehaviorAPI::GetCurrentEventID()));
}

int GetReturnEntityIdBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetReturnEntityId", 0, 0)) return kApiRaise;
    return ApiPush(state, static_cast<uint64_t>(BehaviorAPI::GetReturnEntityId()));
}

// The queries of one entity id and one text.
template <int32_t (*Query)(EntityID, const tov::utf8string&)>
int EntityTextQuery(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string text;
    if (!ApiCount(state, name, 2, 2) || !ApiRead(state, 1, entity) || !ApiRead(state, 2, text)) {
        return kApiRaise;
    }
    // The answer is the native function's 32-bit code, not a boolean. In Lua the number 0 counts
    // as true, so a script has to compare the code and cannot use it directly as a condition.
    return ApiPush(state, Query(entity, text));
}

int IsKindOfBody(lua_State* state) {
    return EntityTextQuery<&BehaviorAPI::IsKindOf>(state, "BehaviorAPI::IsKindOf");
}
int HasMixinBody(lua_State* state) {
    return EntityTextQuery<&BehaviorAPI::HasMixin>(state, "BehaviorAPI::HasMixin");
}
int HasBehaviorBody(lua_State* state) {
    return EntityTextQuery<&BehaviorAPI::HasBehavior>(state, "BehaviorAPI::HasBehavior");
}
int HasPropertyBody(lua_State* state) {
    return EntityTextQuery<&BehaviorAPI::HasProperty>(state, "BehaviorAPI::HasProperty");
}

int HasPropertyKeyBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    tov::utf8string key;
    if (!ApiCount(state, "BehaviorAPI::HasPropertyKey", 3, 3) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property) || !ApiRead(state, 3, key)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::HasPropertyKey(entity, property, key));
}

// The Find operations: a code and a table of texts.
template <int32_t (*Find)(EntityID, TextList&)>
int FindTexts(lua_State* state, const char* name) {
    uint64_t entity = 0;
    if (!ApiCount(state, name, 1, 1) || !ApiRead(state, 1, entity)) return kApiRaise;
    TextList texts;
    // The code is pushed before the table, which fixes the order of the script's two results. Find
    // also has to run first because it fills the list that the next line converts. The table is
    // pushed whatever the code says, so scripts can index the second result without a nil test.
    ApiPush(state, Find(entity, texts));
    ApiPushTexts(state, texts);
    return 2;
}

// Like FindTexts, with a pattern as the second script argument. The native functions take the
// pattern after the output list, so the order here differs from the one scripts see.
template <int32_t (*Find)(EntityID, TextList&, const tov::utf8string&)>
int FindMatchingTexts(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string pattern;
    if (!ApiCount(state, name, 2, 2) || !ApiRead(state, 1, entity) || !ApiRead(state, 2, pattern)) {
        return kApiRaise;
    }
    TextList texts;
    ApiPush(state, Find(entity, texts, pattern));
    ApiPushTexts(state, texts);
    return 2;
}

int FindMixinsBody(lua_State* state) {
    return FindTexts<&BehaviorAPI::FindMixins>(state, "BehaviorAPI::FindMixins");
}
int FindMatchingMixinsBody(lua_State* state) {
    return FindMatchingTexts<&BehaviorAPI::FindMatchingMixins>(state,
                                                               "BehaviorAPI::FindMatchingMixins");
}
int FindBehaviorsBody(lua_State* state) {
    return FindTexts<&BehaviorAPI::FindBehaviors>(state, "BehaviorAPI::FindBehaviors");
}
int FindMatchingBehaviorsBody(lua_State* state) {
    return FindMatchingTexts<&BehaviorAPI::FindMatchingBehaviors>(
        state, "BehaviorAPI::FindMatchingBehaviors");
}
int FindPropertiesBody(lua_State* state) {
    return FindTexts<&BehaviorAPI::FindProperties>(state, "BehaviorAPI::FindProperties");
}
int FindMatchingPropertiesBody(lua_State* state) {
    return FindMatchingTexts<&BehaviorAPI::FindMatchingProperties>(
        state, "BehaviorAPI::FindMatchingProperties");
}

// Follows the code-then-table shape of the other Find bindings but cannot use their templates,
// because this native function takes the property before the output list.
int FindPropertyKeysBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    if (!ApiCount(state, "BehaviorAPI::FindPropertyKeys", 2, 2) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property)) {
        return kApiRaise;
    }
    TextList keys;
    ApiPush(state, BehaviorAPI::FindPropertyKeys(entity, property, keys));
    ApiPushTexts(state, keys);
    return 2;
}

int GetNextPropertyKeyBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    tov::utf8string key;
    if (!ApiCount(state, "BehaviorAPI::GetNextPropertyKey", 3, 3) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property) || !ApiRead(state, 3, key)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::GetNextPropertyKey(entity, property, key));
}

// An overload choice like that of GetServicePrivateCategoryBody. No argument takes the native form
// without an entity, while a single explicit nil counts as one argument and goes through the
// entity reader. GetModelName() and GetModelName(nil) are therefore different calls.
int GetModelNameBody(lua_State* state) {
    const int count = lua_gettop(state);
    if (count == 0) return ApiPush(state, BehaviorAPI::GetModelName());
    if (count == 1 && bapiLua::IsNumberOrNil(state, 1)) {
        uint64_t entity = 0;
        if (!ApiRead(state, 1, entity)) return kApiRaise;
        return ApiPush(state, BehaviorAPI::GetModelName(entity));
    }
    lua_pushstring(state, "No matching function for overloaded 'GetModelName'");
    return kApiRaise;
}

// The arguments match those of EntityTextQuery, but the native functions return text and not a
// code, so their pointer type needs a template of its own.
template <tov::utf8string (*Source)(EntityID, const tov::utf8string&)>
int SourceQuery(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string text;
    if (!ApiCount(state, name, 2, 2) || !ApiRead(state, 1, entity) || !ApiRead(state, 2, text)) {
        return kApiRaise;
    }
    return ApiPush(state, Source(entity, text));
}

int GetBehaviorSourceBody(lua_State* state) {
    return SourceQuery<&BehaviorAPI::GetBehaviorSource>(state, "BehaviorAPI::GetBehaviorSource");
}
int GetPropertySourceBody(lua_State* state) {
    return SourceQuery<&BehaviorAPI::GetPropertySource>(state, "BehaviorAPI::GetPropertySource");
}

int ResetPropertyBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    if (!ApiCount(state, "BehaviorAPI::ResetProperty", 2, 2) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::ResetProperty(entity, property));
}

int RemovePropertyValueBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    tov::utf8string key;
    if (!ApiCount(state, "BehaviorAPI::RemovePropertyValue", 3, 3) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property) || !ApiRead(state, 3, key)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::RemovePropertyValue(entity, property, key));
}

int FindAllEntitiesBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::FindAllEntities", 0, 0)) return kApiRaise;
    BehaviorAPI::EntityIDList ids;
    // The native result comes first and the id table second, the same order as in FindByModel.
    ApiPush(state, BehaviorAPI::FindAllEntities(ids));
    ApiPushIds(state, ids);
    return 2;
}

// The argument is a model's text and not an entity id. The result is always two values, the native
// number and a table of ids, and the table is empty when nothing was found.
template <uint32_t (*Find)(const tov::utf8string&, BehaviorAPI::EntityIDList&)>
int FindByModel(lua_State* state, const char* name) {
    tov::utf8string model;
    if (!ApiCount(state, name, 1, 1) || !ApiRead(state, 1, model)) return kApiRaise;
    BehaviorAPI::EntityIDList ids;
    ApiPush(state, Find(model, ids));
    ApiPushIds(state, ids);
    return 2;
}

int FindEntitiesByModelBody(lua_State* state) {
    return FindByModel<&BehaviorAPI::FindEntitiesByModel>(state,
                                                          "BehaviorAPI::FindEntitiesByModel");
}
int FindEntitiesByBaseModelBody(lua_State* state) {
    return FindByModel<&BehaviorAPI::FindEntitiesByBaseModel>(
        state, "BehaviorAPI::FindEntitiesByBaseModel");
}

int FindEntityByDataIDBody(lua_State* state) {
    // The script form of a data id is decided by the reader for ID128 alone; this body only passes
    // the value on.
    tov::ID128 dataId;
    if (!ApiCount(state, "BehaviorAPI::FindEntityByDataID", 1, 1) || !ApiRead(state, 1, dataId)) {
        return kApiRaise;
    }
    return ApiPush(state, static_cast<uint64_t>(BehaviorAPI::FindEntityByDataID(dataId)));
}

// Asks by model text where FindBehaviorsBody asks by entity id, so it cannot go through FindTexts,
// though the two results have the same shape.
int FindAllBehaviorsBody(lua_State* state) {
    tov::utf8string model;
    if (!ApiCount(state, "BehaviorAPI::FindAllBehaviors", 1, 1) || !ApiRead(state, 1, model)) {
        return kApiRaise;
    }
    TextList behaviors;
    ApiPush(state, BehaviorAPI::FindAllBehaviors(model, behaviors));
    ApiPushTexts(state, behaviors);
    return 2;
}

// Subscribing and unsubscribing differ only in the native function and the name. The category
// arrives as a 64-bit number and is wrapped again just for the call.
template <bool (*Change)(EntityID, const tov::Category&)>
int CategoryChange(lua_State* state, const char* name) {
    uint64_t entity = 0;
    uint64_t category = 0;
    if (!ApiCount(state, name, 2, 2) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, category)) {
        return kApiRaise;
    }
    return ApiPush(state, Change(entity, tov::Category(category)));
}

int SubscribeToCategoryBody(lua_State* state) {
    return CategoryChange<&BehaviorAPI::SubscribeToCategory>(state,
                                                             "BehaviorAPI::SubscribeToCategory");
}
int UnsubscribeToCategoryBody(lua_State* state) {
    return CategoryChange<&BehaviorAPI::UnsubscribeToCategory>(
        state, "BehaviorAPI::UnsubscribeToCategory");
}

// Only the model is required. Without the second argument the stream pointer stays null, and
// without the third the callback stays empty. The callback is read into a string object here, so
// no null replacement is needed as in SendEventBody.
int CreateEntityBody(lua_State* state) {
    tov::utf8string model;
    tov::DataStream* arguments = nullptr;
    tov::utf8string callback;
    if (!ApiCount(state, "BehaviorAPI::CreateEntity", 1, 3) || !ApiRead(state, 1, model) ||
        (ApiHas(state, 2) && !ApiRead(state, 2, arguments)) ||
        (ApiHas(state, 3) && !ApiRead(state, 3, callback))) {
        return kApiRaise;
    }
    return ApiPush(state,
                   static_cast<uint64_t>(BehaviorAPI::CreateEntity(model, arguments, callback)));
}

int DestroyEntityBody(lua_State* state) {
    uint64_t entity = 0;
    if (!ApiCount(state, "BehaviorAPI::DestroyEntity", 1, 1) || !ApiRead(state, 1, entity)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::DestroyEntity(entity));
}

// Shared by increment and decrement, which differ only in the native function. The step is not an
// argument: a third value from the script fails the count check.
template <uint32_t (*Counter)(EntityID, const tov::utf8string&)>
int CounterBody(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string property;
    if (!ApiCount(state, name, 2, 2) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property)) {
        return kApiRaise;
    }
    return ApiPush(state, Counter(entity, property));
}

int IncrementPropertyBody(lua_State* state) {
    return CounterBody<&BehaviorAPI::IncrementProperty>(state, "BehaviorAPI::IncrementProperty");
}
int DecrementPropertyBody(lua_State* state) {
    return CounterBody<&BehaviorAPI::DecrementProperty>(state, "BehaviorAPI::DecrementProperty");
}

int SwapPropertyBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string property;
    // The new value goes through the 32-bit unsigned reader, so this binding cannot carry text or
    // a stream as a property value.
    uint32_t value = 0;
    if (!ApiCount(state, "BehaviorAPI::SwapProperty", 3, 3) || !ApiRead(state, 1, entity) ||
        !ApiRead(state, 2, property) || !ApiRead(state, 3, value)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::SwapProperty(entity, property, value));
}

int GetConfigValueBody(lua_State* state) {
    tov::utf8string key;
    if (!ApiCount(state, "BehaviorAPI::GetConfigValue", 1, 1) || !ApiRead(state, 1, key)) {
        return kApiRaise;
    }
    return ApiPush(state, BehaviorAPI::GetConfigValue(key));
}

int GetPlatformNameBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetPlatformName", 0, 0)) return kApiRaise;
    // lua_pushstring copies the text into Lua, so the script's value does not depend on how long
    // the native pointer stays valid.
    lua_pushstring(state, BehaviorAPI::GetPlatformName());
    return 1;
}

int GetBuildConfigurationBody(lua_State* state) {
    if (!ApiCount(state, "BehaviorAPI::GetBuildConfiguration", 0, 0)) return kApiRaise;
    lua_pushstring(state, BehaviorAPI::GetBuildConfiguration());
    return 1;
}

// The block name and callback: strings or numbers, never nil.
bool ApiBlockText(lua_State* state, const char* function, int index) {
    // A missing argument has the type LUA_TNONE and is refused like nil, so callers test an
    // optional argument with ApiHas first. Numbers pass because Lua converts them to text.
    const int type = lua_type(state, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) return true;
    bapiLua::PushArgumentTypeError(state, function, index, "char *");
    return false;
}

// Loads or unloads by block name, with an optional callback and context. The kinds of the first
// two arguments are checked before either is read. A left-out callback stays null, but an explicit
// nil is refused: a call with ("a", nil, 7) fails at argument 2, so giving a context requires
// giving a callback text as well.
template <bool (*Block)(const char*, const char*, uint32_t)>
int BlockBody(lua_State* state, const char* name) {
    const char* block = nullptr;
    const char* callback = nullptr;
    uint32_t context = 0;
    if (!ApiCount(state, name, 1, 3) || !ApiBlockText(state, name, 1) ||
        (ApiHas(state, 2) && !ApiBlockText(state, name, 2)) || !ApiRead(state, 1, block) ||
        (ApiHas(state, 2) && !ApiRead(state, 2, callback)) ||
        (ApiHas(state, 3) && !ApiRead(state, 3, context))) {
        return kApiRaise;
    }
    return ApiPush(state, Block(block, callback, context));
}

int LoadBlockFileBody(lua_State* state) {
    return BlockBody<&BehaviorAPI::LoadBlockFile>(state, "BehaviorAPI::LoadBlockFile");
}
int UnloadBlockFileBody(lua_State* state) {
    return BlockBody<&BehaviorAPI::UnloadBlockFile>(state, "BehaviorAPI::UnloadBlockFile");
}

//===-- [Module] ---------------------------------------------------------===//

template <const char* const* kName>
int InvalidIdGetter(lua_State* state) {
    // Raises directly and is registered without ApiRaising. That is correct only while this
    // function holds no local with a destructor, since lua_error would skip it.
    if (!bapiLua::CheckArgumentCount(state, *kName, 0, 0)) return lua_error(state);
    // 0 is the value that means "none" for model, property and behaviour ids, so one getter body
    // serves all three variables.
    lua_pushnumber(state, 0.0);
    return 1;
}
// These names show up only in the getters' argument errors. They are constants with an address for
// the same reason as the names given to OutputBody.
constexpr const char* kFlatModelInvalidName = "tun::kFlatModelID_INVALID";
constexpr const char* kPropertyInvalidName = "tun::kPropertyID_INVALID";
constexpr const char* kBehaviorInvalidName = "tun::kBehaviorID_INVALID";

// Each row supplies a getter and leaves the last member null. This table has no closing null row,
// unlike the function table below, so the opener has to pass its length.
const bapiLua::ModuleVariable kBehaviorApiVariables[] = {
    {"kFlatModelID_INVALID", &InvalidIdGetter<&kFlatModelInvalidName>, nullptr},
    {"kPropertyID_INVALID", &InvalidIdGetter<&kPropertyInvalidName>, nullptr},
    {"kBehaviorID_INVALID", &InvalidIdGetter<&kBehaviorInvalidName>, nullptr},
};

// Registration order; the property functions and the blocking calls come
// from their own files.
const bapiLua::ModuleFunction kBehaviorApiFunctions[] = {
    {"GetProperty", &ScriptGetProperty},
    {"GetDefaultProperty", &ScriptGetDefaultProperty},
    {"SetProperty", &ScriptSetProperty},
    {"DumpProperties", &ScriptDumpProperties},
    {"BreakIfFalse", &ScriptBreakIfFalse},
    {"GetServiceManagerTime", &ApiRaising<&GetServiceManagerTimeBody>},
    {"GetGameTime", &ApiRaising<&GetGameTimeBody>},
    {"CreateCategory", &ApiRaising<&CreateCategoryBody>},
    {"CreateApplicationCategory", &ApiRaising<&CreateApplicationCategoryBody>},
    {"GetServicePublicCategory", &ApiRaising<&GetServicePublicCategoryBody>},
    {"GetServiceProcessUniqueCategory", &ApiRaising<&GetServiceProcessUniqueCategoryBody>},
    {"GetServicePrivateCategory", &ApiRaising<&GetServicePrivateCategoryBody>},
    {"GetGloballyUniqueCategory", &ApiRaising<&GetGloballyUniqueCategoryBody>},
    {"GetEnumValue", &ApiRaising<&GetEnumValueBody>},
    {"DoesModelExist", &ApiRaising<&DoesModelExistBody>},
    {"SendEvent", &ApiRaising<&SendEventBody>},
    {"SendReply", &ApiRaising<&SendReplyBody>},
    {"CallBehavior", &ApiRaising<&CallBehaviorBody>},
    {"SendStream", &ApiRaising<&SendStreamBody>},
    {"SendStreamLocal", &ApiRaising<&SendStreamLocalBody>},
    {"FlexLogMessage", &ApiRaising<&FlexLogBody<false>>},
    {"FlexLogError", &ApiRaising<&FlexLogBody<true>>},
    {"LogMessagePython", &ApiRaising<&LogMessagePythonBody>},
    {"LogErrorPython", &ApiRaising<&LogErrorPythonBody>},
    {"LogMessage", &ApiRaising<&LogMessageBody>},
    {"LogError", &ApiRaising<&LogErrorBody>},
    {"OutputDebugMessage", &ApiRaising<&OutputBody<&kOutputDebugMessageName>>},
    {"OutputError", &ApiRaising<&OutputBody<&kOutputErrorName>>},
    {"OutputWarning", &ApiRaising<&OutputBody<&kOutputWarningName>>},
    {"GetPropertyCount", &ApiRaising<&GetPropertyCountBody>},
    {"AddUpdateNotificationByEntity", &ApiRaising<&AddUpdateNotificationByEntityBody>},
    {"AddUpdateNotificationByModel", &ApiRaising<&AddUpdateNotificationByModelBody>},
    {"GetExecutingEntityId", &ApiRaising<&GetExecutingEntityIdBody>},
    {"GetCurrentEventID", &ApiRaising<&GetCurrentEventIDBody>},
    {"GetReturnEntityId", &ApiRaising<&GetReturnEntityIdBody>},
    {"IsKindOf", &ApiRaising<&IsKindOfBody>},
    {"HasMixin", &ApiRaising<&HasMixinBody>},
    {"HasBehavior", &ApiRaising<&HasBehaviorBody>},
    {"HasProperty", &ApiRaising<&HasPropertyBody>},
    {"HasPropertyKey", &ApiRaising<&HasPropertyKeyBody>},
    {"FindMixins", &ApiRaising<&FindMixinsBody>},
    {"FindMatchingMixins", &ApiRaising<&FindMatchingMixinsBody>},
    {"FindBehaviors", &ApiRaising<&FindBehaviorsBody>},
    {"FindMatchingBehaviors", &ApiRaising<&FindMatchingBehaviorsBody>},
    {"FindProperties", &ApiRaising<&FindPropertiesBody>},
    {"FindMatchingProperties", &ApiRaising<&FindMatchingPropertiesBody>},
    {"FindPropertyKeys", &ApiRaising<&FindPropertyKeysBody>},
    {"GetNextPropertyKey", &ApiRaising<&GetNextPropertyKeyBody>},
    {"GetModelName", &ApiRaising<&GetModelNameBody>},
    {"GetBehaviorSource", &ApiRaising<&GetBehaviorSourceBody>},
    {"GetPropertySource", &ApiRaising<&GetPropertySourceBody>},
    {"ResetProperty", &ApiRaising<&ResetPropertyBody>},
    {"RemovePropertyValue", &ApiRaising<&RemovePropertyValueBody>},
    {"FindAllEntities", &ApiRaising<&FindAllEntitiesBody>},
    {"FindEntitiesByModel", &ApiRaising<&FindEntitiesByModelBody>},
    {"FindEntitiesByBaseModel", &ApiRaising<&FindEntitiesByBaseModelBody>},
    {"FindEntityByDataID", &ApiRaising<&FindEntityByDataIDBody>},
    {"FindAllBehaviors", &ApiRaising<&FindAllBehaviorsBody>},
    {"SubscribeToCategory", &ApiRaising<&SubscribeToCategoryBody>},
    {"UnsubscribeToCategory", &ApiRaising<&UnsubscribeToCategoryBody>},
    {"CreateEntity", &ApiRaising<&CreateEntityBody>},
    {"DestroyEntity", &ApiRaising<&DestroyEntityBody>},
    {"IncrementProperty", &ApiRaising<&IncrementPropertyBody>},
    {"DecrementProperty", &ApiRaising<&DecrementPropertyBody>},
    {"SwapProperty", &ApiRaising<&SwapPropertyBody>},
    {"GetConfigValue", &ApiRaising<&GetConfigValueBody>},
    {"GetPlatformName", &ApiRaising<&GetPlatformNameBody>},
    {"GetBuildConfiguration", &ApiRaising<&GetBuildConfigurationBody>},
    {"LoadBlockFile", &ApiRaising<&LoadBlockFileBody>},
    {"UnloadBlockFile", &ApiRaising<&UnloadBlockFileBody>},
    {nullptr, nullptr},
};

// One named number of the module table. A double holds every 32-bit integer exactly, so no value
// in the list below is rounded.
struct ApiConstant {
    const char* name;
    // Values that use bit 31 are written in their signed form: 0x40000000 stays 1073741824, but
    // 0x80000000 becomes -2147483648 and 0xFFFFFFFF becomes -1. A new constant with that bit has
    // to follow suit to compare equal to the existing ones.
    double value;
};

// What scripts read: integers as numbers, bit 31 read as signed.
const ApiConstant kBehaviorApiConstants[] = {
    {"KQ_SINT8_MAX", 127},
    {"KQ_UINT8_MAX", 255},
    {"KQ_SINT16_MAX", 32767},
    {"KQ_UINT16_MAX", 65535},
    {"KQ_SINT32_MAX", 2147483647.0},
    {"KQ_UINT32_MAX", -1},
    {"ModelTrait_None", 0},
    {"ModelTrait_Active", 1},
    {"ModelTrait_BuiltinModel", 4},
    {"ModelTrait_ReplicaBuiltinModel", 8},
    {"ModelTrait_ServerOnlyReplicaBuiltinModel", 134217728.0},
    {"ModelTrait_ClientOnlyReplicaBuiltinModel", 268435456.0},
    {"ModelTrait_ServerOnlyBuiltinModel", 536870912.0},
    {"ModelTrait_ClientOnlyBuiltinModel", 1073741824.0},
    {"ModelTrait_ToolBuiltinModel", -2147483648.0},
    {"PropertyTrait_None", 0},
    {"PropertyTrait_ReadOnly", 1},
    {"PropertyTrait_Private", 2},
    {"PropertyTrait_Persisted", 4},
    {"PropertyTrait_FromBuiltinModel", 8},
    {"PropertyTrait_FromReplicaBuiltinModel", 16},
    {"PropertyTrait_Mutable", 32},
    {"PropertyTrait_ServerOnly", 1073741824.0},
    {"PropertyTrait_ClientOnly", -2147483648.0},
    {"BehaviorTrait_None", 0},
    {"BehaviorTrait_Private", 1},
    {"BehaviorTrait_ViewOnly", 8},
    {"BehaviorTrait_NoBlock", 16},
    {"BehaviorTrait_Extends", 32},
    {"BehaviorTrait_Immediate", 64},
    {"BehaviorTrait_ServerExecOnly", 268435456.0},
    {"BehaviorTrait_ClientExecOnly", 536870912.0},
    {"BehaviorTrait_RemotelyVisible", 1073741824.0},
    {"BehaviorTrait_Init", -2147483648.0},
    {"BehaviorType_Invalid", 0},
    {"BehaviorType_C", 1},
    {"BehaviorType_Cpp", 2},
    {"BehaviorType_Builtin", 3},
    {"BehaviorType_Remote", 4},
    {"BehaviorType_Virtual", 5},
    {"BehaviorType_Lua", 6},
    {"BehaviorType_Python", 7},
    {"BehaviorType_Abstract", 8},
    {"ec_Yes", 0},
    {"ec_No", 1},
    {"ec_EntityNotFound", 2},
};

}  // namespace

}  // namespace tun

// Lua finds a C module's opener by the name luaopen_ followed by the module name, so the function
// needs C linkage, sits outside the namespace and must be renamed together with the module.
extern "C" int luaopen_BehaviorAPI(lua_State* state) {
    // The caller's stack height is the reference for both trims below.
    const int top = lua_gettop(state);
    tun::OpenBlockingCalls(state);
    // Drops whatever OpenBlockingCalls left behind, so the module table lands exactly at top + 1,
    // where the last trim expects it.
    lua_settop(state, top);
    // The code below relies on the module table being on top of the stack after this call: every
    // lua_setfield addresses it at -2, under the value just pushed.
    bapiLua::OpenModuleTable(state, "BehaviorAPI", tun::kBehaviorApiFunctions,
                             tun::kBehaviorApiVariables,
                             static_cast<int>(std::size(tun::kBehaviorApiVariables)));
    for (const tun::ApiConstant& constant : tun::kBehaviorApiConstants) {
        lua_pushnumber(state, constant.value);
        // Pops the number, so the table is back on top for the next constant.
        lua_setfield(state, -2, constant.name);
    }
    // The two 64-bit limits are strings, parentheses and suffix included, and not numbers. As a
    // double, 9223372036854775807 would round to 9223372036854775808. Scripts can print these
    // values but cannot calculate with them.
    lua_pushstring(state, "(9223372036854775807ll)");
    lua_setfield(state, -2, "KQ_SINT64_MAX");
    lua_pushstring(state, "(18446744073709551615ull)");
    lua_setfield(state, -2, "KQ_UINT64_MAX");
    // An opener answers its module: the table stays on the stack.
    lua_settop(state, top + 1);
    // One result, the module table, which is what the caller of the opener receives.
    return 1;
}
