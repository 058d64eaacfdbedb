// The curve set, its record writer and its checks.
//
// Index: [SECTION] building the curves, [SECTION] the record writer,
// [SECTION] checks.
#include "tools/animgen/AnimGen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <array>
#include <map>
#include <string>

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyBoolEvaluator.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyBoolTimelineEvaluator.h"
#include "engine/animation/curves/KyColorEvaluator.h"
#include "engine/animation/curves/KyColorInterpolator.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstColorEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"
#include "engine/animation/curves/KyPathInterpolator.h"
#include "engine/animation/curves/KyPoint3Evaluator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyQuaternionEvaluator.h"
#include "engine/animation/curves/KyQuaternionInterpolator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyMorphData.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/stream/KyStream.h"

namespace animgen {
namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;

// =====================================================================
// [SECTION] building the curves
// =====================================================================

float TimeOf(uint32_t i) {
    // Key times rise by half a second from 0.25: a list of nine keys ends at 4.25. Starting above
    // 0 leaves room for samples before the first key, as ComparePair does not sample negative
    // times.
    return 0.25f + 0.5f * static_cast<float>(i);
}
// A wave between -2 and 2. The phase moves it, so curves built from the same key numbers still get
// different values and swapped components show up.
float ValueOf(uint32_t i, float phase) {
    return std::sin(0.9f * static_cast<float>(i) + phase) * 2.0f;
}
// The axis (0.48, 0.6, 0.64) has length 1, as 0.2304 + 0.36 + 0.4096 = 1, so every key is a unit
// quaternion. Neighbouring keys are 0.7 radians apart and their dot product stays at cos(0.35),
// which is positive. In a list of nine the w part turns negative from key 5 on, where half the
// angle is 1.75.
Q RotationOf(uint32_t i) {
    const float angle = 0.7f * static_cast<float>(i);
    const float s = std::sin(0.5f * angle);
    return {std::cos(0.5f * angle), 0.48f * s, 0.6f * s, 0.64f * s};
}

// The record must have been allocated for this same key type, because the casts to the Bezier and
// TCB structs are not checked. Linear and step keys get a time and a value and nothing more.
void FillFloatKey(KyAnimationKey* record, Key::KeyType type, uint32_t i, float phase) {
    auto* key = static_cast<KyFloatKey*>(record);
    key->m_time = TimeOf(i);
    key->m_value = ValueOf(i, phase);
    if (type == Key::KEY_BEZIER) {
        // The tangents change from key to key: key 4 gets 1.0 in and 0.0 out. An incoming and an
        // outgoing value that got swapped would therefore show in the curve.
        static_cast<KyFloatKeyBezier*>(key)->m_inTangent = 0.25f * i;
        static_cast<KyFloatKeyBezier*>(key)->m_outTangent = -0.5f + 0.125f * i;
    } else if (type == Key::KEY_TCB) {
        auto* tcb = static_cast<KyFloatKeyTCB*>(key);
        tcb->m_tension = 0.1f * (i % 3);
        tcb->m_continuity = -0.2f;
        tcb->m_bias = 0.3f;
    }
}

// Makes an array of count keys of one content and type through the functions that Key looks up,
// fills it and completes the derived values. Answers null when the keys cannot be made; otherwise
// the caller has to hand the array to a data object's set function. For Euler rotations count is
// the number of keys on an axis, and the result is one record.
KyAnimationKey* MakeKeys(Key::KeyContent content, Key::KeyType type, uint32_t count) {
    if (content == Key::CONTENT_ROTATION && type == Key::KEY_EULER) {
        // x a TCB curve, y without keys, z a linear one.
        KyAnimationKey* record = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(1);
        KyAnimationKey* x = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_TCB)(count);
        KyAnimationKey* z = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(count);
        if (record == nullptr || x == nullptr || z == nullptr) return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            // The two axes have keys of different types, so each needs its own stride to step
            // through its array.
            FillFloatKey(Key::GetKeyAt(x, i, sizeof(KyFloatKeyTCB)), Key::KEY_TCB, i, 0.0f);
            FillFloatKey(Key::GetKeyAt(z, i, sizeof(KyFloatKeyLinear)), Key::KEY_LINEAR, i, 1.0f);
        }
        // Three parallel lists by axis. The empty y axis is told by count 0, type none and a null
        // array together.
        const uint32_t counts[3] = {count, 0, count};
        const Key::KeyType types[3] = {Key::KEY_TCB, Key::KEY_NONE, Key::KEY_LINEAR};
        KyFloatKey* arrays[3] = {static_cast<KyFloatKey*>(x), nullptr, static_cast<KyFloatKey*>(z)};
        static_cast<KyRotKeyEuler*>(record)->Initialize(counts, types, arrays);
        // One record is passed with the size of the Euler struct; the derived values are completed
        // after Initialize has given the record its axis arrays.
        Key::GetFillDerivedFunction(content, type)(record, 1, sizeof(KyRotKeyEuler));
        return record;
    }
    KyAnimationKey* keys = Key::GetNewFunction(content, type)(count);
    if (keys == nullptr) return nullptr;
    const uint8_t stride = Key::GetKeySize(content, type);
    for (uint32_t i = 0; i < count; ++i) {
        KyAnimationKey* key = Key::GetKeyAt(keys, i, stride);
        switch (content) {
            case Key::CONTENT_FLOAT:
                FillFloatKey(key, type, i, 0.5f);
                break;
            case Key::CONTENT_POINT3: {
                auto* point = static_cast<KyPoint3Key*>(key);
                point->m_time = TimeOf(i);
                point->m_value = {ValueOf(i, 0.0f), ValueOf(i, 2.0f), 0.5f * i};
                if (type == Key::KEY_BEZIER) {
                    static_cast<KyPoint3KeyBezier*>(key)->m_inTangent = {0.5f, -0.25f * i, 1.0f};
                    static_cast<KyPoint3KeyBezier*>(key)->m_outTangent = {0.25f * i, 0.5f, -1.0f};
                } else if (type == Key::KEY_TCB) {
                    static_cast<KyPoint3KeyTCB*>(key)->m_tension = 0.2f;
                    static_cast<KyPoint3KeyTCB*>(key)->m_bias = -0.1f * (i % 4);
                }
                break;
            }
            case Key::CONTENT_ROTATION: {
                auto* rotation = static_cast<KyRotKey*>(key);
                rotation->m_time = TimeOf(i);
                rotation->m_quat = RotationOf(i);
                if (type == Key::KEY_TCB) static_cast<KyRotKeyTCB*>(key)->m_continuity = 0.25f;
                break;
            }
            case Key::CONTENT_COLOR: {
                auto* colour = static_cast<KyColorKey*>(key);
                colour->m_time = TimeOf(i);
                colour->m_color = {0.1f * (i % 10), 1.0f - 0.1f * (i % 10), 0.5f,
                                   i % 2 == 0 ? 1.0f : 0.25f};
                break;
            }
            default: {
                // Whatever is left is bool content: keys 1, 4 and 7 are true, so a list of one key
                // is false throughout and a list of two switches once.
                auto* flag = static_cast<KyBoolKey*>(key);
                flag->m_time = TimeOf(i);
                flag->m_bValue = i % 3 == 1;
                break;
            }
        }
    }
    // Derived values depend on the finished keys, so this runs after the whole array is filled. A
    // type without such a function is returned as it stands.
    if (auto fill = Key::GetFillDerivedFunction(content, type)) fill(keys, count, stride);
    return keys;
}

// Numbers the evaluator in its name, which keeps the names distinct as long as the caller raises
// the index with each call. The name goes into the first of the tag's five strings and the
// controller type into the third.
void Tag(KyEvaluator* evaluator, uint32_t index, const char* controller) {
    char name[32];
    std::snprintf(name, sizeof(name), "Curve%u", index);
    evaluator->SetIDTag(KyFixedString(name), KyFixedString(), KyFixedString(controller),
                        KyFixedString(), KyFixedString());
}

}  // namespace

