// The single-shader material library: the factory's shaders as materials.
#include "engine/main/materials/KySingleShaderMaterialLibrary.h"

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "engine/main/shaders/KyShaderFactory.h"

namespace {

// The library's description count, 0 without a description.
uint32_t DescriptionCount(const KyShaderFactory* factory, KyShaderLibrary* library) {
    const KyShaderLibraryDesc* desc = factory->GetLibraryDesc(library);
    return desc != nullptr ? desc->GetDescriptionCount() : 0;
}

// The index is checked against the count here, so one past the end, like a library without a
// description, gives null.
KyShaderDesc* DescriptionAt(const KyShaderFactory* factory, KyShaderLibrary* library, uint32_t index) {
    const KyShaderLibraryDesc* desc = factory->GetLibraryDesc(library);
    return desc != nullptr && index < desc->GetDescriptionCount() ? desc->GetDescriptionAt(index) : nullptr;
}

}  // namespace

// The second argument has the factory asked for the shader at once, so it is loaded by now; a
// newly made material still starts with the name alone.
KyPointer<KyMaterial> KySingleShaderMaterialLibrary::CreateMaterial(const KyFixedString& name) {
    return KySingleShaderMaterial::Create(name, true);
}

uint32_t KySingleShaderMaterialLibrary::GetMaterialCount() {
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (factory == nullptr) return 0;
    uint32_t total = 0;
    for (KyShaderLibrary* library = factory->GetFirstLibrary(); library != nullptr;
         library = factory->GetNextLibrary())
        total += DescriptionCount(factory, library);
    return total;
}

const char* KySingleShaderMaterialLibrary::GetMaterialName(uint32_t index) {
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (factory == nullptr) return nullptr;
    uint32_t before = 0;
    // Turns the running index into a library and a place in it. With libraries of 3 and 2
    // descriptions, index 4 fails 4 < 3, before becomes 3, then 4 < 5 holds and description 1 of
    // the second library answers.
    for (KyShaderLibrary* library = factory->GetFirstLibrary(); library != nullptr;
         library = factory->GetNextLibrary()) {
        const uint32_t count = DescriptionCount(factory, library);
        if (index < before + count) {
            const KyShaderDesc* desc = DescriptionAt(factory, library, index - before);
            return desc != nullptr ? desc->GetName() : nullptr;
        }
        before += count;
    }
    return nullptr;
}

KyShaderDesc* KySingleShaderMaterialLibrary::GetFirstMaterialDesc() {
    // The cursor is cleared before the factory is looked up, so a failed start leaves
    // GetNextMaterialDesc answering null.
    m_pkCurrentLibrary = nullptr;
    m_uiCurrentIndex = 0;
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (factory == nullptr) return nullptr;
    for (KyShaderLibrary* library = factory->GetFirstLibrary(); library != nullptr;
         library = factory->GetNextLibrary()) {
        m_pkCurrentLibrary = library;
        if (DescriptionCount(factory, library) > 0) return DescriptionAt(factory, library, 0);
    }
    m_pkCurrentLibrary = nullptr;
    return nullptr;
}

KyShaderDesc* KySingleShaderMaterialLibrary::GetNextMaterialDesc() {
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (factory == nullptr || m_pkCurrentLibrary == nullptr) return nullptr;
    // GetNextLibrary takes no position, so the factory holds the place and another walk, such as
    // GetMaterialCount's, moves it. The walk is therefore rewound to the remembered library before
    // stepping on.
    KyShaderLibrary* library = factory->GetFirstLibrary();
    while (library != nullptr && library != m_pkCurrentLibrary) library = factory->GetNextLibrary();
    ++m_uiCurrentIndex;
    // Steps over libraries that are used up or empty, taking the next from description 0. With
    // none left the cursor becomes null and later calls answer null too.
    while (library != nullptr && m_uiCurrentIndex >= DescriptionCount(factory, library)) {
        library = factory->GetNextLibrary();
        m_uiCurrentIndex = 0;
    }
    m_pkCurrentLibrary = library;
    return library != nullptr ? DescriptionAt(factory, library, m_uiCurrentIndex) : nullptr;
}
