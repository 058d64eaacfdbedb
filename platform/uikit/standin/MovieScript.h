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
//
// The display list (DisplayList.h): _root and every clip made below it are
// clips; a child is also a member of its parent (`_root.menu.title`).
//   clip._x, _y, _xscale, _yscale (percent), _rotation (degrees), _alpha
//   (0..100), _visible          read and written; numbers that are not
//                               finite are ignored, _alpha is clamped
//   clip._name, clip._parent    read only
//   clip.createEmptyMovieClip(name, depth)   a new empty clip, or nil
//   clip.attachMovie(symbol, name, depth [, init])  a new clip of a symbol
//                               the script defines: `symbols[symbol]` is a
//                               function called with the new clip (after
//                               the members of the table `init` are copied
//                               onto it); nil for an unknown symbol
//   clip.createTextField(name, depth, x, y, width, height)  a text field
//                               clip at (x, y) with that box; its members
//                               text (cut at 4,096 characters), font (an
//                               alias the font map looks up, "_sans" at
//                               first), size (pixels, 1..1000, 12 at
//                               first), textColor (0xRRGGBB), align
//                               ("left", "center", "right"), _width, _height
//   clip.drawRect(x, y, width, height, rgb [, alpha])  adds a filled
//                               rectangle in the clip's coordinates; rgb
//                               0xRRGGBB, alpha 0..100 (100 when left out);
//                               false for negative sizes or a bad colour
//   clip.clear()                drops the clip's rectangles
//   clip.loadImage(path [, width, height])  the clip shows the image at
//                               its origin, in that box or at its own size;
//                               path is relative to the movie's folder and
//                               may not climb out of it; PNG (with the
//                               loader's PNG state), DDS, TGA, BMP; false
//                               when it does not read (the renderer's error
//                               texture is drawn, one log line)
//   clip.removeMovieClip()      takes the clip and its children away
//   clip.getDepth(), clip.getNextHighestDepth()
//   clip.onPress, onRelease, onRollOver, onRollOut  mouse handlers: the
//                               topmost shape under the pointer belongs to
//                               the nearest clip (itself or up the tree)
//                               with one of them; onRelease only when the
//                               button comes up over the clip it went down
//                               on; each roll-over and roll-out once
//   clip.onEnterFrame           called on every frame, after _root's
//   Selection.setFocus(clip or nil), Selection.getFocus()  key focus: the
//                               focused clip's onKeyDown(self, code) /
//                               onKeyUp get keys before Key's listeners,
//                               and a handler that returns true keeps it
//   _root.backgroundColor       0xRRGGBB of the stage (black when unset),
//                               drawn at the view's background alpha
// Texts whose font alias the loader's font map maps to a font of its font
// library draw in that font; others in the built-in glyph set (upper-case
// ASCII and 0xE9; a glyph is 3 x 5 cells of a sixth of the size and
// advances 4 cells, so a line is about 0.67 x size a character wide).
// The pointer's position is the viewport's; the stage lies in it by the
// view's scale mode, as it is drawn.
// Depths are whole numbers in -16384..1048575; a clip at a taken depth
// replaces the one there; higher depths are drawn above. Methods work as
// clip.name(...) and clip:name(...). The tree refuses children more than
// 64 levels below _root or past 10,000 clips (nil, one log line).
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
    // What Key.getCode() and Key.getAscii() answer from now on.
    void NoteKey(uint32_t keyCode, uint32_t character) {
        m_lastKey = keyCode;
        m_lastAscii = character;
    }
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
