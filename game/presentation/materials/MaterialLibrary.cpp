// The game's material library and its engine module.
#include "game/presentation/materials/MaterialLibrary.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "game/presentation/effects/ColorizeMaterial.h"
#include "game/presentation/materials/GameMaterials.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Serves the game's six materials by name from one table: the table gives the names, their order
// and the descriptions, while CreateMaterial maps a name to a class. The constructor builds the
// descriptions from the table, and GetFirstMaterialDesc and GetNextMaterialDesc walk them with one
// shared cursor. Get and Release work on a single process-wide slot, which the engine module fills
// at start-up and empties at shutdown. GetMaterial checks the table, then goes through the
// engine's look-up instead of calling CreateMaterial itself.
struct Description {
    const char* name;
    const char* text;
    bool textureList;   // the standard texture attributes
    bool alphaMask;     // and the alpha mask after them
};

constexpr const char* kProjectedText =
    "Material that adds the capability of additive projected light maps, instead of the default standard "
    "material behavior.";

// The index here is the one GetMaterialName and the description walk use. A new entry needs
// kMaterialCount raised and a branch in CreateMaterial; a count above the number of entries would
// leave null names, which GetMaterial hands to strcmp.
const Description kDescriptions[TQMaterialLibrary::kMaterialCount] = {
    {AlphaMaskMaterial::kName, "Alpha mask effect for the guitar.", true, true},
    {CrowdMaterial::kName, "Crowd shader.", true, false},
    {TQGlowMaterial::kName, kProjectedText, false, false},
    {TQColorizeMaterial::kMaterialName, kProjectedText, false, false},
    {TQBackGroundBoardMaterial::kName, kProjectedText, false, false},
    {TQAlphaTestFadeMaterial::kName, kProjectedText, false, false},
};

// False when memory runs out or the description refuses the attribute.
bool AddTexture(KyShaderDesc& description, const char* name, const char* map, uint32_t index) {
    KyPointer<KyShaderAttributeDesc> attribute = new (std::nothrow) KyShaderAttributeDesc();
    if (!attribute) return false;
    attribute->SetName(name);
    attribute->SetHidden(true);
    attribute->SetValueTexture(index, map);
    return description.AddDescription(attribute);
}

// Gives null as soon as one attribute fails, so a partly filled description is never listed.
KyPointer<KyShaderDesc> MakeDescription(const Description& entry) {
    KyPointer<KyShaderDesc> description = new (std::nothrow) KyShaderDesc();
    if (!description) return nullptr;
    description->SetName(entry.name);
    description->SetDescription(entry.text);
    description->SetSoftwareVPAcceptable(true);
    description->SetBonesPerPartition(30);
    if (entry.textureList) {
        description->SetBinormalTangentMethod(0x3000);
        description->SetBinormalTangentUVSource(0xFFFF);
        static const char* const kMaps[][2] = {{"BaseMap", "base"},   {"DarkMap", "dark"},
                                               {"DetailMap", "detail"}, {"GlossMap", "gloss"},
                                               {"GlowMap", "glow"},   {"BumpMap", "bump"},
                                               {"NormalMap", "normal"}, {"ParallaxMap", "parallax"}};
        for (const auto& map : kMaps)
            if (!AddTexture(*description, map[0], map[1], 0)) return nullptr;
        // The three decals share the map name "decal" and differ by index: DecalMap0 has index 0,
        // DecalMap2 index 2.
        for (uint32_t decal = 0; decal < 3; ++decal) {
            char name[16];
            std::snprintf(name, sizeof(name), "DecalMap%u", decal);
            if (!AddTexture(*description, name, "decal", decal)) return nullptr;
        }
    }
    if (entry.alphaMask && !AddTexture(*description, "AlphaMask", nullptr, 0)) return nullptr;
    return description;
}

// A function-local static is built on the first call, so the slot is ready whoever asks first.
KyPointer<TQMaterialLibrary>& Instance() {
    static KyPointer<TQMaterialLibrary> library;
    return library;
}

