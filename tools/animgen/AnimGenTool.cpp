// fv_animgen: animation curves in scene-graph files.
//   fv_animgen curves OUTDIR  writes OUTDIR/curves.kyf (every key kind at 1,
//                             2 and 9 keys with its data, interpolator and
//                             evaluator, the transforms and the six
//                             constants, through the engine), curves_be.kyf
//                             (big-endian) and curves_20501.kyf (20.5.0.1),
//                             both with a morph data object, through the
//                             tool's record writer
//   fv_animgen controllers OUTDIR
//                             writes OUTDIR/controllers.kyf: the "Stage"
//                             scene, where every kind of controller moves
//                             something, and its camera; and, through the
//                             record writer, controllers_20309.kyf (older
//                             geometry with a geometry morpher and a
//                             bone-LOD controller) and controllers_20500.kyf
//                             (multi-target controllers), each also
//                             big-endian (_be)
//   fv_animgen clips OUTDIR   writes OUTDIR/arm.kyf (fv_meshgen's software-
//                             skinned arm under "Arm" and "Arm NonAccum",
//                             with a cumulative controller manager holding
//                             the two clips), wave.kf, walk.kf and clips.kf
//                             (a clip for every evaluator of the curve set),
//                             and by the record writer clips_be.kf (big-
//                             endian) and clips_20100.kf (the older item
//                             layout, its names in a string palette),
//                             moves.kyf (every B-spline form, a closed
//                             banking path and a look-at, each interpolator
//                             beside the evaluator converted from it) and
//                             moves.kf (the clips "spline", "path" and
//                             "lookat" that play them on the arm)
//   fv_animgen actor OUTDIR   writes the arm actor: OUTDIR/arm.kfm (binary
//                             30.1.0.3: idle, wave and bend with their
//                             cross-fade, blend, morph, chain and default
//                             transitions and a layer group), arm_text.kfm
//                             (the text form of what it can carry), the
//                             model arm_model.kyf and idle.kf, wave.kf and
//                             bend.kf, and OUTDIR/kfm/: every binary
//                             version the reader tells apart (1.2.6.0 in
//                             both byte orders), the text form with every
//                             keyword, and the malformed forms
//   fv_animgen older OUTDIR   writes OUTDIR/older/: clips.kf (the clip set,
//                             newest, through the engine) and moves.kf (the
//                             moving clips: B-spline, path, look-at), and
//                             by the record writer their older item layouts
//                             (10.1.0.114
//                             with inline names, a string palette, begin
//                             and end times and the manager's link,
//                             20.1.0.0 with a string palette, 20.3.0.8
//                             with flags, 20.4.0.12, 20.5.0.0, and
//                             20.5.0.1's item list), from 20.1.0.0 in both
//                             byte orders
//   fv_animgen check DIR      loads the three curve files (when DIR holds
//                             curves.kyf, or neither controllers.kyf nor
//                             clips.kf): every
//                             interpolator of curves.kyf against its
//                             evaluator at 201 times, the other two object
//                             by object against it; and, when DIR holds
//                             controllers.kyf, every controller's target at
//                             60 times against its curve, the 20.3.0.9
//                             copies' converted streams, weights and levels,
//                             and that the 20.5.0.0 copies lost their
//                             multi-target controllers; when DIR holds
//                             clips.kf, the clip files clip by clip (fields,
//                             and poses sampled through a manager at 21
//                             times; the two written copies against
//                             clips.kf, the older by its poses and timing,
//                             since it converts as it links), arm.kyf's
//                             manager, moves.kyf's pairs at 201 times and
//                             moves.kf's clips; when DIR holds arm.kfm, every actor
//                             file against the actor's content as far as
//                             its version carries it, or its refusal code,
//                             and the actor loaded from arm.kfm; when DIR
//                             holds older/, each older file against
//                             older/clips.kf or older/moves.kf as read; a
//                             line per
//                             file,
//                             then "check: F files, N checks, M differ"
//                             (exit 1 when a file is refused or anything
//                             differs)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "engine/animation/actors/KyActorManager.h"
#include "tools/animgen/ActorScene.h"
#include "tools/animgen/AnimGen.h"
#include "tools/animgen/KfmWriter.h"
#include "tools/animgen/ClipScene.h"
#include "tools/animgen/ControllerScene.h"
#include "tools/animgen/MoveClips.h"
#include "tools/kyf/FVBox.h"
#include "tools/common/ToolCli.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Memory/Memory.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {"fv_animgen",
                                 "usage: fv_animgen curves OUTDIR\n"
                                 "       fv_animgen controllers OUTDIR\n"
                                 "       fv_animgen clips OUTDIR\n"
                                 "       fv_animgen actor OUTDIR\n"
                                 "       fv_animgen older OUTDIR\n"
                                 "       fv_animgen check DIR\n"
                                 "       fv_animgen --help | --version\n"};

