// The Flash receiver of database messages: registered by the bridge's
// "RegisterMessageHandler" for one message name and one ActionScript object,
// it lives exactly as long as that object (TQGfxUserData) and calls the
// object's method named by each message, with the payload converted.
//
// Thread: the main thread.
#pragma once

#include <memory>

#include "data/bridge/GFxNativeObject.h"
#include "data/database/DatabaseMessageSystem.h"
#include "tov/Strings/utf8string.h"

class TQGfxMessageHandler final : public TQGfxUserData, public IDatabaseMessageHandler {
public:
    // Registers with `messages` under the name when it is given (the database
    // service is running).
    TQGfxMessageHandler(uikit::MovieView* movie, const uikit::Value& receiver, const char* name,
                        DatabaseMessageSystem* messages);
    // Unregisters while the message system still exists.
    ~TQGfxMessageHandler() override;

    // A name that differs from the handler's own (letter case ignored) does
    // nothing; a null payload arrives as an empty object; a receiver without
    // the method is skipped.
    void HandleDatabaseMessage(const char* name, const tov::utf8string& method,
                               JSONValue* payload) override;

    const tov::utf8string& GetName() const { return m_name; }

private:
    tov::utf8string m_name;
    uikit::MovieView* m_movie;  // the receiver's movie, which outlives its objects
    std::weak_ptr<DatabaseMessageSystem* const> m_messages;
};
