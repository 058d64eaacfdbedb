// Whether a mesh carries a stream a modifier needs, in a form it can use:
// the stream bound to (semantic, index) exists, its element has one of the
// accepted formats, and the stream's access mask grants what is asked. Of
// the CPU write bits asked for (0x0E) any one is enough; every other bit
// asked for is required.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyMesh;

// The caller's name says which modifier asks; the test does not use it.
bool KyCheckStreamRequirement(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                              uint32_t index, const KyTArray<uint32_t>& formats, uint8_t access);
bool KyCheckStreamFormat(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                         uint32_t index, uint32_t format, uint8_t access);
// The same over a plain list of formats.
bool KyCheckStreamFormatList(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                             uint32_t index, const uint32_t* formats, uint32_t formatCount,
                             uint8_t access);

// One stream a modifier needs, as a stream-building tool reads it.
class KyStreamRequirement : public KySharedObject {
public:
    KyStreamRequirement(const KyFixedString& semantic, uint32_t index, uint32_t streamRule,
                        uint32_t streamID, uint32_t usage, uint8_t access, uint32_t firstFormat)
        : m_semantic(semantic),
          m_index(index),
          m_usage(usage),
          m_access(access),
          m_streamRule(streamRule),
          m_streamID(streamID) {
        m_formats.push_back(firstFormat);
    }
    void AddFormat(uint32_t format) { m_formats.push_back(format); }
    // The list replaced by the given formats.
    void SetFormats(const uint32_t* formats, uint32_t count) {
        m_formats.assign(formats, formats + count);
    }

    KyFixedString m_semantic;   // the stream's semantic
    uint32_t m_index = 0;       // its semantic index
    uint32_t m_usage = 0;       // data-stream usage
    uint8_t m_access = 0;       // access bits the stream must have
    uint32_t m_streamRule = 0;  // how a tool groups it: 0 and 2 in the modifiers' lists
    uint32_t m_streamID = 0;    // which of the tool's streams it goes in
    std::vector<uint32_t, tov::StdAllocator<uint32_t>>
        m_formats;  // accepted formats, the first preferred
};

// One complete way to satisfy a modifier; a requirement may be in several.
class KyStreamRequirementSet {
public:
    uint32_t GetCount() const { return static_cast<uint32_t>(m_requirements.size()); }
    KyStreamRequirement* GetAt(uint32_t index) const { return m_requirements[index]; }
    uint32_t Add(KyStreamRequirement* requirement) {
        m_requirements.push_back(KyPointer<KyStreamRequirement>(requirement));
        return GetCount() - 1;
    }

private:
    std::vector<KyPointer<KyStreamRequirement>, tov::StdAllocator<KyPointer<KyStreamRequirement>>>
        m_requirements;
};

// Alternative sets for one platform; a caller picks one of them.
class KyStreamRequirementCollection {
public:
    explicit KyStreamRequirementCollection(uint32_t platform) : m_platform(platform) {}
    uint32_t GetPlatform() const { return m_platform; }
    // The index of a new empty set.
    uint32_t AddSet() {
        m_sets.emplace_back();
        return static_cast<uint32_t>(m_sets.size() - 1);
    }
    // A new requirement in the set: its index there, -1 for a set that does
    // not exist.
    int32_t AddRequirement(uint32_t set, const KyFixedString& semantic, uint32_t index,
                           uint32_t streamRule, uint32_t streamID, uint32_t usage, uint8_t access,
                           uint32_t firstFormat);
    int32_t AddToSet(uint32_t set, KyStreamRequirement* requirement);
    uint32_t GetSetCount() const { return static_cast<uint32_t>(m_sets.size()); }
    const KyStreamRequirementSet& GetSet(uint32_t index) const { return m_sets[index]; }
    // The requirement of the set bound to (semantic, index); null for none.
    KyStreamRequirement* Find(uint32_t set, const KyFixedString& semantic, uint32_t index) const;

private:
    uint32_t m_platform;
    std::vector<KyStreamRequirementSet, tov::StdAllocator<KyStreamRequirementSet>> m_sets;
};
