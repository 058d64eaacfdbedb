// Data streams: creation and access rules, regions, locking, cloning, the
// file record and the tool stream.
//
// Sections: creation | access | regions | cloning and equality | file
// record | tool stream
#include "engine/mesh/data/KyDataStream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyDataStream, KyObject)
KY_IMPLEMENT_RTTI(KyToolDataStream, KyDataStream)

namespace {

KyDataStreamFactory* s_factory = nullptr;

}  // namespace

// ---- Creation

KyDataStream::KyDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access,
                           uint32_t usage)
    : m_cloneBehavior(CloneBehaviorFor(access)),
      m_elements(elements),
      m_size(recordCount * elements.GetStride()),
      m_usage(usage),
      m_access(access) {}

KyDataStream::KyDataStream(uint8_t access, uint32_t usage)
    : m_cloneBehavior(CloneBehaviorFor(access)), m_usage(usage), m_access(access) {}

uint32_t KyDataStream::CloneBehaviorFor(uint8_t access) {
    const uint8_t writes = access & CPU_WRITE_ANY;
    if (writes == CPU_WRITE_MUTABLE) return (access & CPU_READ) != 0 ? CLONE_COPY : CLONE_BLANK;
    if (writes == CPU_WRITE_VOLATILE) return CLONE_BLANK;
    return CLONE_SHARE;
}

bool KyDataStream::IsAccessValid(uint8_t access, uint32_t usage) {
    const uint8_t writes = access & CPU_WRITE_ANY;
    if (writes != 0 && (writes & (writes - 1)) != 0) return false;
    const bool cpuRead = (access & CPU_READ) != 0;
    const bool gpuWrite = (access & GPU_WRITE) != 0;
    if (cpuRead && gpuWrite) return false;
    if (gpuWrite && (access & (CPU_WRITE_VOLATILE | CPU_WRITE_STATIC)) != 0) return false;
    if (cpuRead && (access & CPU_WRITE_VOLATILE) != 0) return false;
    if ((access & (CPU_READ | GPU_READ)) == 0) return false;
    if (usage == USAGE_USER && (access & GPU_READ) != 0) return false;
    return true;
}

void KyDataStream::SetFactory(KyDataStreamFactory* factory) {
    s_factory = factory;
}

KyDataStreamFactory* KyDataStream::GetFactory() {
    return s_factory;
}

void KyDataStream::SceneGraphAccessHook(uint8_t& access, uint32_t) {
    if ((access & CPU_WRITE_VOLATILE) != 0) {
        access = static_cast<uint8_t>((access & ~(CPU_WRITE_STATIC | CPU_WRITE_VOLATILE)) | CPU_WRITE_MUTABLE);
    }
    access |= CPU_READ;
}

