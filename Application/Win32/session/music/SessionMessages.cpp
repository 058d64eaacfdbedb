// The session's message handlers, asset and world loads, built-in models,
// preloader hand-shake and small helpers.
//
// Index:
//   [Handlers]   message records of the session's class
//   [Loads]      asset loads with completions, world archives, block lists
//   [Models]     built-in models
//   [Preloader]
//   [Helpers]    arrangements, numbers, database commands, achievements
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "Application/Win32/content/FileCollection.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/session/audio/AudioTextMessage.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseService.h"
#include "engine/main/stream/KyMemStream.h"
#include "game/play/ArrangementInfo.h"
#include "game/play/Game.h"
#include "game/play/SongDirectory.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

//===-- [Handlers] -------------------------------------------------------===//

namespace {

const tov::MessageHandler<tov::AssetLoadResponse, TQMusicService> s_assetLoaded(
    tov::AssetLoadResponse::kClassID, &TQMusicService::OnAssetLoaded);
// The same handler under a second class ID. Both records hand it the base response type, which is
// why OnAssetLoaded has to ask for the generic interface itself.
const tov::MessageHandler<tov::AssetLoadResponse, TQMusicService> s_genericAssetLoaded(
    tov::GenericAssetLoadResponse::kClassID, &TQMusicService::OnAssetLoaded);
const tov::MessageHandler<tun::SchedulerClearedMessage, TQMusicService> s_schedulerCleared(
    tun::SchedulerClearedMessage::kClassID, &TQMusicService::OnSchedulerCleared);
const tov::MessageHandler<TQAudioTextMessage, TQMusicService> s_audioText(
    TQAudioTextMessage::kClassID, &TQMusicService::OnAudioTextMessage);

// Music manager: the preloader entity; preloader: busy while true.
constexpr uint32_t kPreloaderProperty = 0xDD9FFE91;
constexpr uint32_t kPreloaderBusyProperty = 0xA6669130;

ITQPlatformOnline* s_platformOnline = nullptr;

}  // namespace

// Sends the event from the entity to itself, under the name of the entity's own model. 0 means
// that nothing was sent: no entity, no model, or a refusal by SendEvent, and only the last of
// these is logged. Any other value is the event's ID.
uint64_t TQMusicService::SendModelEvent(tun::Entity* entity, const char* name,
                                        const tov::DataStream* arguments) {
    if (entity == nullptr || entity->GetModel() == nullptr) return 0;
    // The event keeps its own copy of the arguments until delivered.
    tov::DataStreamPtr copy(arguments != nullptr ? new tov::DataStream(*arguments) : nullptr);
    const tun::EventID id = entity->SendEvent(entity->GetID(), entity->GetModel()->GetName(), name,
                                              copy.Get(), tov::utf8string(), 0.0);
    if (id == 0) TOV_LOG(tov::kLogErr2, "session: event %s not sent", name);
    return id;
}

void TQMusicService::OnSchedulerCleared(tun::SchedulerClearedMessage*, const tov::Category&) {
    if (TQGame* game = GetCurrentGame()) game->Restart();
}

//===-- [Loads] ----------------------------------------------------------===//

void TQMusicService::RequestAssetLoad(const tov::utf8string& urn, const tov::utf8string& tag,
                                      AssetLoadCompletion completion, uint32_t userValue) {
    // The waiting entry goes in before the request is sent, so an answer finds it however soon it
    // arrives. OnAssetLoaded later pairs the two by URN and tag.
    m_worldLoads.push_back(WorldLoad{urn, tag, completion, userValue});
    auto* messages =
        GetManager() != nullptr ? GetManager()->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages == nullptr) return;
    tov::AssetLoadRequestPtr request(
        new tov::AssetLoadRequest(urn, m_responseCategories[2], tag, true, false, false));
    messages->Send(request, &tov::AssetFactoryManagerCategory, 0);
}

