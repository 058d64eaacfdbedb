// Stand-in of the Flash UI player kit until a real kit is available to build with.
// Stand-in movie definitions and views: timeline, variables by dotted path,
// handlers, events and drawing through the kit renderer.
#include "platform/uikit/standin/StandinMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/uikit/standin/KitRenderer.h"
#include "tov/Log/Log.h"

namespace uikit::standin {

// Keeps the address as given: script names, font paths and the view's name are worked out from it.
MovieDefImpl::MovieDefImpl(std::string url, const MovieInfo& info) : m_url(std::move(url)), m_info(info) {}

void MovieDefImpl::SetScript(std::string source, std::string name) {
    m_hasScript = true;
    m_script = std::move(source);
    m_scriptName = std::move(name);
}

const std::vector<MovieDefImpl::DeclaredFont>& MovieDefImpl::GetDeclaredFonts() {
    if (!m_fontsRead) {
        // Set before the view is made, so asking again while the script runs does not start
        // another view. The view exists only to run the script and goes at the end of the block;
        // what it declared stays in m_fonts.
        m_fontsRead = true;
        Ptr<MovieView> view = Ptr<MovieView>::Adopt(CreateInstance(MemoryParams(), true));
    }
    return m_fonts;
}

bool MovieDefImpl::DeclareFont(const std::string& name, const std::string& file) {
    // An empty name or file is refused, and so is a name already declared: the first declaration
    // stands, which also makes it harmless to run the same script in several views.
    if (name.empty() || file.empty()) return false;
    for (const DeclaredFont& font : m_fonts)
        if (font.name == name) return false;
    const size_t slash = m_url.find_last_of("/\\");
    std::string path = file;
    // A leading slash of either kind or a colon, as in a drive letter, marks a full path. Others
    // are taken from the movie's folder: "fonts/a.ttf" declared by "ui/menu.gfx" becomes
    // "ui/fonts/a.ttf".
    const bool absolute = file[0] == '/' || file[0] == '\\' || file.find(':') != std::string::npos;
    if (!absolute && slash != std::string::npos) path = m_url.substr(0, slash + 1) + file;
    m_fonts.push_back({name, path});
    return true;
}

MovieView* MovieDefImpl::CreateInstance(const MemoryParams& memory, bool initFirstFrame) {
    auto* view = new MovieViewImpl(this, memory);
    // Without this the script waits for the first Advance, so the host can set its handlers and
    // variables before any script code runs.
    if (initFirstFrame) view->Start();
    return view;
}

// ---- The view ----------------------------------------------------------------

namespace {
std::string FileName(const std::string& url) {
    // Both kinds of slash count: "ui/menu.gfx" gives "menu.gfx", and a name without a folder is
    // returned whole.
    const size_t slash = url.find_last_of("/\\");
    return slash == std::string::npos ? url : url.substr(slash + 1);
}
}  // namespace

MovieViewImpl::MovieViewImpl(MovieDefImpl* definition, const MemoryParams& memory)
    : m_definition(Ptr<MovieDefImpl>::Share(definition)), m_memory(memory), m_name(FileName(definition->m_url)) {
    // The heap comes first, since the root and global are made in it and the display list takes
    // both the heap and the root object.
    m_heap = Ptr<Heap>::Adopt(new Heap());
    m_heap->SetMovie(this);
    // A header that says 0 frames is treated as one frame, here and in StepFrame.
    m_heap->SetFrameCount(std::max<uint32_t>(1, definition->m_info.frameCount));
    m_root = m_heap->Create(ObjectType::kDisplayObject);
    m_global = m_heap->Create(ObjectType::kObject);
    m_clips = std::make_unique<DisplayList>(m_heap.Get(), m_root.GetObject(), m_name);
    const size_t slash = definition->m_url.find_last_of("/\\");
    m_clips->SetFiles(definition->m_opener.Get(), definition->m_pngSupport,
                      slash == std::string::npos ? "" : definition->m_url.substr(0, slash));
    // Until the host sets a viewport, the view is as large as the movie's own stage.
    m_viewport.bufferWidth = m_viewport.width = definition->m_info.width;
    m_viewport.bufferHeight = m_viewport.height = definition->m_info.height;
}

MovieViewImpl::~MovieViewImpl() {
    // Script functions leave the heap before the script's state closes;
    // then the root and global go and what only they reached is collected.
    m_heap->Detach();
    m_clips.reset();
    m_script.reset();
    m_root.SetUndefined();
    m_global.SetUndefined();
    // Must follow the two lines above: while m_root and m_global hold their objects, those count
    // as roots and keep everything they reach. Cycles of objects and functions do not go by counts
    // alone.
    m_heap->Collect();
}

void MovieViewImpl::Start() {
    if (m_started) return;
    // Set before the script runs, so a call that comes back here during Run does not start it a
    // second time.
    m_started = true;
    if (!m_definition->m_hasScript) return;
    m_script = std::make_unique<MovieScript>(this, m_heap.Get(), m_name);
    // The heap needs the caller before Run, because functions the script creates may already be
    // called while its body is still running.
    m_heap->SetScriptCaller(m_script.get());
    m_script->Run(m_definition->m_script, m_definition->m_scriptName);
}

void MovieViewImpl::SetViewport(const Viewport& viewport) {
    m_viewport = viewport;
    m_dirty = true;
}

void MovieViewImpl::SetBackgroundAlpha(float alpha) {
    // The finite test is needed because clamp would pass NaN through. NaN and the infinities give
    // 1, -0.5 gives 0.
    m_backgroundAlpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
    m_dirty = true;
}

// Kept between 1 and 4: 0 becomes 1 and 9 becomes 4.
void MovieViewImpl::SetMouseCursorCount(uint32_t count) { m_cursorCount = std::clamp<uint32_t>(count, 1, 4); }

// Frame and play state live in the root object, not in the view, so the timeline calls on that
// object and the view work on the same values.
uint32_t MovieViewImpl::GetCurrentFrame() const { return m_root.GetObject()->frame; }
bool MovieViewImpl::IsPlaying() const { return m_root.GetObject()->playing; }

void MovieViewImpl::StepFrame() {
    KitObject* root = m_root.GetObject();
    const uint32_t frames = std::max<uint32_t>(1, m_definition->m_info.frameCount);
    // Wraps after the last frame: with 10 frames, 9 goes to 10 and 10 to 1. A stopped timeline
    // keeps its frame, but the handlers below still run.
    if (root->playing) root->frame = root->frame >= frames ? 1 : root->frame + 1;
    m_dirty = true;
    if (m_script) {
        // The script's own frame handlers run before those of the clips.
        m_script->EnterFrame();
        m_clips->EnterFrame();
    }
}

// Answers the seconds left until the next frame is due; 0 stands for a first advance or a movie
// without a frame rate.
float MovieViewImpl::Advance(float seconds, uint32_t frameCatchUp) {
    if (!m_started) {
        // The first advance shows the first frame.
        Start();
        m_dirty = true;
        return 0.0f;
    }
    const float rate = m_definition->m_info.frameRate;
    // Written as a negation so that a NaN rate is caught too, before the division below.
    if (!(rate > 0.0f)) {
        // No frame rate: every advance is one frame.
        StepFrame();
        return 0.0f;
    }
    const double interval = 1.0 / rate;
    // Time adds up over calls, so advances shorter than a frame are not lost. Negative, NaN and
    // infinite times add nothing.
    if (std::isfinite(seconds) && seconds > 0.0f) m_pending += seconds;
    // At most the catch-up count of frames past the first; the rest is dropped.
    uint32_t steps = 0;
    // The small tolerance lets a sum of float times that ends just short of a frame still count as
    // one. At 20 frames a second the interval is 0.05: with 0.23 pending and a catch-up of 2,
    // three steps run and leave 0.08.
    while (m_pending + 1e-9 >= interval && steps <= frameCatchUp) {
        m_pending -= interval;
        StepFrame();
        ++steps;
    }
    // Drops whole frames but keeps the part of a frame, so the rhythm holds: 0.08 becomes 0.03,
    // and the answer is 0.02.
    if (m_pending >= interval) m_pending = std::fmod(m_pending, interval);
    return static_cast<float>(interval - m_pending);
}

void MovieViewImpl::Display() {
    D3D9Renderer* renderer = m_definition->m_renderer.Get();
    // A definition loaded without a render configuration has no renderer; its views run but draw
    // nothing.
    if (renderer == nullptr) return;
    renderer->DrawMovie(m_name.c_str(), GetCurrentFrame(), m_viewport);
    // A renderer of another class gets only the DrawMovie call above; the view's contents are
    // drawn by KitRenderer alone.
    if (auto* drawing = dynamic_cast<KitRenderer*>(renderer)) drawing->DrawView(*this);
}

void MovieViewImpl::DisplayPrePass() {
    if (m_definition->m_renderer) m_definition->m_renderer->DrawPrePass(m_name.c_str());
}

bool MovieViewImpl::GetDirtyFlag(bool clear) {
    const bool changed = m_dirty || m_heap->TakeChanged();
    if (clear) {
        m_dirty = false;
    } else if (changed) {
        // TakeChanged has already cleared the heap's flag, so a caller that only looks must leave
        // the change in m_dirty, or the next call would miss it.
        m_dirty = true;
    }
    return changed;
}

uint32_t MovieViewImpl::HandleEvent(const Event& event) {
    switch (event.kind) {
        case kEventKeyDown:
        case kEventKeyUp: {
            if (m_script == nullptr) return kEventNotHandled;
            // The focused clip first; one that answers true keeps the key.
            const bool down = event.kind == kEventKeyDown;
            // Noted for presses and releases alike, and before the handlers, so it happens even
            // when the focused clip keeps the key.
            m_script->NoteKey(event.keyCode, event.character);
            if (m_clips->FocusKey(event.keyCode, down)) {
                m_dirty = true;
                return kEventHandled;
            }
            if (m_script->KeyEvent(event.keyCode, event.character, down)) {
                m_dirty = true;
                return kEventHandled;
            }
            return kEventNotHandled;
        }
        case kEventChar:
            if (m_script != nullptr && m_script->CharEvent(event.character)) {
                m_dirty = true;
                return kEventHandled;
            }
            return kEventNotHandled;
        case kEventMouseMove:
        case kEventMouseDown:
        case kEventMouseUp: {
            // The pointer is in the viewport's pixels; the stage lies in it
            // by the scale mode, as it is drawn.
            const Placement stage = KitRenderer::StagePlacement(m_viewport, m_scaleMode, m_definition->m_info.width,
                                                                m_definition->m_info.height);
            Placement toStage;
            // A placement that cannot be inverted gives no stage position, so no clip is asked.
            if (!stage.Invert(&toStage)) return kEventHandled;
            double x = 0, y = 0;
            // With the stage drawn at twice its size from 100,0, a pointer at 300,80 lands on
            // 100,40 of the stage.
            toStage.Apply(event.x, event.y, &x, &y);
            bool ran = false;
            if (event.kind == kEventMouseMove) ran = m_clips->MouseMove(x, y);
            if (event.kind == kEventMouseDown) ran = m_clips->MouseDown(x, y);
            if (event.kind == kEventMouseUp) ran = m_clips->MouseUp(x, y);
            // Only a handler that ran makes the view dirty, so moving the pointer over an idle
            // movie causes no redraw. The event counts as handled either way.
            if (ran) m_dirty = true;
            return kEventHandled;
        }
        case kEventSetFocus:
        case kEventKillFocus:
        case kEventMouseWheel:
            return kEventHandled;
        default:
            return kEventNotHandled;
    }
}

// ---- Variables ---------------------------------------------------------------

bool MovieViewImpl::Resolve(const char* path, bool make, Value* holder, std::string* last) const {
    // Finds the object that holds the last name of a dotted path, and leaves reading or writing
    // that name to the caller. "_root.menu.items.3" gives the value at menu.items as the holder
    // and "3" as the last name.
    if (path == nullptr || *path == '\0') return false;
    std::vector<std::string> parts;
    const char* start = path;
    for (const char* cursor = path;; ++cursor) {
        if (*cursor == '.' || *cursor == '\0') {
            if (cursor == start) return false;  // "a..b", ".a", "a."
            parts.emplace_back(start, cursor);
            if (*cursor == '\0') break;
            start = cursor + 1;
        }
    }
    // A path without a prefix starts at the root, so "menu.title" and "_root.menu.title" are the
    // same. The two prefixes count only as the first part.
    Value current = m_root;
    size_t first = 0;
    if (parts[0] == "_root") {
        first = 1;
    } else if (parts[0] == "_global") {
        current = m_global;
        first = 1;
    }
    if (first == parts.size()) return false;  // the root itself is no variable
    for (size_t i = first; i + 1 < parts.size(); ++i) {
        Value next;
        char* end = nullptr;
        const unsigned long index = std::strtoul(parts[i].c_str(), &end, 10);
        // A part is an index only when the value is an array and the whole part is a number. On a
        // plain object "3" is a member name, and so is "3x" on an array.
        if (current.IsArray() && end != nullptr && *end == '\0') {
            current.GetElement(static_cast<uint32_t>(index), &next);
        } else {
            current.GetMember(parts[i].c_str(), &next);
        }
        // With `make`, a new object is put in where the step is missing or holds something else:
        // setting "a.b.c" while a.b is 5 replaces the 5. Without it the look-up changes nothing.
        if (!next.IsObject()) {
            if (!make) return false;
            next = m_heap->Create(ObjectType::kObject);
            current.SetMember(parts[i].c_str(), next);
        }
        current = next;
    }
    *holder = current;
    *last = parts.back();
    return true;
}

bool MovieViewImpl::GetVariable(Value* out, const char* path) const {
    if (out == nullptr) return false;
    // Cleared first, so a failed look-up leaves undefined and not the caller's old value.
    out->SetUndefined();
    Value holder;
    std::string last;
    if (!Resolve(path, false, &holder, &last)) return false;
    char* end = nullptr;
    const unsigned long index = std::strtoul(last.c_str(), &end, 10);
    if (holder.IsArray() && end != nullptr && *end == '\0')
        return holder.GetElement(static_cast<uint32_t>(index), out);
    return holder.GetMember(last.c_str(), out);
}

bool MovieViewImpl::SetVariable(const char* path, const Value& value, SetVarKind kind) {
    Value holder;
    std::string last;
    if (!Resolve(path, kind != kSetVarNormal, &holder, &last)) return false;
    // The normal kind only changes a variable that is already there; the other kinds create it,
    // with the objects on the way to it.
    if (kind == kSetVarNormal && !holder.HasMember(last.c_str())) return false;
    m_dirty = true;
    return holder.SetMember(last.c_str(), value);
}

double MovieViewImpl::GetVariableDouble(const char* path) const {
    Value value;
    // A missing variable and one that is not a number both give 0, so a caller that must tell them
    // apart uses GetVariable.
    if (!GetVariable(&value, path)) return 0.0;
    if (value.IsNumber()) return value.GetNumber();
    if (value.IsBoolean()) return value.GetBool() ? 1.0 : 0.0;
    if (value.IsString()) {
        const char* text = value.GetString();
        char* end = nullptr;
        const double number = std::strtod(text, &end);
        // The whole text has to be a finite number: "12.5" gives 12.5, while "12px", "inf" and an
        // empty text give 0.
        if (end != text && *end == '\0' && std::isfinite(number)) return number;
    }
    return 0.0;
}

bool MovieViewImpl::SetVariableArray(const char* path, uint32_t index, const Value* values, uint32_t count,
                                     SetVarKind kind) {
    // Null values are fine with a count of 0, which can still create an empty array.
    if (values == nullptr && count != 0) return false;
    Value array;
    // The value read names the movie's own array and is no copy, so the elements set below change
    // it in place. Elements outside the given range stay. A variable that holds something else is
    // replaced, unless the kind is normal.
    if (!GetVariable(&array, path) || !array.IsArray()) {
        if (kind == kSetVarNormal) return false;
        array = m_heap->Create(ObjectType::kArray);
        if (!SetVariable(path, array, kind)) return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!array.SetElement(index + i, values[i])) return false;
    m_dirty = true;
    return true;
}

bool MovieViewImpl::Invoke(const char* name, Value* result, const Value* arguments, uint32_t count) {
    if (name == nullptr) return false;
    // The copy holds a count on the root while the call runs.
    Value root = m_root;
    return root.Invoke(name, result, arguments, count);
}

// ---- Handlers and creation -------------------------------------------------

void MovieViewImpl::SetFSCommandHandler(FSCommandHandler* handler) {
    m_fsCommand = Ptr<FSCommandHandler>::Share(handler);
}
void MovieViewImpl::SetExternalInterface(ExternalInterface* handler) {
    m_external = Ptr<ExternalInterface>::Share(handler);
}
void MovieViewImpl::SetUserEventHandler(UserEventHandler* handler) {
    m_userEvents = Ptr<UserEventHandler>::Share(handler);
}

void MovieViewImpl::FSCommand(const char* command, const char* arguments) {
    // The local pointer keeps the handler alive if its callback sets another one or removes it.
    if (Ptr<FSCommandHandler> handler = m_fsCommand) handler->Callback(this, command, arguments);
}

Value MovieViewImpl::ExternalCall(const char* method, const Value* arguments, uint32_t count) {
    // Emptied before the call, so a handler that leaves no answer gives undefined and not the
    // result of the call before.
    m_externalResult.SetUndefined();
    if (Ptr<ExternalInterface> handler = m_external) handler->Callback(this, method, arguments, count);
    Value result = m_externalResult;
    // Emptied again so that the view does not hold an object of the last answer and make it a root
    // for Collect.
    m_externalResult.SetUndefined();
    return result;
}

void MovieViewImpl::Message(const char* text) {
    // The host's log takes the message when the loader had one; otherwise it goes to the program's
    // log. `text` must not be null.
    if (m_definition->m_log) {
        std::string line = "movie " + m_name + ": " + text;
        m_definition->m_log->LogMessage(line.c_str());
        return;
    }
    TOV_LOG(tov::kLogLvl0, "movie %s: %s", m_name.c_str(), text);
}

void MovieViewImpl::CreateObject(Value* out, const char* className, const Value* arguments, uint32_t count) {
    if (out != nullptr) *out = m_heap->Create(ObjectType::kObject);
}
void MovieViewImpl::CreateArray(Value* out) {
    if (out != nullptr) *out = m_heap->Create(ObjectType::kArray);
}
void MovieViewImpl::CreateString(Value* out, const char* text) {
    if (out != nullptr) *out = Value(text);
}
void MovieViewImpl::CreateFunction(Value* out, FunctionHandler* handler, void* userData) {
    if (out != nullptr) *out = m_heap->CreateFunction(handler, userData);
}

void MovieViewImpl::ForceCollectGarbage() {
    // The script goes first: values it no longer uses still count as roots of the heap until its
    // own collection lets go of them, and Collect would keep all they reach.
    if (m_script) m_script->CollectGarbage();
    m_heap->Collect();
}

}  // namespace uikit::standin
