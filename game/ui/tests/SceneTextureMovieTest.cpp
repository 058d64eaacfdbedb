// Movies drawn into a scene texture: the movie entity's TargetEntity and
// TargetObject name the object whose base texture shows the movie; the load
// waits for the entity to enter the world, the object's own texture and
// colours come back when the movie goes. On the simulating device; the
// drawing itself on the GL device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/ui/kit/KyGFxAllocator.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxService.h"
#include "platform/gpu/SimulatedDevice.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

namespace {

// The tests also write this number as the string "9". Entities other than these two, such as 11
// and 77 below, have no scene graph.
constexpr tun::EntityID kScreenEntity = 9;
constexpr tun::EntityID kStageEntity = 12;

// One entity's scene graph: a root with the named screen below it.
class ScreenScene final : public tun::ISceneGraphQueries {
public:
    KyAVObject* GetSceneGraphFromEntity(tun::EntityID entity) override {
        if (entity == kStageEntity) return stage.Get();
        return entity == kScreenEntity ? root.Get() : nullptr;
    }
    tun::EntityID FindEntityForSceneGraph(KyAVObject*) override { return 0; }
    KyAVObject* GetObjectByName(KyAVObject* from, const char* name) override {
        // A null start gives null, so the result of a failed scene graph lookup can be passed
        // straight in.
        return from != nullptr ? from->GetObjectByName(KyFixedString(tov::InternedString(name))) : nullptr;
    }
    bool GetWorldTransform(KyAVObject*, tun::SceneWorldTransform&) override { return false; }
    // Answers with the object itself and does not climb to the top of the graph.
    KyAVObject* GetRoot(KyAVObject* object) override { return object; }

    KyPointer<KyNode> root;
    KyPointer<KyNode> stage = new KyNode();
};

// Notes the behaviours the model calls on its entity.
class NotingMovieModel final : public GFxMovieModel {
public:
    std::vector<std::string> calls;

protected:
    // Takes the place of the base model's call and records the name alone, so the tests can check
    // which behaviours ran and in what order without anything on the entity having to answer them.
    void CallBehavior(const char* name, tov::DataStream*) override { calls.emplace_back(name); }
};

class SceneTextureMovie : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        // Simulated() is virtual and is asked here, not in a constructor, so the derived fixture's
        // answer counts and the whole set-up below serves both devices.
        if (Simulated()) KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 240;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
        // A missing GL device skips the test, whereas a missing simulated one is a failure and is
        // caught by the next check. After a skip gtest still runs TearDown, with the model and
        // much else still null.
        if (!Simulated() && !renderer) GTEST_SKIP() << "skipped: no GL device here: " << KyDX9Direct3D::GetLastFailure();
        ASSERT_TRUE(renderer);
        folder = std::filesystem::path(testing::TempDir()) / "ui_scene_texture";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        moviegen::MovieDescription description;
        // The stage size differs from the 64x32 of the object's own texture, so the tests can tell
        // which of the two the movie's texture took.
        description.width = 256;
        description.height = 128;
        std::string reason;
        moviePath = (folder / "screen.swf").string();
        ASSERT_TRUE(moviegen::WriteMovieFiles(moviePath, description, "", &reason)) << reason;

        service = std::make_unique<GFxService>();
        service->SetMovieManager(
            KyGFxManager::Create(renderer, folder.string().c_str(), false, nullptr, &allocator, nullptr));
        ASSERT_NE(service->GetMovieManager(), nullptr);
        frame = new KyRenderFrame();
        // This is the frame whose steps TextureSteps() searches, so it has to be known to the
        // manager before a movie is loaded.
        service->GetMovieManager()->SetOverlayRenderFrame(frame);

        // The screen: a texture of its own and a red material.
        scene.root = new KyNode();
        screen = new KyNode();
        screen->SetName(KyFixedString(tov::InternedString("Screen")));
        scene.root->AttachChild(screen);
        ownTexture = KyRenderedTexture::Create(64, 32, renderer, KyTexture::FormatRequest());
        ASSERT_TRUE(ownTexture);
        texturing = new KyTexturingProperty();
        texturing->SetBaseTexture(ownTexture);
        screen->AttachProperty(texturing);
        material = new KyMaterialProperty();
        // Red is neither the white a loaded movie brings nor anything near it, so both the change
        // and the return to the old colours can be seen.
        material->SetAmbientColor(kRed);
        material->SetDiffuseColor(kRed);
        screen->AttachProperty(material);

