// KyD3DShaderConstantMap: the constants of one vertex or pixel program and
// where each value comes from: the entry's own data (constant, global), the
// renderer's frame and the drawn object (predefined), an extra data of the
// object (attribute), a light or texture effect of the object (object), or
// an operator on two other entries. Each pass keeps a map per program;
// before every draw SetShaderConstants computes the values of the lists
// the call's flag word selects and writes them through the program into the
// register cache. Each failing constant is reported once per draw through
// the renderer's error channel; drawing goes on with the constants set.
//
// KySCMExtraData ("__ZUR_SCMData" on a render object) caches the object's
// attribute extra data per map entry, so later draws find them by cursor.
//
// Device thread; the scratch buffers are process-wide.
#pragma once

#include <cstdint>

#include "engine/dx9/programs/KyShaderConstantMapEntry.h"
#include "engine/main/containers/KyTArray.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "platform/gpu/D3D9.h"

class KyD3DShaderProgram;
class KyDX9Renderer;
class KyDynamicEffect;
class KyTextureTransform;
struct KyShaderCallContext;

class KySCMExtraData : public KyExtraData {
    KY_DECLARE_RTTI
public:
    struct Pair {
        uint32_t key = 0;  // register | 0xFF0000 for shader-wide entries
        KyPointer<KyExtraData> extra;
    };
    // Tables A (vertex), B (pixel) and C (unused, capacity 0 here).
    KySCMExtraData(const KyFixedString& name, uint32_t capacityA, uint32_t capacityC, uint32_t capacityB);
    ~KySCMExtraData() override;
    KyObject* CreateClone(KyCloneContext&) override { return nullptr; }
    bool IsStreamable() const override { return false; }
    bool IsCloneable() const override { return false; }

    // Table 0 vertex, 1 pixel.
    uint32_t GetCapacity(uint32_t table) const { return table < 3 ? m_auiCapacity[table] : 0; }
    uint32_t GetCount(uint32_t table) const { return table < 3 ? m_auiCount[table] : 0; }
    Pair* GetPairs(uint32_t table) const { return table < 3 ? m_apkPairs[table] : nullptr; }
    // False when the table is full.
    bool Append(uint32_t table, uint32_t key, KyExtraData* extra);
    // The per-call cursors, reset before each submesh's constants.
    uint32_t m_auiCursor[2] = {};
    void ResetCursors() { m_auiCursor[0] = m_auiCursor[1] = 0; }

    // "__ZUR_SCMData", interned by the library's start-up.
    static const KyFixedString& GetExtraDataName();
    static void InitName();
    static void ShutdownName();

private:
    uint32_t m_auiCapacity[3] = {};
    uint32_t m_auiCount[3] = {};
    Pair* m_apkPairs[3] = {};
};

class KyD3DShaderConstantMap : public KyShaderConstantMap {
public:
    // Object codes a shadowed light's generator answers: its map's camera
    // and size, then its technique's values.
    enum ShadowMapping : uint32_t {
        kWorldToShadowMapMatrix = 25,
        kShadowMap = 26,
        kTexSizeShadow = 27,
        kShadowBias = 28,
        kShadowVSMPowerEpsilon = 29,
        kShadowPSSMSplitDistances = 30,
        kShadowPSSMSplitMatrices = 31,
        kShadowPSSMTransitionMatrix = 32,
        kShadowPSSMTransitionSize = 33,
        kShadowPSSMAtlasViewports = 34,
    };
    // Result codes of adds and sets.
    enum Result : uint32_t {
        kSuccess = 0,
        kUnknownEntry = 16,
        kDuplicate = 32,
        kNotPlaced = 48,
        kInvalidMapping = 64,
        kProgramRefused = 80,
        kMissingEffect = 96,
    };
    // The context flag word's bits of the three lists.
    static constexpr uint32_t kListMasks[3] = {1, 2, 4};
    static constexpr uint32_t kSkinBoneMatrix3 = 35;

    // 0 vertex, 1 pixel.
    explicit KyD3DShaderConstantMap(uint32_t programKind);
    ~KyD3DShaderConstantMap() override;

    uint32_t GetLastResult() const { return m_uiLastResult; }

