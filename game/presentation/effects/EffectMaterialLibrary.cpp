// The effects' material library.
#include "game/presentation/effects/EffectMaterialLibrary.h"

#include <cstring>

#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "game/presentation/effects/ColorizeMaterial.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "tov/System/StaticDataManager.h"

namespace {

const char* const kNames[] = {TQEffectMaterialLibrary::kTrailMaterial, TQEffectMaterialLibrary::kFretLineMaterial,
                              TQEffectMaterialLibrary::kLEDMaterial};

// A function-local static is built at its first use, so the order in which file-level objects are
// initialised does not matter to it.
KyPointer<TQEffectMaterialLibrary>& Instance() {
    static KyPointer<TQEffectMaterialLibrary> library;
    return library;
}

// The engine module: made on first use, the library ends with the engine,
// before the game library it sits beside and the memory it lives in.
void EffectModuleShutdown() { Instance() = nullptr; }
uint32_t s_effectRegistrations = 0;
const tov::LibraryRegistration s_effectModule(s_effectRegistrations, "TQEffectMaterial", nullptr,
                                              &EffectModuleShutdown, nullptr,
                                              nullptr, "TQMaterial KyMesh KySluiceway KyMain");

KyPointer<KyMaterial> StandIn(const char* name) {
    return KyPointer<KyMaterial>(new KyStandardMaterial(
        KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary(), KyFixedString(name), 28, 0, 35, true));
}

}  // namespace

TQEffectMaterialLibrary::TQEffectMaterialLibrary() : KyMaterialLibrary(KyFixedString("TQEffectMaterialLibrary")) {
    m_fretLine = StandIn(kFretLineMaterial);
    m_led = StandIn(kLEDMaterial);
}

TQEffectMaterialLibrary::~TQEffectMaterialLibrary() = default;

KyPointer<KyMaterial> TQEffectMaterialLibrary::CreateMaterial(const KyFixedString& name) {
    // Tested before the text goes to strcmp, which must not be given a null string.
    if (!name.Exists()) return nullptr;
    // The requested name is passed on; without it the material would take the class's default
    // name, TQColorizeMaterial.
    if (std::strcmp(name.GetText(), kTrailMaterial) == 0) return KyPointer<KyMaterial>(new TQColorizeMaterial(name));
    if (std::strcmp(name.GetText(), kFretLineMaterial) == 0) return m_fretLine;
    if (std::strcmp(name.GetText(), kLEDMaterial) == 0) return m_led;
    return nullptr;
}

const char* TQEffectMaterialLibrary::GetMaterialName(uint32_t index) {
    return index < GetMaterialCount() ? kNames[index] : nullptr;
}

uint32_t TQEffectMaterialLibrary::GetMaterialCount() {
    return static_cast<uint32_t>(sizeof(kNames) / sizeof(kNames[0]));
}

KyPointer<KyMaterial> TQEffectMaterialLibrary::GetMaterial(const char* name) {
    // The list is a filter: "TQColorizeMaterial" gives null here, though the game library beside
    // this one may know it. The name must not be null.
    for (const char* listed : kNames)
        if (std::strcmp(listed, name) == 0) return KyMaterial::GetOrCreateMaterial(KyFixedString(name));
    return nullptr;
}

TQEffectMaterialLibrary* TQEffectMaterialLibrary::Get() {
    // The effects draw with the game's materials too ("TQColorizeMaterial"
    // and the rest): both libraries are listed together.
    TQMaterialLibrary::Get();
    KyPointer<TQEffectMaterialLibrary>& library = Instance();
    if (!library) library = new TQEffectMaterialLibrary();
    return library;
}

void TQEffectMaterialLibrary::Release() {
    // The reverse of the order in Get. Pointers obtained from Get must not be used after this
    // unless their holder keeps a reference.
    Instance() = nullptr;
    TQMaterialLibrary::Release();
}
