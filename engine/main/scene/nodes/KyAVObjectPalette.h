// Object palettes: find placed objects by name. The default palette keeps a
// map (names copied, objects not counted) and, on a miss, asks its scene
// and remembers what it found.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KyObject.h"

class KyAVObject;

class KyAVObjectPalette : public KyObject {
    KY_DECLARE_RTTI
public:
    virtual KyAVObject* GetAVObject(const char* name) = 0;
    // Null removes the name.
    virtual void SetAVObject(const char* name, KyAVObject* object) = 0;
};

class KyDefaultAVObjectPalette : public KyAVObjectPalette {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyDefaultAVObjectPalette)
    explicit KyDefaultAVObjectPalette(KyAVObject* scene = nullptr);
    ~KyDefaultAVObjectPalette() override;

    KyAVObject* GetAVObject(const char* name) override;
    void SetAVObject(const char* name, KyAVObject* object) override;
    uint32_t GetCount() const { return m_kMap.GetCount(); }
    // Visits each (name, object) entry, in no particular order.
    template <typename F>
    void ForEach(F&& visit) const {
        m_kMap.ForEach(visit);
    }

    // Not counted: the scene outlives its palette.
    KyAVObject* GetScene() const { return m_pkScene; }
    void SetScene(KyAVObject* scene) { m_pkScene = scene; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    void RemoveAll();

    // Keys are the map's own copies.
    KyTHashMap<const char*, KyAVObject*, KyStringHashTraits> m_kMap{37};
    KyAVObject* m_pkScene = nullptr;
    // Between loading and linking: the names read, in file order.
    char** m_ppcLoadedNames = nullptr;
    uint32_t m_uiLoadedCount = 0;
};