// Builds the set as a flat list in which an evaluator with keys comes directly after the
// interpolator over the same data. CheckFile finds its pairs by that order, so it must be kept.
// The sixteen kinds with three key counts, the three transforms and the six constants come to 165
// objects. An empty list means that a key array could not be made.
std::vector<KyPointer<KyObject>> BuildCurves() {
    std::vector<KyPointer<KyObject>> objects;
    struct Kind {
        Key::KeyContent content;
        Key::KeyType type;
    };
    const Kind kinds[] = {
        {Key::CONTENT_FLOAT, Key::KEY_LINEAR},    {Key::CONTENT_FLOAT, Key::KEY_BEZIER},
        {Key::CONTENT_FLOAT, Key::KEY_TCB},       {Key::CONTENT_FLOAT, Key::KEY_STEP},
        {Key::CONTENT_POINT3, Key::KEY_LINEAR},   {Key::CONTENT_POINT3, Key::KEY_BEZIER},
        {Key::CONTENT_POINT3, Key::KEY_TCB},      {Key::CONTENT_POINT3, Key::KEY_STEP},
        {Key::CONTENT_ROTATION, Key::KEY_LINEAR}, {Key::CONTENT_ROTATION, Key::KEY_BEZIER},
        {Key::CONTENT_ROTATION, Key::KEY_TCB},    {Key::CONTENT_ROTATION, Key::KEY_STEP},
        {Key::CONTENT_ROTATION, Key::KEY_EULER},  {Key::CONTENT_COLOR, Key::KEY_LINEAR},
        {Key::CONTENT_COLOR, Key::KEY_STEP},      {Key::CONTENT_BOOL, Key::KEY_STEP},
    };
    uint32_t tag = 0;
    for (const Kind& kind : kinds) {
        // One key has no segment to interpolate in, two keys have one, and nine take the evaluator
        // through several.
        for (uint32_t count : {1u, 2u, 9u}) {
            KyAnimationKey* keys = MakeKeys(kind.content, kind.type, count);
            if (keys == nullptr) return {};
            // An Euler array is a single record whatever the number of keys on its axes, and the
            // data object counts records.
            const uint32_t stored = kind.type == Key::KEY_EULER ? 1 : count;
            switch (kind.content) {
                case Key::CONTENT_FLOAT: {
                    KyPointer<KyFloatData> data = new KyFloatData();
                    data->SetKeys(keys, stored, kind.type);
                    KyPointer<KyFloatEvaluator> evaluator = new KyFloatEvaluator(data);
                    Tag(evaluator, tag++, "KyFloatController");
                    objects.insert(objects.end(), {data, new KyFloatInterpolator(data), evaluator});
                    break;
                }
                case Key::CONTENT_POINT3: {
                    KyPointer<KyPosData> data = new KyPosData();
                    data->SetKeys(keys, stored, kind.type);
                    KyPointer<KyPoint3Evaluator> evaluator = new KyPoint3Evaluator(data);
                    Tag(evaluator, tag++, "KyPoint3Controller");
                    objects.insert(objects.end(),
                                   {data, new KyPoint3Interpolator(data), evaluator});
                    break;
                }
                case Key::CONTENT_ROTATION: {
                    KyPointer<KyRotData> data = new KyRotData();
                    data->SetKeys(keys, stored, kind.type);
                    KyPointer<KyQuaternionEvaluator> evaluator = new KyQuaternionEvaluator(data);
                    Tag(evaluator, tag++, "KyRotationController");
                    objects.insert(objects.end(),
                                   {data, new KyQuaternionInterpolator(data), evaluator});
                    break;
                }
                case Key::CONTENT_COLOR: {
                    KyPointer<KyColorData> data = new KyColorData();
                    data->SetKeys(keys, stored, kind.type);
                    KyPointer<KyColorEvaluator> evaluator = new KyColorEvaluator(data);
                    Tag(evaluator, tag++, "KyColorController");
                    objects.insert(objects.end(), {data, new KyColorInterpolator(data), evaluator});
                    break;
                }
                default: {
                    KyPointer<KyBoolData> data = new KyBoolData();
                    data->SetKeys(keys, stored, kind.type);
                    KyPointer<KyBoolEvaluator> evaluator = new KyBoolEvaluator(data);
                    // Bool keys have two evaluators, a plain one and a timeline one. Both share
                    // the data and take a tag number, and in the list each follows its own
                    // interpolator, so a bool curve adds two pairs.
                    KyPointer<KyBoolTimelineEvaluator> timeline = new KyBoolTimelineEvaluator(data);
                    Tag(evaluator, tag++, "KyBoolController");
                    Tag(timeline, tag++, "KyBoolController");
                    objects.insert(objects.end(),
                                   {data, new KyBoolInterpolator(data.Get()), evaluator,
                                    new KyBoolTimelineInterpolator(data), timeline});
                    break;
                }
            }
        }
    }
    // Transforms: TCB rotation, Bezier position, linear scale.
    for (uint32_t count : {1u, 2u, 9u}) {
        // Each part has another key type, so a reader that mixes them up does not get the same
        // transform back. The three arrays hold the same number of keys at the same times.
        KyPointer<KyTransformData> data = new KyTransformData();
        data->SetRotKeys(MakeKeys(Key::CONTENT_ROTATION, Key::KEY_TCB, count), count, Key::KEY_TCB);
        data->SetPosKeys(MakeKeys(Key::CONTENT_POINT3, Key::KEY_BEZIER, count), count,
                         Key::KEY_BEZIER);
        data->SetScaleKeys(MakeKeys(Key::CONTENT_FLOAT, Key::KEY_LINEAR, count), count,
                           Key::KEY_LINEAR);
        KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
        interpolator->SetTransformData(data);
        KyPointer<KyTransformEvaluator> evaluator = new KyTransformEvaluator(data);
        Tag(evaluator, tag++, "KyTransformController");
        objects.insert(objects.end(), {data, interpolator, evaluator});
    }
    // The six constants.
    const KyQuatTransform transform({1.0f, 2.0f, 3.0f}, {0.5f, 5e-9f, -1e-8f, 0.7f}, -FLT_MAX);
    // The plain pointers are taken over by the list in the loop below, with no way out in between.
    // The transform's rotation has two parts near zero, 5e-9 and -1e-8; Put snaps a copy of it
    // before writing.
    KyEvaluator* constants[] = {
        new KyConstTransformEvaluator(transform),
        new KyConstQuaternionEvaluator({0.6f, 0.0f, 0.8f, 0.0f}),
        new KyConstPoint3Evaluator({-FLT_MAX, 0.0f, 0.0f}),
        new KyConstFloatEvaluator(4.5f),
        new KyConstColorEvaluator({0.25f, 0.5f, 0.75f, 1.0f}),
        new KyConstBoolEvaluator(1.0f),
    };
    for (KyEvaluator* evaluator : constants) {
        Tag(evaluator, tag++, "KyConstant");
        objects.push_back(evaluator);
    }
    return objects;
}

// =====================================================================
// [SECTION] the record writer
// =====================================================================

namespace {

// Stands for no link and also for no string, as both are written as 32-bit indexes.
constexpr uint32_t kNoLink = 0xFFFFFFFF;

// Turns a list of objects into one file image. The constructor gives each object its place in the
// list as link number, and Build writes the records in that order, so both must be given the same
// list. Items for older clips have to be set between the two. While records are written, the class
// and string tables grow in m_file, which Build puts out at the end.
class RecordWriter {
public:
    RecordWriter(const std::vector<KyPointer<KyObject>>& objects, const RecordForm& form)
        : m_form(form) {
        m_file.version = form.version;
        m_file.bigEndian = form.bigEndian;
        char line[64];
        // The version is taken apart byte by byte from the top: 0x14010003 is printed as 20.1.0.3.
        std::snprintf(line, sizeof(line), "Kestrion File Format, Version %u.%u.%u.%u",
                      form.version >> 24, (form.version >> 16) & 0xFF, (form.version >> 8) & 0xFF,
                      form.version & 0xFF);
        m_file.line = line;
        // Links are looked up by address. All places are known before the first record is written,
        // so a record may link to an object later in the list.
        for (uint32_t i = 0; i < objects.size(); ++i) m_index[objects[i].Get()] = i;
    }

