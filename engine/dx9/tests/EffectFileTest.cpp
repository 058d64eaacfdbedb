// Effect files and the effect library: file kinds, paths that cannot be
// found, compiler errors, includes beside the effect, a known file reused,
// device loss and reset reaching each effect once, parameters no technique
// uses, a shader re-linked after a device change, the compile without
// device (which writes its compiled form only where it was told to), and
// the library's folder scans, later files winning a shader name, paths
// loaded twice and requests without a Direct3D 9 renderer.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "engine/dx9/effects/KyD3DXEffectFile.h"
#include "engine/dx9/effects/KyD3DXEffectShader.h"
#include "engine/dx9/effects/KyD3DXEffectShaderLibrary.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "platform/window/WindowClass.h"

namespace {

using dx9test::ShaderTest;

// Several tests count on the make-up of this text: one vertex and one pixel program, two
// parameters the programs read (WorldViewProj and Tint) and one, Unused, that none reads. A
// further program or parameter here changes the expected call and parameter counts below.
const char* const kLit = R"(
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint < string UIName = "Tint"; > = float4(1, 1, 1, 1);
float Unused = 2;
float4 V(float4 p : POSITION) : POSITION { return mul(p, WorldViewProj); }
float4 P() : COLOR { return Tint; }
technique Lit < string ShaderName = "Lit"; int Implementation = 0; > {
    pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_2_0 P(); }
}
)";

// A shader name and a colour, one technique.
std::string Named(const char* shader, const char* colour) {
    // The technique is named T whatever the shader is called, so a lookup such as
    // GetTechniqueSet("Red") can succeed only through the ShaderName annotation. There is no
    // vertex program, so such an effect adds one pixel shader and no vertex shader to the call
    // counts.
    return std::string("float4 P() : COLOR { return float4(") + colour +
           "); }\n"
           "technique T < string ShaderName = \"" +
           shader + "\"; > { pass { PixelShader = compile ps_2_0 P(); } }\n";
}

// Fixture for tests that load effect files from a temporary folder. Files made through Load()
// belong to the fixture, files loaded by a library do not go into its list, and the static
// factory, loader and state manager are torn down after each test so that nothing carries over
// into the next one.
class EffectFileTest : public ShaderTest {
protected:
    // The base is set up first, then Make() has to succeed. A fatal failure here keeps the test
    // body from running, so the tests use the renderer without checking it again, while TearDown
    // still runs.
    void SetUp() override {
        ShaderTest::SetUp();
        ASSERT_NE(Make(), nullptr);
    }
    // The order matters: the library and the loose files go while the factory still exists, and
    // the state manager goes before the base's TearDown, because it holds the renderer's state
    // cache and device. Deleting a null instance does nothing, so tests that made no library, or
    // deleted theirs, need no special case.
    void TearDown() override {
        delete KyD3DXEffectShaderLibrary::GetInstance();
        for (KyD3DXEffectFile* file : owned) delete file;
        owned.clear();
        KyD3DXEffectFactory::Destroy();
        KyD3DXEffectLoader::Destroy();
        KyD3DXEffectStateManager::DestroyEffectStateManager();
        ShaderTest::TearDown();
    }
    // A file loaded through the factory on the renderer's device; the test
    // owns it (no library does).
    KyD3DXEffectFile* Load(const std::string& path) {
        // The renderer is set again on each call, which puts the factory on the renderer's device.
        // A test that wants a compile without device therefore has to call LoadEffectFile itself
        // rather than go through here.
        KyD3DXEffectFactory::SetRenderer(renderer);
        KyD3DXEffectFile* file = KyD3DXEffectFactory::LoadEffectFile(path.c_str());
        // Loading a known path gives back the same pointer, so it is listed once; listed twice, it
        // would be deleted twice in TearDown. A failed load gives null and is not listed.
        if (file != nullptr && std::find(owned.begin(), owned.end(), file) == owned.end()) owned.push_back(file);
        return file;
    }
    // Returns the Windows spelling of the path. Tests hand this to the loader and also compare it
    // with file names and error texts, so both sides have the same form.
    std::string Write(const std::string& relative, const std::string& text) {
        folder.Write(relative, text);
        return folder.Windows(relative);
    }
    // The compiled form of an effect text.
    std::string CompiledForm(const std::string& text) {
        // Works in two steps, making a compiler from the text and then letting it write the
        // effect's binary form. A failure in either is recorded as a test failure and gives an
        // empty string, so the caller goes on with an empty file instead of a null buffer.
        gpu::Ref<gpu::ID3DXEffectCompiler> compiler;
        gpu::Ref<gpu::ID3DXBuffer> errors, compiled;
        EXPECT_EQ(gpu::D3DXCreateEffectCompiler(text.data(), static_cast<gpu::UINT>(text.size()), nullptr, nullptr, 0,
                                                compiler.Out(), errors.Out()),
                  gpu::D3D_OK);
        if (!compiler) return {};
        EXPECT_EQ(compiler->CompileEffect(0, compiled.Out(), errors.Out()), gpu::D3D_OK);
        if (!compiled) return {};
        // The length is passed because the compiled form is binary: built from the pointer alone,
        // the string would end at the first zero byte.
        return std::string(static_cast<const char*>(compiled->GetBufferPointer()), compiled->GetBufferSize());
    }
    uint32_t CallsStarting(const std::string& prefix) const {
        return static_cast<uint32_t>(dx9test::Starting(Calls(), prefix).size());
    }