// Hands the data of a loaded asset to the first waiting entry that matches it, in order of
// request. Responses with another result, without the generic interface or without a matching
// entry change nothing here.
void TQMusicService::OnAssetLoaded(tov::AssetLoadResponse* message, const tov::Category&) {
    if (message == nullptr || message->GetResult() != tov::kAssetLoadLoaded) return;
    void* generic = nullptr;
    if (!message->QueryInterface(tov::GenericAssetLoadResponse::kClassID, &generic) ||
        generic == nullptr) {
        return;
    }
    auto* loaded = static_cast<tov::GenericAssetLoadResponse*>(generic);
    // The stream lives only as long as this call, so a completion must finish reading before it
    // returns and must not keep a reference to it.
    KyMemStream stream(loaded->GetData(), loaded->GetDataSize());
    for (auto load = m_worldLoads.begin(); load != m_worldLoads.end(); ++load) {
        // An empty URN or tag in the entry matches everything. An entry with no URN and the tag
        // "a" takes the first response whose location is "a", whatever its URN; one with both
        // empty takes the next response that comes.
        if ((!load->urn.empty() && load->urn != message->GetURN()) ||
            (!load->tag.empty() && load->tag != message->GetLocation())) {
            continue;
        }
        // Copied and erased before the completion runs, because the completion may request another
        // load. That would grow m_worldLoads and could leave the iterator dangling. The return
        // right after it keeps the loop from going on with an erased iterator, and it means one
        // response serves one entry: two equal requests need two responses.
        const WorldLoad taken = *load;
        m_worldLoads.erase(load);
        if (taken.completion != nullptr) taken.completion(stream, taken.userValue);
        return;
    }
}

// A null or empty name is turned down before anything is mounted; otherwise the answer is that of
// MountDataArchive.
bool TQMusicService::OnWorldArchiveNeeded(const char* worldName) {
    if (worldName == nullptr || worldName[0] == '\0') return false;
    return MountDataArchive(worldName);
}

tov::utf8string TQListBlocks(const char* folder) {
    constexpr std::string_view kExtension = ".xblock";
    std::string relative(folder != nullptr ? folder : "");
    // Done before the check, so that the path is judged in the same form in which it is used
    // below. A null folder becomes an empty one, which skips the check and lists "Data\" itself.
    std::replace(relative.begin(), relative.end(), '/', '\\');
    // Scripts name the folder: it must stay inside the data folder.
    if (!relative.empty() && !tov::FilePath::IsSafeRelativePath(relative.c_str())) {
        TOV_LOG(tov::kLogErr1, "session: refused to list blocks of \"%s\"", relative.c_str());
        return tov::utf8string();
    }
    std::vector<tov::utf8string> files;
    // The extension goes in as a C string. That works because the view covers a whole literal,
    // with its terminating zero; a view of part of a string would not do.
    CollectFilesFresh(tov::utf8string(("Data\\" + relative).c_str()), kExtension.data(), files);
    std::string joined;
    for (const tov::utf8string& file : files) {
        std::string_view path(file.c_str(), file.size());
        // The comparison is case-sensitive, so a file ending in ".XBLOCK" is left out even if the
        // collector returns it.
        if (!path.ends_with(kExtension)) continue;
        const size_t slash = path.rfind('\\');
        if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
        if (!joined.empty()) joined += '|';
        // "Data\x\intro.xblock" has been cut to "intro.xblock" by now; 12 characters less the 7 of
        // the extension leave "intro". Files of the same name in different folders give the same
        // entry twice, since the folder is gone.
        joined.append(path.substr(0, path.size() - kExtension.size()));
    }
    return tov::utf8string(std::string_view(joined));
}

//===-- [Models] ---------------------------------------------------------===//

void TQMusicService::RegisterBuiltinModels(tun::FlatModelManager& models) {
    // Names and IDs must agree with those that the components declare. "TQMinigameCamera", for
    // one, has the same ID as TQMinigameCameraComponent::kModelID, so a change to either has to be
    // made in both places.
    static constexpr struct {
        const char* name;
        tun::FlatModelID id;
    } kBuiltinModels[] = {
        {"TQBeat", 0x9B258C10},
        {"TQCamera", 0x161E3383},
        {"TQCameraBot", 0xF72B4110},
        {"TQMinigameCamera", 0x48B3F00F},
        {"TQComponent", 0xA711EE7A},
        {"TQCrowdBox", 0x74FC64FE},
        {"TQCameraDebug", 0x643F69BC},
        {"TQCameraScripted", 0xCF594154},
        {"TQAlphaSortingComponent", 0x4FEDBF8F},
        {"TQObjectEffectComponent", 0x59C491BB},
        {"TQSLBehaviorAnimation", 0xE93202A2},
        {"TQSLBehaviorRotation", 0x382F7617},
        {"TQSLBehaviorFading", 0x6FB6FCD6},
        {"TQSLBehaviorColor", 0x9D1FA265},
        {"TQSLSequence", 0x82E77FA8},
        {"TQSLSectionSet", 0xA03C0D1B},
        {"TQClipFadeEffectComponent", 0xB172E2FA},
        {"TQReward_Flow", 0xADDD8718},
        {"TQNotewayMessaging", 0xDAF66A5A},
        {"TQVenueMenuPresentation_Flow", 0x90826EEE},
    };
    // Their components come with the subsystems that own them; until then
    // the names and ids are known, so content that names them reads.
    for (const auto& model : kBuiltinModels) {
        // A refused model is logged and the loop goes on, so one refusal doesn't keep the later
        // models out.
        if (!models.RegisterModelNameAndID(model.name, model.id))
            TOV_LOG(tov::kLogErr2, "session: built-in model %s refused", model.name);
    }
}

