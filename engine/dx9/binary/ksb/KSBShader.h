// The classes of a binary shader file (".KSB"): one shader with its
// attributes, vertex packing definitions and implementations, each
// implementation with its hardware requirements, render states, constant
// maps and passes. KSBShader::Load reads a file of any version from
// 0x00010000 to 0x00030012 in either byte order; a file that is not one, is
// newer, or whose counts and lengths run past its bytes is refused with one
// "* ERROR: " report. Constant maps, their entries, user data and attribute
// values can be written back (the current layout only); shaders,
// implementations and passes are written by the content tools.
//
// Lists keep file order. Loading runs on the thread that asks; nothing here
// is shared between readers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/dx9/binary/ksb/KSBStream.h"
#include "engine/dx9/programs/KyShaderConstantMapEntry.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/shaders/KyShaderDesc.h"

// The newest layout, the one the writers produce.
inline constexpr uint32_t kKSBCurrentVersion = 0x00030012;
inline constexpr uint32_t kKSBOldestVersion = 0x00010000;

// Program kinds of maps and program names.
enum KSBProgramKind : uint32_t { kKSBVertex = 0, kKSBPixel = 1, kKSBGeometry = 2, kKSBProgramKinds = 6 };
// Platform slots of program names; slot 2 is this renderer's.
inline constexpr uint32_t kKSBPlatformSlots = 8;
inline constexpr uint32_t kKSBDX9Slot = 2;

// Attribute types of attribute records.
enum KSBAttributeType : uint32_t {
    kKSBNone = 0,
    kKSBBool = 1,
    kKSBString = 2,
    kKSBUnsigned = 3,
    kKSBFloat = 4,
    kKSBPoint2 = 5,
    kKSBPoint3 = 6,
    kKSBPoint4 = 7,
    kKSBMatrix3 = 8,
    kKSBMatrix4 = 9,
    kKSBColor = 10,
    kKSBTexture = 11,
    kKSBArray = 14,
};

class KSBAttributeDesc {
public:
    static constexpr uint32_t kRangeFlag = 0x1;

    bool LoadBinary(KSBReader& reader);
    // The value (and range) of the record's type, as LoadBinary reads it.
    bool SaveValue(KSBWriter& writer) const;
    bool SaveBinary(KSBWriter& writer) const;

    bool HasRange() const { return (m_uiFlags & kRangeFlag) != 0; }
    // Floats of the fixed-size types, 0 for the others.
    static uint32_t GetFloatCount(uint32_t type);

    KyD3DString m_kName;
    KyD3DString m_kDescription;
    uint32_t m_uiFlags = 0;
    uint32_t m_uiType = kKSBNone;
    // Bool, unsigned and float values use element 0 (as bits for floats).
    uint32_t m_auiValue[16] = {};
    uint32_t m_auiLow[16] = {};
    uint32_t m_auiHigh[16] = {};
    KyD3DString m_kString;
    uint32_t m_uiTextureSlot = 0;
    KyD3DString m_kMapName;
    // Arrays: element type 4-7, element size a multiple of 4.
    uint32_t m_uiElementType = 0;
    uint32_t m_uiElementSize = 0;
    uint32_t m_uiElementCount = 0;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_kArray;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_kArrayLow;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_kArrayHigh;
};

struct KSBPackingEntry {
    uint32_t m_uiStream = 0;
    uint32_t m_uiIgnored = 0;
    uint32_t m_uiInput = 0xFFFFFFFF;
    uint32_t m_uiType = 0x7FFFFFFF;
    uint32_t m_uiTesselator = 0;
    uint32_t m_uiUsage = 0;
    uint32_t m_uiUsageIndex = 0;
};

class KSBPackingDef {
public:
    bool LoadBinary(KSBReader& reader);

    KyD3DString m_kName;
    bool m_bFlag = false;
    std::vector<KSBPackingEntry, tov::StdAllocator<KSBPackingEntry>> m_kEntries;
};

struct KSBStateEntry {
    static constexpr uint32_t kSave = 0x1;
    static constexpr uint32_t kNamedByMap = 0x2;
    static constexpr uint32_t kFromTextureMap = 0x4;
    uint32_t m_uiFlags = 0;
    uint32_t m_uiState = 0xFFFFFFFF;
    uint32_t m_uiValue = 0xFFFFFFFF;
    KyD3DString m_kMapName;
};

class KSBStateGroup {
public:
    bool LoadBinary(KSBReader& reader);

    std::vector<KSBStateEntry, tov::StdAllocator<KSBStateEntry>> m_kEntries;
};

// A list of entries as the constant maps keep them.
using KSBEntryList = std::vector<KyPointer<KyShaderConstantMapEntry>, tov::StdAllocator<KyPointer<KyShaderConstantMapEntry>>>;

