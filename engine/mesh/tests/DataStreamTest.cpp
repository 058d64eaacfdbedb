// Element formats and data streams: the format table, creation rules,
// locks, regions, cloning, and the file record in both byte orders.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/data/KyDataStreamRef.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace meshtest {
namespace {

using E = KyDataStreamElement;
using S = KyDataStream;

// Offsets are running sums of element sizes: three floats take 12 bytes, so the four-byte element
// starts at 12 and the stride ends at 16.
TEST(ElementFormat, AnElementSetLaysOutOffsetsStrideAndComponentSizes) {
    KyDataStreamElementSet set;
    set.AddElement(E::F_FLOAT32_3);
    set.AddElement(E::F_NORMUINT8_4);
    EXPECT_EQ(set.GetAt(0).m_offset, 0u);
    EXPECT_EQ(set.GetAt(1).m_offset, 12u);
    EXPECT_EQ(set.GetStride(), 16u);
    KyComponentSizeList list;
    ASSERT_TRUE(KyBuildComponentSizeList(set, list));
    // The list holds one byte size per component, in element order: three 4s for the floats, then
    // four 1s.
    EXPECT_EQ(std::vector<uint32_t>(list.sizes, list.sizes + list.count),
              (std::vector<uint32_t>{4, 4, 4, 1, 1, 1, 1}));
    set.AddElement(E::F_NORMINT_10_10_10_2);
    set.AddElement(E::F_NORMUINT8_4_BGRA);
    ASSERT_TRUE(KyBuildComponentSizeList(set, list));
    // A packed format counts as one component of its whole size, so this adds a single 4 at index
    // 7 and then four 1s: 7 + 1 + 4 = 12.
    EXPECT_EQ(list.count, 12u);
    EXPECT_EQ(list.sizes[7], 4u);
    EXPECT_EQ(list.sizes[8], 1u);
    KyDataStreamElementSet wide;
    // Seventeen elements of four floats make 68 components. The list holds 64, so the build
    // returns false and leaves the count at that limit.
    for (int i = 0; i < 17; ++i) wide.AddElement(E::F_FLOAT32_4);
    EXPECT_FALSE(KyBuildComponentSizeList(wide, list));
    EXPECT_EQ(list.count, 64u);
}

// Size, count and type come from the format's table row, while a name is given only when the full
// code matches. 0x00010216 shows the difference: its third byte says 1, yet the queries answer two
// components and four bytes, and the name falls back to the code in hex.
TEST(ElementFormat, QueriesReadTheRowAndNamesNeedTheExactCode) {
    struct Row {
        uint32_t code;
        const char* name;
        uint32_t size, count, type;
        bool packed, normalized;
    };
    const Row rows[] = {
        {E::F_FLOAT32_3, "F_FLOAT32_3", 12, 3, E::FLOAT32, false, false},
        {0x00010101, "F_INT8_1", 1, 1, E::INT8, false, false},
        {0x00040220, "F_NORMUINT16_4", 8, 4, E::UINT16, false, true},
        {0x00010216, "CustomFormat:10216h", 4, 2, E::UINT16, false, false},
        {E::F_NORMINT_11_11_10, "F_NORMINT_11_11_10", 4, 1, E::UINT32, true, true},
        {E::F_NORMUINT8_4_BGRA, "F_NORMUINT8_4_BGRA", 4, 4, E::UINT8, false, true},
        {0x000000FF, "CustomFormat:FFh", 0, 1, 0, false, false},
        {0x80030437, "CustomFormat:80030437h", 0, 0, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The longest fallback name here, "CustomFormat:80030437h", needs 23 bytes with its
        // terminator.
        char scratch[32];
        EXPECT_STREQ(KyGetFormatName(row.code, scratch, sizeof(scratch)), row.name);
        EXPECT_EQ(KyGetFormatSize(row.code), row.size);
        EXPECT_EQ(KyGetComponentCount(row.code), row.count);
        EXPECT_EQ(KyGetComponentType(row.code), row.type);
        EXPECT_EQ(KyIsPackedFormat(row.code), row.packed);
        EXPECT_EQ(KyIsNormalizedFormat(row.code), row.normalized);
    }
    // The reverse lookup goes from component type, count and normalized flag to a code. A
    // combination with no format, such as five floats, gives 0 instead of a code.
    EXPECT_EQ(KyGetFormat(E::UINT16, 1, false), 0x00010215u);
    EXPECT_EQ(KyGetFormat(E::FLOAT32, 4, true), 0x00040438u);
    EXPECT_EQ(KyGetFormat(E::UINT8, 4, true), uint32_t{E::F_NORMUINT8_4});
    EXPECT_EQ(KyGetFormat(E::FLOAT32, 5, false), 0u);
    // The fixed last component of an L1 format counts as a field too, so 10_10_10_L1 has four.
    EXPECT_EQ(KyGetPackedFieldCount(E::F_UINT_10_10_10_L1), 4u);
    EXPECT_EQ(KyGetPackedFieldBits(E::F_NORMINT_11_11_10, 0), 11u);
    EXPECT_TRUE(KyIsLastComponentOne(E::F_NORMINT_10_10_10_L1));
    EXPECT_STREQ(KyGetComponentTypeName(9), "UNKNOWN");
}

// A stream as the renderer makes them: the base lock rules, and the written
// bit set when the last write lock is released.
class RendererLikeStream : public KyToolDataStream {
public:
    using KyToolDataStream::KyToolDataStream;
    // Goes past the tool stream's own override to the base class, so that a lock without a tool
    // bit can be refused. The lock tests depend on this.
    bool LockAllowed(uint8_t mask) const override { return KyDataStream::LockAllowed(mask); }
    // Counts write locks separately from the tool stream's own lock count, because a read lock
    // that is still open must not delay the written bit.
    void* LockImpl(uint8_t mask) override {
        if ((mask & S::LOCK_WRITE) != 0) ++m_writers;
        return KyToolDataStream::LockImpl(mask);
    }
    void UnlockImpl(uint8_t mask) override {
        // The mask test comes first, so a read unlock never touches the counter. Or-ing the bit in
        // keeps the access bits the stream was created with: 0x12 becomes 0x52.
        if ((mask & S::LOCK_WRITE) != 0 && --m_writers == 0) SetAccessMask(GetAccessMask() | S::STATIC_WRITTEN);
        KyToolDataStream::UnlockImpl(mask);
    }

private:
    int m_writers = 0;
};

// The renderer's factory stand-in, with or without the scene-graph hook.
class TestFactory : public KyDataStreamFactory {
public:
    // With the hook the factory can turn a refused access mask into one that is allowed; without
    // it the mask is judged as given.
    explicit TestFactory(bool hook) {
        if (hook) m_accessHook = &KyDataStream::SceneGraphAccessHook;
    }
    KyDataStream* CreateEmpty(uint8_t access, uint32_t usage, bool) override {
        ++made;
        return new RendererLikeStream(access, usage);
    }
    // Unlike CreateEmpty, this returns a stream whose buffer is already allocated, so the caller
    // can lock it and fill it at once.
    KyDataStream* Create(const KyDataStreamElementSet& elements, uint32_t count, uint8_t access,
                         uint32_t usage) override {
        ++made;
        auto* stream = new RendererLikeStream(elements, count, access, usage);
        stream->Allocate();
        return stream;
    }
    int made = 0;
};

// The factory is global state. Resetting it in the destructor also covers a test that leaves early
// through a failed ASSERT. Declare the factory before the scope, so that the global pointer is
// cleared before the factory is destroyed.
struct FactoryScope {
    explicit FactoryScope(KyDataStreamFactory* factory) { KyDataStream::SetFactory(factory); }
    ~FactoryScope() { KyDataStream::SetFactory(nullptr); }
};

using DataStreamTest = MeshTest;

// Returns null when the access and usage pair is refused. A created stream already has region 0,
// which is why the first region added later gets index 1.
KyPointer<KyDataStream> Single(uint32_t format, uint32_t count, uint8_t access, uint32_t usage = S::USAGE_VERTEX) {
    return KyDataStream::CreateSingleElementStream(format, count, access, usage, nullptr, true);
}

TEST_F(DataStreamTest, AccessAndUsageDecideCreationAndCloneBehaviour) {
    struct Row {
        uint8_t access;
        uint32_t usage;
        bool created;
        uint32_t clone;
    };
    // Near pairs show which bit decides. 0x18 is accepted with usage 1 but refused with usage 3,
    // and adding bit 0x01 to make 0x19 is refused as well. 0x16 fails although 0x12 and 0x14,
    // which carry its two write bits singly, both pass.
    const Row rows[] = {
        {0x05, 1, true, S::CLONE_COPY},   {0x14, 1, true, S::CLONE_BLANK}, {0x18, 1, true, S::CLONE_BLANK},
        {0x12, 1, true, S::CLONE_SHARE},  {0x18, 3, false, 0},            {0x19, 1, false, 0},
        {0x16, 1, false, 0},              {0x21, 1, false, 0},            {0x02, 1, false, 0},
        {0x30, 1, true, S::CLONE_SHARE},  {0x01, 3, true, S::CLONE_SHARE},
    };
    for (const Row& row : rows) {
        // Packs both inputs into one decimal label: access 0x18 with usage 3 prints 243. The
        // usages are below 10, so the last digit is the usage.
        SCOPED_TRACE(int{row.access} * 10 + static_cast<int>(row.usage));
        KyPointer<KyDataStream> stream = Single(E::F_FLOAT32_1, 4, row.access, row.usage);
        ASSERT_EQ(stream != nullptr, row.created);
        // Refused rows have no stream to ask; their clone column is a filler that is not compared.
        if (stream) {
            EXPECT_EQ(stream->GetCloneBehavior(), row.clone);
        }
    }
    // Installed after the loop, so the rows above ran without the hook. Here 0x19, refused above,
    // is created as 0x15: bit 0x08 is exchanged for 0x04.
    TestFactory factory(true);
    FactoryScope scope(&factory);
    KyPointer<KyDataStream> hooked = Single(E::F_FLOAT32_1, 4, 0x19);
    ASSERT_TRUE(hooked);
    EXPECT_EQ(hooked->GetAccessMask(), 0x15);
    EXPECT_EQ(factory.made, 1);
}

TEST_F(DataStreamTest, LocksFollowTheAccessMask) {
    // The factory is needed because its streams apply the base lock rules.
    TestFactory factory(false);
    FactoryScope scope(&factory);
    KyPointer<KyDataStream> gpu = Single(E::F_FLOAT32_1, 4, S::GPU_READ);
    EXPECT_EQ(gpu->Lock(S::LOCK_READ), nullptr);
    EXPECT_EQ(gpu->Lock(S::LOCK_WRITE), nullptr);
    // The tool bit lets the lock through where the plain read was refused. One unlock then leaves
    // the stream unlocked, which shows that the two refused locks were not counted.
    ASSERT_NE(gpu->Lock(S::LOCK_READ | S::LOCK_TOOL_READ), nullptr);
    EXPECT_TRUE(gpu->IsLocked());
    gpu->Unlock(S::LOCK_READ | S::LOCK_TOOL_READ);
    EXPECT_FALSE(gpu->IsLocked());
    // Nested locks of the tool stream balance.
    KyPointer<KyDataStream> cpu =
        KyDataStream::CreateSingleElementStream(E::F_FLOAT32_1, 4, 0x05, S::USAGE_VERTEX, nullptr, true, true);
    cpu->Lock(S::LOCK_READ);
    cpu->Lock(S::LOCK_WRITE);
    cpu->Unlock(S::LOCK_WRITE);
    EXPECT_TRUE(cpu->IsLocked());
    cpu->Unlock(S::LOCK_READ);
    EXPECT_FALSE(cpu->IsLocked());
    // One unlock too many: the count has already gone 1, 2, 1, 0 and must stay at 0, not wrap
    // around to a huge unsigned value.
    cpu->Unlock(S::LOCK_READ);
    EXPECT_EQ(static_cast<KyToolDataStream*>(cpu.Get())->GetLockCount(), 0u);

    // Locks taken on two threads at once balance too (tasks lock the
    // streams they read while the scene's thread locks them).
    std::vector<std::thread> threads;
    // A counter that was not atomic would lose updates over this many overlapping pairs and most
    // likely end away from zero.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&cpu] {
            for (int i = 0; i < 100000; ++i) {
                cpu->Lock(S::LOCK_READ);
                cpu->Unlock(S::LOCK_READ);
            }
        });
    }
    // The threads use cpu by reference, so they must be joined before the count is read and before
    // the pointer goes out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(static_cast<KyToolDataStream*>(cpu.Get())->GetLockCount(), 0u);
    EXPECT_FALSE(cpu->IsLocked());
}

