// KyFragmentMaterial: the material that builds its shaders out of shader
// fragments. For an object it derives a material descriptor (a few words of
// bit fields naming the features the object needs); for each distinct
// descriptor it builds one shader of one or more passes, each pass with a
// vertex, a geometry and a pixel program described by program descriptors.
// Programs come from the material's program caches, keyed by the text of
// their program descriptors; a key the cache lacks is generated at once
// (its graph built, written as HLSL and compiled by the cache). When a pass
// fails, the registered fallbacks simplify the passes and the material
// tries again. Built shaders are kept per descriptor, and descriptors that
// gave none are remembered so they are not tried again.
//
// Derived materials (the standard material and those built on it) supply
// the descriptor rules, the passes and the graphs. The material takes no
// locks: its tables, fallbacks and caches are used by one thread at a time
// (the thread that prepares objects for drawing); only its name goes
// through the registry's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/materials/KyGPUProgram.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/KyMaterialNodeLibrary.h"
#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "tov/Memory/Memory.h"

class KyShaderConstantMap;

// An index shift of the object constants of one kind in one pass: when
// fallbacks split lights over passes, a later pass's lights start where the
// earlier passes' ended.
struct KyObjectOffset {
    uint32_t programType = KyGPUProgram::kProgramTypeCount;  // 6 while unset
    uint32_t objectType = 0;
    uint32_t offset = 0;
};

using KyObjectOffsetArray = std::vector<KyObjectOffset, tov::StdAllocator<KyObjectOffset>>;

// One pass of a shader being built: its three program descriptors and how
// it blends.
struct KyFragmentMaterialPass {
    KyFragmentMaterialPass(uint32_t vertexWords, uint32_t geometryWords, uint32_t pixelWords);

    KyBitfieldDescriptor vertexDescriptor;
    KyBitfieldDescriptor geometryDescriptor;
    KyBitfieldDescriptor pixelDescriptor;
    bool shaderOption =
        false;  // handed to the shader from the first pass; cleared at each regeneration
    bool overrideBlending = false;    // the pass sets its own alpha blending
    bool blendingEnabled = false;     // on or off, when overridden
    bool resetObjectOffsets = false;  // earlier passes' offsets do not carry into this one
    KyObjectOffsetArray objectOffsets;
    bool keepSourceBlend = false;       // take the source factor in force
    bool keepDestinationBlend = false;  // the same for the destination
    uint32_t sourceBlend = 6;           // alpha-property code: source alpha
    uint32_t destinationBlend = 7;      // inverse source alpha
};

// A deque: passes are made in place and never move (their descriptors
// cannot be copied).
using KyFragmentMaterialPassArray =
    std::deque<KyFragmentMaterialPass, tov::StdAllocator<KyFragmentMaterialPass>>;

// The graph-building context of one program: the configurator and its four
// interface nodes (made by CreateContextNodes).
struct KyFragmentMaterialContext {
    KyPointer<KyMaterialConfigurator> configurator;
    KyPointer<KyMaterialResourceProducerNode> statics;
    KyPointer<KyMaterialResourceProducerNode> uniforms;
    KyPointer<KyMaterialResourceProducerNode> inputs;
    KyPointer<KyMaterialResourceConsumerNode> outputs;
    // Where a pixel graph keeps its planar texture input among its
    // texture coordinates (-1: none); the graph's own, so graphs may be
    // built side by side.
    int32_t planarTexIndex = -1;
};

