// The game's script module and components in the application: after a frame
// of the program every script sees TourStage with all its built-ins, and the
// built-in models make the game's components.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/run/FrameLimitService.h"
#include "Application/Win32/startup/MainService_Win32.h"
#include "platform/sync/NamedEvent.h"
#include "platform/window/WindowClass.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Log/Logger.h"

namespace {

// What the program's Lua state and model manager hold, looked at from the
// last service of a frame.
class ScriptProbe : public tov::ISystemService {
    TOV_DECLARE_CLASS(ScriptProbe, 0xE0F26E51)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override {
        lua_State* state = tun::GetMainLuaState();
        if (state != nullptr && builtins < 0) {
            const int top = lua_gettop(state);
            if (luaL_dostring(state,
                              "local n = 0 for _ in pairs(TourStage) do n = n + 1 end "
                              "return n, TourStage.GetPlatform(), TourStage.TQMusicService_GetMusicManager()") ==
                LUA_OK) {
                builtins = static_cast<int>(lua_tointeger(state, -3));
                platform = lua_tostring(state, -2);
                musicManager = lua_tointeger(state, -1);
            }
            lua_settop(state, top);
        }
        auto* models = GetManager()->GetSystemServiceAs<tun::FlatModelManager>();
        if (models != nullptr && component == nullptr) {
            component = models->CreateBuiltinModelComponent(kTQComponentModelID);
        }
        return tov::kStepPending;
    }
    int builtins = -1;
    std::string platform;
    int64_t musicManager = -1;
    tov::SmartPointer<tun::IBuiltinModel> component;
};
TOV_IMPLEMENT_CLASS(ScriptProbe, tov::ISystemService)

TEST(ScriptProgram, ScriptsSeeEveryBuiltInAndTheModelsMakeTheComponents) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fv-script-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    win32::SetNamedObjectFolder(folder.c_str());
    {
        tov::SmartPointer<MainService> application(new MainService());
        static std::vector<const char*> arguments = {"fretvault"};
        ASSERT_TRUE(application->Init(win32::GetModuleHandleA(nullptr), {},
                                      static_cast<int32_t>(arguments.size()), arguments.data()));
        tov::ServiceManager* manager = application->GetServiceManager();
        manager->ApplySleepSettings("-1", nullptr);
        tov::SmartPointer<ScriptProbe> probe(new ScriptProbe());
        ASSERT_EQ(manager->RegisterSystemService(ScriptProbe::kClassID, probe, -100), 2);
        tov::SmartPointer<FrameLimitService> limiter(new FrameLimitService(3));
        ASSERT_EQ(manager->RegisterSystemServiceDefault(FrameLimitService::kClassID, limiter), 2);
        manager->Run();
        EXPECT_EQ(probe->builtins, 223);
        EXPECT_EQ(probe->platform, "WIN32");
        EXPECT_EQ(probe->musicManager, 0);
        ASSERT_NE(probe->component, nullptr);
        EXPECT_EQ(probe->component->GetClassID(), TQComponent::kClassID);
        probe->component = nullptr;
        application->Shutdown();
    }
    // The application installed its own logger: the tests after this one
    // find the process's default again.
    tov::DestroyLogger();
    win32::SetNamedObjectFolder(nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
