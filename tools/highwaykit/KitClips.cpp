/*
 * Turns a sequence name into a finished animation clip and prints a clip back as text. The name
 * alone decides everything: SequenceInfoOf gives length and cycle, TargetsOf picks the mesh names,
 * and Motion picks the keys for each of them. The helpers in between each build one linear key
 * array and wrap it in an evaluator tagged with its target. BuildClip joins these with the "start"
 * and "end" text keys and sorts the evaluators last. Names that match no rule still give a valid
 * clip that moves nothing.
 */
#include "tools/highwaykit/KitClips.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/animation/curves/KyPoint3Evaluator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyPosData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"

namespace highwaykit {
namespace {

using Key = KyAnimationKey;
// The controller type in every transform evaluator's tag; Flash uses a different one for material
// colours.
constexpr const char* kTransform = "KyTransformController";
constexpr float kPi = 3.14159265f;

// rfind with start position 0 can only match at the beginning, so the rest of the name is not
// searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The size test comes first because the subtraction would wrap around for a name shorter than the
// suffix.
bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The meshes a clip moves: the shapes of the scenes whose actors play it.
std::vector<const char*> TargetsOf(const std::string& name) {
    // The order of these tests matters: "FX_Hit" has to be tried before the wider "FX_", or the
    // hit would move the marker instead of the piece. Likewise FX_Neutral_Loop is caught by "FX_"
    // and never reaches the "_Loop" line, so it drives the marker alone.
    if (StartsWith(name, "String_")) return {"StringBaseShape"};
    if (StartsWith(name, "FingerBar_")) return {"FingerBarShape"};
    if (name == "Arrow_Spin") return {"PieceShape", "PegShape"};
    if (StartsWith(name, "FX_Hit")) return {"PieceShape"};
    if (StartsWith(name, "FX_") || StartsWith(name, "Shape_Fret_")) return {"FretMarkerShape"};
    if (EndsWith(name, "_Loop")) return {"PieceShape", "FretMarkerShape", "GemShape"};
    if (StartsWith(name, "ChordName_Start_") || StartsWith(name, "ChordName_End_")) return {"ChordName"};
    return {};
}

// Returns a bare new object; each caller puts it into a KyPointer when it returns. The tag holds
// only the object's name and the controller type, the other three fields stay empty.
KyTransformEvaluator* Evaluator(const char* target) {
    auto* evaluator = new KyTransformEvaluator();
    evaluator->SetIDTag(KyFixedString(target), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                        KyFixedString());
    return evaluator;
}

// Linear scale keys at the given times.
KyPointer<KyEvaluator> Scale(const char* target, const std::vector<std::pair<float, float>>& keys) {
    const auto count = static_cast<uint32_t>(keys.size());
    KyAnimationKey* array = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The step through the array is the size of the linear key, the type it was allocated as,
        // although the base key type is enough to set time and value.
        auto* key = static_cast<KyFloatKey*>(Key::GetKeyAt(array, i, sizeof(KyFloatKeyLinear)));
        key->m_time = keys[i].first;
        key->m_value = keys[i].second;
    }
    KyTransformEvaluator* evaluator = Evaluator(target);
    evaluator->SetScaleKeys(array, count, Key::KEY_LINEAR);
    return KyPointer<KyEvaluator>(evaluator);
}

// Linear translation keys at the given times, in the neck's terms (along,
// height, depth).
KyPointer<KyEvaluator> Move(const char* target, const std::vector<std::pair<float, KyPoint3>>& keys) {
    const auto count = static_cast<uint32_t>(keys.size());
    KyAnimationKey* array = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto* key = static_cast<KyPoint3Key*>(Key::GetKeyAt(array, i, sizeof(KyPoint3KeyLinear)));
        key->m_time = keys[i].first;
        // KitPoint turns the neck's terms into world axes: a height of 0.05 with no length or
        // depth ends up as 0.05 on world z.
        key->m_value = KitPoint(keys[i].second.x, keys[i].second.y, keys[i].second.z);
    }
    KyTransformEvaluator* evaluator = Evaluator(target);
    evaluator->SetPosKeys(array, count, Key::KEY_LINEAR);
    return KyPointer<KyEvaluator>(evaluator);
}

// One turn about the shape's normal (the depth axis, world x) over the
// length.
KyPointer<KyEvaluator> Spin(const char* target, float length) {
    // Five keys give four quarter turns. A start and an end key alone would not do, since both
    // stand for the same orientation and no turn would be seen.
    constexpr uint32_t kSteps = 5;
    KyAnimationKey* array = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kSteps);
    for (uint32_t i = 0; i < kSteps; ++i) {
        auto* key = static_cast<KyRotKey*>(Key::GetKeyAt(array, i, sizeof(KyRotKeyLinear)));
        const float share = static_cast<float>(i) / static_cast<float>(kSteps - 1);
        // A quaternion takes half the angle, so a full turn runs this from 0 to pi. Key 1 has
        // share 0.25 and half = pi/4, which is a turn of 90 degrees; key 4 gives (-1, 0, 0, 0),
        // the starting pose with the sign reversed.
        const float half = share * kPi;
        key->m_time = share * length;
        key->m_quat = {std::cos(half), std::sin(half), 0.0f, 0.0f};
    }
    KyTransformEvaluator* evaluator = Evaluator(target);
    evaluator->SetRotKeys(array, kSteps, Key::KEY_LINEAR);
    return KyPointer<KyEvaluator>(evaluator);
}