        messages = new tov::MessageService();
        entity = new tun::Entity(nullptr, 7, true);
        // The entity takes the model in and the fixture does not delete it, so the plain pointer
        // is good for as long as the entity lives.
        model = new NotingMovieModel();
        ASSERT_TRUE(entity->AddBuiltinModel(GFxMovieModel::kModelID, model));
        model->Init(entity, tun::PropertyDescriptorList());
        model->BindServices(service.get(), nullptr, messages);
        model->BindSceneQueries(&scene);
    }
    void TearDown() override {
        // A model still set here means the test did not end its lifecycle itself, so its movie is
        // unloaded now, while the service and the scene still exist. Tests that have done so set
        // the pointer to null, which keeps the step from running twice.
        if (model != nullptr) model->OnLifecycleEnd(4);
        entity = nullptr;
        messages = nullptr;
        texturing = nullptr;
        material = nullptr;
        ownTexture = nullptr;
        screen = nullptr;
        scene.root = nullptr;
        frame = nullptr;
        service.reset();
        renderer = nullptr;
        KyDX9Direct3D::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::filesystem::remove_all(folder);
    }
    // The simulating device by default; the drawing test takes the GL one.
    virtual bool Simulated() const { return true; }
    // Sets both halves of the target through the property interface and reads them back, so a
    // refused value shows up here and not as a puzzling load failure later. This must come before
    // the load that is to use them.
    void Target(tun::EntityID target, const char* object) {
        model->m_targetEntity.SetValue(GFxMovieModel::kTargetEntity, &target);
        const tov::utf8string name(object);
        model->m_targetObject.SetValue(GFxMovieModel::kTargetObject, &name);
        ASSERT_EQ(model->m_targetEntity.Get(), target);
        ASSERT_EQ(model->m_targetObject.Get(), name);
    }
    // Follows the object's texturing property to the texture it shows at the moment: its own, or a
    // movie's while one is loaded. Without a base map the answer is null.
    KyTexture* ShownTexture() const {
        return texturing->GetBaseMap() != nullptr ? texturing->GetBaseMap()->GetTexture() : nullptr;
    }
    // Counts by identity how often the manager's texture step is in the frame. Twice would mean
    // that a reload had added it again and that the frame would run it twice.
    size_t TextureSteps() const {
        size_t count = 0;
        KyTCountedList<KyRenderStep>& steps = frame->GetRenderSteps();
        for (uint32_t i = 0; i < steps.GetCount(); ++i)
            if (steps.GetAt(i) == service->GetMovieManager()->GetTextureStep()) ++count;
        return count;
    }

    static constexpr KyColor kRed{1.0f, 0.0f, 0.0f};
    static constexpr KyColor kWhite{1.0f, 1.0f, 1.0f};
    KyGFxSysAlloc allocator;
    KyPointer<KyDX9Renderer> renderer;
    std::filesystem::path folder;
    std::string moviePath;
    std::unique_ptr<GFxService> service;
    KyPointer<KyRenderFrame> frame;
    ScreenScene scene;
    KyPointer<KyNode> screen;
    KyPointer<KyRenderedTexture> ownTexture;
    KyPointer<KyTexturingProperty> texturing;
    KyPointer<KyMaterialProperty> material;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::Entity> entity;
    NotingMovieModel* model = nullptr;
};