    // A member of the fixture, so it is destroyed after TearDown has run; the files on disk are
    // still there while the effects made from them are being deleted.
    fv_test::TempFolder folder;
    // Owning raw pointers. A test that deletes one of them early must also take it out of the
    // list, or TearDown deletes it again.
    std::vector<KyD3DXEffectFile*> owned;
};

TEST_F(EffectFileTest, FileKindsAreToldByTheirExtensionWhateverTheCase) {
    // The .fxl ending is tried with source and with compiled content and both must load, so for
    // that kind the ending alone does not settle how the bytes are read. The last two rows hold
    // valid effect source, so their refusal can come only from the name.
    const struct {
        const char* name;
        bool compiled;
        bool accepted;
    } cases[] = {
        {"a.fx", false, true}, {"b.FXO", true, true}, {"c.FxL", false, true},
        {"d.fxl", true, true}, {"e.fxc", false, false}, {"f", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors add up across the rows. Without this, the row "f" would also see the message of
        // "e.fxc" and the comparison with exactly one message would fail.
        FactoryErrors().clear();
        const std::string path = Write(c.name, c.compiled ? CompiledForm(kLit) : std::string(kLit));
        KyD3DXEffectFile* file = Load(path);
        if (c.accepted) {
            ASSERT_NE(file, nullptr);
            EXPECT_TRUE(file->IsOnDevice());
            // This holds for the compiled rows as well, so the ShaderName annotation has to
            // survive CompileEffect.
            EXPECT_NE(file->GetTechniqueSet("Lit"), nullptr);
            EXPECT_TRUE(FactoryErrors().empty());
        } else {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(FactoryErrors(), std::vector<std::string>{"Invalid D3D Effect file " + path + "\n"});
        }
    }
}

TEST_F(EffectFileTest, AMissingRelativePathWithoutAnEffectFolderGivesBothMessages) {
    // Both messages are compared as one ordered list: first that there is no folder to search,
    // then that the file was not found. The failed load must also leave no entry in the factory,
    // which the count checks.
    EXPECT_EQ(Load("Shaders\\missing.fx"), nullptr);
    EXPECT_EQ(FactoryErrors(), (std::vector<std::string>{"Invalid or no D3D Effect directory\n",
                                                         "Failed to find D3D Effect file Shaders\\missing.fx\n"}));
    EXPECT_EQ(KyD3DXEffectFactory::Get()->GetEffectFileCount(), 0u);

    // With a folder set, the file's name is looked for there.
    const std::string path = Write("fx/found.fx", kLit);
    KyD3DXEffectFactory::SetEffectDirectory(folder.Windows("fx").c_str());
    FactoryErrors().clear();
    // Only the last part of the path is looked up in the folder: "Elsewhere\found.fx" is read from
    // fx\found.fx, although no folder Elsewhere exists.
    KyD3DXEffectFile* found = Load("Elsewhere\\found.fx");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetName(), "Elsewhere\\found.fx") << "known by the path asked for";
    // Now that a folder is set, the first message changes from a missing directory to a file not
    // found in it, while the closing message stays the same.
    EXPECT_EQ(Load("Elsewhere\\lost.fx"), nullptr);
    EXPECT_EQ(FactoryErrors(), (std::vector<std::string>{"D3D Effect file not found Elsewhere\\lost.fx\n",
                                                         "Failed to find D3D Effect file Elsewhere\\lost.fx\n"}));
}

