// Lights and texture effects: their records by version, spot cosines, the
// texture effect's world projection, the unaffected list through a file,
// and which nodes a cloned effect lists.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

// Tests that need a record of a given version write its bytes by hand through `LoadEffect` and
// look at the object with `Top(0)`. The others build a scene in memory and save, load or clone it,
// using `Names` to compare node lists by order and content.
class EffectTest : public EngineTest {
protected:
    // A file of one effect of `className`: the placed object's part, then
    // the effect's switch and an empty unaffected list, then `body`.
    bool LoadEffect(uint32_t version, const char* className, const std::function<void(kyf::FieldWriter&)>& body) {
        kyf::FileBytes file;
        file.version = version;
        file.classes = {className};
        kyf::FieldWriter record = file.Writer();
        kyf::PutObjectNET(record, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        kyf::PutAVObject(record, 0, 0.0f, {});
        // The reader takes fields strictly in order, so these come after the placed object's part
        // and before whatever `body` appends. One field too many or too few would shift everything
        // after it.
        record.U8(1).U32(0);
        body(record);
        file.objects = {{0, record.Get()}};
        // The single object is also the file's only top object, which is what lets the tests find
        // it as `Top(0)`.
        file.topObjects = {0};
        return LoadBytes(file.Build());
    }
    static std::vector<std::string> Names(const KyPointerList<KyNode*>& list) {
        std::vector<std::string> names;
        // Attaching puts new entries at the head, so the oldest entry is at the tail. Walking from
        // the tail backwards gives the names in the order in which the nodes were attached.
        for (auto* entry = list.GetTail(); entry != nullptr; entry = entry->previous)
            names.push_back(entry->item->GetName().GetText());
        return names;
    }
};

// The inner angle is in records from 20.2.0.5 on; each angle's cosine is
// kept beside it.
TEST_F(EffectTest, ASpotLightReadsItsInnerAngleFromItsVersionOnAndKeepsTheCosines) {
    struct Row {
        uint32_t version;
        float inner;
        float innerCos;
    };
    // The two versions lie on either side of the change. The older one must leave the inner angle
    // at 0 with cosine 1; the newer one reads 30 degrees, whose cosine is 0.8660254.
    for (const Row& row : {Row{KyMakeVersion(20, 2, 0, 4), 0.0f, 1.0f}, Row{KyMakeVersion(20, 2, 0, 5), 30.0f, 0.8660254f}}) {
        SCOPED_TRACE(row.version);
        ASSERT_TRUE(LoadEffect(row.version, "KySpotLight", [&](kyf::FieldWriter& out) {
            out.F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).F32(1).F32(1);  // light
            out.F32(0).F32(1).F32(0);                                                    // point
            out.F32(60);
            // This condition has to match the reader's. Written into the older record, the 30
            // would be taken for the next field, the exponent, in place of the 2.
            if (row.version >= KyMakeVersion(20, 2, 0, 5)) out.F32(30);
            out.F32(2);
        }));
        auto* spot = KyDynamicCast<KySpotLight>(Top(0));
        ASSERT_NE(spot, nullptr);
        // Angles are compared exactly because they come straight from the file, the cosines with a
        // tolerance because they are computed. The cosine of 60 degrees is 0.5.
        EXPECT_EQ(spot->GetSpotAngle(), 60.0f);
        EXPECT_NEAR(spot->GetSpotAngleCos(), 0.5f, 1e-6f);
        EXPECT_EQ(spot->GetInnerSpotAngle(), row.inner);
        EXPECT_NEAR(spot->GetInnerSpotAngleCos(), row.innerCos, 1e-6f);
        EXPECT_EQ(spot->GetSpotExponent(), 2.0f);
        EXPECT_EQ(spot->GetEffectType(), 4u);
    }
}

TEST_F(EffectTest, ATextureEffectReadsItsAnisotropyFromItsVersionOn) {
    for (uint32_t version : {KyMakeVersion(20, 5, 0, 3), KyMakeVersion(20, 5, 0, 4)}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(LoadEffect(version, "KyTextureEffect", [&](kyf::FieldWriter& out) {
            // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix, so this writes a uniform
            // scale of 2 with zeros elsewhere.
            for (int i = 0; i < 9; ++i) out.F32(i % 4 == 0 ? 2.0f : 0.0f);
            out.F32(0.5f).F32(0).F32(0);
            out.U32(KyTexturingProperty::kFilterTrilerp);
            // Only the newer record has this 16-bit field. In the older one its two bytes would
            // displace the clamp mode and all that follows, and the effect must report an
            // anisotropy of 1 instead of 8.
            if (version >= KyMakeVersion(20, 5, 0, 4)) out.U16(8);
            out.U32(KyTexturingProperty::kClampSClampT).U32(KyDynamicEffect::kEnvironmentMap);
            out.U32(KyTextureEffect::kSphereMap).U32(0xFFFFFFFF);
            // The enable byte, then the plane as normal (0, 1, 0) and constant 3, which is checked
            // as one value below.
            out.U8(1).F32(0).F32(1).F32(0).F32(3);
        }));
        auto* effect = KyDynamicCast<KyTextureEffect>(Top(0));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetMaxAnisotropy(), version >= KyMakeVersion(20, 5, 0, 4) ? 8u : 1u);
        EXPECT_EQ(effect->GetTextureFilter(), KyTexturingProperty::kFilterTrilerp);
        EXPECT_EQ(effect->GetTextureType(), KyDynamicEffect::kEnvironmentMap);
        EXPECT_EQ(effect->GetCoordinateGenerationType(), KyTextureEffect::kSphereMap);
        EXPECT_TRUE(effect->GetClippingPlaneEnable());
        EXPECT_EQ(effect->GetModelClippingPlane(), (KyPlane{{0, 1, 0}, 3}));
        EXPECT_EQ(effect->GetEffectType(), KyDynamicEffect::kTextureEffectType);
    }
}

