// The fragment material: shaders per material descriptor, programs per
// program descriptor, fallbacks, and the building blocks of program graphs.
//
// Index:
//   [SECTION] Construction and the material's part
//   [SECTION] Shaders for descriptors
//   [SECTION] Programs
//   [SECTION] Constant maps
//   [SECTION] Graph building blocks
#include "engine/main/materials/KyFragmentMaterial.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderFactory.h"

// Turns a drawn object's geometry, properties and effects into a descriptor and answers with the
// shader built for it. On a miss the descriptor is split into passes, each pass gets its vertex,
// geometry and pixel programs from the program caches or from a freshly generated graph, and the
// programs' uniforms are entered in the shader's constant maps. Built shaders and failed
// descriptors are kept in two tables that share one hash, so neither is worked out twice. Node
// libraries, fallbacks and program caches should be in place before the first request, since a
// remembered failure is not tried again.
const KyRTTI KyFragmentMaterial::ms_RTTI("KyFragmentMaterial", &KyMaterial::ms_RTTI);

namespace {

// A fallback that keeps answering "try again" without making the passes
// simpler would hold the drawing thread for ever; this many attempts for
// one descriptor is far more than any real chain of fallbacks needs.
constexpr uint32_t kMaxShaderAttempts = 256;

// These are the two type names AddTextureSampler gives out. The plain name "sampler" is not among
// them and is handled apart in AddResourceToConstantMap.
bool IsSamplerType(const KyFixedString& type) {
    return type.Equals("sampler2D") || type.Equals("samplerCUBE");
}

// The offset of the pass for this program and object type, 0 when none.
uint32_t PassObjectOffset(const KyFragmentMaterialPass& pass, uint32_t programType,
                          uint32_t objectType) {
    // The first match wins. Callers add the result to an index, so "none" leaves that index
    // unchanged.
    for (const KyObjectOffset& offset : pass.objectOffsets)
        if (offset.programType == programType && offset.objectType == objectType)
            return offset.offset;
    return 0;
}

// The copy comes back with no holder, so the caller must put it in a KyPointer. It has the same
// word count, name and words, and therefore falls in the same bucket as its source.
KyMaterialDescriptor* CopyDescriptor(const KyMaterialDescriptor& descriptor) {
    auto* copy = new (std::nothrow) KyMaterialDescriptor(descriptor.GetWordCount());
    if (copy == nullptr) return nullptr;
    copy->SetName(descriptor.GetName());
    copy->CopyWords(descriptor);
    return copy;
}

}  // namespace

// ===========================================================================
// [SECTION] Construction and the material's part
// ===========================================================================

KyFragmentMaterialPass::KyFragmentMaterialPass(uint32_t vertexWords, uint32_t geometryWords,
                                               uint32_t pixelWords)
    : vertexDescriptor(KyFixedString(), vertexWords),
      geometryDescriptor(KyFixedString(), geometryWords),
      pixelDescriptor(KyFixedString(), pixelWords) {}

// The three versions feed GetProgramVersion, one for each stage.
KyFragmentMaterial::KyFragmentMaterial(KyMaterialNodeLibrary* library, const KyFixedString& name,
                                       uint16_t vertexVersion, uint16_t geometryVersion,
                                       uint16_t pixelVersion, bool setUpCaches)
    : KyMaterial(name),
      m_usVertexVersion(vertexVersion),
      m_usGeometryVersion(geometryVersion),
      m_usPixelVersion(pixelVersion) {
    // A null library is simply not added; the material then starts with an empty library list.
    AddNodeLibrary(library);
    // The renderer's set-up calls SetProgramCache, which is this class's
    // own while a derived material is still being made.
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (setUpCaches && renderer != nullptr) renderer->SetUpProgramCache(this);
}

KyFragmentMaterial::~KyFragmentMaterial() = default;

// Generates the descriptor afresh and compares it with the one the shader was built from, so any
// change that matters to the descriptor makes the shader out of date. This overwrites the scratch
// descriptor. A shader without a fragment instance descriptor counts as out of date.
bool KyFragmentMaterial::IsShaderUpToDate(const KyShader* shader, const KyRenderObject* geometry,
                                          const KyPropertyState* properties,
                                          const KyDynamicEffectState* effects, uint32_t) const {
    if (shader == nullptr) return false;
    const auto* instance =
        static_cast<const KyShader::KyShaderInstanceDescriptor*>(shader->GetInstanceDescriptor());
    // The kind is checked before the downcast below, because a shader of another origin may carry
    // a different instance descriptor.
    if (instance == nullptr ||
        !instance->GetRTTI()->IsKindOf(&KyFragmentShaderInstanceDescriptor::ms_RTTI))
        return false;
    const KyMaterialDescriptor* built =
        static_cast<const KyFragmentShaderInstanceDescriptor*>(instance)->GetDescriptor();
    KyMaterialDescriptor* descriptor = ScratchDescriptor();
    if (descriptor == nullptr || built == nullptr ||
        !GenerateDescriptor(geometry, properties, effects, *descriptor))
        return false;
    return descriptor->IsEqual(*built);
}