TEST_F(EffectFileTest, ASyntaxErrorIsReportedAfterThePrefixAndLeavesNoFile) {
    // The stray bracket stands after the line break, on the second line of the text, which is
    // where the "(2)" expected below comes from.
    const std::string path = Write("broken.fx", "float4 P() : COLOR { return 1; }\ntechnique T { pass { ] } }\n");
    EXPECT_EQ(Load(path), nullptr);
    ASSERT_EQ(FactoryErrors().size(), 1u);
    const std::string& error = FactoryErrors()[0];
    const std::string prefix = "Failed to compile D3D Effect using Temp Device:\n ";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test. The same idiom is used further down for the compiled file and the write
    // error.
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size() + 2) << "the compiler's text follows";
    EXPECT_NE(error.find(path + "(2)"), std::string::npos) << "it names the file and line: " << error;
    // A compile that fails must not leave a half-made entry behind, or a later load of the same
    // path could be answered with it.
    EXPECT_EQ(KyD3DXEffectFactory::Get()->FindEffectFile(path.c_str()), nullptr);
}

TEST_F(EffectFileTest, IncludesAreReadBesideTheEffectAndAbsoluteOnesAsTheyStand) {
    Write("Shaders/Lit/common.fxh", "float4 Red() { return float4(1, 0, 0, 1); }\n");
    Write("Shaders/Lit/blue.fxh", "float4 Blue() { return float4(0, 0, 1, 1); }\n");
    Write("Other/far.fxh", "float4 Green() { return float4(0, 1, 0, 1); }\n");
    // Three ways to name an include: a bare name beside the effect, an absolute path, and a
    // relative one that climbs from Shaders\Lit to Shaders and comes back down to Lit\blue.fxh.
    // The pixel program calls a function from each, so an include that is not read fails the
    // compile.
    const std::string skin = Write("Shaders/Lit/skin.fx",
                                   "#include \"common.fxh\"\n#include \"" + folder.Windows("Other\\far.fxh") +
                                       "\"\n#include \"..\\Lit\\blue.fxh\"\n"
                                       "float4 P() : COLOR { return Red() + Green() + Blue(); }\n"
                                       "technique Skin { pass { PixelShader = compile ps_2_0 P(); } }\n");
    KyD3DXEffectFile* file = Load(skin);
    ASSERT_NE(file, nullptr) << (FactoryErrors().empty() ? "" : FactoryErrors()[0]);
    EXPECT_NE(file->GetTechniqueSet("Skin"), nullptr);

    KyD3DXEffectInclude include;
    // The base is given as the path of a file, not of a folder: everything after the last
    // backslash is cut and the backslash kept, so that an include's name can be appended directly.
    include.SetBaseFolder("C:\\Shaders\\Lit\\skin.fx");
    EXPECT_STREQ(include.GetBaseFolder(), "C:\\Shaders\\Lit\\");
    const void* data = nullptr;
    gpu::UINT bytes = 0;
    // Open must report the failure by its result, since that is how D3DX learns that an include
    // could not be read.
    EXPECT_EQ(include.Open(gpu::D3DXINC_LOCAL, "missing.fxh", nullptr, &data, &bytes), gpu::E_FAIL);
}

TEST_F(EffectFileTest, AKnownPathOnTheDeviceIsTheSameFileWithoutCompiling) {
    const std::string path = Write("lit.fx", kLit);
    KyD3DXEffectFile* first = Load(path);
    ASSERT_NE(first, nullptr);
    // Remembered so that a file object that stayed the same but had its effect made anew would
    // still be noticed.
    gpu::ID3DXEffect* effect = first->GetEffect();
    // The text on disk is replaced with something that cannot compile. If the second load read the
    // file, it would return null or leave an error, and the checks below would fail.
    Write("lit.fx", "this is no effect");
    EXPECT_EQ(Load(path), first);
    EXPECT_EQ(first->GetEffect(), effect) << "not made again";
    EXPECT_TRUE(FactoryErrors().empty()) << "the broken text was not read";
    EXPECT_EQ(KyD3DXEffectFactory::Get()->GetEffectFileCount(), 1u);
}

