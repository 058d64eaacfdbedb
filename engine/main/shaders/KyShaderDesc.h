// Descriptions of shaders and shader libraries: what a shader needs of the
// hardware (requirement ranges and flags), what it offers (attribute
// descriptions), and a library's summary of all its shaders. The meanings of
// the ranges, flags and small fields are the renderer's shader system's.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/object/KySharedObject.h"

class KyShaderDescBase : public KySharedObject {
public:
    KyShaderDescBase() = default;
    ~KyShaderDescBase() override;

    // Null when unset.
    const char* GetName() const { return m_pcName; }
    const char* GetDescription() const { return m_pcDescription; }
    // Owned copies; null or empty frees the text.
    void SetName(const char* name);
    void SetDescription(const char* description);

private:
    char* m_pcName = nullptr;
    char* m_pcDescription = nullptr;
};

class KyShaderRequirementDesc : public KyShaderDescBase {
public:
    static constexpr uint32_t kRangeCount = 6;
    // Flag bits with accessors of their own.
    static constexpr uint32_t kFlagBit1 = 1u << 1;
    static constexpr uint32_t kFlagBit3 = 1u << 3;
    static constexpr uint32_t kFlagBit5 = 1u << 5;
    static constexpr uint32_t kFlagBit6 = 1u << 6;

    struct Range {
        uint32_t minimum = 0xFFFFFFFF;  // empty until a value is added
        uint32_t maximum = 0;
    };

    // Lowers the minimum and raises the maximum to include the value; an
    // index past the ranges is ignored.
    void AddRequirement(uint32_t range, uint32_t value);
    Range GetRequirement(uint32_t range) const { return range < kRangeCount ? m_akRanges[range] : Range(); }
    uint32_t GetFlags() const { return m_uiFlags; }
    void SetFlags(uint32_t bits, bool on) { m_uiFlags = on ? (m_uiFlags | bits) : (m_uiFlags & ~bits); }
    bool GetFlag(uint32_t bit) const { return (m_uiFlags & bit) != 0; }

    // What the shader asks of the skinning and tangent-frame set-up.
    uint32_t GetBonesPerPartition() const { return m_uiBonesPerPartition; }
    void SetBonesPerPartition(uint32_t bones) { m_uiBonesPerPartition = bones; }
    uint32_t GetBinormalTangentMethod() const { return m_uiBinormalTangentMethod; }
    void SetBinormalTangentMethod(uint32_t method) { m_uiBinormalTangentMethod = method; }
    uint32_t GetBinormalTangentUVSource() const { return m_uiBinormalTangentUVSource; }
    void SetBinormalTangentUVSource(uint32_t source) { m_uiBinormalTangentUVSource = source; }
    bool GetSoftwareVPAcceptable() const { return m_bSoftwareVPAcceptable; }
    void SetSoftwareVPAcceptable(bool on) { m_bSoftwareVPAcceptable = on; }
    bool GetSoftwareVPRequired() const { return m_bSoftwareVPRequired; }
    void SetSoftwareVPRequired(bool on) { m_bSoftwareVPRequired = on; }

    // Widens every range to take in the other's and adds its flag bits.
    void Absorb(const KyShaderRequirementDesc& other);

private:
    Range m_akRanges[kRangeCount];
    uint32_t m_uiFlags = 0;
    uint32_t m_uiBonesPerPartition = 0;
    uint32_t m_uiBinormalTangentMethod = 0;
    uint32_t m_uiBinormalTangentUVSource = 0;
    bool m_bSoftwareVPAcceptable = false;
    bool m_bSoftwareVPRequired = false;
};

// One shader's description: its requirements and further descriptions.
class KyShaderDesc : public KyShaderRequirementDesc {
public:
    KyShaderDesc() = default;
    ~KyShaderDesc() override;

    bool AddDescription(KySharedObject* description);
    uint32_t GetDescriptionCount() const { return m_kDescriptions.GetSize(); }
    // Null past the count.
    KySharedObject* GetDescriptionAt(uint32_t index) const {
        return index < m_kDescriptions.GetSize() ? m_kDescriptions.GetAt(index).Get() : nullptr;
    }

    // How many implementations the shader has, and what each requires
    // (held by index; an index may stay empty).
    uint32_t GetImplementationCount() const { return m_uiImplementationCount; }
    void SetImplementationCount(uint32_t count) { m_uiImplementationCount = count; }
    void SetImplementationDesc(uint32_t implementation, KyShaderRequirementDesc* desc);
    KyShaderRequirementDesc* GetImplementationDesc(uint32_t implementation) const {
        return implementation < m_kImplementations.GetSize() ? m_kImplementations.GetAt(implementation).Get() : nullptr;
    }

private:
    KyTArray<KyPointer<KySharedObject>> m_kDescriptions{0, 1};
    uint32_t m_uiImplementationCount = 0;
    KyTArray<KyPointer<KyShaderRequirementDesc>> m_kImplementations{0, 1};
};

// A shader library's summary: requirements and flags of all its shaders,
// and their descriptions.
class KyShaderLibraryDesc : public KyShaderRequirementDesc {
public:
    // Counted, into the first empty entry or appended; a description already
    // listed is listed again. False for null.
    bool AddDescription(KyShaderDesc* description);
    uint16_t GetDescriptionCount() const { return m_kDescriptions.GetEffectiveSize(); }
    // Null for an index not in use.
    KyShaderDesc* GetDescriptionAt(uint32_t index) const { return m_kDescriptions.GetAt(index); }

private:
    KyTArray<KyPointer<KyShaderDesc>> m_kDescriptions{0, 1};
};