KyDataStream* KyDataStream::CreateDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount,
                                             uint8_t access, uint32_t usage, bool forceToolStream) {
    if (s_factory != nullptr && s_factory->m_accessHook != nullptr) s_factory->m_accessHook(access, usage);
    if (!IsAccessValid(access, usage)) return nullptr;
    // The size is a 32-bit count of bytes.
    if (elements.GetStride() != 0 && recordCount > 0xFFFFFFFFu / elements.GetStride()) return nullptr;
    if (s_factory != nullptr && !forceToolStream) return s_factory->Create(elements, recordCount, access, usage);
    auto* stream = new (std::nothrow) KyToolDataStream(elements, recordCount, access, usage);
    if (stream == nullptr) return nullptr;
    if (!stream->Allocate()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

KyDataStream* KyDataStream::CreateDataStream(uint8_t access, uint32_t usage, bool forceToolStream, bool callHook) {
    if (callHook && s_factory != nullptr && s_factory->m_accessHook != nullptr) s_factory->m_accessHook(access, usage);
    if (!IsAccessValid(access, usage)) return nullptr;
    if (s_factory != nullptr && !forceToolStream) return s_factory->CreateEmpty(access, usage, callHook);
    return new (std::nothrow) KyToolDataStream(access, usage);
}

KyDataStream* KyDataStream::CreateSingleElementStream(uint32_t format, uint32_t recordCount, uint8_t access,
                                                      uint32_t usage, const void* initialData,
                                                      bool addDefaultRegion, bool forceToolStream) {
    KyDataStreamElementSet elements;
    elements.AddElement(format);
    KyDataStream* stream = CreateDataStream(elements, recordCount, access, usage, forceToolStream);
    if (stream == nullptr) return nullptr;
    if (addDefaultRegion) stream->AddRegion({0, recordCount});
    if (initialData != nullptr) {
        void* data = stream->Lock(LOCK_WRITE);
        if (data != nullptr) std::memcpy(data, initialData, stream->GetSize());
        stream->Unlock(LOCK_WRITE);
    }
    return stream;
}

// ---- Access

bool KyDataStream::LockAllowed(uint8_t lockMask) const {
    if ((lockMask & LOCK_READ) != 0 && (m_access & CPU_READ) == 0 && (lockMask & LOCK_TOOL_READ) == 0) return false;
    if ((lockMask & LOCK_WRITE) != 0 && (lockMask & LOCK_TOOL_WRITE) == 0) {
        if ((m_access & CPU_WRITE_ANY) == 0) return false;
        if ((m_access & STATIC_WRITTEN) != 0) return false;
    }
    return true;
}

void* KyDataStream::Lock(uint8_t lockMask) {
    if (!LockAllowed(lockMask)) return nullptr;
    return LockImpl(lockMask);
}

void KyDataStream::Unlock(uint8_t lockMask) {
    if (IsLocked()) UnlockImpl(lockMask);
}

void KyDataStream::RemoveLock() {
    uint32_t count = m_locked.load(std::memory_order_acquire);
    while (count > 0 && !m_locked.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
}

void* KyDataStream::LockRegion(uint32_t region, uint8_t lockMask) {
    if (region >= m_regions.size()) return nullptr;
    char* data = static_cast<char*>(Lock(lockMask));
    if (data == nullptr) return nullptr;
    return data + uint64_t{m_regions[region].m_first} * GetStride();
}

void KyDataStream::Unlock() {
    if (IsLocked()) UnlockImpl(m_taskLockMask);
}

// ---- Regions

bool KyDataStream::RegionFits(const KyDataStreamRegion& region) const {
    return (uint64_t{region.m_first} + region.m_count) * GetStride() <= m_size;
}

uint32_t KyDataStream::AddRegion(const KyDataStreamRegion& region) {
    if (!RegionFits(region)) return kNoRegion;
    m_regions.push_back(region);
    return static_cast<uint32_t>(m_regions.size() - 1);
}

bool KyDataStream::SetRegion(uint32_t index, const KyDataStreamRegion& region) {
    if (index >= m_regions.size() || !RegionFits(region)) return false;
    m_regions[index] = region;
    return true;
}

// ---- Cloning and equality

KyObject* KyDataStream::CreateClone(KyCloneContext& context) {
    KyObject* known = nullptr;
    if (context.m_cloneMap.GetAt(this, known)) return known;
    if (m_cloneBehavior == CLONE_SHARE) return this;
    KyDataStream* clone = CreateDataStream(m_elements, GetRecordCount(), m_access & ~STATIC_WRITTEN, m_usage, false);
    if (clone == nullptr) return nullptr;
    clone->m_cloneBehavior = m_cloneBehavior;
    clone->m_streamable = m_streamable;
    clone->m_regions = m_regions;
    if (m_cloneBehavior == CLONE_COPY) {
        const void* source = Lock(LOCK_READ | LOCK_TOOL_READ);
        void* target = clone->Lock(LOCK_WRITE | LOCK_TOOL_WRITE);
        if (source != nullptr && target != nullptr) std::memcpy(target, source, m_size < clone->m_size ? m_size : clone->m_size);
        if (target != nullptr) clone->Unlock(LOCK_WRITE | LOCK_TOOL_WRITE);
        if (source != nullptr) Unlock(LOCK_READ | LOCK_TOOL_READ);
    }
    context.m_cloneMap.SetAt(this, clone);
    return clone;
}

bool KyDataStream::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* stream = static_cast<const KyDataStream*>(other);
    return m_size == stream->m_size && m_access == stream->m_access && m_usage == stream->m_usage &&
           m_regions == stream->m_regions && m_elements == stream->m_elements;
}

void KyDataStream::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyDataStream"));
    strings.Add(KyGetDebugStringUInt("Size", m_size));
    strings.Add(KyGetDebugStringUInt("Stride", GetStride()));
    strings.Add(KyGetDebugStringUInt("Access Mask", m_access));
    strings.Add(KyGetDebugStringInt("Usage", static_cast<int32_t>(m_usage)));
    strings.Add(KyGetDebugStringUInt("Num Regions", GetRegionCount()));
    strings.Add(KyGetDebugStringUInt("Num Elements", GetElementCount()));
}

// ---- File record

bool KyDataStream::GetStreamClassName(char* buffer, uint32_t size) const {
    const int written = std::snprintf(buffer, size, "KyDataStream\x01%d\x01%d", static_cast<int32_t>(m_usage),
                                      static_cast<int32_t>(m_access & ~STATIC_WRITTEN));
    return written > 0 && static_cast<uint32_t>(written) < size;
}

KyObject* KyDataStream::CreateFromFile(const char** arguments, uint32_t count) {
    if (count != 2 || arguments == nullptr) return nullptr;
    long values[2];
    for (uint32_t i = 0; i < 2; ++i) {
        char* end = nullptr;
        errno = 0;
        values[i] = std::strtol(arguments[i], &end, 10);
        if (end == arguments[i] || *end != '\0' || errno != 0) return nullptr;
    }
    if (values[0] < 0 || values[0] > USAGE_USER) return nullptr;
    return CreateDataStream(static_cast<uint8_t>(values[1] & 0xFF), static_cast<uint32_t>(values[0]), false, true);
}

void KyDataStream::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_size);
    stream.Write(m_cloneBehavior);
    stream.Write(GetRegionCount());
    for (const KyDataStreamRegion& region : m_regions) {
        stream.Write(region.m_first);
        stream.Write(region.m_count);
    }
    stream.Write(GetElementCount());
    for (uint32_t i = 0; i < GetElementCount(); ++i) stream.Write(m_elements.GetAt(i).m_format);
    KyComponentSizeList components;
    KyBuildComponentSizeList(m_elements, components);
    const void* data = LockAllowed(LOCK_READ | LOCK_TOOL_READ) ? LockImpl(LOCK_READ | LOCK_TOOL_READ) : nullptr;
    if (data != nullptr && components.count > 0) {
        stream.WriteRecords(data, m_size, components.sizes, components.count);
    } else if (data != nullptr) {
        stream.WriteBytes(data, m_size);
    } else {
        // A stream that cannot be read still writes a well-formed record.
        const uint8_t zero = 0;
        for (uint32_t i = 0; i < m_size; ++i) stream.WriteBytes(&zero, 1);
    }
    if (IsLocked()) UnlockImpl(LOCK_READ | LOCK_TOOL_READ);
    stream.Write(static_cast<uint8_t>(m_streamable ? 1 : 0));
}