TEST_F(EffectFileTest, AParameterNoTechniqueUsesIsDroppedAndUsedOnesGetHandles) {
    KyD3DXEffectFile* file = Load(Write("lit.fx", kLit));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->FindParameter("Unused"), nullptr);
    for (const char* name : {"WorldViewProj", "Tint"}) {
        SCOPED_TRACE(name);
        KyD3DXEffectParameter* parameter = file->FindParameter(name);
        ASSERT_NE(parameter, nullptr);
        // The handle is compared with the effect's own answer first and with null afterwards; the
        // first check alone would also pass if both were null.
        EXPECT_EQ(parameter->m_hParameter, file->GetEffect()->GetParameterByName(nullptr, name));
        EXPECT_NE(parameter->m_hParameter, nullptr);
    }
    // kLit declares three parameters; with Unused dropped, two are left, and its one technique
    // uses both of them.
    EXPECT_EQ(file->GetParameterCount(), 2u);
    EXPECT_EQ(file->GetTechniqueSet("Lit")->GetTechnique(0)->GetParameterCount(), 2u);
}

TEST_F(EffectFileTest, OneResetReachesEachEffectOnceHoweverManyShadersPassIt) {
    KyD3DXEffectFile* lit = Load(Write("lit.fx", kLit));
    KyD3DXEffectFile* red = Load(Write("red.fx", Named("Red", "1, 0, 0, 1")));
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(red, nullptr);
    KyD3DXEffectShader* first = lit->GetTechniqueSet("Lit")->GetShader(renderer, 0);
    KyD3DXEffectShader* second = red->GetTechniqueSet("Red")->GetShader(renderer, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both shaders are initialized before the log starts, so that programs made by this step are
    // not counted as the work of the reset.
    ASSERT_TRUE(first->Initialize());
    ASSERT_TRUE(second->Initialize());

    StartLog();
    // Each shader passes on both events. If every call reached both effects, the two resets would
    // give two vertex and four pixel shaders instead of the one and two expected.
    first->OnDeviceLost();
    second->OnDeviceLost();
    first->OnDeviceReset();
    second->OnDeviceReset();
    // Each effect makes its programs again once: Lit two, Red one.
    EXPECT_EQ(CallsStarting("CreateVertexShader"), 1u);
    EXPECT_EQ(CallsStarting("CreatePixelShader"), 2u);

    // The next reset count reaches them again.
    StartLog();
    // The count tells the factory whether it has already dealt with a reset, so one more than the
    // renderer's present count stands for a new one. Loss comes before reset, as it does on a real
    // device.
    KyD3DXEffectFactory::HandleLostDevice(renderer->GetResetCount() + 1);
    KyD3DXEffectFactory::HandleResetDevice(renderer->GetResetCount() + 1);
    EXPECT_EQ(CallsStarting("CreatePixelShader"), 2u);
}

TEST_F(EffectFileTest, AfterADeviceChangeTheShaderRelinksBeforeItDraws) {
    const std::string path = Write("lit.fx", kLit);
    KyD3DXEffectFile* file = Load(path);
    ASSERT_NE(file, nullptr);
    // The file, technique and shader objects outlive the release below; just their links to
    // Direct3D are cleared. That is why these pointers can still be used after the effects are
    // gone.
    KyD3DXEffectTechnique* technique = file->GetTechniqueSet("Lit")->GetTechnique(0);
    KyD3DXEffectShader* shader = technique->GetShader(renderer);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->Initialize());

    // What a new device does to every effect.
    KyD3DXEffectFactory::ReleaseAllEffects();
    EXPECT_EQ(file->GetEffect(), nullptr);
    EXPECT_EQ(technique->GetHandle(), nullptr);
    EXPECT_EQ(shader->GetEffect(), nullptr);
    EXPECT_FALSE(shader->IsInitialized());
    // The parameter is still listed, but its handle is null: handles belong to one effect object
    // and mean nothing once that has been released.
    EXPECT_EQ(file->FindParameter("Tint")->m_hParameter, nullptr);

    StartLog();
    KyShaderCallContext call;
    // The re-link is set off by the first step of drawing, with no new Initialize() call from the
    // test. A result of 0 is success here.
    EXPECT_EQ(shader->PreProcessPipeline(call), 0);
    ASSERT_NE(file->GetEffect(), nullptr) << "the file was made again";
    EXPECT_EQ(CallsStarting("CreatePixelShader"), 1u) << "compiled on the device";
    EXPECT_TRUE(file->IsOnDevice());
    // The shader, the technique and the parameters each keep their own link into the effect, so
    // each is compared with the new effect. One left behind would point into the released one.
    EXPECT_EQ(shader->GetEffect(), file->GetEffect());
    EXPECT_EQ(technique->GetHandle(), file->GetEffect()->GetTechniqueByName("Lit"));
    EXPECT_EQ(file->FindParameter("Tint")->m_hParameter, file->GetEffect()->GetParameterByName(nullptr, "Tint"));
    // The technique in kLit has a single pass, so FirstPass answers 1 and NextPass 0, which shows
    // that the re-linked shader can be stepped through.
    EXPECT_EQ(shader->FirstPass(), 1u);
    EXPECT_EQ(shader->NextPass(), 0u);
    EXPECT_EQ(KyD3DXEffectFactory::Get()->GetEffectFileCount(), 1u) << "the same file";
}

