// The shader factory and the library's life: shaders kept by name and
// implementation, the device-thread rule, version tokens, the library's
// start-up and shutdown, binding the shader system again, and taking over
// from another factory.
#include <thread>
#include <vector>

#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"

namespace {

using dx9test::ShaderTest;

// Answers any name with a new shader and counts how often it was asked. An unchanged count
// therefore means that the factory served a request from its own store.
class CountingLibrary : public KyShaderLibrary {
public:
    CountingLibrary() : KyShaderLibrary("Counting") {}
    KyShader* GetShader(KyRenderer*, const char* name, uint32_t implementation) override {
        ++made;
        auto* shader = new KyD3DShader();
        // The shader carries the name and implementation it was asked for, which the tests then
        // use to look it up.
        shader->SetName(KyFixedString(name));
        shader->SetImplementation(implementation);
        shader->SetBestImplementation(best);
        return shader;
    }
    int made = 0;
    // Copied into each new shader as its best-implementation mark, which lets a lookup without a
    // specific implementation find it.
    bool best = true;
};

// Adds a counting library to the shader fixture. The base set-up runs first because the factory is
// fetched after it, and the clean-up goes the other way, dropping the libraries before the base
// tear-down.
class ShaderFactoryTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        library = new CountingLibrary();
        KyD3DShaderFactory::Get()->InsertLibrary(library);
    }
    void TearDown() override {
        // The factory may be gone here, because one test shuts the library down itself and starts
        // it again.
        if (KyD3DShaderFactory::Get() != nullptr) KyD3DShaderFactory::Get()->RemoveAllLibraries();
        // Drops the fixture's own reference as well, so the library does not outlive the base
        // tear-down through this pointer.
        library = nullptr;
        ShaderTest::TearDown();
    }
    KyPointer<CountingLibrary> library;
};

TEST_F(ShaderFactoryTest, AShaderIsKeptByNameAndImplementationAndAsItsNamesBest) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    KyShader* shader = factory->RetrieveShader(KyFixedString("Skin"), 2);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(factory->FindShaderInCache(KyFixedString("Skin"), 2), shader);
    // The cast turns -1 into the largest 32-bit value, which asks for the best implementation
    // stored under the name and not for a numbered one.
    EXPECT_EQ(factory->FindShaderInCache(KyFixedString("Skin"), static_cast<uint32_t>(-1)), shader);
    EXPECT_EQ(factory->RetrieveShader(KyFixedString("Skin"), 2), shader);
    EXPECT_EQ(library->made, 1) << "the second retrieval asks no library";
    // The counting library does not set a renderer on the shaders it makes, so this checks that
    // retrieval attached the shader to the fixture's renderer.
    EXPECT_EQ(static_cast<KyD3DShader*>(shader)->GetRenderer(), renderer.Get());
}

TEST_F(ShaderFactoryTest, AWorkerThreadGetsNothingEvenForAStoredShader) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    // Stores the shader from the owning thread first. The worker's null then comes from the thread
    // rule and not from a missing shader.
    ASSERT_NE(factory->RetrieveShader(KyFixedString("Skin"), 2), nullptr);
    // Starts as a non-null marker so that the null below must have come from the call. It is
    // compared and never dereferenced.
    KyShader* fromWorker = reinterpret_cast<KyShader*>(1);
    std::thread worker([&] { fromWorker = factory->RetrieveShader(KyFixedString("Skin"), 2); });
    // Joining before the read is what makes the worker's write visible here without a lock.
    worker.join();
    EXPECT_EQ(fromWorker, nullptr);
    // Fatal because calling back() on an empty vector is undefined.
    ASSERT_FALSE(FactoryErrors().empty());
    EXPECT_NE(FactoryErrors().back().find("on a thread that does not own the D3DDevice"), std::string::npos);
}

TEST_F(ShaderFactoryTest, AnEmptyNameOrNoLibraryShaderIsReported) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    EXPECT_EQ(factory->RetrieveShader(KyFixedString(""), 0), nullptr);
    EXPECT_EQ(FactoryErrors().back(), "Attempting to RetrieveShader w/out a valid name!\n");
    // The counting library would make a shader for any name, so it has to go before a lookup can
    // fail.
    factory->RemoveAllLibraries();
    EXPECT_EQ(factory->RetrieveShader(KyFixedString("Gone"), 3), nullptr);
    EXPECT_EQ(FactoryErrors().back(), "Failed to find shader Gone, Implementation 3\n");
}

// A shader with a program: released around a reset, made again after it.
class ProgramLibrary : public KyShaderLibrary {
public:
    // Keeps a counted reference to the program, which it puts into each shader it makes.
    explicit ProgramLibrary(KyD3DPixelShader* program) : KyShaderLibrary("Programs"), m_spProgram(program) {}
    KyShader* GetShader(KyRenderer*, const char* name, uint32_t implementation) override {
        auto* shader = new KyD3DShader();
        shader->SetName(KyFixedString(name));
        shader->SetImplementation(implementation);
        KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
        pass->SetPixelShader(m_spProgram);
        shader->AddPass(pass);
        // Initialize comes last, when the pass and its pixel program are already in place.
        shader->Initialize();
        return shader;
    }

private:
    KyPointer<KyD3DPixelShader> m_spProgram;
};