TEST_F(DataStreamTest, RegionsMustFitAndBadOnesAreEmpty) {
    KyPointer<KyDataStream> stream = Single(E::F_FLOAT32_3, 10, 0x05);
    // Ten vertices: {8, 3} would end at 11 and is refused, while {8, 2} ends exactly at 10 and
    // fits.
    EXPECT_EQ(stream->AddRegion({8, 3}), KyDataStream::kNoRegion);
    EXPECT_EQ(stream->AddRegion({8, 2}), 1u);
    // An index without a region gives null or a count of 0, so callers can ask without checking
    // the index first.
    EXPECT_EQ(stream->LockRegion(5, S::LOCK_READ), nullptr);
    EXPECT_EQ(stream->GetRegionCount(7), 0u);
    KyDataStreamRef ref;
    ref.SetStream(stream);
    // Regions 0 and 1 exist, so this range becomes region 2. Binding submesh 3 to the same range
    // reuses region 2 instead of adding another, and submesh 1, skipped on the way, stays unbound.
    EXPECT_EQ(ref.BindRegion(0, {2, 4}), 2u);
    EXPECT_EQ(ref.BindRegion(3, {2, 4}), 2u);
    EXPECT_EQ(ref.GetRegionIndex(1), KyDataStreamRef::kNoRegion);
    EXPECT_EQ(ref.GetRegionForSubmesh(1).m_count, 0u);
    EXPECT_EQ(ref.BindRegion(1, {9, 2}), KyDataStreamRef::kNoRegion);
    // The setter takes an index that has no region; the lookup then answers with an empty region.
    ref.SetRegionIndex(1, 40);
    EXPECT_EQ(ref.GetRegionForSubmesh(1).m_count, 0u);
}