class KSBConstantMap : public KySharedObject {
public:
    // The generic list, then the platform lists of these bits (0x02 is
    // Direct3D 9).
    static constexpr uint32_t kListCount = 7;
    static constexpr uint32_t kPlatformBits[kListCount - 1] = {0x02, 0x08, 0x10, 0x20, 0x40, 0x80};

    // False when a reported duplicate is refused.
    virtual bool AddEntry(KyShaderConstantMapEntry* entry, uint32_t platformFlags = 0);
    // The record's name and program type (from 0x00030001), then its lists.
    bool LoadBinary(KSBReader& reader);
    bool SaveBinary(KSBWriter& writer) const;

    bool IsEmpty() const;
    const KSBEntryList& GetList(uint32_t list) const { return m_akLists[list]; }
    // The generic list and the Direct3D 9 one.
    const KSBEntryList& GetGenericList() const { return m_akLists[0]; }
    const KSBEntryList& GetDX9List() const { return m_akLists[1]; }

    KyD3DString m_kName;
    uint32_t m_uiProgramType = 6;

protected:
    // Entries read without the map's checks (the file's own order).
    bool LoadEntries(KSBReader& reader);

    KSBEntryList m_akLists[kListCount];
};

// One constant-map entry as the file stores it; the writer always writes
// the variable name and the data size twice.
bool KSBLoadConstantMapEntry(KSBReader& reader, KyPointer<KyShaderConstantMapEntry>& entry);
bool KSBSaveConstantMapEntry(KSBWriter& writer, const KyShaderConstantMapEntry& entry);

class KSBUserDefinedDataBlock : public KSBConstantMap {
public:
    // Refuses a key the block has already.
    bool AddEntry(KyShaderConstantMapEntry* entry, uint32_t platformFlags = 0) override;
    // A user value: the caller's flags, extra 0, no register, one register.
    bool AddEntry(const char* key, uint32_t flags, uint32_t dataSize, uint32_t dataStride, const void* data);
    // The block's name, then its map.
    bool SaveBinary(KSBWriter& writer) const;

    KyD3DString m_kBlockName;
};

class KSBUserDefinedDataSet : public KySharedObject {
public:
    bool LoadBinary(KSBReader& reader);
    bool SaveBinary(KSBWriter& writer) const;

    std::vector<KyPointer<KSBUserDefinedDataBlock>, tov::StdAllocator<KyPointer<KSBUserDefinedDataBlock>>> m_kBlocks;
};

struct KSBRequirements {
    bool LoadBinary(KSBReader& reader);

    uint32_t m_uiVertexVersion = 0;
    uint32_t m_uiGeometryVersion = 0;
    uint32_t m_uiPixelVersion = 0;
    uint32_t m_uiVersionA = 0;
    uint32_t m_uiVersionB = 0;
    uint32_t m_uiUserVersion = 0;
    uint32_t m_uiPlatformFlags = 0;
    bool m_bUsesEngineRenderState = false;
    bool m_bUsesEngineLightState = false;
    uint32_t m_uiBonesPerPartition = 0;
    uint32_t m_uiBinormalTangentMethod = 0;
    uint32_t m_uiValueC = 0;
    uint32_t m_uiValueD = 0;
    uint32_t m_uiBinormalTangentUVSource = 0xFFFF;
    bool m_bSoftwareVPAcceptable = false;
    bool m_bSoftwareVPRequired = false;
};

struct KSBProgramName {
    // Written out: with the implicit constructor the compiler zeroes each
    // name's 96 bytes before setting its texts up, and a pass makes 48.
    KSBProgramName() noexcept {}

    KyD3DString m_kFileName;
    KyD3DString m_kEntryPoint;
    KyD3DString m_kShaderTarget;
};

class KSBTextureStage {
public:
    bool LoadBinary(KSBReader& reader);

    KyD3DString m_kName;
    uint32_t m_uiStage = 0;
    uint32_t m_uiTextureFlags = 0;
    KSBStateGroup* GetStageStates() const { return m_pkStageStates.get(); }
    KSBStateGroup* GetSamplerStates() const { return m_pkSamplerStates.get(); }
    std::unique_ptr<KSBStateGroup> m_pkStageStates;
    std::unique_ptr<KSBStateGroup> m_pkSamplerStates;
    bool m_bUseTransform = false;
    float m_afTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t m_uiTransformFlags = 0;
    KyD3DString m_kGlobalTransformName;
    uint16_t m_usObjectTextureFlags = 0;
};

struct KSBTexture {
    bool LoadBinary(KSBReader& reader);

    KyD3DString m_kName;
    uint32_t m_uiStage = 0;
    uint32_t m_uiTextureFlags = 0;
    uint16_t m_usObjectTextureFlags = 0;
};

using KSBMapList = std::vector<KyPointer<KSBConstantMap>, tov::StdAllocator<KyPointer<KSBConstantMap>>>;

