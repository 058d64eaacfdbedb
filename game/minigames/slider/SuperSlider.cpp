// The block slider's game object as the board's owner, and its
// configuration reader.
#include "game/minigames/slider/SuperSlider.h"

#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {
// Installs the world the slider runs on and builds the board from a configuration. ReadConfig
// loads the file through the port and hands the text to ReadConfigText. That one reads the game
// settings first, then lets a new board read its own part, and installs the board last.
ISuperSliderWorld* g_sliderWorld = nullptr;
}  // namespace

void SetSuperSliderWorld(ISuperSliderWorld* world) { g_sliderWorld = world; }

ISuperSliderWorld& GetSuperSliderWorld() {
    // Stands in while no world is set, so callers always get a usable reference and need no null
    // test.
    static RecordingSuperSliderWorld empty;
    return g_sliderWorld != nullptr ? *g_sliderWorld : empty;
}

SuperSlider::SuperSlider(ISuperSliderWorld& sliderWorld, ITQMinigameServices* port,
                         MinigameEntityId game, MinigameEntityId hud)
    : world(sliderWorld), services(port), gameEntity(game), hudEntity(hud), effects(sliderWorld) {}

SuperSlider::~SuperSlider() = default;

bool SuperSlider::ReadConfig(const char* path) {
    tov::utf8string text;
    if (services == nullptr || !services->ReadTextFile(path, text)) {
        TOV_LOG(tov::kLogErr2, "%s: not read, the block slider has no board", path);
        return false;
    }
    return ReadConfigText(text.c_str(), path);
}

bool SuperSlider::ReadConfigText(const std::string& text, const char* path) {
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text.c_str(), path)) return false;
    const TiXmlElement* root = document.FirstChildElement("SuperSlider");
    if (root == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no SuperSlider root", path);
        return false;
    }
    if (!superslider::ReadGameSettings(root, path, config, centerScoreDisappearTime)) return false;
    auto made = std::make_unique<SuperSlider_Board>(*this);
    // The board reads the owner's instrument here, so its class and string count must be set
    // beforehand. A refusal destroys `made` and leaves `board` as it was.
    if (!made->ReadBoardConfig(root, path)) return false;
    board = std::move(made);
    return true;
}