// Each call wipes and hands out the same object, so a result is good only until the next call and
// must not be stored. Null means the allocation failed.
KyMaterialDescriptor* KyFragmentMaterial::ScratchDescriptor() const {
    // Asked for every drawn object each frame: one descriptor is reused, so
    // finding a built shader takes no allocation.
    if (!m_spScratch || m_spScratch->GetWordCount() != GetMaterialDescriptorSize())
        m_spScratch = new (std::nothrow) KyMaterialDescriptor(GetMaterialDescriptorSize());
    if (!m_spScratch) return nullptr;
    // Name and words are cleared because bits left from the previous object would lead to a
    // different bucket and a needless build.
    m_spScratch->SetName(KyFixedString());
    std::fill_n(m_spScratch->GetWords(), m_spScratch->GetWordCount(), 0u);
    return m_spScratch;
}

// The usual path is generate, look up, return; only a miss pays for a copy and goes on to the
// build.
KyShader* KyFragmentMaterial::GetShaderForObject(const KyRenderObject* geometry,
                                                 const KyPropertyState* properties,
                                                 const KyDynamicEffectState* effects, uint32_t) {
    KyMaterialDescriptor* scratch = ScratchDescriptor();
    if (scratch == nullptr || !GenerateDescriptor(geometry, properties, effects, *scratch))
        return nullptr;
    if (KyShader* cached = FindCachedShader(scratch)) return cached;
    // A shader being built keeps its descriptor: it gets a copy of its own.
    KyPointer<KyMaterialDescriptor> descriptor = CopyDescriptor(*scratch);
    return descriptor ? GetShaderForDescriptor(descriptor) : nullptr;
}

// This is not a cheap query: on a miss it builds the whole shader, which then stays in the table
// for GetShaderForObject to find.
bool KyFragmentMaterial::CanShadeObject(const KyRenderObject* geometry,
                                        const KyPropertyState* properties,
                                        const KyDynamicEffectState* effects, uint32_t) {
    // A descriptor of its own rather than the scratch one, since the build may keep it.
    KyPointer<KyMaterialDescriptor> descriptor =
        new (std::nothrow) KyMaterialDescriptor(GetMaterialDescriptorSize());
    if (!descriptor || !GenerateDescriptor(geometry, properties, effects, *descriptor))
        return false;
    return HasShaderForDescriptor(descriptor);
}

// Shaders go first and the programs they use after them. Failed descriptors stay on record, so
// they are still answered with null afterwards.
void KyFragmentMaterial::ReleaseShaders() {
    for (ShaderBucket& bucket : m_akShaders) bucket.Clear();
    for (KyPointer<KyGPUProgramCache>& cache : m_aspProgramCaches)
        if (cache) cache->RemoveAllPrograms();
}

void KyFragmentMaterial::SetWorkingDirectory(const char* path) {
    for (KyPointer<KyGPUProgramCache>& cache : m_aspProgramCaches)
        if (cache) cache->SetWorkingDirectory(path);
}

// Setting the cache that is already there keeps the built shaders; any other value, null included,
// drops the shaders of all descriptors, since each may hold programs of this stage. An unknown
// program type is ignored.
void KyFragmentMaterial::SetProgramCache(KyGPUProgramCache* cache, uint32_t programType) {
    if (programType >= KyGPUProgram::kProgramTypeCount) return;
    // Shaders hold programs of the old cache.
    if (m_aspProgramCaches[programType].Get() != cache)
        for (ShaderBucket& bucket : m_akShaders) bucket.Clear();
    m_aspProgramCaches[programType] = cache;
}

// Answers null for a stage out of range as well as for one without a cache, so callers need a
// single test.
KyGPUProgramCache* KyFragmentMaterial::GetProgramCache(uint32_t programType) const {
    return programType < KyGPUProgram::kProgramTypeCount ? m_aspProgramCaches[programType].Get()
                                                         : nullptr;
}

// Stages without a cache are passed over, as in the other loops over the caches.
void KyFragmentMaterial::LoadProgramCaches() {
    for (KyPointer<KyGPUProgramCache>& cache : m_aspProgramCaches)
        if (cache) cache->LoadFile();
}

// Each word is mixed in as hash * 33 + word, with unsigned wrap-around. The words 2 and 5 give 2,
// then 2 * 33 + 5 = 71, and the remainder by kTableBuckets picks the bucket. The name takes no
// part.
uint32_t KyFragmentMaterial::HashProgramDescriptor(const KyBitfieldDescriptor& descriptor) const {
    uint32_t hash = 0;
    for (uint32_t i = 0; i < descriptor.GetWordCount(); ++i)
        hash = hash * 33 + descriptor.GetWords()[i];
    return hash % kTableBuckets;
}

// Indexes both m_akShaders and m_akFailed. Descriptors that IsEqual calls equal must get the same
// value here, or a built shader would not be found again.
uint32_t KyFragmentMaterial::HashMaterialDescriptor(const KyBitfieldDescriptor& descriptor) const {
    return HashProgramDescriptor(descriptor);
}