constexpr const char* kHostFile = "curves.kyf";
constexpr const char* kBigEndianFile = "curves_be.kyf";
constexpr const char* kOldFile = "curves_20501.kyf";
constexpr const char* kControllerFile = "controllers.kyf";
// The 20.3.0.9 copies (older geometry), little- and big-endian.
constexpr const char* kOlderGeometryFiles[2] = {"controllers_20309.kyf", "controllers_20309_be.kyf"};
// The 20.5.0.0 copies, little- and big-endian.
constexpr const char* kMultiTargetFiles[2] = {"controllers_20500.kyf", "controllers_20500_be.kyf"};
constexpr const char* kClipFile = "clips.kf";
constexpr const char* kClipBigEndianFile = "clips_be.kf";
constexpr const char* kClipOlderFile = "clips_20100.kf";
constexpr const char* kWaveFile = "wave.kf";
constexpr const char* kWalkFile = "walk.kf";
constexpr const char* kArmFile = "arm.kyf";
// The B-spline, path and look-at pairs, and the clips that play them.
constexpr const char* kMovePairFile = "moves.kyf";
constexpr const char* kMoveClipFile = "moves.kf";

int WriteControllers(const char* folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (std::filesystem::path(folder) / kControllerFile).string();
    KyStream stream;
    for (const KyPointer<KyObject>& object : animgen::BuildControllerScene()) stream.InsertObject(object);
    std::string reason;
    if (!toolcli::WriteThrough(
            path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); }, &reason))
        return toolcli::Failed(kTool, path, reason);
    std::printf("%s\n", path.c_str());
    for (int order = 0; order < 2; ++order) {
        const std::string older = (std::filesystem::path(folder) / kOlderGeometryFiles[order]).string();
        if (!toolcli::WriteFile(older, animgen::WriteOlderGeometryFile(order == 1), &reason))
            return toolcli::Failed(kTool, older, reason);
        std::printf("%s\n", older.c_str());
        const std::string old = (std::filesystem::path(folder) / kMultiTargetFiles[order]).string();
        if (!toolcli::WriteFile(old, animgen::WriteMultiTargetFile(order == 1), &reason))
            return toolcli::Failed(kTool, old, reason);
        std::printf("%s\n", old.c_str());
    }
    return 0;
}

// An older copy's line; false when it was refused.
bool CheckOlder(const std::string& path, const char* name, bool geometry, uint32_t& checks, uint32_t& differ) {
    KyStream stream;
    if (!stream.Load(path.c_str())) {
        std::printf("%s: refused: %s\n", name, stream.GetLastErrorMessage());
        return false;
    }
    std::vector<KyPointer<KyObject>> objects;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) objects.emplace_back(stream.GetObjectAt(i));
    const animgen::ControllerCheck result =
        geometry ? animgen::CheckOlderGeometryFile(objects) : animgen::CheckMultiTargetFile(objects);
    std::printf("%s: %u controllers after the conversion, %u checks, %u differ%s%s\n", name,
                result.controllers, result.checks, result.differ, result.firstDifference.empty() ? "" : "; first: ",
                result.firstDifference.c_str());
    checks += result.checks;
    differ += result.differ;
    return true;
}

// The controller scene's line; false when it was refused.
bool CheckControllers(const std::string& path, uint32_t& checks, uint32_t& differ) {
    KyStream stream;
    if (!stream.Load(path.c_str())) {
        std::printf("%s: refused: %s\n", kControllerFile, stream.GetLastErrorMessage());
        return false;
    }
    std::vector<KyPointer<KyObject>> objects;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) objects.emplace_back(stream.GetObjectAt(i));
    const animgen::ControllerCheck result = animgen::CheckControllerScene(objects);
    std::printf("%s: %u controllers, %u checks, %u differ%s%s\n", kControllerFile, result.controllers,
                result.checks, result.differ, result.firstDifference.empty() ? "" : "; first: ",
                result.firstDifference.c_str());
    checks += result.checks;
    differ += result.differ;
    return result.controllers != 0;
}

