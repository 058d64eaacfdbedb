// KySingleShaderMaterialLibrary: the material library that offers every
// shader the shader factory's libraries describe as a material of the same
// name, made as a KySingleShaderMaterial that draws with exactly that
// shader. The main engine module makes the one instance at start-up. Its
// answers walk the factory's libraries in the factory's order, skipping
// those without a description. Main thread; valid only while a shader
// factory exists (without one every answer is 0 or null).
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialLibrary.h"

class KyShaderDesc;
class KyShaderLibrary;

class KySingleShaderMaterialLibrary : public KyMaterialLibrary {
public:
    explicit KySingleShaderMaterialLibrary(const KyFixedString& name) : KyMaterialLibrary(name) {}

    // The material registered under the name, else a new single-shader
    // material for the shader of that name.
    KyPointer<KyMaterial> CreateMaterial(const KyFixedString& name) override;
    // Shader description `index` counted over all described libraries;
    // null past the total.
    const char* GetMaterialName(uint32_t index) override;
    uint32_t GetMaterialCount() override;
    // Description 0 of the first library with a non-empty description.
    KyShaderDesc* GetFirstMaterialDesc() override;
    // The description after the cursor, moving on to later libraries; null
    // once they are exhausted. Meaningful after GetFirstMaterialDesc found
    // one, while the factory's list of libraries stays as it was.
    KyShaderDesc* GetNextMaterialDesc() override;

private:
    KyShaderLibrary* m_pkCurrentLibrary = nullptr;  // the cursor, found again by identity
    uint32_t m_uiCurrentIndex = 0;
};