// Compares without regard to case. Null and unknown names give 0.
uint32_t KyFragmentMaterial::GetAttributeTypeFromName(const char* name) const {
    struct Entry {
        const char* name;
        uint32_t type;
    };
    // Both integer names map to one type, while GetTypeNameFromAttributeType answers "int" for it,
    // so "uint" does not survive a round trip.
    static const Entry kNames[] = {
        {"bool", KyShaderAttributeDesc::kBool},
        {"int", KyShaderAttributeDesc::kUnsignedInt},
        {"uint", KyShaderAttributeDesc::kUnsignedInt},
        {"float", KyShaderAttributeDesc::kFloat},
        {"float2", KyShaderAttributeDesc::kPoint2},
        {"float3", KyShaderAttributeDesc::kPoint3},
        {"float4", KyShaderAttributeDesc::kPoint4},
        {"float3x3", KyShaderAttributeDesc::kMatrix3},
        {"float4x4", KyShaderAttributeDesc::kMatrix4},
        {"sampler", KyShaderAttributeDesc::kTexture},
    };
    if (name == nullptr) return 0;
    for (const Entry& entry : kNames)
        if (strcasecmp(entry.name, name) == 0) return entry.type;
    return 0;
}

// Null marks a type with no program form; the functions that add uniforms pass that on by
// returning null themselves. kColor shares "float4" with kPoint4, so reading the name back gives
// kPoint4.
const char* KyFragmentMaterial::GetTypeNameFromAttributeType(uint32_t attributeType) const {
    switch (attributeType) {
        case KyShaderAttributeDesc::kBool:
            return "bool";
        case KyShaderAttributeDesc::kUnsignedInt:
            return "int";
        case KyShaderAttributeDesc::kFloat:
            return "float";
        case KyShaderAttributeDesc::kPoint2:
            return "float2";
        case KyShaderAttributeDesc::kPoint3:
            return "float3";
        case KyShaderAttributeDesc::kPoint4:
            return "float4";
        // Skinning matrices: three rows of four floats, whose HLSL form the
        // Types block of every program defines.
        case KyShaderAttributeDesc::kMatrix3:
            return "BONEMATRIX_TYPE";
        case KyShaderAttributeDesc::kMatrix4:
            return "float4x4";
        case KyShaderAttributeDesc::kColor:
            return "float4";
        case KyShaderAttributeDesc::kTexture:
            return "sampler";
        default:
            return nullptr;
    }
}

// ===========================================================================
// [SECTION] Shaders for descriptors
// ===========================================================================

bool KyFragmentMaterial::HasShaderForDescriptor(KyMaterialDescriptor* descriptor) {
    // Asking builds the shader when there is none yet, and leaves it in the table.
    return GetShaderForDescriptor(descriptor) != nullptr;
}

// A pure lookup: it neither builds nor records anything, so null says only that no shader is held
// for this descriptor.
KyShader* KyFragmentMaterial::FindCachedShader(KyMaterialDescriptor* descriptor) const {
    if (descriptor == nullptr) return nullptr;
    return m_akShaders[HashMaterialDescriptor(*descriptor)].Find(descriptor);
}

// The first shader of a bucket sits in the bucket itself and only later ones go to the list, so a
// bucket with one shader needs no list storage. Duplicates are not looked for; FindOrBuildShader
// does that before it builds.
void KyFragmentMaterial::ShaderBucket::Add(KyShader* shader, const KyMaterialDescriptor* built) {
    if (!m_kFirst.shader)
        m_kFirst = CachedShader{shader, built};
    else
        m_kMore.push_back(CachedShader{shader, built});
}

// Both places must be emptied: Add tests only the first slot to decide where a shader goes.
void KyFragmentMaterial::ShaderBucket::Clear() {
    m_kFirst = CachedShader{};
    m_kMore.clear();
}

// Gives the descriptor recorded in the shader itself, or null when the shader has no instance
// descriptor or one of another kind.
const KyMaterialDescriptor* KyFragmentMaterial::BuiltDescriptor(const KyShader& shader) {
    const KyShader::KyShaderInstanceDescriptor* instance = shader.GetInstanceDescriptor();
    if (instance == nullptr ||
        !instance->GetRTTI()->IsKindOf(&KyFragmentShaderInstanceDescriptor::ms_RTTI))
        return nullptr;
    return static_cast<const KyFragmentShaderInstanceDescriptor*>(instance)->GetDescriptor();
}

// The hash only narrows the search, so each entry of the bucket is compared in full.
bool KyFragmentMaterial::IsDescriptorFailed(KyMaterialDescriptor* descriptor) const {
    if (descriptor == nullptr) return false;
    for (const KyPointer<KyMaterialDescriptor>& failed :
         m_akFailed[HashMaterialDescriptor(*descriptor)])
        if (failed->IsEqual(*descriptor)) return true;
    return false;
}

void KyFragmentMaterial::RememberFailed(KyMaterialDescriptor* descriptor) {
    // A copy: the caller may reuse its descriptor for other objects.
    KyPointer<KyMaterialDescriptor> copy = CopyDescriptor(*descriptor);
    // If the copy could not be made nothing is recorded, and the next request simply tries the
    // build again.
    if (copy) m_akFailed[HashMaterialDescriptor(*copy)].push_back(copy);
}

// The short path for descriptors that somebody holds. One without a holder goes to
// FindOrBuildShader even when its shader exists, because only there is it taken over and freed.
KyShader* KyFragmentMaterial::GetShaderForDescriptor(KyMaterialDescriptor* descriptor) {
    if (descriptor == nullptr) return nullptr;
    // Every drawn object asks: a held descriptor's hit returns from here,
    // without the frame of the build below.
    if (descriptor->GetRefCount() != 0)
        if (KyShader* cached = m_akShaders[HashMaterialDescriptor(*descriptor)].Find(descriptor))
            return cached;
    return FindOrBuildShader(descriptor);
}

