// The scene files of fv_particlegen: writing, checking and loading them.
#include "tools/particlegen/ParticleFiles.h"

#include <cstdio>
#include <filesystem>

#include "engine/main/render/KyFrustum.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/system/KyParticleLibrary.h"
#include "tools/particlegen/ParticleRecords.h"
#include "tov/Math/Random.h"
#include "tov/Memory/Memory.h"

namespace particlegen {

namespace {

// How many frames CheckFiles steps a loaded scene beside its code-built twin, comparing the
// particle arrays after each one.
constexpr uint32_t kPlayedFrames = 60;

// Depth-first search that tests the object itself before its children, so the system nearest the
// front of the tree wins. A name that does not exist matches any system. Null means that nothing
// in the subtree matched.
KyPSParticleSystem* FindSystem(KyAVObject* object, const KyFixedString& name) {
    if (auto* system = KyDynamicCast<KyPSParticleSystem>(object))
        if (!name.Exists() || system->GetName() == name) return system;
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return nullptr;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
        if (KyPSParticleSystem* found = FindSystem(node->GetAt(i), name)) return found;
    return nullptr;
}

// An older system left as it was read (a file of 20.3.0.10 or later).
bool HoldsOlderSystem(KyAVObject* object) {
    // KyParticleSystem is the older class, which FindSystem does not look for. LoadSceneFile uses
    // this answer to accept a file that has no KyPSParticleSystem at all.
    if (KyDynamicCast<KyParticleSystem>(object) != nullptr) return true;
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return false;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
        if (HoldsOlderSystem(node->GetAt(i))) return true;
    return false;
}

// The camera for loaded scenes whose name has no code scene to borrow one from.
KyPointer<KyCamera> LookingAtTheOrigin() {
    KyPointer<KyCamera> camera = new KyCamera();
    const KyPoint3 eye{-8.0f, -5.0f, 3.0f};
    KyPoint3 look = KySubtract(KyPoint3{}, eye);
    KyUnitize(look);
    // The world's z axis serves as the up hint, which works because the view is not vertical: look
    // runs along (8, 5, -3), so right comes out along (5, -8, 0).
    const KyPoint3 right = KyUnitCross(look, {0, 0, 1});
    KyMatrix3 view;
    // The columns are view direction, up and right, in that order. Right and look are
    // perpendicular unit vectors, so their cross product needs no normalising; here it runs along
    // (24, 15, 89), which points upwards.
    view.SetCols(look, KyPoint3::Cross(right, look), right);
    camera->SetRotate(view);
    camera->SetTranslate(eye);
    KyFrustum frustum;
    // 0.8 wide by 0.6 high is 4:3, the shape of the 320 by 240 picture. The origin lies about 9.9
    // from the eye, well between the planes at 1 and 50.
    frustum.Set(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 50.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);
    return camera;
}

bool SaveBytes(const std::string& path, const void* bytes, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may only fail to reach the disk at that point.
    return std::fclose(file) == 0 && written;
}

// The object saved into memory and loaded back; null when either fails.
KyPointer<KyObject> Reloaded(KyObject* object) {
    KyStream out;
    out.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!out.Save(buffer, size)) return nullptr;
    KyStream in;
    KyPointer<KyObject> copy;
    if (in.Load(buffer, size) && in.GetObjectCount() > 0) copy = in.GetObjectAt(0);
    // Save hands its buffer over to the caller, so it is freed here whether or not the load
    // succeeded.
    tov::Free(buffer);
    return copy;
}

struct Older {
    const char* file;
    uint32_t version;
    bool bigEndian;
    bool meshSystem;
};
const Older kOlder[] = {
    {"spray_20400.kyf", 0x14040000, true, false},
    {"spray_20600.kyf", 0x14060000, false, false},
    {"spray_20610.kyf", 0x14060100, true, false},
    {"spray_30001.kyf", 0x1E000001, false, false},
    {"meshes_20600.kyf", 0x14060000, true, true},
};

}  // namespace

