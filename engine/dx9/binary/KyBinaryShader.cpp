// The binary shader: its passes, stages and constant maps built from a
// file's records, and its draw steps.
#include "engine/dx9/binary/KyBinaryShader.h"

#include <cstring>
#include <strings.h>

#include "engine/dx9/binary/KyBinaryShaderConversion.h"
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowMap.h"

using namespace gpu;

const KyRTTI KyBinaryShader::ms_RTTI("KyBinaryShader", &KyD3DShader::ms_RTTI);

namespace {

using Entry = KyShaderConstantMapEntry;

// The key up to its first "@@".
KyD3DString CutKey(const char* key) {
    // A null key gives an empty string, so TextOf's result can be passed in unchecked. "Glow@@2"
    // gives "Glow", and a key without "@@" is kept whole.
    if (key == nullptr) return KyD3DString();
    const char* cut = std::strstr(key, "@@");
    return cut != nullptr ? KyD3DString(key, static_cast<size_t>(cut - key)) : KyD3DString(key);
}

// Turns a fixed string that does not exist into a null pointer, the form that CutKey,
// FindAttribute and ReportEntry test for.
const char* TextOf(const KyFixedString& text) { return text.Exists() ? text.GetText() : nullptr; }

// A linear search in which the first attribute of a name wins over later duplicates. The result
// points into the shader's own list, so it is good only while that list stays unchanged.
const KSBAttributeDesc* FindAttribute(const KSBShader& shader, const char* name) {
    if (name == nullptr) return nullptr;
    for (const KSBAttributeDesc& attribute : shader.m_kAttributes)
        if (attribute.m_kName == name) return &attribute;
    return nullptr;
}

// The bytes and stride an attribute entry carries for its attribute.
void AttributeValue(const KSBAttributeDesc& attribute, const void*& data, uint32_t& size, uint32_t& stride) {
    // These two defaults serve the numeric types, whose value sits in the attribute's words. The
    // other known types replace them, and every case sets the size itself.
    stride = 4;
    data = attribute.m_auiValue;
    switch (attribute.m_uiType) {
        case kKSBBool:
            // One byte of the value word (its low byte on either machine).
            static thread_local uint8_t flag;
            // The flag is static because the caller gets its address and reads it after this
            // function has returned. The next bool attribute on the same thread overwrites it, so
            // the pointer has to be used before another call. Any non-zero value word becomes 1.
            flag = attribute.m_auiValue[0] != 0 ? 1 : 0;
            data = &flag;
            size = 1;
            stride = 1;
            return;
        case kKSBUnsigned:
        case kKSBFloat:
        case kKSBPoint2:
        case kKSBPoint3:
        case kKSBPoint4:
        case kKSBMatrix3:
        case kKSBMatrix4:
        // An unsigned counts as one word and the other types as their number of floats, four bytes
        // apiece: a type of three floats gives a size of 12 with the stride left at 4.
        case kKSBColor: size = (attribute.m_uiType == kKSBUnsigned ? 1 : KSBAttributeDesc::GetFloatCount(attribute.m_uiType)) * 4; return;
        case kKSBString:
        case kKSBTexture: {
            // The size leaves out the terminating zero. An empty text goes out as null data with
            // size 0. A texture attribute hands on its map name, not a texture.
            const KyD3DString& text = attribute.m_uiType == kKSBString ? attribute.m_kString : attribute.m_kMapName;
            data = text.empty() ? nullptr : text.data();
            size = static_cast<uint32_t>(text.size());
            stride = 1;
            return;
        }
        case kKSBArray:
            // The size comes from the record's element size and count, not from the array's own
            // length, so the two have to agree: 8 elements of 16 bytes give 128 with a stride of
            // 16.
            data = attribute.m_kArray.empty() ? nullptr : attribute.m_kArray.data();
            size = attribute.m_uiElementSize * attribute.m_uiElementCount;
            stride = attribute.m_uiElementSize;
            return;
        default:
            // A type not listed above is described as empty but is not refused here; it is left to
            // the map whether such an entry is taken.
            data = nullptr;
            size = 0;
            return;
    }
}

// Adds one entry of the file's map; false when the map refuses it.
bool AddFileEntry(KyD3DShaderConstantMap& map, const Entry& entry, const KSBShader& shader) {
    // The cut key serves attributes and the remaining mappings. A global passes its whole key
    // instead, suffix included, and 0 in place of the entry's extra word.
    const KyD3DString key = CutKey(TextOf(entry.m_kKey));
    const char* variable = TextOf(entry.m_kVariableName);
    const uint32_t mapping = entry.GetMapping();
    if (mapping == Entry::kGlobal) {
        // The map registers the value by name and keeps that registration
        // as long as the entry lives.
        return map.AddEntry(TextOf(entry.m_kKey), entry.m_uiFlags, 0, entry.m_uiRegister, entry.m_uiRegisterCount,
                            variable, entry.m_uiDataSize, entry.m_uiDataStride, entry.m_pvDataSource, true) ==
               KyD3DShaderConstantMap::kSuccess;
    }
    // Data, size and stride come from the shader's attribute here, and the entry's own data fields
    // are ignored. Since the look-up uses the cut key, entries whose keys differ after "@@" alone
    // read the same attribute.
    if (mapping == Entry::kAttribute) {
        const KSBAttributeDesc* attribute = FindAttribute(shader, key.c_str());
        // Without the attribute there is no value to give, so the entry fails and
        // ConstructConstantMap reports it.
        if (attribute == nullptr) return false;
        const void* data = nullptr;
        uint32_t size = 0, stride = 4;
        AttributeValue(*attribute, data, size, stride);
        return map.AddEntry(key.c_str(), entry.m_uiFlags, entry.m_uiExtra, entry.m_uiRegister,
                            entry.m_uiRegisterCount, variable, size, stride, data, true) ==
               KyD3DShaderConstantMap::kSuccess;
    }
    // The file's data is copied: the file's records may go before the map.
    return map.AddEntry(key.c_str(), entry.m_uiFlags, entry.m_uiExtra, entry.m_uiRegister, entry.m_uiRegisterCount,
                        variable, entry.m_uiDataSize, entry.m_uiDataStride, entry.m_pvDataSource, true) ==
           KyD3DShaderConstantMap::kSuccess;
}

// A null key is printed as an empty text, because "%s" must not be given a null pointer.
void ReportEntry(const char* key) {
    KyShaderFactory::ReportError(1, 1, "* ERROR: ConstructConstantMap\n    Failed processing of entry %s\n",
                                 key != nullptr ? key : "");
}

// The index counts switched-on effects, not list positions: in a list of on, off, on, index 1
// gives the third. Null when the list has too few.
const KyTextureEffect* NthSwitchedOnEffect(const KyDynamicEffectState::ListNode* list, uint32_t index) {
    uint32_t n = 0;
    for (; list != nullptr; list = list->next) {
        if (list->effect == nullptr || !list->effect->GetSwitch()) continue;
        // The cast comes after the count. If the effect at the index is not a texture effect the
        // answer is null, and the search does not move on to the next one.
        if (n++ == index) return dynamic_cast<const KyTextureEffect*>(list->effect);
    }
    return nullptr;
}

}  // namespace

