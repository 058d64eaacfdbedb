// A running asset factory manager for tests: a frame-driven service manager
// with the message service, a scripted asset locator and a requester that
// records every answer; plus a scripted factory and generated files. Header
// only and free of the test framework, so that the JSON asset factory's tests
// and the benchmarks use it too.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Assets/Loading/IAssetFactory.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Threads/CriticalSection.h"

namespace assetloadtest {

constexpr tov::ClassID kLocatorID = 0x0700000E;

// ---- What the requester heard.
struct Answer {
    std::string urn;
    int32_t result = 0;
    std::string location;
    uint32_t type = 0;
    // The bytes of a generic response, without the appended zero.
    std::string data;
    tov::AssetLoadResponsePtr message;
};

// Subscribes to one response category and keeps every answer in arrival order.
class Requester : public tov::IBase {
    TOV_DECLARE_CLASS(Requester, 0xE0F30001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnResponse(tov::AssetLoadResponse* response, const tov::Category&) {
        Answer answer;
        answer.urn = response->GetURN().c_str();
        answer.result = response->GetResult();
        answer.location = response->GetLocation().c_str();
        answer.type = response->GetClassID();
        if (auto* generic = tov::QueryInterfaceAs<tov::GenericAssetLoadResponse>(response)) {
            if (generic->GetData() != nullptr && generic->GetDataSize() > 0) {
                const char* bytes = reinterpret_cast<const char*>(generic->GetData());
                answer.data.assign(bytes, generic->GetDataSize() - 1);
            }
        }
        answer.message = response;
        answers.push_back(std::move(answer));
    }
    std::vector<std::string> Urns() const {
        std::vector<std::string> urns;
        for (const Answer& answer : answers) urns.push_back(answer.urn);
        return urns;
    }
    const Answer* Find(const std::string& urn) const {
        for (const Answer& answer : answers) {
            if (answer.urn == urn) return &answer;
        }
        return nullptr;
    }
    std::vector<Answer> answers;
};
inline void Requester::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("Requester", kClassID, thisOffset, &s_classInfo);
    tov::IBase::AddClassInfo(info, thisOffset);
}
inline const tov::ClassInfo Requester::s_classInfo(&Requester::AddClassInfo);

// Every response type the tests meet: the plain one, the generic factory's
// and the JSON factory's.
inline const tov::MessageHandler<tov::AssetLoadResponse, Requester> s_plainAnswer(
    0x1043, &Requester::OnResponse);
inline const tov::MessageHandler<tov::AssetLoadResponse, Requester> s_genericAnswer(
    0x1044, &Requester::OnResponse);
inline const tov::MessageHandler<tov::AssetLoadResponse, Requester> s_jsonAnswer(
    0x07011036, &Requester::OnResponse);

// ---- A locator that answers from a table, at once or when the test says so.
class ScriptedLocator : public tov::IAssetLocatorService {
    TOV_DECLARE_CLASS(ScriptedLocator, 0xE0F30002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    struct Call {
        std::string uri;
        tov::Category category;
    };

    int32_t OnInit() override {
        m_messages = GetManager()->GetSystemServiceAs<tov::MessageService>();
        return tov::kStepComplete;
    }
    int32_t OnShutdown() override {
        m_messages = nullptr;
        return tov::kStepComplete;
    }

    // Assets by URI: asset id -> path.
    void Add(const std::string& uri, const std::string& id, const std::string& path) {
        m_assets[uri][id] = path;
    }
    // Answers the call on the next tick, like the real locator.
    void AnswerCall(size_t index) {
        const Call& call = calls.at(index);
        tov::SmartPointer<tov::AssetLocatorResponse> answer =
            new tov::AssetLocatorResponse(tov::kAssetLocatorResultType);
        answer->SetURI(call.uri.c_str());
        answer->SetCategory(call.category);
        for (const auto& [id, path] : m_assets[call.uri]) {
            answer->AddLocation(id.c_str(), "", "", "", path.c_str(), "urn:llid:");
        }
        m_messages->PostNextTick(answer, call.category, false);
    }

    bool Locate(tov::utf8string uri, tov::Category category, int32_t) override {
        if (refuse) return false;
        calls.push_back(Call{uri.c_str(), category});
        if (answerAtOnce) AnswerCall(calls.size() - 1);
        return true;
    }
    bool IsAssetServerConnected() const override { return false; }
    bool IsReady() const override { return true; }
    bool SendDetailRequest(const tov::utf8string&, const tov::utf8string&) override {
        return false;
    }
    bool SendValue(uint32_t) override { return true; }
    void HandleConnect(tov::StreamMessage*, const tov::Category&) override {}
    int32_t HandleDisconnect(tov::StreamMessage*, const tov::Category&) override { return 0; }
    void HandleAssetConfigMsg(tov::AssetConfigurationMessage*, const tov::Category&) override {}
    void HandleResponse(tov::AssetLocatorResponse*, const tov::Category&) override {}
    void HandleTagsInfoResponse(tov::AssetTagsInfoResponse*, const tov::Category&) override {}
    void SendToAssetServer(tov::IMessage*, const tov::Category&) override {}

    bool refuse = false;
    bool answerAtOnce = true;
    std::vector<Call> calls;

private:
    tov::SmartPointer<tov::MessageService> m_messages;
    std::map<std::string, std::map<std::string, std::string>> m_assets;
};
inline void ScriptedLocator::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("ScriptedLocator", kClassID, thisOffset, &s_classInfo);
    tov::IAssetLocatorService::AddClassInfo(info, thisOffset);
}
inline const tov::ClassInfo ScriptedLocator::s_classInfo(&ScriptedLocator::AddClassInfo);

// ---- A factory whose loads finish when the test opens their gates.
class ScriptedFactory : public tov::IAssetFactory {
    TOV_DECLARE_CLASS(ScriptedFactory, 0xE0F30003)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    explicit ScriptedFactory(int32_t threadSafety) : m_threadSafety(threadSafety) {}

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override {
        const std::string urn = request->GetURN().c_str();
        // Outside the mutex: the manager calls HandleAssetLocatorResponse
        // under its locator-response lock, which RequestLocate takes too.
        if (onLoad) onLoad(manager, request);
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_calls[urn];
        m_threads.insert(std::this_thread::get_id());
        if (m_open.count(urn) == 0) return m_closedAnswer;
        m_finished.insert(urn);
        *response = new tov::AssetLoadResponse(request->GetURN(), request->GetResponseCategory(),
                                               tov::kAssetLoadLoaded, request->GetPath(), false);
        return tov::kAssetLoadDone;
    }
    int32_t GetThreadSafety() const override { return m_threadSafety; }
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    tov::Category category) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::string line = std::string(response->GetURI().c_str()) + " ->";
        for (const auto& [id, location] : response->GetLocations()) {
            line += " " + std::string(location.path.c_str());
        }
        m_locatorAnswers.push_back(line);
    }
    void Shutdown() override {
        shutdownThread = std::this_thread::get_id();
        shutdownCalls.fetch_add(1);
    }

    void Open(const std::string& urn) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open.insert(urn);
    }
    // What a closed gate answers: wait (3) or progress (2).
    void SetClosedAnswer(int32_t answer) { m_closedAnswer = answer; }
    int Calls(const std::string& urn) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls[urn];
    }
    // True once a load of the URN answered done.
    bool Finished(const std::string& urn) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_finished.count(urn) != 0;
    }
    int TotalCalls() {
        std::lock_guard<std::mutex> hold(m_mutex);
        int total = 0;
        for (const auto& entry : m_calls) total += entry.second;
        return total;
    }
    std::set<std::thread::id> Threads() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_threads;
    }
    std::vector<std::string> LocatorAnswers() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_locatorAnswers;
    }

    // Called at the start of every LoadAsset.
    std::function<void(tov::AssetFactoryManager*, tov::AssetLoadRequest*)> onLoad;
    std::atomic<std::thread::id> shutdownThread{};
    std::atomic<int> shutdownCalls{0};