void KyDataStream::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    const uint32_t size = stream.ReadCount(1);
    uint32_t cloneBehavior = 0;
    stream.Read(cloneBehavior);
    // An unknown behaviour shares, as a stream without CPU writes does.
    m_cloneBehavior = cloneBehavior <= CLONE_BLANK ? cloneBehavior : CLONE_SHARE;
    const uint32_t regionCount = stream.ReadCount(8);
    m_regions.clear();
    for (uint32_t i = 0; i < regionCount && !stream.IsDamaged(); ++i) {
        KyDataStreamRegion region;
        stream.Read(region.m_first);
        stream.Read(region.m_count);
        m_regions.push_back(region);
    }
    const uint32_t elementCount = stream.ReadCount(4);
    for (uint32_t i = 0; i < elementCount && !stream.IsDamaged(); ++i) {
        uint32_t format = 0;
        stream.Read(format);
        m_elements.AddElement(format);
    }
    if (stream.IsDamaged()) return;
    const uint32_t stride = GetStride();
    if ((stride != 0 && size % stride != 0) || (stride == 0 && size != 0)) {
        stream.MarkDamaged("a data stream's size is not a whole number of records");
        return;
    }
    KyComponentSizeList components;
    if (!KyBuildComponentSizeList(m_elements, components)) {
        stream.MarkDamaged("a data stream's record has more than 64 components");
        return;
    }
    m_size = size;
    for (const KyDataStreamRegion& region : m_regions) {
        if (!RegionFits(region)) {
            stream.MarkDamaged("a data stream's region lies outside its records");
            return;
        }
    }
    void* data = Allocate() && AcceptsStreamedData(components) ? Lock(LOCK_WRITE) : nullptr;
    if (data == nullptr) stream.Skip(size);
    else if (components.count > 0) stream.ReadRecords(data, size, components.sizes, components.count);
    else stream.ReadBytes(data, size);
    if (IsLocked()) UnlockImpl(LOCK_WRITE);
    uint8_t streamable = 1;
    stream.Read(streamable);
    m_streamable = streamable != 0;
}

// ---- Tool stream

KyToolDataStream::~KyToolDataStream() {
    tov::AlignedFree(m_buffer);
}

bool KyToolDataStream::Resize(uint32_t size) {
    char* buffer = size > 0 ? static_cast<char*>(tov::AlignedMalloc(size, kAlignment)) : nullptr;
    if (buffer == nullptr && size > 0) return false;
    tov::AlignedFree(m_buffer);
    m_buffer = buffer;
    SetSize(size);
    return true;
}

bool KyToolDataStream::Allocate() {
    if (m_buffer != nullptr) {
        tov::AlignedFree(m_buffer);
        m_buffer = nullptr;
    }
    if (GetSize() == 0) return true;
    m_buffer = static_cast<char*>(tov::AlignedMalloc(GetSize(), kAlignment));
    if (m_buffer != nullptr) std::memset(m_buffer, 0, GetSize());
    return m_buffer != nullptr;
}

void* KyToolDataStream::LockImpl(uint8_t) {
    // Nothing to lock: a refused lock leaves no count behind.
    if (m_buffer == nullptr) return nullptr;
    AddLock();
    return m_buffer;
}

void KyToolDataStream::UnlockImpl(uint8_t) {
    RemoveLock();
}

void KyToolDataStream::MakeCPUReadable() {
    uint8_t access = GetAccessMask();
    SceneGraphAccessHook(access, GetUsage());
    SetAccessMask(access);
}