// Builds the shader for a descriptor, letting the fallbacks simplify the passes when programs
// fail. Each fallback is asked in the order it was added, for as long as it returns true; when it
// returns false, the passes are generated anew for the next one. Null means that everything was
// tried or that the descriptor had failed before.
KyShader* KyFragmentMaterial::FindOrBuildShader(KyMaterialDescriptor* descriptor) {
    // A descriptor nobody holds yet is held here, so it is freed on the way
    // out; one the caller holds stays alive without two interlocked counts
    // on every lookup.
    KyPointer<KyMaterialDescriptor> hold(descriptor->GetRefCount() == 0 ? descriptor : nullptr);
    // The lookup is repeated because a descriptor without a holder has skipped the one in
    // GetShaderForDescriptor.
    if (KyShader* cached = FindCachedShader(descriptor)) return cached;
    if (IsDescriptorFailed(descriptor)) return nullptr;

    // The full number of passes is made up front, so that GeneratePassDescriptors and the
    // fallbacks can fill them in place; passCount tells how many are in use.
    KyFragmentMaterialPassArray passes;
    for (uint32_t i = 0; i < m_uiMaxPassCount; ++i)
        passes.emplace_back(GetVertexDescriptorSize(), GetGeometryDescriptorSize(),
                            GetPixelDescriptorSize());

    uint32_t cursor = 0;
    Fallback fallback = nullptr;
    bool failedOnce = false;
    bool regenerate = true;
    uint32_t passCount = 0;
    uint32_t fallbackData = 0;
    // With fallbacks A and B, attempt 0 tries the plain passes and then asks A. If A returns true,
    // attempt 1 tries its changed passes. Once A returns false, the plain passes are made again
    // with B at hand. When B gives up too, no fallback is left and the loop ends.
    for (uint32_t attempt = 0; attempt < kMaxShaderAttempts; ++attempt) {
        if (regenerate) {
            // Null entries in the list are skipped. cursor is not set back, so each fallback gets
            // one turn per descriptor.
            fallback = nullptr;
            while (cursor < m_kFallbacks.size() && fallback == nullptr)
                fallback = m_kFallbacks[cursor++];
            regenerate = false;
            fallbackData = 0;
            // A fallback may have changed these settings, and they must not leak into the passes
            // generated for the next one.
            for (KyFragmentMaterialPass& pass : passes) {
                pass.shaderOption = false;
                pass.overrideBlending = false;
                pass.blendingEnabled = false;
                pass.resetObjectOffsets = false;
                pass.sourceBlend = 6;
                pass.destinationBlend = 7;
            }
            passCount = 0;
            // A result other than 0 ends the search at once, without asking a fallback, and the
            // descriptor is remembered as failed.
            if (GeneratePassDescriptors(descriptor, passes, m_uiMaxPassCount, passCount) != 0)
                break;
        }
        // A fallback cannot hand back more passes than the array holds.
        if ((failedOnce && fallback == nullptr) || passCount == 0 || passCount > m_uiMaxPassCount)
            break;

        // Every attempt starts with a new shader, since the last one may already hold some of its
        // passes.
        KyPointer<KyShader> shader = CreateShader(descriptor);
        if (!shader || !CreateShaderDeclaration(shader, descriptor, passes, passCount)) break;
        // The first pass speaks for the whole shader. passCount is at least 1 here, so that pass
        // is in use.
        shader->SetUsesRenderState(passes[0].shaderOption);

        uint32_t error = 0;
        uint32_t failedPass = 0;
        bool refused = false;
        for (uint32_t p = 0; p < passCount && error == 0; ++p) {
            KyFragmentMaterialPass& pass = passes[p];
            uint32_t passIndex = 0;
            // A pass the shader will not take is an error like a program it
            // will not take: skipping it would leave a shader that draws
            // part of the object, or nothing, as if it were complete.
            failedPass = p;
            // The shader chooses passIndex, and the calls below must use it rather than p. p is
            // the place in passes, which is what a fallback needs to know.
            if (!shader->AppendPass(passIndex)) {
                error = kErrorShaderRefusesPrograms;
                break;
            }
            // Refused blending is not reported as an error code: it leaves both loops and no
            // fallback is asked.
            if (pass.overrideBlending &&
                !shader->SetPassAlphaBlend(passIndex, pass.blendingEnabled, pass.keepSourceBlend,
                                           pass.sourceBlend, pass.keepDestinationBlend,
                                           pass.destinationBlend)) {
                refused = true;
                break;
            }
            error = CreateProgramsForPass(pass, shader, passIndex);
        }
        if (refused) break;
        if (error == 0) {
            if (!shader->IsInitialized()) shader->Initialize();
            // The table is reached by the hash of the requested descriptor, but the entry carries
            // the one the shader reports, so CreateShader has to record an equal descriptor in the
            // shader.
            m_akShaders[HashMaterialDescriptor(*descriptor)].Add(shader, BuiltDescriptor(*shader));
            return shader;
        }
        failedOnce = true;
        // Without a fallback there is nothing to change; the check before the next build sees
        // failedOnce and ends the loop.
        if (fallback == nullptr) continue;
        // True means the passes were changed in place and are worth another attempt. fallbackData
        // keeps its value between calls to the same fallback, so it can count its steps there, and
        // goes back to 0 for the next one.
        if (!fallback(descriptor, error, failedPass, passes, m_uiMaxPassCount, passCount,
                      fallbackData))
            regenerate = true;
    }
    // Every way out of the loop without a shader ends here, including the limit on attempts.
    RememberFailed(descriptor);
    return nullptr;
}

