// TQEffectMaterialLibrary: the materials the effects name that are not the
// game's six (those are TQMaterialLibrary's). It makes the trails'
// "TQTrailEffect" (a colorize material of that name) and keeps stand-ins
// for the shader materials "TQFretLine" and "LEDEffect" (standard
// materials: vertex colour times the base map) until a shader library
// serves them. It lists itself beside the game library, so the engine's
// look-up by name finds all of them. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialLibrary.h"

class TQEffectMaterialLibrary : public KyMaterialLibrary {
public:
    static constexpr const char* kTrailMaterial = "TQTrailEffect";
    static constexpr const char* kFretLineMaterial = "TQFretLine";
    static constexpr const char* kLEDMaterial = "LEDEffect";

    TQEffectMaterialLibrary();
    ~TQEffectMaterialLibrary() override;

    KyPointer<KyMaterial> CreateMaterial(const KyFixedString& name) override;
    const char* GetMaterialName(uint32_t index) override;
    uint32_t GetMaterialCount() override;

    // The registered material of the name, made by this library when it
    // lists the name; null otherwise.
    KyPointer<KyMaterial> GetMaterial(const char* name);

    // The library of the process, made on first use (with the game
    // library beside it); null after Release.
    static TQEffectMaterialLibrary* Get();
    static void Release();

private:
    // The stand-ins live as long as the library, so the single-shader
    // look-up of their names finds them registered.
    KyPointer<KyMaterial> m_fretLine;
    KyPointer<KyMaterial> m_led;
};