    kyf::Bytes Build(const std::vector<KyPointer<KyObject>>& objects) {
        // The fields come first because writing them may add strings to m_file; the record then
        // gets its class name from the object's run-time type.
        for (const KyPointer<KyObject>& object : objects) {
            kyf::FieldWriter out = m_file.Writer();
            Put(out, *object);
            Add(object->GetRTTI()->GetName(), out);
        }
        // The morph record goes after the listed objects, so their link numbers stay as they are,
        // and CheckFile finds it past the end of the host's list.
        if (m_form.morphData) {
            kyf::FieldWriter out = m_file.Writer();
            PutMorphData(out);
            Add("KyMorphData", out);
        }
        return m_file.Build();
    }

private:
    // Appends one record. Its class is entered in the class table when it is first met and used by
    // index from then on. Each object is also listed as a top object, and CheckFile counts on the
    // loaded stream handing the objects out in this order.
    void Add(const char* className, const kyf::FieldWriter& out) {
        uint16_t classIndex = 0;
        for (; classIndex < m_file.classes.size(); ++classIndex) {
            if (m_file.classes[classIndex] == className) break;
        }
        if (classIndex == m_file.classes.size()) m_file.classes.push_back(className);
        m_file.topObjects.push_back(static_cast<uint32_t>(m_file.objects.size()));
        m_file.objects.push_back({classIndex, out.Get()});
    }
    // Answers the text's index in the string table and adds the text when it is not there. Equal
    // texts share an entry. A string that does not exist gives the mark for none.
    uint32_t String(const KyFixedString& text) {
        if (!text.Exists()) return kNoLink;
        for (uint32_t i = 0; i < m_file.strings.size(); ++i) {
            if (m_file.strings[i] == text.GetText()) return i;
        }
        m_file.strings.push_back(text.GetText());
        return static_cast<uint32_t>(m_file.strings.size() - 1);
    }
    // A null pointer or an object outside the list gives no link, so an optional part needs no
    // check where it is written.
    uint32_t Link(const KyObject* object) const {
        auto found = m_index.find(object);
        return found != m_index.end() ? found->second : kNoLink;
    }

    static void PutQuat(kyf::FieldWriter& out, const Q& q) {
        out.F32(q.w).F32(q.x).F32(q.y).F32(q.z);
    }
    static void PutPoint(kyf::FieldWriter& out, const KyPoint3& p) {
        out.F32(p.x).F32(p.y).F32(p.z);
    }
    static void PutTransform(kyf::FieldWriter& out, const KyQuatTransform& t) {
        PutPoint(out, t.m_kTranslate);
        PutQuat(out, t.m_kRotate);
        out.F32(t.m_fScale);
    }

    // The keys of one array in the file's layout, field by field.
    static void PutKeys(kyf::FieldWriter& out, Key::KeyContent content, Key::KeyType type,
                        const KyAnimationKey* keys, uint32_t count) {
        // The stride is the key's size in memory. It is used to step through the array and not
        // written, and derived values held in the keys do not go into the file.
        const uint8_t stride = Key::GetKeySize(content, type);
        if (content == Key::CONTENT_ROTATION && type == Key::KEY_EULER) {
            // An Euler rotation writes no time or quaternion of its own. Each axis writes its
            // count, then its type and its float keys through this same function; an axis without
            // keys writes the count alone. For the keys MakeKeys builds, y is a single 0 between
            // the x and z data.
            const auto& euler = *static_cast<const KyRotKeyEuler*>(keys);
            for (uint32_t axis = 0; axis < 3; ++axis) {
                out.U32(euler.m_numKeys[axis]);
                if (euler.m_numKeys[axis] == 0) continue;
                out.U32(euler.m_keyType[axis]);
                PutKeys(out, Key::CONTENT_FLOAT, static_cast<Key::KeyType>(euler.m_keyType[axis]),
                        euler.m_keys[axis], euler.m_numKeys[axis]);
            }
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const KyAnimationKey* key = Key::GetKeyAt(keys, i, stride);
            out.F32(key->m_time);
            switch (content) {
                case Key::CONTENT_FLOAT:
                    out.F32(static_cast<const KyFloatKey*>(key)->m_value);
                    if (type == Key::KEY_BEZIER) {
                        const auto* bezier = static_cast<const KyFloatKeyBezier*>(key);
                        out.F32(bezier->m_inTangent).F32(bezier->m_outTangent);
                    } else if (type == Key::KEY_TCB) {
                        const auto* tcb = static_cast<const KyFloatKeyTCB*>(key);
                        out.F32(tcb->m_tension).F32(tcb->m_continuity).F32(tcb->m_bias);
                    }
                    break;
                case Key::CONTENT_POINT3:
                    PutPoint(out, static_cast<const KyPoint3Key*>(key)->m_value);
                    if (type == Key::KEY_BEZIER) {
                        PutPoint(out, static_cast<const KyPoint3KeyBezier*>(key)->m_inTangent);
                        PutPoint(out, static_cast<const KyPoint3KeyBezier*>(key)->m_outTangent);
                    } else if (type == Key::KEY_TCB) {
                        const auto* tcb = static_cast<const KyPoint3KeyTCB*>(key);
                        out.F32(tcb->m_tension).F32(tcb->m_continuity).F32(tcb->m_bias);
                    }
                    break;
                case Key::CONTENT_ROTATION:
                    PutQuat(out, static_cast<const KyRotKey*>(key)->m_quat);
                    // Rotation keys of Bezier type have no tangents in the file: they are written
                    // as time and quaternion, like linear ones.
                    if (type == Key::KEY_TCB) {
                        const auto* tcb = static_cast<const KyRotKeyTCB*>(key);
                        out.F32(tcb->m_tension).F32(tcb->m_continuity).F32(tcb->m_bias);
                    }
                    break;
                case Key::CONTENT_COLOR: {
                    const KyColorA& c = static_cast<const KyColorKey*>(key)->m_color;
                    out.F32(c.r).F32(c.g).F32(c.b).F32(c.a);
                    break;
                }
                default:
                    out.U8(static_cast<const KyBoolKey*>(key)->m_bValue ? 1 : 0);
                    break;
            }
        }
    }
    // Writes a count, a type and the keys. With no keys the type is left out as well, so the
    // channel is four bytes long. Two linear float keys give 4 + 4 + 2 * 8 = 24 bytes.
    static void PutChannel(kyf::FieldWriter& out, Key::KeyContent content,
                           const KyAnimationKey* keys, uint32_t count, Key::KeyType type) {
        out.U32(count);
        if (count == 0) return;
        out.U32(type);
        PutKeys(out, content, type, keys, count);
    }
    template <typename Data>
    static void PutData(kyf::FieldWriter& out, Key::KeyContent content, const Data& data) {
        PutChannel(out, content, data.GetKeyArray(), data.GetNumKeys(), data.GetKeyType());
    }