TEST_F(SceneTextureMovie, WaitsForTheWorldThenShowsOnItsObjectAndPutsTheObjectBackWhenItGoes) {
    Target(kScreenEntity, "Screen");
    // Before the entity is in the world nothing is loaded, only noted.
    EXPECT_TRUE(model->SetMoviePath(moviePath, model->GetLookupCategory()));
    EXPECT_EQ(model->GetMovie(), nullptr);
    // The path was accepted with true although no movie exists yet; this flag is what tells a load
    // put off from one that is done.
    EXPECT_TRUE(model->IsSceneTexturePending());
    EXPECT_TRUE(model->calls.empty());

    // The load noted above runs inside this call, with no second SetMoviePath.
    model->OnLifecycleEnd(3);
    ASSERT_NE(model->GetMovie(), nullptr);
    EXPECT_FALSE(model->IsSceneTexturePending());
    EXPECT_TRUE(model->IsSceneTextureLoaded());
    KyGFxManager* manager = service->GetMovieManager();
    // A scene texture movie goes into the manager's texture list and not into the overlays, so it
    // is drawn into its texture and not over the screen.
    ASSERT_EQ(manager->GetTextureMovies().size(), 1u);
    EXPECT_TRUE(manager->GetOverlayMovies().empty());
    KyGFxTextureMovie* movie = manager->GetTextureMovies()[0];
    EXPECT_EQ(movie, model->GetMovie());
    // The movie's texture takes the place (and the size) of the object's own.
    EXPECT_EQ(ShownTexture(), movie->GetTexture());
    // The size is the 64x32 of the texture replaced and not the movie's 256x128 stage.
    EXPECT_EQ(movie->GetTextureWidth(), 64u);
    EXPECT_EQ(movie->GetTextureHeight(), 32u);
    EXPECT_TRUE(material->GetAmbientColor() == kWhite);
    EXPECT_TRUE(material->GetDiffuseColor() == kWhite);
    EXPECT_EQ(TextureSteps(), 1u);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"OnGFxFileLoad"}));

    // A reload: the new movie shows, and the texture kept is still the
    // object's own; the texture step is in the frame once.
    EXPECT_TRUE(model->LoadMovie());
    ASSERT_EQ(manager->GetTextureMovies().size(), 1u);
    EXPECT_EQ(ShownTexture(), manager->GetTextureMovies()[0]->GetTexture());
    EXPECT_EQ(TextureSteps(), 1u);
    // The old movie is destroyed before the new one reports its load, so the two loads have one
    // OnGFxFileDestroyed between them.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"OnGFxFileLoad", "OnGFxFileDestroyed", "OnGFxFileLoad"}));

    model->OnLifecycleEnd(4);
    EXPECT_EQ(model->GetMovie(), nullptr);
    EXPECT_TRUE(manager->GetTextureMovies().empty());
    // This also checks the reload: had the second load saved what the object showed at that time,
    // the first movie's texture would come back here instead of the object's own.
    EXPECT_EQ(ShownTexture(), ownTexture.Get());
    EXPECT_TRUE(material->GetAmbientColor() == kRed);
    EXPECT_TRUE(material->GetDiffuseColor() == kRed);
    model = nullptr;
}

TEST_F(SceneTextureMovie, NothingLoadsWithoutTheSceneGraphTheObjectOrItsTexturing) {
    // The entity enters the world first, so each attempt below is made at once and answers false.
    // Before the world, a path would merely be noted and answered with true.
    model->OnLifecycleEnd(3);
    struct Case {
        const char* name;
        tun::EntityID target;
        const char* object;
    };
    // Each case stops at a different step: entity 11 has no scene graph, while entity 9 has one in
    // which no object is called "Missing".
    for (const Case& c : {Case{"no scene graph", 11, "Screen"}, Case{"no such object", kScreenEntity, "Missing"}}) {
        SCOPED_TRACE(c.name);
        Target(c.target, c.object);
        EXPECT_FALSE(model->SetMoviePath(moviePath, model->GetChangeCategory()));
        EXPECT_EQ(model->GetMovie(), nullptr);
    }
    // Now the entity and the object are both found, and the missing texturing property is the one
    // thing left to stop the load.
    screen->RemoveProperty(KyProperty::kTexturing);
    Target(kScreenEntity, "Screen");
    EXPECT_FALSE(model->LoadMovie());
    EXPECT_EQ(model->GetMovie(), nullptr);
    EXPECT_TRUE(service->GetMovieManager()->GetTextureMovies().empty());
    // A failed load calls no behaviour, neither the loaded one nor the destroyed one.
    EXPECT_TRUE(model->calls.empty());
}