int Write(const char* folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<KyPointer<KyObject>> objects = animgen::BuildCurves();
    if (objects.empty()) return toolcli::Failed(kTool, folder, "the curves cannot be made");
    const std::string host = (std::filesystem::path(folder) / kHostFile).string();
    KyStream stream;
    for (const KyPointer<KyObject>& object : objects) stream.InsertObject(object);
    std::string reason;
    if (!toolcli::WriteThrough(
            host, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
            &reason))
        return toolcli::Failed(kTool, host, reason);
    std::printf("%s\n", host.c_str());
    struct Form {
        const char* name;
        animgen::RecordForm form;
    };
    animgen::RecordForm bigEndian;
    bigEndian.bigEndian = true;
    animgen::RecordForm old;
    old.version = 0x14050001;
    for (const Form& form : {Form{kBigEndianFile, bigEndian}, Form{kOldFile, old}}) {
        const std::string path = (std::filesystem::path(folder) / form.name).string();
        if (!toolcli::WriteFile(path, animgen::WriteRecords(objects, form.form), &reason))
            return toolcli::Failed(kTool, path, reason);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

// The curve files' lines; false when the host copy or another is refused.
bool CheckCurves(const char* folder, uint32_t& checks, uint32_t& differ) {
    bool refused = false;
    std::vector<KyPointer<KyObject>> host;
    const std::string hostPath = (std::filesystem::path(folder) / kHostFile).string();
    animgen::CheckResult result = animgen::CheckFile(hostPath, nullptr, &host);
    if (!result.loaded) {
        std::printf("%s: refused: %s\n", kHostFile, result.refusal.c_str());
        refused = true;
    } else {
        std::printf("%s: %s, %u checks, %u differ\n", kHostFile, result.summary.c_str(),
                    result.checks, result.differ);
        checks += result.checks;
        differ += result.differ;
    }
    for (const char* name : {kBigEndianFile, kOldFile}) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        if (host.empty()) {
            std::printf("%s: not compared (no host copy)\n", name);
            continue;
        }
        result = animgen::CheckFile(path, &host, nullptr);
        if (!result.loaded) {
            std::printf("%s: refused: %s\n", name, result.refusal.c_str());
            refused = true;
            continue;
        }
        std::printf("%s: %s, %u checks, %u differ\n", name, result.summary.c_str(), result.checks,
                    result.differ);
        checks += result.checks;
        differ += result.differ;
    }
    return !refused && !host.empty();
}

bool SaveObjects(const std::string& path, const std::vector<KyObject*>& objects, std::string* reason) {
    KyStream stream;
    for (KyObject* object : objects) stream.InsertObject(object);
    return toolcli::WriteThrough(
        path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); }, reason);
}