// =====================================================================
// [SECTION] Life
// =====================================================================

KyBinaryShader::KyBinaryShader() = default;

// Drops the references to the user data from the narrowest to the widest, passes first and the
// shader's last, before the base's destructor runs.
KyBinaryShader::~KyBinaryShader() {
    m_kPassUserData.clear();
    m_spImplementationUserData = nullptr;
    m_spShaderUserData = nullptr;
}

// The list grows to reach the index, and passes skipped on the way hold null: setting pass 3 first
// makes four slots, with 0 to 2 empty. Setting a pass again replaces its data.
void KyBinaryShader::SetPassUserData(uint32_t pass, KSBUserDefinedDataSet* set) {
    if (pass >= m_kPassUserData.size()) m_kPassUserData.resize(pass + 1);
    m_kPassUserData[pass] = set;
}

// Null both for a pass beyond the list and for a slot that was skipped, so callers need not know
// how far the list has grown.
KSBUserDefinedDataSet* KyBinaryShader::GetPassUserData(uint32_t pass) const {
    return pass < m_kPassUserData.size() ? m_kPassUserData[pass].Get() : nullptr;
}

// Keeps the passes without gaps. With two passes, index 0 or 1 replaces, index 2 appends through
// AddPass, and index 3 fails, as does a null pass.
bool KyBinaryShader::InsertPass(uint32_t index, KyD3DRenderPass* pass) {
    if (pass == nullptr) return false;
    if (index == m_uiPassCount) return AddPass(pass);
    if (index > m_uiPassCount || !m_kPasses.SetAt(index, pass)) return false;
    return true;
}

// =====================================================================
// [SECTION] Building
// =====================================================================

