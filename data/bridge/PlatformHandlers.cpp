// The bridge handlers that answer the menus' questions about the platform,
// the region and languages, localised texts, dialog records and styles, and
// a few facts about the running UI.
#include <strings.h>

#include <cmath>
#include <cstdio>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/modules/TQModulePorts.h"
#include "game/presentation/localization/Localization.h"

// ---- Fixed platform answers.

void DatabaseCommandHandler::IsWin32(const Params& params) { *params.result = uikit::Value(true); }
void DatabaseCommandHandler::IsWin32OrMac(const Params& params) {
    *params.result = uikit::Value(true);
}
void DatabaseCommandHandler::IsX360(const Params& params) { *params.result = uikit::Value(false); }
void DatabaseCommandHandler::IsPS3(const Params& params) { *params.result = uikit::Value(false); }
void DatabaseCommandHandler::IsMac(const Params& params) { *params.result = uikit::Value(false); }
void DatabaseCommandHandler::IsOnlineRestrictedDueToParentalControl(const Params& params) {
    *params.result = uikit::Value(false);
}
// The result stays as the movie left it (undefined).
void DatabaseCommandHandler::IsPS3JapanEnterButtonAssignment(const Params&) {}

// ---- Region and languages.

void DatabaseCommandHandler::GetRegion(const Params& params) {
    TQLocalization* localization = TQSession().GetLocalization();
    // No localisation and a region outside the three named ones both end as "UNKNOWN", so the
    // menus get a word in every case.
    const int32_t region = localization != nullptr ? localization->GetRegion() : kRegionUnknown;
    const char* word = region == kRegionUSA      ? "USA"
                       : region == kRegionEurope ? "EUROPE"
                       : region == kRegionAsia   ? "ASIA"
                                                 : "UNKNOWN";
    *params.result = uikit::Value(word);
}

// A copy the movie owns: the localisation's text may change or go while the
// movie still holds the string.
void DatabaseCommandHandler::GetSystemLanguage(const Params& params) {
    TQLocalization* localization = TQSession().GetLocalization();
    // Held in a local so that c_str() stays valid through the call below; without a localisation
    // the menus get an empty string, not null.
    const tov::utf8string text =
        localization != nullptr ? localization->GetLanguageText() : tov::utf8string();
    if (params.movie != nullptr) {
        params.movie->CreateString(params.result, text.c_str());
    } else {
        *params.result = uikit::Value(text.c_str());
    }
}

void DatabaseCommandHandler::GetCurrentLanguage(const Params& params) {
    // The answer is the language's number, not its text as in GetSystemLanguage; English stands in
    // when there is no localisation.
    TQLocalization* localization = TQSession().GetLocalization();
    *params.result = uikit::Value(
        static_cast<double>(localization != nullptr ? localization->GetLanguage() : kLanguageEnglish));
}

// ([text id, arguments...]): a "$[" id is parsed, its Number (as "%d") and
// String arguments are added from the last down to the second, and the
// localisation's text answers; any other text answers itself.
void DatabaseCommandHandler::GetLocalizedText(const Params& params) {
    // Null is the answer for each early return below: an argument count other than one, an
    // argument that is no array, an empty array, or an empty text id.
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    if (!arguments.CountIs(1) || !arguments.At(0).IsArray()) return;
    const uikit::Value& list = arguments.At(0);
    uikit::Value first;
    if (!list.GetElement(0, &first) || IsEmptyFlashString(first)) return;
    std::string text = first.GetText();
    TQLocalization* localization = TQSession().GetLocalization();
    // The size test keeps a one-character text out of the comparison. Without a localisation even
    // a "$[" id skips the block and goes back to the menu unchanged.
    if (text.size() > 1 && text.compare(0, 2, "$[") == 0 && localization != nullptr) {
        localization->ParseLocText(tov::utf8string(text.c_str()));
        // Counts down and stops before element 0, which is the id: an array of three visits 2,
        // then 1, and an array holding only the id visits nothing.
        for (uint32_t index = list.GetArraySize(); index-- > 1;) {
            uikit::Value element;
            if (!list.GetElement(index, &element)) continue;
            // The range is tested before the cast because converting a NaN, an infinity or a value
            // beyond int is undefined in C++. A Number that fails adds no argument; 3.9 is added
            // as "3" and -2.5 as "-2".
            if (element.IsNumber() && std::isfinite(element.GetNumber()) &&
                std::fabs(element.GetNumber()) < 2147483648.0) {
                // The longest text the range test lets through is "-2147483647", 11 characters and
                // the terminator, so 16 is enough.
                char number[16];
                std::snprintf(number, sizeof(number), "%d",
                              static_cast<int>(std::trunc(element.GetNumber())));
                localization->AddArgument(number);
            } else if (element.IsString()) {
                localization->AddArgument(element.GetString());
            }
        }
        // Read only after the id is parsed and the last argument added, since the text is built
        // from both.
        text = TQSession().GetLocalizationText().c_str();
    }
    *params.result = uikit::Value(text);
}

