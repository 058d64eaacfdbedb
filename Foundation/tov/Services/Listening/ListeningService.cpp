// Subscriptions of the listening services and their move to a new net id.
#include "tov/Services/Listening/ListeningService.h"

#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/Listening/NetMessage.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

namespace {

// Keeps a service subscribed to its three categories from pre-initialisation to shutdown, and ties
// the net id assignment message to its handler. The private category is not stored but rebuilt
// from m_netId, so that field has to match the id of the live subscription at all times.
const MessageHandler<AssignNetIDMessage, ListeningService> s_assignNetIDHandler(
    AssignNetIDMessage::kClassID, &ListeningService::HandleAssignNetID,
    ListeningService::kNetIDListenerID);

}  // namespace

ListeningService::ListeningService(ClassID categoryBaseId) : m_categoryBaseId(categoryBaseId) {
    m_priority = kDefaultServicePriority;
}

Category ListeningService::GetPrivateCategory() const {
    return Category(Category::kUsagePrivate, m_netId, m_categoryBaseId);
}

Category ListeningService::GetPublicCategory() const {
    return Category(Category::kUsagePublic, kPublicNetID, m_categoryBaseId);
}

Category ListeningService::GetSharedCategory() {
    return Category(Category::kUsagePublic, kPublicNetID, kSharedCategoryBaseID);
}

// The manager is null before registration and after shutdown, so callers must expect null.
MessageService* ListeningService::FindMessageService() const {
    return m_manager != nullptr ? m_manager->GetSystemServiceAs<MessageService>() : nullptr;
}

int32_t ListeningService::OnPreInit() {
    MessageService* messages = FindMessageService();
    if (messages == nullptr) return 0;
    // Read before the loop, because the private category is built from it.
    m_netId = messages->GetNetID();
    for (const Category& category :
         {GetPrivateCategory(), GetPublicCategory(), GetSharedCategory()}) {
        messages->Subscribe(this, &category, 0, false);
    }
    return kPreInitSucceeded;
}

int32_t ListeningService::OnShutdown() {
    if (MessageService* messages = FindMessageService()) {
        // Rebuilds the same categories that were subscribed, with the private one following any
        // net id assigned since.
        for (const Category& category :
             {GetPrivateCategory(), GetPublicCategory(), GetSharedCategory()}) {
            messages->Unsubscribe(this, &category, false);
        }
    }
    return kStepComplete;
}

void ListeningService::HandleAssignNetID(AssignNetIDMessage* message, const Category&) {
    MessageService* messages = FindMessageService();
    if (messages == nullptr || message == nullptr || message->GetNetID() == m_netId) return;
    // The old category must be taken before m_netId changes. Going from 3 to 7, the service drops
    // private category 3, stores 7 and subscribes to 7; the public and shared categories use a
    // fixed net id and stay untouched.
    const Category previous = GetPrivateCategory();
    messages->Unsubscribe(this, &previous, false);
    m_netId = message->GetNetID();
    const Category current = GetPrivateCategory();
    messages->Subscribe(this, &current, 0, false);
}

}  // namespace tov
