// The texturing property: slots and the decal count, old records whose
// decals start at slot 6, texture transforms, save, load and cloning with
// shared textures, the map-name table, and files it refuses.
#include <cmath>
#include <vector>

#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

using Map = KyTexturingProperty::Map;

// Builds texturing properties in two ways, byte by byte through Load or through the setters, and
// checks them through the getters. Load writes the part every named object has, lets the body
// append the rest to the same record, and makes that record the only top object, which Loaded then
// casts. The version given to PutMap has to be the one given to Load, because it decides which
// fields a map record holds.
class TexturingTest : public EngineTest {
protected:
    // A file of one texturing property whose record, after the named
    // object's part, is what `body` writes.
    bool Load(uint32_t version, const std::function<void(kyf::FieldWriter&)>& body) {
        kyf::FileBytes file;
        file.version = version;
        file.classes = {"KyTexturingProperty"};
        kyf::FieldWriter record = file.Writer();
        kyf::PutObjectNET(record, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        body(record);
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        return LoadBytes(file.Build());
    }
    // Callers assert that this is not null before using it, since the cast depends on what the
    // last load left as the first top object.
    KyTexturingProperty* Loaded() { return KyDynamicCast<KyTexturingProperty>(Top(0)); }
    // A map record of the file's version, without a texture, whose
    // coordinate set names it.
    static void PutMap(kyf::FieldWriter& out, uint32_t version, uint8_t coordinates) {
        // The low byte of 0x3100 is zero, so OR-ing in the coordinate set keeps its value: 6 gives
        // 0x3106 and reads back as texture index 6.
        out.U32(0xFFFFFFFF).U16(static_cast<uint16_t>(0x3100 | coordinates));
        if (version >= KyMakeVersion(20, 5, 0, 4)) out.U16(4);
        // This byte ends the part all maps share; bump, parallax and shader maps append their own
        // fields right after it.
        out.U8(0);
    }
};

// Before 20.2.0.5 slots 6 and 7 held decals: they become decals 0 and 1.
TEST_F(TexturingTest, AnOldFilesMapsAtSixAndSevenBecomeTheFirstDecals) {
    const uint32_t version = KyMakeVersion(20, 2, 0, 4);
    ASSERT_TRUE(Load(version, [&](kyf::FieldWriter& out) {
        out.U16(0x0004).U32(8);
        // Each slot is a presence byte, followed by a map only when it is 1. The coordinate set
        // repeats the slot number, so a map can still be recognised after the loader has moved it.
        for (uint8_t slot = 0; slot < 8; ++slot) {
            const bool present = slot == 0 || slot == 6 || slot == 7;
            out.U8(present ? 1 : 0);
            if (present) PutMap(out, version, slot);
        }
        // The count of shader maps, which closes the record.
        out.U32(0);
    }));
    KyTexturingProperty* texturing = Loaded();
    ASSERT_NE(texturing, nullptr);
    EXPECT_EQ(texturing->GetDecalMapCount(), 2u);
    EXPECT_EQ(texturing->GetMap(KyTexturingProperty::kNormal), nullptr);
    EXPECT_EQ(texturing->GetMap(KyTexturingProperty::kParallax), nullptr);
    ASSERT_NE(texturing->GetBaseMap(), nullptr);
    ASSERT_NE(texturing->GetDecalMap(0), nullptr);
    ASSERT_NE(texturing->GetDecalMap(1), nullptr);
    EXPECT_EQ(texturing->GetDecalMap(0)->GetTextureIndex(), 6u);
    EXPECT_EQ(texturing->GetDecalMap(1)->GetTextureIndex(), 7u);
    // Eight fixed slots plus two decals. The file listed only 8 maps, so the array has to grow
    // when slots 6 and 7 move to 8 and 9.
    EXPECT_EQ(texturing->GetMapCount(), 10u);
    EXPECT_TRUE(texturing->GetMultiTexture());
    EXPECT_EQ(texturing->GetApplyMode(), 2u);
    // No anisotropy in files before 20.5.0.4.
    EXPECT_EQ(texturing->GetBaseMap()->GetMaxAnisotropy(), 1u);
}

TEST_F(TexturingTest, NewerFilesKeepTheirSlotsAndReadTheAnisotropy) {
    const uint32_t version = KyMakeVersion(20, 5, 0, 4);
    ASSERT_TRUE(Load(version, [&](kyf::FieldWriter& out) {
        // Bits 4 to 11 are all ones, which claims 255 decals, while the slots below hold just one,
        // at slot 8. The expected count of 1 can therefore only come from counting the maps.
        out.U16(0x0FF4).U32(9);  // a stale decal count, recounted
        for (uint8_t slot = 0; slot < 9; ++slot) {
            out.U8(slot == 5 || slot == 7 || slot == 8 ? 1 : 0);
            if (slot == 5) {
                PutMap(out, version, slot);
                // Six floats that only a bump map has, the first being the luma scale. The loader
                // must pick the class by slot here, or it would take these bytes for the next
                // presence byte and misread the rest.
                out.F32(2).F32(0.25f).F32(1).F32(0).F32(0).F32(1);
            } else if (slot == 7) {
                PutMap(out, version, slot);
                out.F32(0.125f);
            } else if (slot == 8) {
                PutMap(out, version, slot);
            }
        }
        // Two shader maps, the first absent and the second present. The empty entry keeps its
        // place, so the present one stays at index 1. Its ID follows the map record.
        out.U32(2).U8(0).U8(1);
        PutMap(out, version, 3);
        out.U32(77);
    }));
    KyTexturingProperty* texturing = Loaded();
    ASSERT_NE(texturing, nullptr);
    EXPECT_EQ(texturing->GetDecalMapCount(), 1u);
    ASSERT_NE(texturing->GetBumpMap(), nullptr);
    EXPECT_EQ(texturing->GetBumpMap()->GetLumaScale(), 2.0f);
    EXPECT_EQ(texturing->GetBumpMap()->GetMaxAnisotropy(), 4u);
    ASSERT_NE(texturing->GetParallaxMap(), nullptr);
    EXPECT_EQ(texturing->GetParallaxMap()->GetOffset(), 0.125f);
    EXPECT_EQ(texturing->GetShaderMapCount(), 2u);
    EXPECT_EQ(texturing->GetShaderMap(0), nullptr);
    ASSERT_NE(texturing->GetShaderMap(1), nullptr);
    EXPECT_EQ(texturing->GetShaderMap(1)->GetID(), 77u);
}

TEST_F(TexturingTest, DecalsCountAsTheyComeAndGoAndSlotsTakeTheirOwnClass) {
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    EXPECT_EQ(texturing->GetMapCount(), 0u);
    EXPECT_FALSE(texturing->GetMultiTexture());
    // Even a null texture creates the base map, with default flags. A base map alone does not turn
    // multi-texturing on.
    texturing->SetBaseTexture(nullptr);
    ASSERT_NE(texturing->GetBaseMap(), nullptr);
    EXPECT_EQ(texturing->GetBaseMap()->GetFlags(), Map::kDefaultFlags);
    EXPECT_FALSE(texturing->GetMultiTexture());

    ASSERT_TRUE(texturing->SetDecalMap(0, new Map()));
    ASSERT_TRUE(texturing->SetDecalMap(3, new Map()));
    EXPECT_EQ(texturing->GetDecalMapCount(), 2u);
    // The array reaches as far as the highest decal: 8 fixed slots plus decals 0 to 3 make 12. The
    // empty decals 1 and 2 count here but not in the decal count of 2.
    EXPECT_EQ(texturing->GetMapCount(), 12u);
    EXPECT_TRUE(texturing->GetMultiTexture());
    ASSERT_TRUE(texturing->SetDecalMap(3, new Map()));  // replaced: still two
    EXPECT_EQ(texturing->GetDecalMapCount(), 2u);
    ASSERT_TRUE(texturing->SetDecalMap(0, nullptr));
    ASSERT_TRUE(texturing->SetDecalMap(3, nullptr));
    EXPECT_EQ(texturing->GetDecalMapCount(), 0u);
    EXPECT_FALSE(texturing->GetMultiTexture());

    // The bump and parallax slots take only their classes; others only plain maps.
    Map* plain = new Map();
    // The same pointer goes to another slot on the next line, so a refused SetMap must leave the
    // map alive and unowned.
    EXPECT_FALSE(texturing->SetMap(KyTexturingProperty::kBump, plain));
    EXPECT_TRUE(texturing->SetMap(KyTexturingProperty::kDark, plain));
    auto* bump = new KyTexturingProperty::BumpMap();
    EXPECT_FALSE(texturing->SetMap(KyTexturingProperty::kParallax, bump));
    EXPECT_TRUE(texturing->SetMap(KyTexturingProperty::kBump, bump));

    // Shader maps: null past the end changes nothing.
    EXPECT_TRUE(texturing->SetShaderMap(4, nullptr));
    EXPECT_EQ(texturing->GetShaderMapCount(), 0u);
    // Setting index 1 on an empty array grows it to two entries and leaves index 0 null.
    EXPECT_TRUE(texturing->SetShaderMap(1, new KyTexturingProperty::ShaderMap()));
    EXPECT_EQ(texturing->GetShaderMapCount(), 2u);
}

TEST_F(TexturingTest, TransformMatricesFollowTheirMethodAndDirtyFlag) {
    const float translate[2] = {0.25f, 0.0f}, scale[2] = {1.0f, 1.0f}, center[2] = {0.5f, 0.5f};
    // Method 2 flips v about the centre: (u, v) -> (u + 0.25, 1 - v).
    KyTextureTransform transform(translate, 0.0f, scale, center, KyTextureTransform::kFlipV);
    // The constructor has already computed the matrix, so it can be read without UpdateMatrix.
    EXPECT_FALSE(transform.IsMatrixDirty());
    // A reference into the transform, not a copy. The checks further down read the values that
    // UpdateMatrix writes in place.
    const float(&m)[3][3] = transform.GetMatrix();
    EXPECT_FLOAT_EQ(m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m[0][2], 0.25f);
    EXPECT_FLOAT_EQ(m[1][1], -1.0f);
    EXPECT_FLOAT_EQ(m[1][2], 1.0f);
    // Method 0 turns about the centre: a quarter turn takes (1, 0.5) to (0.5, 1).
    transform.SetTranslate(0, 0);
    transform.SetRotate(static_cast<float>(M_PI / 2));
    transform.SetMethod(KyTextureTransform::kRotateAboutCenter);
    EXPECT_TRUE(transform.IsMatrixDirty());
    // The setters only mark the matrix as dirty; the new angle and method reach it here.
    transform.UpdateMatrix();
    // Relative to the centre, (1, 0.5) is (0.5, 0); a quarter turn makes it (0, 0.5), and adding
    // the centre back gives (0.5, 1). The comparison has a tolerance because the cosine of a float
    // quarter turn is not exactly zero.
    EXPECT_NEAR(m[0][0] * 1 + m[0][1] * 0.5f + m[0][2], 0.5f, 1e-6f);
    EXPECT_NEAR(m[1][0] * 1 + m[1][1] * 0.5f + m[1][2], 1.0f, 1e-6f);
    // An unknown method keeps the matrix but clears the flag.
    const float before = m[0][1];
    transform.SetMethod(3);
    // Had this angle been applied by method 0, m[0][1] would go from -1 to about -0.84, so an
    // unchanged value shows that nothing was recomputed.
    transform.SetRotate(1.0f);
    transform.UpdateMatrix();
    EXPECT_FALSE(transform.IsMatrixDirty());
    EXPECT_EQ(m[0][1], before);
}

TEST_F(TexturingTest, AnUnchangedScaleLeavesTheMatrixAndAChangedOneMarksIt) {
    KyTextureTransform transform;
    // Clears the flag first, so that the next check sees only what SetScale does.
    transform.UpdateMatrix();
    transform.SetScale(1.0f, 1.0f);
    EXPECT_FALSE(transform.IsMatrixDirty());
    transform.SetScale(0.5f, -0.5f);
    EXPECT_TRUE(transform.IsMatrixDirty());
    // The same scale again keeps the pending recompute.
    transform.SetScale(0.5f, -0.5f);
    EXPECT_TRUE(transform.IsMatrixDirty());
    transform.UpdateMatrix();
    // Equal to the stored scale and with nothing pending, so the flag stays clear. Both values are
    // exact in binary, which lets the checks below use plain equality.
    transform.SetScale(0.5f, -0.5f);
    EXPECT_FALSE(transform.IsMatrixDirty());
    EXPECT_EQ(transform.GetScale()[0], 0.5f);
    EXPECT_EQ(transform.GetScale()[1], -0.5f);
}

TEST_F(TexturingTest, ABaseTransformMakesTheBaseMapWhenThereIsNone) {
    KyPointer<KyTexturingProperty> property = new KyTexturingProperty();
    ASSERT_EQ(property->GetBaseMap(), nullptr);
    auto* first = new KyTextureTransform();
    // The new base map has default flags and no texture, just the transform.
    ASSERT_TRUE(property->SetBaseTextureTransform(first));
    ASSERT_NE(property->GetBaseMap(), nullptr);
    EXPECT_EQ(property->GetBaseMap()->GetTextureTransform(), first);
    EXPECT_EQ(property->GetBaseMap()->GetTexture(), nullptr);
    EXPECT_EQ(property->GetBaseMap()->GetFlags(), KyTexturingProperty::Map::kDefaultFlags);
    // An existing base map keeps its texture and takes the new transform.
    KyPointer<KySourceTexture> texture = new KySourceTexture();
    property->SetBaseTexture(texture);
    auto* second = new KyTextureTransform();
    ASSERT_TRUE(property->SetBaseTextureTransform(second));
    EXPECT_EQ(property->GetBaseMap()->GetTextureTransform(), second);
    EXPECT_EQ(property->GetBaseMap()->GetTexture(), texture.Get());
}

TEST_F(TexturingTest, MapsSurviveSaveLoadAndCloningSharingTheirTextures) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KySourceTexture> texture = new KySourceTexture();
    texture->SetFileName(KyFixedString("stage.tga"));
    auto* texturing = new KyTexturingProperty();
    const float translate[2] = {0.5f, 0.25f}, scale[2] = {2, 2}, center[2] = {0.5f, 0.5f};
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kBase,
                                  new Map(texture, 1, KyTexturingProperty::kClampSWrapT,
                                          KyTexturingProperty::kFilterTrilerp,
                                          new KyTextureTransform(translate, 0.5f, scale, center, 0))));
    texturing->GetBaseMap()->SetMaxAnisotropy(8);
    auto* parallax = new KyTexturingProperty::ParallaxMap(texture, 0, KyTexturingProperty::kWrapSWrapT,
                                                           KyTexturingProperty::kFilterBilerp);
    parallax->SetOffset(0.75f);
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kParallax, parallax));
    // Decal 0 stays empty, so the round trip also covers a gap before a present decal; the loaded
    // count is still 1.
    ASSERT_TRUE(texturing->SetDecalMap(1, new Map()));
    ASSERT_TRUE(texturing->SetShaderMap(0, new KyTexturingProperty::ShaderMap(
                                                texture, 2, KyTexturingProperty::kClampSClampT,
                                                KyTexturingProperty::kFilterNearest, 9)));
    node->AttachProperty(texturing);

    ASSERT_TRUE(LoadBytes(SaveToBytes({node})));
    EXPECT_TRUE(node->IsEqual(Top(0)));
    auto* loaded = static_cast<KyTexturingProperty*>(static_cast<KyNode*>(Top(0))->GetProperty(KyProperty::kTexturing));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetBaseMap()->GetTexture(), nullptr);
    // Both maps must point to one texture object after loading, not to two equal copies.
    EXPECT_EQ(loaded->GetBaseMap()->GetTexture(), loaded->GetParallaxMap()->GetTexture());
    EXPECT_EQ(loaded->GetBaseMap()->GetMaxAnisotropy(), 8u);
    // Loading leaves the matrix to be computed, so UpdateMatrix has to run before it is read. The
    // equality check above passes all the same.
    EXPECT_TRUE(loaded->GetBaseMap()->GetTextureTransform()->IsMatrixDirty());
    EXPECT_EQ(loaded->GetDecalMapCount(), 1u);

    KyPointer<KyNode> clone = static_cast<KyNode*>(node->Clone());
    EXPECT_TRUE(node->IsEqual(clone));
    auto* cloned = static_cast<KyTexturingProperty*>(clone->GetProperty(KyProperty::kTexturing));
    EXPECT_EQ(cloned->GetBaseMap()->GetTexture(), texture.Get());
    // A clone shares textures but gets its own transform. That is why moving the centre of the
    // original below makes the two nodes differ.
    EXPECT_NE(cloned->GetBaseMap()->GetTextureTransform(), texturing->GetBaseMap()->GetTextureTransform());
    EXPECT_FALSE(cloned->GetBaseMap()->GetTextureTransform()->IsMatrixDirty());
    texturing->GetBaseMap()->GetTextureTransform()->SetCenter(0, 0);
    EXPECT_FALSE(node->IsEqual(clone));
}

