// Data streams on the simulating device: the factory's classes, shared
// per-frame buffers and their offsets, streams of their own, write-once
// locking, the ranges a lock hands the device, index formats, locks from several threads, the access a loaded
// stream saves, and result names.
#include <cstring>
#include <thread>
#include <vector>

#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "platform/gpu/common/Resources.h"
#include "tov/Memory/Memory.h"

namespace {

using namespace gpu;
using dx9test::DX9Test;
using E = KyDataStreamElement;

class DataStreamTest : public DX9Test {
protected:
    // Every test needs a renderer from the start, because its factory is what makes the streams
    // here DX9 streams. A fatal failure in SetUp keeps the test body from running.
    void SetUp() override {
        DX9Test::SetUp();
        ASSERT_NE(Make(), nullptr);
    }
    void TearDown() override {
        // The streams go before the base class tears the rest down, since they hold buffers of its
        // renderer's device.
        streams.clear();
        DX9Test::TearDown();
    }
    // A stream of `records` records of one format; kept until the test ends.
    KyDX9DataStream* Stream(uint32_t format, uint32_t records, uint8_t access, uint32_t usage) {
        // No initial data is passed, so the new stream has not yet been written, which the
        // write-once tests rely on.
        KyDataStream* stream = KyDataStream::CreateSingleElementStream(format, records, access, usage, nullptr, true);
        streams.push_back(stream);
        // Null when the stream is not of the DX9 class, so tests assert the result before using
        // it. The pointer returned owns nothing; the reference in the list keeps the stream alive
        // until TearDown.
        return KyDynamicCast<KyDX9DataStream>(stream);
    }
    // Volatile access makes the stream a per-frame one. A record is four floats, 16 bytes, so 16
    // records take 256 bytes and all streams from here have the same stride and can share a
    // buffer.
    KyDX9DataStream* PerFrameVertices(uint32_t records) {
        return Stream(E::F_FLOAT32_4, records, KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ,
                      KyDataStream::USAGE_VERTEX);
    }
    // Runs one empty frame through. Shared buffers start again at offset 0 on their first lock in
    // a new frame.
    void NextFrame() {
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
    std::vector<KyPointer<KyDataStream>> streams;
};

TEST_F(DataStreamTest, TheFactoryPicksTheLockPolicyByAccess) {
    const uint8_t gpu = KyDataStream::GPU_READ;
    KyDX9DataStream* mutableStream = Stream(E::F_FLOAT32_3, 4, KyDataStream::CPU_WRITE_MUTABLE | gpu, 1);
    KyDX9DataStream* volatileStream = Stream(E::F_FLOAT32_3, 4, KyDataStream::CPU_WRITE_VOLATILE | gpu, 1);
    KyDX9DataStream* staticStream = Stream(E::F_FLOAT32_3, 4, KyDataStream::CPU_WRITE_STATIC | gpu, 1);
    KyDX9DataStream* user = Stream(E::F_FLOAT32_3, 4, KyDataStream::CPU_READ, KyDataStream::USAGE_USER);
    ASSERT_TRUE(mutableStream && volatileStream && staticStream && user);
    EXPECT_NE(dynamic_cast<KyDX9MutableDataStream*>(mutableStream), nullptr);
    EXPECT_NE(dynamic_cast<KyDX9VolatileDataStream*>(volatileStream), nullptr);
    EXPECT_NE(dynamic_cast<KyDX9StaticDataStream*>(staticStream), nullptr);
    // The lock policy classes report their base's RTTI name, so KyDynamicCast cannot tell them
    // apart; that is why the checks above use the language's dynamic_cast.
    EXPECT_STREQ(staticStream->GetRTTI()->GetName(), "KyDX9DataStream");
    EXPECT_EQ(user->GetBufferKind(), static_cast<uint32_t>(KyDataStream::USAGE_USER));
    user->UpdateBuffer(false);
    EXPECT_EQ(user->GetVertexBuffer(), nullptr) << "CPU-only data has no device buffer";
    // Of the four streams only the volatile one is counted as per-frame.
    EXPECT_EQ(renderer->GetPerFrameStreamCount(), 1u);
}

TEST_F(DataStreamTest, PerFrameStreamsOfOneStrideAppendWithinAFrame) {
    KyDX9DataStream* first = PerFrameVertices(16);
    KyDX9DataStream* second = PerFrameVertices(32);
    ASSERT_TRUE(first && second);
    // Offsets are handed out in the order of the uploads, not of creation. The first stream takes
    // bytes 0 to 256, the second the 512 bytes after them, so it starts at 256.
    first->UpdateBuffer(false);
    second->UpdateBuffer(false);
    EXPECT_EQ(first->GetOffset(), 0u);
    EXPECT_EQ(second->GetOffset(), first->GetSize());
    ASSERT_NE(first->GetVertexBuffer(), nullptr);
    EXPECT_EQ(first->GetVertexBuffer(), second->GetVertexBuffer());
    // A shared buffer is made at the full share limit, however small the stream that first needs
    // it, so that later streams find room to append.
    EXPECT_EQ(first->GetStreamBuffer()->m_uiCapacity, KyDX9Renderer::kStreamShareLimit);
    NextFrame();
    first->UpdateBuffer(false);
    EXPECT_EQ(first->GetOffset(), 0u) << "a new frame discards and starts again";
    second->UpdateBuffer(false);
    EXPECT_EQ(second->GetOffset(), first->GetSize());
}

// Index streams share by the same scheme as vertex streams. 30 indices of 2 bytes take 60 bytes,
// so the second stream has to start at 60.
TEST_F(DataStreamTest, PerFrameIndexStreamsSharingABufferStayApart) {
    const uint8_t access = KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ;
    KyDX9DataStream* first = Stream(E::F_UINT16_1, 30, access, KyDataStream::USAGE_INDEX);
    KyDX9DataStream* second = Stream(E::F_UINT16_1, 60, access, KyDataStream::USAGE_INDEX);
    ASSERT_TRUE(first && second);
    first->UpdateBuffer(false);
    second->UpdateBuffer(false);
    ASSERT_NE(first->GetIndexBuffer(), nullptr);
    EXPECT_EQ(first->GetIndexBuffer(), second->GetIndexBuffer());
    EXPECT_EQ(first->GetOffset(), 0u);
    EXPECT_EQ(second->GetOffset(), first->GetSize()) << "not both at 0, writing over each other";
}

TEST_F(DataStreamTest, AStreamOfTheShareLimitHasABufferOfItsOwn) {
    // Records of 16 bytes, so this stream is just as large as the limit. That is the boundary
    // case: a stream equal to the limit is already too large to share.
    KyDX9DataStream* large = PerFrameVertices(KyDX9Renderer::kStreamShareLimit / 16);
    ASSERT_NE(large, nullptr);
    large->UpdateBuffer(false);
    ASSERT_NE(large->GetStreamBuffer(), nullptr);
    EXPECT_EQ(large->GetStreamBuffer()->m_uiCapacity, large->GetSize());
    // Shared buffers are kept by stride, and none may exist for 16 yet. The check has to come
    // before the small stream, whose upload would create one.
    EXPECT_EQ(renderer->GetStreamBufferMap(false).count(16), 0u);
    KyDX9DataStream* small = PerFrameVertices(4);
    small->UpdateBuffer(false);
    EXPECT_NE(small->GetVertexBuffer(), large->GetVertexBuffer());
}

TEST_F(DataStreamTest, ANestedLockOfAFullSharedBufferIsRefusedAndLeavesTheOthersAlone) {
    // As many 16-byte records as fill half of a shared buffer, so two locked ranges use it up
    // completely.
    const uint32_t half = KyDX9Renderer::kStreamShareLimit / 2 / 16;
    KyDX9DataStream* first = PerFrameVertices(half);
    KyDX9DataStream* second = PerFrameVertices(half);
    first->DX9Allocate();
    second->DX9Allocate();
    ASSERT_EQ(first->GetStreamBuffer(), second->GetStreamBuffer());
    // The first stream takes both halves in one frame while mapped.
    ASSERT_NE(first->LockBufferImpl(), nullptr);
    // The first lock is still open, so the buffer cannot be discarded and the second lock has to
    // take the other half. The stream now holds two ranges and the lock count is 2.
    ASSERT_NE(first->LockBufferImpl(), nullptr);
    // No room is left: the second stream's upload is refused, stays dirty,
    // and unlocks nothing of the first's.
    second->UpdateBuffer(false);
    EXPECT_TRUE(second->IsDirty());
    // Still 2: the refused upload neither added a lock nor gave back one of the first stream's. An
    // Unlock without a lock of its own would have ended the first stream's mapping while it was in
    // use.
    EXPECT_EQ(first->GetStreamBuffer()->m_iLockCount.load(), 2);
    EXPECT_EQ(second->LockBufferImpl(), nullptr);
    // One unlock for each successful lock; the refused attempts of the second stream need none.
    first->UnlockBufferImpl();
    first->UnlockBufferImpl();
    EXPECT_EQ(first->GetStreamBuffer()->m_iLockCount.load(), 0);
}

// What the device has been asked to upload: the bytes written through locks
// since the last upload.
struct DirtyRange {
    // Byte offsets into the buffer. The end is exclusive, so equal values mean that nothing is
    // waiting.
    uint32_t first, end;
};
// Reads the range and empties it in one go, so the next call reports only what was locked in
// between. The cast relies on the buffer coming from the simulating device; another implementation
// has no such fields.
DirtyRange TakeDirty(IDirect3DVertexBuffer9* buffer) {
    auto* impl = static_cast<gpu::detail::VertexBufferImpl*>(buffer);
    const DirtyRange range{impl->dirtyFirst, impl->dirtyEnd};
    impl->dirtyFirst = impl->dirtyEnd = 0;
    return range;
}

TEST_F(DataStreamTest, AStreamsLockHandsTheDeviceOnlyItsOwnRange) {
    KyDX9DataStream* first = PerFrameVertices(16);
    KyDX9DataStream* second = PerFrameVertices(32);
    ASSERT_TRUE(first && second);
    // Allocates without uploading, so the new buffer's own first range can be taken away before
    // any stream is written.
    first->DX9Allocate();
    IDirect3DVertexBuffer9* buffer = first->GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    TakeDirty(buffer);  // a new buffer is uploaded whole once, locked or not
    first->UpdateBuffer(false);
    // Expected as 0 to 256 for the first stream and, below, 256 to 768 for the second. A range
    // covering the whole buffer would draw the same but upload far too much for each small stream.
    const DirtyRange firstRange = TakeDirty(buffer);
    EXPECT_EQ(firstRange.first, 0u);
    EXPECT_EQ(firstRange.end, first->GetSize()) << "not the whole shared buffer";
    second->UpdateBuffer(false);
    const DirtyRange secondRange = TakeDirty(buffer);
    EXPECT_EQ(secondRange.first, first->GetSize());
    EXPECT_EQ(secondRange.end, first->GetSize() + second->GetSize());
    // An append within the frame promises the device not to touch data already in use, so it need
    // not wait or hand out new memory. A discard here would throw away the first stream's data.
    EXPECT_EQ(static_cast<gpu::detail::VertexBufferImpl*>(buffer)->lastLockFlags, DWORD{D3DLOCK_NOOVERWRITE});
}

TEST_F(DataStreamTest, TwoStreamsOfOneBufferLockedTogetherBothKeepTheirData) {
    KyDX9DataStream* first = PerFrameVertices(4);
    KyDX9DataStream* second = PerFrameVertices(8);
    ASSERT_TRUE(first && second);
    first->DX9Allocate();
    second->DX9Allocate();
    ASSERT_EQ(first->GetStreamBuffer(), second->GetStreamBuffer());
    IDirect3DVertexBuffer9* buffer = first->GetVertexBuffer();
    TakeDirty(buffer);
    // Both locks are open at once: 4 records, 64 bytes, for the first stream, and 8 records, 128
    // bytes, for the second. Neither upload may start until both are closed.
    auto* outer = static_cast<float*>(first->LockBufferImpl());
    auto* inner = static_cast<float*>(second->LockBufferImpl());
    ASSERT_TRUE(outer && inner);
    // The outer range gets positive values and the inner negative ones, so a stream written over
    // by the other shows at once.
    for (uint32_t i = 0; i < 16; ++i) outer[i] = 1.0f + static_cast<float>(i);
    for (uint32_t i = 0; i < 32; ++i) inner[i] = -1.0f - static_cast<float>(i);
    second->UnlockBufferImpl();
    first->UnlockBufferImpl();
    EXPECT_EQ(first->GetStreamBuffer()->m_iLockCount.load(), 0);
    EXPECT_EQ(second->GetOffset(), first->GetSize());
    // Both ranges wait for the upload, the first lock's discard with them.
    const DWORD flags = static_cast<gpu::detail::VertexBufferImpl*>(buffer)->lastLockFlags;
    const DirtyRange range = TakeDirty(buffer);
    // The two ranges joined run from 0 to 192, that is 64 + 128.
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.end, first->GetSize() + second->GetSize());
    // The first lock of the frame discards and the nested one appends. As both wait for one
    // upload, keeping only the later flags would lose the discard and let the upload write over
    // memory the device may still be reading.
    EXPECT_NE(flags & D3DLOCK_DISCARD, 0u) << "the inner append must not drop the outer discard";
    void* mapped = nullptr;
    // An offset and size of 0 map the whole buffer, so the streams' own offsets can be added to
    // the pointer.
    ASSERT_EQ(buffer->Lock(0, 0, &mapped, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(mapped);
    const auto* firstData = reinterpret_cast<const float*>(bytes + first->GetOffset());
    const auto* secondData = reinterpret_cast<const float*>(bytes + second->GetOffset());
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(firstData[i], 1.0f + static_cast<float>(i)) << i;
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(secondData[i], -1.0f - static_cast<float>(i)) << i;
    buffer->Unlock();
}

TEST_F(DataStreamTest, AnUploadCopiesTheLocalDataOnceUntilWrittenAgain) {
    KyDX9DataStream* stream = Stream(E::F_FLOAT32_1, 4, KyDataStream::CPU_WRITE_MUTABLE | KyDataStream::GPU_READ,
                                     KyDataStream::USAGE_VERTEX);
    ASSERT_NE(stream, nullptr);
    // Lock hands out the stream's local copy. The device buffer gets the data only at
    // UpdateBuffer, which the dirty flag set by the writing Unlock asks for.
    auto* data = static_cast<float*>(stream->Lock(KyDataStream::LOCK_WRITE));
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 4; ++i) data[i] = 1.5f * i;
    stream->Unlock(KyDataStream::LOCK_WRITE);
    EXPECT_TRUE(stream->IsDirty());
    stream->UpdateBuffer(false);
    EXPECT_FALSE(stream->IsDirty());
    IDirect3DVertexBuffer9* buffer = stream->GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    void* mapped = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &mapped, D3DLOCK_READONLY), D3D_OK);
    // The last value written was 1.5 times 3.
    EXPECT_EQ(static_cast<const float*>(mapped)[3], 4.5f);
    buffer->Unlock();
    // If a read marked the stream dirty, each look at the data would cost another upload.
    stream->Lock(KyDataStream::LOCK_READ);
    stream->Unlock(KyDataStream::LOCK_READ);
    EXPECT_FALSE(stream->IsDirty()) << "a read does not dirty";
}