    void PutInterpolatorBase(kyf::FieldWriter& out) const {
        // Four zero bytes belong to exactly one version; before and after it the base has no
        // fields. An interpolator's writer calls this first, because the bytes stand ahead of its
        // own fields.
        if (m_form.version == KyInterpolator::kVersionWithPadding) out.U8(0).U8(0).U8(0).U8(0);
    }
    void PutEvaluatorBase(kyf::FieldWriter& out, const KyEvaluator& evaluator) {
        // The five strings keep the order that the clip items use too: object name, property type,
        // controller type, controller id, evaluator id. The channel types follow as a byte each.
        const KyEvaluator::IDTag& tag = evaluator.GetIDTag();
        out.U32(String(tag.GetAVObjectName()))
            .U32(String(tag.GetPropertyType()))
            .U32(String(tag.GetCtlrType()));
        out.U32(String(tag.GetCtlrID())).U32(String(tag.GetEvaluatorID()));
        for (uint8_t byte : evaluator.m_aiEvalChannelTypes) out.U8(byte);
    }

public:
    // An older clip's items: an interpolator an evaluator, the palette that
    // holds their names and each item's five offsets into it.
    struct OlderClip {
        // The lists run in parallel: entry i of each filled list describes the same item.
        std::vector<KyPointer<KyInterpolator>> interpolators;
        KyPointer<KyStringPalette> palette;
        // Filled only for versions up to kClipVersionPalette; PutClip reads them where names are
        // not table indexes.
        std::vector<std::array<uint32_t, 5>> offsets;
        std::vector<std::array<KyFixedString, 5>> names;  // after 20.1.0.0
    };
    // Must be called before Build. PutClip picks the layout by whether a clip has an entry here,
    // so a clip without one is written in the newest layout even under an older version number.
    void SetOlderClip(const KySequenceData* clip, OlderClip items) { m_older[clip] = std::move(items); }

private:
    // Above this version names are indexes into the string table, up to it they are written
    // inline.
    bool StringRefs() const { return m_form.version > kClipVersionCStrings; }
    // The inline form has no mark for a string that does not exist and writes an empty text in its
    // place.
    void PutName(kyf::FieldWriter& out, const KyFixedString& text) {
        if (StringRefs()) out.U32(String(text));
        else out.Text(text.Exists() ? text.GetText() : "");
    }
    void PutTextKeys(kyf::FieldWriter& out, const KyTextKeyExtraData& keys) {
        PutName(out, keys.GetName());
        out.U32(keys.GetNumKeys());
        for (uint32_t i = 0; i < keys.GetNumKeys(); ++i) {
            out.F32(keys.GetKeys()[i].m_fTime);
            PutName(out, keys.GetKeys()[i].m_kText);
        }
    }
    void PutPalette(kyf::FieldWriter& out, const KyStringPalette& palette) {
        out.U32(palette.GetAllocatedSize());
        for (uint32_t i = 0; i < palette.GetAllocatedSize(); ++i)
            out.U8(static_cast<uint8_t>(palette.GetBuffer()[i]));
        out.U32(palette.GetLength());
    }
    void PutClip(kyf::FieldWriter& out, const KySequenceData& clip) {
        auto older = m_older.find(&clip);
        if (older == m_older.end()) {
            // The newest layout: evaluator links, then the clip's timing.
            out.U32(String(clip.GetName())).U32(clip.GetEvaluatorCount());
            for (uint32_t i = 0; i < clip.GetEvaluatorCount(); ++i) out.U32(Link(clip.GetEvaluatorAt(i)));
            out.U32(Link(clip.GetTextKeys())).F32(clip.GetDuration()).U32(clip.GetCycleType());
            out.F32(clip.GetFrequency()).U32(String(clip.GetAccumRootName())).U32(clip.GetFlags());
            return;
        }
        const OlderClip& items = older->second;
        const uint32_t version = m_form.version;
        if (version == kClipVersionItemList) {
            // The newest layout with an item list: four bytes, then an
            // interpolator link and five names an item.
            out.U32(String(clip.GetName())).U32(static_cast<uint32_t>(items.interpolators.size())).U32(0);
            for (uint32_t i = 0; i < items.interpolators.size(); ++i) {
                out.U32(Link(items.interpolators[i]));
                for (const KyFixedString& name : items.names[i]) out.U32(String(name));
            }
            out.U32(Link(clip.GetTextKeys())).F32(clip.GetDuration()).U32(clip.GetCycleType());
            out.F32(clip.GetFrequency()).U32(String(clip.GetAccumRootName())).U32(clip.GetFlags());
            return;
        }
        // The older layout: interpolator and controller links and five
        // names an item (up to 20.1.0.0 a palette link and five offsets into
        // it); before 10.3.0.1 a float nothing reads; begin and end times;
        // the manager's link; from 20.3.0.8 the flags; up to 20.1.0.0 the
        // palette again.
        const uint32_t palette = Link(items.palette);
        PutName(out, clip.GetName());
        out.U32(static_cast<uint32_t>(items.interpolators.size())).U32(0);
        for (uint32_t i = 0; i < items.interpolators.size(); ++i) {
            out.U32(Link(items.interpolators[i])).U32(kNoLink);
            if (StringRefs()) {
                for (const KyFixedString& name : items.names[i]) out.U32(String(name));
            } else {
                out.U32(palette);
                for (uint32_t offset : items.offsets[i]) out.U32(offset);
            }
        }
        out.F32(1.0f).U32(Link(clip.GetTextKeys())).U32(clip.GetCycleType()).F32(clip.GetFrequency());
        if (version <= kClipVersionPhase) out.F32(0.0f);
        out.F32(0.0f).F32(clip.GetDuration()).U32(kNoLink);
        PutName(out, clip.GetAccumRootName());
        if (version >= kClipVersionFlags) out.U32(clip.GetFlags());
        if (!StringRefs()) out.U32(palette);
    }

    // A B-spline interpolator: its times and links, then its value and
    // handles, then a compact form's (offset, half range) pairs.
    void PutBSpline(kyf::FieldWriter& out, const KyBSplineInterpolator& spline) {
        PutInterpolatorBase(out);
        out.F32(spline.GetStartTime()).F32(spline.GetEndTime());
        out.U32(Link(spline.GetData())).U32(Link(spline.GetBasisData()));
        bool compact = false;
        // A compact spline also matches the cast to its plain class, which picks the pose value to
        // write. The second cast then tells whether the compact numbers follow at the end.
        if (const auto* t = KyDynamicCast<KyBSplineTransformInterpolator>(&spline)) {
            PutTransform(out, t->GetPoseValue());
            compact = KyDynamicCast<KyBSplineCompTransformInterpolator>(&spline) != nullptr;
        } else if (const auto* p = KyDynamicCast<KyBSplinePoint3Interpolator>(&spline)) {
            PutPoint(out, p->GetPoseValue());
            compact = KyDynamicCast<KyBSplineCompPoint3Interpolator>(&spline) != nullptr;
        } else if (const auto* f = KyDynamicCast<KyBSplineFloatInterpolator>(&spline)) {
            out.F32(f->GetPoseValue());
            compact = KyDynamicCast<KyBSplineCompFloatInterpolator>(&spline) != nullptr;
        } else if (const auto* c = KyDynamicCast<KyBSplineColorInterpolator>(&spline)) {
            const KyColorA& value = c->GetPoseValue();
            out.F32(value.r).F32(value.g).F32(value.b).F32(value.a);
            compact = KyDynamicCast<KyBSplineCompColorInterpolator>(&spline) != nullptr;
        }
        for (uint16_t channel = 0; channel < spline.GetChannelCount(); ++channel)
            out.U32(spline.GetControlHandle(channel));
        // Handles for all channels come before the first pair of compact numbers, so the pairs
        // need a loop of their own.
        if (!compact) return;
        for (uint16_t channel = 0; channel < spline.GetChannelCount(); ++channel) {
            float offset = 0.0f;
            float halfRange = 0.0f;
            spline.GetCompactScalars(channel, offset, halfRange);
            out.F32(offset).F32(halfRange);
        }
    }
    void PutPath(kyf::FieldWriter& out, const KyPathInterpolator& path) {
        PutInterpolatorBase(out);
        const KyPathFrameParameters& frame = path.GetFrameParameters();
        out.U16(path.GetFlags()).U32(static_cast<uint32_t>(frame.m_iBankDirection));
        out.F32(frame.m_fMaxBankAngle).F32(frame.m_fSmoothing).U16(frame.m_usFollowAxis);
        out.U32(Link(path.GetPathData())).U32(Link(path.GetPercentData()));
    }
    // Before 20.1.0.1 the look-at's name is inline, and before 20.4.0.13 a
    // transform nothing reads follows it.
    void PutLookAt(kyf::FieldWriter& out, const KyLookAtInterpolator& lookAt) {
        PutInterpolatorBase(out);
        out.U16(lookAt.GetFlags()).U32(Link(lookAt.GetLookAt()));
        PutName(out, lookAt.GetLookAtName());
        if (m_form.version <= kClipVersionLookAtTransform) {
            PutTransform(out, KyQuatTransform(KyPoint3{0.0f, 0.0f, 0.0f}, Q{}, 1.0f));
        }
        out.U32(Link(lookAt.GetTranslateInterpolator())).U32(Link(lookAt.GetRollInterpolator()));
        out.U32(Link(lookAt.GetScaleInterpolator()));
    }