// World parallel: matrix (M Rᵀ) / s, translation t - matrix T; the plane's
// normal turns with the effect and its constant scales and moves.
TEST_F(EffectTest, ATextureEffectsWorldProjectionFollowsItsPlacement) {
    KyPointer<KyTextureEffect> effect = new KyTextureEffect();
    effect->SetModelProjectionTranslation({0.5f, 0.5f, 0});
    effect->SetClippingPlaneEnable(true);
    effect->SetModelClippingPlane({{1, 0, 0}, 1});
    // Translation, scale and rotation are all set to something other than their neutral values, so
    // leaving any of them out of the world projection would change a result checked below.
    effect->SetTranslate({2, 0, 0});
    effect->SetScale(2);
    KyMatrix3 quarter;
    quarter.MakeZRotation(static_cast<float>(M_PI / 2));
    effect->SetRotate(quarter);
    // The world values are worked out during the update, so they may only be read after it. The
    // switch to a sphere map below needs a second update for the same reason.
    effect->Update(0.0f);
    const KyMatrix3& world = effect->GetWorldProjectionMatrix();
    const KyMatrix3 expected = quarter.Transpose();
    // The model matrix was left alone, so what remains is the transposed rotation divided by the
    // scale of 2. Entries are near 0 or 0.5 in size, and the tolerance absorbs the rounding of a
    // quarter turn in floats.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(world.m[r][c], expected.m[r][c] * 0.5f, 1e-6f);
    const KyPoint3 moved = world * KyPoint3{2, 0, 0};
    // The effect's position (2, 0, 0), taken through the world matrix, is subtracted from the
    // model translation. The product has x near 0 and y near 1 in size, so x stays at about 0.5
    // and y moves by one whole unit.
    EXPECT_NEAR(effect->GetWorldProjectionTranslation().x, 0.5f - moved.x, 1e-6f);
    EXPECT_NEAR(effect->GetWorldProjectionTranslation().y, 0.5f - moved.y, 1e-6f);
    const KyPlane& plane = effect->GetWorldClippingPlane();
    const KyPoint3 turned = quarter * KyPoint3{1, 0, 0};
    EXPECT_NEAR(plane.normal.x, turned.x, 1e-6f);
    // The absolute value says that the normal has turned fully onto the y axis, whichever way the
    // rotation runs. The next line then ties the sign to the matrix itself.
    EXPECT_NEAR(std::fabs(plane.normal.y), 1.0f, 1e-6f);
    EXPECT_NEAR(plane.normal.y, turned.y, 1e-6f);
    // The model constant 1 grows by the scale to 2, and moving the plane adds the normal's dot
    // product with (2, 0, 0), which is twice its x. After a quarter turn that x is about 0, so the
    // constant ends near 2.
    EXPECT_NEAR(plane.constant, 2.0f + 2.0f * turned.x, 1e-6f);

    effect->SetCoordinateGenerationType(KyTextureEffect::kSphereMap);
    effect->Update(0.0f);
    // With a sphere map the effect's position no longer enters: the world translation equals the
    // model translation, compared exactly.
    EXPECT_EQ(effect->GetWorldProjectionTranslation(), (KyPoint3{0.5f, 0.5f, 0}));
    EXPECT_EQ(effect->GetWorldProjectionMatrix().m[2][0], 0.0f);
}

