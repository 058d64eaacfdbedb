// The text listings of fv_kyf.
#include "tools/kyf/KyfDump.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"

namespace kyf {
namespace {

// Builds text listings of loaded streams by adding printf-formatted lines to a string. One listing
// walks the stream's tables and objects in index order and ends with the camera listing; another
// follows the hierarchy from the top-level objects down. The camera and tree listings first update
// the top-level objects at time 0, because the world transforms and bounds they print are results
// of that update. The texture listing takes several streams and matches textures by pointer, so it
// finds sharing only where the streams hold the same object.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    // One call adds at most 1023 characters, since vsnprintf cuts what does not fit and still ends
    // the text with a null.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    out += line;
}

// Takes the version apart from the top byte down, so 0x14020007 reads 20.2.0.7.
std::string Version(uint32_t version) {
    char text[32];
    snprintf(text, sizeof(text), "%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
             version & 0xFF);
    return text;
}

// Prints the object before its children, so the lines come out in hierarchy order. The world
// values are only read here; UpdateTopLevel must have run first.
void ListSubtree(std::string& out, const KyAVObject* object, int depth) {
    const KyTransform& world = object->GetWorldTransform();
    const KyBound& bound = object->GetWorldBound();
    Append(out, "%*s%s \"%s\" at (%g, %g, %g) scale %g bound (%g, %g, %g) r %g\n", depth * 2, "",
           object->GetRTTI()->GetName(), object->GetName().Exists() ? object->GetName().GetText() : "",
           double{world.translate.x}, double{world.translate.y}, double{world.translate.z}, double{world.scale},
           double{bound.center.x}, double{bound.center.y}, double{bound.center.z}, double{bound.radius});
    const auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    // Child slots can be null; they are listed with their index so that the gaps in the child
    // array stay visible.
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        if (const KyAVObject* child = node->GetAt(i)) ListSubtree(out, child, depth + 1);
        else Append(out, "%*s(empty slot %u)\n", (depth + 1) * 2, "", i);
    }
}

void UpdateTopLevel(const KyStream& stream) {
    KyPointer<KyUpdateProcess> process = new KyUpdateProcess();
    // The time is set before the loop because the same process object goes to each update. Objects
    // that are not a KyAVObject fail the cast and are skipped.
    process->m_fTime = 0.0f;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (auto* object = KyDynamicCast<KyAVObject>(stream.GetObjectAt(i))) object->Update(*process);
}

const char* NameOf(const KyObjectNET& object) {
    return object.GetName().Exists() ? object.GetName().GetText() : "";
}

}  // namespace

std::string ListCameras(const KyStream& stream) {
    std::string out;
    UpdateTopLevel(stream);
    // Both loops run over the loaded objects, so cameras and nodes carry the same numbers here as
    // in the object list of ListFile.
    for (uint32_t c = 0; c < stream.GetLoadedObjectCount(); ++c) {
        const auto* camera = KyDynamicCast<KyCamera>(stream.GetLoadedObject(c));
        if (camera == nullptr) continue;
        Append(out, "camera %u \"%s\": world to camera\n", c, NameOf(*camera));
        const float (&matrix)[4][4] = camera->GetWorldToCameraMatrix();
        // + 0.0 prints a negative zero as 0.
        for (const float* row : matrix)
            Append(out, "  [%.9g, %.9g, %.9g, %.9g]\n", row[0] + 0.0, row[1] + 0.0, row[2] + 0.0, row[3] + 0.0);
        for (uint32_t n = 0; n < stream.GetLoadedObjectCount(); ++n) {
            const auto* node = KyDynamicCast<KyNode>(stream.GetLoadedObject(n));
            if (node == nullptr) continue;
            const KyPoint3 centre = node->GetWorldTransform().translate;
            float x = 0, y = 0;
            const bool inside = camera->WorldPtToScreenPt(centre, x, y);
            // A false result has two meanings: x equal to FLT_MAX is taken as behind the camera,
            // with no position to print, while another value is a position outside the viewport
            // and is still printed.
            if (!inside && x == FLT_MAX) {
                Append(out, "  node %u \"%s\" at (%g, %g, %g): behind the camera\n", n, NameOf(*node),
                       double{centre.x}, double{centre.y}, double{centre.z});
                continue;
            }
            Append(out, "  node %u \"%s\" at (%g, %g, %g) -> (%.9g, %.9g)%s\n", n, NameOf(*node), double{centre.x},
                   double{centre.y}, double{centre.z}, double{x}, double{y}, inside ? "" : " outside the viewport");
        }
    }
    return out;
}

