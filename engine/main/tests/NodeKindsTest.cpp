// Switch, LOD, sort-adjust, BSP and billboard nodes as the frustum culler
// meets them, screen-size levels, and object palettes.
#include <string>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/scene/nodes/KyBSPNode.h"
#include "engine/main/scene/nodes/KyBillboardNode.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/scene/nodes/KySortAdjustNode.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

using Names = std::vector<std::string>;

class NodeKindsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        camera = new KyCamera();
        KyFrustum frustum;
        frustum.Set(-1, 1, 1, -1, 1, 100, false);
        camera->SetViewFrustum(frustum);
        root = new KyNode();
    }
    void TearDown() override {
        camera = nullptr;
        root = nullptr;
        EngineTest::TearDown();
    }
    static KyPointer<FVBox> Box(const char* name) {
        KyPointer<FVBox> box = new FVBox();
        box->SetName(KyFixedString(name));
        return box;
    }
    // The names the culler delivers for the camera where it stands.
    Names Culled() {
        root->Update(0.0f);
        camera->Update(0.0f);
        KyVisibleArray visible(0, 8);
        KyPointer<KyFrustumCullingProcess> culler = new KyFrustumCullingProcess(&visible);
        KySceneList scenes;
        scenes.Append(root);
        culler->Cull(camera, scenes, &visible);
        Names names;
        for (uint32_t i = 0; i < visible.GetCount(); ++i) names.push_back(visible.GetAt(i)->GetName().GetText());
        return names;
    }

    KyPointer<KyCamera> camera;  // at the origin, looking along +x
    KyPointer<KyNode> root;
};

// Ranges [0, 10) and [10, 20): the distance along the view picks the child;
// past them nothing draws; an empty chosen slot falls back to a lower child.
TEST_F(NodeKindsTest, ALODNodeDrawsTheChildItsDistanceSelects) {
    KyPointer<KyLODNode> lod = new KyLODNode();
    KyPointer<KyRangeLODData> ranges = new KyRangeLODData();
    const float nearFar[] = {0, 10, 10, 20};
    ASSERT_TRUE(ranges->SetRanges(nearFar, 2));
    lod->SetLODData(ranges);
    lod->AttachChild(Box("High"));
    lod->AttachChild(Box("Low"));
    root->AttachChild(lod);
    struct Row {
        float distance;
        Names drawn;
    };
    for (const Row& row : {Row{5, {"High"}}, Row{15, {"Low"}}, Row{25, {}}}) {
        SCOPED_TRACE(row.distance);
        lod->SetTranslate({row.distance, 0, 0});
        EXPECT_EQ(Culled(), row.drawn);
    }
    lod->SetTranslate({15, 0, 0});
    lod->DetachChildAt(1);
    EXPECT_EQ(Culled(), Names{"High"});
    EXPECT_EQ(lod->GetIndex(), 0);
}

// Thresholds 0.5 and 0.1 (largest first) choose among three children.
TEST_F(NodeKindsTest, ScreenLevelsFollowTheShareOfTheScreen) {
    KyPointer<KyScreenLODData> screen = new KyScreenLODData();
    const float proportions[] = {0.5f, 0.1f};
    ASSERT_TRUE(screen->SetProportions(proportions, 2));
    EXPECT_EQ(screen->GetLevelForProportion(0.7f), 0);
    EXPECT_EQ(screen->GetLevelForProportion(0.3f), 1);
    EXPECT_EQ(screen->GetLevelForProportion(0.05f), 2);
    EXPECT_EQ(screen->GetLODIndex(5), 2);
    EXPECT_EQ(screen->GetLODIndex(-1), 0);
}