// Scene files come first, then the older layouts. An empty scene name marks an older row, and both
// the writer and the checks branch on it.
std::vector<FileEntry> FileTable() {
    std::vector<FileEntry> table;
    for (const std::string& name : SceneNames()) table.push_back({name + ".kyf", name, 0, false});
    for (const Older& older : kOlder)
        table.push_back({older.file, "", older.version, older.bigEndian, older.meshSystem});
    return table;
}

// Stops at the first failure and leaves the files already written in place.
bool WriteFiles(const std::string& folder, std::string* error) {
    std::error_code ignored;
    // An error here is not reported by itself; a folder that could not be made shows up as the
    // first file that cannot be written.
    std::filesystem::create_directories(folder, ignored);
    for (const FileEntry& entry : FileTable()) {
        const std::string path = folder + "/" + entry.file;
        if (!entry.scene.empty()) {
            Scene scene;
            if (!BuildScene(entry.scene, {}, scene)) {
                *error = entry.scene + ": the scene cannot be built";
                return false;
            }
            // The scene is saved before any step, so a loaded copy starts from the same state as a
            // freshly built one.
            KyStream stream;
            stream.InsertObject(scene.root);
            if (!stream.Save(path.c_str())) {
                *error = path + ": cannot be written";
                return false;
            }
            continue;
        }
        OlderSystem older;
        older.version = entry.version;
        older.bigEndian = entry.bigEndian;
        older.meshSystem = entry.meshSystem;
        older.spawner = true;
        older.deathSpawner = true;
        older.rateKeyCount = older.rateKeysWritten = 2;
        const kyf::Bytes bytes = OlderSprayFile(older);
        if (!SaveBytes(path, bytes.data(), bytes.size())) {
            *error = path + ": cannot be written";
            return false;
        }
    }
    return true;
}

// The scene is filled in only after the checks on the file have passed; a refusal leaves it as it
// was and sets the reason.
bool LoadSceneFile(const std::string& path, Scene& scene, std::string* reason) {
    KyStream stream;
    if (!stream.Load(path.c_str())) {
        *reason = stream.GetLastErrorMessage() != nullptr && stream.GetLastErrorMessage()[0] != '\0'
                      ? stream.GetLastErrorMessage()
                      : "it cannot be read";
        return false;
    }
    auto* root = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
    if (root == nullptr) {
        *reason = "its first object is no node";
        return false;
    }
    KyPSParticleSystem* system = FindSystem(root, root->GetName());
    if (system == nullptr) system = FindSystem(root, KyFixedString());
    // With only an older system in the file, loading still succeeds and scene.system stays null,
    // so callers must test it before use.
    if (system == nullptr && !HoldsOlderSystem(root)) {
        *reason = "it holds no particle system";
        return false;
    }
    scene.root = root;
    scene.system = system;
    // An unnamed root may give null text, from which a std::string must not be built.
    scene.name = root->GetName().GetText() != nullptr ? root->GetName().GetText() : "";
    Scene code;
    // This second scene is built only for its camera.
    if (!scene.name.empty() && BuildScene(scene.name, {}, code))
        scene.camera = code.camera;
    else
        scene.camera = LookingAtTheOrigin();
    scene.root->Update(0.0f);
    return true;
}

