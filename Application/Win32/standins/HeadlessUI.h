// Stand-in of the menus' dialogs in a run without the content's menus.
// It tells the session the menus are up ("NotifyMenuIsInitialized"); every
// dialog shown is logged, reported shown and answered as a person who reads
// it would: questions (entries with "Buttons" : "YesNo") No, notes OK and
// progress notes ("Buttons" : "None") not at all.
//
// Profiles are never chosen here: a person signs in through the menus'
// Profiles screen (`fv_menukit`, a key script's "sign-in <name>"). With the
// content's menus in (the music manager's "MenusEndTheRun",
// HeadlessFlowService.h), their Dialog movie answers the dialogs and this
// service leaves them to it.
//
// Like a real UI it answers a message one frame after it arrived, so the
// sender sees the dialog open before it is closed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/database/DatabaseMessageSystem.h"
#include "data/json/JSONValue.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class HeadlessUIService : public tov::ISystemService, public IDatabaseMessageHandler {
    TOV_DECLARE_CLASS(HeadlessUIService, 0x0100FFFA)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the profile service (2000): what it sends in a frame is heard
    // in the same frame and answered in the next.
    static constexpr int32_t kPriority = 1900;

    HeadlessUIService();
    ~HeadlessUIService() override;

    static HeadlessUIService* Find(const tov::ServiceManager* manager);

    // Waits for the content database, then listens to its "UI" channel.
    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessUI"; }

    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override;

private:
    struct Message {
        tov::utf8string name;
        JSONValuePtr payload;
        uint32_t heardAtTick = 0;
    };

    void Answer(const Message& message);
    void AnswerDialog(JSONValue* entry);

    bool m_listening = false;
    bool m_menuAnnounced = false;
    uint32_t m_tick = 0;
    std::vector<Message, tov::StdAllocator<Message>> m_inbox;
};
