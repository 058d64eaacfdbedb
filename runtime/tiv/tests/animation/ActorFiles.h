// The arm actor written to a folder of its own for the animation service's
// tests: arm.kfm (binary), the model and one file per clip (idle, wave,
// bend); or a variant whose idle and wave clips share one file. The engine
// libraries the files need are started by the fixture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/animation/actors/KyKFMTool.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/animgen/ActorScene.h"
#include "tools/animgen/ClipScene.h"
#include "tools/animgen/KfmWriter.h"
#include "tov/Strings/InternedString.h"

namespace fvtest {

class ActorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyAnimationLibrary::Init();
        folder = std::filesystem::temp_directory_path() /
                 ("fv_actor_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        KyAnimationLibrary::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    void Save(const std::string& name, const std::vector<KyObject*>& objects) {
        KyStream stream;
        for (KyObject* object : objects) stream.InsertObject(object);
        ASSERT_TRUE(stream.Save(Path(name).c_str())) << name;
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }
    // The arm actor; with `sharedClipFile` idle and wave both live in
    // "idle_wave.kf". Answers the actor file's path.
    std::string WriteArm(bool sharedClipFile = false, const std::string& kfm = "arm.kfm") {
        KyPointer<KyKFMTool> tool = new KyKFMTool();
        animgen::BuildArmActor(*tool);
        KyPointer<KyNode> arm = animgen::BuildActorArm();
        KyPointer<KySequenceData> idle = animgen::BuildIdle();
        KyPointer<KySequenceData> wave = animgen::BuildWave();
        KyPointer<KySequenceData> bend = animgen::BuildBend();
        Save(animgen::kActorModelFile, {arm.Get()});
        Save("bend.kf", {bend.Get()});
        if (sharedClipFile) {
            tool->GetSequence(animgen::kIdleID)->m_kFilename = KyFixedString("idle_wave.kf");
            tool->GetSequence(animgen::kWaveID)->m_kFilename = KyFixedString("idle_wave.kf");
            Save("idle_wave.kf", {idle.Get(), wave.Get()});
        } else {
            Save("idle.kf", {idle.Get()});
            Save("wave.kf", {wave.Get()});
        }
        WriteBytes(kfm, animgen::WriteKfmBinary(*tool, animgen::KfmForm{}));
        return Path(kfm);
    }

    std::filesystem::path folder;
};

}  // namespace fvtest