int WriteClips(const char* folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    KyPointer<KySequenceData> wave = animgen::BuildWave();
    KyPointer<KySequenceData> walk = animgen::BuildWalk();
    KyPointer<KyNode> arm = animgen::BuildClipArm(wave, walk);
    std::vector<KyPointer<KyObject>> set = animgen::BuildClipSet();
    std::vector<KyObject*> clips;
    for (const KyPointer<KyObject>& clip : set) clips.push_back(clip);
    struct File {
        const char* name;
        std::vector<KyObject*> objects;
    };
    std::vector<KyPointer<KyObject>> pairs = animgen::BuildMovePairs();
    std::vector<KyPointer<KySequenceData>> moves = animgen::BuildMoveClips();
    if (pairs.empty() || moves.empty()) return toolcli::Failed(kTool, folder, "the moving clips cannot be built");
    std::vector<KyObject*> pairObjects;
    for (const KyPointer<KyObject>& object : pairs) pairObjects.push_back(object);
    std::vector<KyObject*> moveObjects;
    for (const KyPointer<KySequenceData>& clip : moves) moveObjects.push_back(clip);
    const File files[] = {{kArmFile, {arm.Get()}}, {kWaveFile, {wave.Get()}}, {kWalkFile, {walk.Get()}},
                          {kClipFile, clips}, {kMovePairFile, pairObjects}, {kMoveClipFile, moveObjects}};
    for (const File& file : files) {
        const std::string path = (std::filesystem::path(folder) / file.name).string();
        std::string reason;
        if (!SaveObjects(path, file.objects, &reason)) return toolcli::Failed(kTool, path, reason);
        std::printf("%s\n", path.c_str());
    }
    // The record writer's copies: big-endian, and the older item layout.
    animgen::RecordForm bigEndian;
    bigEndian.bigEndian = true;
    bigEndian.morphData = false;
    animgen::RecordForm older;
    older.version = animgen::kClipVersionPalette;
    older.morphData = false;
    for (const auto& [name, form] : {std::pair{kClipBigEndianFile, bigEndian}, std::pair{kClipOlderFile, older}}) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        std::string reason;
        if (!toolcli::WriteFile(path, animgen::WriteClipRecords(set, form), &reason))
            return toolcli::Failed(kTool, path, reason);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

// The clip files' lines; false when one is refused.
bool CheckClips(const char* folder, uint32_t& files, uint32_t& checks, uint32_t& differ) {
    std::vector<KyPointer<KySequenceData>> set;
    {
        // Written once, as the file was: saving snaps rotation parts within
        // 1e-8 of 0 in the objects themselves.
        KyStream stream;
        for (const KyPointer<KyObject>& object : animgen::BuildClipSet()) {
            set.emplace_back(static_cast<KySequenceData*>(object.Get()));
            stream.InsertObject(object);
        }
        char* buffer = nullptr;
        uint32_t size = 0;
        if (stream.Save(buffer, size)) tov::Free(buffer);
    }
    const std::vector<KyPointer<KySequenceData>> wave = {animgen::BuildWave()};
    const std::vector<KyPointer<KySequenceData>> walk = {animgen::BuildWalk()};
    const std::vector<KyPointer<KySequenceData>> both = {wave[0], walk[0]};
    // The record writer's copies are compared with clips.kf as read.
    std::vector<KyPointer<KySequenceData>> written;
    KySequenceData::LoadSequenceDataFromFile((std::filesystem::path(folder) / kClipFile).string().c_str(), written);
    bool refused = false;
    struct File {
        const char* name;
        const std::vector<KyPointer<KySequenceData>>* expected;
    };
    for (const File& file : {File{kClipFile, &set}, File{kClipBigEndianFile, &written},
                             File{kClipOlderFile, &written}, File{kWaveFile, &wave}, File{kWalkFile, &walk},
                             File{kArmFile, &both}}) {
        ++files;
        const std::string path = (std::filesystem::path(folder) / file.name).string();
        const animgen::ClipCheck result =
            file.expected == &both ? animgen::CheckClipArm(path, both)
                                   : animgen::CheckClipFile(path, *file.expected, file.name != kClipOlderFile);
        if (!result.loaded) {
            std::printf("%s: refused: %s\n", file.name, result.refusal.c_str());
            refused = true;
            continue;
        }
        std::printf("%s: %u clips, %u checks, %u differ%s%s\n", file.name, result.clips, result.checks,
                    result.differ, result.first.empty() ? "" : "; first: ", result.first.c_str());
        checks += result.checks;
        differ += result.differ;
    }
    ++files;
    const animgen::MoveCheck moves =
        animgen::CheckMovePairs((std::filesystem::path(folder) / kMovePairFile).string());
    if (!moves.loaded) {
        std::printf("%s: refused: %s\n", kMovePairFile, moves.refusal.c_str());
        refused = true;
    } else {
        std::printf("%s: %u interpolators against their evaluators at 201 times, %u checks, %u differ%s%s\n",
                    kMovePairFile, moves.pairs, moves.checks, moves.differ, moves.first.empty() ? "" : "; first: ",
                    moves.first.c_str());
        checks += moves.checks;
        differ += moves.differ;
    }
    ++files;
    const std::vector<KyPointer<KySequenceData>> moveClips = animgen::BuildMoveClips();
    const animgen::ClipCheck played =
        animgen::CheckClipFile((std::filesystem::path(folder) / kMoveClipFile).string(), moveClips, false);
    if (!played.loaded) {
        std::printf("%s: refused: %s\n", kMoveClipFile, played.refusal.c_str());
        refused = true;
    } else {
        std::printf("%s: %u clips, %u checks, %u differ%s%s\n", kMoveClipFile, played.clips, played.checks,
                    played.differ, played.first.empty() ? "" : "; first: ", played.first.c_str());
        checks += played.checks;
        differ += played.differ;
    }
    return !refused;
}

// fv_animgen older: the clip set's and the moving clips' newest copies and
// their older forms, each older form compared with its newest copy as read.
constexpr const char* kOlderFolder = "older";
struct OlderSet {
    const char* name;  // the newest copy is NAME.kf, the older NAME_FORM.kf
    bool moving;       // the moving clips, else the clip set
};
constexpr OlderSet kOlderSets[] = {{"clips", false}, {"moves", true}};
struct OlderForm {
    const char* suffix;
    uint32_t version;
    bool bigEndian;
};
constexpr OlderForm kOlderForms[] = {
    {"_1010114", animgen::kClipVersionOldest, false},
    {"_20100", animgen::kClipVersionPalette, false},
    {"_20100_be", animgen::kClipVersionPalette, true},
    {"_20308", animgen::kClipVersionFlags, false},
    {"_20308_be", animgen::kClipVersionFlags, true},
    {"_204012", animgen::kClipVersionLookAtTransform, false},
    {"_204012_be", animgen::kClipVersionLookAtTransform, true},
    {"_20500", 0x14050000, false},
    {"_20500_be", 0x14050000, true},
    {"_20501", animgen::kClipVersionItemList, false},
    {"_20501_be", animgen::kClipVersionItemList, true},
};
std::string OlderName(const OlderSet& set, const char* suffix) {
    return std::string(set.name) + suffix + ".kf";
}

int WriteOlder(const char* folder) {
    const std::filesystem::path older = std::filesystem::path(folder) / kOlderFolder;
    std::error_code error;
    std::filesystem::create_directories(older, error);
    for (const OlderSet& olderSet : kOlderSets) {
        std::vector<KyPointer<KyObject>> set;
        animgen::InterpolatorSources sources;
        if (olderSet.moving) {
            for (const KyPointer<KySequenceData>& clip : animgen::BuildMoveClips(&sources))
                set.emplace_back(clip.Get());
            if (set.empty()) return toolcli::Failed(kTool, folder, "the moving clips cannot be built");
        } else {
            set = animgen::BuildClipSet();
        }
        std::vector<KyObject*> clips;
        for (const KyPointer<KyObject>& clip : set) clips.push_back(clip);
        std::string reason;
        const std::string newest = (older / OlderName(olderSet, "")).string();
        if (!SaveObjects(newest, clips, &reason)) return toolcli::Failed(kTool, newest, reason);
        std::printf("%s\n", newest.c_str());
        for (const OlderForm& form : kOlderForms) {
            animgen::RecordForm record;
            record.version = form.version;
            record.bigEndian = form.bigEndian;
            record.morphData = false;
            const std::string path = (older / OlderName(olderSet, form.suffix)).string();
            if (!toolcli::WriteFile(path, animgen::WriteClipRecords(set, record, &sources), &reason))
                return toolcli::Failed(kTool, path, reason);
            std::printf("%s\n", path.c_str());
        }
    }
    return 0;
}

// The older folder's lines; false when a file is refused.
bool CheckOlderClips(const char* folder, uint32_t& files, uint32_t& checks, uint32_t& differ) {
    const std::filesystem::path older = std::filesystem::path(folder) / kOlderFolder;
    bool refused = false;
    for (const OlderSet& set : kOlderSets) {
        std::vector<KyPointer<KySequenceData>> newest;
        ++files;
        const std::string newestName = std::string(kOlderFolder) + "/" + OlderName(set, "");
        if (!KySequenceData::LoadSequenceDataFromFile((older / OlderName(set, "")).string().c_str(), newest) ||
            newest.empty()) {
            std::printf("%s: refused: it cannot be read (missing, cut or damaged)\n", newestName.c_str());
            refused = true;
            continue;
        }
        std::printf("%s: %zu clips, the newest copy\n", newestName.c_str(), newest.size());
        for (const OlderForm& form : kOlderForms) {
            ++files;
            const std::string name = std::string(kOlderFolder) + "/" + OlderName(set, form.suffix);
            // Older items convert as they link: compared by timing, text keys,
            // evaluator counts and poses.
            const animgen::ClipCheck result =
                animgen::CheckClipFile((older / OlderName(set, form.suffix)).string(), newest, false);
            if (!result.loaded) {
                std::printf("%s: refused: %s\n", name.c_str(), result.refusal.c_str());
                refused = true;
                continue;
            }
            std::printf("%s: %u clips, %u checks, %u differ%s%s\n", name.c_str(), result.clips, result.checks,
                        result.differ, result.first.empty() ? "" : "; first: ", result.first.c_str());
            checks += result.checks;
            differ += result.differ;
        }
    }
    return !refused;
}

constexpr const char* kActorFile = "arm.kfm";
constexpr const char* kActorTextFile = "arm_text.kfm";

int WriteActor(const char* folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "kfm", error);
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    animgen::BuildArmActor(*tool);
    KyPointer<KyNode> arm = animgen::BuildActorArm();
    KyPointer<KySequenceData> idle = animgen::BuildIdle();
    KyPointer<KySequenceData> wave = animgen::BuildWave();
    KyPointer<KySequenceData> bend = animgen::BuildBend();
    struct Scene {
        const char* name;
        KyObject* object;
    };
    for (const Scene& file : {Scene{animgen::kActorModelFile, arm.Get()}, Scene{"idle.kf", idle.Get()},
                              Scene{kWaveFile, wave.Get()}, Scene{"bend.kf", bend.Get()}}) {
        const std::string path = (std::filesystem::path(folder) / file.name).string();
        std::string reason;
        if (!SaveObjects(path, {file.object}, &reason)) return toolcli::Failed(kTool, path, reason);
        std::printf("%s\n", path.c_str());
    }
    std::vector<std::pair<std::string, kyf::Bytes>> outputs;
    outputs.emplace_back(kActorFile, animgen::WriteKfmBinary(*tool, animgen::KfmForm{}));
    const std::string text = animgen::WriteKfmText(*tool);
    outputs.emplace_back(kActorTextFile, kyf::Bytes(text.begin(), text.end()));
    for (animgen::KfmSample& sample : animgen::BuildKfmSamples(*tool))
        outputs.emplace_back(sample.name, std::move(sample.bytes));
    for (const auto& [name, bytes] : outputs) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        std::string reason;
        if (!toolcli::WriteFile(path, bytes, &reason)) return toolcli::Failed(kTool, path, reason);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

// An actor file read from disk; the result code, or 15 when it cannot be
// opened.
uint32_t ReadKfm(const std::string& path, KyKFMTool& tool) {
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 4096, false);
    if (file == nullptr) return KyKFMTool::KFM_BAD_HEADER;
    uint32_t result = file->IsGood() ? tool.ReadFile(*file, tov::FilePath::ToNativeSeparators(path.c_str()).c_str())
                                     : static_cast<uint32_t>(KyKFMTool::KFM_BAD_HEADER);
    delete file;
    return result;
}