TEST_F(DataStreamTest, ClonesCopyBlankOrShareByBehaviour) {
    const float values[3] = {1, 2, 3};
    KyPointer<KyDataStream> copied =
        KyDataStream::CreateSingleElementStream(E::F_FLOAT32_1, 3, 0x05, 1, values, true);
    KyPointer<KyDataStream> blank = KyDataStream::CreateSingleElementStream(E::F_FLOAT32_1, 3, 0x14, 1, values, true);
    KyPointer<KyDataStream> shared = KyDataStream::CreateSingleElementStream(E::F_FLOAT32_1, 3, 0x12, 1, values, true);
    KyCloneContext context;
    auto* copy = static_cast<KyDataStream*>(copied->CreateClone(context));
    // The context remembers what it has cloned, so a second request returns the same copy. Objects
    // that shared a stream therefore share its clone as well.
    EXPECT_EQ(copied->CreateClone(context), copy);
    auto* empty = static_cast<KyDataStream*>(blank->CreateClone(context));
    EXPECT_EQ(shared->CreateClone(context), shared.Get());
    KyPointer<KyDataStream> holdCopy(copy), holdEmpty(empty);
    EXPECT_TRUE(copy->IsEqual(copied));
    EXPECT_EQ(std::memcmp(copy->Lock(S::LOCK_READ), values, sizeof(values)), 0);
    copy->Unlock(S::LOCK_READ);
    EXPECT_EQ(empty->GetRegionCount(), 1u);
    // Mask 0x14 lacks the CPU read bit, hence the tool bit in the lock. The source held 3 at this
    // place; the blank clone keeps the region but holds zero.
    EXPECT_EQ(static_cast<const float*>(empty->Lock(S::LOCK_READ | S::LOCK_TOOL_READ))[2], 0.0f);
    empty->Unlock(S::LOCK_READ | S::LOCK_TOOL_READ);
}