TEST_F(EffectFileTest, ACompileWithoutDeviceWritesItsCompiledFormOnlyWhereItWasTold) {
    const std::string path = Write("src/skin.fx", kLit);
    // Makes the factory without giving it a renderer. Load() is avoided in this test because it
    // sets one, and the compile would then have a device.
    KyD3DXEffectFactory::Get();
    ASSERT_EQ(KyD3DXEffectFactory::GetDevice(), nullptr);
    KyD3DXEffectFile* parsed = KyD3DXEffectFactory::LoadEffectFile(path.c_str());
    ASSERT_NE(parsed, nullptr);
    // LoadEffectFile was called directly, so the file has to be listed by hand to be deleted in
    // TearDown.
    owned.push_back(parsed);
    EXPECT_TRUE(parsed->IsParsed());
    EXPECT_EQ(parsed->GetEffect(), nullptr) << "a device-less effect serves the parse only";
    EXPECT_NE(parsed->GetTechniqueSet("Lit"), nullptr);
    EXPECT_EQ(parsed->GetTechniqueSet("Lit")->GetShader(renderer, 0), nullptr) << "it can make no shader";
    EXPECT_FALSE(folder.Exists("src/skin.fxo"));
    EXPECT_FALSE(std::filesystem::exists("D:"));
    EXPECT_TRUE(FactoryErrors().empty());

    // Into a folder set for it.
    delete parsed;
    // Deleting and clearing go together, since TearDown would otherwise free the file a second
    // time. With the old file gone, the next load has to compile again, which is what writes the
    // compiled form.
    owned.clear();
    std::filesystem::create_directories(folder.Native("out"));
    KyD3DXEffectFactory::SetCompiledEffectDirectory(folder.Windows("out").c_str());
    ASSERT_NE(KyD3DXEffectFactory::LoadEffectFile(path.c_str()), nullptr);
    owned.push_back(KyD3DXEffectFactory::Get()->FindEffectFile(path.c_str()));
    ASSERT_TRUE(folder.Exists("out/skin.fxo"));
    // The source src/skin.fx ends up as out/skin.fxo: the name is kept, the folder replaced and
    // the ending changed. The check looks at the first four bytes only.
    EXPECT_EQ(folder.Read("out/skin.fxo").rfind("FVFX", 0), 0u);

    // A folder that cannot be written is reported; the parse stands.
    delete owned.back();
    owned.clear();
    // By now out\skin.fxo is a file, so no folder can exist beneath it. This makes the write fail
    // on any machine without relying on access rights.
    KyD3DXEffectFactory::SetCompiledEffectDirectory(folder.Windows("out\\skin.fxo\\deeper").c_str());
    KyD3DXEffectFile* again = KyD3DXEffectFactory::LoadEffectFile(path.c_str());
    ASSERT_NE(again, nullptr);
    owned.push_back(again);
    // The error list was not cleared in this test, so exactly one entry also shows that the
    // successful write before it reported nothing.
    ASSERT_EQ(FactoryErrors().size(), 1u);
    EXPECT_EQ(FactoryErrors()[0].rfind("Failed to write compiled D3D Effect ", 0), 0u) << FactoryErrors()[0];
}

// ---- The library.