// The fret marker's material colour (diffuse "DIFF" or self-illumination
// "SELF_ILLUM") from its rest to the flash at a quarter of the length and
// back.
KyPointer<KyEvaluator> Flash(const char* target, const char* colour, const KyPoint3& rest,
                             const KyPoint3& flash, float length) {
    // The points are colours, so they are stored as they are and not passed through KitPoint as in
    // Move. With a length of 0.5 the flash peaks at 0.125 seconds and fades over the remaining
    // 0.375.
    const std::pair<float, KyPoint3> points[] = {{0.0f, rest}, {length * 0.25f, flash}, {length, rest}};
    constexpr uint32_t kCount = 3;
    KyAnimationKey* array = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        auto* key = static_cast<KyPoint3Key*>(Key::GetKeyAt(array, i, sizeof(KyPoint3KeyLinear)));
        key->m_time = points[i].first;
        key->m_value = points[i].second;
    }
    KyPointer<KyPosData> data = new KyPosData();
    data->SetKeys(array, kCount, Key::KEY_LINEAR);
    auto* evaluator = new KyPoint3Evaluator(data);
    // Here the tag also names the property and the colour, so the "DIFF" and "SELF_ILLUM"
    // evaluators of one mesh stay distinct.
    evaluator->SetIDTag(KyFixedString(target), KyFixedString("KyMaterialProperty"),
                        KyFixedString("KyMaterialColorController"), KyFixedString(colour), KyFixedString());
    return KyPointer<KyEvaluator>(evaluator);
}

// The last number in the name.
int TrailingNumber(const std::string& name) {
    // Walks back over the text behind the last digit, then over the digits themselves.
    // "String_Bend_Fret12_A_On" gives 12, "Shape_Fret_07" gives 7, and a name without digits gives
    // 0.
    size_t end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
    return begin < end ? std::atoi(name.substr(begin, end - begin).c_str()) : 0;
}

// The first matching rule wins, and null means that the name has no motion. The result is for one
// target; BuildClip calls this once for each mesh TargetsOf lists.
KyPointer<KyEvaluator> Motion(const std::string& name, const char* target, float l) {
    if (name == "Arrow_Spin") return Spin(target, l);
    if (EndsWith(name, "_Loop")) return Scale(target, {{0.0f, 1.0f}, {l * 0.5f, 1.15f}, {l, 1.0f}});
    if (name == "FX_Hit") return Scale(target, {{0.0f, 0.6f}, {l, 1.4f}});
    if (name == "FX_Success_Single" || name == "FX_Fail_Single")
        return Scale(target, {{0.0f, 1.0f}, {l * 0.25f, 1.3f}, {l, 1.0f}});
    if (StartsWith(name, "Shape_Fret_")) {
        // The stretch grows evenly with the fret, from 1 at fret 0 to 2 at fret kKitFrets.
        const float reach = 1.0f + static_cast<float>(TrailingNumber(name)) / static_cast<float>(kKitFrets);
        return Scale(target, {{0.0f, 1.0f}, {l, reach}});
    }
    if (StartsWith(name, "String_Vibrato_")) {
        const float a = 0.05f;
        // One full swing in height: up by 0.05 at a quarter, through rest at half, down by 0.05 at
        // three quarters and back to rest.
        return Move(target, {{0.0f, {0, 0, 0}}, {l * 0.25f, {0, a, 0}}, {l * 0.5f, {0, 0, 0}},
                             {l * 0.75f, {0, -a, 0}}, {l, {0, 0, 0}}});
    }
    // "String_Bend_Reset" does not match because of the "Fret" in the prefix; it falls through to
    // the reset rule below. Names ending in "_A_On" raise the string by 0.3, the "_B_On" ones
    // lower it by as much.
    if (StartsWith(name, "String_Bend_Fret")) {
        const float lift = EndsWith(name, "_A_On") ? 0.3f : -0.3f;
        return Move(target, {{0.0f, {0, 0, 0}}, {l, {0, lift, 0}}});
    }
    // The first 12 characters end with the string count, so "FingerBar_03" and
    // "FingerBar_03_flipped" both give 3 and a scale of 1.5. Two equal keys hold that scale for
    // the whole clip.
    if (StartsWith(name, "FingerBar_0")) {
        // The bar's shape spans two strings at scale 1.
        const float across = static_cast<float>(TrailingNumber(name.substr(0, 12))) * 0.5f;
        return Scale(target, {{0.0f, across}, {l, across}});
    }
    // The chord name's node stands at scale 8 (its letters are bound at a
    // third of their size): a name pops up to it, and grows as it flies
    // off into its box.
    if (StartsWith(name, "ChordName_Start_")) return Scale(target, {{0.0f, 4.0f}, {l, 8.0f}});
    if (StartsWith(name, "ChordName_End_")) return Scale(target, {{0.0f, 8.0f}, {l, 10.0f}});
    if (EndsWith(name, "_reset") || EndsWith(name, "_Reset")) {
        // Strings are displaced by their other clips, so they go back to zero translation; the
        // remaining shapes are scaled and go back to 1.
        if (StartsWith(name, "String_")) return Move(target, {{0.0f, {0, 0, 0}}, {l, {0, 0, 0}}});
        return Scale(target, {{0.0f, 1.0f}, {l, 1.0f}});
    }
    // Reached by names that have a target but no movement, such as "String_Sustain_fret3_On".
    return nullptr;
}

}  // namespace

