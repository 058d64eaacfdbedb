// Stand-in of the Flash UI player kit until a real kit is available to build with.
// Clip properties, clip methods and Selection for movie scripts.
#include "platform/uikit/standin/MovieClips.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/uikit/standin/DisplayList.h"
#include "platform/uikit/standin/MovieScript.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "platform/uikit/standin/StandinMovie.h"

namespace uikit::standin {
namespace {

// AS2's depths: the timeline's range and the script's range above it.
constexpr int64_t kLeastDepth = -16384;
// Both ends are valid depths and both fit an int32_t, which DepthArgument relies on when it
// narrows its result.
constexpr int64_t kMostDepth = 1048575;

// The value travels through Lua as an integer upvalue of the method's closure and is cast back in
// CallClipMethod. A new method needs a value here, a row in kClipMethods and a case in that
// switch.
enum class ClipMethod : int {
    kCreateEmptyMovieClip,
    kAttachMovie,
    kCreateTextField,
    kDrawRect,
    kClear,
    kLoadImage,
    kRemoveMovieClip,
    kGetDepth,
    kGetNextHighestDepth,
};

struct MethodName {
    const char* name;
    ClipMethod method;
};
constexpr MethodName kClipMethods[] = {
    {"createEmptyMovieClip", ClipMethod::kCreateEmptyMovieClip},
    {"attachMovie", ClipMethod::kAttachMovie},
    {"createTextField", ClipMethod::kCreateTextField},
    {"drawRect", ClipMethod::kDrawRect},
    {"clear", ClipMethod::kClear},
    {"loadImage", ClipMethod::kLoadImage},
    {"removeMovieClip", ClipMethod::kRemoveMovieClip},
    {"getDepth", ClipMethod::kGetDepth},
    {"getNextHighestDepth", ClipMethod::kGetNextHighestDepth},
};

// Gives null, without raising an error, when the value is not a clip proxy, so callers can use it
// as a test. The pointer is into the userdata's own memory, which Lua owns, so it holds only while
// that userdata is reachable.
Value* ClipProxy(lua_State* state, int index) {
    return static_cast<Value*>(luaL_testudata(state, index, kValueProxyMetatable));
}

DisplayList& ClipsOf(lua_State* state) { return MovieScript::From(state)->View()->Clips(); }

// A finite number argument; `fallback` when absent; an error for anything else.
double NumberArgument(lua_State* state, int index, double fallback) {
    // An explicit nil counts as absent too, so a script can skip an argument in the middle of a
    // list and still give later ones.
    if (lua_isnoneornil(state, index)) return fallback;
    const double number = luaL_checknumber(state, index);
    // Lua's own check lets NaN and the infinities through. luaL_argerror does not return, so such
    // a number never reaches the caller.
    if (!std::isfinite(number)) luaL_argerror(state, index, "not a finite number");
    return number;
}

int32_t DepthArgument(lua_State* state, int index) {
    int64_t depth = 0;
    // Unlike NumberArgument this has no fallback: a missing depth is a script error, as is a depth
    // that does not convert, such as 1.5 or 2000000.
    if (!ScriptNumberToInteger(luaL_checknumber(state, index), kLeastDepth, kMostDepth, &depth))
        luaL_argerror(state, index, "a depth is a whole number in -16384..1048575");
    return static_cast<int32_t>(depth);
}

// An unmanaged value, which is how a failed CreateChild shows itself, becomes nil, so a script can
// test the result.
void PushClip(lua_State* state, const Value& clip) {
    if (clip.IsManaged()) {
        MovieScript::From(state)->PushValue(clip);
    } else {
        lua_pushnil(state);
    }
}

// The shared body of the clip methods. ClipIndex binds two upvalues: the clip's proxy, then the
// ClipMethod number. The return value is the count of results left on the Lua stack.
int CallClipMethod(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value* self = ClipProxy(state, lua_upvalueindex(1));
    const auto method = static_cast<ClipMethod>(lua_tointeger(state, lua_upvalueindex(2)));
    if (self == nullptr || !self->IsManaged()) return 0;
    KitObject* clip = self->GetObject();
    ClipData* data = GetClip(clip);
    if (data == nullptr) return 0;
    // clip.name(...) and clip:name(...) both work: a first argument that is
    // the clip itself is dropped.
    int first = 1;
    // With clip:drawRect(0, 0, 10, 5) the clip is at index 1 and x at index 2, so first is 2; with
    // clip.drawRect(0, 0, 10, 5) x is at index 1. A different clip in first place is not dropped
    // and is read as an ordinary argument.
    if (Value* given = ClipProxy(state, 1); given != nullptr && given->IsManaged() && given->GetObject() == clip)
        first = 2;
    DisplayList& clips = ClipsOf(state);
    switch (method) {
        case ClipMethod::kCreateEmptyMovieClip: {
            const std::string name = luaL_checkstring(state, first);
            PushClip(state, clips.CreateChild(clip, name, DepthArgument(state, first + 1), ClipKind::kEmpty));
            return 1;
        }
        case ClipMethod::kAttachMovie: {
            const std::string symbol = luaL_checkstring(state, first);
            const std::string name = luaL_checkstring(state, first + 1);
            // The arguments up to the depth are checked before CreateChild, so a bad one raises
            // its error while the display list is still unchanged.
            const int32_t depth = DepthArgument(state, first + 2);
            // A symbol is a constructor in the script's `symbols` table.
            lua_getglobal(state, "symbols");
            // The type test comes first because lua_getfield needs something it can index. On
            // success the function is left on top of the stack, where the next step takes its
            // index.
            const bool known = lua_istable(state, -1) &&
                               lua_getfield(state, -1, symbol.c_str()) == LUA_TFUNCTION;
            if (!known) {
                lua_pushnil(state);
                return 1;
            }
            // An absolute index, since the pushes that follow move the top of the stack.
            const int constructor = lua_gettop(state);
            Value child = clips.CreateChild(clip, name, depth, ClipKind::kSymbol, symbol);
            // When no child was made the constructor is not run and the script gets nil.
            if (!child.IsManaged()) {
                lua_pushnil(state);
                return 1;
            }
            Value initial = lua_istable(state, first + 3) || ClipProxy(state, first + 3) != nullptr
                                ? script->ToValue(first + 3)
                                : Value();
            if (initial.IsObject()) {
                // The members are set on the child before the constructor is called, so the
                // constructor can already read them.
                struct Copy : Value::MemberVisitor {
                    Value* to = nullptr;
                    void Visit(const char* member, const Value& value) override { to->SetMember(member, value); }
                } copy;
                copy.to = &child;
                initial.VisitMembers(&copy);
            }
            lua_pushvalue(state, constructor);
            PushClip(state, child);
            // The constructor gets the child as its one argument and its results are discarded.
            // The call is not protected: an error in it passes on to the script that called
            // attachMovie.
            lua_call(state, 1, 0);
            PushClip(state, child);
            return 1;
        }
        case ClipMethod::kCreateTextField: {
            const std::string name = luaL_checkstring(state, first);
            const int32_t depth = DepthArgument(state, first + 1);
            const double x = NumberArgument(state, first + 2, 0);
            const double y = NumberArgument(state, first + 3, 0);
            const double width = NumberArgument(state, first + 4, 100);
            const double height = NumberArgument(state, first + 5, 20);
            Value field = clips.CreateChild(clip, name, depth, ClipKind::kTextField);
            if (field.IsManaged()) {
                KitObject* object = field.GetObject();
                object->display.x = x;
                object->display.y = y;
                // A negative size becomes 0, so a width of -5 is stored as 0. When the arguments
                // are left out the field is 100 by 20 at (0, 0).
                GetClip(object)->textField.width = std::max(0.0, width);
                GetClip(object)->textField.height = std::max(0.0, height);
            }
            PushClip(state, field);
            return 1;
        }
        case ClipMethod::kDrawRect: {
            FilledRect rect;
            rect.x = NumberArgument(state, first, 0);
            rect.y = NumberArgument(state, first + 1, 0);
            rect.width = NumberArgument(state, first + 2, 0);
            rect.height = NumberArgument(state, first + 3, 0);
            const double rgb = NumberArgument(state, first + 4, 0);
            // Alpha is a percentage and is clamped, so 150 becomes 100, while a bad size or colour
            // below refuses the whole rectangle.
            rect.alpha = std::clamp(NumberArgument(state, first + 5, 100), 0.0, 100.0);
            // A refused rectangle gives false and adds nothing. Numbers that are not finite never
            // get this far, as NumberArgument has raised an error for them.
            if (rect.width < 0 || rect.height < 0 || rgb < 0 || rgb > 0xFFFFFF) {
                lua_pushboolean(state, 0);
                return 1;
            }
            // The range test above makes this cast valid; a fraction is cut off, so 255.7 gives
            // 255.
            rect.rgb = static_cast<uint32_t>(rgb);
            // Rectangles add up from call to call until clear empties the list.
            data->rects.push_back(rect);
            script->GetHeap()->MarkChanged();
            lua_pushboolean(state, 1);
            return 1;
        }
        case ClipMethod::kClear:
            // Only the rectangles go; the clip's image and children stay.
            data->rects.clear();
            script->GetHeap()->MarkChanged();
            return 0;
        case ClipMethod::kLoadImage: {
            const std::string path = luaL_checkstring(state, first);
            const double width = NumberArgument(state, first + 1, 0);
            const double height = NumberArgument(state, first + 2, 0);
            clips.LoadImage(clip, path, width, height);
            // Success is read back from the clip after the load: true needs an image that is
            // present and not marked as failed.
            lua_pushboolean(state, data->image && !data->image->failed);
            return 1;
        }
        case ClipMethod::kRemoveMovieClip:
            lua_pushboolean(state, clips.Remove(clip));
            return 1;
        case ClipMethod::kGetDepth:
            lua_pushinteger(state, data->depth);
            return 1;
        case ClipMethod::kGetNextHighestDepth: {
            int32_t next = 0;
            // Starting from 0 keeps the result from being negative. Children at depths -5 and 3
            // give 4; a lone child at -5, or no children, gives 0.
            for (const Value& child : data->children) next = std::max(next, GetClip(child.GetObject())->depth + 1);
            lua_pushinteger(state, next);
            return 1;
        }
    }
    return 0;
}

// Whole numbers as integers, as ActionScript prints them ("5", not "5.0").
void PushNumber(lua_State* state, double number) {
    // Below 2 to the power 53 a double holds whole numbers exactly, so the cast loses nothing.
    // NaN, the infinities and fractions such as 2.5 are pushed as floating-point numbers.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
        lua_pushinteger(state, static_cast<lua_Integer>(number));
    } else {
        lua_pushnumber(state, number);
    }
}

const char* AlignName(TextAlign align) {
    switch (align) {
        case TextAlign::kCenter: return "center";
        case TextAlign::kRight: return "right";
        default: return "left";
    }
}

}  // namespace

