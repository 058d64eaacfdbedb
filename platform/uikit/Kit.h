// The Flash UI player kit as the game calls it: reference-counted kit
// objects, the loader with its states, movie definitions and views, native
// functions, handlers, the file opener, the kit renderer, the memory system,
// fonts, the translator, the task manager, input events and the video
// module. Subsystems 28 and 29 code only against these headers; which kit
// stands behind them (platform/uikit/standin/ today) they do not know.
//
// Thread: the main thread, unless a call says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/uikit/ObjectInterface.h"
#include "platform/uikit/Value.h"

namespace gpu {
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;
struct D3DPRESENT_PARAMETERS;
}  // namespace gpu

namespace uikit {

// ---- Counted kit objects -------------------------------------------------

class RefCounted {
public:
    virtual ~RefCounted() = default;
    void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t GetRefCount() const { return m_count.load(); }

private:
    std::atomic<int32_t> m_count{1};  // the creator's
};

// Holds one count; Adopt takes the creator's count, Share adds one.
template <typename T>
class Ptr {
public:
    Ptr() = default;
    static Ptr Adopt(T* object) {
        Ptr held;
        held.m_object = object;
        return held;
    }
    static Ptr Share(T* object) {
        if (object != nullptr) object->AddRef();
        return Adopt(object);
    }
    Ptr(const Ptr& other) : m_object(other.m_object) {
        if (m_object != nullptr) m_object->AddRef();
    }
    Ptr(Ptr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    Ptr& operator=(Ptr other) {
        T* old = m_object;
        m_object = other.m_object;
        other.m_object = old;
        return *this;
    }
    ~Ptr() { Reset(); }
    void Reset() {
        if (m_object != nullptr) m_object->Release();
        m_object = nullptr;
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// ---- Memory ----------------------------------------------------------------

// The host's page allocator under every kit heap.
class SysAllocPaged {
public:
    struct Info {
        uint32_t minAlign = 1;
        uint32_t maxAlign = 0;       // 0: none
        uint32_t granularity = 0;
        bool hasRealloc = false;
    };
    virtual ~SysAllocPaged() = default;
    virtual void GetInfo(Info* info) const = 0;
    virtual void* Alloc(size_t size, size_t align) = 0;
    virtual bool Free(void* pointer, size_t size, size_t align) = 0;
};

struct HeapDesc {
    uint32_t minAlign = 16;
    size_t granularity = 8 * 1024;
    size_t reserve = 8 * 1024;
    size_t threshold = ~size_t(0);  // ~0: none
    size_t limit = 0;               // 0: none
    uint32_t heapId = 0;
};

// The kit's memory system: one root heap over the host's allocator.
class MemorySystem {
public:
    static bool Init(SysAllocPaged* allocator, const HeapDesc& rootHeap);
    static void Shutdown();
    static bool IsInitialized();
    static const HeapDesc& GetRootHeapDesc();
    // Bytes the kit's heaps hold now, through the host's allocator.
    static size_t GetFootprint();
    // Allocation through the root heap (the kit's own objects use it).
    static void* Alloc(size_t size);
    static void Free(void* pointer);
};

// The memory parameters of a movie view's heap.
struct MemoryParams {
    HeapDesc desc{16, 8 * 1024, 8 * 1024, ~size_t(0), 0, 0};
    float heapLimitMultiplier = 0.25f;
    uint32_t maxCollectionRoots = 0;   // 0: no limit
    uint32_t framesBetweenCollections = 0;
};

// ---- Files -----------------------------------------------------------------

// A kit file: the interface the loader reads movies through.
class File : public RefCounted {
public:
    virtual const char* GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t GetLength() = 0;
    virtual int32_t GetErrorCode() = 0;
    virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
    virtual int32_t SkipBytes(int32_t count) = 0;
    virtual int32_t BytesAvailable() = 0;
    // origin 0 start, 1 current, 2 end; the new position, -1 on failure.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual bool ChangeSize(int32_t size) = 0;
    virtual bool Close() = 0;
};

// ---- Loader states ---------------------------------------------------------

enum StateKind : uint32_t {
    kStateRenderConfig = 1,
    kStateRenderStats = 2,
    kStateLog = 4,
    kStateFSCommandHandler = 8,
    kStateExternalInterface = 9,
    kStateFileOpener = 10,
    kStateUserEventHandler = 7,
    kStateFontCacheManager = 18,
    kStateTaskManager = 23,
    kStateJpegSupport = 29,
    kStateZlibSupport = 30,
    kStatePngSupport = 33,
    kStateTranslator = 14,
    kStateFontLib = 15,
    kStateFontMap = 16,
    kStateVideo = 40,
};

class State : public RefCounted {
public:
    explicit State(StateKind kind) : m_kind(kind) {}
    StateKind GetStateKind() const { return m_kind; }

private:
    StateKind m_kind;
};

class FileOpener : public State {
public:
    FileOpener() : State(kStateFileOpener) {}
    // A counted file (the caller owns the count) or null.
    virtual File* OpenFile(const char* path, int32_t flags, int32_t mode) = 0;
    virtual File* OpenFileEx(const char* path, int32_t flags, int32_t mode) {
        return OpenFile(path, flags, mode);
    }
    // Seconds since 1970; 0 when unknown.
    virtual int64_t GetFileModifyTime(const char* path) { return 0; }
};

// The kit's messages: scripts' traces, load reports.
class Log : public State {
public:
    Log() : State(kStateLog) {}
    virtual void LogMessage(const char* text) = 0;
};

class D3D9Renderer;

class RenderConfig : public State {
public:
    explicit RenderConfig(D3D9Renderer* renderer, uint32_t flags);
    ~RenderConfig() override;
    D3D9Renderer* GetRenderer() const { return m_renderer; }
    uint32_t GetFlags() const { return m_flags; }

private:
    D3D9Renderer* m_renderer;  // counted
    uint32_t m_flags;
};

class RenderStats : public State {
public:
    RenderStats() : State(kStateRenderStats) {}
    uint32_t displayedFrames = 0;
};

class FontCacheManager : public State {
public:
    FontCacheManager() : State(kStateFontCacheManager) {}
    float GetMaxRasterScale() const { return m_maxRasterScale; }
    void SetMaxRasterScale(float scale) { m_maxRasterScale = scale; }

private:
    float m_maxRasterScale = 1.0f;
};

// The kit's background tasks run through the host's task manager.
class Task : public RefCounted {
public:
    virtual void Execute() = 0;
};
class TaskManager : public State {
public:
    TaskManager() : State(kStateTaskManager) {}
    virtual bool AddTask(Task* task) = 0;
};

// Support states: the loader decodes what their kinds name.
class SupportState : public State {
public:
    explicit SupportState(StateKind kind) : State(kind) {}
};

// Localised text of text fields.
class Translator : public State {
public:
    Translator() : State(kStateTranslator) {}
    // True with `out` set when the key has a translation.
    virtual bool Translate(const char* key, std::string* out) = 0;
};

class MovieDef;

// Fonts: the movie definitions the loader takes glyphs from, and the map from
// the font names movies use to the fonts that stand for them.
class FontLib : public State {
public:
    // A font a font movie holds: its name as movies ask for it, and the
    // file of its glyphs.
    struct Font {
        std::string name;
        std::string file;
    };
    FontLib() : State(kStateFontLib) {}
    ~FontLib() override;
    // Holds the definition and takes its fonts; they serve every movie
    // loaded from then on.
    void AddFontsFrom(MovieDef* definition);
    uint32_t GetFontMovieCount() const { return static_cast<uint32_t>(m_movies.size()); }
    // The definition's file.
    const char* GetFontMovie(uint32_t index) const;
    uint32_t GetFontCount() const { return static_cast<uint32_t>(m_fonts.size()); }
    // The font of that name from the earliest movie that has it; null when
    // none has.
    const Font* FindFont(const char* name) const;
    const std::vector<Font>& GetFonts() const { return m_fonts; }

private:
    std::vector<MovieDef*> m_movies;  // counted
    std::vector<Font> m_fonts;        // in the movies' order
};

class FontMap : public State {
public:
    // Style flags of an entry.
    enum : uint32_t {
        kNormal = 0,
        kItalic = 1,
        kBold = 2,
        kFauxItalic = 4,
        kFauxBold = 8,
        kNoStyle = 16,   // the movie's own style stays
        kNoAutoFit = 32,
    };
    struct Entry {
        std::string name;          // as the movie names it
        std::string target;        // the font that stands for it
        uint32_t flags = kNoStyle;
        float scale = 1.0f;        // of the glyphs' size
    };
    FontMap() : State(kStateFontMap) {}
    void MapFont(const char* name, const char* target, uint32_t flags = kNoStyle, float scale = 1.0f) {
        m_entries.push_back({name != nullptr ? name : "", target != nullptr ? target : "", flags, scale});
    }
    // The first entry of that name; null when none.
    const Entry* Find(const char* name) const {
        for (const Entry& entry : m_entries)
            if (name != nullptr && entry.name == name) return &entry;
        return nullptr;
    }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;  // in mapping order
};

// ---- Video -----------------------------------------------------------------

class VideoPlayer : public RefCounted {
public:
    virtual bool Play() = 0;
    virtual void Stop() = 0;
};

// The video player kit seen from the UI kit: a movie that asks for a video
// gets a player from here, or none when no decoder is there.
class VideoModule : public State {
public:
    VideoModule() : State(kStateVideo) {}
    virtual bool HasDecoder() const = 0;
    // Null when the video cannot be played.
    virtual VideoPlayer* OpenVideo(const char* path) = 0;
};

// ---- Input events ----------------------------------------------------------

enum EventKind : uint32_t {
    kEventNone = 0,
    kEventMouseMove = 1,
    kEventMouseDown = 2,
    kEventMouseUp = 3,
    kEventMouseWheel = 4,
    kEventKeyDown = 5,
    kEventKeyUp = 6,
    kEventSceneResize = 7,
    kEventSetFocus = 8,
    kEventKillFocus = 9,
    kEventChar = 13,
    kEventInputMethod = 14,
};

struct Event {
    EventKind kind = kEventNone;
    uint32_t keyCode = 0;       // key events: the virtual key
    uint32_t character = 0;     // character events
    float x = 0, y = 0;         // mouse events, in movie pixels
    uint32_t button = 0;
    int32_t wheelDelta = 0;
    // Key events: Shift 0x1, Control 0x2, Alt 0x4, Caps Lock 0x8, Num Lock
    // 0x10, Scroll Lock 0x20.
    uint32_t modifiers = 0;
    // Input-method events: the window message as it came.
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// What HandleEvent answers, as bits.
enum EventAnswer : uint32_t {
    kEventNotHandled = 0,
    kEventHandled = 1,
    kEventNoDefaultAction = 2,
};

// ---- Movies ----------------------------------------------------------------

class MovieView;

// A native function: the kit calls it with its parameters.
class FunctionHandler : public RefCounted {
public:
    struct Params {
        Value* result = nullptr;      // undefined on entry
        MovieView* movie = nullptr;
        Value thisObject;
        const Value* arguments = nullptr;
        uint32_t argumentCount = 0;
        void* userData = nullptr;     // given to CreateFunction
    };
    virtual void Call(const Params& params) = 0;
};

// The three handlers a movie view takes (kinds 8, 9 and 7).
class FSCommandHandler : public State {
public:
    FSCommandHandler() : State(kStateFSCommandHandler) {}
    virtual void Callback(MovieView* movie, const char* command, const char* arguments) = 0;
};
class ExternalInterface : public State {
public:
    ExternalInterface() : State(kStateExternalInterface) {}
    virtual void Callback(MovieView* movie, const char* method, const Value* arguments,
                          uint32_t count) = 0;
};
class UserEventHandler : public State {
public:
    UserEventHandler() : State(kStateUserEventHandler) {}
    virtual void HandleEvent(MovieView* movie, uint32_t eventKind) = 0;
};

struct Viewport {
    enum : uint32_t { kRenderTextureAlpha = 1, kAlphaComposite = 2 };
    int32_t bufferWidth = 0, bufferHeight = 0;
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;
    uint32_t flags = 0;
};

enum ScaleMode : uint32_t { kScaleNoScale = 0, kScaleShowAll = 1, kScaleExactFit = 2, kScaleNoBorder = 3 };

// How SetVariable treats a path that does not exist yet.
enum SetVarKind : uint32_t {
    kSetVarNormal = 0,   // only existing paths
    kSetVarSticky = 1,   // the path's objects are made
    kSetVarPermanent = 2,
};

class MovieView : public RefCounted {
public:
    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual Viewport GetViewport() const = 0;
    virtual void SetViewScaleMode(ScaleMode mode) = 0;
    virtual void SetBackgroundAlpha(float alpha) = 0;
    virtual float GetBackgroundAlpha() const = 0;
    virtual void SetMouseCursorCount(uint32_t count) = 0;
    virtual uint32_t GetMouseCursorCount() const = 0;

    virtual bool HasRootMovie() const = 0;
    // Whether the root can advance (its script did not fail at load).
    virtual bool CanAdvance() const = 0;
    // Plays `seconds` of the movie; answers the seconds to the next frame.
    virtual float Advance(float seconds, uint32_t frameCatchUp) = 0;
    virtual void Display() = 0;
    // What the kit draws before the frame's own drawing (render targets of
    // the movie's filters).
    virtual void DisplayPrePass() = 0;
    // Whether anything changed since the last call.
    virtual bool GetDirtyFlag(bool clear) = 0;
    virtual uint32_t HandleEvent(const Event& event) = 0;
    virtual uint32_t GetCurrentFrame() const = 0;  // from 1
    virtual uint32_t GetFrameCount() const = 0;
    virtual bool IsPlaying() const = 0;

    // Dotted paths ("_root.menu.title").
    virtual bool GetVariable(Value* out, const char* path) const = 0;
    virtual bool SetVariable(const char* path, const Value& value, SetVarKind kind = kSetVarSticky) = 0;
    // A number, or the number a string holds ("12.5"); 0 otherwise.
    virtual double GetVariableDouble(const char* path) const = 0;
    // Elements [index, index + count) of the array at the path, made when missing.
    virtual bool SetVariableArray(const char* path, uint32_t index, const Value* values,
                                  uint32_t count, SetVarKind kind = kSetVarSticky) = 0;
    // A function on the root; false when the root has none of that name.
    virtual bool Invoke(const char* name, Value* result, const Value* arguments, uint32_t count) = 0;

    virtual void SetFSCommandHandler(FSCommandHandler* handler) = 0;
    virtual void SetExternalInterface(ExternalInterface* handler) = 0;
    virtual void SetUserEventHandler(UserEventHandler* handler) = 0;
    // The result of the ExternalInterface call in progress, set by its
    // handler; a call whose handler sets none answers undefined.
    virtual void SetExternalInterfaceRetVal(const Value& value) = 0;

    virtual void CreateObject(Value* out, const char* className = nullptr, const Value* arguments = nullptr,
                              uint32_t count = 0) = 0;
    virtual void CreateArray(Value* out) = 0;
    virtual void CreateString(Value* out, const char* text) = 0;
    virtual void CreateFunction(Value* out, FunctionHandler* handler, void* userData = nullptr) = 0;
    // Collects the objects that nothing reaches any more.
    virtual void ForceCollectGarbage() = 0;
    // Kit objects alive in this view (tests and reports).
    virtual uint32_t GetLiveObjectCount() const = 0;
    virtual const char* GetFileURL() const = 0;
};

// What the loader reads of a movie file's header.
struct MovieInfo {
    uint32_t version = 0;
    uint32_t fileLength = 0;     // as the header says, uncompressed
    int32_t width = 0, height = 0;  // pixels (the frame RECT / 20)
    float frameRate = 0.0f;
    uint32_t frameCount = 0;
    bool compressed = false;
    bool gfx = false;            // the kit's own flavour
};

class MovieDef : public RefCounted {
public:
    virtual const MovieInfo& GetInfo() const = 0;
    virtual const char* GetFileURL() const = 0;
    float GetFrameRate() const { return GetInfo().frameRate; }
    int32_t GetWidth() const { return GetInfo().width; }
    int32_t GetHeight() const { return GetInfo().height; }
    uint32_t GetFrameCount() const { return GetInfo().frameCount; }
    // A new view (counted) or null.
    virtual MovieView* CreateInstance(const MemoryParams& memory, bool initFirstFrame) = 0;
};

class Loader {
public:
    // Every state given at creation is held.
    Loader();
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    void SetState(StateKind kind, State* state);
    // Borrowed; null when none.
    State* GetState(StateKind kind) const;
    FontCacheManager* GetFontCacheManager() const;
    // Reads the header through the file opener; false when it cannot.
    bool GetMovieInfo(const char* path, MovieInfo* info);
    // A counted definition or null (refused with one log line).
    MovieDef* CreateMovie(const char* path);
    // Why the last refused file was refused ("" when none was).
    const std::string& GetLastRefusal() const;

private:
    struct Impl;
    Impl* m_impl;
};

// ---- The kit renderer ------------------------------------------------------

// The kit's Direct3D 9 renderer: it draws movies with the host's device.
class D3D9Renderer : public RefCounted {
public:
    virtual bool SetDependentVideoMode(gpu::IDirect3DDevice9* device,
                                       const gpu::D3DPRESENT_PARAMETERS* presentation,
                                       uint32_t flags, void* window) = 0;
    virtual bool ResetVideoMode() = 0;
    virtual void SetDisplayRenderTarget(gpu::IDirect3DSurface9* target,
                                        gpu::IDirect3DSurface9* depthStencil) = 0;
    virtual void SetDisplaySize(uint32_t width, uint32_t height) = 0;
    virtual void BeginDisplay() = 0;
    virtual void EndDisplay() = 0;
    // A movie view draws itself (the kit's view calls it).
    virtual void DrawMovie(const char* name, uint32_t frame, const Viewport& viewport) = 0;
    virtual void DrawPrePass(const char* name) = 0;
};

// A texture the kit draws an image resource with, made from the host's.
class ImageTexture : public RefCounted {
public:
    virtual bool InitTexture(gpu::IDirect3DTexture9* texture) = 0;
};

// ---- What the kit makes ----------------------------------------------------

// The kit's Direct3D 9 renderer, counted.
D3D9Renderer* CreateD3D9Renderer();
// A kit texture for an image substitution.
ImageTexture* CreateImageTexture(D3D9Renderer* renderer);
// The file opener the loader starts with: files of the process's folders.
FileOpener* CreateDefaultFileOpener();
// The kit's own support states.
SupportState* CreateSupportState(StateKind kind);
// The video module of the video player kit.
VideoModule* CreateVideoModule();

}  // namespace uikit