// The length from SequenceInfoOf serves as duration, as the time of the last text key and as the
// time base of the motion keys, so the three agree.
KyPointer<KySequenceData> BuildClip(const std::string& name) {
    const SequenceInfo info = SequenceInfoOf(name);
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString(name.c_str()));
    clip->SetDuration(info.length);
    clip->SetFrequency(1.0f);
    clip->SetCycleType(info.loops ? KySequenceData::LOOP : KySequenceData::CLAMP);
    std::vector<KyTextKey> keys = {{0.0f, KyFixedString("start")},
                                   {info.length, KyFixedString(info.endKey.c_str())}};
    KyPointer<KyTextKeyExtraData> textKeys = new KyTextKeyExtraData();
    textKeys->SetKeys(keys.data(), static_cast<uint32_t>(keys.size()));
    clip->SetTextKeys(textKeys);
    // A null motion is skipped, which leaves the clip with its length and text keys only.
    for (const char* target : TargetsOf(name))
        if (KyPointer<KyEvaluator> motion = Motion(name, target, info.length)) clip->AddEvaluator(motion);
    // Success flashes the marker green, failure red; the rest is its grey
    // (diffuse 0.8, self-illumination half of it).
    if (name == "FX_Success_Single" || name == "FX_Fail_Single") {
        // These clips end up with three evaluators on the marker: the scale pulse from Motion and
        // the two colours here. The self-illumination peaks at half the diffuse flash, so success
        // reaches (0.05, 0.45, 0.05).
        const bool success = name == "FX_Success_Single";
        const KyPoint3 diffuse = success ? KyPoint3{0.1f, 0.9f, 0.1f} : KyPoint3{0.9f, 0.1f, 0.1f};
        clip->AddEvaluator(Flash("FretMarkerShape", "DIFF", KyPoint3{0.8f, 0.8f, 0.8f}, diffuse, info.length));
        clip->AddEvaluator(Flash("FretMarkerShape", "SELF_ILLUM", KyPoint3{0.4f, 0.4f, 0.4f}, diffuse * 0.5f,
                                 info.length));
    }
    // Has to follow the last AddEvaluator, including the colour ones.
    clip->SortEvaluators();
    return clip;
}

// The end key is printed as fixed text, as SequenceInfoOf gives every clip the key "end".
std::string DescribeClip(const KySequenceData& clip) {
    char line[256];
    std::snprintf(line, sizeof(line), "sequence \"%s\": %g s, end key \"end\", %s\n", clip.GetName().GetText(),
                  static_cast<double>(clip.GetDuration()),
                  clip.GetCycleType() == KySequenceData::LOOP ? "LOOP" : "CLAMP");
    std::string text = line;
    for (uint32_t i = 0; i < clip.GetEvaluatorCount(); ++i) {
        // Colour evaluators are described by property, with the count of their single channel 0.
        // The others are tried as transforms below, and a type that is neither adds no line.
        if (const auto* colour = KyDynamicCast<KyPoint3Evaluator>(clip.GetEvaluatorAt(i))) {
            std::snprintf(line, sizeof(line), "  evaluator \"%s\" %s %s: %u keys\n",
                          colour->GetIDTag().GetAVObjectName().GetText(),
                          colour->GetIDTag().GetCtlrType().GetText(), colour->GetIDTag().GetCtlrID().GetText(),
                          colour->GetKeyCount(0));
            text += line;
            continue;
        }
        const auto* evaluator = KyDynamicCast<KyTransformEvaluator>(clip.GetEvaluatorAt(i));
        if (evaluator == nullptr) continue;
        std::snprintf(line, sizeof(line), "  evaluator \"%s\": %u position, %u rotation, %u scale keys\n",
                      evaluator->GetIDTag().GetAVObjectName().GetText(), evaluator->GetKeyCount(KyEvaluator::POSITION),
                      evaluator->GetKeyCount(KyEvaluator::ROTATION), evaluator->GetKeyCount(KyEvaluator::SCALE));
        text += line;
    }
    return text;
}

}  // namespace highwaykit
