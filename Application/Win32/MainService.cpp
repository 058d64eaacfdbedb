// The application object's construction and initialisation.
#include "Application/Win32/MainService.h"

TOV_IMPLEMENT_CLASS(MainService, tov::ISystemService)

MainService::MainService() : m_serviceManager(new tov::ServiceManager()) {
    m_priority = tov::kDefaultServicePriority;
    m_manager = m_serviceManager.Get();
}

MainService::~MainService() = default;

bool MainService::Init() {
    if (m_serviceManager == nullptr) return false;
    if (m_serviceManager->RegisterSystemServiceDefault(kClassID, this) == 0) return false;
    m_serviceManager->SetFlags(kApplicationFlag, true);
    return true;
}

void MainService::Shutdown() {
    m_serviceManager = nullptr;
}
