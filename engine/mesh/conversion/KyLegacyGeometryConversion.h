// Conversion of older geometry (scene-graph files before 20.3.0.10): after
// such a file is read, every convertible KyTriShape, KyTriStrips, KyLines
// and KyScreenElements of the loaded scene is replaced by a KyMesh (or a
// KyMeshScreenElements) whose data streams carry the same data, with a
// KySkinningMeshModifier for skinned geometry (hardware skinned when the
// skin has partitions, software otherwise). Each replacement is recorded in
// the stream's replacement map, so the later post-load functions find the
// mesh of an older object they point at. Whatever is left of the older
// geometry, the cleanup that runs after the load detaches.
//
// Geometry whose triangle lists, strips, lines, vertex maps, partitions or
// bone lists point outside their arrays is not converted (and so goes with
// the cleanup); it never becomes a mesh that reads past its streams.
//
// Threads: the thread that loads the file, inside the load.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"

class KyStream;
class KyGeometry;
class KyMesh;

// Files of this version and newer hold no older geometry.
constexpr uint32_t kKyFirstMeshFileVersion = 0x1403000A;  // 20.3.0.10

// The file stream's post-load function (the mesh library registers it).
void KyConvertLegacyGeometry(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);
// The cleanup it installs for older files: every older geometry still in
// the top-level trees is detached from its parent, and one that is itself a
// top-level object leaves the list (its entry becomes null).
void KyCleanupLegacyGeometry(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);
// The conversion switch (on by default). Main thread, outside loads.
void KySetLegacyConversionEnabled(bool enabled);
bool KyIsLegacyConversionEnabled();

// The two halves of a conversion's copy, for converters of other older
// geometry (the particle library's): the object state (name, extra data,
// copies of the time controllers targeting the mesh, flags, transform, the
// same property objects, skin and model bound), then the materials and the
// active one (the renderer's default material when there are none).
void CopyLegacyGeometryMembers(KyGeometry* old, KyMesh* mesh);
void CopyLegacyGeometryMaterials(KyGeometry* old, KyMesh* mesh);

class KyLegacyGeometryConverter {
public:
    enum Result : int32_t { kConverted = 0, kShared = 1, kNotConverted = 2 };

    // Walks a top-level object (index into the list, or -1 below it): each
    // convertible geometry is replaced in its parent (or in the list). The
    // count of conversions, plus `count`.
    uint32_t ConvertNode(KyObject* object, std::vector<KyPointer<KyObject>>& topObjects,
                         int32_t index, uint32_t count);
    // The mesh takes the old geometry's place, data, skin and materials.
    int32_t ConvertGeometry(KyGeometry* old, KyMesh* mesh);

    // Whether newly made modifiers attach at once (on for file conversion).
    bool m_bAttachModifiers = true;
    // When set, each replacement is recorded in the stream's replacement
    // map (old → new), which holds both until the load ends.
    KyStream* m_pkStream = nullptr;

private:
    struct Shared {
        const KyObject* data;  // the older data object
        KyMesh* mesh;          // the first mesh made from it (held by the scene)
    };
    // A mesh that does not take its geometry's place goes with this call's
    // end: nothing may share its streams afterwards.
    void Forget(const KyMesh* mesh);
    std::vector<Shared, tov::StdAllocator<Shared>> m_converted;
};