class KyFragmentMaterial : public KyMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr uint32_t kTableBuckets = 37;
    static constexpr uint32_t kMaxPassCount = 10;
    // Errors handed to the fallbacks besides the material's failure bits.
    static constexpr uint32_t kErrorShaderRefusesPrograms = 16;
    static constexpr uint32_t kErrorConstantMap = 32;
    // Room for a program key: 259 characters and the terminator.
    static constexpr uint32_t kMaxKey = 260;

    // Changes the passes after the pass `failedPass` failed with `error`;
    // true when another attempt makes sense with the changed passes, false
    // when it cannot help (the next fallback then starts from fresh passes).
    // `fallbackData` is 0 when a fallback is first tried.
    using Fallback = bool (*)(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t failedPass,
                              KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                              uint32_t& passCount, uint32_t& fallbackData);

    // Registers the name and keeps the first node library. With
    // `setUpCaches` and a current renderer, the renderer sets up the
    // material's program caches.
    KyFragmentMaterial(KyMaterialNodeLibrary* library, const KyFixedString& name,
                       uint16_t vertexVersion, uint16_t geometryVersion, uint16_t pixelVersion,
                       bool setUpCaches);
    ~KyFragmentMaterial() override;

    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // ---- The material's part. The last argument is the object's material
    // extra data.
    // False for a null shader; else whether the object's descriptor equals
    // the one the shader was built for.
    bool IsShaderUpToDate(const KyShader* shader, const KyRenderObject* geometry,
                          const KyPropertyState* properties, const KyDynamicEffectState* effects,
                          uint32_t materialExtraData) const override;
    // The shader of the object's descriptor; null when none can be built.
    KyShader* GetShaderForObject(const KyRenderObject* geometry, const KyPropertyState* properties,
                                 const KyDynamicEffectState* effects,
                                 uint32_t materialExtraData) override;
    // Empties the shader table and the caches' memory; failed descriptors
    // stay failed.
    void ReleaseShaders() override;
    void SetWorkingDirectory(const char* path) override;

    // ---- Descriptor sizes in words.
    virtual uint32_t GetMaterialDescriptorSize() const { return 4; }
    virtual uint32_t GetVertexDescriptorSize() const { return 4; }
    virtual uint32_t GetGeometryDescriptorSize() const { return 4; }
    virtual uint32_t GetPixelDescriptorSize() const { return 4; }

    // ---- Shaders.
    virtual bool HasShaderForDescriptor(KyMaterialDescriptor* descriptor);
    virtual bool CanShadeObject(const KyRenderObject* geometry, const KyPropertyState* properties,
                                const KyDynamicEffectState* effects, uint32_t materialExtraData);
    // The shader built for the descriptor (or an equal one) before; else a
    // new one, with the fallbacks' help; null (and the descriptor
    // remembered as failed) when none can be built.
    virtual KyShader* GetShaderForDescriptor(KyMaterialDescriptor* descriptor);

    // ---- Program caches, by program type (0 vertex, 1 pixel, 2 geometry).
    // Another cache than the one held empties the shader table.
    virtual void SetProgramCache(KyGPUProgramCache* cache, uint32_t programType);
    virtual KyGPUProgramCache* GetProgramCache(uint32_t programType) const;
    virtual void LoadProgramCaches();
    virtual void AddDefaultFallbacks() {}
    virtual void PrecacheCommonPrograms() {}

    // ---- Hashes (h = h * 33 + word, modulo 37) and type names.
    virtual uint32_t HashProgramDescriptor(const KyBitfieldDescriptor& descriptor) const;
    virtual uint32_t HashMaterialDescriptor(const KyBitfieldDescriptor& descriptor) const;
    // The shader attribute type of an HLSL type name (case-insensitive), 0
    // for a name without one; and the name written for a type, null for one
    // without a name.
    virtual uint32_t GetAttributeTypeFromName(const char* name) const;
    virtual const char* GetTypeNameFromAttributeType(uint32_t attributeType) const;

    // ---- What a derived material supplies.
    // Fills the descriptor (GetMaterialDescriptorSize words, all 0 at
    // first) for the object; false when the object cannot be described.
    virtual bool GenerateDescriptor(const KyRenderObject* geometry,
                                    const KyPropertyState* properties,
                                    const KyDynamicEffectState* effects,
                                    KyMaterialDescriptor& descriptor) const = 0;
    // Writes the graph of the context (KyMaterialConfigurator::Generate,
    // which fills `uniforms`) and has the type's cache compile and store it
    // under the key; the new program or null.
    virtual KyGPUProgram* GenerateProgram(KyFragmentMaterialContext& context, const char* key,
                                          uint32_t programType, KyMaterialResourceArray& uniforms);
    // 0 when the pass's programs are found and set on the shader, else an
    // error for the fallbacks (16, 32 or the failure mask's bits).
    virtual uint32_t CreateProgramsForPass(KyFragmentMaterialPass& pass, KyShader* shader,
                                           uint32_t passIndex);
    virtual bool GenerateVertexGraph(KyFragmentMaterialContext& context,
                                     KyBitfieldDescriptor& descriptor) {
        return false;
    }
    virtual bool GenerateGeometryGraph(KyFragmentMaterialContext& context,
                                       KyBitfieldDescriptor& descriptor) {
        return false;
    }
    virtual bool GeneratePixelGraph(KyFragmentMaterialContext& context,
                                    KyBitfieldDescriptor& descriptor) {
        return false;
    }
    // Fills the passes for the descriptor; 0, or an error that fails it.
    virtual uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                             KyFragmentMaterialPassArray& passes,
                                             uint32_t maxPasses, uint32_t& passCount) = 0;
    // 0 when the programs a pass needs are there, else the failure bits.
    virtual uint32_t GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram* geometry,
                                           const KyGPUProgram* pixel) = 0;
    // Maps one uniform of a pass's program into its constant map (or, for
    // samplers, a texture stage of the shader); false when it is refused.
    // The pass gives its descriptors and its object offsets.
    virtual bool AddResourceToConstantMap(KyShader* shader, KyShaderConstantMap* map,
                                          const KyMaterialResource& resource,
                                          const KyFragmentMaterialPass& pass, uint32_t passIndex,
                                          uint32_t programType);
    virtual KyShader* CreateShader(KyMaterialDescriptor* descriptor) = 0;
    virtual bool CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                         const KyFragmentMaterialPassArray& passes,
                                         uint32_t passCount) = 0;

    // ---- Building blocks of graphs.
    // "UVSet%d".
    virtual KyFixedString GetTexCoordSetName(uint32_t index) const;
    // A sampler uniform ("sampler2D", or "samplerCUBE" for a cube flag of 1)
    // named "%s%d" (or "%s" for index 0) on the context's uniforms node.
    virtual KyMaterialResource* AddTextureSampler(KyFragmentMaterialContext& context,
                                                  const KyFixedString& name, uint32_t cubeFlag,
                                                  uint32_t index, uint32_t objectType);
    // The four interface nodes of a program type, added to the configurator.
    virtual bool CreateContextNodes(KyFragmentMaterialContext& context, uint32_t programType);
    // A predefined constant "g_<name>" of the mapping's type.
    virtual KyMaterialResource* AddPredefinedUniform(KyMaterialNode& node, uint32_t mappingCode,
                                                     uint32_t matrixSelector, uint32_t count,
                                                     uint32_t extraData);
    // A constant of an object (light, texture effect): "g_<modifier><name>"
    // for index 1, "g_<modifier><name><index>" otherwise; null for a mapping
    // without a name.
    virtual KyMaterialResource* AddObjectUniform(KyMaterialNode& node, uint32_t objectMappingCode,
                                                 uint32_t objectType, uint32_t objectIndex,
                                                 const char* modifier, uint32_t count);
    virtual KyMaterialResource* AddAttributeUniform(KyMaterialNode& node, const KyFixedString& name,
                                                    uint32_t attributeType, uint32_t count);
    virtual KyMaterialResource* AddGlobalUniform(KyMaterialNode& node, const KyFixedString& name,
                                                 uint32_t attributeType, uint32_t count);
    // A clone of the first library fragment of that name, or null.
    virtual KyMaterialNode* GetLibraryFragment(const KyFixedString& name) const;

    // ---- Non-virtual parts.
    // Appends a fallback (a null one stays listed and is skipped); its index.
    uint32_t AddFallback(Fallback fallback);
    bool AddNodeLibrary(KyMaterialNodeLibrary* library);
    // The material's version of the type shifted left by 16, plus the sum
    // of its libraries' versions: programs of another version are not taken.
    uint32_t GetProgramVersion(uint32_t programType) const;
    // The cache's program of the descriptor's key; on a miss the program is
    // generated (its graph built and written, the cache compiling it). A key
    // whose graph cannot be built or written, or whose text does not
    // compile, is recorded as failed and not tried again.
    KyGPUProgram* FindProgram(uint32_t programType, KyBitfieldDescriptor& descriptor,
                              KyMaterialResourceArray& uniforms);
    void MarkProgramFailed(uint32_t programType, const KyBitfieldDescriptor& descriptor);
    KyShader* FindCachedShader(KyMaterialDescriptor* descriptor) const;
    bool IsDescriptorFailed(KyMaterialDescriptor* descriptor) const;
    // The highest offset of the object type in the passes before
    // `passIndex`, walking back and stopping after a pass whose reset flag
    // is set; 0 when none.
    static uint32_t GetObjectOffset(uint32_t objectType, const KyFragmentMaterialPassArray& passes,
                                    uint32_t passIndex);
    // The descriptor's key text ("%.8X" words joined by "-").
    static bool GetKeyText(const KyBitfieldDescriptor& descriptor, char (&key)[kMaxKey]);

    // ---- The program caches' process-wide options (main thread).
    static bool GetLoadProgramCacheOnCreate() { return KyGPUProgramCache::GetLoadOnCreate(); }
    static void SetLoadProgramCacheOnCreate(bool on) { KyGPUProgramCache::SetLoadOnCreate(on); }
    static bool GetAutoSaveProgramCache() { return KyGPUProgramCache::GetAutoSave(); }
    static void SetAutoSaveProgramCache(bool on) { KyGPUProgramCache::SetAutoSave(on); }
    static bool GetWriteProgramText() { return KyGPUProgramCache::GetWriteProgramText(); }
    static bool GetLockProgramCache() { return KyGPUProgramCache::GetLock(); }
    static bool GetPrecacheOnSetUp() { return KyGPUProgramCache::GetPrecacheOnSetUp(); }

    uint32_t GetCachedShaderCount() const;
    uint32_t GetFailedDescriptorCount() const;