// Walks all the buckets, so the cost grows with the table and not with the number of shaders
// alone.
uint32_t KyFragmentMaterial::GetCachedShaderCount() const {
    uint32_t count = 0;
    for (const ShaderBucket& bucket : m_akShaders) count += bucket.Size();
    return count;
}

uint32_t KyFragmentMaterial::GetFailedDescriptorCount() const {
    uint32_t count = 0;
    for (const Bucket<KyMaterialDescriptor>& bucket : m_akFailed)
        count += static_cast<uint32_t>(bucket.size());
    return count;
}

// Returns the position in the list, which is also the order of asking. A fallback added late does
// nothing for descriptors already remembered as failed.
uint32_t KyFragmentMaterial::AddFallback(Fallback fallback) {
    m_kFallbacks.push_back(fallback);
    return static_cast<uint32_t>(m_kFallbacks.size() - 1);
}

// False for a null library and when the array reports kMaxSize in place of an index.
bool KyFragmentMaterial::AddNodeLibrary(KyMaterialNodeLibrary* library) {
    if (library == nullptr) return false;
    return m_kLibraries.Add(KyPointer<KyMaterialNodeLibrary>(library)) !=
           KyTArray<KyPointer<KyMaterialNodeLibrary>>::kMaxSize;
}

// Finds the highest offset that passes before passIndex use for this object type, whatever the
// program type, so that a pass can carry on from there. Without any it gives 0. A passIndex beyond
// the array counts as its end.
uint32_t KyFragmentMaterial::GetObjectOffset(uint32_t objectType,
                                             const KyFragmentMaterialPassArray& passes,
                                             uint32_t passIndex) {
    uint32_t highest = 0;
    const uint32_t end =
        passIndex < passes.size() ? passIndex : static_cast<uint32_t>(passes.size());
    // Walks backwards from the nearest earlier pass, and a pass that resets is still counted
    // before the walk stops. Take offsets 4, 2 and 3 in passes 0 to 2, with pass 1 resetting: for
    // passIndex 3 the result is 3, as pass 0 is never reached.
    for (uint32_t p = end; p-- > 0;) {
        for (const KyObjectOffset& offset : passes[p].objectOffsets)
            if (offset.objectType == objectType && offset.offset > highest) highest = offset.offset;
        if (passes[p].resetObjectOffsets) break;
    }
    return highest;
}

// ===========================================================================
// [SECTION] Programs
// ===========================================================================

uint32_t KyFragmentMaterial::GetProgramVersion(uint32_t programType) const {
    // An unknown program type keeps 0 and is left with the libraries' part alone.
    uint32_t own = 0;
    if (programType == KyGPUProgram::kVertexProgram) own = m_usVertexVersion;
    if (programType == KyGPUProgram::kPixelProgram) own = m_usPixelVersion;
    if (programType == KyGPUProgram::kGeometryProgram) own = m_usGeometryVersion;
    uint32_t libraries = 0;
    for (uint32_t i = 0; i < m_kLibraries.GetSize(); ++i)
        if (const KyMaterialNodeLibrary* library = m_kLibraries.GetAt(i))
            libraries += library->GetVersion();
    // The stage's version fills the upper half and the sum of the library versions the lower.
    // Version 2 with libraries of 3 and 1 gives 131072 + 4 = 131076. The sum has to stay below
    // 65536, or it would carry into the stage's part.
    return (own << 16) + libraries;
}

bool KyFragmentMaterial::GetKeyText(const KyBitfieldDescriptor& descriptor, char (&key)[kMaxKey]) {
    // The text is appended, so the buffer must start as an empty string.
    key[0] = '\0';
    return descriptor.AppendKeyText(key, kMaxKey);
}

// Uses the same key text as FindProgram, so that a later search for this descriptor meets the
// mark. Without a cache or a key it does nothing.
void KyFragmentMaterial::MarkProgramFailed(uint32_t programType,
                                           const KyBitfieldDescriptor& descriptor) {
    KyGPUProgramCache* cache = GetProgramCache(programType);
    char key[kMaxKey];
    if (cache != nullptr && GetKeyText(descriptor, key)) cache->MarkProgramFailed(key);
}