class KSBPass {
public:
    bool LoadBinary(KSBReader& reader);

    const KSBProgramName& GetProgram(uint32_t slot, uint32_t kind) const { return m_akPrograms[slot][kind]; }

    KyD3DString m_kName;
    KyPointer<KSBUserDefinedDataSet> m_spUserData;
    std::unique_ptr<KSBStateGroup> m_pkRenderStates;
    KSBProgramName m_akPrograms[kKSBPlatformSlots][kKSBProgramKinds];
    KSBMapList m_akMaps[kKSBProgramKinds];
    bool m_bSoftwareVP = false;
    uint32_t m_auiFurther[3] = {1, 1, 1};
    std::vector<std::unique_ptr<KSBTextureStage>, tov::StdAllocator<std::unique_ptr<KSBTextureStage>>> m_kStages;
    std::vector<KSBTexture, tov::StdAllocator<KSBTexture>> m_kTextures;
    std::vector<KyD3DString, tov::StdAllocator<KyD3DString>> m_kOutputStreams;
    uint8_t m_ucStreamOutputFlag = 0;

private:
    bool LoadNames(KSBReader& reader, uint32_t kind);
};

// One entry of an implementation's semantic adapter table.
struct KSBAdapterEntry {
    KyD3DString m_kGeneric;
    KyD3DString m_kRenderer;
    uint8_t m_aucValues[4] = {};
};

class KSBImplementation : public KySharedObject {
public:
    bool LoadBinary(KSBReader& reader);

    KyD3DString m_kName;
    KyD3DString m_kDescription;
    KyD3DString m_kClassName;
    uint32_t m_uiIndex = 0;
    std::unique_ptr<KSBRequirements> m_pkRequirements;
    KyPointer<KSBUserDefinedDataSet> m_spUserData;
    KyD3DString m_kPackingDefName;
    std::unique_ptr<KSBStateGroup> m_pkRenderStates;
    KSBMapList m_akMaps[kKSBProgramKinds];
    std::vector<std::unique_ptr<KSBPass>, tov::StdAllocator<std::unique_ptr<KSBPass>>> m_kPasses;
    bool m_bSoftwareVP = false;
    std::vector<KSBAdapterEntry, tov::StdAllocator<KSBAdapterEntry>> m_kAdapterTable;
};

// One output stream descriptor (kept, not used by this renderer).
struct KSBOutputStream {
    struct Element {
        KyD3DString m_kName;
        uint32_t m_auiValues[3] = {0xFFFFFFFF, 0, 3};
    };
    KyD3DString m_kName;
    uint32_t m_auiValues[2] = {0, 6};
    std::vector<Element, tov::StdAllocator<Element>> m_kElements;
};

class KSBShader : public KySharedObject {
public:
    // The six requirement values the summary covers.
    enum Requirement : uint32_t { kVertex, kGeometry, kPixel, kVersionA, kVersionB, kUser, kRequirementCount };

    KSBShader();
    ~KSBShader() override;

    // Reads the whole file; false (with one report) when it cannot be read
    // or is no valid binary shader.
    bool Load(const char* path);
    bool LoadBinary(KSBReader& reader);
    // The file's header values, once read.
    uint32_t GetVersion() const { return m_uiVersion; }
    bool IsLittleEndian() const { return m_bLittleEndian; }

    const KSBPackingDef* FindPackingDef(const char* name) const;
    const KSBAttributeDesc* FindGlobalAttribute(const char* name) const;  // ignoring case

    KyD3DString m_kName;
    KyD3DString m_kDescription;
    KyPointer<KSBUserDefinedDataSet> m_spUserData;
    std::vector<KSBAttributeDesc, tov::StdAllocator<KSBAttributeDesc>> m_kGlobalAttributes;
    std::vector<KSBAttributeDesc, tov::StdAllocator<KSBAttributeDesc>> m_kAttributes;
    std::map<KyD3DString, KSBPackingDef, std::less<>, tov::StdAllocator<std::pair<const KyD3DString, KSBPackingDef>>>
        m_kPackingDefs;
    std::vector<KyPointer<KSBImplementation>, tov::StdAllocator<KyPointer<KSBImplementation>>> m_kImplementations;
    std::vector<KSBOutputStream, tov::StdAllocator<KSBOutputStream>> m_kOutputStreams;
    uint32_t m_auiMinimum[kRequirementCount];
    uint32_t m_auiMaximum[kRequirementCount];
    uint32_t m_uiPlatformFlags = 0;
    // Built once by the library (its description of this shader).
    KyPointer<KyShaderDesc> m_spDesc;

private:
    void Summarize(const KSBRequirements& requirements);

    uint32_t m_uiVersion = 0;
    bool m_bLittleEndian = true;
};