// Each check is counted before it runs. A file that loads and holds a system counts four: load,
// reload, clone, and defaults or playback; the mesh file counts a fifth. A refused file counts one
// and is skipped.
uint32_t CheckFiles(const std::string& folder, uint32_t* filesOut, uint32_t* checksOut) {
    uint32_t files = 0;
    uint32_t checks = 0;
    uint32_t differ = 0;
    std::vector<std::string> seen;
    const auto fail = [&differ](const std::string& file, const std::string& what) {
        std::printf("%s: %s\n", file.c_str(), what.c_str());
        ++differ;
    };
    for (const FileEntry& entry : FileTable()) {
        const std::string path = folder + "/" + entry.file;
        ++files;
        ++checks;
        KyStream stream;
        stream.SetKeepObjectTable(true);
        if (!stream.Load(path.c_str())) {
            fail(entry.file, "refused");
            continue;
        }
        // Class names gather over all files for the last check. A refused file adds none, so its
        // classes may be reported as missing too.
        for (uint32_t c = 0; c < stream.GetClassCount(); ++c)
            seen.emplace_back(stream.GetClassNameAt(c));
        KyObject* root = stream.GetObjectAt(0);
        ++checks;
        KyPointer<KyObject> again = root != nullptr ? Reloaded(root) : nullptr;
        // A null root leaves `again` null, and the first test then keeps root from being
        // dereferenced. Equality is asked from both sides, as each object's own IsEqual decides.
        if (!again || !root->IsEqual(again) || !again->IsEqual(root))
            fail(entry.file, "saved and reloaded, it differs");
        ++checks;
        KyCloneContext context;
        context.m_copyType = KyCloneContext::kCopyExact;
        KyPointer<KyObject> clone = root != nullptr ? root->CloneWithProcess(context) : nullptr;
        if (!clone || !root->IsEqual(clone)) fail(entry.file, "its clone differs");
        KyPSParticleSystem* system = FindSystem(KyDynamicCast<KyAVObject>(root), KyFixedString());
        if (system == nullptr) {
            fail(entry.file, "holds no particle system");
            continue;
        }
        if (entry.scene.empty()) {
            // Older layouts keep the defaults of the rows they lack.
            ++checks;
            const bool aligned = entry.version >= 0x14060100;
            const uint32_t method = aligned ? 2u : KyPSAlignMethod::kCamera;
            const bool legacy = entry.version != 0x14060100;
            if (system->GetNormalMethod() != method || system->GetLegacyEmission() != legacy ||
                system->GetNumParticles() != 0 || system->GetSpawnerCount() != 1 ||
                system->GetSpawnerAt(0)->GetMasterParticleSystem() != nullptr)
                fail(entry.file, "does not keep the defaults of its version");
            if (entry.meshSystem) {
                ++checks;
                auto* meshes = KyDynamicCast<KyPSMeshParticleSystem>(system);
                // The null test must come first, as the remaining terms use the cast pointer.
                if (meshes == nullptr || meshes->GetNumGenerations() != 2 || meshes->GetPoolSize() != 16 ||
                    !meshes->GetAutoFillPools() || KyDynamicCast<KyNode>(meshes->GetMasterParticle(0)) == nullptr ||
                    KyDynamicCast<KyNode>(meshes->GetMasterParticle(1)) == nullptr)
                    fail(entry.file, "does not hold its two generations with their masters");
            }
            continue;
        }
        // The scene from the file and from code play alike.
        ++checks;
        Scene fromFile;
        std::string reason;
        Scene fromCode;
        if (!LoadSceneFile(path, fromFile, &reason) || !BuildScene(entry.scene, {}, fromCode)) {
            fail(entry.file, "cannot be played: " + reason);
            continue;
        }
        // Both scenes share one camera, so the view cannot be the cause of a difference.
        fromFile.camera = fromCode.camera;
        for (uint32_t f = 1; f <= kPlayedFrames; ++f) {
            // Both steps draw from the same generator, so it is seeded again before each;
            // otherwise the second scene would carry on where the first stopped and the arrays
            // would differ.
            tov::SRand(f);
            StepFrame(fromFile, f);
            tov::SRand(f);
            StepFrame(fromCode, f);
            if (SnapshotArrays(*fromFile.system) != SnapshotArrays(*fromCode.system)) {
                fail(entry.file, "file and code differ at frame " + std::to_string(f));
                // One line per file is enough: once the states part, later frames would mostly
                // repeat the report.
                break;
            }
        }
    }
    // Every particle class is in some file.
    uint32_t count = 0;
    const char* const* names = KyParticleLibrary::GetClassNames(count);
    for (uint32_t i = 0; i < count; ++i) {
        ++checks;
        bool found = false;
        // A std::string is on one side, so this compares the text and not the pointers.
        for (const std::string& name : seen) found = found || name == names[i];
        if (!found) fail(names[i], "in no file");
    }
    *filesOut = files;
    *checksOut = checks;
    // Zero means that every check passed; RunCheck makes its exit code from this number.
    return differ;
}

}  // namespace particlegen