TEST_F(ShaderFactoryTest, KeptShadersReleaseTheirDeviceObjectsAndMakeThemAgain) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    // The fixture's library answers any name and was inserted first, so it is removed to let the
    // request for "Reset" reach the program library.
    factory->RemoveAllLibraries();
    KyD3DPixelShader* program = PixelProgram("reset.ps", dx9test::kColorPixelProgram);
    ASSERT_NE(program, nullptr);
    factory->InsertLibrary(new ProgramLibrary(program));
    KyShader* shader = factory->RetrieveShader(KyFixedString("Reset"), 1);
    ASSERT_NE(shader, nullptr);
    // Releases device objects but not the shader itself: the factory keeps it, so the same pointer
    // is still good for the checks below and after RecreateShaders.
    factory->ReleaseRendererShaders();
    EXPECT_FALSE(shader->IsInitialized());
    EXPECT_FALSE(program->HasDeviceObject());
    EXPECT_EQ(static_cast<KyD3DShader*>(shader)->GetRenderer(), nullptr);
    factory->RecreateShaders();
    EXPECT_TRUE(shader->IsInitialized());
    EXPECT_TRUE(program->HasDeviceObject());
    EXPECT_NE(program->GetConstantTable(), nullptr) << "the table is read again from the code";
}

TEST_F(ShaderFactoryTest, VersionTokensCarryTheirKind) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    // The upper half of a Direct3D 9 version token gives the kind, 0xFFFE for vertex and 0xFFFF
    // for pixel programs. The lower half is major times 256 plus minor, so 3.0 becomes 0x0300 and
    // 0x0201 reads back as 2 and 1.
    EXPECT_EQ(factory->CreateVertexShaderVersion(3, 0), 0xFFFE0300u);
    EXPECT_EQ(factory->CreatePixelShaderVersion(3, 0), 0xFFFF0300u);
    EXPECT_EQ(factory->GetMajorPixelShaderVersion(0xFFFF0201u), 2u);
    EXPECT_EQ(factory->GetMinorPixelShaderVersion(0xFFFF0201u), 1u);
    EXPECT_STREQ(factory->GetPlatformName(), "DX9");
}

TEST_F(ShaderFactoryTest, ProgramDirectoriesAreTheProgramFactorys) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    factory->AddProgramDirectory("Data/Shaders");
    // The forward slash comes back as a backslash, so callers cannot compare the result with the
    // text they added.
    EXPECT_STREQ(factory->GetFirstProgramDirectory(), "Data\\Shaders");
    // GetFirstProgramDirectory begins the walk; with one directory added, the next step ends it.
    EXPECT_EQ(factory->GetNextProgramDirectory(), nullptr);
}

TEST_F(ShaderFactoryTest, TheLibrarysLifeIsOnceAndNoCreatorOutlivesIt) {
    KyDX9Library::Init();  // a second start-up does nothing
    // Checked while the library is running, so that the null after Shutdown shows the creator was
    // removed and not merely absent all along.
    EXPECT_NE(KyD3DShaderProgramFactory::GetCreator("hlsl"), nullptr);
    KyD3DShaderProgramFactory* programs = KyD3DShaderProgramFactory::GetInstance();
    KyDX9Seams::GetShaderSystem().BindShaderSystem(*renderer);
    EXPECT_EQ(KyD3DShaderProgramFactory::GetInstance(), programs) << "binding again keeps the program factory";
    // The fixture's reference, the factory's libraries and the renderer are all let go before
    // Shutdown, in that order.
    library = nullptr;
    KyD3DShaderFactory::Get()->RemoveAllLibraries();
    DestroyRenderer();
    // One Shutdown ends the library even though Init was called again at the top, so start-ups are
    // not counted.
    KyDX9Library::Shutdown();
    EXPECT_EQ(KyD3DShaderProgramFactory::GetCreator("hlsl"), nullptr);
    EXPECT_EQ(KyD3DShaderProgramFactory::GetCreator("vso"), nullptr);
    EXPECT_EQ(KyD3DShaderFactory::Get(), nullptr);
    KyDX9Library::Shutdown();  // without a start-up: nothing
    KyDX9Library::Init();      // for the fixture's own shutdown
}