// The movie drawn by the frame's own steps on the GL device: once loaded on
// its object, drawing the frame runs the manager's texture step, which
// draws the movie into the texture the object now shows.
class SceneTextureMovieDrawn : public SceneTextureMovie {
protected:
    bool Simulated() const override { return false; }
    // The texel at (x, y) of the texture the movie draws into.
    uint32_t Texel(KyRenderedTexture* texture, uint32_t x, uint32_t y) {
        // Reads one texel back through a copy in system memory, because Direct3D 9 does not let an
        // ordinary render target be locked. GetRenderTargetData needs a copy of the same size and
        // format. A failure gives 0xDEADBEEF, whose colour is not green and whose alpha is not 0,
        // so the checks after the draw fail on it.
        auto* data = static_cast<KyDX92DBufferData*>(texture->GetBuffer()->GetRendererData());
        if (data == nullptr || data->GetSurface() == nullptr) return 0xDEADBEEF;
        gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
        gpu::Ref<gpu::IDirect3DSurface9> copy;
        if (device->CreateOffscreenPlainSurface(texture->GetWidth(), texture->GetHeight(), gpu::D3DFMT_A8R8G8B8,
                                                gpu::D3DPOOL_SYSTEMMEM, copy.Out()) != gpu::D3D_OK ||
            device->GetRenderTargetData(data->GetSurface(), copy.Get()) != gpu::D3D_OK)
            return 0xDEADBEEF;
        gpu::D3DLOCKED_RECT locked;
        if (copy->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY) != gpu::D3D_OK) return 0xDEADBEEF;
        // The pitch counts bytes and may be larger than the width times 4, so the row is found in
        // bytes and the texel within it by index. For (8, 16) that is 16 pitches and then 32
        // bytes.
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        const uint32_t texel = reinterpret_cast<const uint32_t*>(row)[x];
        copy->UnlockRect();
        return texel;
    }
};

TEST_F(SceneTextureMovieDrawn, TheFramesTextureStepDrawsTheMovieIntoTheObjectsTexture) {
    // A 256x128 stage on the object's 64x32 texture: a green left half.
    moviegen::MovieDescription description;
    description.width = 256;
    description.height = 128;
    std::string reason;
    // Replaces the empty movie that SetUp wrote to the same path, which works because nothing has
    // loaded it yet.
    ASSERT_TRUE(moviegen::WriteMovieFiles(
        moviePath, description, "_root.createEmptyMovieClip('s', 1).drawRect(0, 0, 128, 128, 0x00FF00)\n", &reason))
        << reason;
    Target(kScreenEntity, "Screen");
    EXPECT_TRUE(model->SetMoviePath(moviePath, model->GetLookupCategory()));
    model->OnLifecycleEnd(3);
    ASSERT_NE(model->GetMovie(), nullptr);
    ASSERT_EQ(TextureSteps(), 1u);
    // The cast relies on the model having loaded a texture movie, which it does when a target
    // entity and object are set.
    KyRenderedTexture* shown = static_cast<KyGFxTextureMovie*>(model->GetMovie())->GetTexture();
    ASSERT_EQ(ShownTexture(), shown);
    // Read before any drawing, so that green found later must come from the frame and not from
    // what the texture held at the start.
    const uint32_t before = Texel(shown, 8, 16);
    EXPECT_NE(before & 0x00FFFFFFu, 0x0000FF00u) << "green before any frame";

    service->GetMovieManager()->Advance(0);
    frame->Draw();
    // The stage is shrunk by 256 / 64 = 4, so the rectangle's 128 units cover columns 0 to 31.
    // Column 8 lies inside it. Column 56 stands for stage position 224, where nothing is drawn, so
    // its alpha must be 0.
    EXPECT_EQ(Texel(shown, 8, 16) & 0x00FFFFFFu, 0x0000FF00u) << "the movie's left half";
    EXPECT_EQ(Texel(shown, 56, 16) >> 24, 0u) << "the movie's clear right half";
    model->OnLifecycleEnd(4);
    model = nullptr;
}