// The record of two vertices {F_FLOAT32_3, F_NORMUINT8_4} in a file of the
// given byte order.
kyf::FileBytes VertexFile(bool bigEndian, uint32_t size = 32, uint32_t regionCount = 2) {
    kyf::FileBytes file;
    file.bigEndian = bigEndian;
    // The literals are split because a digit right after \x01 would be read as part of the hex
    // escape. The arguments are usage 1 and access 21, which is 0x15.
    file.classes = {std::string("KyDataStream\x01" "1\x01" "21")};
    kyf::FieldWriter record = file.Writer();
    // The defaults agree with each other: 32 bytes are two vertices of 16, and regionCount is the
    // vertex count of region 0. The refusal test breaks one of these at a time.
    record.U32(size).U32(1).U32(1).U32(0).U32(regionCount);
    record.U32(2).U32(E::F_FLOAT32_3).U32(E::F_NORMUINT8_4);
    record.F32(1.5f).F32(-2.0f).F32(3.0f).U8(1).U8(2).U8(3).U8(4);
    record.F32(4.0f).F32(5.0f).F32(6.0f).U8(5).U8(6).U8(7).U8(8);
    record.U8(1);
    file.objects = {{0, record.Get()}};
    file.topObjects = {0};
    return file;
}

TEST_F(DataStreamTest, TheRecordReadsInBothByteOrdersAndSavesTheSameBytes) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        ASSERT_TRUE(LoadBytes(VertexFile(bigEndian).Build()));
        auto* stream = KyDynamicCast<KyDataStream>(Top(0));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetUsage(), 1u);
        EXPECT_EQ(stream->GetAccessMask(), 0x15);
        EXPECT_EQ(stream->GetStride(), 16u);
        EXPECT_EQ(stream->GetRegion(0).m_count, 2u);
        const auto* data = static_cast<const uint8_t*>(stream->Lock(S::LOCK_READ));
        ASSERT_NE(data, nullptr);
        float floats[3];
        // Byte 16 is where the second vertex starts. Reading 4.0 there in both passes shows that
        // big-endian floats were swapped, while the single bytes at 12 and 31 must stay where they
        // are.
        std::memcpy(floats, data + 16, sizeof(floats));
        EXPECT_EQ(floats[0], 4.0f);
        EXPECT_EQ(floats[2], 6.0f);
        EXPECT_EQ(data[12], 1);
        EXPECT_EQ(data[31], 8);
        stream->Unlock(S::LOCK_READ);
        // Saved, the record is the little-endian golden record again.
        const std::vector<uint8_t> saved = SaveToBytes({stream});
        const kyf::Bytes golden = VertexFile(false).objects[0].record;
        // The saved file holds more than this record, so the golden bytes are searched for inside
        // it. The big-endian pass must find the same little-endian bytes.
        EXPECT_NE(std::search(saved.begin(), saved.end(), golden.begin(), golden.end()), saved.end());
    }
}