private:
    template <typename T>
    using Bucket = std::vector<KyPointer<T>, tov::StdAllocator<KyPointer<T>>>;
    // A built shader beside the descriptor its instance descriptor holds,
    // read once when it is cached: a hit compares words without asking the
    // shader (two virtual calls and a kind check a candidate). The shader
    // keeps that descriptor alive, and a shader's instance descriptor is
    // its own for its whole life. Null when the shader has no fragment
    // instance descriptor: such a shader is never found.
    struct CachedShader {
        KyPointer<KyShader> shader;
        const KyMaterialDescriptor* built = nullptr;

        bool Matches(const KyMaterialDescriptor* descriptor) const {
            return built == descriptor || (built != nullptr && built->IsEqual(*descriptor));
        }
    };
    // A bucket's shaders in the order built. The first lives in the table
    // itself, so the usual hit (a bucket of one) reads no other memory.
    class ShaderBucket {
    public:
        KyShader* Find(const KyMaterialDescriptor* descriptor) const {
            if (m_kFirst.Matches(descriptor)) return m_kFirst.shader;
            for (const CachedShader& cached : m_kMore)
                if (cached.Matches(descriptor)) return cached.shader;
            return nullptr;
        }
        void Add(KyShader* shader, const KyMaterialDescriptor* built);
        void Clear();
        uint32_t Size() const { return (m_kFirst.shader ? 1u : 0u) + static_cast<uint32_t>(m_kMore.size()); }

    private:
        CachedShader m_kFirst;
        std::vector<CachedShader, tov::StdAllocator<CachedShader>> m_kMore;
    };

    void RememberFailed(KyMaterialDescriptor* descriptor);
    // The cached shader of a descriptor, else one built (or null, the
    // descriptor then remembered as failed).
    KyShader* FindOrBuildShader(KyMaterialDescriptor* descriptor);
    // The material descriptor a shader's fragment instance descriptor
    // holds; null without one.
    static const KyMaterialDescriptor* BuiltDescriptor(const KyShader& shader);
    // The descriptor the per-object queries fill, reused (zeroed, unnamed).
    KyMaterialDescriptor* ScratchDescriptor() const;
    // The uniforms of a present program mapped for one pass; 0 or 16 or 32.
    uint32_t SetPassProgram(KyShader* shader, uint32_t passIndex, KyGPUProgram* program,
                            const KyMaterialResourceArray& uniforms,
                            const KyFragmentMaterialPass& pass);

    KyTArray<KyPointer<KyMaterialNodeLibrary>> m_kLibraries{0, 1};
    KyPointer<KyGPUProgramCache> m_aspProgramCaches[KyGPUProgram::kProgramTypeCount];
    ShaderBucket m_akShaders[kTableBuckets];
    Bucket<KyMaterialDescriptor> m_akFailed[kTableBuckets];
    // In the order added; a null entry keeps its index and is skipped.
    std::vector<Fallback, tov::StdAllocator<Fallback>> m_kFallbacks;
    mutable KyPointer<KyMaterialDescriptor> m_spScratch;  // the thread that prepares shaders
    uint32_t m_uiMaxPassCount = kMaxPassCount;
    uint16_t m_usVertexVersion;
    uint16_t m_usGeometryVersion;
    uint16_t m_usPixelVersion;
};