// The engine module: the library exists from the engine's start-up to its
// end, after the mesh and stream libraries it draws with.
void ModuleInit() { TQMaterialLibrary::Get(); }
void ModuleShutdown() { TQMaterialLibrary::Release(); }
uint32_t s_registrations = 0;
const tov::LibraryRegistration s_module(s_registrations, "TQMaterial", &ModuleInit, &ModuleShutdown, nullptr,
                                        nullptr, "KyMesh KySluiceway KyMain");

}  // namespace

// A description that could not be made stays null in its slot; CreateMaterial does not depend on
// it.
TQMaterialLibrary::TQMaterialLibrary() : KyMaterialLibrary(KyFixedString("TQMaterialLibrary")) {
    for (uint32_t i = 0; i < kMaterialCount; ++i) m_aspDescriptions[i] = MakeDescription(kDescriptions[i]);
}

TQMaterialLibrary::~TQMaterialLibrary() {
    for (KyPointer<KyShaderDesc>& description : m_aspDescriptions) description = nullptr;
    m_kCache.clear();
}

KyPointer<KyMaterial> TQMaterialLibrary::CreateMaterial(const KyFixedString& name) {
    if (!name.Exists()) return nullptr;
    const char* text = name.GetText();
    // Every alpha-mask and crowd object gets a material of its own.
    if (std::strcmp(text, AlphaMaskMaterial::kName) == 0)
        return KyPointer<KyMaterial>(new (std::nothrow) AlphaMaskMaterial());
    if (std::strcmp(text, CrowdMaterial::kName) == 0)
        return KyPointer<KyMaterial>(new (std::nothrow) CrowdMaterial());
    // The map holds a counted pointer, so a shared material lives at least as long as the library,
    // even with no object using it.
    auto cached = m_kCache.find(text);
    if (cached != m_kCache.end()) return cached->second;
    KyPointer<KyMaterial> made;
    if (std::strcmp(text, TQGlowMaterial::kName) == 0) {
        made = new (std::nothrow) TQGlowMaterial();
    } else if (std::strcmp(text, TQColorizeMaterial::kMaterialName) == 0) {
        made = new (std::nothrow) TQColorizeMaterial();
    } else if (std::strcmp(text, TQBackGroundBoardMaterial::kName) == 0) {
        made = new (std::nothrow) TQBackGroundBoardMaterial();
    } else if (std::strcmp(text, TQAlphaTestFadeMaterial::kName) == 0) {
        made = new (std::nothrow) TQAlphaTestFadeMaterial();
    }
    // Null is not cached: after a failed allocation the next request tries again.
    if (made) m_kCache.emplace(text, made);
    return made;
}

const char* TQMaterialLibrary::GetMaterialName(uint32_t index) {
    return index < kMaterialCount ? kDescriptions[index].name : nullptr;
}

KyShaderDesc* TQMaterialLibrary::GetFirstMaterialDesc() {
    m_uiNextDescription = 1;
    return m_aspDescriptions[0];
}

// The cursor starts at kMaterialCount, so a call before GetFirstMaterialDesc gives null. It
// belongs to the library, so two walks at once would disturb each other.
KyShaderDesc* TQMaterialLibrary::GetNextMaterialDesc() {
    if (m_uiNextDescription >= kMaterialCount) return nullptr;
    return m_aspDescriptions[m_uiNextDescription++];
}

// The name must not be null, since it goes straight to strcmp.
KyPointer<KyMaterial> TQMaterialLibrary::GetMaterial(const char* name) {
    bool listed = false;
    for (const Description& entry : kDescriptions) listed = listed || std::strcmp(entry.name, name) == 0;
    if (!listed) return nullptr;
    return KyMaterial::GetOrCreateMaterial(KyFixedString(name));
}

// A failed allocation leaves the slot empty and the next call tries again. A call after Release
// likewise makes a new library, with an empty cache.
TQMaterialLibrary* TQMaterialLibrary::Get() {
    KyPointer<TQMaterialLibrary>& library = Instance();
    if (!library) library = new (std::nothrow) TQMaterialLibrary();
    return library;
}

void TQMaterialLibrary::Release() { Instance() = nullptr; }
