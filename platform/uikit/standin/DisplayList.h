// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The display list of a stand-in movie view: clips (display objects of the
// view's heap) in a tree, each with its depth among its parent's children,
// its placement (_x, _y, _xscale, _yscale, _rotation, _alpha, _visible)
// and what it shows: filled rectangles, one text field or one image.
//
// A parent holds its children (counted, sorted by depth) and names each as
// a member of itself, so scripts reach them as `parent.name`. A clip leaves
// the tree only through Remove (the script's removeMovieClip); a clip at a
// depth that is taken replaces the one there.
//
// Outside input: the tree refuses children past 64 levels or 10,000 clips
// (one log line for each limit, per view); a text is cut at 4,096
// characters; images are read through the loader's file opener from the
// movie's folder and below, and a path that climbs out is refused with one
// log line.
//
// Thread: the movie's (the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Kit.h"

namespace uikit::standin {

class Heap;

enum class TextAlign : uint8_t { kLeft, kCenter, kRight };

struct TextFieldData {
    std::string text;
    std::string font = "_sans";  // the alias the font map looks up
    double size = 12.0;          // pixels of the em
    uint32_t color = 0x000000;   // 0xRRGGBB
    TextAlign align = TextAlign::kLeft;
    double width = 100.0, height = 20.0;  // the field's box from its origin
};

struct FilledRect {
    double x = 0, y = 0, width = 0, height = 0;
    uint32_t rgb = 0;
    double alpha = 100.0;  // 0..100
};

// Decoded texels of a loaded image: rows top first, 4 bytes R, G, B, A.
struct ClipImage {
    std::string path;  // as the opener was given it
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool failed = false;  // did not read or decode: drawn with the error texture
    uint64_t serial = 0;  // tells images apart for the renderer's textures
};

enum class ClipKind : uint8_t { kRoot, kEmpty, kSymbol, kTextField };

struct ClipData {
    ClipKind kind = ClipKind::kEmpty;
    std::string name;
    std::string symbol;  // attachMovie's
    int32_t depth = 0;
    KitObject* parent = nullptr;  // not counted: the parent holds the child
    std::vector<Value> children;  // by depth, lowest first (drawn first)
    std::vector<FilledRect> rects;
    TextFieldData textField;  // kTextField
    std::shared_ptr<const ClipImage> image;
    double imageWidth = 0, imageHeight = 0;  // the box it is drawn in; 0: its own size
    bool removed = false;
};

// A 2D placement: x' = a x + c y + tx, y' = b x + d y + ty.
struct Placement {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Placement Then(const Placement& inner) const;  // this * inner
    bool Invert(Placement* out) const;
    void Apply(double x, double y, double* outX, double* outY) const;
};

// The clip's own placement in its parent's coordinates.
Placement LocalPlacement(const KitObject* clip);

// One clip as the renderer draws it: its placement on the stage, the alpha
// it and its parents give (0..1) and what it shows.
struct DrawnClip {
    const KitObject* clip;
    const ClipData* data;
    Placement placement;
    double alpha;
};

class DisplayList {
public:
    static constexpr uint32_t kMaxDepth = 64;        // levels below the root
    static constexpr uint32_t kMaxClips = 10'000;    // clips of a view, the root's children down
    static constexpr size_t kMaxTextLength = 4'096;  // characters (UTF-8 code points)

    // `root` is the view's root display object; `movieName` is for log lines.
    DisplayList(Heap* heap, KitObject* root, std::string movieName);

    // Where images come from: the loader's opener, whether the loader has a
    // PNG state, and the folder paths are taken from (the movie's).
    void SetFiles(FileOpener* opener, bool pngSupport, std::string folder);

    // A new child of `parent` at `depth`, named `name` as a member of the
    // parent; undefined when refused (a limit, a parent not in the tree, an
    // empty name).
    Value CreateChild(KitObject* parent, const std::string& name, int32_t depth, ClipKind kind,
                      const std::string& symbol = "");
    // Takes the clip and its children out of the tree; false for the root or
    // a clip not in it.
    bool Remove(KitObject* clip);
    bool InTree(const KitObject* clip) const;
    uint32_t GetClipCount() const { return m_clipCount; }

    // A text cut to the longest allowed (at a character's boundary).
    static std::string CutText(const std::string& text);
    // Reads and decodes the image for the clip; a refused path or a failed
    // decode leaves a failed image (drawn with the error texture) and one
    // log line for that path.
    void LoadImage(KitObject* clip, const std::string& path, double width, double height);

    // Every visible clip in drawing order (parents before children, lower
    // depths first), with alpha folded down the tree.
    void Walk(const std::function<void(const DrawnClip&)>& visit) const;

    // ---- Mouse and keys.
    // The clip the point (stage pixels) is over: the topmost shape's nearest
    // clip, itself or up the tree, with a mouse handler; null when none.
    KitObject* HitTest(double x, double y) const;
    // Mouse events of the view; true when a handler ran.
    bool MouseMove(double x, double y);
    bool MouseDown(double x, double y);
    bool MouseUp(double x, double y);
    // Selection.setFocus: a clip of the tree or null.
    bool SetFocus(KitObject* clip);
    KitObject* GetFocus() const { return m_focus; }
    // The focused clip's onKeyDown / onKeyUp; true when it answered true.
    bool FocusKey(uint32_t keyCode, bool down);

    // Clips' onEnterFrame, in drawing order.
    void EnterFrame();

private:
    uint32_t Level(const KitObject* clip) const;  // 0 for the root
    uint32_t CountSubtree(const KitObject* clip) const;
    void MarkRemoved(KitObject* clip);
    bool CallHandler(KitObject* clip, const char* name, const Value* arguments = nullptr, uint32_t count = 0,
                     Value* result = nullptr);
    bool HasMouseHandler(const KitObject* clip) const;
    // The topmost clip whose own shapes hold the point.
    const KitObject* HitShape(const KitObject* clip, const Placement& parent, double x, double y) const;
    std::string ResolvePath(const std::string& path, std::string* why) const;

    Heap* m_heap;
    KitObject* m_root;
    std::string m_movieName;
    uint32_t m_clipCount = 0;
    bool m_depthLogged = false;
    bool m_countLogged = false;
    Ptr<FileOpener> m_opener;
    bool m_pngSupport = false;
    std::string m_folder;
    std::vector<std::string> m_loggedPaths;
    uint64_t m_nextImage = 1;
    Value m_hover;    // the clip the mouse is over
    Value m_pressed;  // the clip the button went down on
    KitObject* m_focus = nullptr;  // a clip of the tree (cleared when it leaves)
};

// The clip data of a display object; null for other objects.
ClipData* GetClip(KitObject* object);
const ClipData* GetClip(const KitObject* object);

// Reads a PNG file (8-bit grey, grey-alpha, RGB, RGBA and palette, not
// interlaced) into RGBA rows; false with `why` for anything else.
bool DecodePng(const uint8_t* data, size_t size, ClipImage* image, std::string* why);

}  // namespace uikit::standin
