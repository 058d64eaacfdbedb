// TQMaterialLibrary: the game's material library. It answers exactly six
// names: "AlphaMaskMaterial" and "CrowdMaterial" (a new material on every
// request: each object owns its own), "TQGlowMaterial", "TQColorizeMaterial",
// "TQBackGrdBoardMaterial" and "TQAlphaTestFadeMaterial" (made once and
// kept). Each name has a description for tools that list the library. One
// library a process: the "TQMaterial" module makes it at start-up, every
// other user on first use through Get. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/main/materials/KyMaterialLibrary.h"
#include "engine/main/shaders/KyShaderDesc.h"

class TQMaterialLibrary : public KyMaterialLibrary {
public:
    static constexpr uint32_t kMaterialCount = 6;

    TQMaterialLibrary();
    ~TQMaterialLibrary() override;

    KyPointer<KyMaterial> CreateMaterial(const KyFixedString& name) override;
    const char* GetMaterialName(uint32_t index) override;
    uint32_t GetMaterialCount() override { return kMaterialCount; }
    // Description 0, restarting the walk; then 1 to 5, then null.
    KyShaderDesc* GetFirstMaterialDesc() override;
    KyShaderDesc* GetNextMaterialDesc() override;

    // The material of a listed name as the engine's look-up finds it (the
    // registry first, then the libraries); null for another name.
    KyPointer<KyMaterial> GetMaterial(const char* name);

    // The library of the process, made on first use; null after Release.
    static TQMaterialLibrary* Get();
    static void Release();

private:
    std::map<std::string, KyPointer<KyMaterial>> m_kCache;
    KyPointer<KyShaderDesc> m_aspDescriptions[kMaterialCount];
    uint32_t m_uiNextDescription = kMaterialCount;
};
