// Shader programs and their factory: constants placed by the constant
// table (column-major matrices transposed, entries without a variable name
// resolved by their key), directories, creators, one program per name,
// compiled objects that keep their table across a device-object release,
// HLSL that does not compile, and assembly the device layer refuses.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"

namespace {

using dx9test::ShaderTest;

// Valid HLSL that most tests here share. It declares no packing, so HLSL's default column-major
// layout applies to Transform. Tests look up Transform and Tint by these exact names, so renaming
// either uniform here means renaming it in their entries as well.
const char* const kMatrixProgram =
    "float4x4 Transform;\n"
    "float4 Tint;\n"
    "float4 main(float4 p : POSITION) : POSITION { return mul(p, Transform) + Tint; }\n";

// Builds a constant entry whose type is one of the entry flags, OR-ed with kConstant. With no
// variable given, m_kVariableName is left untouched, which is what lets a test see the key used as
// the variable name.
KyPointer<KyShaderConstantMapEntry> Entry(const char* key, uint32_t type, const char* variable = nullptr) {
    KyPointer<KyShaderConstantMapEntry> entry = new KyShaderConstantMapEntry();
    entry->m_kKey = KyFixedString(key);
    entry->m_uiFlags = KyShaderConstantMapEntry::kConstant | type;
    if (variable != nullptr) entry->m_kVariableName = KyFixedString(variable);
    return entry;
}

class ShaderProgramTest : public ShaderTest {
protected:
    // Reads back what SetShaderConstant stored in the render state's register cache, so a test can
    // check register contents without drawing.
    KyD3DConstantRegisterCache& Registers() { return *renderer->GetRenderState()->GetConstantRegisterCache(); }
    std::string TempPath(const char* name) { return std::string(::testing::TempDir()) + name; }
    // Binary mode keeps the newlines as written. The stream closes when the function returns, so
    // the file is complete before a test searches for it.
    void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
};

TEST_F(ShaderProgramTest, AColumnMajorMatrixIsTransposedIntoItsRegisters) {
    KyD3DVertexShader* program = VertexProgram("matrix.vs", kMatrixProgram);
    ASSERT_NE(program, nullptr);
    KyPointer<KyShaderConstantMapEntry> entry = Entry("Transform", KyShaderConstantMapEntry::kMatrix4);
    float matrix[16];
    // Sixteen different values, so a matrix copied without transposing cannot pass: only the
    // diagonal 0, 5, 10, 15 would match.
    for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i);
    ASSERT_TRUE(program->SetShaderConstant(entry, matrix, 0));
    EXPECT_TRUE(entry->m_bResolved);
    EXPECT_TRUE(entry->m_bColumnMajor);
    EXPECT_STREQ(entry->m_kVariableName.GetText(), "Transform") << "an entry without a variable resolves by its key";
    // A register is four floats, hence the factor 4 on the entry's register. Register 1, for
    // example, must hold 1, 5, 9, 13, which are elements 1 of the four rows.
    const float* registers = Registers().GetFloats(KyD3DConstantRegisterCache::kVertex) + entry->m_uiRegister * 4;
    // Register r holds column r of the row-major matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(registers[r * 4 + c], matrix[c * 4 + r]) << r << "," << c;
}

TEST_F(ShaderProgramTest, AnUnknownVariableWarnsAndFails) {
    KyD3DVertexShader* program = VertexProgram("matrix.vs", kMatrixProgram);
    ASSERT_NE(program, nullptr);
    // No variable is given, so the key "Missing" is the name searched for and the name that the
    // warning quotes.
    KyPointer<KyShaderConstantMapEntry> entry = Entry("Missing", KyShaderConstantMapEntry::kPoint4);
    const float value[4] = {1, 2, 3, 4};
    EXPECT_FALSE(program->SetShaderConstant(entry, value, 0));
    EXPECT_TRUE(reports.Has("KyD3DHLSLVertexShader::SetShaderConstant - matrix.vs - variable Missing not found"));
}

TEST_F(ShaderProgramTest, DirectoriesAreListedOnceWhateverTheirSeparatorsAndCase) {
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    factory->AddProgramDirectory("a/b");
    // Differs from the first call in case and separator only, so it must count as the same
    // directory. The text kept is the first one with its slash turned into a backslash.
    factory->AddProgramDirectory("A\\B");
    EXPECT_EQ(factory->GetProgramDirectoryCount(), 1u);
    EXPECT_STREQ(factory->GetFirstProgramDirectory(), "a\\b");
    // Removal compares the same loose way: a third spelling still hits the single entry and
    // empties the list.
    EXPECT_TRUE(factory->RemoveProgramDirectory("A/b"));
    EXPECT_EQ(factory->GetProgramDirectoryCount(), 0u);
}

