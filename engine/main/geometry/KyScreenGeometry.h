// Screen-space geometry of older files: KyScreenGeometry with its data, a
// list of screen elements (2-D vertices, colours, texture coordinates).
// Elements come from one process-wide pool that the scene-graph library
// creates at start-up and destroys at shutdown: blocks of 8, 16, 32 ...
// elements, never freed before shutdown.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/geometry/KyTriShape.h"

class KyScreenGeometry : public KyTriShape {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyScreenGeometry)
public:
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyScreenGeometryData : public KyTriShapeData {
    KY_DECLARE_RTTI
public:
    struct ScreenElement {
        virtual ~ScreenElement() = default;
        uint16_t m_usVertices = 0;
        uint16_t m_usTextureSets = 0;
        KyPoint2* m_pkVertices = nullptr;   // tov::Malloc
        KyColorA* m_pkColors = nullptr;     // tov::Malloc
        KyPoint2* m_pkTextures = nullptr;   // sets one after another, tov::Malloc
        void FreeArrays();
    };

    KyScreenGeometryData() = default;
    ~KyScreenGeometryData() override;
    // Shared between clones.
    KyObject* CreateClone(KyCloneContext& context) override { return this; }

    bool GetPixelAccurate() const { return m_bPixelAccurate; }
    // Slots in use (an empty slot counts) and the elements held.
    uint32_t GetElementSlots() const { return static_cast<uint32_t>(m_elements.size()); }
    uint32_t GetElementCount() const;
    const ScreenElement* GetElement(uint32_t slot) const { return slot < m_elements.size() ? m_elements[slot] : nullptr; }
    // A pooled element of copies of the arrays (null: none) at the end.
    bool AddElement(uint16_t vertices, const KyPoint2* points, const KyColorA* colors, uint16_t sets,
                    const KyPoint2* textures);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // ---- The element pool (main thread: module start-up and shutdown).
    static void CreateElementPool();
    // Frees every block; refused (false) while elements are out.
    static bool DestroyElementPool();
    // Null when the pool does not exist or memory is out.
    static ScreenElement* TakeElement();
    static void GiveBackElement(ScreenElement* element);
    // The size of each block allocated, in order.
    static std::vector<uint32_t> GetElementPoolBlocks();

private:
    void ReleaseElements();

    bool m_bPixelAccurate = false;
    // Null slots are empty.
    std::vector<ScreenElement*, tov::StdAllocator<ScreenElement*>> m_elements;
};
