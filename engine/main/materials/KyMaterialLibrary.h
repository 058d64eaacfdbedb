// KyMaterialLibrary: a named source of materials. Every library lists itself
// in one process-wide list while it exists; a loader that meets a material
// name the registry does not know asks the libraries in list order, and the
// first that lists the name makes the material (KyMaterial::
// GetOrCreateMaterial). The list changes under the material registry's
// writer lock; libraries are made and destroyed at module start-up and
// shutdown.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterial.h"

class KyShaderDesc;

class KyMaterialLibrary : public KySharedObject {
public:
    // Appends itself to the list.
    explicit KyMaterialLibrary(const KyFixedString& name);
    // Leaves the list (the last entry takes its place).
    ~KyMaterialLibrary() override;

    // A new material of a listed name; null in the base.
    virtual KyPointer<KyMaterial> CreateMaterial(const KyFixedString& name) { return nullptr; }
    // The name of material `index` (0 to count - 1); null in the base.
    virtual const char* GetMaterialName(uint32_t index) { return nullptr; }
    virtual uint32_t GetMaterialCount() { return 0; }
    // The descriptions of the listed materials, one after another (a
    // library whose materials are shaders answers their descriptions);
    // null in the base.
    virtual KyShaderDesc* GetFirstMaterialDesc() { return nullptr; }
    virtual KyShaderDesc* GetNextMaterialDesc() { return nullptr; }

    const KyFixedString& GetName() const { return m_kName; }

    // The first library, in list order, one of whose material names equals
    // `name`; null when none. The caller holds the registry's writer lock.
    static KyMaterialLibrary* FindLibraryListing(const KyFixedString& name);
    // Module shutdown: the list forgets every library still alive.
    static void RemoveAllLibraries();

private:
    KyFixedString m_kName;
};