TEST_F(ShaderProgramTest, CreatorsAreFoundByExtensionAndADottedNameIsRefused) {
    KyD3DShaderProgramCreator* hlsl = KyD3DShaderProgramFactory::GetCreator("hlsl");
    ASSERT_NE(hlsl, nullptr);
    // A whole path works as a lookup key: only the text after the last dot counts, and its case
    // does not matter.
    EXPECT_EQ(KyD3DShaderProgramFactory::GetCreator("Data\\Shaders\\Skin.HLSL"), hlsl);
    // Compiled vertex and pixel objects share one creator, so "vso" and "pso" must give the same
    // pointer.
    EXPECT_EQ(KyD3DShaderProgramFactory::GetCreator("Skin.vso"), KyD3DShaderProgramFactory::GetCreator("pso"));
    // Lookups cut a dotted name down to its extension, so a creator stored as "my.hlsl" would be
    // searched for as "hlsl" and not be reached under its own name.
    EXPECT_FALSE(KyD3DShaderProgramFactory::RegisterCreator("my.hlsl", hlsl));
    EXPECT_TRUE(KyD3DShaderProgramFactory::RegisterCreator("Custom", hlsl));
    EXPECT_EQ(KyD3DShaderProgramFactory::GetCreator("custom"), hlsl) << "a name without extension is the whole name";
}