KyPointer<KyD3DShaderConstantMap> KyBinaryShader::ConstructConstantMap(const KSBConstantMap& source,
                                                                       const KSBShader& shader) {
    // SetupPass hands this null straight to the pass, which then has no map of that kind.
    if (source.IsEmpty()) return nullptr;
    KyPointer<KyD3DShaderConstantMap> map = new KyD3DShaderConstantMap(source.m_uiProgramType == kKSBPixel ? 1 : 0);
    for (const KSBEntryList* list : {&source.GetGenericList(), &source.GetDX9List()})
        for (const auto& entry : *list)
            if (!AddFileEntry(*map, *entry, shader)) ReportEntry(TextOf(entry->m_kKey));

    // Operators name their operands by position in the file's generic list;
    // the map numbers its entries itself.
    const KSBEntryList& generic = source.GetGenericList();
    // This second walk has to wait until both lists are in the map, since an operator may stand
    // before its operands in the file and their indices are known only once they have been added.
    for (const auto& entry : generic) {
        if (entry->GetMapping() != Entry::kOperator) continue;
        const KyD3DString key = CutKey(TextOf(entry->m_kKey));
        Entry* made = map->GetEntry(key.c_str());
        if (made == nullptr) continue;  // reported above
        // The extra word holds the first operand in bits 0-11 and the second in bits 12-23; bits
        // 24-31 are carried over untouched. For example, 0x05002001 names file entries 1 and 2. If
        // the map holds those at 4 and 3, the word becomes 0x05003004.
        const uint32_t first = entry->m_uiExtra & 0xFFF;
        const uint32_t second = (entry->m_uiExtra >> 12) & 0xFFF;
        int32_t firstIndex = -1, secondIndex = -1;
        // A position past the end of the list leaves its index at -1, which leads to the same
        // removal as an operand the map does not know.
        if (first < generic.size()) firstIndex = map->GetEntryIndex(CutKey(TextOf(generic[first]->m_kKey)).c_str());
        if (second < generic.size())
            secondIndex = map->GetEntryIndex(CutKey(TextOf(generic[second]->m_kKey)).c_str());
        if (firstIndex < 0 || secondIndex < 0) {
            // An operand outside the list, or one the map could not take.
            map->RemoveEntry(key.c_str());
            // Only the operator is lost: the walk goes on and the map is still returned, so the
            // report is the one sign that an entry is absent.
            ReportEntry(TextOf(entry->m_kKey));
            continue;
        }
        made->m_uiExtra = (entry->m_uiExtra & 0xFF000000u) | static_cast<uint32_t>(secondIndex) << 12 |
                          static_cast<uint32_t>(firstIndex);
    }
    return map;
}

namespace {

// Calls `visit` with each global a stage's transform names; false when one
// is missing.
template <typename Visit>
bool ForEachStageGlobal(const KSBShader& shader, const KSBImplementation& implementation, Visit&& visit) {
    // A missing global does not stop the walk. The others are still visited, so false means "not
    // all", not "none".
    bool all = true;
    for (const auto& pass : implementation.m_kPasses) {
        if (!pass) continue;
        for (const auto& stage : pass->m_kStages) {
            // The top four bits must be exactly 1: flags of 0x10000000 take their transform from a
            // global, while 0x20000000 and 0 do not.
            if (!stage || (stage->m_uiTransformFlags >> 28) != 1) continue;
            const KSBAttributeDesc* global = shader.FindGlobalAttribute(stage->m_kGlobalTransformName.c_str());
            if (global == nullptr) {
                all = false;
                continue;
            }
            visit(*global);
        }
    }
    return all;
}

}  // namespace

// When this returns false, the globals that were found stay registered. The release below makes
// the same walk over the same records, so each registration has its counterpart; a global named by
// two stages is registered twice and released twice.
bool KyBinaryShader::RegisterGlobalTextureStageVariables(const KSBShader& shader,
                                                         const KSBImplementation& implementation) {
    return ForEachStageGlobal(shader, implementation, [](const KSBAttributeDesc& global) {
        // The 64 bytes of the value (a matrix4's sixteen floats) live with
        // the file's shader, which the registry keeps.
        KyShaderFactory::RegisterShader(KyFixedString(tov::InternedString(global.m_kName.c_str())), global.m_uiType,
                                        64, const_cast<uint32_t*>(global.m_auiValue));
    });
}