class EffectLibraryTest : public EffectFileTest {
protected:
    // Makes the library on the renderer and returns it by its own type, since Create hands out
    // just the base type. The library is a single instance, which TearDown deletes unless the test
    // has done so. The checks here are not fatal, so the result can be null after a failed
    // creation.
    KyD3DXEffectShaderLibrary* Create(const std::vector<std::string>& folders, bool recurse) {
        // These pointers borrow from the strings in folders, which live until the call is over. An
        // empty list gives a count of 0 and a library with no files.
        std::vector<const char*> paths;
        for (const std::string& f : folders) paths.push_back(f.c_str());
        KyShaderLibrary* library = nullptr;
        EXPECT_TRUE(KyD3DXEffectShaderLibrary::Create(renderer, static_cast<uint32_t>(paths.size()), paths.data(),
                                                      recurse, library));
        EXPECT_EQ(library, KyD3DXEffectShaderLibrary::GetInstance());
        return KyD3DXEffectShaderLibrary::GetInstance();
    }
    // Names come in the order in which the library holds its files, so a comparison with a list
    // checks the order of loading too.
    std::vector<std::string> FileNames(const KyD3DXEffectShaderLibrary* library) const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < library->GetEffectFileCount(); ++i)
            names.push_back(library->GetEffectFile(i)->GetName());
        return names;
    }
};

TEST_F(EffectLibraryTest, KindsAreScannedInOrderAndSubfoldersOnlyWithRecursion) {
    // The files are written in an order other than the expected one, and with mixed-case endings,
    // so neither the order of creation nor an exact match of case can make the test pass by
    // chance.
    Write("fx/sub/b.fxl", Named("B", "0, 0, 1, 1"));
    Write("fx/A.FXO", CompiledForm(Named("A2", "0, 1, 0, 1")));
    Write("fx/a.fx", Named("A", "1, 0, 0, 1"));
    Write("fx/notes.txt", "not an effect");
    const std::string fx = folder.Windows("fx");
    const std::string prefix = fx + "\\";

    std::vector<KyD3DString> found;
    // The single .fxl file lies in a subfolder, so the flat scan finds none and the recursive one
    // finds one. Results are added to the same list, which still holds one entry afterwards.
    EXPECT_EQ(KyD3DXEffectShaderLibrary::ScanDirectory(fx.c_str(), ".FXL", false, found), 0u);
    EXPECT_EQ(KyD3DXEffectShaderLibrary::ScanDirectory((fx + "/").c_str(), ".FXL", true, found), 1u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::string(found[0].c_str()), fx + "/sub\\b.fxl") << "a folder ending in '/' gets no backslash";
    EXPECT_EQ(KyD3DXEffectShaderLibrary::ScanDirectory("", ".FX", true, found), 0u);

    KyD3DXEffectShaderLibrary* library = Create({fx}, true);
    ASSERT_NE(library, nullptr);
    // All .fx files come first, then .fxo, then .fxl, and each name keeps the spelling it has on
    // disk.
    EXPECT_EQ(FileNames(library),
              (std::vector<std::string>{prefix + "a.fx", prefix + "A.FXO", prefix + "sub\\b.fxl"}));
    for (const char* shader : {"A", "A2", "B"}) EXPECT_NE(library->FindTechniqueSet(shader), nullptr) << shader;

    delete library;
    // The factory is destroyed as well, after the library that used it, so the second library
    // starts without any known files.
    KyD3DXEffectFactory::Destroy();
    library = Create({fx}, false);
    EXPECT_EQ(FileNames(library), (std::vector<std::string>{prefix + "a.fx", prefix + "A.FXO"}));
}

// The state manager holds the renderer's state cache and the device; a
// library that kept it past its own end would keep both past the renderer.
TEST_F(EffectLibraryTest, ShuttingTheLibraryDownLetsTheStateManagerGo) {
    Write("fx/glass.fx", Named("Glass", "1, 0, 0, 1"));
    KyDX9RenderState* state = renderer->GetRenderState();
    ASSERT_NE(state, nullptr);
    // Taken before the library exists. The raw pointer above adds no reference of its own, so
    // after the library is deleted the count must fall back to exactly this number.
    const uint32_t before = state->GetRefCount();
    KyD3DXEffectShaderLibrary* library = Create({folder.Windows("fx")}, false);
    ASSERT_NE(library, nullptr);
    ASSERT_NE(library->GetShader(renderer, "Glass", 0), nullptr);
    // Makes sure that a state manager exists. Without one the count would never rise, and the
    // final comparison would prove nothing.
    ASSERT_NE(KyD3DXEffectStateManager::GetEffectStateManager(renderer), nullptr);
    EXPECT_GT(state->GetRefCount(), before) << "the manager serves the cache";
    delete library;
    EXPECT_EQ(state->GetRefCount(), before) << "the cache is the renderer's alone again";
}

