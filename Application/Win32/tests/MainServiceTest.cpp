// The application object and the frame limit of the program's command line.
#include <gtest/gtest.h>

#include "Application/Win32/FrameLimitService.h"
#include "Application/Win32/MainService.h"

namespace {

TEST(MainService, RegistersItselfAndReleasesTheManagerOnShutdown) {
    tov::SmartPointer<MainService> application(new MainService());
    tov::ServiceManager* manager = application->GetServiceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(application->GetManager(), manager);
    ASSERT_TRUE(application->Init());
    EXPECT_EQ(manager->GetSystemServiceAs<MainService>(), application.Get());
    EXPECT_EQ(manager->FindServiceRecord(MainService::kClassID)->priority, 2000);
    EXPECT_TRUE(manager->TestFlags(MainService::kApplicationFlag));
    // A second initialisation would register the application twice.
    EXPECT_FALSE(application->Init());
    EXPECT_EQ(application->GetRefCount(), 2);  // ours and the manager's

    manager->ShutdownAndWait();
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    application->Shutdown();
    EXPECT_EQ(application->GetServiceManager(), nullptr);
    EXPECT_EQ(application->GetRefCount(), 1);
}

TEST(FrameLimitService, RunEndsCleanlyAfterTheGivenFrames) {
    for (uint32_t limit : {1u, 2u, 5u}) {
        SCOPED_TRACE(limit);
        tov::SmartPointer<MainService> application(new MainService());
        tov::ServiceManager* manager = application->GetServiceManager();
        ASSERT_TRUE(application->Init());
        manager->ApplySleepSettings("-1", nullptr);
        tov::SmartPointer<FrameLimitService> limiter(new FrameLimitService(limit));
        ASSERT_EQ(manager->RegisterSystemServiceDefault(FrameLimitService::kClassID, limiter), 2);
        manager->Run();
        EXPECT_EQ(limiter->GetFrameCount(), limit);
        EXPECT_EQ(manager->GetSystemServiceState(MainService::kClassID), tov::kServiceShutDown);
        EXPECT_EQ(manager->GetSystemServiceState(FrameLimitService::kClassID),
                  tov::kServiceShutDown);
        EXPECT_FALSE(manager->HasFailure());
        application->Shutdown();
    }
}

}  // namespace