// Looks in the stage's cache first and generates the program on a miss. uniforms is filled along
// the way, from the cache or by the configurator, and belongs to the program returned. Null does
// not always mean failure: the stage may have no cache, or a graph without nodes.
KyGPUProgram* KyFragmentMaterial::FindProgram(uint32_t programType,
                                              KyBitfieldDescriptor& descriptor,
                                              KyMaterialResourceArray& uniforms) {
    char key[kMaxKey];
    KyGPUProgramCache* cache = GetProgramCache(programType);
    if (cache == nullptr || !GetKeyText(descriptor, key)) return nullptr;
    bool failed = false;
    if (KyGPUProgram* program = cache->FindProgram(key, uniforms, failed)) return program;
    // A program that failed before is not generated again, which spares each later request the
    // graph and the compile.
    if (failed) return nullptr;

    // A miss: the program is made now, from the descriptor's graph.
    KyFragmentMaterialContext context;
    // The configurator is made for the cache's own platform, language and targets, as the text it
    // generates goes to that cache. Failing to allocate it leaves no mark, so a later request may
    // still succeed.
    context.configurator = new (std::nothrow)
        KyMaterialConfigurator(cache->GetPlatform(), cache->GetLanguage(), cache->GetTargets());
    if (!context.configurator) return nullptr;
    bool built = false;
    if (programType == KyGPUProgram::kVertexProgram)
        built = GenerateVertexGraph(context, descriptor);
    if (programType == KyGPUProgram::kPixelProgram) built = GeneratePixelGraph(context, descriptor);
    if (programType == KyGPUProgram::kGeometryProgram)
        built = GenerateGeometryGraph(context, descriptor);
    // Also reached for a program type that matches none of the three stages, as built then stays
    // false.
    if (!built) {
        cache->MarkProgramFailed(key);
        return nullptr;
    }
    // A graph of nothing is no program, and no failure either.
    if (context.configurator->GetNodeCount() == 0) return nullptr;
    KyGPUProgram* program = GenerateProgram(context, key, programType, uniforms);
    if (program == nullptr) cache->MarkProgramFailed(key);
    return program;
}

// The configurator turns the graph into program text and lists its uniforms; the cache then makes
// the program from the text. Empty text counts as a failure, and the caller marks the key.
KyGPUProgram* KyFragmentMaterial::GenerateProgram(KyFragmentMaterialContext& context,
                                                  const char* key, uint32_t programType,
                                                  KyMaterialResourceArray& uniforms) {
    KyGPUProgramCache* cache = GetProgramCache(programType);
    if (cache == nullptr || !context.configurator) return nullptr;
    KyString text;
    if (!context.configurator->Generate(text, key, programType, uniforms) || text.IsEmpty())
        return nullptr;
    return cache->GenerateProgram(key, text.GetText(), uniforms);
}

// Returns 0 when the pass is complete. Any other value is the error handed to the fallback: a mask
// of the stages that failed, or one of the kError codes.
uint32_t KyFragmentMaterial::CreateProgramsForPass(KyFragmentMaterialPass& pass, KyShader* shader,
                                                   uint32_t passIndex) {
    if (shader == nullptr || !shader->IsConfigurable()) return kErrorShaderRefusesPrograms;
    KyMaterialResourceArray vertexUniforms{0, 1};
    KyMaterialResourceArray geometryUniforms{0, 1};
    KyMaterialResourceArray pixelUniforms{0, 1};
    // All three stages are looked up before one is set, so a missing program leaves the pass
    // without any and the mask can name every stage at fault. The pointers hold the programs until
    // the shader has them.
    KyPointer<KyGPUProgram> vertex =
        FindProgram(KyGPUProgram::kVertexProgram, pass.vertexDescriptor, vertexUniforms);
    KyPointer<KyGPUProgram> geometry =
        FindProgram(KyGPUProgram::kGeometryProgram, pass.geometryDescriptor, geometryUniforms);
    KyPointer<KyGPUProgram> pixel =
        FindProgram(KyGPUProgram::kPixelProgram, pass.pixelDescriptor, pixelUniforms);
    if (const uint32_t mask = GetProgramFailureMask(vertex, geometry, pixel)) return mask;
    // A stage without a program got past the mask, so it is one the pass does without, and it is
    // skipped.
    if (vertex) {
        if (const uint32_t error = SetPassProgram(shader, passIndex, vertex, vertexUniforms, pass))
            return error;
    }
    if (pixel) {
        if (const uint32_t error = SetPassProgram(shader, passIndex, pixel, pixelUniforms, pass))
            return error;
    }
    if (geometry) {
        if (const uint32_t error =
                SetPassProgram(shader, passIndex, geometry, geometryUniforms, pass))
            return error;
    }
    return 0;
}

// Sets the program first, because that call reports the stage whose constant map receives the
// uniforms. One uniform that cannot be entered fails the pass.
uint32_t KyFragmentMaterial::SetPassProgram(KyShader* shader, uint32_t passIndex,
                                            KyGPUProgram* program,
                                            const KyMaterialResourceArray& uniforms,
                                            const KyFragmentMaterialPass& pass) {
    // Starts as a value that is no stage; the shader fills in the real one.
    uint32_t programType = KyGPUProgram::kProgramTypeCount;
    if (!shader->SetPassProgram(passIndex, program, programType))
        return kErrorShaderRefusesPrograms;
    KyShaderConstantMap* map = shader->GetPassConstantMap(passIndex, programType);
    if (map == nullptr) return kErrorConstantMap;
    for (uint32_t i = 0; i < uniforms.GetSize(); ++i) {
        const KyMaterialResource* uniform = uniforms.GetAt(i);
        if (uniform != nullptr &&
            !AddResourceToConstantMap(shader, map, *uniform, pass, passIndex, programType))
            return kErrorConstantMap;
    }
    return 0;
}

// ===========================================================================
// [SECTION] Constant maps
// ===========================================================================