// Releases by name what the registration above added, so the shader's and implementation's records
// must not change between the two calls. False again means that some named global was missing.
bool KyBinaryShader::ReleaseGlobalTextureStageVariables(const KSBShader& shader,
                                                        const KSBImplementation& implementation) {
    return ForEachStageGlobal(shader, implementation, [](const KSBAttributeDesc& global) {
        KyShaderFactory::ReleaseShader(KyFixedString(tov::InternedString(global.m_kName.c_str())));
    });
}

// Direct3D keeps the pixel shader version in the low word under a 0xFFFF prefix, so the mask has
// to come before the comparison: version 1.4 is 0xFFFF0104 and gives 0x0104, below 0x0200. Such a
// device is held to the renderer's texture count; from 2.0 on, or without a renderer, the limit is
// 16.
uint32_t KyBinaryShader::GetStageLimit(const KyDX9Renderer* renderer) {
    if (renderer == nullptr) return 16;
    const uint32_t pixel = renderer->GetDeviceCaps().PixelShaderVersion;
    if ((pixel & 0xFFFF) >= 0x0200) return 16;
    return renderer->GetSimultaneousTextureCount();
}

// SetupPass may replace the selector and the map type set here with those of its texture list, so
// this has to run first for a stage.
bool KyBinaryShader::SetupTextureStage(const KSBTextureStage& source, KyD3DTextureStage& stage) {
    stage.SetStage(source.m_uiStage);
    // The stage's selector is the file's texture flags; the file's object
    // texture flags name a texture effect (kind << 8 | number).
    stage.SetObjectTextureFlags(source.m_uiTextureFlags);
    stage.SetTextureSource(source.m_uiTransformFlags, source.m_kGlobalTransformName.c_str());
    stage.SetShaderMapType(source.m_usObjectTextureFlags);
    // Stage states and sampler states are converted into the same group of the stage. A missing or
    // empty source group is not an error and leaves the stage's states as they are.
    if (const KSBStateGroup* states = source.GetStageStates(); states != nullptr && !states->m_kEntries.empty())
        if (!ConvertTextureStageStates(*states, *stage.GetStateGroup())) return false;
    if (const KSBStateGroup* states = source.GetSamplerStates(); states != nullptr && !states->m_kEntries.empty())
        if (!ConvertSamplerStates(*states, *stage.GetStateGroup())) return false;
    // A raw copy of the file's floats: the stage's transform must have the same layout and be at
    // least as large as the source array.
    std::memcpy(&stage.GetTextureTransform(), source.m_afTransform, sizeof(source.m_afTransform));
    return true;
}

// Stops at the first step that fails and undoes nothing, so after false the pass may already hold
// states, maps and some of its stages.
bool KyBinaryShader::SetupPass(const KSBPass& source, KyD3DRenderPass& pass, uint32_t passIndex,
                               const KSBShader& shader) {
    // A group is made only when the file has states for it, so a pass without any keeps what it
    // had. WantsAlpha later reads the first pass's group.
    if (source.m_pkRenderStates && !source.m_pkRenderStates->m_kEntries.empty()) {
        KyD3DRenderStateGroup* group = pass.GetOrCreateRenderStateGroup();
        if (group == nullptr || !ConvertRenderStates(*source.m_pkRenderStates, *group)) return false;
    }
    const KSBMapList& vertexMaps = source.m_akMaps[kKSBVertex];
    const KSBMapList& pixelMaps = source.m_akMaps[kKSBPixel];
    // The new map is held by a temporary that lasts until the end of this statement, so the pass
    // has to take its own reference inside the call.
    pass.SetVertexConstantMap(vertexMaps.empty() ? nullptr : ConstructConstantMap(*vertexMaps[0], shader).Get());
    pass.SetPixelConstantMap(pixelMaps.empty() ? nullptr : ConstructConstantMap(*pixelMaps[0], shader).Get());
    // Only the program names are stored here; Initialize makes the programs and finds the names by
    // pass number. The index must therefore be the one under which the pass is inserted in the
    // shader.
    if (passIndex >= m_kPrograms.size()) m_kPrograms.resize(passIndex + 1);
    m_kPrograms[passIndex].vertex = source.GetProgram(kKSBDX9Slot, kKSBVertex);
    m_kPrograms[passIndex].pixel = source.GetProgram(kKSBDX9Slot, kKSBPixel);

    // More stages than the device can take fail the whole pass instead of being cut off: nine
    // stages are refused where the limit is 8.
    if (source.m_kStages.size() > GetStageLimit(m_pkRenderer != nullptr ? m_pkRenderer : KyDX9Renderer::GetCurrent()))
        return false;
    for (uint32_t i = 0; i < source.m_kStages.size(); ++i) {
        // A gap in the file's list is set up from a default record, so that the later stages keep
        // their positions.
        KSBTextureStage empty;
        const KSBTextureStage& record = source.m_kStages[i] ? *source.m_kStages[i] : empty;
        // A stage the pass already has is filled again; a new one is acquired only for an empty
        // place.
        KyPointer<KyD3DTextureStage> stage = pass.GetStage(i);
        if (!stage) stage = KyD3DTextureStage::Acquire();
        if (!stage || !SetupTextureStage(record, *stage) || !pass.SetStage(i, stage)) return false;
    }
    for (uint32_t i = 0; i < source.m_kTextures.size() && i < source.m_kStages.size(); ++i) {
        KyD3DTextureStage* stage = pass.GetStage(i);
        if (stage == nullptr) continue;
        const KSBTexture& texture = source.m_kTextures[i];
        // The texture's flags replace the stage's selector except for bit 28, which stays the
        // stage's own because BindStage reads it to decide on texture coordinates. A stage with
        // 0x10200000 and a texture with 0x01000003 give 0x11000003: decal map 3, with the
        // coordinate set taken from the map.
        const uint32_t keep = stage->GetObjectTextureFlags() & 0x10000000u;
        stage->SetObjectTextureFlags((texture.m_uiTextureFlags & ~0x10000000u) | keep);
        stage->SetShaderMapType(texture.m_usObjectTextureFlags);
    }
    return true;
}