TEST_F(EffectLibraryTest, ALaterFileNamingAShaderAgainWinsAndBothStayLoaded) {
    Write("one/glass.fx", Named("Glass", "1, 0, 0, 1"));
    Write("two/glass.fx", Named("Glass", "0, 1, 0, 1"));
    KyD3DXEffectShaderLibrary* library = Create({folder.Windows("one"), folder.Windows("two")}, false);
    ASSERT_EQ(library->GetEffectFileCount(), 2u);
    KyShader* shader = library->GetShader(renderer, "Glass", 0);
    ASSERT_NE(shader, nullptr);
    // Index 1 is the file from folder "two", as folders are loaded in the order given. Comparing
    // with the shader its technique has already made shows which file answered the request.
    EXPECT_EQ(shader, library->GetEffectFile(1)->GetTechniqueSet("Glass")->GetTechnique(0)->GetMadeShader());
    EXPECT_EQ(library->GetShaderLibraryDesc()->GetDescriptionCount(), 2u) << "each file describes its shader";
}

TEST_F(EffectLibraryTest, APathLoadedTwiceIsListedOnce) {
    const std::string path = Write("lit.fx", kLit);
    KyD3DXEffectShaderLibrary* library = Create({}, false);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->LoadShader(path.c_str()));
    EXPECT_TRUE(library->LoadShader(path.c_str())) << "the file was loaded; its registration was refused";
    EXPECT_EQ(library->GetEffectFileCount(), 1u);
    // Registration answers false for a file already listed and for null, whereas LoadShader
    // answers true for a known path. Callers must not read the two results alike.
    EXPECT_FALSE(library->RegisterEffectFile(library->GetEffectFile(0)));
    EXPECT_FALSE(library->RegisterEffectFile(nullptr));
    EXPECT_FALSE(library->LoadShader(folder.Windows("none.fx").c_str()));
    EXPECT_EQ(library->GetShaderLibraryDesc()->GetDescriptionCount(), 1u);
}

TEST_F(EffectLibraryTest, RequestsAnswerShadersOfTheDirect3D9RendererOnly) {
    Write("fx/lit.fx", kLit);
    KyShaderLibrary* none = nullptr;
    const char* folders[] = {"nowhere"};
    // With neither a renderer nor a module instance there is no way to get a device, so creation
    // fails, leaves the out pointer null and leaves no instance behind.
    EXPECT_FALSE(KyD3DXEffectShaderLibrary::Create(nullptr, 1, folders, false, none)) << "no renderer, no module";
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(KyD3DXEffectShaderLibrary::GetInstance(), nullptr);

    KyD3DXEffectShaderLibrary* library = Create({folder.Windows("fx")}, false);
    // A request without a renderer gets no shader and must not replace the renderer the library
    // already has.
    EXPECT_EQ(library->GetShader(nullptr, "Lit", 0), nullptr);
    EXPECT_EQ(library->GetRenderer(), renderer.Get()) << "unchanged";
    EXPECT_EQ(library->GetShader(renderer, "lit", 0), nullptr) << "names are exact";
    KyShader* lit = library->GetShader(renderer, "Lit", 0);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->GetRTTI(), &KyD3DXEffectShader::ms_RTTI);
    // The set has one implementation, at index 0, so an index of 9 falls back to that same shader.
    // ReleaseShader has no such fallback: index 1 is refused below.
    EXPECT_EQ(library->GetShader(renderer, "Lit", 9), lit) << "an implementation it lacks asks the best";

    EXPECT_FALSE(library->ReleaseShader("Lit", 1)) << "past the set's size";
    EXPECT_FALSE(library->ReleaseShader(nullptr));
    // A shader can be let go by pointer or by name and index. Once released by pointer, it is gone
    // for the name as well, and lit must not be used after this.
    EXPECT_TRUE(library->ReleaseShader(lit));
    EXPECT_FALSE(library->ReleaseShader("Lit", 0)) << "already let go";
}