// Returns true with exactly one value pushed, or false with nothing pushed when the name is not
// one of the clip's own. The caller must pass a live clip, as the object and its data are used
// without a null test.
bool ClipIndex(lua_State* state, MovieScript* script, const Value& clip, const char* name) {
    KitObject* object = clip.GetObject();
    ClipData* data = GetClip(object);
    const DisplayInfo& info = object->display;
    // Names with a leading underscore are settled in this block and never reach the method table.
    // _width and _height are known for text fields only; on other clips they give false.
    if (name[0] == '_') {
        if (std::strcmp(name, "_x") == 0) PushNumber(state, info.x);
        else if (std::strcmp(name, "_y") == 0) PushNumber(state, info.y);
        else if (std::strcmp(name, "_xscale") == 0) PushNumber(state, info.xscale);
        else if (std::strcmp(name, "_yscale") == 0) PushNumber(state, info.yscale);
        else if (std::strcmp(name, "_rotation") == 0) PushNumber(state, info.rotation);
        else if (std::strcmp(name, "_alpha") == 0) PushNumber(state, info.alpha);
        else if (std::strcmp(name, "_visible") == 0) lua_pushboolean(state, info.visible);
        else if (std::strcmp(name, "_name") == 0) lua_pushstring(state, data->name.c_str());
        else if (std::strcmp(name, "_parent") == 0) {
            if (data->parent != nullptr)
                script->PushValue(Value(script->GetHeap(), data->parent, kValueDisplayObject));
            else
                lua_pushnil(state);
        } else if (data->kind == ClipKind::kTextField && std::strcmp(name, "_width") == 0)
            PushNumber(state, data->textField.width);
        else if (data->kind == ClipKind::kTextField && std::strcmp(name, "_height") == 0)
            PushNumber(state, data->textField.height);
        else
            return false;
        return true;
    }
    if (data->kind == ClipKind::kTextField) {
        const TextFieldData& field = data->textField;
        if (std::strcmp(name, "text") == 0) {
            // Pushed with its length, so a zero byte inside the text does not end it.
            lua_pushlstring(state, field.text.data(), field.text.size());
            return true;
        }
        if (std::strcmp(name, "font") == 0) {
            lua_pushstring(state, field.font.c_str());
            return true;
        }
        if (std::strcmp(name, "size") == 0) {
            PushNumber(state, field.size);
            return true;
        }
        if (std::strcmp(name, "textColor") == 0) {
            lua_pushinteger(state, field.color);
            return true;
        }
        if (std::strcmp(name, "align") == 0) {
            lua_pushstring(state, AlignName(field.align));
            return true;
        }
    }
    for (const MethodName& method : kClipMethods) {
        if (std::strcmp(name, method.name) != 0) continue;
        // The push order fixes the upvalue numbers CallClipMethod reads: clip first, method
        // second. As the clip is bound in, a function kept in a variable still acts on its clip.
        // Each read makes a new closure, so two reads of the same method do not compare equal.
        script->PushValue(clip);
        lua_pushinteger(state, static_cast<lua_Integer>(method.method));
        lua_pushcclosure(state, CallClipMethod, 2);
        return true;
    }
    return false;
}