TEST_F(NodeKindsTest, ASwitchDrawsOnlyItsChosenChildAndForgetsItWhenDetached) {
    KyPointer<KySwitchNode> lamp = new KySwitchNode();
    lamp->SetTranslate({5, 0, 0});
    lamp->AttachChild(Box("Off"));
    lamp->AttachChild(Box("On"));
    root->AttachChild(lamp);
    EXPECT_EQ(Culled(), Names{});
    lamp->SetIndex(1);
    EXPECT_EQ(Culled(), Names{"On"});
    lamp->DetachChildAt(1);
    EXPECT_EQ(lamp->GetIndex(), -1);
}

// The camera's side of the plane is culled last, so it draws over the far
// side: from the negative side child 1 comes first.
TEST_F(NodeKindsTest, ABSPNodeCullsTheFarSideFirst) {
    KyPointer<KyBSPNode> wall = new KyBSPNode();
    wall->SetModelPlane({{1, 0, 0}, 10});
    KyPointer<FVBox> before = Box("Before"), beyond = Box("Beyond");
    before->SetTranslate({8, 0, 0});
    beyond->SetTranslate({12, 0, 0});
    wall->AttachChild(before);
    wall->AttachChild(beyond);
    root->AttachChild(wall);
    EXPECT_EQ(Culled(), (Names{"Beyond", "Before"}));
    // From beyond the plane, looking back.
    camera->SetTranslate({30, 0, 0});
    KyMatrix3 back;
    back.MakeZRotation(static_cast<float>(M_PI));
    camera->SetRotate(back);
    EXPECT_EQ(Culled(), (Names{"Before", "Beyond"}));
}