TEST_F(EffectLibraryTest, WithoutARendererALibraryOfAHostModuleCompilesOnATemporaryDevice) {
    Write("fx/lit.fx", kLit);
    const std::string fx = folder.Windows("fx");
    const char* folders[] = {fx.c_str()};
    // The module instance is static. It is set back to 0 before the first fatal check, so that a
    // failing assertion cannot leave it set for later tests.
    KyD3DXEffectShaderLibrary::SetModuleInstance(1);
    KyShaderLibrary* made = nullptr;
    const bool created = KyD3DXEffectShaderLibrary::Create(nullptr, 1, folders, false, made);
    KyD3DXEffectShaderLibrary::SetModuleInstance(0);
    ASSERT_TRUE(created);
    KyD3DXEffectShaderLibrary* library = KyD3DXEffectShaderLibrary::GetInstance();
    ASSERT_EQ(made, library);
    EXPECT_EQ(library->GetRenderer(), nullptr);
    ASSERT_EQ(library->GetEffectFileCount(), 1u);
    KyD3DXEffectFile* file = library->GetEffectFile(0);
    // The device is one the factory got for itself, not the renderer's, and the file counts as on
    // a device even so.
    ASSERT_NE(KyD3DXEffectFactory::GetDevice(), nullptr) << "the factory keeps the temporary device";
    EXPECT_NE(KyD3DXEffectFactory::GetDevice(), renderer->GetD3DDevice());
    EXPECT_TRUE(file->IsOnDevice());
    win32::WindowClassEx info;
    // Win32 structures of this kind carry their own size, which has to be filled in before the
    // call. The lookup uses the module value 1 set above, as a window class is found by module and
    // name together.
    info.size = sizeof(info);
    EXPECT_FALSE(win32::GetClassInfoExA(static_cast<win32::ModuleHandle>(1), "TempFXLoaderWindowClass", &info))
        << "the window and its class are let go after the load";

    // The renderer's request makes the file again on its device.
    KyShader* lit = library->GetShader(renderer, "Lit", 0);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(KyD3DXEffectFactory::GetDevice(), renderer->GetD3DDevice());
    EXPECT_TRUE(file->IsOnDevice());
    EXPECT_EQ(library->GetShaderLibraryDesc()->GetDescriptionCount(), 1u);
}

TEST_F(EffectLibraryTest, TheLibraryNamesItsThreeAssetTags) {
    KyD3DXEffectShaderLibrary* library = Create({}, false);
    ASSERT_EQ(library->GetAssetTagCount(), 3u);
    EXPECT_STREQ(library->GetAssetTag(0), "fx-shader");
    EXPECT_STREQ(library->GetAssetTag(1), "fx-shader-compiled");
    EXPECT_STREQ(library->GetAssetTag(2), "fxl-shader");
    // An index past the last tag gives null instead of reading beyond the list.
    EXPECT_EQ(library->GetAssetTag(3), nullptr);
    EXPECT_STREQ(library->GetName(), "KyD3DXEffectShaderLib");
}

TEST_F(EffectLibraryTest, TheModuleRegistersTheCreationFunctionUnderTheLibraryName) {
    // Remembers whether the creation function was already registered when the test began, because
    // Shutdown below takes it out for the whole process, not just for this test.
    bool registered = false;
    for (uint32_t i = 0; i < KyShaderFactory::GetLibraryCreatorCount(); ++i)
        registered |= KyShaderFactory::GetLibraryCreator(i) == &KyD3DXEffectShaderLibrary::Create;
    KyD3DXEffectShaderModule::Init();
    Write("fx/lit.fx", kLit);
    const std::string fx = folder.Windows("fx");
    const char* folders[] = {fx.c_str()};
    KyShaderLibrary* library = nullptr;
    EXPECT_TRUE(KyShaderFactory::CreateLibraryByName("KyD3DXEffectShaderLib", renderer, 1, folders, false, library));
    EXPECT_EQ(library, KyD3DXEffectShaderLibrary::GetInstance());
    // The library goes before the module is shut down, and the pointer is then cleared, so that
    // the refused creation below starts from null rather than from a deleted object.
    delete library;
    KyD3DXEffectShaderModule::Shutdown();
    library = nullptr;
    // One Shutdown has to be enough even when the function was registered before this test called
    // Init(), so a second Init() must not count as a second registration.
    EXPECT_FALSE(KyShaderFactory::CreateLibraryByName("KyD3DXEffectShaderLib", renderer, 1, folders, false, library));
    if (registered) KyD3DXEffectShaderModule::Init();  // as the test binary's start-up left it
}

}  // namespace