// ---- Dialogs.

void DatabaseCommandHandler::FindDialogObjectByID(const Params& params) {
    // Stays null when there is not exactly one argument or it is no string.
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* id = nullptr;
    if (!arguments.CountIs(1) || !arguments.String(0, &id)) return;
    const JSONObjectPtr dialog = TQSession().FindDialog(id);
    GFxReturnJSON(params, dialog);
}

// The last style whose "Name" matches ignoring case.
void DatabaseCommandHandler::GetDialogStyleByName(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* name = nullptr;
    if (!arguments.CountIs(1) || !arguments.String(0, &name) || !m_service) return;
    // The counted root is kept in a local to the end of the method: styles and list are plain
    // pointers into its tree and hold no count of their own.
    const JSONObjectPtr root = m_service->GetRoot();
    const JSONValue* styles =
        root != nullptr ? root->FindPathConst("UI.Config.DialogSystem.Styles") : nullptr;
    const JSONArray* list = styles != nullptr ? styles->AsArray() : nullptr;
    if (list == nullptr) return;
    JSONValuePtr found;
    // Interned once ahead of the loop, so the entries are asked with the same key and the name is
    // not looked up again for each style.
    const JSONKeyPtr nameKey = JSONKey::Intern("Name");
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        // The counted pointer keeps the style alive while object points into it. Entries that are
        // null, no object or without a string "Name" are passed over.
        const JSONValuePtr style = list->GetAt(i);
        const JSONObject* object = style != nullptr ? style->AsObject() : nullptr;
        tov::utf8string styleName;
        if (object != nullptr && object->GetStringMember(nameKey, styleName) &&
            strcasecmp(styleName.c_str(), name) == 0) {
            // The loop goes on after a match, so a later one replaces it: with styles "Info" and
            // "INFO" in that order, asking for "info" returns the second. Without a match, found
            // stays null.
            found = style;
        }
    }
    GFxReturnJSON(params, found);
}

// ---- The running UI.

void DatabaseCommandHandler::IsVenueLoaded(const Params& params) {
    *params.result = uikit::Value(TQSession().IsVenueLoaded());
}

void DatabaseCommandHandler::IsMultiplayerGame(const Params& params) {
    *params.result = uikit::Value(TQSession().IsMultiplayerGame());
}

void DatabaseCommandHandler::NotifyMenuIsInitialized(const Params&) {
    TQSession().SetMenuInitialized();
}

void DatabaseCommandHandler::ForceGC(const Params& params) {
    // Does nothing when the call came without a movie.
    if (params.movie != nullptr) params.movie->ForceCollectGarbage();
}

void DatabaseCommandHandler::Win32_UseHandCursor(const Params& params) {
    // The cursor setting changes only when the first argument reads as a Boolean; any other call
    // leaves it as it was.
    bool wanted = false;
    if (GFxBridgeArguments(params).Boolean(0, &wanted)) TQSession().UseHandCursor(wanted);
}
