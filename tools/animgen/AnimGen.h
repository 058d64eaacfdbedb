// The curve set of fv_animgen and its checks.
//   BuildCurves       every key kind at 1, 2 and 9 keys, each with its data,
//                     interpolator and evaluator (the bool keys also as a
//                     timeline), an Euler record with an empty axis, the
//                     transform at 1, 2 and 9 keys and the six constants
//   WriteRecords      the same objects written field by field in any
//                     version and byte order, with a morph data object that
//                     only this writer makes; damaged forms for tests and
//                     the fuzzer's seeds
//   CheckFile         loads a file and compares it: the host copy pair by
//                     pair at 201 times, the others object by object
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyInterpolator.h"
#include "engine/main/object/KyObject.h"
#include "tools/kyf/KyfBytes.h"

namespace animgen {

// Top-level objects in file order.
std::vector<KyPointer<KyObject>> BuildCurves();

struct RecordForm {
    uint32_t version = 0x1E010003;  // 30.1.0.3
    bool bigEndian = false;
    bool morphData = true;  // append the morph data object
};
// The file bytes of the objects (as BuildCurves makes them) in the form.
kyf::Bytes WriteRecords(const std::vector<KyPointer<KyObject>>& objects, const RecordForm& form);

// The clips (sequence data, as BuildClipSet makes them) written field by
// field with their text keys, evaluators and key data, newest layout; at
// kClipVersionPalette and before as the older layout: every evaluator as
// the interpolator it converts from, its names as offsets into a string
// palette of the clip (C strings up to kClipVersionCStrings); after it up
// to kClipVersionItemList every evaluator as its interpolator too, the
// names as string references. Set
// `morphData` false: clip files hold no morph data.
constexpr uint32_t kClipVersionPalette = 0x14010000;   // 20.1.0.0
constexpr uint32_t kClipVersionCStrings = 0x14010000;  // 20.1.0.0
// The oldest form a file is read in; up to kClipVersionPhase the older
// layout carries a float more after the frequency.
constexpr uint32_t kClipVersionOldest = 0x0A010072;    // 10.1.0.114
constexpr uint32_t kClipVersionPhase = 0x0A030000;     // 10.3.0.0
// From here the older layout carries the clip's flags; at the last the
// newest layout with its item list.
constexpr uint32_t kClipVersionFlags = 0x14030008;     // 20.3.0.8
// The last form whose look-at record carries a transform nothing reads.
constexpr uint32_t kClipVersionLookAtTransform = 0x1404000C;  // 20.4.0.12
constexpr uint32_t kClipVersionItemList = 0x14050001;  // 20.5.0.1
// `sources` gives the interpolator of an evaluator SourceOf cannot make
// again (B-spline, path, look-at): the older items write it with what it
// links to.
using InterpolatorSources = std::map<const KyEvaluator*, KyPointer<KyInterpolator>>;
kyf::Bytes WriteClipRecords(const std::vector<KyPointer<KyObject>>& clips, const RecordForm& form,
                            const InterpolatorSources* sources = nullptr);

// Forms that must be refused or read as empty: cut, a key count past the
// record, a key type the content does not have, keys out of order.
std::vector<kyf::Bytes> DamagedFiles(const std::vector<KyPointer<KyObject>>& objects);

// The morph data the record writer adds: targets, vertices per target.
constexpr uint32_t kMorphTargets = 3;
constexpr uint32_t kMorphVertices = 4;

struct CheckResult {
    bool loaded = false;
    std::string refusal;  // why the file was refused
    uint32_t checks = 0;
    uint32_t differ = 0;
    std::string summary;  // one line after the file's name
};
// `host` null: the file is the host copy; its pairs are checked against
// each other. Otherwise its objects against host's, in order.
CheckResult CheckFile(const std::string& path, const std::vector<KyPointer<KyObject>>* host,
                      std::vector<KyPointer<KyObject>>* loaded);

}  // namespace animgen