//===-- [Preloader] ------------------------------------------------------===//

tun::Entity* TQMusicService::GetPreloaderEntity() const {
    tun::Entity* manager = GetMusicManagerEntity();
    tun::EntityID id = 0;
    if (manager == nullptr ||
        manager->GetPropertyValue(kPreloaderProperty, &id, tun::kEntityRefDataType) != 0) {
        return nullptr;
    }
    return LookupEntity(id);
}

void TQMusicService::NotifyPreloadComplete() {
    tun::Entity* preloader = GetPreloaderEntity();
    if (preloader == nullptr) return;
    // The model name is fixed here, unlike in SendModelEvent, which takes it from the entity. The
    // preloader is both sender and receiver, and the event carries no arguments.
    if (preloader->SendEvent(preloader->GetID(), tov::utf8string("TQPreloader"),
                             "OnPreloadComplete", nullptr, tov::utf8string(), 0.0) == 0) {
        TOV_LOG(tov::kLogErr2, "session: OnPreloadComplete not sent");
    }
}

bool TQMusicService::IsPreloaderIdle() const {
    tun::Entity* preloader = GetPreloaderEntity();
    bool busy = false;
    // Counts as idle unless a preloader exists, its flag can be read and the flag is true. A scene
    // without a preloader therefore doesn't hold up a caller that waits for idle. The null test
    // has to stay first, as the read goes through the pointer.
    return preloader == nullptr ||
           preloader->GetPropertyValue(kPreloaderBusyProperty, &busy,
                                       tun::BooleanType::kDataType) != 0 ||
           !busy;
}

//===-- [Helpers] --------------------------------------------------------===//

bool TQMusicService::GetArrangementInfo(const tov::ID128& persistentId,
                                        TQArrangementInfo& out) const {
    // The song directory must exist by the time this is called, as it is for FindArrangementByName
    // with a name that isn't null.
    return m_songDirectory->CopyRecord(persistentId, out);
}

bool TQMusicService::FindArrangementByName(const char* name, TQArrangementInfo& out) const {
    // A null name is answered with false before the directory is asked, and the record stays as it
    // was.
    return name != nullptr && m_songDirectory->CopyArrangementByDisplayName(name, out);
}

void TQMusicService::PreloadArrangement(const char* name) const {
    // Looking it up is all: the chart loads when a game asks for it.
    TQArrangementInfo record;
    (void)FindArrangementByName(name, record);
}

DatabaseService* TQSessionDatabase() {
    return DatabaseService::Find(TQMusicService::GetServiceManager());
}

// Puts a comma before each digit that has a multiple of three digits from itself to the end. For
// -1234567 the text is 8 long and the digits start at 1, so commas go in at 2 and 5: "-1,234,567".
// The sign is skipped as text and the number is never negated, so the lowest int32_t works too.
tov::utf8string TQFormatThousands(int32_t n) {
    const std::string digits = std::to_string(n);
    const size_t first = digits[0] == '-' ? 1 : 0;
    std::string out(digits, 0, first);
    for (size_t i = first; i < digits.size(); ++i) {
        // The first digit is excepted, or 123456 would come out as ",123,456".
        if (i > first && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return tov::utf8string(std::string_view(out));
}

// Returns nothing, so a caller can't tell from here whether the command was carried out.
void TQRunDatabaseCommand(DatabaseService& database, const char* command) {
    database.SendMessage("Command", tov::utf8string(command), nullptr);
}

// False covers both a missing platform object and a refusal by it; callers can't tell the two
// apart.
bool TQObtainAchievement(uint32_t player, int32_t achievement) {
    return s_platformOnline != nullptr && s_platformOnline->ObtainAchievement(player, achievement);
}
