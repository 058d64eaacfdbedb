// Writes the note highway's content into a program folder: the flat models
// (with the ids the highway reads), the scenes as .kyf files, each actor's
// KFM in the text form with its sequences as .kf files (one clip each, of
// its length, cycle and "end" key, whose evaluators move the actor's
// shapes: KitClips.h),
// the string atlas, the highway's message entity (the messaging component
// and a movie of its own in one model, its movie, whose script traces what
// "ExecuteFunction" is asked, and the script that links it), the "Guitars"
// record with its two default entries, the
// asset-web metadata that locates them, and (unless the folder has one) a
// Config.ini that has the program draw and find the assets in the folder.
// Small and deterministic.
//
// The engine's libraries (and the mesh library) must be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/sequences/KySequenceData.h"
#include "engine/main/scene/KyNode.h"

namespace highwaykit {

// The frets of the kit's highways.
constexpr int kKitFrets = 24;

struct KitFile {
    std::string path;  // below the folder
    std::string kind;  // "scene", "model", "actor", "sequence", "movie", "movie script", "script",
                       // "texture", "record", "settings"
};

struct SequenceInfo {
    float length = 0.5f;
    std::string endKey;
    bool loops = false;
};
// What the kit writes for a sequence of that name.
SequenceInfo SequenceInfoOf(const std::string& name);
// The clip a sequence file holds (KitClips.h).
KyPointer<KySequenceData> BuildSequence(const std::string& name);

// The files WriteKit writes, in order.
std::vector<KitFile> KitFiles();
// False with the reason when a file cannot be written.
bool WriteKit(const std::string& folder, std::string& reason);
// The text of one written file: a scene's node tree, or the file itself.
bool DumpFile(const std::string& path, std::string& text, std::string& reason);

// The scene file (below the folder) of an actor's flat model; empty for
// none.
std::string SceneFileOf(uint32_t model);

// The guitars' record as JSON text.
std::string GuitarsRecord();

}  // namespace highwaykit