TEST_F(DataStreamTest, AWriteOnceStreamTakesOneWriteUnlessForced) {
    KyDX9DataStream* stream = Stream(E::F_FLOAT32_1, 4, KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                                     KyDataStream::USAGE_VERTEX);
    ASSERT_NE(stream, nullptr);
    // CreateSingleElementStream took no write; the first is ours.
    ASSERT_NE(stream->Lock(KyDataStream::LOCK_WRITE), nullptr);
    stream->Unlock(KyDataStream::LOCK_WRITE);
    // The finished write is remembered as a bit in the access mask itself, so code that compares
    // masks has to leave this bit out.
    EXPECT_NE(stream->GetAccessMask() & KyDataStream::STATIC_WRITTEN, 0);
    EXPECT_EQ(stream->Lock(KyDataStream::LOCK_WRITE), nullptr);
    // The tool flag gets past the write-once rule; the same lock without it was refused on the
    // line before.
    ASSERT_NE(stream->Lock(KyDataStream::LOCK_WRITE | KyDataStream::LOCK_TOOL_WRITE), nullptr);
    stream->Unlock(KyDataStream::LOCK_WRITE | KyDataStream::LOCK_TOOL_WRITE);
    // Uploaded with release-local, a stream the CPU does not read drops its copy.
    stream->UpdateBuffer(true);
    EXPECT_FALSE(stream->HasLocalCopy());
    EXPECT_NE(stream->GetVertexBuffer(), nullptr);
}