// The file loses its folder, but the name under which the program is shared keeps it. For a vertex
// program, "fx\Water" with entry point "main" gives the file "Water.vsh" and the name
// "fx\Water##main". The entry point is part of the name so that two programs from one file stay
// apart.
void KyBinaryShader::ProgramFileAndName(const KSBProgramName& program, bool vertex, KyD3DString& file,
                                        KyD3DString& name) {
    const KyD3DString& given = program.m_kFileName;
    const size_t slash = given.find_last_of("\\/");
    const KyD3DString base = slash == KyD3DString::npos ? given : given.substr(slash + 1);
    // The dot is looked for after the folder has been cut off, so a folder such as "v1.2" does not
    // count as an extension.
    const bool hasExtension = base.find('.') != KyD3DString::npos;
    file = hasExtension ? base : base + (vertex ? ".vsh" : ".psh");
    name = program.m_kEntryPoint.empty() ? given : given + "##" + program.m_kEntryPoint;
}

// =====================================================================
// [SECTION] Draw steps
// =====================================================================

bool KyBinaryShader::Initialize() {
    // A second call returns at once, so the programs are not looked up again. The base has to
    // succeed before any program is made.
    if (m_bInitializedFlag) return true;
    if (!KyD3DShader::Initialize()) return false;
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    for (uint32_t p = 0; p < GetPassCount() && factory != nullptr; ++p) {
        KyD3DRenderPass* pass = GetPass(p);
        const PassPrograms* programs = GetPassPrograms(p);
        if (pass == nullptr || programs == nullptr) continue;
        KyD3DString file, name;
        if (!programs->vertex.m_kFileName.empty()) {
            ProgramFileAndName(programs->vertex, true, file, name);
            // The factory is asked by name first, so passes that name the same file and entry
            // point share one program. If the creation fails as well, the pass is given null and
            // the loop goes on.
            KyD3DVertexShader* program = factory->GetVertexShader(name.c_str());
            if (program == nullptr)
                program = factory->CreateVertexShaderFromFile(file.c_str(), name.c_str(),
                                                              programs->vertex.m_kEntryPoint.c_str(),
                                                              programs->vertex.m_kShaderTarget.c_str(), nullptr, 0, true);
            pass->SetVertexShader(program);
        }
        if (!programs->pixel.m_kFileName.empty()) {
            ProgramFileAndName(programs->pixel, false, file, name);
            KyD3DPixelShader* program = factory->GetPixelShader(name.c_str());
            if (program == nullptr)
                program = factory->CreatePixelShaderFromFile(file.c_str(), name.c_str(),
                                                             programs->pixel.m_kEntryPoint.c_str(),
                                                             programs->pixel.m_kShaderTarget.c_str(), true);
            pass->SetPixelShader(program);
        }
    }
    // This is the state of the initialization, not of the programs: a missing factory or a program
    // that could not be made does not turn it to false here.
    return m_bInitializedFlag;
}

