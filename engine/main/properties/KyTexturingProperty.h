// KyTexturingProperty: the textures of a subtree, in slots by role: 0 base,
// 1 dark, 2 detail, 3 gloss, 4 glow, 5 bump (a BumpMap), 6 normal, 7
// parallax (a ParallaxMap), 8 and up decals (decal n at 8 + n); and,
// apart, the maps of shaders. A map holds a texture (counted), its sampler
// flags (coordinate set, filter, clamp), a maximum anisotropy and an
// optional texture transform. The property owns its maps and their
// transforms.
//
// Flags: bit 0 set while a map other than the base map is present, bits 1-3
// the apply mode (the renderer's to read), bits 4-11 the number of decals.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyProperty.h"

// Places a texture on a surface: translation, rotation (radians) and scale
// about a centre, cached as a 3 x 3 matrix of texture coordinates. Setting
// a value marks the matrix dirty; its users recompute it (UpdateMatrix).
class KyTextureTransform {
public:
    // How the values compose (the conventions of different modelling tools);
    // any other method leaves the matrix as it is.
    enum Method : uint32_t { kRotateAboutCenter = 0, kScaleAfterMirror = 1, kFlipV = 2 };

    KyTextureTransform() = default;
    // The matrix is computed at once.
    KyTextureTransform(const float translate[2], float rotate, const float scale[2], const float center[2],
                       uint32_t method);

    const float* GetTranslate() const { return m_afTranslate; }
    void SetTranslate(float u, float v);
    float GetRotate() const { return m_fRotate; }
    void SetRotate(float radians);
    const float* GetScale() const { return m_afScale; }
    // Marks the matrix dirty only when a value changes; never clears it.
    void SetScale(float u, float v);
    const float* GetCenter() const { return m_afCenter; }
    void SetCenter(float u, float v);
    uint32_t GetMethod() const { return m_uiMethod; }
    void SetMethod(uint32_t method);
    bool IsMatrixDirty() const { return m_bMatrixDirty; }
    // Recomputes the matrix from the values (method permitting) and clears
    // the dirty flag.
    void UpdateMatrix();
    // Row-major; rows apply to (u, v, 1).
    const float (&GetMatrix() const)[3][3] { return m_afMatrix; }

    // Reading marks the matrix dirty.
    void Load(KyStream& stream);
    void Save(KyStream& stream) const;
    // The values, never the matrix.
    bool operator==(const KyTextureTransform& other) const;

private:
    float m_afTranslate[2] = {0.0f, 0.0f};
    float m_fRotate = 0.0f;
    float m_afScale[2] = {1.0f, 1.0f};
    float m_afCenter[2] = {0.5f, 0.5f};
    bool m_bMatrixDirty = true;
    float m_afMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    uint32_t m_uiMethod = kFlipV;
};

class KyTexturingProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTexturingProperty)
    enum Slot : uint32_t {
        kBase = 0, kDark = 1, kDetail = 2, kGloss = 3, kGlow = 4, kBump = 5, kNormal = 6, kParallax = 7,
        kFirstDecal = 8
    };
    enum FilterMode : uint32_t {
        kFilterNearest = 0, kFilterBilerp = 1, kFilterTrilerp = 2, kFilterNearestMipNearest = 3,
        kFilterNearestMipLerp = 4, kFilterBilerpMipNearest = 5, kFilterAnisotropic = 6
    };
    enum ClampMode : uint32_t { kClampSClampT = 0, kClampSWrapT = 1, kWrapSClampT = 2, kWrapSWrapT = 3 };
    // Their names in debug listings.
    static const char* const kFilterModeNames[7];
    static const char* const kClampModeNames[4];
    static constexpr uint32_t kDefaultApplyMode = 2;
    static constexpr uint32_t kMaxDecals = 255;

    // One map. Plain values owned by the property; the class code says
    // which of the classes below a map is.
    class Map {
    public:
        static constexpr uint16_t kDefaultFlags = 0x3100;
        Map() = default;
        Map(KyTexture* texture, uint32_t textureCoordinates, ClampMode clamp, FilterMode filter,
            KyTextureTransform* transform = nullptr);
        virtual ~Map();
        Map(const Map&) = delete;
        Map& operator=(const Map&) = delete;

        // 0 plain, 1 bump, 2 parallax, 3 shader map.
        virtual uint32_t ClassCode() const { return 0; }
        // A new map of the same class and values: the texture shared, the
        // transform copied with its matrix computed. Null when out of memory.
        virtual Map* Clone() const;
        // Reads the record; the texture comes back when the property links.
        virtual bool Load(KyStream& stream);
        virtual void Save(KyStream& stream) const;
        virtual bool IsEqual(const Map& other) const;

        KyTexture* GetTexture() const { return m_spTexture; }
        void SetTexture(KyTexture* texture) { m_spTexture = texture; }
        uint16_t GetFlags() const { return m_uFlags; }
        void SetFlags(uint16_t flags) { m_uFlags = flags; }
        uint32_t GetTextureIndex() const { return m_uFlags & 0x00FFu; }
        void SetTextureIndex(uint32_t index);
        FilterMode GetFilterMode() const { return static_cast<FilterMode>((m_uFlags >> 8) & 0xFu); }
        void SetFilterMode(FilterMode mode);
        ClampMode GetClampMode() const { return static_cast<ClampMode>((m_uFlags >> 12) & 0x3u); }
        void SetClampMode(ClampMode mode);
        uint16_t GetMaxAnisotropy() const { return m_uMaxAnisotropy; }
        void SetMaxAnisotropy(uint16_t anisotropy) { m_uMaxAnisotropy = anisotropy; }
        KyTextureTransform* GetTextureTransform() const { return m_pkTransform; }
        // The map owns the transform; the old one is deleted.
        void SetTextureTransform(KyTextureTransform* transform);

    protected:
        // The values every map shares, into a new map of the subclass.
        bool CopyInto(Map& clone) const;

    private:
        uint16_t m_uFlags = kDefaultFlags;
        uint16_t m_uMaxAnisotropy = 1;
        KyPointer<KyTexture> m_spTexture;
        KyTextureTransform* m_pkTransform = nullptr;
    };

    class BumpMap : public Map {
    public:
        using Map::Map;
        uint32_t ClassCode() const override { return 1; }
        Map* Clone() const override;
        bool Load(KyStream& stream) override;
        void Save(KyStream& stream) const override;
        bool IsEqual(const Map& other) const override;
        float GetLumaScale() const { return m_fLumaScale; }
        void SetLumaScale(float scale) { m_fLumaScale = scale; }
        float GetLumaOffset() const { return m_fLumaOffset; }
        void SetLumaOffset(float offset) { m_fLumaOffset = offset; }
        // [00, 01, 10, 11].
        const float* GetBumpMat() const { return m_afBumpMat; }
        void SetBumpMat(float m00, float m01, float m10, float m11);

    private:
        float m_fLumaScale = 1.0f;
        float m_fLumaOffset = 0.0f;
        float m_afBumpMat[4] = {0.5f, 0.0f, 0.0f, 0.5f};
    };

    class ParallaxMap : public Map {
    public:
        using Map::Map;
        uint32_t ClassCode() const override { return 2; }
        Map* Clone() const override;
        bool Load(KyStream& stream) override;
        void Save(KyStream& stream) const override;
        bool IsEqual(const Map& other) const override;
        float GetOffset() const { return m_fOffset; }
        void SetOffset(float offset) { m_fOffset = offset; }

    private:
        float m_fOffset = 0.5f;
    };

    class ShaderMap : public Map {
    public:
        ShaderMap() = default;
        ShaderMap(KyTexture* texture, uint32_t textureCoordinates, ClampMode clamp, FilterMode filter,
                  uint32_t id, KyTextureTransform* transform = nullptr)
            : Map(texture, textureCoordinates, clamp, filter, transform), m_uiID(id) {}
        uint32_t ClassCode() const override { return 3; }
        Map* Clone() const override;
        bool Load(KyStream& stream) override;
        void Save(KyStream& stream) const override;
        bool IsEqual(const Map& other) const override;
        uint32_t GetID() const { return m_uiID; }
        void SetID(uint32_t id) { m_uiID = id; }

    private:
        uint32_t m_uiID = 0;
    };

    // Nine empty slots, apply mode 2.
    KyTexturingProperty();
    ~KyTexturingProperty() override;
    int32_t Type() const override { return kTexturing; }

    uint16_t GetFlags() const { return m_uFlags; }
    uint32_t GetApplyMode() const { return (m_uFlags >> 1) & 0x7u; }
    void SetApplyMode(uint32_t mode);
    bool GetMultiTexture() const { return (m_uFlags & 1) != 0; }
    uint32_t GetDecalMapCount() const { return (m_uFlags >> 4) & 0xFFu; }

    // ---- Maps by slot. The used size covers the highest slot in use.
    uint32_t GetMapCount() const { return m_kMaps.GetSize(); }
    Map* GetMap(uint32_t slot) const { return m_kMaps.GetAt(slot); }
    Map* GetBaseMap() const { return GetMap(kBase); }
    BumpMap* GetBumpMap() const { return static_cast<BumpMap*>(GetMap(kBump)); }
    ParallaxMap* GetParallaxMap() const { return static_cast<ParallaxMap*>(GetMap(kParallax)); }
    Map* GetDecalMap(uint32_t decal) const { return GetMap(kFirstDecal + decal); }
    // Stores a map the property then owns, deleting the one it replaces.
    // False (nothing changes) for a map of the wrong class for the slot (a
    // BumpMap at 5, a ParallaxMap at 7, a plain map or one of those two
    // elsewhere) or when no room can be had. Decal slots keep the count.
    bool SetMap(uint32_t slot, Map* map);
    bool SetDecalMap(uint32_t decal, Map* map) { return SetMap(kFirstDecal + decal, map); }
    // Makes the base map (default flags) when there is none.
    void SetBaseTexture(KyTexture* texture);
    // The base map takes the transform (made first, with default flags and
    // no texture, when there is none). False when no map can be had; the
    // transform is then deleted, as the map would have owned it.
    bool SetBaseTextureTransform(KyTextureTransform* transform);

    uint32_t GetShaderMapCount() const { return m_pkShaderMaps != nullptr ? m_pkShaderMaps->GetSize() : 0; }
    ShaderMap* GetShaderMap(uint32_t index) const {
        return m_pkShaderMaps != nullptr ? m_pkShaderMaps->GetAt(index) : nullptr;
    }
    // Within the used size the old map is deleted; past it a non-null map
    // extends the array and null changes nothing. False when no room can be
    // had.
    bool SetShaderMap(uint32_t index, ShaderMap* map);

    // The twelve interned map names ("Base" ... "HorFade"), made with the
    // default instance at start-up.
    static const KyFixedString& GetMapNameFromID(uint32_t id);
    // Case-blind; false for a name outside the table.
    static bool GetMapIDFromName(const char* name, uint32_t& id);
    static void CreateMapNames();
    static void ReleaseMapNames();

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Bit 0 from the maps present above the base.
    void UpdateMultiTexture();
    void SetDecalCount(uint32_t count);
    // The class a slot holds.
    static uint32_t SlotClassCode(uint32_t slot) { return slot == kBump ? 1 : slot == kParallax ? 2 : 0; }
    static Map* MakeMap(uint32_t classCode);
    // Old files (before their normal and parallax slots): the maps at 6 and
    // 7 become the first decals, the decals there move up.
    void MoveOldDecals();
    void DeleteMaps();

    uint16_t m_uFlags = kDefaultApplyMode << 1;
    KyTArray<Map*> m_kMaps{9, 1};
    KyTArray<ShaderMap*>* m_pkShaderMaps = nullptr;
    // Between loading and linking: whether the file's slots 6 and 7 are
    // decals.
    bool m_bOldDecalSlots = false;
};