private:
    int32_t m_threadSafety;
    std::atomic<int32_t> m_closedAnswer{tov::kAssetLoadWait};
    std::mutex m_mutex;
    std::set<std::string> m_open;
    std::set<std::string> m_finished;
    std::map<std::string, int> m_calls;
    std::set<std::thread::id> m_threads;
    std::vector<std::string> m_locatorAnswers;
};
inline void ScriptedFactory::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("ScriptedFactory", kClassID, thisOffset, &s_classInfo);
    tov::IAssetFactory::AddClassInfo(info, thisOffset);
}
inline const tov::ClassInfo ScriptedFactory::s_classInfo(&ScriptedFactory::AddClassInfo);

// ---- The precise time, stepped by hand.
inline std::atomic<double> g_manualNow{0.0};
inline double ReadManualNow() {
    return g_manualNow.load();
}
class ManualTime {
public:
    ManualTime() : m_previous(tov::RealTimeClock::SetTimeSource(&ReadManualNow)) {
        g_manualNow = 0.0;
    }
    ~ManualTime() { tov::RealTimeClock::SetTimeSource(m_previous); }
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;
    void Set(double seconds) { g_manualNow = seconds; }

private:
    tov::RealTimeClock::TimeSource m_previous;
};

// ---- A folder of generated files, removed afterwards.
class TempFiles {
public:
    // Writes the file and answers its path in the program's form.
    std::string Write(const std::string& name, const std::string& bytes) const {
        m_folder.Write(name, bytes);
        return Path(name);
    }
    std::string Path(const std::string& name) const { return m_folder.Windows(name); }

private:
    fv_test::TempFolder m_folder;
};