// Tests the shader-wide maps first and then the maps of every pass; one entry under any of the
// five names is enough. PrepareGeometry uses the answer to decide on the time controller.
bool KyBinaryShader::ReadsTime() const {
    auto holds = [](const KyD3DShaderConstantMap* map) {
        if (map == nullptr) return false;
        for (const char* name : {"time", "sin_time", "cos_time", "tan_time", "time_sin_cos_tan"})
            if (map->GetEntry(name) != nullptr) return true;
        return false;
    };
    if (holds(m_spVertexMap) || holds(m_spPixelMap)) return true;
    for (uint32_t p = 0; p < GetPassCount(); ++p)
        if (const KyD3DRenderPass* pass = GetPass(p))
            if (holds(pass->GetVertexConstantMap()) || holds(pass->GetPixelConstantMap())) return true;
    return false;
}

// Returns whether the shader blends and gives alpha testing through the parameter. A state counts
// when the shader's own group or the first pass's group holds it with the value 1; later passes
// are not looked at.
bool KyBinaryShader::WantsAlpha(bool& test) const {
    auto isOn = [](const KyD3DRenderStateGroup* group, uint32_t state) {
        uint32_t value = 0;
        bool saved = false;
        return group != nullptr && group->GetRenderState(state, value, saved) && value == 1;
    };
    // A shader without passes has no first group, and isOn takes that null as "off".
    const KyD3DRenderStateGroup* first = GetPass(0) != nullptr ? GetPass(0)->GetRenderStateGroup() : nullptr;
    const bool blend = isOn(m_pkGroup, D3DRS_ALPHABLENDENABLE) || isOn(first, D3DRS_ALPHABLENDENABLE);
    test = isOn(m_pkGroup, D3DRS_ALPHATESTENABLE) || isOn(first, D3DRS_ALPHATESTENABLE);
    return blend;
}

bool KyBinaryShader::PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) {
    if (object == nullptr) return false;
    bool test = false;
    if (WantsAlpha(test)) {
        // An allocation that fails leaves the object without the property, and the preparation
        // goes on.
        KyPointer<KyAlphaProperty> alpha = new (std::nothrow) KyAlphaProperty();
        if (alpha) {
            alpha->SetAlphaBlending(true);
            if (test) alpha->SetAlphaTesting(true);
            // A property that already blends or tests is the object's own choice and stays. One
            // with both switched off is replaced, and it is removed first so that the object does
            // not hold two of the same type.
            auto* existing = static_cast<KyAlphaProperty*>(object->GetProperty(KyProperty::kAlpha));
            if (existing == nullptr) {
                object->AttachProperty(alpha);
            } else if (!existing->GetAlphaBlending() && !existing->GetAlphaTesting()) {
                object->RemoveProperty(KyProperty::kAlpha);
                object->AttachProperty(alpha);
            }
        }
    }
    if (ReadsTime()) {
        KyPointer<KyTimeSyncController> clock = new (std::nothrow) KyTimeSyncController();
        // The local pointer ends with this block, so the controller lives on only through what
        // SetTarget ties to the object.
        if (clock) clock->SetTarget(object);
        object->SetFlag(KyAVObject::kSelectiveUpdate, true);
        // The flag goes up the whole parent chain as it stands now; a parent attached later does
        // not get it from here.
        for (KyNode* parent = object->GetParent(); parent != nullptr; parent = parent->GetParent())
            parent->SetFlag(KyAVObject::kSelectiveUpdate, true);
    }
    // The base comes last so that it prepares the object with its alpha property and controller
    // already in place.
    return KyD3DShader::PrepareGeometry(object, instance);
}

// The order of the values must match kFromMap: address U, address V, magnification, minification,
// mip. FillMapStates pairs the two by index, so a change to one needs the same change in the
// other.
void KyBinaryShader::MapStateValues(uint32_t clamp, uint32_t filter, uint32_t (&values)[5]) {
    const uint32_t* clamps = KyDX9Renderer::GetClampModes(clamp);
    const uint32_t* filters = KyDX9Renderer::GetFilterModes(filter);
    values[0] = clamps[0];
    values[1] = clamps[1];
    values[2] = filters[1];  // the tables give minification first
    values[3] = filters[0];
    values[4] = filters[2];
}