bool KyFragmentMaterial::AddResourceToConstantMap(KyShader* shader, KyShaderConstantMap* map,
                                                  const KyMaterialResource& resource,
                                                  const KyFragmentMaterialPass& pass,
                                                  uint32_t passIndex, uint32_t programType) {
    const uint32_t count = resource.GetCount();
    // Arrays carry their length in the upper half: extra data 2 with a count of 4 becomes 4 *
    // 65536 + 2 = 262146. A single value leaves the upper half alone.
    uint32_t extra = resource.GetExtraData() + (count > 1 ? count << 16 : 0);
    const uint32_t offset = PassObjectOffset(pass, programType, resource.GetObjectType());
    const char* semantic = resource.GetSemantic().GetText();
    const char* variable = resource.GetVariable().GetText();
    switch (resource.GetSource()) {
        case KyMaterialResource::kSourceObject:
            // The object index is moved by the offset of the pass: index 1 with offset 3 asks for
            // object 4. The map's add functions return 0 on success.
            return map->AddObjectEntry(semantic, variable, extra + offset, resource.GetObjectType(),
                                       count) == 0;
        case KyMaterialResource::kSourcePredefined: {
            // Samplers go to the shader's texture stages instead of the constant map.
            if (IsSamplerType(resource.GetType())) {
                // Takes the plain extra data, without the array length packed into extra. It is
                // the index AddTextureSampler stored.
                uint32_t mapIndex = resource.GetExtraData();
                // Only a texture that belongs to an object moves with the pass offset; other maps
                // keep their index.
                if (resource.GetObjectType() != 0) mapIndex += offset;
                int32_t sampler = -1;
                return shader->AssignTextureSampler(passIndex, sampler, resource.GetSemantic(),
                                                    resource.GetVariable(), mapIndex);
            }
            return map->AddPredefinedEntry(semantic, extra, variable) == 0;
        }
        case KyMaterialResource::kSourceAttribute:
        case KyMaterialResource::kSourceGlobal: {
            // A sampler has no value that could be copied into constants, so it is refused here.
            if (resource.GetType().Equals("sampler")) return false;
            const uint32_t elementType = GetAttributeTypeFromName(resource.GetType().GetText());
            // An array is entered as kArray, with the size of one element passed separately. Three
            // elements of 16 bytes make a dataSize of 48.
            const uint32_t type =
                count != 1 ? static_cast<uint32_t>(KyShaderAttributeDesc::kArray) : elementType;
            const uint32_t elementSize = KyShaderAttributeDesc::GetValueSize(elementType);
            const uint32_t dataSize = count * elementSize;
            if (resource.GetSource() == KyMaterialResource::kSourceAttribute)
                return map->AddAttributeEntry(variable, type, extra, dataSize, elementSize) == 0;
            // The factory's constant lives while anyone holds it; the entry
            // points at its data.
            if (!KyShaderFactory::RegisterShader(resource.GetVariable(), type, dataSize, nullptr))
                return false;
            const KyShaderFactory::ShaderRecord* global =
                KyShaderFactory::FindShader(resource.GetVariable());
            const bool added =
                global != nullptr && map->AddGlobalEntry(variable, type, extra, dataSize,
                                                         elementSize, global->m_pvPointer) == 0;
            // Gives back the hold taken by RegisterShader, whether or not the entry was added. It
            // has to come after AddGlobalEntry, or the data could be gone before the entry points
            // at it.
            KyShaderFactory::ReleaseShader(resource.GetVariable());
            return added;
        }
        default:
            // Literal constants are written into the text; plain sockets
            // are no uniforms.
            return false;
    }
}

// ===========================================================================
// [SECTION] Graph building blocks
// ===========================================================================

KyFixedString KyFragmentMaterial::GetTexCoordSetName(uint32_t index) const {
    // Index 2 gives "UVSet2"; index 0 is written out too, unlike the sampler names below.
    char name[32];
    std::snprintf(name, sizeof(name), "UVSet%u", index);
    return KyFixedString(name);
}

// Needs the uniforms node, so CreateContextNodes must have run for this context.
KyMaterialResource* KyFragmentMaterial::AddTextureSampler(KyFragmentMaterialContext& context,
                                                          const KyFixedString& name,
                                                          uint32_t cubeFlag, uint32_t index,
                                                          uint32_t objectType) {
    if (!context.uniforms || !name.Exists()) return nullptr;
    char variable[300];
    // The first sampler of a name goes without a number: "Base" for index 0, "Base2" for index 2.
    // The semantic stays "Base" for both, and the index travels as extra data.
    if (index != 0)
        std::snprintf(variable, sizeof(variable), "%s%u", name.GetText(), index);
    else
        std::snprintf(variable, sizeof(variable), "%s", name.GetText());
    return context.uniforms->AddOutputResource(
        cubeFlag == 1 ? "samplerCUBE" : "sampler2D", name, KyFixedString(), variable, 1,
        KyMaterialResource::kSourcePredefined, objectType, index);
}

