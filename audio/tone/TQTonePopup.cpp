// The tone popup object, its showing on the overlay, the activation popup of
// a player's tone, and the logging UI port.
#include "audio/tone/TQTonePopup.h"

#include "audio/tone/ToneRecords.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "tov/Log/Log.h"

namespace {

// `kShowMessage` serves twice: as the message name sent to the overlay and as the member key under
// the Transient root. Renaming it moves both together, and whatever reads either one has to
// follow.
constexpr const char* kOverlayFilter = "HUD";
constexpr const char* kShowMessage = "ShowTonePopup";

// The new object is already attached to `events` when it comes back, so filling it through `sound`
// is enough and nothing has to be added afterwards.
void AddSound(JSONObject& events, const char* moment, const char* eventName) {
    JSONObjectPtr sound = events.AddNewObjectMember(JSONKey::Intern(moment));
    sound->AddStringMember(JSONKey::Intern("Command"), "PlaySound");
    sound->AddStringMember(JSONKey::Intern("EventName"), eventName);
}

// Unlike the sounds, these commands sit directly on the popup rather than under "AudioEvents", and
// they carry no "EventName".
void AddCommand(JSONObject& popup, const char* member, const char* command) {
    JSONObjectPtr object = popup.AddNewObjectMember(JSONKey::Intern(member));
    object->AddStringMember(JSONKey::Intern("Command"), command);
}

}  // namespace

JSONObjectPtr TQBuildTonePopup(ITQTonePopupUI& ui, const char* header, int32_t type,
                               const char* subHeader) {
    JSONObjectPtr popup(new JSONObject());
    // A null header becomes an empty text, so "Header" is present in every popup, while a null or
    // empty sub-header leaves its member out.
    popup->AddStringMember(JSONKey::Intern("Header"),
                           ui.LocalizeFormat(header != nullptr ? header : "").c_str());
    if (subHeader != nullptr && subHeader[0] != '\0') {
        popup->AddStringMember(JSONKey::Intern("SubHeader"), ui.LocalizeFormat(subHeader).c_str());
    }
    popup->AddNumberMember(JSONKey::Intern("Type"), type);
    JSONObjectPtr events = popup->AddNewObjectMember(JSONKey::Intern("AudioEvents"));
    AddSound(*events, "OnShowStart", "Play_TonePanel_PopUp");
    AddSound(*events, "OnHideStart", "Play_TonePanel_Retract");
    AddSound(*events, "OnHideStop", "");
    AddSound(*events, "OnShowStop", "");
    AddCommand(*popup, "OnShowStopCommand", "ToneDialogShowEnd");
    AddCommand(*popup, "OnHideStopCommand", "ToneDialogHideEnd");
    return popup;
}

void TQShowTonePopup(ITQTonePopupUI& ui, const char* header, int32_t type, const char* subHeader) {
    JSONObjectPtr popup = TQBuildTonePopup(ui, header, type, subHeader);
    // The position is added here and not in the builder, so an object taken straight from
    // `TQBuildTonePopup` has no "Yposition" yet.
    popup->AddNumberMember(JSONKey::Intern("Yposition"), kTQTonePopupYPosition);
    ui.SendDatabaseMessage(kOverlayFilter, kShowMessage, popup);
    // A copy: the overlay may change the object it was sent.
    if (JSONObjectPtr transient = ui.GetTransientRoot()) {
        const JSONKeyPtr key = JSONKey::Intern(kShowMessage);
        // Nothing here removes the member again, so as long as it stays under the root, later
        // popups go out as messages only.
        if (transient->GetMember(key) == nullptr) transient->AddMember(key, popup->Clone());
    }
}

bool TQShowActiveTonePopup(ITQTonePopupUI& ui, TQToneRecords& records, const char* songToneName,
                           int32_t player) {
    tov::utf8string name;
    // This leaves before anything is built, so without a name neither the message nor the
    // Transient copy is touched.
    if (!records.GetActiveToneName(songToneName, player, name)) return false;
    // The slot number travels as the popup's type: a tone active in slot 2 gives "Type" 2.
    TQShowTonePopup(ui, name.c_str(), records.GetActiveSlot(player), kTQToneActivatedText);
    return true;
}

// ---- The logging port

tov::utf8string TQLoggingTonePopupUI::LocalizeFormat(const char* text) {
    // The text comes back as it went in, "$[id]" references included, so the activation text still
    // shows its "$[5237]" prefix in the log.
    return tov::utf8string(text != nullptr ? text : "");
}

void TQLoggingTonePopupUI::SendDatabaseMessage(const char* filter, const char* name,
                                               JSONObjectPtr payload) {
    tov::utf8string header;
    tov::utf8string subHeader;
    int32_t type = 0;
    // The texts are read back from the payload only for the log line. With a null payload the
    // locals keep their start values, and the line shows two empty texts and type 0.
    if (payload != nullptr) {
        payload->GetStringMember(JSONKey::Intern("Header"), header);
        payload->GetStringMember(JSONKey::Intern("SubHeader"), subHeader);
        payload->GetIntMember(JSONKey::Intern("Type"), type);
    }
    TOV_LOG(tov::kLogLvl0, "%s %s: \"%s\" \"%s\" (type %d)", filter, name, header.c_str(),
            subHeader.c_str(), type);
    // Sending comes after logging and does not depend on it. Without a database the log line is
    // the only trace of the popup.
    if (m_database != nullptr) m_database->SendMessage(filter, name, payload.Get());
}

JSONObjectPtr TQLoggingTonePopupUI::GetTransientRoot() {
    // A null root makes `TQShowTonePopup` skip keeping its copy.
    return m_database != nullptr ? m_database->GetTransientRoot() : JSONObjectPtr();
}
