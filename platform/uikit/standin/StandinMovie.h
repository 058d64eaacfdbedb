// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The stand-in kit's movie definitions and views.
//
// A definition is what the loader read of a movie file's header, and the
// text of the movie's script when one lies beside it. A view plays the
// definition: its root timeline of the header's frames at the header's
// frame rate, its script, its variables and its handlers; it draws by
// telling the kit renderer which frame it shows.
//
// Thread: the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/DisplayList.h"
#include "platform/uikit/standin/MovieScript.h"
#include "platform/uikit/standin/StandinHeap.h"

namespace uikit::standin {

class MovieDefImpl final : public MovieDef {
public:
    MovieDefImpl(std::string url, const MovieInfo& info);
    const MovieInfo& GetInfo() const override { return m_info; }
    const char* GetFileURL() const override { return m_url.c_str(); }
    MovieView* CreateInstance(const MemoryParams& memory, bool initFirstFrame) override;

    // The script beside the file, when there is one.
    void SetScript(std::string source, std::string name);

    // A font the movie's script declares: its name and its glyphs' file
    // (an engine font file), found from the movie's folder.
    struct DeclaredFont {
        std::string name;
        std::string file;
    };
    // The script's declarations; the first call runs the script once in a
    // view of its own, for a font movie is read and never shown.
    const std::vector<DeclaredFont>& GetDeclaredFonts();
    // From the script: false for an empty name or file, or a name the
    // movie declared already (the first stays).
    bool DeclareFont(const std::string& name, const std::string& file);
    // What the loader held when the definition was made.
    void SetRenderer(D3D9Renderer* renderer) { m_renderer = Ptr<D3D9Renderer>::Share(renderer); }
    void SetLog(Log* log) { m_log = Ptr<Log>::Share(log); }
    void SetVideo(VideoModule* video) { m_video = Ptr<VideoModule>::Share(video); }
    // The loader's fonts: the map from aliases and the fonts' files.
    void SetFonts(FontLib* fonts, FontMap* map) {
        m_fontLib = Ptr<FontLib>::Share(fonts);
        m_fontMap = Ptr<FontMap>::Share(map);
    }
    // Where the display list's images come from.
    void SetFiles(FileOpener* opener, bool pngSupport) {
        m_opener = Ptr<FileOpener>::Share(opener);
        m_pngSupport = pngSupport;
    }

private:
    friend class MovieViewImpl;
    std::string m_url;
    MovieInfo m_info;
    bool m_hasScript = false;
    std::string m_script;
    std::string m_scriptName;
    std::vector<DeclaredFont> m_fonts;
    bool m_fontsRead = false;
    Ptr<D3D9Renderer> m_renderer;
    Ptr<Log> m_log;
    Ptr<VideoModule> m_video;
    Ptr<FileOpener> m_opener;
    bool m_pngSupport = false;
    Ptr<FontLib> m_fontLib;
    Ptr<FontMap> m_fontMap;
};

class MovieViewImpl final : public MovieView {
public:
    MovieViewImpl(MovieDefImpl* definition, const MemoryParams& memory);
    ~MovieViewImpl() override;

    // Runs the script (once, at the first frame).
    void Start();

    void SetViewport(const Viewport& viewport) override;
    Viewport GetViewport() const override { return m_viewport; }
    void SetViewScaleMode(ScaleMode mode) override { m_scaleMode = mode; }
    void SetBackgroundAlpha(float alpha) override;
    float GetBackgroundAlpha() const override { return m_backgroundAlpha; }
    void SetMouseCursorCount(uint32_t count) override;
    uint32_t GetMouseCursorCount() const override { return m_cursorCount; }
    bool HasRootMovie() const override { return true; }
    bool CanAdvance() const override { return true; }
    float Advance(float seconds, uint32_t frameCatchUp) override;
    void Display() override;
    void DisplayPrePass() override;
    bool GetDirtyFlag(bool clear) override;
    uint32_t HandleEvent(const Event& event) override;
    uint32_t GetCurrentFrame() const override;
    uint32_t GetFrameCount() const override { return m_definition->m_info.frameCount; }
    bool IsPlaying() const override;
    bool GetVariable(Value* out, const char* path) const override;
    bool SetVariable(const char* path, const Value& value, SetVarKind kind) override;
    double GetVariableDouble(const char* path) const override;
    bool SetVariableArray(const char* path, uint32_t index, const Value* values, uint32_t count,
                          SetVarKind kind) override;
    bool Invoke(const char* name, Value* result, const Value* arguments, uint32_t count) override;
    void SetFSCommandHandler(FSCommandHandler* handler) override;
    void SetExternalInterface(ExternalInterface* handler) override;
    void SetUserEventHandler(UserEventHandler* handler) override;
    void SetExternalInterfaceRetVal(const Value& value) override { m_externalResult = value; }
    void CreateObject(Value* out, const char* className, const Value* arguments, uint32_t count) override;
    void CreateArray(Value* out) override;
    void CreateString(Value* out, const char* text) override;
    void CreateFunction(Value* out, FunctionHandler* handler, void* userData) override;
    void ForceCollectGarbage() override;
    uint32_t GetLiveObjectCount() const override { return m_heap->GetLiveCount(); }
    const char* GetFileURL() const override { return m_definition->GetFileURL(); }

    // ---- For the script.
    const Value& Root() const { return m_root; }
    const Value& Global() const { return m_global; }
    void FSCommand(const char* command, const char* arguments);
    // What the handler set as the call's result; undefined when it set none.
    Value ExternalCall(const char* method, const Value* arguments, uint32_t count);
    void Message(const char* text);  // the movie's log line
    bool DeclareFont(const std::string& name, const std::string& file) {
        return m_definition->DeclareFont(name, file);
    }
    const std::string& MovieName() const { return m_name; }
    DisplayList& Clips() { return *m_clips; }
    const DisplayList& Clips() const { return *m_clips; }
    ScaleMode GetViewScaleMode() const { return m_scaleMode; }
    const MovieInfo& GetInfo() const { return m_definition->m_info; }
    const FontLib* GetFontLib() const { return m_definition->m_fontLib.Get(); }
    const FontMap* GetFontMap() const { return m_definition->m_fontMap.Get(); }
    FileOpener* GetFileOpener() const { return m_definition->m_opener.Get(); }

private:
    // The object that holds the path's last part and that part's name;
    // `make` makes missing objects on the way.
    bool Resolve(const char* path, bool make, Value* holder, std::string* last) const;
    void StepFrame();

    Ptr<MovieDefImpl> m_definition;
    MemoryParams m_memory;
    Ptr<Heap> m_heap;
    Value m_root;
    Value m_global;
    std::unique_ptr<DisplayList> m_clips;
    std::unique_ptr<MovieScript> m_script;
    std::string m_name;  // the file's name, for log lines
    Ptr<FSCommandHandler> m_fsCommand;
    Ptr<ExternalInterface> m_external;
    Ptr<UserEventHandler> m_userEvents;
    Value m_externalResult;  // of the call in progress
    Viewport m_viewport;
    ScaleMode m_scaleMode = kScaleShowAll;
    float m_backgroundAlpha = 1.0f;
    uint32_t m_cursorCount = 1;
    double m_pending = 0.0;  // seconds not yet played
    bool m_started = false;
    bool m_dirty = true;
};

}  // namespace uikit::standin
