// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The display list: the tree, its limits, placements, images, hit tests and
// key focus.
#include "platform/uikit/standin/DisplayList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/gpu/ImageFiles.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "tov/Log/Log.h"

namespace uikit::standin {

ClipData* GetClip(KitObject* object) {
    return object != nullptr && object->type == ObjectType::kDisplayObject ? object->clip.get() : nullptr;
}
const ClipData* GetClip(const KitObject* object) {
    return object != nullptr && object->type == ObjectType::kDisplayObject ? object->clip.get() : nullptr;
}

// ---- Placements ----------------------------------------------------------------

Placement Placement::Then(const Placement& inner) const {
    Placement out;
    out.a = a * inner.a + c * inner.b;
    out.b = b * inner.a + d * inner.b;
    out.c = a * inner.c + c * inner.d;
    out.d = b * inner.c + d * inner.d;
    out.tx = a * inner.tx + c * inner.ty + tx;
    out.ty = b * inner.tx + d * inner.ty + ty;
    return out;
}

bool Placement::Invert(Placement* out) const {
    const double determinant = a * d - b * c;
    if (!(std::fabs(determinant) > 1e-12)) return false;
    out->a = d / determinant;
    out->b = -b / determinant;
    out->c = -c / determinant;
    out->d = a / determinant;
    out->tx = -(out->a * tx + out->c * ty);
    out->ty = -(out->b * tx + out->d * ty);
    return true;
}

void Placement::Apply(double x, double y, double* outX, double* outY) const {
    *outX = a * x + c * y + tx;
    *outY = b * x + d * y + ty;
}

Placement LocalPlacement(const KitObject* clip) {
    const DisplayInfo& info = clip->display;
    const double radians = info.rotation * 3.14159265358979323846 / 180.0;
    const double cosine = std::cos(radians), sine = std::sin(radians);
    const double sx = info.xscale / 100.0, sy = info.yscale / 100.0;
    Placement out;
    out.a = cosine * sx;
    out.b = sine * sx;
    out.c = -sine * sy;
    out.d = cosine * sy;
    out.tx = info.x;
    out.ty = info.y;
    return out;
}

// ---- The tree ---------------------------------------------------------------------

DisplayList::DisplayList(Heap* heap, KitObject* root, std::string movieName)
    : m_heap(heap), m_root(root), m_movieName(std::move(movieName)) {
    if (!root->clip) root->clip = std::make_shared<ClipData>();
    root->clip->kind = ClipKind::kRoot;
    root->clip->name = "_root";
}

void DisplayList::SetFiles(FileOpener* opener, bool pngSupport, std::string folder) {
    m_opener = Ptr<FileOpener>::Share(opener);
    m_pngSupport = pngSupport;
    m_folder = std::move(folder);
}

bool DisplayList::InTree(const KitObject* clip) const {
    for (const KitObject* at = clip; at != nullptr;) {
        if (at == m_root) return true;
        const ClipData* data = GetClip(at);
        if (data == nullptr || data->removed) return false;
        at = data->parent;
    }
    return false;
}

uint32_t DisplayList::Level(const KitObject* clip) const {
    uint32_t level = 0;
    for (const ClipData* data = GetClip(clip); data != nullptr && data->parent != nullptr;
         data = GetClip(data->parent))
        ++level;
    return level;
}

uint32_t DisplayList::CountSubtree(const KitObject* clip) const {
    uint32_t count = 1;
    if (const ClipData* data = GetClip(clip))
        for (const Value& child : data->children) count += CountSubtree(child.GetObject());
    return count;
}

Value DisplayList::CreateChild(KitObject* parent, const std::string& name, int32_t depth, ClipKind kind,
                               const std::string& symbol) {
    ClipData* parentData = GetClip(parent);
    if (parentData == nullptr || name.empty() || !InTree(parent)) return Value();
    if (Level(parent) + 1 > kMaxDepth) {
        if (!std::exchange(m_depthLogged, true))
            TOV_LOG(tov::kLogErr1, "movie %s: display list refuses children deeper than %u levels",
                    m_movieName.c_str(), kMaxDepth);
        return Value();
    }
    // A clip at a taken depth replaces the one there.
    for (const Value& child : parentData->children) {
        if (GetClip(child.GetObject())->depth == depth) {
            Value old = child;
            Remove(old.GetObject());
            break;
        }
    }
    if (m_clipCount >= kMaxClips) {
        if (!std::exchange(m_countLogged, true))
            TOV_LOG(tov::kLogErr1, "movie %s: display list refuses children past %u clips", m_movieName.c_str(),
                    kMaxClips);
        return Value();
    }
    Value child = m_heap->Create(ObjectType::kDisplayObject);
    auto data = std::make_shared<ClipData>();
    data->kind = kind;
    data->name = name;
    data->symbol = symbol;
    data->depth = depth;
    data->parent = parent;
    child.GetObject()->clip = data;
    child.GetObject()->text = symbol;
    auto at = std::upper_bound(parentData->children.begin(), parentData->children.end(), depth,
                               [](int32_t d, const Value& v) { return d < GetClip(v.GetObject())->depth; });
    parentData->children.insert(at, child);
    m_heap->SetMember(parent, name.c_str(), child);
    ++m_clipCount;
    return child;
}

void DisplayList::MarkRemoved(KitObject* clip) {
    ClipData* data = GetClip(clip);
    data->removed = true;
    if (m_focus == clip) m_focus = nullptr;
    if (m_hover.IsManaged() && m_hover.GetObject() == clip) m_hover.SetUndefined();
    if (m_pressed.IsManaged() && m_pressed.GetObject() == clip) m_pressed.SetUndefined();
    for (Value& child : data->children) MarkRemoved(child.GetObject());
}

bool DisplayList::Remove(KitObject* clip) {
    if (clip == m_root || !InTree(clip)) return false;
    ClipData* data = GetClip(clip);
    KitObject* parent = data->parent;
    ClipData* parentData = GetClip(parent);
    m_clipCount -= CountSubtree(clip);
    MarkRemoved(clip);
    Value held;  // keeps the clip while it leaves its parent
    for (auto it = parentData->children.begin(); it != parentData->children.end(); ++it) {
        if (it->GetObject() == clip) {
            held = *it;
            parentData->children.erase(it);
            break;
        }
    }
    Value member;
    if (m_heap->GetMember(parent, data->name.c_str(), &member) && member.IsManaged() && member.GetObject() == clip)
        m_heap->DeleteMember(parent, data->name.c_str());
    data->parent = nullptr;
    m_heap->MarkChanged();
    return true;
}

std::string DisplayList::CutText(const std::string& text) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation.
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
            if (characters == kMaxTextLength) return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

void DisplayList::Walk(const std::function<void(const DrawnClip&)>& visit) const {
    struct Step {
        static void Go(const KitObject* clip, const Placement& parent, double alpha,
                       const std::function<void(const DrawnClip&)>& visit, bool isRoot) {
            const ClipData* data = GetClip(clip);
            if (data == nullptr || !clip->display.visible) return;
            // The root's placement is the stage's.
            const Placement placement = isRoot ? parent : parent.Then(LocalPlacement(clip));
            const double own = alpha * std::clamp(clip->display.alpha, 0.0, 100.0) / 100.0;
            visit(DrawnClip{clip, data, placement, own});
            for (const Value& child : data->children) Go(child.GetObject(), placement, own, visit, false);
        }
    };
    Step::Go(m_root, Placement(), 1.0, visit, true);
}

// ---- Images ------------------------------------------------------------------------

std::string DisplayList::ResolvePath(const std::string& path, std::string* why) const {
    if (path.empty()) {
        *why = "no path";
        return "";
    }
    if (path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos) {
        *why = "outside the movie's folder";
        return "";
    }
    // Parts of the path, "." and ".." folded; one that climbs past the
    // movie's folder is refused.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            const std::string part = path.substr(start, i - start);
            start = i + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (parts.empty()) {
                    *why = "outside the movie's folder";
                    return "";
                }
                parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    }
    if (parts.empty()) {
        *why = "no file";
        return "";
    }
    std::string out = m_folder;
    for (const std::string& part : parts) {
        if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
        out += part;
    }
    return out;
}

namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t length = std::char_traits<char>::length(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != suffix[i]) return false;
    return true;
}

bool LooksLikePng(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

// Texels of the engine's readers as RGBA rows.
bool ToRgba(const gpu::ImageData& data, ClipImage* image, std::string* why) {
    if (data.images.empty() || data.type != gpu::D3DRTYPE_TEXTURE) {
        *why = "not a flat image";
        return false;
    }
    const uint32_t width = data.width, height = data.height;
    std::vector<uint8_t> texels;
    const std::vector<uint8_t>* source = &data.images[0];
    gpu::D3DFORMAT format = data.format;
    if (format == gpu::D3DFMT_DXT1 || format == gpu::D3DFMT_DXT3 || format == gpu::D3DFMT_DXT5) {
        if (!gpu::DecompressBlocks(format, width, height, source->data(), source->size(), &texels)) {
            *why = "blocks do not expand";
            return false;
        }
        source = &texels;
        format = gpu::D3DFMT_A8R8G8B8;
    }
    const bool alpha = format == gpu::D3DFMT_A8R8G8B8;
    if (!alpha && format != gpu::D3DFMT_X8R8G8B8) {
        *why = "a texel layout images do not use";
        return false;
    }
    if (source->size() < static_cast<size_t>(width) * height * 4) {
        *why = "short texels";
        return false;
    }
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        // A8R8G8B8 is B, G, R, A in memory.
        image->rgba[i * 4 + 0] = (*source)[i * 4 + 2];
        image->rgba[i * 4 + 1] = (*source)[i * 4 + 1];
        image->rgba[i * 4 + 2] = (*source)[i * 4 + 0];
        image->rgba[i * 4 + 3] = alpha ? (*source)[i * 4 + 3] : 255;
    }
    return true;
}

}  // namespace