    // Finds the object's class by trying casts and writes its fields. The first match decides, so
    // a derived class has to be tried before its base. The record carries no field names, so the
    // order of the fields is the layout. An object that matches nothing gets an empty record.
    void Put(kyf::FieldWriter& out, const KyObject& object) {
        if (const auto* clip = KyDynamicCast<KySequenceData>(&object)) return PutClip(out, *clip);
        if (const auto* spline = KyDynamicCast<KyBSplineInterpolator>(&object)) return PutBSpline(out, *spline);
        if (const auto* path = KyDynamicCast<KyPathInterpolator>(&object)) return PutPath(out, *path);
        if (const auto* lookAt = KyDynamicCast<KyLookAtInterpolator>(&object)) return PutLookAt(out, *lookAt);
        if (const auto* data = KyDynamicCast<KyBSplineData>(&object)) {
            out.U32(data->GetControlPointCount());
            // The control points are read as a flat list, one number at a time with dimension 1.
            // Compact ones keep their bits in the cast to unsigned: -1 is written as 0xFFFF.
            for (uint32_t i = 0; i < data->GetControlPointCount(); ++i) out.F32(*data->GetControlPoint(i, 0, 1));
            out.U32(data->GetCompactControlPointCount());
            for (uint32_t i = 0; i < data->GetCompactControlPointCount(); ++i)
                out.U16(static_cast<uint16_t>(*data->GetCompactControlPoint(i, 0, 1)));
            return;
        }
        if (const auto* basis = KyDynamicCast<KyBSplineBasisData>(&object)) {
            out.U32(basis->GetBasis().m_uiControlPointCount);
            return;
        }
        if (const auto* keys = KyDynamicCast<KyTextKeyExtraData>(&object)) return PutTextKeys(out, *keys);
        if (const auto* palette = KyDynamicCast<KyStringPalette>(&object)) return PutPalette(out, *palette);
        // Filled in by the calls for transform data below. PutChannel gets the count and type;
        // PutKeys looks the stride up again by itself.
        uint32_t count = 0;
        Key::KeyType type = Key::KEY_NONE;
        uint8_t stride = 0;
        if (const auto* data = KyDynamicCast<KyFloatData>(&object))
            return PutData(out, Key::CONTENT_FLOAT, *data);
        if (const auto* data = KyDynamicCast<KyColorData>(&object))
            return PutData(out, Key::CONTENT_COLOR, *data);
        if (const auto* data = KyDynamicCast<KyBoolData>(&object))
            return PutData(out, Key::CONTENT_BOOL, *data);
        if (const auto* data = KyDynamicCast<KyRotData>(&object))
            return PutData(out, Key::CONTENT_ROTATION, *data);
        if (const auto* data = KyDynamicCast<KyPosData>(&object))
            return PutData(out, Key::CONTENT_POINT3, *data);
        if (const auto* data = KyDynamicCast<KyTransformData>(&object)) {
            const KyAnimationKey* keys = data->GetRotKeys(count, type, stride);
            PutChannel(out, Key::CONTENT_ROTATION, keys, count, type);
            keys = data->GetPosKeys(count, type, stride);
            PutChannel(out, Key::CONTENT_POINT3, keys, count, type);
            keys = data->GetScaleKeys(count, type, stride);
            PutChannel(out, Key::CONTENT_FLOAT, keys, count, type);
            return;
        }
        // These interpolators are written as base, pose value and data link. The pose value is
        // there also when the interpolator has data.
        if (const auto* i = KyDynamicCast<KyFloatInterpolator>(&object)) {
            PutInterpolatorBase(out);
            out.F32(i->GetPoseValue()).U32(Link(i->GetData()));
        } else if (const auto* i = KyDynamicCast<KyColorInterpolator>(&object)) {
            PutInterpolatorBase(out);
            const KyColorA& c = i->GetPoseValue();
            out.F32(c.r).F32(c.g).F32(c.b).F32(c.a).U32(Link(i->GetData()));
        } else if (const auto* i = KyDynamicCast<KyBoolInterpolator>(&object)) {
            PutInterpolatorBase(out);
            out.U8(i->GetPoseValue()).U32(Link(i->GetData()));
        } else if (const auto* i = KyDynamicCast<KyQuaternionInterpolator>(&object)) {
            PutInterpolatorBase(out);
            PutQuat(out, i->GetPoseValue());
            out.U32(Link(i->GetData()));
        } else if (const auto* i = KyDynamicCast<KyPoint3Interpolator>(&object)) {
            PutInterpolatorBase(out);
            PutPoint(out, i->GetPoseValue());
            out.U32(Link(i->GetData()));
        } else if (const auto* i = KyDynamicCast<KyTransformInterpolator>(&object)) {
            PutInterpolatorBase(out);
            PutTransform(out, i->GetPoseValue());
            out.U32(Link(i->GetTransformData()));
        } else if (const auto* e = KyDynamicCast<KyEvaluator>(&object)) {
            // The base fields come first. An evaluator of a single keyed value then adds its data
            // link, a transform one its pose and link, and a constant its value.
            PutEvaluatorBase(out, *e);
            if (const auto* f = KyDynamicCast<KyFloatEvaluator>(e))
                out.U32(Link(f->GetData()));
            else if (const auto* c = KyDynamicCast<KyColorEvaluator>(e))
                out.U32(Link(c->GetData()));
            else if (const auto* b = KyDynamicCast<KyBoolEvaluator>(e))
                out.U32(Link(b->GetData()));
            else if (const auto* q = KyDynamicCast<KyQuaternionEvaluator>(e))
                out.U32(Link(q->GetData()));
            else if (const auto* p = KyDynamicCast<KyPoint3Evaluator>(e))
                out.U32(Link(p->GetData()));
            else if (const auto* t = KyDynamicCast<KyTransformEvaluator>(e)) {
                PutTransform(out, t->GetPoseValue());
                out.U32(Link(t->GetTransformData()));
            } else if (const auto* ct = KyDynamicCast<KyConstTransformEvaluator>(e)) {
                // The snap is done on a copy, so the evaluator in memory keeps its value while the
                // file holds the snapped rotation.
                KyQuatTransform value = ct->GetValue();
                value.m_kRotate.Snap();
                PutTransform(out, value);
            } else if (const auto* cq = KyDynamicCast<KyConstQuaternionEvaluator>(e)) {
                Q value = cq->GetValue();
                value.Snap();
                PutQuat(out, value);
            } else if (const auto* cp = KyDynamicCast<KyConstPoint3Evaluator>(e)) {
                PutPoint(out, cp->GetValue());
            } else if (const auto* cf = KyDynamicCast<KyConstFloatEvaluator>(e)) {
                out.F32(cf->GetValue());
            } else if (const auto* cc = KyDynamicCast<KyConstColorEvaluator>(e)) {
                const KyColorA& c = cc->GetValue();
                out.F32(c.r).F32(c.g).F32(c.b).F32(c.a);
            } else if (const auto* cb = KyDynamicCast<KyConstBoolEvaluator>(e)) {
                out.F32(cb->GetValue());
            }
        }
    }

    // Makes up the morph record from a formula and not from an object: vertex v of target t is (t,
    // v / 2, -(t + v)), so vertex 3 of target 2 would be (2, 1.5, -5). MorphDataAsWritten holds
    // the same formula and must change with it.
    void PutMorphData(kyf::FieldWriter& out) {
        out.U32(kMorphTargets).U32(kMorphVertices).U8(1);
        for (uint32_t t = 0; t < kMorphTargets; ++t) {
            char name[16];
            std::snprintf(name, sizeof(name), "Target%u", t);
            if (m_form.version >= KyMorphData::kVersionNameIndex)
                out.U32(String(KyFixedString(name)));
            else
                out.Text(name);
            // A range of versions, both ends included, has one more float between the name and the
            // vertices.
            if (m_form.version >= KyMorphData::kVersionLegacyWeightFirst &&
                m_form.version <= KyMorphData::kVersionLegacyWeightLast)
                out.F32(0.5f);
            for (uint32_t v = 0; v < kMorphVertices; ++v)
                out.F32(1.0f * t).F32(0.5f * v).F32(-1.0f * (t + v));
        }
    }

