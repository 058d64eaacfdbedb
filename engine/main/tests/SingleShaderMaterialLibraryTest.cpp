// The single-shader material library without a shader factory: nothing is
// listed (the factory's libraries are tried in the renderer's tests).
#include "engine/main/materials/KySingleShaderMaterialLibrary.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/tests/KyTestSupport.h"

namespace kytest {
namespace {

using SingleShaderMaterialLibraryTest = EngineTest;

TEST_F(SingleShaderMaterialLibraryTest, WithoutAShaderFactoryNothingIsListed) {
    ASSERT_EQ(KyShaderFactory::GetInstance(), nullptr);
    KyPointer<KySingleShaderMaterialLibrary> materials =
        new KySingleShaderMaterialLibrary(KyFixedString("TestSingleShaderMaterials"));
    EXPECT_EQ(materials->GetMaterialCount(), 0u);
    EXPECT_EQ(materials->GetMaterialName(0), nullptr);
    EXPECT_EQ(materials->GetFirstMaterialDesc(), nullptr);
    EXPECT_EQ(materials->GetNextMaterialDesc(), nullptr);
}

}  // namespace
}  // namespace kytest