// The value to store is at stack index 3, after the object and the key. Returns false, with
// nothing changed, for a name that is not a built-in property of this kind of clip.
bool ClipNewIndex(lua_State* state, MovieScript* script, const Value& clip, const char* name) {
    KitObject* object = clip.GetObject();
    ClipData* data = GetClip(object);
    DisplayInfo& info = object->display;
    // Numbers that are not finite leave the property as it was.
    auto number = [&](double* to, double least, double most) {
        // The type test is strict: the string "12" is ignored here, although the clip methods'
        // number arguments accept it.
        if (lua_type(state, 3) != LUA_TNUMBER) return;
        const double value = lua_tonumber(state, 3);
        // Out-of-range values are clamped and not refused: an _alpha of 150 is stored as 100, an
        // _x of 1e9 as 1e7.
        if (std::isfinite(value)) *to = std::clamp(value, least, most);
    };
    constexpr double kFar = 1e7;
    bool known = true;
    // _visible follows Lua's truth rule, so only false and nil hide the clip; 0 shows it. Writes
    // to _name and _parent are accepted and dropped.
    if (std::strcmp(name, "_x") == 0) number(&info.x, -kFar, kFar);
    else if (std::strcmp(name, "_y") == 0) number(&info.y, -kFar, kFar);
    else if (std::strcmp(name, "_xscale") == 0) number(&info.xscale, -kFar, kFar);
    else if (std::strcmp(name, "_yscale") == 0) number(&info.yscale, -kFar, kFar);
    else if (std::strcmp(name, "_rotation") == 0) number(&info.rotation, -kFar, kFar);
    else if (std::strcmp(name, "_alpha") == 0) number(&info.alpha, 0.0, 100.0);
    else if (std::strcmp(name, "_visible") == 0) info.visible = lua_toboolean(state, 3) != 0;
    else if (std::strcmp(name, "_name") == 0 || std::strcmp(name, "_parent") == 0) {
        // Read only.
    } else if (data->kind == ClipKind::kTextField) {
        TextFieldData& field = data->textField;
        if (std::strcmp(name, "text") == 0) {
            size_t length = 0;
            // luaL_tolstring turns any value into text and pushes the result, which is popped
            // below only after the bytes are copied, since Lua may free the string once it is off
            // the stack. Nil pushes nothing and sets an empty text.
            const char* text = lua_isnoneornil(state, 3) ? "" : luaL_tolstring(state, 3, &length);
            field.text = DisplayList::CutText(std::string(text, length));
            if (!lua_isnoneornil(state, 3)) lua_pop(state, 1);
        } else if (std::strcmp(name, "font") == 0) {
            // A value that is neither a string nor a number gives null here and the font stays as
            // it was.
            if (const char* font = lua_tostring(state, 3)) field.font = font;
        } else if (std::strcmp(name, "size") == 0) {
            number(&field.size, 1.0, 1000.0);
        } else if (std::strcmp(name, "textColor") == 0) {
            // Starting from the present colour means a refused value writes the same colour back.
            // Out-of-range numbers are clamped, where drawRect would refuse them.
            double colour = field.color;
            number(&colour, 0.0, 0xFFFFFF);
            field.color = static_cast<uint32_t>(colour);
        } else if (std::strcmp(name, "align") == 0) {
            // Any value other than the three names keeps the present alignment.
            const char* align = lua_tostring(state, 3);
            if (align != nullptr && std::strcmp(align, "center") == 0) field.align = TextAlign::kCenter;
            else if (align != nullptr && std::strcmp(align, "right") == 0) field.align = TextAlign::kRight;
            else if (align != nullptr && std::strcmp(align, "left") == 0) field.align = TextAlign::kLeft;
        } else if (std::strcmp(name, "_width") == 0) {
            number(&field.width, 0.0, kFar);
        } else if (std::strcmp(name, "_height") == 0) {
            number(&field.height, 0.0, kFar);
        } else {
            known = false;
        }
    } else {
        known = false;
    }
    // A known name marks the heap as changed even when the value was ignored or the property is
    // read only.
    if (known) script->GetHeap()->MarkChanged();
    return known;
}