    RecordForm m_form;
    // Gathers tables and records while they are written, so a second Build would append the
    // records again.
    kyf::FileBytes m_file;
    std::map<const KyObject*, uint32_t> m_index;
    std::map<const KySequenceData*, OlderClip> m_older;
};

// The interpolator an evaluator of the curve set was converted from: over
// the same data, or posed with a constant's value.
KyPointer<KyInterpolator> SourceOf(const KyEvaluator& evaluator) {
    // Tried before the plain bool evaluator, because the first matching cast decides which
    // interpolator is made.
    if (const auto* e = KyDynamicCast<KyBoolTimelineEvaluator>(&evaluator))
        return new KyBoolTimelineInterpolator(e->GetData());
    if (const auto* e = KyDynamicCast<KyBoolEvaluator>(&evaluator)) return new KyBoolInterpolator(e->GetData());
    if (const auto* e = KyDynamicCast<KyFloatEvaluator>(&evaluator)) return new KyFloatInterpolator(e->GetData());
    if (const auto* e = KyDynamicCast<KyColorEvaluator>(&evaluator)) return new KyColorInterpolator(e->GetData());
    if (const auto* e = KyDynamicCast<KyPoint3Evaluator>(&evaluator))
        return new KyPoint3Interpolator(e->GetData());
    if (const auto* e = KyDynamicCast<KyQuaternionEvaluator>(&evaluator))
        return new KyQuaternionInterpolator(e->GetData());
    if (const auto* e = KyDynamicCast<KyTransformEvaluator>(&evaluator)) {
        KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator(e->GetPoseValue());
        interpolator->SetTransformData(e->GetTransformData());
        return KyPointer<KyInterpolator>(interpolator.Get());
    }
    if (const auto* e = KyDynamicCast<KyConstTransformEvaluator>(&evaluator))
        return new KyTransformInterpolator(e->GetValue());
    if (const auto* e = KyDynamicCast<KyConstQuaternionEvaluator>(&evaluator))
        return new KyQuaternionInterpolator(e->GetValue());
    if (const auto* e = KyDynamicCast<KyConstPoint3Evaluator>(&evaluator))
        return new KyPoint3Interpolator(e->GetValue());
    if (const auto* e = KyDynamicCast<KyConstFloatEvaluator>(&evaluator))
        return new KyFloatInterpolator(e->GetValue());
    if (const auto* e = KyDynamicCast<KyConstColorEvaluator>(&evaluator))
        return new KyColorInterpolator(e->GetValue());
    // The constant is a float and becomes true from 0.5 up.
    if (const auto* e = KyDynamicCast<KyConstBoolEvaluator>(&evaluator))
        return new KyBoolInterpolator(e->GetValue() >= 0.5f);
    // No match gives null, and WriteClipRecords then leaves the item out.
    return KyPointer<KyInterpolator>();
}

// The objects a clip's record links to, in their writing order.
void AddEvaluatorObjects(const KyEvaluator& evaluator, std::vector<KyPointer<KyObject>>& objects) {
    KyObject* data = nullptr;
    if (const auto* e = KyDynamicCast<KyBoolEvaluator>(&evaluator)) data = e->GetData();
    else if (const auto* e = KyDynamicCast<KyFloatEvaluator>(&evaluator)) data = e->GetData();
    else if (const auto* e = KyDynamicCast<KyColorEvaluator>(&evaluator)) data = e->GetData();
    else if (const auto* e = KyDynamicCast<KyPoint3Evaluator>(&evaluator)) data = e->GetData();
    else if (const auto* e = KyDynamicCast<KyQuaternionEvaluator>(&evaluator)) data = e->GetData();
    else if (const auto* e = KyDynamicCast<KyTransformEvaluator>(&evaluator)) data = e->GetTransformData();
    if (data != nullptr) objects.emplace_back(data);
}

// The objects an older item's interpolator links to, each once, before
// it: B-spline data and basis, path and percentage keys, a look-at's
// interpolators and theirs.
void AddInterpolatorObjects(const KyInterpolator& interpolator, std::vector<KyPointer<KyObject>>& objects) {
    // Puts an object in once, compared by address; a null link is passed over. Data that
    // AddEvaluatorObjects has already put in may be met here again and is skipped.
    auto add = [&objects](KyObject* object) {
        if (object == nullptr) return;
        for (const KyPointer<KyObject>& present : objects)
            if (present.Get() == object) return;
        objects.emplace_back(object);
    };
    if (const auto* spline = KyDynamicCast<KyBSplineInterpolator>(&interpolator)) {
        add(spline->GetData());
        add(spline->GetBasisData());
    } else if (const auto* path = KyDynamicCast<KyPathInterpolator>(&interpolator)) {
        add(path->GetPathData());
        add(path->GetPercentData());
    } else if (const auto* lookAt = KyDynamicCast<KyLookAtInterpolator>(&interpolator)) {
        // The parts are interpolators with links of their own, so the call to itself places what a
        // part links to ahead of the part.
        for (KyInterpolator* part : {lookAt->GetTranslateInterpolator(), lookAt->GetRollInterpolator(),
                                     lookAt->GetScaleInterpolator()}) {
            if (part == nullptr) continue;
            AddInterpolatorObjects(*part, objects);
            add(part);
        }
    } else if (const auto* f = KyDynamicCast<KyFloatInterpolator>(&interpolator)) {
        add(f->GetData());
    } else if (const auto* p = KyDynamicCast<KyPoint3Interpolator>(&interpolator)) {
        add(p->GetData());
    }
}

}  // namespace

kyf::Bytes WriteRecords(const std::vector<KyPointer<KyObject>>& objects, const RecordForm& form) {
    RecordWriter writer(objects, form);
    return writer.Build(objects);
}

// Writes clips together with what they link to. The clips are first flattened into one list where
// linked objects stand ahead of the clip; only then is the writer made. The newest form lists the
// evaluators themselves. Older ones list an interpolator for each evaluator, taken from sources
// when given there, and else derived from the evaluator.
kyf::Bytes WriteClipRecords(const std::vector<KyPointer<KyObject>>& clips, const RecordForm& form,
                            const InterpolatorSources* sources) {
    const bool older = form.version <= kClipVersionItemList;
    const bool palette = form.version <= kClipVersionPalette;
    std::vector<KyPointer<KyObject>> objects;
    std::map<const KySequenceData*, RecordWriter::OlderClip> items;
    for (const KyPointer<KyObject>& object : clips) {
        auto* clip = KyDynamicCast<KySequenceData>(object.Get());
        if (clip == nullptr) continue;
        if (clip->GetTextKeys() != nullptr) objects.emplace_back(clip->GetTextKeys());
        RecordWriter::OlderClip older_items;
        std::string names;
        // Answers where a name starts in the palette text and appends it with its closing zero.
        // After a first name of six characters the next starts at 7. A repeated name is appended
        // again, and a string that does not exist gives the mark for none without adding text.
        auto offsetOf = [&names](const KyFixedString& text) {
            if (!text.Exists()) return 0xFFFFFFFFu;
            const auto offset = static_cast<uint32_t>(names.size());
            names.append(text.GetText()).push_back('\0');
            return offset;
        };
        for (uint32_t i = 0; i < clip->GetEvaluatorCount(); ++i) {
            const KyEvaluator* evaluator = clip->GetEvaluatorAt(i);
            if (evaluator == nullptr) continue;
            AddEvaluatorObjects(*evaluator, objects);
            if (!older) {
                objects.emplace_back(const_cast<KyEvaluator*>(evaluator));
                continue;
            }
            KyPointer<KyInterpolator> source;
            // A given interpolator is preferred because some, such as splines, paths and look-ats,
            // are not among those SourceOf makes. An entry that is null falls back to SourceOf,
            // like an evaluator without an entry.
            if (sources != nullptr) {
                auto found = sources->find(evaluator);
                if (found != sources->end()) source = found->second;
            }
            if (!source) source = SourceOf(*evaluator);
            // Nothing has been pushed for this item yet, so leaving it out keeps the parallel
            // lists equal in length.
            if (!source) continue;
            AddInterpolatorObjects(*source, objects);
            objects.emplace_back(source.Get());
            older_items.interpolators.push_back(source);
            const KyEvaluator::IDTag& tag = evaluator->GetIDTag();
            older_items.names.push_back({tag.GetAVObjectName(), tag.GetPropertyType(), tag.GetCtlrType(),
                                         tag.GetCtlrID(), tag.GetEvaluatorID()});
            // Elements in braces are evaluated from left to right, so the names enter the palette
            // in the order of the tag's strings.
            if (palette)
                older_items.offsets.push_back({offsetOf(tag.GetAVObjectName()), offsetOf(tag.GetPropertyType()),
                                               offsetOf(tag.GetCtlrType()), offsetOf(tag.GetCtlrID()),
                                               offsetOf(tag.GetEvaluatorID())});
        }
        if (older) {
            // The palette can be made only now that the last item's names are in. It must join the
            // object list, or the clip's links to it would be written as none.
            if (palette) {
                older_items.palette = new KyStringPalette();
                older_items.palette->SetBuffer(names.data(), static_cast<uint32_t>(names.size()));
                objects.emplace_back(older_items.palette.Get());
            }
            items[clip] = std::move(older_items);
        }
        objects.push_back(object);
    }
    // The writer numbers the objects when it is made, so the list must be complete here, and the
    // older items must be set before Build asks for them.
    RecordWriter writer(objects, form);
    for (auto& [clip, clipItems] : items) writer.SetOlderClip(clip, std::move(clipItems));
    return writer.Build(objects);
}

