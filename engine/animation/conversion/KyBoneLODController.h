// KyBoneLODController: the older files' bone levels of detail (20.3.0.9 and
// older), kept as far as loading needs: per level the bones it updates and
// the shapes it shows with their skins. After such a file loads,
// ConvertAll turns each one into a KySkinningLODController over the meshes
// the shapes become. Main thread (the loading thread, inside the load).
#pragma once

#include <vector>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/geometry/KyGeometry.h"
#include "engine/main/geometry/KySkinInstance.h"
#include "engine/main/scene/KyNode.h"

class KyStream;

class KyBoneLODController : public KyTimeController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBoneLODController)
public:
    // The newest files that hold this class.
    static constexpr uint32_t kLastVersion = 0x14030009;  // 20.3.0.9

    // A shape a level shows, with the skin it then wears.
    struct SkinPair {
        KyPointer<KyGeometry> m_spShape;
        KyPointer<KySkinInstance> m_spSkinInstance;
    };

    KyBoneLODController() = default;
    ~KyBoneLODController() override = default;

    int32_t GetLOD() const { return m_iLOD; }
    uint32_t GetNumberOfLODs() const { return m_uiNumLODs; }
    // Shows the level's shapes (and hides the rest) and updates the bones
    // of it and of every coarser level; −1 hides every shape. False (and
    // nothing changes) without levels, for the current level, and for any
    // other level outside [0, count).
    bool SetLOD(int32_t level);

    // Level building (files and tests).
    void SetLevels(uint32_t count);
    void AddBone(uint32_t level, KyAVObject* bone);
    void AddSkinPair(uint32_t level, KyGeometry* shape, KySkinInstance* skin);
    void AddShape(KyGeometry* shape);
    uint32_t GetBoneLevelCount() const { return static_cast<uint32_t>(m_kBoneLevels.size()); }

    // The stream's post-load function: every bone-LOD controller of the
    // file's graphs becomes a KySkinningLODController (files of 20.3.0.9
    // and older).
    static void ConvertAll(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);
    static void ConvertAll(uint32_t fileVersion, std::vector<KyPointer<KyObject>>& topObjects);

    void Update(float) override {}
    bool CheckTargetType(KyObjectNET* target) const override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // Converts this controller of the node (and takes it off the chain).
    void ConvertOne(KyNode* node, std::vector<KyPointer<KyObject>>& topObjects);

private:

    int32_t m_iLOD = -1;
    uint32_t m_uiNumLODs = 0;
    std::vector<std::vector<KyPointer<KyAVObject>>> m_kBoneLevels;
    std::vector<std::vector<SkinPair>> m_kSkinLevels;
    std::vector<KyPointer<KyGeometry>> m_kShapes;
};
