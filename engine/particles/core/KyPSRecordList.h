// KyPSRecordList: what the forces and colliders steps share. An ordered
// list of objects (forces or colliders) and the byte buffer of their
// records that a kernel reads: each record is the object's type as u32,
// 12 bytes not written, then its data block from byte 16, padded to
// n + (n mod 16) bytes. The buffer is sized for the whole list, active or
// not, so every pass's records fit; it is reallocated only after the list
// changed. Updating thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/main/stream/KyStream.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "tov/Memory/Memory.h"

class KyPSParticleSystem;

template <typename Object, uint32_t kTypeCount>
class KyPSRecordList {
public:
    static constexpr uint32_t Padded(uint32_t size) { return size + size % 16; }

    KyPSRecordList() = default;
    KyPSRecordList(const KyPSRecordList&) = delete;
    KyPSRecordList& operator=(const KyPSRecordList&) = delete;
    ~KyPSRecordList() { tov::AlignedFree(m_buffer); }

    uint32_t GetCount() const { return static_cast<uint32_t>(m_objects.size()); }
    Object* GetAt(uint32_t index) const {
        return index < m_objects.size() ? m_objects[index].Get() : nullptr;
    }
    void Append(Object* object) {
        if (object == nullptr) return;
        m_objects.emplace_back(object);
        m_changed = true;
    }
    uint8_t* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }

    // Frees the buffer and allocates one for every object of the list,
    // bound to its fixed input. A failed allocation leaves no buffer and
    // capacity 0: no record is written until the list changes again.
    void Resize(KySluicewayStream& stream) {
        tov::AlignedFree(m_buffer);
        m_buffer = nullptr;
        uint32_t capacity = 0;
        for (const auto& object : m_objects) capacity += Padded(object->GetDataSize()) + 16;
        if (capacity > 0) m_buffer = static_cast<uint8_t*>(tov::AlignedMalloc(capacity, 16));
        m_capacity = m_buffer != nullptr ? capacity : 0;
        stream.SetData(m_buffer);
        stream.SetElementCount(m_capacity);
    }

    // The records of the active objects that prepare a block at `time`;
    // the padded size of each type written goes to `sizes`. Answers the
    // total byte length; `records` counts them.
    uint32_t Write(KyPSParticleSystem* system, float time, KySluicewayStream& stream,
                   uint32_t* sizes, uint32_t& records) {
        if (m_changed) {
            Resize(stream);
            m_changed = false;
        }
        uint32_t position = 0;
        records = 0;
        for (const auto& object : m_objects) {
            if (!object->GetActive() || !object->Update(system, time)) continue;
            const auto type = static_cast<uint32_t>(object->GetType());
            const uint32_t size = object->GetDataSize();
            if (type >= kTypeCount || position + 16 + Padded(size) > m_capacity) continue;
            std::memcpy(m_buffer + position, &type, 4);
            std::memcpy(m_buffer + position + 16, object->GetData(), size);
            sizes[type] = Padded(size);
            position += 16 + Padded(size);
            ++records;
        }
        return position;
    }

    // ---- File form: a u32 count and that many links.
    void Load(KyStream& stream) {
        // A count past the bytes left marks the file damaged and gives 0.
        stream.ReadLinkIDList();
    }
    // Links that resolve to no object of the class are skipped.
    void Resolve(KyStream& stream) {
        const uint32_t count = stream.GetLinkIDCount();
        for (uint32_t i = 0; i < count; ++i) Append(KyDynamicCast<Object>(stream.ResolveLinkID()));
    }
    bool Register(KyStream& stream) const {
        for (const auto& object : m_objects) object->RegisterForSave(stream);
        return true;
    }
    void Save(KyStream& stream) const {
        stream.Write(GetCount());
        for (const auto& object : m_objects) stream.SaveLinkID(object);
    }
    void CloneInto(KyPSRecordList& clone, KyCloneContext& context) const {
        for (const auto& object : m_objects)
            clone.Append(static_cast<Object*>(object->Clone(context)));
    }
    void FixUpClones(KyCloneContext& context) const {
        for (const auto& object : m_objects) object->FixUpClone(context);
    }
    bool Equal(const KyPSRecordList& other) const {
        if (GetCount() != other.GetCount()) return false;
        for (uint32_t i = 0; i < GetCount(); ++i)
            if (!m_objects[i]->IsEqual(other.m_objects[i])) return false;
        return true;
    }

private:
    std::vector<KyPointer<Object>, tov::StdAllocator<KyPointer<Object>>> m_objects;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    bool m_changed = true;
};