// TextureTargets: each key's entity's scene graph is drawn again after the
// separate-pass movie while it is loaded.
TEST_F(SceneTextureMovie, TextureTargetsFollowTheirKeysWhileASeparatePassMovieIsLoaded) {
    const bool on = true;
    ASSERT_EQ(model->m_separatePass.SetValue(GFxMovieModel::kSeparatePass, &on), tun::PropertyResult_Ok);
    tun::PropertyAccessor* targets = model->GetPropertyAccessors().at(GFxMovieModel::kTextureTargets).Get();
    KyGFxManager* manager = service->GetMovieManager();
    // The lowest flag bit of an object tells whether it is currently marked to be drawn again; the
    // test reads it directly to see which scene graphs are affected.
    auto drawnAgain = [](KyAVObject* object) { return (object->GetFlags() & 1u) != 0; };

    // Before the world and the movie: only kept.
    EXPECT_EQ(targets->SetValueFromStringByKey(model, "screen", "9"), tun::PropertyResult_Ok);
    // The whole string has to be a number: "9abc" is refused and not read as 9. It leaves no key
    // behind either, as the key count further down shows.
    EXPECT_EQ(targets->SetValueFromStringByKey(model, "bad", "9abc"), tun::PropertyResult_TypeMismatch);
    EXPECT_EQ(model->GetRedrawObjectCount(), 0u);
    EXPECT_FALSE(drawnAgain(scene.root));
    model->OnLifecycleEnd(3);
    ASSERT_TRUE(model->SetMoviePath(moviePath, model->GetLookupCategory()));
    ASSERT_EQ(manager->GetSeparateMovies().size(), 1u);
    // The key kept earlier takes effect with the load: the model and the manager each count one
    // object, the root that entity 9 leads to.
    EXPECT_EQ(model->GetRedrawObjectCount(), 1u);
    EXPECT_EQ(manager->GetRedrawObjectCount(), 1u);
    EXPECT_TRUE(drawnAgain(scene.root));

    // A key set again trades its target; a new key adds one; a removed key's goes.
    const tun::EntityID stage = kStageEntity;
    // The old target has to be taken off before the key's new one counts, or the root would stay
    // marked with no key leading to it.
    EXPECT_EQ(targets->SetValueByKey(model, "screen", &stage), tun::PropertyResult_Ok);
    EXPECT_FALSE(drawnAgain(scene.root));
    EXPECT_TRUE(drawnAgain(scene.stage));
    EXPECT_EQ(targets->SetValueFromStringByKey(model, "second", "9"), tun::PropertyResult_Ok);
    // "screen" now leads to the stage and "second" to the root, so two keys give two objects.
    EXPECT_EQ(manager->GetRedrawObjectCount(), 2u);
    EXPECT_TRUE(drawnAgain(scene.root));
    EXPECT_EQ(targets->RemoveKey(model, "screen"), tun::PropertyResult_Ok);
    EXPECT_FALSE(drawnAgain(scene.stage));
    EXPECT_EQ(manager->GetRedrawObjectCount(), 1u);
    uint32_t count = 0;
    EXPECT_EQ(targets->GetCount(model, count), tun::PropertyResult_Ok);
    // "second" is the one key left: "screen" was removed and "bad" was never stored.
    EXPECT_EQ(count, 1u);
    // An entity without a scene graph is kept but draws nothing.
    EXPECT_EQ(targets->SetValueFromStringByKey(model, "nothing", "77"), tun::PropertyResult_Ok);
    // There are two keys now but still one object, since entity 77 has no scene graph to draw.
    EXPECT_EQ(manager->GetRedrawObjectCount(), 1u);

    // The movie's unload takes every target off.
    model->OnLifecycleEnd(4);
    // Both counts drop to 0 and the root loses its mark, although the keys themselves were not
    // removed.
    EXPECT_EQ(manager->GetRedrawObjectCount(), 0u);
    EXPECT_EQ(model->GetRedrawObjectCount(), 0u);
    EXPECT_FALSE(drawnAgain(scene.root));
    model = nullptr;
}

}  // namespace
