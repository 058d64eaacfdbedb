// Stand-in of the Flash UI player kit until a real kit is available to build with.
// A stand-in movie's Lua side: the script beside the movie file, run in a
// Lua state of the movie's own, with names after ActionScript 2:
//   _root, _global              the view's root and global objects (members
//                               read and written; functions put on _root are
//                               what the host's Invoke calls)
//   trace(text)                 a log line "movie <file>: <text>"
//   fscommand(command, args)    the view's FSCommand handler
//   ExternalInterface.call(name, ...)  the view's external-interface handler;
//                               answers what the host set as its result
//   gotoAndStop(f), gotoAndPlay(f), stop(), play()  the root's timeline; f a
//                               frame from 1 or a label of the table `labels`
//   _root.onEnterFrame          called on every frame the movie advances
//   Key.addListener(o), Key.removeListener(o), Key.getCode(), Key.getAscii()
//                               o.onKeyDown / o.onKeyUp / o.onChar get key events
//   declareFont(name, file)     a font of the movie (a font library's movie
//                               names its fonts so): its glyphs' engine font
//                               file, from the movie's folder; false for an
//                               empty name or file, or a name given before
// A native function of an object (_global.Bridge.Get) is called as
// obj.Name(...). Every call into the script has a budget of 10 million
// instructions; a script that fails to compile, raises an error or runs
// past its budget is stopped with one log line and its movie plays on.
//
// Thread: the movie's (the main thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/uikit/standin/StandinHeap.h"

struct lua_State;

namespace uikit::standin {

class MovieViewImpl;

class MovieScript final : public ScriptCaller {
public:
    static constexpr uint64_t kInstructionBudget = 10'000'000;

    MovieScript(MovieViewImpl* view, Heap* heap, std::string movieName);
    ~MovieScript() override;

    // Compiles and runs the chunk; false (with its log line) when it fails.
    bool Run(const std::string& source, const std::string& chunkName);
    // Runs _root.onEnterFrame when the script set one.
    void EnterFrame();
    // Key events for the listeners; true when one took it.
    // `character` is what Key.getAscii() answers until the next key event.
    bool KeyEvent(uint32_t keyCode, uint32_t character, bool down);
    // A character for the listeners' onChar; Key.getAscii() answers it.
    bool CharEvent(uint32_t character);
    // Runs the state's collection (proxies nothing holds let go of their values).
    void CollectGarbage();
    bool Failed() const { return m_failed; }
    uint32_t GetLastKey() const { return m_lastKey; }
    uint32_t GetLastAscii() const { return m_lastAscii; }

    bool CallScriptFunction(int32_t function, const Value& thisObject, const Value* arguments,
                            uint32_t count, Value* result) override;
    void ReleaseScriptFunction(int32_t function) override;
    uint32_t FindLabel(const char* label) override;

    // ---- For the Lua side's functions (MovieScript.cpp).
    static MovieScript* From(lua_State* state);
    void PushValue(const Value& value);
    Value ToValue(int index, int depth = 0);
    MovieViewImpl* View() const { return m_view; }
    Heap* GetHeap() const { return m_heap; }
    std::vector<Value>& Listeners() { return m_listeners; }
    void Trace(const char* text);
    // Runs the function and arguments on the stack under the budget.
    bool ProtectedCall(int arguments, int results, const char* what);

private:
    lua_State* m_state = nullptr;
    MovieViewImpl* m_view;
    Heap* m_heap;
    std::string m_movieName;
    std::vector<Value> m_listeners;  // Key.addListener's objects
    uint32_t m_lastKey = 0;
    uint32_t m_lastAscii = 0;
    int m_callDepth = 0;  // host calls in progress
    bool m_failed = false;
};

// A number from a script as a whole number in [least, most]: false for NaN,
// infinities, fractions and anything outside.
bool ScriptNumberToInteger(double number, int64_t least, int64_t most, int64_t* out);

}  // namespace uikit::standin