    // ---- Adding entries (each answers a result code).
    uint32_t AddEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister, uint32_t registerCount,
                      const char* variableName, uint32_t dataSize, uint32_t dataStride, const void* source,
                      bool copy);
    uint32_t AddPredefinedEntry(const char* key, uint32_t extra, uint32_t shaderRegister, const char* variableName);
    uint32_t AddAttributeEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister,
                               uint32_t registerCount, const char* variableName, uint32_t dataSize,
                               uint32_t dataStride, const void* source, bool copy);
    uint32_t AddConstantEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister,
                              uint32_t registerCount, const char* variableName, uint32_t dataSize,
                              uint32_t dataStride, const void* source, bool copy);
    uint32_t AddGlobalEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister,
                            uint32_t registerCount, const char* variableName, uint32_t dataSize, uint32_t dataStride,
                            const void* source, bool copy);
    uint32_t AddOperatorEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister,
                              uint32_t registerCount, const char* variableName);
    uint32_t AddObjectEntry(const char* key, uint32_t shaderRegister, const char* variableName, uint32_t objectIndex,
                            uint32_t objectType, uint32_t count);

    // ---- The framework's forms (fragment materials): by variable name,
    // registers resolved by the program.
    uint32_t AddPredefinedEntry(const char* key, uint32_t extra, const char* variableName) override;
    uint32_t AddAttributeEntry(const char* key, uint32_t attributeType, uint32_t extra, uint32_t dataSize,
                               uint32_t elementSize) override;
    uint32_t AddGlobalEntry(const char* key, uint32_t attributeType, uint32_t extra, uint32_t dataSize,
                            uint32_t elementSize, const void* globalData) override;
    uint32_t AddObjectEntry(const char* key, const char* variableName, uint32_t extra, uint32_t objectType,
                            uint32_t count) override;

    uint32_t RemoveEntry(const char* key);
    KyShaderConstantMapEntry* GetEntry(const char* key) const;
    KyShaderConstantMapEntry* GetEntryAtIndex(uint32_t index) const;
    int32_t GetEntryIndex(const char* key) const;
    uint32_t GetEntryCount() const;

    // 0 when every processed entry was set, 1 when any failed.
    uint32_t SetShaderConstants(KyShaderCallContext& context, KyD3DShaderProgram* program, bool global);

    // ---- Values (KyD3DShaderConstants.cpp). Each writes a result code.
    uint32_t SetPredefinedConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                   KyShaderConstantMapEntry* entry);
    // The same with the current renderer in hand (a per-draw path).
    uint32_t SetPredefinedConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                   KyShaderConstantMapEntry* entry, KyDX9Renderer& current);
    uint32_t SetObjectConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                               KyShaderConstantMapEntry* entry, KyDynamicEffect* effect);
    // The value of an object mapping (codes above 34 count as 35) for the
    // effect and the drawn object into `floats` floats (zeros first); false
    // when the effect is missing, with the defaults written.
    static bool ComputeObjectMappingValue(float* out, uint32_t floats, uint32_t code, uint32_t objectType,
                                          KyDynamicEffect* effect, KyShaderCallContext& context);
    // The renderer's form of a map's texture transform: a 4 x 4 matrix on
    // row vectors, the translation in the fourth row for size 4 (programs
    // multiply (u, v, 0, 1)) or in the third for size 2 (the fixed-function
    // stage's two-coordinate form). No transform, or an inverse asked of
    // one that has none, gives the identity; a stale cached matrix is
    // recomputed first.
    static void BuildTextureTransformMatrix(gpu::D3DMATRIX& out, KyTextureTransform* transform,
                                            bool inverse, uint32_t size);
    uint32_t OperatorConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                              KyShaderConstantMapEntry* entry);
    // The value of a predefined code as an operator operand (16 floats);
    // false for codes the operator path does not compute.
    bool ComputePredefinedOperand(KyShaderCallContext& context, KyShaderConstantMapEntry* entry, float* out,
                                  uint32_t& type);
    // The same with the current renderer in hand (a per-draw path).
    bool ComputePredefinedOperand(KyShaderCallContext& context, KyShaderConstantMapEntry* entry, float* out,
                                  uint32_t& type, KyDX9Renderer& current);

    // How many entries of each kind of update group there are.
    uint32_t CountMapping(uint32_t mapping) const;
    // Each list's entries, in order (for the extra data's construction).
    const KyTArray<KyPointer<KyShaderConstantMapEntry>>& GetList(uint32_t list) const { return m_akLists[list]; }

private:
    uint32_t InsertEntry(KyShaderConstantMapEntry* entry);
    uint32_t ResolvePredefinedEntry(KyShaderConstantMapEntry* entry);
    uint32_t ResolveObjectEntry(KyShaderConstantMapEntry* entry);
    uint32_t SetConstantConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                 KyShaderConstantMapEntry* entry);
    uint32_t SetAttributeConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                  KyShaderConstantMapEntry* entry, bool global, KySCMExtraData* cache);
    uint32_t SetGlobalConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                               KyShaderConstantMapEntry* entry);
    // Converts data of the entry's type into registers; false when the type
    // has no conversion.
    bool ConvertValue(const KyShaderConstantMapEntry* entry, const void* data, uint32_t size, uint32_t stride,
                      float* registers, uint32_t& registerCount, bool& array, uint32_t& perElement,
                      uint32_t& elements) const;
    uint32_t SendValue(KyD3DShaderProgram* program, KyShaderConstantMapEntry* entry, const void* data, uint32_t size,
                       uint32_t stride, bool constantEntry);
    // Evaluates an operand into 16 floats and its type; false when unknown.
    bool EvaluateOperand(KyShaderCallContext& context, KyShaderConstantMapEntry* entry, float* out, uint32_t& type);
    void ReportResult(uint32_t code, const KyShaderConstantMapEntry* entry) const;

    uint32_t m_uiProgramKind;
    uint32_t m_uiLastResult = 0;
    KyD3DShaderProgram* m_pkProgram = nullptr;
    KyTArray<KyPointer<KyShaderConstantMapEntry>> m_akLists[3] = {KyTArray<KyPointer<KyShaderConstantMapEntry>>(0, 4),
                                                                KyTArray<KyPointer<KyShaderConstantMapEntry>>(0, 4),
                                                                KyTArray<KyPointer<KyShaderConstantMapEntry>>(0, 4)};
};