void DisplayList::LoadImage(KitObject* clip, const std::string& path, double width, double height) {
    ClipData* data = GetClip(clip);
    if (data == nullptr) return;
    auto image = std::make_shared<ClipImage>();
    image->serial = m_nextImage++;
    image->path = path;
    std::string why;
    const std::string resolved = ResolvePath(path, &why);
    bool read = false;
    if (!resolved.empty()) {
        image->path = resolved;
        std::vector<uint8_t> bytes;
        File* file = m_opener ? m_opener->OpenFile(resolved.c_str(), 0, 0) : nullptr;
        Ptr<File> held = Ptr<File>::Adopt(file);
        if (file == nullptr || !file->IsValid()) {
            why = "does not open";
        } else {
            // Images are at most 64 MiB of file.
            constexpr size_t kLimit = 64u << 20;
            uint8_t chunk[16384];
            bool tooLong = false;
            for (;;) {
                const int32_t got = file->Read(chunk, sizeof(chunk));
                if (got <= 0) break;
                bytes.insert(bytes.end(), chunk, chunk + got);
                if (bytes.size() > kLimit) {
                    tooLong = true;
                    break;
                }
            }
            if (tooLong) {
                why = "longer than 64 MiB";
            } else if (LooksLikePng(bytes) || EndsWithNoCase(resolved, ".png")) {
                if (!m_pngSupport) {
                    why = "PNG without the loader's PNG state";
                } else {
                    read = DecodePng(bytes.data(), bytes.size(), image.get(), &why);
                }
            } else {
                gpu::ImageData decoded;
                gpu::D3DXIMAGE_FILEFORMAT format = gpu::D3DXIFF_BMP;
                read = gpu::DecodeImageFile(bytes.data(), bytes.size(), &decoded, &format, &why) &&
                       ToRgba(decoded, image.get(), &why);
            }
        }
    }
    if (!read) {
        image->failed = true;
        image->rgba.clear();
        image->width = image->height = 0;
        if (std::find(m_loggedPaths.begin(), m_loggedPaths.end(), path) == m_loggedPaths.end()) {
            m_loggedPaths.push_back(path);
            TOV_LOG(tov::kLogErr1, "movie %s: image %s refused: %s", m_movieName.c_str(), path.c_str(),
                    why.c_str());
        }
    }
    data->image = image;
    data->imageWidth = std::isfinite(width) && width > 0 ? width : 0;
    data->imageHeight = std::isfinite(height) && height > 0 ? height : 0;
    m_heap->MarkChanged();
}

// ---- Mouse and keys --------------------------------------------------------------

bool DisplayList::HasMouseHandler(const KitObject* clip) const {
    for (const auto& member : clip->members) {
        const std::string& name = member.first;
        if ((name == "onPress" || name == "onRelease" || name == "onRollOver" || name == "onRollOut") &&
            m_heap->IsFunction(member.second))
            return true;
    }
    return false;
}