std::string ListFile(const KyStream& stream) {
    std::string out;
    Append(out, "version %s, %s-endian, user version %u\n", Version(stream.GetFileVersion()).c_str(),
           stream.GetFileByteOrder() != 0 ? "little" : "big", stream.GetUserVersion());
    Append(out, "data blocks: %u\n", stream.GetDataBlockCount());
    for (uint32_t i = 0; i < stream.GetDataBlockCount(); ++i)
        Append(out, "  [%u] tag 0x%08X, %u bytes\n", i, stream.GetDataBlockAt(i)->GetTag(),
               stream.GetDataBlockAt(i)->GetSize());
    Append(out, "classes: %u\n", stream.GetClassCount());
    for (uint32_t i = 0; i < stream.GetClassCount(); ++i) {
        const char* name = stream.GetClassNameAt(i);
        Append(out, "  [%u] %s\n", i, name != nullptr ? name : "");
    }
    Append(out, "strings: %u\n", stream.GetStringCount());
    for (uint32_t i = 0; i < stream.GetStringCount(); ++i)
        Append(out, "  [%u] \"%s\"\n", i, stream.GetStringAt(i).Exists() ? stream.GetStringAt(i).GetText() : "");
    Append(out, "groups: %u\n", stream.GetGroupCount());
    Append(out, "objects: %u\n", stream.GetLoadedObjectCount());
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        // The low 15 bits index the class table and the top bit marks the object as skippable:
        // 0x8003 is class 3, skippable.
        const uint16_t index = stream.GetLoadedObjectClass(i);
        const char* name = stream.GetClassNameAt(index & 0x7FFF);
        Append(out, "object %u: %s, %u bytes%s\n", i, name != nullptr ? name : "?", stream.GetLoadedObjectSize(i),
               (index & 0x8000) != 0 ? ", skippable" : "");
        const KyObject* object = stream.GetLoadedObject(i);
        if (object == nullptr) {
            Append(out, "  (not loaded)\n");
            continue;
        }
        KyDebugStringArray strings;
        object->GetDebugStrings(strings);
        for (uint32_t line = 0; line < strings.GetSize(); ++line) {
            // Addresses and counts change from run to run.
            const std::string text = strings.GetAt(line);
            // rfind with position 0 can match only at the start, so these are prefix tests.
            if (text.rfind("this = ", 0) == 0 || text.rfind("m_uiRefCount = ", 0) == 0) continue;
            Append(out, "  %s\n", text.c_str());
        }
    }
    Append(out, "top-level objects: %u\n", stream.GetObjectCount());
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) {
        const KyObject* object = stream.GetObjectAt(i);
        Append(out, "  [%u] %s\n", i, object != nullptr ? object->GetRTTI()->GetName() : "null");
    }
    // The camera listing updates the objects, so it comes after the debug strings were collected;
    // those show the state from before this update.
    return out + ListCameras(stream);
}

std::string ListTree(const KyStream& stream) {
    std::string out;
    UpdateTopLevel(stream);
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (const auto* object = KyDynamicCast<KyAVObject>(stream.GetObjectAt(i))) ListSubtree(out, object, 0);
    return out;
}

}  // namespace kyf

namespace kyf {

// names runs parallel to streams and must have an entry for each one, as names[f] labels the
// objects of streams[f]. Textures are numbered in the order they are first met.
std::string ListTextures(const std::vector<const KyStream*>& streams, const std::vector<std::string>& names) {
    struct Use {
        const KySourceTexture* texture;
        std::vector<std::string> users;
        // Holds stream indices without repeats, while users gets a line per object. Two objects of
        // one file that resolve to the same texture give two users but one file, so the texture is
        // not called shared.
        std::vector<size_t> files;
    };
    std::vector<Use> uses;
    for (size_t f = 0; f < streams.size(); ++f) {
        for (uint32_t i = 0; i < streams[f]->GetLoadedObjectCount(); ++i) {
            const auto* texture = KyDynamicCast<KySourceTexture>(streams[f]->GetLoadedObject(i));
            if (texture == nullptr) continue;
            auto use = std::find_if(uses.begin(), uses.end(), [&](const Use& u) { return u.texture == texture; });
            // insert may move the vector's elements, so use is taken again from its result before
            // it is written through.
            if (use == uses.end()) use = uses.insert(uses.end(), Use{texture, {}, {}});
            use->users.push_back(names[f] + " object " + std::to_string(i));
            if (std::find(use->files.begin(), use->files.end(), f) == use->files.end()) use->files.push_back(f);
        }
    }
    std::string out;
    Append(out, "source textures: %zu\n", uses.size());
    for (size_t t = 0; t < uses.size(); ++t) {
        const KySourceTexture& texture = *uses[t].texture;
        Append(out, "  [%zu] %s \"%s\", %u x %u%s\n", t, texture.GetRTTI()->GetName(),
               texture.GetPlatformSpecificFilename().Exists() ? texture.GetPlatformSpecificFilename().GetText() : "",
               texture.GetWidth(), texture.GetHeight(), uses[t].files.size() > 1 ? ", shared" : "");
        for (const std::string& user : uses[t].users) Append(out, "      %s\n", user.c_str());
    }
    return out;
}

}  // namespace kyf
