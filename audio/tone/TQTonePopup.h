// The tone popup of the in-game overlay: the panel that slides in when a
// tone is activated, naming the tone, what happened to it and the slot it
// came from. Built as a database object and handed to the overlay ("HUD")
// through a narrow UI port, so the tone code runs with or without a UI.
//
// Main thread only, like the database the port reaches.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;
class TQToneRecords;

// What the popup needs of the UI side: localisation and the overlay's
// database message. The game wires the real ones; tests give a double.
class ITQTonePopupUI {
public:
    virtual ~ITQTonePopupUI() = default;
    // The session's localisation of a text that may carry "$[id]" references.
    virtual tov::utf8string LocalizeFormat(const char* text) = 0;
    // A database message to the handlers of `filter`.
    virtual void SendDatabaseMessage(const char* filter, const char* name,
                                     JSONObjectPtr payload) = 0;
    // The database's Transient root; null without a database.
    virtual JSONObjectPtr GetTransientRoot() = 0;
};

// The popup's vertical place on the overlay.
inline constexpr double kTQTonePopupYPosition = 150.0;
// The sub-header of a tone that was just activated.
inline constexpr const char* kTQToneActivatedText = "$[5237]ACTIVATED";

// The popup object: both texts localised, no "SubHeader" member for an
// empty sub-header, the panel's sounds and its two end commands. The only
// builder, so the header and sub-header keep one order everywhere.
JSONObjectPtr TQBuildTonePopup(ITQTonePopupUI& ui, const char* header, int32_t type,
                               const char* subHeader);

// Builds the popup, places it and sends "ShowTonePopup" to the overlay; the
// first popup of the run is also kept under Transient "ShowTonePopup" for an
// overlay that starts later.
void TQShowTonePopup(ITQTonePopupUI& ui, const char* header, int32_t type, const char* subHeader);

// The activation popup of the player's active tone: its display name as the
// header, its slot as the type, "ACTIVATED" below. `songToneName` names the
// tone of a tone activated by key. False, and nothing shown, when the player
// has no active tone with a name.
bool TQShowActiveTonePopup(ITQTonePopupUI& ui, TQToneRecords& records, const char* songToneName,
                           int32_t player);

// The port of a run without an overlay: texts pass unlocalised (there are no
// string tables yet), messages go to the database when there is one, and
// every popup is logged.
class TQLoggingTonePopupUI : public ITQTonePopupUI {
public:
    // `database` may be null; it must outlive the port.
    explicit TQLoggingTonePopupUI(DatabaseService* database) : m_database(database) {}

    tov::utf8string LocalizeFormat(const char* text) override;
    void SendDatabaseMessage(const char* filter, const char* name, JSONObjectPtr payload) override;
    JSONObjectPtr GetTransientRoot() override;

private:
    DatabaseService* m_database;
};