const KitObject* DisplayList::HitShape(const KitObject* clip, const Placement& parent, double x, double y) const {
    const ClipData* data = GetClip(clip);
    if (data == nullptr || !clip->display.visible) return nullptr;
    const Placement placement = clip == m_root ? parent : parent.Then(LocalPlacement(clip));
    // Children above the clip's own shapes, the highest depth on top.
    for (auto it = data->children.rbegin(); it != data->children.rend(); ++it)
        if (const KitObject* hit = HitShape(it->GetObject(), placement, x, y)) return hit;
    Placement inverse;
    if (!placement.Invert(&inverse)) return nullptr;
    double lx = 0, ly = 0;
    inverse.Apply(x, y, &lx, &ly);
    auto inside = [&](double left, double top, double width, double height) {
        return lx >= left && lx < left + width && ly >= top && ly < top + height;
    };
    for (const FilledRect& rect : data->rects)
        if (inside(rect.x, rect.y, rect.width, rect.height)) return clip;
    if (data->kind == ClipKind::kTextField && inside(0, 0, data->textField.width, data->textField.height)) return clip;
    if (data->image) {
        const double width = data->imageWidth > 0 ? data->imageWidth : data->image->width;
        const double height = data->imageHeight > 0 ? data->imageHeight : data->image->height;
        if (inside(0, 0, width, height)) return clip;
    }
    return nullptr;
}

KitObject* DisplayList::HitTest(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    const KitObject* shape = HitShape(m_root, Placement(), x, y);
    for (const KitObject* at = shape; at != nullptr; at = GetClip(at)->parent)
        if (HasMouseHandler(at)) return const_cast<KitObject*>(at);
    return nullptr;
}

bool DisplayList::CallHandler(KitObject* clip, const char* name, const Value* arguments, uint32_t count,
                              Value* result) {
    Value handler;
    if (!m_heap->GetMember(clip, name, &handler) || !m_heap->IsFunction(handler)) return false;
    Value self(m_heap, clip, kValueDisplayObject);
    m_heap->CallFunction(handler, self, arguments, count, result);
    m_heap->MarkChanged();
    return true;
}

bool DisplayList::MouseMove(double x, double y) {
    KitObject* over = HitTest(x, y);
    KitObject* was = m_hover.IsManaged() ? m_hover.GetObject() : nullptr;
    if (over == was) return false;
    bool ran = false;
    Value old = m_hover;
    m_hover = over != nullptr ? Value(m_heap, over, kValueDisplayObject) : Value();
    if (was != nullptr && InTree(was)) ran |= CallHandler(was, "onRollOut");
    if (over != nullptr) ran |= CallHandler(over, "onRollOver");
    return ran;
}

bool DisplayList::MouseDown(double x, double y) {
    MouseMove(x, y);
    KitObject* over = HitTest(x, y);
    m_pressed = over != nullptr ? Value(m_heap, over, kValueDisplayObject) : Value();
    return over != nullptr && CallHandler(over, "onPress");
}

bool DisplayList::MouseUp(double x, double y) {
    MouseMove(x, y);
    Value pressed = m_pressed;
    m_pressed.SetUndefined();
    if (!pressed.IsManaged()) return false;
    // A release counts only over the clip the press was on.
    KitObject* over = HitTest(x, y);
    if (over != pressed.GetObject() || !InTree(over)) return false;
    return CallHandler(over, "onRelease");
}

bool DisplayList::SetFocus(KitObject* clip) {
    if (clip == nullptr) {
        m_focus = nullptr;
        return true;
    }
    if (GetClip(clip) == nullptr || !InTree(clip)) return false;
    m_focus = clip;
    return true;
}

bool DisplayList::FocusKey(uint32_t keyCode, bool down) {
    if (m_focus == nullptr || !InTree(m_focus)) return false;
    Value argument(static_cast<double>(keyCode));
    Value result;
    if (!CallHandler(m_focus, down ? "onKeyDown" : "onKeyUp", &argument, 1, &result)) return false;
    return result.IsBoolean() && result.GetBool();
}

void DisplayList::EnterFrame() {
    // The clips first, then their handlers: a handler may change the tree.
    std::vector<Value> clips;
    Walk([&](const DrawnClip& drawn) {
        if (drawn.clip != m_root) clips.emplace_back(m_heap, const_cast<KitObject*>(drawn.clip), kValueDisplayObject);
    });
    for (Value& clip : clips)
        if (InTree(clip.GetObject())) CallHandler(clip.GetObject(), "onEnterFrame");
}

}  // namespace uikit::standin