// The states the file left to the map; only addressing and filters take the
// map's values. Each state sits in the saved or the unsaved set and keeps
// its set, so one walk in state order fills both; a state that holds the
// value already is left as it is (setting it again would change nothing).
[[gnu::always_inline]] inline void KyBinaryShader::FillMapStates(KyD3DStageStateGroup& states,
                                                                 const uint32_t (&values)[5]) {
    // A quick way out for stages whose states were all fixed by the file.
    if (states.GetUseMapValueCount() == 0) return;
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t value = 0;
        bool saved = false;
        if (!states.UsesMapValue(kFromMap[i]) || !states.GetSamplerState(kFromMap[i], value, saved))
            continue;
        if (value != values[i]) states.SetSamplerState(kFromMap[i], values[i], saved, true);
    }
}

// A stage whose object flags name a texture effect: the effect's texture,
// or a light's shadow map for the drawn object.
[[gnu::noinline]] void KyBinaryShader::BindEffectStage(KyShaderCallContext& context,
                                                       KyD3DTextureStage& stage) {
    // The map type splits into a kind in the high byte and a number in the low byte: 0x0902 is
    // kind 9, number 2, the third switched-on projected shadow.
    KyD3DStageStateGroup* states = stage.GetStateGroup();
    const uint32_t selector = stage.GetObjectTextureFlags();
    const uint16_t effectFlags = stage.GetShaderMapType();
    KyTexture* texture = nullptr;
    uint32_t filter = 0, clamp = 0;
    bool found = false;
    const uint32_t kind = effectFlags >> 8;
    const uint32_t number = effectFlags & 0xFF;
    const KyDynamicEffectState* effects = context.m_pkEffects;
    const KyTextureEffect* effect = nullptr;
    if (kind >= 2 && kind <= 7) {
        // A light of that object type (point, directional, spot and their
        // shadowed forms): the map its shadow generator keeps for the drawn
        // object.
        const KyDynamicEffect* light = KyShaderConstantMap::GetDynamicEffect(effects, kind, number);
        KyShadowGenerator* generator = light != nullptr ? light->GetShadowGenerator() : nullptr;
        const KyShadowMap* map =
            generator != nullptr
                ? generator->RetrieveShadowMap(reinterpret_cast<uintptr_t>(context.m_pkObject),
                                               KyShadowGenerator::kAnySlot)
                : nullptr;
        if (map != nullptr) {
            texture = map->GetTexture();
            filter = map->GetFilterMode();
            clamp = map->GetClampMode();
            found = true;
        }
    } else if (effects != nullptr) {
        // There is a single environment map and a single fog map, so the number is ignored for
        // kinds 8 and 11.
        if (kind == 8) effect = dynamic_cast<const KyTextureEffect*>(effects->GetEnvironmentMap());
        if (kind == 9) effect = NthSwitchedOnEffect(effects->GetProjectedShadows(), number);
        if (kind == 10) effect = NthSwitchedOnEffect(effects->GetProjectedLights(), number);
        if (kind == 11) effect = dynamic_cast<const KyTextureEffect*>(effects->GetFogMap());
    }
    // The projected effects were already chosen by their switch, but the environment and fog maps
    // were not, so the switch is tested here for all of them.
    if (effect != nullptr && effect->GetSwitch()) {
        texture = effect->GetEffectTexture();
        filter = effect->GetTextureFilter();
        clamp = effect->GetTextureClamp();
        found = true;
        if ((selector >> 28) == 1) {
            uint32_t current = 0;
            bool saved = false;
            // Read for the saved flag alone, so that the coordinate setup writes to the set that
            // holds the state now. If the state is not there, the flag stays false.
            states->GetStageState(D3DTSS_TEXCOORDINDEX, current, saved);
            KyDX9FragmentShader::SetupTextureEffectCoordinates(effect, &stage, saved, m_pkRenderer);
        }
    }
    // Set even when nothing was found: the stage is used again for other objects, and the null
    // clears the texture of the last one.
    stage.SetTexture(texture);
    if (!found) return;
    uint32_t values[5];
    MapStateValues(clamp, filter, values);
    FillMapStates(*states, values);
}

