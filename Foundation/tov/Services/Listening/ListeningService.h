// The base of services that take their requests as messages: it subscribes the
// service to its private category, its public category and the category
// shared by all such services.
#pragma once

#include <cstdint>

#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"

namespace tov {

class AssignNetIDMessage;
class MessageService;

class ListeningService : public ISystemService {
public:
    // Net id of the public categories.
    static constexpr uint32_t kPublicNetID = 0xFFE;
    // Base id of the public category that every listening service hears.
    static constexpr ClassID kSharedCategoryBaseID = 0x07000002;
    // The interface that net id assignments are handed to. No class lists it,
    // so assignments reach a listening service only through a direct call
    // until a net layer exists.
    static constexpr ClassID kNetIDListenerID = 0x07000022;

    // Subscribes the three categories with the message service's current net
    // id; fails without a message service. A derived service that overrides
    // it calls it.
    int32_t OnPreInit() override;
    // Unsubscribes the three categories; complete in every case. A derived
    // service that overrides it calls it.
    int32_t OnShutdown() override;

    // Moves the private subscription to the message's net id when it differs.
    void HandleAssignNetID(AssignNetIDMessage* message, const Category& category);

    ClassID GetCategoryBaseID() const { return m_categoryBaseId; }
    uint32_t GetNetID() const { return m_netId; }
    Category GetPrivateCategory() const;
    Category GetPublicCategory() const;
    static Category GetSharedCategory();

protected:
    // Usually the service's own class id.
    explicit ListeningService(ClassID categoryBaseId);

    // The registered message service, or null.
    MessageService* FindMessageService() const;

private:
    ClassID m_categoryBaseId;
    uint32_t m_netId = 0;
};

}  // namespace tov
