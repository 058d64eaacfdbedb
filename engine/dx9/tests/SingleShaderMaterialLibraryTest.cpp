// The single-shader material library over the shader factory's libraries
// (without a factory: the scene-graph tests): counts, names by overall index, first/next enumeration, libraries
// without a description skipped, and materials made or found by name.
#include <string>
#include <vector>

#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/materials/KySingleShaderMaterialLibrary.h"

namespace {

using dx9test::ShaderTest;

// A library describing shaders of the given names (no description when
// the list is absent).
class ShaderListLibrary : public KyShaderLibrary {
public:
    ShaderListLibrary(const char* name, const std::vector<std::string>* shaders) : KyShaderLibrary(name) {
        if (shaders == nullptr) return;
        KyPointer<KyShaderLibraryDesc> desc = new KyShaderLibraryDesc();
        for (const std::string& shader : *shaders) {
            KyPointer<KyShaderDesc> one = new KyShaderDesc();
            one->SetName(shader.c_str());
            desc->AddDescription(one);
        }
        SetShaderLibraryDesc(desc);
    }
    KyShader* GetShader(KyRenderer*, const char*, uint32_t) override { return nullptr; }
};

class SingleShaderMaterialLibraryTest : public ShaderTest {
protected:
    void TearDown() override {
        if (KyD3DShaderFactory::Get() != nullptr) KyD3DShaderFactory::Get()->RemoveAllLibraries();
        ShaderTest::TearDown();
    }
    // Libraries are kept by name: "A", "B", "C" come in that order.
    void Insert(const char* name, const std::vector<std::string>* shaders) {
        KyPointer<KyShaderLibrary> library = new ShaderListLibrary(name, shaders);
        KyD3DShaderFactory::Get()->InsertLibrary(library);
    }
    KyPointer<KySingleShaderMaterialLibrary> materials =
        new KySingleShaderMaterialLibrary(KyFixedString("TestSingleShaderMaterials"));
};

TEST_F(SingleShaderMaterialLibraryTest, ShadersOfAllDescribedLibrariesAreListedInOrder) {
    const std::vector<std::string> first = {"Lit", "Unlit", "Pulse"};
    const std::vector<std::string> second = {"Skin", "Glass"};
    const std::vector<std::string> none;
    Insert("A", &first);
    Insert("B", nullptr);  // no description: skipped by every answer
    Insert("C", &none);    // an empty description: skipped too
    Insert("D", &second);
    EXPECT_EQ(materials->GetMaterialCount(), 5u);
    const char* const expected[] = {"Lit", "Unlit", "Pulse", "Skin", "Glass"};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(materials->GetMaterialName(i), nullptr);
        EXPECT_STREQ(materials->GetMaterialName(i), expected[i]);
    }
    EXPECT_EQ(materials->GetMaterialName(5), nullptr);

    std::vector<std::string> walked;
    for (KyShaderDesc* desc = materials->GetFirstMaterialDesc(); desc != nullptr;
         desc = materials->GetNextMaterialDesc())
        walked.push_back(desc->GetName());
    EXPECT_EQ(walked, std::vector<std::string>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(materials->GetNextMaterialDesc(), nullptr) << "exhausted stays exhausted";
}

TEST_F(SingleShaderMaterialLibraryTest, NoDescribedShadersListNothing) {
    Insert("B", nullptr);
    EXPECT_EQ(materials->GetMaterialCount(), 0u);
    EXPECT_EQ(materials->GetMaterialName(0), nullptr);
    EXPECT_EQ(materials->GetFirstMaterialDesc(), nullptr);
    EXPECT_EQ(materials->GetNextMaterialDesc(), nullptr);
}

TEST_F(SingleShaderMaterialLibraryTest, CreateMaterialFindsARegisteredNameBeforeMakingOne) {
    KyPointer<KyMaterial> made = materials->CreateMaterial(KyFixedString("TintedGlass"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->GetRTTI()->IsKindOf(&KySingleShaderMaterial::ms_RTTI));
    EXPECT_EQ(materials->CreateMaterial(KyFixedString("TintedGlass")), made) << "the registered one, nothing new";
}

}  // namespace
