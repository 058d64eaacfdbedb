/*
 * Starts and stops the engine libraries around each animation test, moves objects through
 * in-memory streams, and drives single evaluator channels over B-spline data built from vectors. A
 * key array passes from KeyArray into a KeyHolder through NewKeyHolder, is saved and loaded with
 * that holder, and is read back through HeldKeys. Its content and type pick the functions that
 * create, save, load, fill and free the keys, so they must travel with the pointer.
 * ChannelDriver::Init must succeed before Evaluate, which refills the record when the header's
 * window calls for it.
 */
#include "engine/animation/tests/AnimationTestSupport.h"

#include <cstring>

#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace animtest {

// TearDown undoes these steps in exact reverse, so a library added here needs its shutdown at the
// mirrored place there.
void AnimationTest::SetUp() {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyAnimationLibrary::Init();
    RegisterKeyHolder();
    m_stream = new KyStream();
}

void AnimationTest::TearDown() {
    // The stream goes first, so that whatever it still holds is released while the libraries are
    // up.
    delete m_stream;
    UnregisterKeyHolder();
    KyAnimationLibrary::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

std::vector<uint8_t> AnimationTest::SaveToBytes(const std::vector<KyObject*>& objects) {
    // A local stream leaves m_stream free for the load that follows. Insertion order decides the
    // index at which Top finds each object after loading.
    KyStream stream;
    for (KyObject* object : objects) stream.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(stream.Save(buffer, size));
    std::vector<uint8_t> bytes(buffer, buffer + size);
    tov::Free(buffer);
    return bytes;
}

bool AnimationTest::LoadBytes(const std::vector<uint8_t>& bytes) {
    return m_stream->Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

KeyArray::KeyArray(KyAnimationKey::KeyContent content, KyAnimationKey::KeyType type, uint32_t count)
    : content(content), type(type), count(count) {
    KyAnimationKey::NewFunction make = KyAnimationKey::GetNewFunction(content, type);
    // A kind without a new function leaves keys null while count keeps the requested number, so
    // check keys before using At.
    keys = make != nullptr ? make(count) : nullptr;
}

KeyArray::~KeyArray() {
    if (keys != nullptr) KyAnimationKey::GetDeleteFunction(content, type)(keys);
}

void KeyArray::Fill() {
    if (KyAnimationKey::FillDerivedFunction fill =
            KyAnimationKey::GetFillDerivedFunction(content, type)) {
        fill(keys, count, Stride());
    }
}

namespace {

class KeyHolder : public KyObject {
    KY_DECLARE_RTTI
public:
    ~KeyHolder() override {
        if (m_keys != nullptr) KyAnimationKey::GetDeleteFunction(m_content, m_type)(m_keys);
    }
    void LoadBinary(KyStream& stream) override {
        KyObject::LoadBinary(stream);
        uint32_t content = 0;
        uint32_t type = 0;
        stream.Read(content);
        stream.Read(type);
        // The raw numbers are checked before they become enums and pick a function. On a bad kind
        // the holder keeps its defaults: float content, linear type, null keys and a count of 0.
        if (content >= KyAnimationKey::NUMKEYCONTENTS ||
            !KyAnimationKey::IsKeyTypeValid(static_cast<KyAnimationKey::KeyContent>(content), type))
            return;
        m_content = static_cast<KyAnimationKey::KeyContent>(content);
        m_type = static_cast<KyAnimationKey::KeyType>(type);
        const uint32_t count = stream.ReadCount(1);
        m_keys = KyAnimationKey::GetLoadFunction(m_content, m_type)(stream, count);
        m_count = m_keys != nullptr ? count : 0;
        if (m_keys != nullptr) {
            if (auto fill = KyAnimationKey::GetFillDerivedFunction(m_content, m_type)) {
                fill(m_keys, m_count, KyAnimationKey::GetKeySize(m_content, m_type));
            }
        }
    }
    void SaveBinary(KyStream& stream) override {
        KyObject::SaveBinary(stream);
        // The order and the 32-bit widths must match LoadBinary, which reads content, type and
        // count before the keys.
        stream.Write(static_cast<uint32_t>(m_content));
        stream.Write(static_cast<uint32_t>(m_type));
        stream.Write(m_count);
        KyAnimationKey::GetSaveFunction(m_content, m_type)(stream, m_keys, m_count);
    }

    KyAnimationKey::KeyContent m_content = KyAnimationKey::CONTENT_FLOAT;
    KyAnimationKey::KeyType m_type = KyAnimationKey::KEY_LINEAR;
    KyAnimationKey* m_keys = nullptr;
    uint32_t m_count = 0;
};
KY_IMPLEMENT_RTTI(KeyHolder, KyObject)

}  // namespace

void RegisterKeyHolder() {
    KyStream::RegisterLoader("KeyHolder", &KyCreateObject<KeyHolder>);
}

void UnregisterKeyHolder() {
    KyStream::UnregisterLoader("KeyHolder");
}

KyObject* NewKeyHolder(KeyArray& array) {
    auto* holder = new KeyHolder();
    holder->m_content = array.content;
    holder->m_type = array.type;
    holder->m_keys = array.keys;
    holder->m_count = array.count;
    // The holder's destructor frees the keys from now on; without this reset both destructors
    // would free them.
    array.keys = nullptr;
    array.count = 0;
    return holder;
}

// Lends the keys: they stay the holder's and die with it. For an object of another class it
// returns false and leaves the outputs as they were.
bool HeldKeys(const KyObject* object, KyAnimationKey::KeyContent& content,
              KyAnimationKey::KeyType& type, const KyAnimationKey*& keys, uint32_t& count) {
    const auto* holder = KyDynamicCast<KeyHolder>(object);
    if (holder == nullptr) return false;
    content = holder->m_content;
    type = holder->m_type;
    keys = holder->m_keys;
    count = holder->m_count;
    return true;
}

}  // namespace animtest

namespace animtest {

bool ChannelDriver::Init(const KyEvaluator& evaluator, uint32_t channel, bool force,
                         uint16_t outputIndex) {
    m_pkEvaluator = &evaluator;
    m_uiChannel = channel;
    bool shared = false;
    KyBSplineBasisData* basis = nullptr;
    if (!evaluator.GetChannelScratchPadInfo(channel, force, nullptr, m_uiFillSize, shared,
                                            m_eSegmentType, basis)) {
        return false;
    }
    EXPECT_LE(m_uiFillSize, sizeof(m_aucFill));
    m_kHeader = KyScratchPad::SegmentHeader();
    m_kHeader.m_pkEvaluator = const_cast<KyEvaluator*>(&evaluator);
    m_kHeader.m_ucChannel = static_cast<uint8_t>(channel);
    m_kHeader.m_pvFillData = m_uiFillSize != 0 ? m_aucFill : nullptr;
    m_kHeader.m_pvSegmentData = m_aucRecord;
    m_spBasis = nullptr;
    // The channel gets its own copy of the basis whatever `shared` says, so the record is never
    // handed the evaluator's own object.
    if (basis != nullptr) {
        m_spBasis = new KyBSplineBasisData();
        m_spBasis->SetBasis(basis->GetBasis());
    }
    return evaluator.InitChannelScratchPadData(channel, &m_kHeader, m_spBasis, true, nullptr,
                                               KyPoseBufferHandle(8, outputIndex));
}

bool ChannelDriver::Evaluate(float time, void* value) {
    // The window includes its end unless the flag is set. With a window from 0.5 to 0.5, asking
    // for 0.5 again refills only with the flag, while 0.6 refills either way.
    const bool atEnd = time == m_kHeader.m_fWindowEnd &&
                       (m_kHeader.m_ucFlags & KyScratchPad::kFlagRefillAtWindowEnd) != 0;
    if (time > m_kHeader.m_fWindowEnd || atEnd || time < m_kHeader.m_fWindowStart) {
        if (m_kHeader.m_pfnFill != nullptr && !m_kHeader.m_pfnFill(time, &m_kHeader)) return false;
    }
    return m_pkEvaluator->UpdateChannel(time, m_uiChannel, &m_kHeader, value);
}

KyPointer<KyBSplineData> MakeBSplineData(const std::vector<float>& points,
                                         const std::vector<int16_t>& compact) {
    KyPointer<KyBSplineData> data = new KyBSplineData();
    if (!points.empty()) {
        // The data object takes over this block, so it cannot be the vector's own storage. The
        // length passed on counts floats, not points: four points of dimension 3 give 12.
        auto* copy = static_cast<float*>(tov::Malloc(points.size() * sizeof(float)));
        std::memcpy(copy, points.data(), points.size() * sizeof(float));
        data->SetControlPoints(copy, static_cast<uint32_t>(points.size()));
    }
    if (!compact.empty()) {
        auto* copy = static_cast<int16_t*>(tov::Malloc(compact.size() * sizeof(int16_t)));
        std::memcpy(copy, compact.data(), compact.size() * sizeof(int16_t));
        data->SetCompactControlPoints(copy, static_cast<uint32_t>(compact.size()));
    }
    return data;
}

KyPointer<KyBSplineBasisData> MakeBSplineBasis(uint32_t count) {
    KyPointer<KyBSplineBasisData> basis = new KyBSplineBasisData();
    basis->GetBasis().m_uiControlPointCount = count;
    return basis;
}

}  // namespace animtest