// A manager that never pauses between frames.
class FrameManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// ---- The running system.
class LoadingHarness {
public:
    static constexpr int kFrameCap = 2000000;

    // The response category the requester listens on.
    static constexpr tov::Category kResponses{tov::Category::kUsagePrivate, 0x0AB, 0x07F30001};

    explicit LoadingHarness(uint32_t idleSleepMs = 1)
        : services(new FrameManager()), locator(new ScriptedLocator()), requester(new Requester()) {
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemService(kLocatorID, locator, 2110);
        manager = new tov::AssetFactoryManager(16, idleSleepMs, nullptr);
        services->RegisterSystemService(tov::AssetFactoryManager::kClassID, manager,
                                        tov::AssetFactoryManager::kPriority);
        messages = services->GetSystemServiceAs<tov::MessageService>();
    }
    ~LoadingHarness() { Stop(); }
    LoadingHarness(const LoadingHarness&) = delete;
    LoadingHarness& operator=(const LoadingHarness&) = delete;

    // Runs frames until the manager ticks; the requester listens from then on.
    // False when the loader thread is missing or the manager never started.
    [[nodiscard]] bool Start() {
        if (!manager->HasLoaderThread()) return false;
        const bool started = RunUntil([&] {
            return services->GetSystemServiceState(tov::AssetFactoryManager::kClassID) >=
                   tov::kServiceInitialized;
        });
        messages->Subscribe(requester, &kResponses, 0, false);
        return started;
    }

    // Sends a request on the manager's category (delivered next frame).
    void Send(const std::string& urn, const std::string& path, bool priority = false,
              bool allowBackground = true, tov::Category category = kResponses) {
        tov::SmartPointer<tov::AssetLoadRequest> request = new tov::AssetLoadRequest(
            urn.c_str(), category, path.c_str(), allowBackground, priority, false);
        messages->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
    }

    // Frames until the condition holds; false when the cap is reached.
    template <typename Condition>
    bool RunUntil(Condition condition, int frameCap = kFrameCap) {
        for (int frame = 0; frame < frameCap; ++frame) {
            if (condition()) return true;
            services->RunOnce();
            std::this_thread::yield();
        }
        return condition();
    }
    bool RunUntilAnswers(size_t count) {
        return RunUntil([&] { return requester->answers.size() >= count; });
    }
    void RunFrames(int count) {
        for (int frame = 0; frame < count; ++frame) services->RunOnce();
    }

    // Shuts the services down (the manager waits for unregistered factories).
    void Stop() {
        if (services == nullptr) return;
        if (messages != nullptr) messages->Unsubscribe(requester, &kResponses, false);
        services->Shutdown(0);
        RunUntil([&] { return services->GetState() == tov::kManagerDone; });
        messages = nullptr;
        manager = nullptr;
        locator = nullptr;
        services = nullptr;
    }

    tov::SmartPointer<FrameManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<ScriptedLocator> locator;
    tov::SmartPointer<tov::AssetFactoryManager> manager;
    tov::SmartPointer<Requester> requester;
};

}  // namespace assetloadtest
