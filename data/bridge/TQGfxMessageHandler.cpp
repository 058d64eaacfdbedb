// The Flash receiver of database messages.
#include "data/bridge/TQGfxMessageHandler.h"

#include <strings.h>

#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONObject.h"

TQGfxMessageHandler::TQGfxMessageHandler(uikit::MovieView* movie, const uikit::Value& receiver,
                                         const char* name, DatabaseMessageSystem* messages)
    : TQGfxUserData(receiver, movie), m_name(name != nullptr ? name : ""), m_movie(movie) {
    if (messages == nullptr) return;
    // Only a weak link is kept: the destructor locks it to learn whether the system still exists,
    // and without `messages` it stays empty and nothing is unregistered.
    m_messages = messages->GetWeakLink();
    messages->Register(m_name.c_str(), this);
}

TQGfxMessageHandler::~TQGfxMessageHandler() {
    if (const auto messages = m_messages.lock()) (*messages)->Unregister(m_name.c_str(), this);
}

void TQGfxMessageHandler::HandleDatabaseMessage(const char* name, const tov::utf8string& method,
                                                JSONValue* payload) {
    if (name == nullptr || strcasecmp(name, m_name.c_str()) != 0) return;
    // The receiver's method may drop the receiver object.
    const uikit::Ptr<TQGfxMessageHandler> hold = uikit::Ptr<TQGfxMessageHandler>::Share(this);
    // Held for the whole call, because the invoked method may run code that drops the payload
    // elsewhere. The substitute object means the method gets one argument either way.
    const JSONValuePtr held =
        payload != nullptr ? JSONValuePtr(payload) : JSONValuePtr(new JSONObject());
    uikit::Value receiver = Object();
    // Object() is asked at delivery, and both the object and its method are checked each time, as
    // a script can remove the method between two messages.
    if (!receiver.IsObject() || !receiver.HasMember(method.c_str())) return;
    uikit::Value argument;
    JSONToFlashValue(&argument, m_movie, held.Get());
    receiver.Invoke(method.c_str(), nullptr, &argument, 1);
}