// The actor files' lines; false when one reads otherwise than it must.
bool CheckActor(const char* folder, uint32_t& files, uint32_t& checks, uint32_t& differ) {
    KyPointer<KyKFMTool> arm = new KyKFMTool();
    animgen::BuildArmActor(*arm);
    bool wrong = false;
    std::vector<animgen::KfmSample> samples = animgen::BuildKfmSamples(*arm);
    samples.insert(samples.begin(), {kActorTextFile, {}, 0x01010000, true, 0});
    samples.insert(samples.begin(), {kActorFile, {}, 0x1E010003, false, 0});
    for (const animgen::KfmSample& sample : samples) {
        ++files;
        const std::string path = (std::filesystem::path(folder) / sample.name).string();
        KyPointer<KyKFMTool> tool = new KyKFMTool();
        const uint32_t result = ReadKfm(path, *tool);
        if (sample.result != 0) {
            ++checks;
            const bool as = result == sample.result;
            if (!as) ++differ;
            std::printf("%s: refused (%u)%s\n", sample.name.c_str(), result,
                        as ? "" : (" where " + std::to_string(sample.result) + " was due").c_str());
            continue;
        }
        if (result != 0) {
            std::printf("%s: refused (%u)\n", sample.name.c_str(), result);
            wrong = true;
            continue;
        }
        uint32_t fileChecks = 0;
        std::string first;
        const uint32_t fileDiffer = animgen::CompareKfm(*arm, *tool, sample.version, sample.text, fileChecks, first);
        std::printf("%s: %u checks, %u differ%s%s\n", sample.name.c_str(), fileChecks, fileDiffer,
                    first.empty() ? "" : "; first: ", first.c_str());
        checks += fileChecks;
        differ += fileDiffer;
    }
    // The actor itself: its model and every clip load.
    ++files;
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    const std::string path = (std::filesystem::path(folder) / kActorFile).string();
    if (ReadKfm(path, *tool) == 0) {
        KyPointer<KyActorManager> actor =
            KyActorManager::Create(tool, tov::FilePath::ToNativeSeparators(path.c_str()).c_str(), false, true);
        ++checks;
        const bool loaded = actor != nullptr && actor->GetSequence(animgen::kIdleID) != nullptr &&
                            actor->GetSequence(animgen::kWaveID) != nullptr &&
                            actor->GetSequence(animgen::kBendID) != nullptr;
        if (!loaded) ++differ;
        std::printf("actor: %s\n", loaded ? "the model and 3 clips load" : "does not load");
    }
    return !wrong;
}