// Makes four damaged files: one whole file cut off in the middle, and three small ones whose float
// data record has a false count, an odd type or times that run back.
std::vector<kyf::Bytes> DamagedFiles(const std::vector<KyPointer<KyObject>>& objects) {
    std::vector<kyf::Bytes> files;
    RecordForm form;
    form.bigEndian = true;
    kyf::Bytes whole = WriteRecords(objects, form);
    files.push_back(kyf::Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    // One float data record at a time, each damaged its own way.
    auto single = [](const kyf::Bytes& record) {
        // The damaged record is object 0 and an undamaged interpolator, object 1, links to it with
        // index 0, so the data is also reached through a link. The tables are filled by hand,
        // since the record writer takes its fields from real objects.
        kyf::FileBytes file;
        file.classes = {"KyFloatData", "KyFloatInterpolator"};
        kyf::FieldWriter interpolator;
        interpolator.F32(1.0f).U32(0);
        file.objects = {{0, record}, {1, interpolator.Get()}};
        file.topObjects = {0, 1};
        return file.Build();
    };
    kyf::FieldWriter past;
    // The record claims 0x40000000 keys and holds one. At 8 bytes a linear key that makes
    // 0x200000000 bytes, more than 32 bits can hold, so a reader has to check the count before it
    // multiplies.
    past.U32(0x40000000).U32(Key::KEY_LINEAR).F32(0.0f).F32(1.0f);
    files.push_back(single(past.Get()));
    kyf::FieldWriter badType;
    // The count and the four values fit two linear keys; the type 9 is what is wrong.
    badType.U32(2).U32(9).F32(0.0f).F32(1.0f).F32(1.0f).F32(2.0f);
    files.push_back(single(badType.Get()));
    kyf::FieldWriter backwards;
    // The second key's time, 0.5, lies before the first one's 1.0; the rest is in order.
    backwards.U32(2).U32(Key::KEY_LINEAR).F32(1.0f).F32(1.0f).F32(0.5f).F32(2.0f);
    files.push_back(single(backwards.Get()));
    return files;
}

// =====================================================================
// [SECTION] checks
// =====================================================================

namespace {

// One channel driven as a sequence drives it (records of its own).
class Channel {
public:
    // Asks the evaluator how much fill data the channel needs, points a fresh header at this
    // object's own buffers and lets the evaluator set up the record. The header holds pointers
    // into the object, so after this call it must stay where it is, and the evaluator must outlive
    // it. False means that the channel cannot be driven.
    bool Init(const KyEvaluator& evaluator, uint32_t channel) {
        m_evaluator = &evaluator;
        m_channel = channel;
        uint32_t fillSize = 0;
        bool shared = false;
        KyScratchPad::SegmentType type;
        KyBSplineBasisData* basis = nullptr;
        if (!evaluator.GetChannelScratchPadInfo(channel, true, nullptr, fillSize, shared, type,
                                                basis))
            return false;
        if (fillSize > sizeof(m_fill)) return false;
        m_header = KyScratchPad::SegmentHeader();
        m_header.m_pkEvaluator = const_cast<KyEvaluator*>(&evaluator);
        m_header.m_ucChannel = static_cast<uint8_t>(channel);
        m_header.m_pvFillData = fillSize != 0 ? m_fill : nullptr;
        m_header.m_pvSegmentData = m_record;
        return evaluator.InitChannelScratchPadData(channel, &m_header, nullptr, true, nullptr,
                                                   KyPoseBufferHandle(8, 0));
    }
    // Refills the record when the time has left its window on either side, then updates from the
    // record. A time equal to the window's end counts as outside only if the flag asks for it.
    // Times may therefore go back as well as forward.
    bool Evaluate(float time, void* value) {
        const bool atEnd = time == m_header.m_fWindowEnd &&
                           (m_header.m_ucFlags & KyScratchPad::kFlagRefillAtWindowEnd);
        if (time > m_header.m_fWindowEnd || atEnd || time < m_header.m_fWindowStart) {
            // A channel without a fill function is updated from the record it got in Init.
            if (m_header.m_pfnFill != nullptr && !m_header.m_pfnFill(time, &m_header)) return false;
        }
        return m_evaluator->UpdateChannel(time, m_channel, &m_header, value);
    }

private:
    const KyEvaluator* m_evaluator = nullptr;
    uint32_t m_channel = 0;
    KyScratchPad::SegmentHeader m_header;
    alignas(16) unsigned char m_record[256] = {};
    alignas(16) unsigned char m_fill[256] = {};
};

constexpr float kTolerance = 1e-4f;
constexpr int kSamples = 201;

// An absolute limit. A comparison with NaN is false, so a value that is not a number counts as
// different.
bool Near(float a, float b) {
    return std::fabs(a - b) <= kTolerance;
}
bool Near(const KyPoint3& a, const KyPoint3& b) {
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}
// Compared part by part, so q and -q count as different although they are the same rotation: both
// sides must agree in sign too.
bool Near(const Q& a, const Q& b) {
    return Near(a.w, b.w) && Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}
bool Near(const KyColorA& a, const KyColorA& b) {
    return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a);
}

// 201 samples of the pair from half a second before to half after its keys;
// answers the samples that differ.
uint32_t ComparePair(KyInterpolator& interpolator, const KyEvaluator& evaluator) {
    float begin = 0.0f;
    float end = 0.0f;
    interpolator.GetActiveTimeRange(begin, end);
    // Up to three channels are driven; for a transform they are translation, rotation and scale,
    // in this order. A channel that does not start is no difference yet; the samples that need its
    // value are.
    const uint32_t channels = evaluator.GetMaxEvalChannels();
    Channel drivers[3];
    bool driven[3] = {false, false, false};
    for (uint32_t c = 0; c < channels; ++c) driven[c] = drivers[c].Init(evaluator, c);
    uint32_t differ = 0;
    for (int s = 0; s < kSamples; ++s) {
        // Sequence times are never negative: the samples start at 0 at the earliest.
        const float first = std::max(0.0f, begin - 0.5f);
        // With keys from 0.25 to 4.25 the samples run from 0 to 4.75 in 200 steps of 0.02375, so
        // times before the first key and after the last are tested as well.
        const float time = first + (end + 0.5f - first) * static_cast<float>(s) / (kSamples - 1);
        bool same = true;
        if (interpolator.IsFloatValueSupported()) {
            float expected = 0.0f, got = 0.0f;
            same = interpolator.Update(time, nullptr, expected) && driven[0] &&
                   drivers[0].Evaluate(time, &got) && Near(expected, got);
        } else if (interpolator.IsBoolValueSupported()) {
            bool expected = false;
            // Starts at a value neither answer allows, so a driver that reports success without
            // writing is noticed. The match must be exact.
            float got = -1.0f;
            same = interpolator.Update(time, nullptr, expected) && driven[0] &&
                   drivers[0].Evaluate(time, &got) && got == (expected ? 1.0f : 0.0f);
        } else if (interpolator.IsColorAValueSupported()) {
            KyColorA expected, got;
            same = interpolator.Update(time, nullptr, expected) && driven[0] &&
                   drivers[0].Evaluate(time, &got) && Near(expected, got);
        } else if (interpolator.IsPoint3ValueSupported()) {
            KyPoint3 expected, got;
            same = interpolator.Update(time, nullptr, expected) && driven[0] &&
                   drivers[0].Evaluate(time, &got) && Near(expected, got);
        } else if (interpolator.IsQuaternionValueSupported()) {
            Q expected, got;
            same = interpolator.Update(time, nullptr, expected) && driven[0] &&
                   drivers[0].Evaluate(time, &got) && Near(expected, got);
        } else if (interpolator.IsTransformValueSupported()) {
            KyQuatTransform expected;
            same = interpolator.Update(time, nullptr, expected);
            KyPoint3 position;
            Q rotation;
            float scale = 0.0f;
            // Only the parts the interpolator gives are compared, since a transform may lack some
            // of them. A valid part needs a running channel.
            if (expected.IsTranslateValid())
                same = same && driven[0] && drivers[0].Evaluate(time, &position) &&
                       Near(position, expected.m_kTranslate);
            if (expected.IsRotateValid())
                same = same && driven[1] && drivers[1].Evaluate(time, &rotation) &&
                       Near(rotation, expected.m_kRotate);
            if (expected.IsScaleValid())
                same = same && driven[2] && drivers[2].Evaluate(time, &scale) &&
                       Near(scale, expected.m_fScale);
        } else {
            same = false;
        }
        if (!same) ++differ;
    }
    return differ;
}

// A constant's every valid channel: its record against its posed value.
uint32_t CompareConstant(const KyEvaluator& evaluator, uint32_t& checks) {
    uint32_t differ = 0;
    for (uint32_t c = 0; c < evaluator.GetMaxEvalChannels(); ++c) {
        // A channel with a raw type of 0 counts as not valid; it is passed over and adds no check.
        if (evaluator.GetRawEvalChannelType(c) == 0) continue;
        ++checks;
        Channel driver;
        // Both buffers start as zeros and are compared over 16 bytes. A float fills four of them
        // and the other twelve match as zeros.
        unsigned char posed[16] = {};
        unsigned char got[16] = {};
        // The bytes must be identical, without the tolerance used for curves, as nothing is
        // interpolated.
        if (!driver.Init(evaluator, c) || !evaluator.GetChannelPosedValue(c, posed) ||
            !driver.Evaluate(1.0f, got) || std::memcmp(posed, got, sizeof(got)) != 0)
            ++differ;
    }
    return differ;
}

// Exact comparison is possible because the formula gives small multiples of 0.5, which a float
// holds without rounding.
bool MorphDataAsWritten(const KyMorphData& morph) {
    // The sizes are checked first, because the loops below index by the constants and not by the
    // loaded sizes.
    if (morph.GetNumTargets() != kMorphTargets || morph.GetNumVertsPerTarget() != kMorphVertices ||
        !morph.GetRelativeTargets())
        return false;
    for (uint32_t t = 0; t < kMorphTargets; ++t) {
        const KyMorphData::MorphTarget* target = morph.GetTarget(t);
        char name[16];
        std::snprintf(name, sizeof(name), "Target%u", t);
        // strcmp needs a text, so a target or name that is not there is caught before.
        if (target == nullptr || target->GetName().GetText() == nullptr ||
            std::strcmp(target->GetName().GetText(), name) != 0)
            return false;
        for (uint32_t v = 0; v < kMorphVertices; ++v) {
            const KyPoint3 expected{1.0f * t, 0.5f * v, -1.0f * (t + v)};
            if (!(target->GetTargetVerts()[v] == expected)) return false;
        }
    }
    return true;
}

}  // namespace