TEST_F(ShaderProgramTest, AProgramAskedForTwiceIsMadeOnce) {
    KyD3DVertexShader* first = VertexProgram("same", kMatrixProgram);
    // The source differs from the first call on purpose. Getting the same pointer back shows that
    // the name alone decides and that the second text is not compiled into a new program.
    KyD3DVertexShader* second = VertexProgram("same", dx9test::kPositionProgram);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

TEST_F(ShaderProgramTest, FilesAreFoundInTheDirectoriesByNameAndExtension) {
    const std::string folder = TempPath("dx9programs");
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/tint.hlsl", kMatrixProgram);
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    factory->AddProgramDirectory(folder.c_str());
    char path[KyD3DShaderProgramFactory::kMaxPath + 1];
    // The file lies directly in the registered folder, so finding it through "Elsewhere\\" shows
    // that the directory part of the request does not have to match.
    ASSERT_TRUE(KyD3DShaderProgramFactory::FindProgramFile("Elsewhere\\tint.hlsl", path, sizeof(path)));
    // Goes through the same search with another directory that was never created, then picks the
    // HLSL creator and compiles what it found.
    KyPointer<KyD3DVertexShader> program =
        factory->CreateVertexShaderFromFile("other\\tint.hlsl", "tint", "main", "vs_2_0", nullptr, 0, true);
    ASSERT_TRUE(program);
    EXPECT_NE(program->GetProgramFileName(), nullptr);
}

TEST_F(ShaderProgramTest, HLSLThatDoesNotCompileReportsTheCompilersText) {
    // The undeclared identifier is a distinctive word. Finding it in the error text below proves
    // that the compiler's own message is passed on.
    const char* broken = "float4 main() : POSITION { return undefinedThing; }\n";
    EXPECT_EQ(VertexProgram("broken", broken), nullptr);
    // Asserted rather than expected, because back() on an empty list is undefined.
    ASSERT_FALSE(FactoryErrors().empty());
    const std::string& error = FactoryErrors().back();
    // Calling rfind with position 0 can only match at the very start, so comparing it with 0 is a
    // prefix test; what follows the prefix is free.
    EXPECT_EQ(error.rfind("Failed to assemble shader main from memory\nError: ", 0), 0u) << error;
    EXPECT_NE(error.find("undefinedThing"), std::string::npos) << error;
    // A failed compile must leave nothing registered under its name.
    EXPECT_EQ(KyD3DShaderProgramFactory::GetInstance()->GetVertexShader("broken"), nullptr);
}

TEST_F(ShaderProgramTest, AssemblyIsRefusedWithTheLayersReason) {
    const char* text = "vs_2_0\nmov oPos, v0\n";
    // No entry point and no target are passed for assembly, which is why the message below has no
    // "main" between "shader" and "from", unlike the HLSL one.
    KyPointer<KyD3DVertexShader> program = KyD3DShaderProgramFactory::GetInstance()->CreateVertexShaderFromMemory(
        text, static_cast<uint32_t>(std::strlen(text)), "vsh", "asm", nullptr, nullptr, nullptr, 0, true);
    EXPECT_FALSE(program);
    ASSERT_FALSE(FactoryErrors().empty());
    EXPECT_EQ(FactoryErrors().back().rfind("Failed to assemble shader from memory\nError: ", 0), 0u);
}

TEST_F(ShaderProgramTest, CompiledObjectsPlaceByNameAcrossADeviceObjectRelease) {
    // Compiled first only to obtain real shader code to feed to the "vso" creator.
    KyD3DVertexShader* compiled = VertexProgram("source", kMatrixProgram);
    ASSERT_NE(compiled, nullptr);
    // The new name "object" matters: asking for "source" again would return the existing program
    // instead of building one from the code.
    KyPointer<KyD3DVertexShader> object = KyD3DShaderProgramFactory::GetInstance()->CreateVertexShaderFromMemory(
        compiled->GetCode(), compiled->GetCodeSize(), "vso", "object", nullptr, nullptr, nullptr, 0, true);
    ASSERT_TRUE(object);
    ASSERT_NE(object->GetConstantTable(), nullptr) << "the code carries its table";
    object->ReleaseDeviceObject();
    EXPECT_FALSE(object->HasDeviceObject());
    // Nothing is supplied again here, so the program must rebuild its device object from the code
    // it kept.
    ASSERT_TRUE(object->RecreateDeviceObject());
    KyPointer<KyShaderConstantMapEntry> entry = Entry("Tint", KyShaderConstantMapEntry::kPoint4);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Placing Tint by name after the release shows that the constant table outlived the device
    // object.
    EXPECT_TRUE(object->SetShaderConstant(entry, tint, 0));
    EXPECT_TRUE(entry->m_bResolved);
}

TEST_F(ShaderProgramTest, EveryCreatorReportsWithTheCallersFlagButForTheDevicesOwnRefusal) {
    KyD3DVertexShader* compiled = VertexProgram("source", kMatrixProgram);
    ASSERT_NE(compiled, nullptr);
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    struct Case {
        const char* creator;
        bool report;
    };
    // Both creators run with the flag on and off, because only the second of the two expected
    // reports may depend on it.
    const Case cases[] = {{"hlsl", true}, {"hlsl", false}, {"vso", true}, {"vso", false}};
    int made = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.creator) + (row.report ? " reporting" : " quiet"));
        // Each round has its own name, so no round can be given another's program, and the
        // creator's message can be matched to its round.
        const std::string name = "refused" + std::to_string(made++);
        const bool hlsl = std::strcmp(row.creator, "hlsl") == 0;
        // Both lists are emptied so that indices 0 and 1 below belong to this round.
        FactoryErrors().clear();
        FactoryReportFlags().clear();
        // Armed after "source" was built, since that program has to succeed to supply the code for
        // the "vso" rounds.
        Sim()->InjectFailure("CreateVertexShader", gpu::D3DERR_OUTOFVIDEOMEMORY);
        // HLSL rounds pass the text with its length, without the terminator; "vso" rounds pass the
        // compiled code. The cast gives both branches of the conditional a common pointer type.
        KyPointer<KyD3DVertexShader> program = factory->CreateVertexShaderFromMemory(
            hlsl ? static_cast<const void*>(kMatrixProgram) : compiled->GetCode(),
            hlsl ? static_cast<uint32_t>(std::strlen(kMatrixProgram)) : compiled->GetCodeSize(),
            row.creator, name.c_str(), "main", "vs_2_0", nullptr, 0, row.report);
        EXPECT_FALSE(program);
        // Exactly two reports in a fixed order: the device's refusal first, then the creator's
        // line naming the program. The assertion also guards the indexing below.
        ASSERT_EQ(FactoryErrors().size(), 2u);
        EXPECT_EQ(FactoryErrors()[0].rfind("Failed to create vertex shader\nError 0x", 0), 0u);
        EXPECT_EQ(FactoryReportFlags()[0], 0u)
            << "the device's refusal is reported without the flag";
        EXPECT_EQ(FactoryErrors()[1], "Failed CreateVertexShader call on " + name + "\n");
        EXPECT_EQ(FactoryReportFlags()[1], row.report ? 1u : 0u) << "the caller's flag";
    }
}

}  // namespace
