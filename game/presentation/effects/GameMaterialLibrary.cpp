// The game's material library.
#include "game/presentation/effects/GameMaterialLibrary.h"

#include <cstring>

#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "game/presentation/effects/ColorizeMaterial.h"

namespace {

const char* const kNames[] = {TQColorizeMaterial::kMaterialName, TQMaterialLibrary::kTrailMaterial,
                              TQMaterialLibrary::kFretLineMaterial, TQMaterialLibrary::kLEDMaterial};

KyPointer<TQMaterialLibrary>& Instance() {
    static KyPointer<TQMaterialLibrary> library;
    return library;
}

KyPointer<KyMaterial> StandIn(const char* name) {
    return KyPointer<KyMaterial>(new KyStandardMaterial(
        KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary(), KyFixedString(name), 28, 0, 35, true));
}

}  // namespace

TQMaterialLibrary::TQMaterialLibrary() : KyMaterialLibrary(KyFixedString("TQMaterialLibrary")) {
    // Made once here; CreateMaterial returns these same objects at every request, unlike the
    // colorize materials, which are new each time.
    m_fretLine = StandIn(kFretLineMaterial);
    m_led = StandIn(kLEDMaterial);
}

TQMaterialLibrary::~TQMaterialLibrary() = default;

KyPointer<KyMaterial> TQMaterialLibrary::CreateMaterial(const KyFixedString& name) {
    if (!name.Exists()) return nullptr;
    // Either name builds the same class, and the name asked for is passed on so the two stay
    // distinct.
    if (std::strcmp(name.GetText(), TQColorizeMaterial::kMaterialName) == 0 ||
        std::strcmp(name.GetText(), kTrailMaterial) == 0)
        return KyPointer<KyMaterial>(new TQColorizeMaterial(name));
    if (std::strcmp(name.GetText(), kFretLineMaterial) == 0) return m_fretLine;
    if (std::strcmp(name.GetText(), kLEDMaterial) == 0) return m_led;
    return nullptr;
}

const char* TQMaterialLibrary::GetMaterialName(uint32_t index) {
    return index < GetMaterialCount() ? kNames[index] : nullptr;
}

uint32_t TQMaterialLibrary::GetMaterialCount() {
    return static_cast<uint32_t>(sizeof(kNames) / sizeof(kNames[0]));
}

KyPointer<KyMaterial> TQMaterialLibrary::GetMaterial(const char* name) {
    // The name goes straight to the engine's look-up without being checked against the table.
    return KyMaterial::GetOrCreateMaterial(KyFixedString(name));
}

TQMaterialLibrary* TQMaterialLibrary::Get() {
    KyPointer<TQMaterialLibrary>& library = Instance();
    if (!library) library = new TQMaterialLibrary();
    return library;
}

void TQMaterialLibrary::Release() {
    Instance() = nullptr;
}
