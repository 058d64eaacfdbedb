// The session's localised texts, subtitles and voice-overs.
#include "Application/Win32/session/audio/AudioTextMessage.h"
#include "Application/Win32/session/audio/EngineAudioService.h"
#include "data/modules/TQOptions.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseService.h"
#include "game/presentation/localization/Localization.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxService.h"
#include "platform/steam/SteamStandIn.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

// What every localised form answers without a localisation.
const char* const kNoLocalization = "$";

// The leading '$' alone decides: "$SCORE" is looked up, while "Score" and an empty string are
// taken as finished text.
bool IsLocalised(const tov::utf8string& key) {
    return !key.empty() && key.c_str()[0] == '$';
}

// The span only borrows the list's array, which lives until the caller's expression ends. Without
// a session the answer is "$" even for plain text, which LocalizeFormat would have returned
// unchanged.
tov::utf8string LocalizeThroughSession(std::initializer_list<tov::utf8string> texts) {
    TQMusicService* session = TQMusicService::GetSession();
    if (session == nullptr) return kNoLocalization;
    return session->LocalizeFormat(std::span<const tov::utf8string>(texts.begin(), texts.size()));
}

// The flat model of localization-table entities (and of models built on it).
constexpr uint32_t kLocalizationTableModel = 0x363B66AB;

}  // namespace

// Config, services and ports are handed over before the StepLocalization call at the end, because
// that call already runs Init.
void TQMusicService::StartLocalization() {
    tov::ServiceManager* services = GetManager();
    m_localization->SetConfig(services->GetSystemServiceAs<tov::IConfigManager>());
    m_localization->SetServices(services);
    TQLocalizationPorts ports;
    ports.platformLanguage = []() -> std::string {
        platformsteam::PlatformApps* apps = platformsteam::SteamApps();
        return apps != nullptr ? apps->GetCurrentGameLanguage() : "";
    };
    ports.platformCountry = []() -> std::string {
        platformsteam::PlatformUtils* utils = platformsteam::SteamUtils();
        return utils != nullptr ? utils->GetIPCountry() : "";
    };
    ports.setSoundLanguage = [](const char* folder) { AudioService::SetLanguage(folder); };
    // Walks from the session to the loader on each call instead of capturing it, so a call made
    // before the movie manager exists gets null and a later one can still find the loader.
    ports.kitLoader = []() -> uikit::Loader* {
        TQMusicService* session = TQMusicService::GetSession();
        tov::ServiceManager* manager = session != nullptr ? session->GetManager() : nullptr;
        auto* flash = manager != nullptr ? manager->GetSystemServiceAs<GFxService>() : nullptr;
        KyGFxManager* movies = flash != nullptr ? flash->GetMovieManager() : nullptr;
        return movies != nullptr ? movies->GetLoader() : nullptr;
    };
    m_localization->SetPorts(std::move(ports));
    StepLocalization();
}

// Init is asked again on each call until it answers 2. From then on m_localizationDone makes
// further calls return at once, so the entity sweep below runs once per start.
void TQMusicService::StepLocalization() {
    if (m_localizationDone || m_localization->Init() != 2) return;
    m_localizationDone = true;
    // Table entities the blocks made before the session listened.
    if (m_entityManager != nullptr) {
        // The whole entity list can be passed on, as OnLocalizationEntity ignores entities that
        // are not localization tables.
        for (tun::Entity* entity = m_entityManager->GetFirstEntity(); entity != nullptr;
             entity = m_entityManager->GetNextEntity(entity))
            OnLocalizationEntity(entity, true);
    }
    TOV_LOG(tov::kLogLvl0, "localization: language %d (%s), sound folder %s",
            int(m_localization->GetLanguage()), m_localization->GetLanguageName().c_str(),
            TQLocalization::GetSoundFolder(m_localization->GetLanguage()));
}

// Clearing the flag lets a later StartLocalization run Init and sweep the table entities again.
void TQMusicService::StopLocalization() {
    m_localization->Shutdown();
    m_localizationDone = false;
}

// Loads or unloads the table of one entity. ContainsModel also accepts models built on the table
// model; an entity without a flat model is ignored.
void TQMusicService::OnLocalizationEntity(tun::Entity* entity, bool added) {
    if (entity == nullptr || entity->GetModel() == nullptr ||
        !entity->GetModel()->ContainsModel(kLocalizationTableModel))
        return;
    if (added) {
        m_localization->LoadTableForEntity(*entity);
    } else {
        m_localization->UnloadTableForEntity(*entity);
    }
}

// Last step of a fixed sequence on the shared m_localization: ParseLocText, then AddArgument for
// each argument, then this. No other text may be parsed in between.
tov::utf8string TQMusicService::GetLocalizationText() {
    if (m_localization == nullptr) return kNoLocalization;
    tov::utf8string text;
    m_localization->GetText(text);
    return text;
}