TEST_F(DataStreamTest, RecordsThatDoNotFitTheirBytesAreRefused) {
    struct Row {
        const char* name;
        uint32_t size;
        uint32_t regionCount;
    };
    // Each row fails for one reason: 30 is no multiple of the stride 16, three vertices do not fit
    // in 32 bytes, and 0x7FFFFFF0 is a multiple of 16 but far longer than the file.
    for (const Row& row : {Row{"size not whole records", 30, 2}, Row{"region past the data", 32, 3},
                           Row{"size past the file", 0x7FFFFFF0, 2}}) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(LoadBytes(VertexFile(false, row.size, row.regionCount).Build()));
        EXPECT_EQ(m_stream->GetLastError(), KyStream::kErrorDamaged);
    }
    // Class arguments out of range: the create function refuses the stream,
    // and the file loads without it.
    kyf::FileBytes file = VertexFile(false);
    file.classes = {std::string("KyDataStream\x01" "7\x01" "21")};
    ASSERT_TRUE(LoadBytes(file.Build()));
    // The refused object keeps its slot, as null, so the indices of other objects would not shift.
    ASSERT_EQ(m_stream->GetObjectCount(), 1u);
    EXPECT_EQ(Top(0), nullptr);
}

TEST_F(DataStreamTest, TheClassNameCarriesUsageAndAccessWithoutTheWrittenBit) {
    TestFactory factory(false);
    FactoryScope scope(&factory);
    const float values[2] = {1, 2};
    KyPointer<KyDataStream> stream = KyDataStream::CreateSingleElementStream(E::F_FLOAT32_1, 2, 0x12, 1, values, true);
    // Filling the stream with the initial values took a write lock, and its release added 0x40 to
    // 0x12.
    EXPECT_EQ(stream->GetAccessMask(), 0x52);
    char name[64];
    ASSERT_TRUE(stream->GetStreamClassName(name, sizeof(name)));
    // The name carries 18, which is 0x12: the written bit describes the state of this stream and
    // is left out of the saved access.
    EXPECT_EQ(std::string(name), std::string("KyDataStream\x01" "1\x01" "18"));
    // The stream was already filled at creation, so a plain write lock is refused and only the
    // tool bit gets through.
    EXPECT_EQ(stream->Lock(S::LOCK_WRITE), nullptr);
    EXPECT_NE(stream->Lock(S::LOCK_WRITE | S::LOCK_TOOL_WRITE), nullptr);
    stream->Unlock(S::LOCK_WRITE | S::LOCK_TOOL_WRITE);
    KyDebugStringArray strings;
    stream->GetDebugStrings(strings);
    // 82 is 0x52. The tool write above set the written bit again, which changes nothing. The index
    // counts from the end, so adding debug strings after this one breaks the check.
    EXPECT_STREQ(strings.GetAt(strings.GetSize() - 4), "Access Mask = 82");
    // A clone never takes the written bit.
    KyCloneContext context;
    EXPECT_EQ(stream->CreateClone(context), stream.Get());
}

}  // namespace
}  // namespace meshtest