// Makes the four nodes that the rest of a graph connects to. A graph function that wants no
// program for its stage must return before calling this, because FindProgram takes a configurator
// with nodes for a real graph.
bool KyFragmentMaterial::CreateContextNodes(KyFragmentMaterialContext& context,
                                            uint32_t programType) {
    if (!context.configurator) return false;
    // Indexed by the program type, so the three tables must keep the order of its values.
    static const char* const kInputs[] = {"VertexIn", "PixelIn", "GeometryIn"};
    static const char* const kOutputs[] = {"VertexOut", "PixelOut", "GeometryOut"};
    static const char* const kStages[] = {"Vertex", "Pixel", "Geometry"};
    const bool known = programType < 3;
    const KyFixedString stage = known ? kStages[programType] : "";
    context.inputs =
        new (std::nothrow) KyMaterialResourceProducerNode(known ? kInputs[programType] : "", stage);
    context.uniforms = new (std::nothrow) KyMaterialResourceProducerNode("Uniforms", "Uniform");
    context.statics = new (std::nothrow) KyMaterialResourceProducerNode("Statics", "Static");
    context.outputs = new (std::nothrow)
        KyMaterialResourceConsumerNode(known ? kOutputs[programType] : "", stage);
    if (!context.inputs || !context.uniforms || !context.statics || !context.outputs) return false;
    // The nodes are added in this order, and the first refusal stops the rest and is reported as
    // false.
    return context.configurator->AddNode(context.inputs) &&
           context.configurator->AddNode(context.uniforms) &&
           context.configurator->AddNode(context.statics) &&
           context.configurator->AddNode(context.outputs);
}

// The name found for the mapping code becomes the semantic, by which AddResourceToConstantMap
// enters it later, and "g_" plus that name becomes the variable. Null when the code has no name or
// its type has no program form.
KyMaterialResource* KyFragmentMaterial::AddPredefinedUniform(KyMaterialNode& node,
                                                             uint32_t mappingCode,
                                                             uint32_t matrixSelector,
                                                             uint32_t count, uint32_t extraData) {
    KyFixedString name;
    if (!KyShaderConstantMap::GetPredefinedMappingName(mappingCode, name)) return nullptr;
    const char* type = GetTypeNameFromAttributeType(
        KyShaderConstantMap::GetPredefinedMappingType(mappingCode, matrixSelector));
    if (type == nullptr) return nullptr;
    char variable[300];
    std::snprintf(variable, sizeof(variable), "g_%s", name.GetText());
    return node.AddOutputResource(type, name, KyFixedString(), variable, count,
                                  KyMaterialResource::kSourcePredefined, 0, extraData);
}

KyMaterialResource* KyFragmentMaterial::AddObjectUniform(KyMaterialNode& node,
                                                         uint32_t objectMappingCode,
                                                         uint32_t objectType, uint32_t objectIndex,
                                                         const char* modifier, uint32_t count) {
    KyFixedString name;
    if (!KyShaderConstantMap::GetObjectMappingName(objectMappingCode, name)) return nullptr;
    // Codes above 35 share the layout of 35, while the name is still looked up with the code as
    // given.
    const uint32_t code = objectMappingCode > 35 ? 35 : objectMappingCode;
    const char* type = GetTypeNameFromAttributeType(
        KyShaderConstantMap::GetObjectMappingLayout(code).attributeType);
    if (type == nullptr) return nullptr;
    if (modifier == nullptr) modifier = "";
    char variable[300];
    // Index 1 is the one without a number: a name "Pos" gives "g_Pos" for 1 and "g_Pos2" for 2.
    // Index 0 gets its number as well, which keeps it apart from 1.
    if (objectIndex == 1)
        std::snprintf(variable, sizeof(variable), "g_%s%s", modifier, name.GetText());
    else
        std::snprintf(variable, sizeof(variable), "g_%s%s%u", modifier, name.GetText(),
                      objectIndex);
    // objectIndex is stored as extra data, to which the offset of the pass is added when the
    // constant map is filled.
    return node.AddOutputResource(type, name, KyFixedString(), variable, count,
                                  KyMaterialResource::kSourceObject, objectType, objectIndex);
}

// Uses the name unchanged for both semantic and variable, without the "g_" prefix, so the constant
// entry carries the attribute's own name.
KyMaterialResource* KyFragmentMaterial::AddAttributeUniform(KyMaterialNode& node,
                                                            const KyFixedString& name,
                                                            uint32_t attributeType,
                                                            uint32_t count) {
    const char* type = GetTypeNameFromAttributeType(attributeType);
    if (type == nullptr) return nullptr;
    return node.AddOutputResource(type, name, KyFixedString(), name, count,
                                  KyMaterialResource::kSourceAttribute, 0, 0);
}

// Differs from an attribute only in its source, which makes AddResourceToConstantMap fetch the
// value from KyShaderFactory under this name.
KyMaterialResource* KyFragmentMaterial::AddGlobalUniform(KyMaterialNode& node,
                                                         const KyFixedString& name,
                                                         uint32_t attributeType, uint32_t count) {
    const char* type = GetTypeNameFromAttributeType(attributeType);
    if (type == nullptr) return nullptr;
    return node.AddOutputResource(type, name, KyFixedString(), name, count,
                                  KyMaterialResource::kSourceGlobal, 0, 0);
}

// Libraries are asked in the order they were added and the first that knows the name wins, so the
// constructor's library goes before later ones.
KyMaterialNode* KyFragmentMaterial::GetLibraryFragment(const KyFixedString& name) const {
    for (uint32_t i = 0; i < m_kLibraries.GetSize(); ++i) {
        const KyMaterialNodeLibrary* library = m_kLibraries.GetAt(i);
        if (library == nullptr) continue;
        if (KyMaterialNode* node = library->GetFragmentNode(name, true)) return node;
    }
    return nullptr;
}