// The curve files when the folder has them (or has no controller scene),
// then the controller scene and its older copies when it has those.
int Check(const char* folder) {
    uint32_t checks = 0;
    uint32_t differ = 0;
    bool refused = false;
    const std::string controllers = (std::filesystem::path(folder) / kControllerFile).string();
    const bool hasControllers = std::filesystem::exists(controllers);
    const bool hasClips = std::filesystem::exists(std::filesystem::path(folder) / kClipFile);
    const bool hasActor = std::filesystem::exists(std::filesystem::path(folder) / kActorFile);
    const bool hasOlder = std::filesystem::is_directory(std::filesystem::path(folder) / kOlderFolder);
    uint32_t files = 0;
    if ((!hasControllers && !hasClips && !hasActor && !hasOlder) || std::filesystem::exists(std::filesystem::path(folder) / kHostFile)) {
        files += 3;
        if (!CheckCurves(folder, checks, differ)) refused = true;
    }
    if (hasControllers) {
        ++files;
        if (!CheckControllers(controllers, checks, differ)) refused = true;
        for (int order = 0; order < 2; ++order) {
            for (const char* name : {kOlderGeometryFiles[order], kMultiTargetFiles[order]}) {
                ++files;
                if (!CheckOlder((std::filesystem::path(folder) / name).string(), name,
                                name == kOlderGeometryFiles[order], checks, differ))
                    refused = true;
            }
        }
    }
    if (hasClips && !CheckClips(folder, files, checks, differ)) refused = true;
    if (hasActor && !CheckActor(folder, files, checks, differ)) refused = true;
    if (hasOlder && !CheckOlderClips(folder, files, checks, differ)) refused = true;
    std::printf("check: %u files, %u checks, %u differ\n", files, checks, differ);
    return refused || differ != 0 ? 1 : 0;
}

int Run(int argc, char** argv) {
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    if (argc == 3 && std::strcmp(argv[1], "curves") == 0) {
        if (toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "name the folder to write");
        return Write(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "controllers") == 0) {
        if (toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "name the folder to write");
        return WriteControllers(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "clips") == 0) {
        if (toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "name the folder to write");
        return WriteClips(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "actor") == 0) {
        if (toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "name the folder to write");
        return WriteActor(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "older") == 0) {
        if (toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "name the folder to write");
        return WriteOlder(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        if (toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "name the folder to check");
        return Check(argv[2]);
    }
    return toolcli::UsageError(
        kTool, "say curves OUTDIR, controllers OUTDIR, clips OUTDIR, actor OUTDIR, older OUTDIR or check DIR");
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 2;
    if (KyAnimationLibrary::IsInitialised()) {
        kyf::RegisterBoxLoader();
        result = Run(argc, argv);
        kyf::UnregisterBoxLoader();
    }
    else
        std::fprintf(stderr, "fv_animgen: the animation library did not start\n");
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