// A factory of another system that was current first: it keeps its
// libraries in a list.
class OtherFactory : public KyShaderFactory {
public:
    // Constructing this factory makes it the current one, displacing whichever was current before.
    OtherFactory() { SetInstance(this); }
    uint32_t GetMajorVertexShaderVersion(uint32_t) const override { return 0; }
    uint32_t GetMinorVertexShaderVersion(uint32_t) const override { return 0; }
    uint32_t CreateVertexShaderVersion(uint32_t, uint32_t) const override { return 0; }
    uint32_t GetMajorGeometryShaderVersion(uint32_t) const override { return 0; }
    uint32_t GetMinorGeometryShaderVersion(uint32_t) const override { return 0; }
    uint32_t CreateGeometryShaderVersion(uint32_t, uint32_t) const override { return 0; }
    uint32_t GetMajorPixelShaderVersion(uint32_t) const override { return 0; }
    uint32_t GetMinorPixelShaderVersion(uint32_t) const override { return 0; }
    uint32_t CreatePixelShaderVersion(uint32_t, uint32_t) const override { return 0; }
    const char* GetPlatformName() const override { return "OTHER"; }
    const char* GetFirstProgramDirectory() override { return nullptr; }
    const char* GetNextProgramDirectory() override { return nullptr; }
    void AddProgramDirectory(const char*) override {}
    void RemoveProgramDirectory(const char*) override {}
    void RemoveAllProgramDirectories() override {}
    // The list stores counted pointers, so a library passed in as a bare new expression is owned
    // from here on.
    void InsertLibrary(KyShaderLibrary* library) override { libraries.push_back(library); }
    void RemoveAllLibraries() override { libraries.clear(); }
    KyShaderLibrary* GetFirstLibrary() override { return Next(0); }
    KyShaderLibrary* GetNextLibrary() override { return Next(cursor); }
    std::vector<KyPointer<KyShaderLibrary>> libraries;

private:
    // Moves the cursor one past the requested position, even at the end. With two libraries,
    // positions 0 and 1 return them and position 2 returns null, which stops a caller's First/Next
    // walk.
    KyShaderLibrary* Next(size_t at) {
        cursor = at + 1;
        return at < libraries.size() ? libraries[at].Get() : nullptr;
    }
    size_t cursor = 0;
};

// A library that can be found by name and has no shaders to give.
class NamedLibrary : public KyShaderLibrary {
public:
    explicit NamedLibrary(const char* name) : KyShaderLibrary(name) {}
    KyShader* GetShader(KyRenderer*, const char*, uint32_t) override { return nullptr; }
};

// These two callbacks are told apart from the defaults by address or result; 77 is returned so
// that the error path can be recognized.
bool OtherCreation(const char*, KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*&) { return false; }
uint32_t OtherErrors(const char*, uint32_t, uint32_t) { return 77; }

TEST_F(ShaderFactoryTest, TakingOverKeepsTheChangedCallbacksAndMovesTheLibraries) {
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    EXPECT_FALSE(factory->MakeCurrent()) << "current already";
    // The constructor takes over as the current factory, which is what gives MakeCurrent something
    // to do further down.
    KyPointer<OtherFactory> other = new OtherFactory();
    ASSERT_EQ(KyShaderFactory::GetInstance(), other.Get());
    other->SetLibraryCreationCallback(&OtherCreation);
    KyShaderFactory::SetErrorCallback(&OtherErrors);
    // Two libraries are added so that the transfer has to go beyond the first one.
    other->InsertLibrary(new NamedLibrary("Effects"));
    other->InsertLibrary(new NamedLibrary("Binary"));

    ASSERT_TRUE(factory->MakeCurrent());
    EXPECT_EQ(KyShaderFactory::GetInstance(), factory);
    // The libraries must leave the old factory and still be alive in the new one, so the lookups
    // below use the taking factory.
    EXPECT_TRUE(other->libraries.empty());
    ASSERT_NE(factory->FindLibrary("Effects"), nullptr);
    ASSERT_NE(factory->FindLibrary("Binary"), nullptr);
    EXPECT_NE(factory->FindLibrary("Counting"), nullptr) << "its own libraries stay";
    EXPECT_EQ(factory->FindLibrary("Binary")->GetRenderer(), renderer.Get()) << "joined with the renderer";
    EXPECT_EQ(factory->GetLibraryCreationCallback(), &OtherCreation);
    // No parse callback was set on the other factory, so the taking factory is expected to keep
    // its own default.
    EXPECT_EQ(factory->GetLibraryParseCallback(), factory->GetDefaultLibraryParseCallback())
        << "a default of the other factory is not taken";
    // The result of the installed callback comes back through ReportError, so 77 shows that the
    // replaced callback survived the change of factory.
    EXPECT_EQ(KyShaderFactory::ReportError(1, 0, "through %s", "the other's callback"), 77u);

    // Binding a renderer makes the factory current again.
    KyPointer<OtherFactory> again = new OtherFactory();
    // The constructor above displaced the factory once more; installing it for the renderer brings
    // it back without a direct MakeCurrent call here.
    KyDX9Seams::GetShaderSystem().InstallShaderFactory(*renderer);
    EXPECT_EQ(KyShaderFactory::GetInstance(), factory);
}

}  // namespace