// The first text is the key and the rest are its arguments. {"$SCORE", "12"} parses "$SCORE", adds
// "12" and returns the built text; {"Score", "12"} returns "Score" and leaves "12" unused. An
// empty span gives an empty string.
tov::utf8string TQMusicService::LocalizeFormat(std::span<const tov::utf8string> texts) {
    if (texts.empty()) return tov::utf8string();
    if (!IsLocalised(texts[0])) return texts[0];
    if (m_localization == nullptr) return kNoLocalization;
    m_localization->ParseLocText(texts[0]);
    for (const tov::utf8string& argument : texts.subspan(1)) m_localization->AddArgument(argument);
    return GetLocalizationText();
}

// Does the work of LocalizeFormat on strings read one by one. With a plain key, or with no
// localization, it returns before reading arguments, so the stream is left just behind the key.
tov::utf8string TQMusicService::LocalizeFromStream(tov::DataStream& stream) {
    tov::utf8string key;
    if (!stream.ReadString(key) || key.empty()) return tov::utf8string();
    if (key.c_str()[0] != '$') return key;
    if (m_localization == nullptr) return kNoLocalization;
    m_localization->ParseLocText(key);
    for (;;) {
        // A read of length 0 leaves the string alone: start from empty.
        tov::utf8string argument;
        // A failed read or an empty string ends the argument list, so an empty argument cannot be
        // passed on with others behind it.
        if (!stream.ReadString(argument) || argument.empty()) break;
        m_localization->AddArgument(argument);
    }
    return GetLocalizationText();
}

void TQMusicService::SetSubtitle(const tov::utf8string& text) {
    bool enabled = true;
    // Only an option that is found and set to false suppresses the subtitle; if player 0 has no
    // such option, the text is shown.
    if (TQOptions::GetPlayerOption(0, "SubtitleEnabled", enabled) && !enabled) return;
    tov::DataStream arguments;
    arguments.WriteUInt8(1);
    arguments.WriteString(std::string_view(text.c_str(), text.size()));
    // Writing leaves the position at the end, so the stream is rewound for the receiver to read
    // from the first byte.
    arguments.Seek(0);
    SendModelEvent(GetMusicManagerEntity(), "SetSubtitle", &arguments);
}

// Not tied to the subtitle option, so a subtitle set before the option was switched off can still
// be cleared.
void TQMusicService::ClearSubtitle() {
    tov::DataStream arguments;
    arguments.WriteUInt8(0);
    arguments.WriteUInt32(0);
    arguments.Seek(0);
    SendModelEvent(GetMusicManagerEntity(), "ClearSubtitle", &arguments);
}

// Sets the subtitle first, if the key has a voice-over text, then starts the sound. The result
// speaks for the sound only: true when the audio call returns a non-zero value.
bool TQMusicService::PlayVoiceOver(const char* key, tun::EntityID) {
    if (key == nullptr || key[0] == '\0') return false;
    tov::utf8string subtitle;
    if (m_localization != nullptr && m_localization->LocalizeVoiceOver(subtitle, key))
        SetSubtitle(subtitle);
    // The voice-over plays on the audio service's own game object; its
    // markers and its end come back as audio text notifications.
    AudioService* audio = GetAudioService();
    // A null audio service passes through the cast as null and is caught by the check in the
    // fallback below.
    if (auto* engine = dynamic_cast<EngineAudioService*>(audio))
        return engine->PlayVoiceOver(key) != 0;
    return audio != nullptr && audio->PostEvent(key, 0, nullptr, nullptr) != 0;
}

// The steps run in this order: a message with both a text and the clear flag ends with the
// subtitle cleared, and a completed voice-over sets no text but still reports its end to the
// database service.
void TQMusicService::OnAudioTextMessage(TQAudioTextMessage* message, const tov::Category&) {
    if (message == nullptr) return;
    if (!message->textKey.empty() && m_localization != nullptr && !message->voiceOverComplete)
        SetSubtitle(m_localization->Localize(message->textKey));
    if (message->clear) ClearSubtitle();
    if (message->voiceOverComplete) {
        if (DatabaseService* database = DatabaseService::Find(GetManager()))
            database->SendMessage("VO", "OnVOComplete", nullptr);
    }
}

// A null key becomes an empty string, which a running session returns as empty text.
tov::utf8string TQLocalize(const char* key) {
    return LocalizeThroughSession({tov::utf8string(key != nullptr ? key : "")});
}

tov::utf8string TQLocalize(const char* key, const char* argument) {
    return LocalizeThroughSession(
        {tov::utf8string(key != nullptr ? key : ""), tov::utf8string(argument)});
}

// The list order is the order in which LocalizeFormat adds the arguments: first goes in before
// second.
tov::utf8string TQLocalize(const char* key, const char* first, const char* second) {
    return LocalizeThroughSession({tov::utf8string(key != nullptr ? key : ""),
                                   tov::utf8string(first), tov::utf8string(second)});
}
