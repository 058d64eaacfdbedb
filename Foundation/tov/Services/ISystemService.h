// The interface of every long-lived service that the service manager drives
// frame by frame: pre-initialise, initialise, tick, shut down.
#pragma once

#include <cstdint>

#include "tov/Object/IBase.h"

namespace tov {

class ServiceManager;

// Answers of OnInit, OnTick and OnShutdown.
constexpr int32_t kStepFailed = 0;
constexpr int32_t kStepPending = 1;  // call again next frame
constexpr int32_t kStepComplete = 2;

// OnPreInit's success answer: 1, not 2; every other answer is a failure.
constexpr int32_t kPreInitSucceeded = 1;

constexpr int32_t kDefaultServicePriority = 2000;

// Services count their references plainly: only the main thread touches them.
class ISystemService : public IBase {
    TOV_DECLARE_INTERFACE(ISystemService, 0x07000001, IBase)
public:
    virtual int32_t OnPreInit() { return kPreInitSucceeded; }
    virtual int32_t OnInit() { return kStepComplete; }
    virtual int32_t OnTick() { return kStepComplete; }
    virtual int32_t OnShutdown() { return kStepComplete; }
    virtual const char* GetDisplayName() const { return "Unknown_Service"; }

    // Null until registration; cleared when the service has shut down.
    ServiceManager* GetManager() const { return m_manager; }
    int32_t GetPriority() const { return m_priority; }

protected:
    ISystemService() = default;

    ServiceManager* m_manager = nullptr;
    // A service class may choose another priority in its constructor.
    int32_t m_priority = kDefaultServicePriority;

private:
    friend class ServiceManager;
};

}  // namespace tov