TEST_F(DataStreamTest, TheWriteCountOfAStaticStreamBalancesAcrossThreads) {
    KyDX9DataStream* stream = Stream(E::F_FLOAT32_1, 4, KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                                     KyDataStream::USAGE_VERTEX);
    auto* policy = dynamic_cast<KyDX9StaticDataStream*>(stream);
    ASSERT_NE(policy, nullptr);
    // Write-once streams refuse a second plain write, so the threads need the tool flag to lock
    // again and again.
    constexpr uint8_t kForced = KyDataStream::LOCK_WRITE | KyDataStream::LOCK_TOOL_WRITE;
    // One lock held throughout, so that the count never rests at 0.
    ASSERT_NE(stream->Lock(kForced), nullptr);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // Four threads make 8000 pairs of lock and unlock. With a counter that is not atomic some
        // of these updates would be lost, and the count would end at something other than 1.
        workers.emplace_back([stream] {
            for (int i = 0; i < 2000; ++i) {
                // Only a lock that succeeded may be undone, or the count would fall below the
                // locks really held.
                if (stream->Lock(kForced) != nullptr) stream->Unlock(kForced);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    // What remains is the lock taken before the threads started, and releasing it has to bring the
    // count to 0.
    EXPECT_EQ(policy->GetWriteLockCount(), 1);
    stream->Unlock(kForced);
    EXPECT_EQ(policy->GetWriteLockCount(), 0);
    EXPECT_FALSE(stream->IsLocked());
}

TEST_F(DataStreamTest, AnIndexElementOfThreeBytesGetsNoIndexBuffer) {
    // Direct3D 9 knows only 16-bit and 32-bit indices, so an element of 3 bytes has no format to
    // match. The stream itself can still be made; the failure shows at its first upload and leaves
    // it without a buffer.
    KyDX9DataStream* stream = Stream(E::F_UINT8_3, 4, KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                                     KyDataStream::USAGE_INDEX);
    ASSERT_NE(stream, nullptr);
    stream->UpdateBuffer(false);
    EXPECT_EQ(stream->GetIndexBuffer(), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9DataStream::DX9Allocate can not create index buffer, unknown format for index buffer"));
    KyDX9DataStream* wide = Stream(E::F_UINT32_1, 4, KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                                   KyDataStream::USAGE_INDEX);
    wide->UpdateBuffer(false);
    ASSERT_NE(wide->GetIndexBuffer(), nullptr);
    D3DINDEXBUFFER_DESC desc;
    wide->GetIndexBuffer()->GetDesc(&desc);
    // An element of 4 bytes has to give the 32-bit format, as 16-bit indices would make the device
    // read each one as two.
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
}

TEST_F(DataStreamTest, AFailedBufferLeavesTheStreamUsableAndTriesAgain) {
    KyDX9DataStream* stream = Stream(E::F_FLOAT32_1, 4, KyDataStream::CPU_WRITE_MUTABLE | KyDataStream::GPU_READ,
                                     KyDataStream::USAGE_VERTEX);
    // The injected failure is used up by one call, so the second upload meets a working device.
    Sim()->InjectFailure("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    stream->UpdateBuffer(false);
    EXPECT_EQ(stream->GetVertexBuffer(), nullptr);
    // Staying dirty is what makes the retry work: the next UpdateBuffer finds the data still
    // waiting, makes the buffer and uploads.
    EXPECT_TRUE(stream->IsDirty());
    EXPECT_TRUE(reports.Has("KyDX9DataStream::DX9Allocate failed to create vertex buffer\n    D3DERR_OUTOFVIDEOMEMORY"));
    stream->UpdateBuffer(false);
    EXPECT_NE(stream->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(stream->IsDirty());
}

// Saves the objects into memory; empty when the save fails.
std::vector<uint8_t> SaveBytes(KyObject* object) {
    KyStream stream;
    stream.InsertObject(object);
    // Save allocates this buffer and leaves it to the caller. The bytes are copied into a vector
    // and the buffer goes back through the allocator's own Free, which delete or free could not
    // replace.
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!stream.Save(buffer, size)) return {};
    std::vector<uint8_t> bytes(buffer, buffer + size);
    tov::Free(buffer);
    return bytes;
}

// A file loaded with the renderer up saves what it loaded: a stream of
// neither index nor vertex usage keeps its GPU-read bit (it has no device
// buffer all the same), so the saved file loads again.
TEST_F(DataStreamTest, AStreamOfAnotherUsageSavesTheAccessItWasLoadedWith) {
    const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    // Three positions of three floats here and three records of four floats below, so both streams
    // have 3 records as the AddStream calls state.
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->AddStream(KyFixedString("POSITION"), 0, E::F_FLOAT32_3, 3, access,
                    KyDataStream::USAGE_VERTEX, positions, true);
    mesh->AddStream(KyFixedString("DATASTREAM"), 0, E::F_FLOAT32_4, 3, access,
                    KyDataStream::USAGE_RENDERER, values, true);
    const std::vector<uint8_t> written = SaveBytes(mesh);
    ASSERT_FALSE(written.empty());

    KyStream loaded;
    // The renderer is up, so its factory makes the loaded streams; the mesh's second stream is
    // therefore a DX9 stream too.
    ASSERT_TRUE(loaded.Load(written.data(), static_cast<uint32_t>(written.size())));
    auto* first = KyDynamicCast<KyMesh>(loaded.GetObjectAt(0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetStreamRefCount(), 2u);
    auto* other = KyDynamicCast<KyDX9DataStream>(first->GetStreamRefAt(1)->GetDataStream());
    ASSERT_NE(other, nullptr) << "made by the renderer's factory";
    // The bit for the finished write is masked out, since it records what has happened to the
    // stream and not the access it was made with.
    EXPECT_EQ(other->GetAccessMask() & ~KyDataStream::STATIC_WRITTEN, access);
    // The stream counts as user data although it was saved with another usage. This alone keeps it
    // from getting a device buffer, so the GPU-read bit can stay as it was.
    EXPECT_EQ(other->GetBufferKind(), static_cast<uint32_t>(KyDataStream::USAGE_USER));
    // Asks for the local copy to be released after the upload. With no device buffer to hold the
    // data, the copy has to stay, or the save below would have nothing to write.
    other->UpdateBuffer(true);
    EXPECT_EQ(other->GetVertexBuffer(), nullptr) << "no device buffer for it";

    const std::vector<uint8_t> saved = SaveBytes(first);
    ASSERT_FALSE(saved.empty());
    KyStream again;
    ASSERT_TRUE(again.Load(saved.data(), static_cast<uint32_t>(saved.size())))
        << again.GetLastErrorMessage();
    auto* second = KyDynamicCast<KyMesh>(again.GetObjectAt(0));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsEqual(second));
    KyDataStream* reloaded = second->GetStreamRefAt(1)->GetDataStream();
    ASSERT_NE(reloaded, nullptr);
    // The stream's access has no CPU_READ, so the read is made with the tool flag added.
    constexpr uint8_t kToolRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;
    float read[12] = {};
    const void* data = reloaded->Lock(kToolRead);
    ASSERT_NE(data, nullptr);
    // Copied before the Unlock, after which the pointer must no longer be used.
    std::memcpy(read, data, sizeof(read));
    reloaded->Unlock(kToolRead);
    // The last of the 12 values. The array starts zeroed, so data lost on the way would not pass
    // as 12.
    EXPECT_EQ(read[11], 12.0f) << "the data travelled with it";
}

TEST_F(DataStreamTest, ResultsPrintTheirNames) {
    EXPECT_STREQ(KyDX9Renderer::GetResultName(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
    EXPECT_STREQ(KyDX9Renderer::GetResultName(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    // A code without a name gives a fixed text rather than null, so callers can put the result
    // straight into a message.
    EXPECT_STREQ(KyDX9Renderer::GetResultName(MakeResult(0x12345678u)), "UNKNOWN!");
}

}  // namespace