// Mode 1 marks what lies below as not depth-sorted; mode 0 clears the mark.
// A file's mode above 1 reads as 0.
TEST_F(NodeKindsTest, ASortAdjustNodeMarksWhatItDeliversAndReadsOddModesAsInherit) {
    KyPointer<KySortAdjustNode> posters = new KySortAdjustNode();
    KyPointer<FVBox> poster = Box("Poster");
    poster->SetTranslate({5, 0, 0});
    posters->AttachChild(poster);
    root->AttachChild(posters);
    posters->SetSortingMode(KySortAdjustNode::kSortingOff);
    EXPECT_EQ(Culled(), Names{"Poster"});
    EXPECT_TRUE(poster->GetFlag(KyAVObject::kNoDepthSort));
    posters->SetSortingMode(KySortAdjustNode::kSortingInherit);
    Culled();
    EXPECT_FALSE(poster->GetFlag(KyAVObject::kNoDepthSort));

    for (uint32_t mode : {1u, 7u}) {
        SCOPED_TRACE(mode);
        kyf::FileBytes file;
        file.classes = {"KySortAdjustNode"};
        kyf::FieldWriter record = file.Writer();
        kyf::PutObjectNET(record, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        kyf::PutAVObject(record, 0, 0.0f, {});
        kyf::PutNode(record, {}, {});
        record.U32(mode);
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        ASSERT_TRUE(LoadBytes(file.Build()));
        auto* loaded = KyDynamicCast<KySortAdjustNode>(Top(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetSortingMode(), mode == 1 ? KySortAdjustNode::kSortingOff : KySortAdjustNode::kSortingInherit);
    }
}

// Turning about up: a camera to the side turns the model's +Z towards it; a
// camera straight over the pivot leaves the node as it was.
TEST_F(NodeKindsTest, ABillboardTurnsAboutUpTowardsTheCameraButNotFromOverItsPivot) {
    KyPointer<KyBillboardNode> sign = new KyBillboardNode();
    sign->SetMode(KyBillboardNode::kRotateAboutUp);
    sign->SetTranslate({5, 0, 0});
    KyPointer<FVBox> board = Box("Board");
    sign->AttachChild(board);
    root->AttachChild(sign);
    EXPECT_EQ(Culled(), Names{"Board"});
    // The model's +Z now points back along -x, at the camera.
    const KyMatrix3& turned = sign->GetWorldTransform().rotate;
    EXPECT_NEAR(turned.m[0][2], -1.0f, 1e-6f);
    EXPECT_NEAR(turned.m[2][2], 0.0f, 1e-6f);
    EXPECT_EQ(board->GetWorldTransform().rotate, turned);

    camera->SetTranslate({5, 10, 0});
    KyMatrix3 down;
    down.MakeZRotation(static_cast<float>(-M_PI / 2));
    camera->SetRotate(down);
    root->Update(0.0f);
    camera->Update(0.0f);
    sign->RotateToCamera(*camera);
    EXPECT_EQ(sign->GetWorldTransform().rotate, KyTransform::Identity());
}

// A name the palette does not hold is asked of the scene and remembered.
TEST_F(NodeKindsTest, APaletteAsksItsSceneOnAMissAndThenAnswersFromItsMap) {
    KyPointer<FVBox> amp = Box("Amp");
    root->AttachChild(amp);
    KyPointer<KyDefaultAVObjectPalette> palette = new KyDefaultAVObjectPalette(root);
    EXPECT_EQ(palette->GetCount(), 0u);
    EXPECT_EQ(palette->GetAVObject("Amp"), amp.Get());
    EXPECT_EQ(palette->GetCount(), 1u);
    palette->SetScene(nullptr);
    EXPECT_EQ(palette->GetAVObject("Amp"), amp.Get());
    EXPECT_EQ(palette->GetAVObject("Drums"), nullptr);
    palette->SetAVObject("Amp", nullptr);
    EXPECT_EQ(palette->GetCount(), 0u);
    EXPECT_EQ(palette->GetAVObject("Amp"), nullptr);
}

// Level-of-detail ranges and proportions and palette entries fill 16-bit
// arrays: 65,536 present in full, or more than the bytes left, damage the
// file; 65,535 load.
TEST_F(NodeKindsTest, CountsPastTheArrayOrTheBytesLeftFailTheLoad) {
    struct Row {
        const char* className;
        uint32_t headerFloats;  // centre, or bound
        bool paletteScene;      // the palette's scene link before its count
        uint32_t entryBytes;
    };
    const Row rows[] = {
        {"KyRangeLODData", 3, false, 8},
        {"KyScreenLODData", 4, false, 4},
        {"KyDefaultAVObjectPalette", 0, true, 8},
    };
    for (const Row& row : rows) {
        for (uint32_t count : {65535u, 65536u, 1000u}) {
            SCOPED_TRACE(std::string(row.className) + " " + std::to_string(count));
            kyf::FileBytes file;
            file.classes = {row.className};
            kyf::FieldWriter record = file.Writer();
            for (uint32_t i = 0; i < row.headerFloats; ++i) record.F32(1.0f);
            if (row.paletteScene) record.U32(0xFFFFFFFF);
            record.U32(count);
            // Entries of 1.0 floats, or empty names with null links; the
            // row of 1000 holds only ten.
            const uint32_t present = count == 1000 ? 10 : count;
            for (uint32_t i = 0; i < present; ++i) {
                if (row.paletteScene) {
                    record.U32(0).U32(0xFFFFFFFF);
                } else {
                    for (uint32_t f = 0; f < row.entryBytes / 4; ++f) record.F32(1.0f);
                }
            }
            file.objects = {{0, record.Get()}};
            file.topObjects = {0};
            const bool loads = count == 65535;
            EXPECT_EQ(LoadBytes(file.Build()), loads);
            EXPECT_EQ(m_stream->GetLastError(), loads ? 0u : 6u);
            if (!loads) continue;
            if (auto* ranges = KyDynamicCast<KyRangeLODData>(Top(0))) {
                EXPECT_EQ(ranges->GetRangeCount(), count);
            }
            if (auto* screen = KyDynamicCast<KyScreenLODData>(Top(0))) {
                EXPECT_EQ(screen->GetProportionCount(), count);
            }
        }
    }
}

}  // namespace
}  // namespace kytest