namespace {

int SelectionSetFocus(lua_State* state) {
    Value* clip = ClipProxy(state, 1);
    DisplayList& clips = ClipsOf(state);
    if (clip == nullptr) {
        // No argument or nil clears the focus. Any other value that is not a clip returns false
        // without calling SetFocus, so the focus stays where it is.
        lua_pushboolean(state, lua_isnoneornil(state, 1) && clips.SetFocus(nullptr));
        return 1;
    }
    lua_pushboolean(state, clip->IsManaged() && clips.SetFocus(clip->GetObject()));
    return 1;
}

int SelectionGetFocus(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    KitObject* focus = ClipsOf(state).GetFocus();
    if (focus == nullptr) {
        lua_pushnil(state);
    } else {
        script->PushValue(Value(script->GetHeap(), focus, kValueDisplayObject));
    }
    return 1;
}

}  // namespace

// Leaves the stack as it found it: each lua_setfield pops its function and lua_setglobal pops the
// table. The functions need no upvalues, because they find the display list from the Lua state at
// each call.
void OpenClipLibrary(lua_State* state) {
    lua_newtable(state);
    lua_pushcfunction(state, SelectionSetFocus);
    lua_setfield(state, -2, "setFocus");
    lua_pushcfunction(state, SelectionGetFocus);
    lua_setfield(state, -2, "getFocus");
    lua_setglobal(state, "Selection");
}

}  // namespace uikit::standin