// The unaffected list keeps its order through a file; a texture effect
// shares its texture with the scene.
TEST_F(EffectTest, EffectsKeepTheirUnaffectedNodesAndTextureThroughAFile) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> a = new KyNode(), b = new KyNode();
    a->SetName(KyFixedString("A"));
    b->SetName(KyFixedString("B"));
    root->AttachChild(a);
    root->AttachChild(b);
    KyPointer<KyAmbientLight> light = new KyAmbientLight();
    light->AttachUnaffectedNode(a);
    light->AttachUnaffectedNode(b);
    KyPointer<KySourceTexture> texture = new KySourceTexture();
    texture->SetFileName(KyFixedString("glow.tga"));
    KyPointer<KyTextureEffect> effect = new KyTextureEffect();
    effect->SetEffectTexture(texture);
    effect->SetTextureType(KyDynamicEffect::kProjectedShadow);
    // The order of attachment fixes the indices used after loading: the nodes A and B are children
    // 0 and 1, the light is 2 and the effect 3.
    root->AttachChild(light);
    root->AttachChild(effect);
    // Being a child gives the light its place in the tree; this separate call makes it act on the
    // root. It is the reason the light's affected list has one entry, before saving and after
    // loading.
    root->AttachEffect(light);
    ASSERT_TRUE(LoadBytes(SaveToBytes({root})));
    auto* loaded = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(loaded, nullptr);
    // Compares the whole loaded graph with the one in memory. The checks after it name the parts
    // that matter here, so that a failure points at the list or the texture concerned.
    EXPECT_TRUE(root->IsEqual(loaded));
    auto* loadedLight = KyDynamicCast<KyAmbientLight>(loaded->GetAt(2));
    ASSERT_NE(loadedLight, nullptr);
    EXPECT_EQ(Names(loadedLight->GetUnaffectedNodeList()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(loadedLight->GetAffectedNodeList().GetSize(), 1u);
    auto* loadedEffect = KyDynamicCast<KyTextureEffect>(loaded->GetAt(3));
    ASSERT_NE(loadedEffect, nullptr);
    ASSERT_NE(loadedEffect->GetEffectTexture(), nullptr);
    EXPECT_TRUE(loadedEffect->GetEffectTexture()->IsEqual(texture));
    // A node already affected is not attached twice.
    EXPECT_FALSE(light->AttachAffectedNode(root));
    EXPECT_EQ(light->GetAffectedNodeList().GetSize(), 1u);
}

// Relation 0: a cloned effect lists nothing; 1: only the nodes cloned with
// it; 2: the clones where there are, the sources elsewhere.
TEST_F(EffectTest, ACloneListsTheNodesItsRelationAllows) {
    // This node is never attached under the root, so cloning the root makes no clone of it. It is
    // the one entry by which the relations `kRelationCloned` and `kRelationAll` differ.
    KyPointer<KyNode> outside = new KyNode();
    outside->SetName(KyFixedString("Outside"));
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("Root"));
    KyPointer<KyNode> a = new KyNode();
    a->SetName(KyFixedString("A"));
    KyPointer<KyPointLight> light = new KyPointLight();
    root->AttachChild(a);
    root->AttachChild(light);
    root->AttachEffect(light);
    light->AttachUnaffectedNode(a);
    light->AttachUnaffectedNode(outside);
    struct Row {
        int32_t relation;
        size_t affected;
        std::vector<std::string> unaffected;
    };
    // The light affects the root, which is cloned, so both relations other than none give one
    // affected node. For the unaffected list, `kRelationCloned` drops "Outside" because it has no
    // clone, and `kRelationAll` keeps the source node itself.
    for (const Row& row : {Row{KyCloneContext::kRelationNone, 0, {}}, Row{KyCloneContext::kRelationCloned, 1, {"A"}},
                           Row{KyCloneContext::kRelationAll, 1, {"A", "Outside"}}}) {
        SCOPED_TRACE(row.relation);
        // A new context for each row, so that nothing recorded while cloning for one relation is
        // carried into the next.
        KyCloneContext context;
        context.m_copyType = KyCloneContext::kCopyExact;
        // Both relations get the row's value, so the table covers them only when they agree, not
        // in mixed combinations.
        context.m_effectRelation = row.relation;
        context.m_affectedNodeRelation = row.relation;
        KyPointer<KyNode> clone = static_cast<KyNode*>(root->CloneWithProcess(context));
        ASSERT_NE(clone, nullptr);
        // The light was attached after A, hence index 1.
        auto* cloned = KyDynamicCast<KyPointLight>(clone->GetAt(1));
        ASSERT_NE(cloned, nullptr);
        EXPECT_EQ(cloned->GetAffectedNodeList().GetSize(), row.affected);
        EXPECT_EQ(Names(cloned->GetUnaffectedNodeList()), row.unaffected);
        // A clone has the same name as its source, so names alone cannot tell them apart. The
        // pointers show that the tail, attached first, is the clone of A, while the head is the
        // original outside node.
        if (row.relation == KyCloneContext::kRelationAll) {
            EXPECT_NE(cloned->GetUnaffectedNodeList().GetTail()->item, a.Get());
            EXPECT_EQ(cloned->GetUnaffectedNodeList().GetHead()->item, outside.Get());
        }
        // The clone is an effect in its own right and must not take over the index of its source.
        EXPECT_NE(cloned->GetIndex(), light->GetIndex());
    }
}

}  // namespace
}  // namespace kytest