TEST_F(TexturingTest, TheMapNamesAreOneTableFoundWithoutRegardToCase) {
    uint32_t id = 0;
    EXPECT_TRUE(KyTexturingProperty::GetMapIDFromName("dEcAl", id));
    EXPECT_EQ(id, 8u);
    // The whole name has to match; a known name with an extra letter is not found.
    EXPECT_FALSE(KyTexturingProperty::GetMapIDFromName("Decals", id));
    EXPECT_EQ(KyTexturingProperty::GetMapNameFromID(11), KyFixedString("HorFade"));
    EXPECT_EQ(KyTexturingProperty::GetMapNameFromID(0), KyFixedString("Base"));
}

TEST_F(TexturingTest, CountsPastTheArrayOrTheBytesLeftAndTooManyDecalsFailTheLoad) {
    const uint32_t version = KyMakeVersion(20, 5, 0, 4);
    struct Row {
        const char* what;
        std::function<void(kyf::FieldWriter&)> body;
    };
    const Row rows[] = {
        {"more maps than a 16-bit array",
         [](kyf::FieldWriter& out) {
             out.U16(0).U32(70000);
             // Supplies a presence byte for each of the 70000 maps, so the record is not short of
             // bytes and only the limit of 65535 entries can refuse it.
             out.Get().resize(out.Get().size() + 70000, 0);
             out.U32(0);
         }},
        {"more maps than bytes", [](kyf::FieldWriter& out) { out.U16(0).U32(1000).U8(0); }},
        {"more shader maps than bytes", [](kyf::FieldWriter& out) { out.U16(0).U32(0).U32(500); }},
        {"256 decals",
         [&](kyf::FieldWriter& out) {
             // A well-formed record with every decal present, refused for its count alone: 256 is
             // one more than eight bits can hold.
             out.U16(0).U32(8 + 256);
             for (uint32_t slot = 0; slot < 8 + 256; ++slot) {
                 out.U8(slot >= 8 ? 1 : 0);
                 // The coordinate set is fixed at 0 because slot numbers run up to 263 here and
                 // would not fit its byte.
                 if (slot >= 8) PutMap(out, version, 0);
             }
             out.U32(0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Load(version, row.body));
    }
    // 255 decals are fine.
    EXPECT_TRUE(Load(version, [&](kyf::FieldWriter& out) {
        // The same layout as the refused row with one decal fewer, which pins the limit between
        // 255 and 256.
        out.U16(0).U32(8 + 255);
        for (uint32_t slot = 0; slot < 8 + 255; ++slot) {
            out.U8(slot >= 8 ? 1 : 0);
            if (slot >= 8) PutMap(out, version, 0);
        }
        out.U32(0);
    }));
    ASSERT_NE(Loaded(), nullptr);
    EXPECT_EQ(Loaded()->GetDecalMapCount(), 255u);
}

}  // namespace
}  // namespace kytest