// A stage whose selector names a map of the texturing property.
[[gnu::always_inline]] inline void KyBinaryShader::BindStage(const KyTexturingProperty* texturing,
                                                             MapChoice& choice,
                                                             KyD3DTextureStage& stage) {
    const uint32_t selector = stage.GetObjectTextureFlags();
    // A selector of 0 names no map. This and an object without a texturing property clear the
    // stage, so no texture of an earlier draw stays bound.
    if (selector == 0 || texturing == nullptr) {
        stage.SetTexture(nullptr);
        return;
    }
    // The top bits only say what the stage does with the map.
    const uint32_t key = selector & 0x0FFFFFFFu;
    // Stages that name the same map again skip the look-up. A masked key cannot exceed 0x0FFFFFFF,
    // so it never equals the initial 0xFFFFFFFF and the first stage of a draw looks its map up.
    if (choice.key != key) [[unlikely]] {
        const KyTexturingProperty::Map* map = nullptr;
        // Bits 24-27 choose the list. For 0, bits 20-23 give a slot from 2 to 9, which is map 0 to
        // 7: 0x00300000 is slot 3, map 1. For 1 and 2, the low 16 bits index the decal or shader
        // maps: 0x02000001 is shader map 1. Anything out of range leaves the map null.
        const uint32_t source = (selector >> 24) & 0xF;
        const uint32_t number = selector & 0xFFFF;
        if (source == 0) {
            const uint32_t slot = (selector >> 20) & 0xF;
            if (slot >= 2 && slot <= 9) map = texturing->GetMap(slot - 2);
        } else if (source == 1) {
            if (number < texturing->GetDecalMapCount()) map = texturing->GetDecalMap(number);
        } else if (source == 2) {
            if (number < texturing->GetShaderMapCount()) map = texturing->GetShaderMap(number);
        }
        // The key is stored even when no map was found, so a missing map is not searched for
        // again. The texture and values then remain those of an earlier choice, which is why the
        // map must be tested before they are used.
        choice.key = key;
        choice.map = map;
        if (map != nullptr) {
            choice.texture = map->GetTexture();
            choice.coordinates = map->GetFlags() & 0xFF;
            MapStateValues(map->GetClampMode(), map->GetFilterMode(), choice.values);
        }
    }
    if (choice.map == nullptr) {
        stage.SetTexture(nullptr);
        return;
    }
    KyD3DStageStateGroup* states = stage.GetStateGroup();
    // Direct3D 9 keeps the coordinate set in the low word of this state and the generation mode in
    // the high word, so only the low word is replaced: 0x00020000 with set 1 becomes 0x00020001.
    // The saved flag is passed back so that the state stays in its set.
    if ((selector >> 28) == 1) {
        uint32_t current = 0;
        bool saved = false;
        states->GetStageState(D3DTSS_TEXCOORDINDEX, current, saved);
        states->SetStageState(D3DTSS_TEXCOORDINDEX, (current & 0xFFFF0000u) | choice.coordinates,
                              saved);
    }
    stage.SetTexture(choice.texture);
    FillMapStates(*states, choice.values);
}

int32_t KyBinaryShader::UpdateObjectPipeline(KyShaderCallContext& context) {
    // One look-up of the texturing property for every stage of the draw.
    const auto* texturing = context.m_pkProperties != nullptr
                                ? static_cast<const KyTexturingProperty*>(context.m_pkProperties->GetAt(KyProperty::kTexturing))
                                : nullptr;
    // The choice lives for one draw. Kept longer, it would hand one object's map to another object
    // whose stages have the same selector.
    MapChoice choice;
    for (uint32_t p = 0; p < GetPassCount(); ++p) {
        KyD3DRenderPass* pass = GetPass(p);
        if (pass == nullptr) continue;
        for (uint32_t s = 0; s < pass->GetStagesSet(); ++s) {
            KyD3DTextureStage* stage = pass->GetStage(s);
            if (stage == nullptr) continue;
            // A map type other than 0 names a texture effect and takes precedence over the
            // selector, which then only tells whether the coordinates are set up.
            if (stage->GetShaderMapType() != 0)
                BindEffectStage(context, *stage);
            else
                BindStage(texturing, choice, *stage);
        }
    }
    // The base runs after all stages of all passes have their textures and sampler states, so it
    // works with this object's bindings.
    return KyD3DShader::UpdateObjectPipeline(context);
}

int32_t KyBinaryShader::SetupObjectTransforms(KyShaderCallContext& context) {
    // Looks at the current pass alone, so passes with and without a vertex program can be mixed in
    // one shader. A pass whose program could not be made in Initialize has none here and takes the
    // base's way.
    const KyD3DRenderPass* pass = GetPass(m_uiCurrentPass);
    if (pass != nullptr && pass->GetVertexShader() != nullptr && m_pkRenderer != nullptr) {
        m_pkRenderer->SetModelTransform(context.m_kWorld, false);
        return 0;
    }
    return KyD3DShader::SetupObjectTransforms(context);
}