// Loads a file and checks it in one of two ways. Without a host list it checks the file against
// itself: interpolators against the evaluator after them, constants against their posed values.
// With one it compares object by object. The list of loaded objects, if asked for, is handed out
// only when the file could be read.
CheckResult CheckFile(const std::string& path, const std::vector<KyPointer<KyObject>>* host,
                      std::vector<KyPointer<KyObject>>* loaded) {
    CheckResult result;
    KyStream stream;
    if (!stream.Load(path.c_str())) {
        result.refusal = stream.GetLastErrorMessage();
        if (result.refusal.empty()) result.refusal = "cannot be read";
        return result;
    }
    result.loaded = true;
    std::vector<KyPointer<KyObject>> objects;
    // These pointers hold references, so the objects outlive the stream, which ends with this
    // function.
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) objects.push_back(stream.GetObjectAt(i));
    char line[160];
    if (host == nullptr) {
        uint32_t pairs = 0;
        uint32_t constants = 0;
        // In the order BuildCurves makes, data objects match neither cast nor the constant test
        // and are passed over. Its set gives 54 pairs and 6 constants.
        for (uint32_t i = 0; i < objects.size(); ++i) {
            auto* interpolator = KyDynamicCast<KyInterpolator>(objects[i].Get());
            const auto* evaluator =
                i + 1 < objects.size() ? KyDynamicCast<KyEvaluator>(objects[i + 1].Get()) : nullptr;
            if (interpolator != nullptr) {
                ++pairs;
                // The samples are counted also when the pair is incomplete, and then all 201 count
                // as different.
                result.checks += kSamples;
                // A clone samples, so the loaded objects keep their pose values.
                KyPointer<KyObject> sampler = interpolator->Clone();
                auto* copy = KyDynamicCast<KyInterpolator>(sampler.Get());
                result.differ += evaluator != nullptr && copy != nullptr
                                     ? ComparePair(*copy, *evaluator)
                                     : kSamples;
                ++i;
                continue;
            }
            const auto* alone = KyDynamicCast<KyEvaluator>(objects[i].Get());
            if (alone != nullptr && KyDynamicCast<KyKeyBasedEvaluator>(alone) == nullptr) {
                ++constants;
                result.differ += CompareConstant(*alone, result.checks);
            }
        }
        std::snprintf(line, sizeof(line),
                      "%u interpolators against their evaluators at %d times, %u constants", pairs,
                      kSamples, constants);
    } else {
        uint32_t equal = 0;
        uint32_t morphs = 0;
        for (uint32_t i = 0; i < objects.size(); ++i) {
            ++result.checks;
            if (i < host->size()) {
                if (objects[i] && objects[i]->IsEqual((*host)[i]))
                    ++equal;
                else
                    ++result.differ;
                continue;
            }
            const auto* morph = KyDynamicCast<KyMorphData>(objects[i].Get());
            if (morph != nullptr && MorphDataAsWritten(*morph))
                ++morphs;
            else
                ++result.differ;
        }
        // Objects that did not arrive are checks that failed: with 160 of 165 loaded, both numbers
        // rise by 5.
        if (objects.size() < host->size()) {
            result.checks += static_cast<uint32_t>(host->size() - objects.size());
            result.differ += static_cast<uint32_t>(host->size() - objects.size());
        }
        std::snprintf(line, sizeof(line),
                      "%u of %zu objects equal to the host copy, %u morph data as written", equal,
                      host->size(), morphs);
    }
    result.summary = line;
    if (loaded != nullptr) *loaded = std::move(objects);
    return result;
}

}  // namespace animgen
