// A running world for the entity loader's tests: the message service, a
// scripted asset locator, the asset factory manager with its loader thread,
// the entity framework's services and the entity loader, stepped frame by
// frame; generated model and block files; and a listener of load reports.
#pragma once

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/World/EntityLoaderService.h"

namespace loadtest {

// Hears EntityLoadResult messages on one category and keeps their codes.
class ReportListener : public tov::IBase {
    TOV_DECLARE_CLASS(ReportListener, 0xE0F31201)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnResult(tun::EntityLoadResult* result, const tov::Category& category);
    std::vector<int32_t> codes;
    std::vector<uint32_t> contexts;
};

class LoadingWorld {
public:
    // Services registered and initialised; the loader thread runs. With Lua,
    // the scheduler runs Lua behaviours and scripts load as assets.
    explicit LoadingWorld(bool withLua = false);
    ~LoadingWorld();
    LoadingWorld(const LoadingWorld&) = delete;
    LoadingWorld& operator=(const LoadingWorld&) = delete;

    // Writes a file and makes the locator find it under `uri`.
    void AddAsset(const std::string& uri, const std::string& fileName, const std::string& text);
    // A flat model, located as "urn:corvanta-flat-model:<name>".
    void AddModel(const std::string& name, const std::string& text);
    // A block located by its name.
    void AddBlock(const std::string& name, const std::string& text);
    // A Lua module, located as "urn:lua-behavior:<module>".
    void AddScript(const std::string& module, const std::string& text);

    // Parameters that report to `listener`'s category with every code.
    tun::BlockLoadParameters Reporting(uint32_t context = 0) const;
    // One frame; the entities that became ready during it are counted.
    void Frame();
    // Frames until the condition holds (false at the cap). Without a cap the
    // frames go on until the loader thread has had a minute of real time:
    // a count of frames alone fails on a machine busy enough to keep that
    // thread off its core for the length of the count.
    template <typename Condition>
    bool RunUntil(Condition condition, int cap = kUntilDone) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int frame = 0; cap == kUntilDone || frame < cap; ++frame) {
            if (condition()) return true;
            if (cap == kUntilDone && frame >= 20000) {
                if (std::chrono::steady_clock::now() > deadline) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            Frame();
        }
        return condition();
    }
    static constexpr int kUntilDone = -1;
    // Frames until the listener has heard `code`.
    bool RunUntilReported(int32_t code, int cap = kUntilDone);

    // The entities announced added and removed in each frame so far.
    const std::vector<size_t>& AddedPerFrame() const { return m_addedPerFrame; }
    const std::vector<size_t>& RemovedPerFrame() const { return m_removedPerFrame; }

    // The listener hears both.
    static constexpr tov::Category kReports{tov::Category::kUsagePrivate, 0x0AC, 0x07F31201};
    static constexpr tov::Category kOtherReports{tov::Category::kUsagePrivate, 0x0AC, 0x07F31202};

    assetloadtest::ManualTime time;
    assetloadtest::TempFiles files;
    tov::SmartPointer<assetloadtest::FrameManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<assetloadtest::ScriptedLocator> locator;
    tov::SmartPointer<tov::AssetFactoryManager> assets;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
    tov::SmartPointer<tun::EntityLoaderService> loader;
    tov::SmartPointer<ReportListener> listener;

    // Counts entity announcements (public for its handler records).
    class ChangeCounter;

private:
    tov::SmartPointer<ChangeCounter> m_counter;
    std::vector<size_t> m_addedPerFrame;
    std::vector<size_t> m_removedPerFrame;
    double m_now = 0.0;
};

}  // namespace loadtest
