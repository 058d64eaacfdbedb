// The highway messaging component's host: an entity's movie is its
// "GFxMovie" model's, and calls go through the Flash UI service's.
#include <gtest/gtest.h>

#include "Application/Win32/session/music/SessionMessagingHost.h"
#include "engine/main/system/KyMain.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Strings/InternedString.h"

namespace {

// The lookup is installed as a plain function pointer, which can't capture anything, so the one
// entity it may find is kept at file level.
tun::Entity* s_known = nullptr;
tun::Entity* LookUp(tun::EntityID id) {
    return s_known != nullptr && s_known->GetID() == id ? s_known : nullptr;
}

TEST(SessionMessagingHost, AMovieIsTheEntitysMovieModelsAndCallsNeedIt) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    {
        // The inner block ends before the shutdown calls below, so the host and both entities are
        // gone while the engine and the string table are still up.
        TQSessionMessagingHost host;
        tov::SmartPointer<tun::Entity> plain = new tun::Entity(nullptr, 11, true);
        // An entity without the movie model is told apart from one whose movie has yet to load, so
        // no message waits for a movie that can't come.
        EXPECT_EQ(host.PrepareMovie(*plain), ITQMessagingHost::kNoMovie);

        tov::SmartPointer<tun::Entity> movie = new tun::Entity(nullptr, 12, true);
        auto* model = static_cast<GFxMovieModel*>(GFxMovieModel::Create());
        ASSERT_TRUE(movie->AddBuiltinModel(GFxMovieModel::kModelID, model));
        model->Init(movie, tun::PropertyDescriptorList());
        // No asset answered yet: the messages wait for the movie.
        EXPECT_EQ(host.PrepareMovie(*movie), ITQMessagingHost::kMovieLoading);

        s_known = movie.Get();
        toskGFx::SetEntityLookup(&LookUp);
        // Both calls fail for different reasons: 12 is found but its movie isn't loaded, while the
        // lookup returns null for 99.
        EXPECT_FALSE(host.InvokeActionscript(12, "ExecuteFunction", "text"));
        EXPECT_FALSE(host.InvokeActionscript(99, "ExecuteFunction", "text"));
        // The lookup and the pointer are cleared before `movie` leaves its scope, so neither can
        // lead to a destroyed entity.
        toskGFx::SetEntityLookup(nullptr);
        s_known = nullptr;
        model->OnLifecycleEnd(4);
    }
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

}  // namespace
