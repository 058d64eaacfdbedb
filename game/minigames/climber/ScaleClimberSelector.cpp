// The scale climber's scale selector.
#include "game/minigames/climber/ScaleClimberSelector.h"

#include <cstdlib>
#include <vector>

#include "game/minigames/climber/ScaleClimberScaleScores.h"
#include "game/minigames/climber/ScaleClimberStage.h"
#include "game/minigames/framework/Minigame.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace {

// The argument of "<command>:<n>", or -1 without one.
int32_t Argument(const std::string& command, std::string& name) {
    const size_t colon = command.find(':');
    name = command.substr(0, colon);
    // Without a colon the substr above has taken the whole command as the name, so commands
    // without an argument still match.
    if (colon == std::string::npos) return -1;
    const std::string digits = command.substr(colon + 1);
    // Digits alone pass, so a signed number counts as no argument, and the limit of six digits
    // keeps atoi within range. "OnScaleSelect:7" gives 7, "OnScaleSelect:-1" gives -1.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
        digits.size() > 6) {
        return -1;
    }
    return std::atoi(digits.c_str());
}

}  // namespace

void ScaleClimberSelector::Show(const Scene& scene, const char* function,
                                const std::string& argument) {
    if (scene.services != nullptr) scene.services->InvokeHud(scene.movie, function, argument.c_str());
}

// Starts a selection from what the table has selected: -1 means still open, so a scale and key
// that are both set make Step return 0 at once. Clearing the two built flags lets Step fill its
// lists again.
void ScaleClimberSelector::Enter(const Scene& scene) {
    const ScaleClimberScaleTable* table = scene.stage != nullptr ? scene.stage->table.get() : nullptr;
    scaleListBuilt = false;
    keyListBuilt = false;
    selectorIndex = -1;
    rememberedKey = table != nullptr ? table->selectedKey : -1;
    rememberedScale = table != nullptr ? table->selectedScale : -1;
    keyChosen = rememberedKey != -1;
    scaleChosen = rememberedScale != -1;
}

// Called once a frame. The built flags limit the HUD calls to the first frame of a step; later
// frames just return 1 until HandleCommand sets a chosen flag. The scale step comes first, and the
// key list is built on the first call after it is confirmed.
int32_t ScaleClimberSelector::Step(const Scene& scene) {
    if (scaleChosen && keyChosen) return 0;
    ScaleClimberStage* stage = scene.stage;
    if (stage == nullptr || scene.services == nullptr) return 1;
    ITQMinigameServices& services = *scene.services;
    std::vector<tov::utf8string> list;
    if (!scaleChosen) {
        if (scaleListBuilt) return 1;
        scaleListBuilt = true;
        const tov::utf8string high = services.Localize("$[18752]HIGH SCORE:");
        if (scene.scores != nullptr) {
            for (size_t i = 0; i < scene.scores->ScaleCount(); ++i) {
                const ScaleClimberScaleScores::Entry& entry = scene.scores->entries[i];
                // The HUD sends back a row number that is used as the scale index, so the list
                // ends at the first unnamed entry; skipping it would shift the rows behind it.
                if (entry.name.empty()) break;
                // A row is four strings in a fixed order, here and in the key list below.
                list.push_back("false");
                list.push_back(entry.name);
                const tov::utf8string best =
                    TQMinigame::FormatScore(int32_t(std::min<uint32_t>(entry.bestScore, INT32_MAX)));
                list.push_back(tov::utf8string(
                    (std::string(high.c_str()) + " " + best.c_str()).c_str()));
                list.push_back("false");
            }
        }
        services.InvokeHudList(scene.movie, "setScaleSelectorData", list);
        Show(scene, "setScaleSelectorTitle", scene.selectScaleTitle + ":");
        services.InvokeHudList(scene.movie, "showScaleSelector", {"WIN32", ""});
        Show(scene, "showAllInTitle", "false");
        // Set when the player has confirmed a scale and then backed out of the key list: the
        // selector returns to that row.
        if (selectorIndex != -1) services.InvokeHudInt(scene.movie, "setScaleSelectorIndex", selectorIndex);
        services.SetBoolProperty(scene.game, kListShownProperty, true);
        stage->LayoutFrets(0);
        stage->SetKey(0);
        if (scene.showScale) scene.showScale(false);
        return 1;
    }
    if (keyListBuilt) return 1;
    keyListBuilt = true;
    for (const ScaleClimberKey& key : stage->table->keys) {
        list.push_back("true");
        list.push_back(key.name);
        list.push_back("");
        list.push_back("false");
    }
    services.InvokeHudList(scene.movie, "setScaleSelectorData", list);
    Show(scene, "setScaleSelectorTitle", scene.selectKeyTitle + ":");
    services.InvokeHudList(scene.movie, "showScaleSelector", {"WIN32", ""});
    Show(scene, "showAllInTitle", "false");
    services.SetBoolProperty(scene.game, kListShownProperty, true);
    stage->SetKey(0);
    if (scene.showScale) scene.showScale(false);
    return 1;
}

// The same commands serve both steps: while the scale is open n is a scale index, afterwards a key
// index. OnScaleChange previews the row on the stage, and OnScaleSelect does so and also closes
// the step.
ScaleClimberSelector::Answer ScaleClimberSelector::HandleCommand(const Scene& scene,
                                                                 const std::string& command) {
    std::string name;
    const int32_t n = Argument(command, name);
    ScaleClimberStage* stage = scene.stage;
    if (stage == nullptr) return kNotMine;
    if (name == "ReturnToIntro") {
        // While a choice is open the command is swallowed without setting the flag.
        if (scaleChosen && keyChosen) returnToIntro = true;
        return kHandled;
    }
    if (scaleChosen && keyChosen) return kNotMine;
    const bool scaleStep = !scaleChosen;
    const int32_t count = int32_t(scaleStep ? stage->table->scales.size() : stage->table->keys.size());
    if (name == "OnExitScaleSelect") {
        // Leaving the scale list ends the selection; leaving the key list goes one step back and
        // reopens the scales.
        if (scaleStep) return kBackToTitle;
        scaleChosen = false;
        rememberedScale = -1;
        // A negative index clears the scale selection and keeps the old fret spacing.
        stage->LayoutFrets(-1);
        rememberedKey = 0;
        stage->SetKey(0);
        // Without this Step would wait for a choice with no list on screen. The key list's flag is
        // cleared when the next scale is confirmed.
        scaleListBuilt = false;
        return kHandled;
    }
    if (name != "OnScaleChange" && name != "OnScaleSelect") return kNotMine;
    // A selector row the table does not have is a stale or foreign command.
    if (n < 0 || n >= count) return kHandled;
    if (name == "OnScaleChange") {
        if (scaleStep) {
            stage->LayoutFrets(n);
        } else {
            stage->SetKey(n);
        }
        if (scene.showScale) scene.showScale(false);
        if (scene.services != nullptr) scene.services->PostSoundEvent("Play_SR_Scale_select");
        return kHandled;
    }
    if (scaleStep) {
        selectorIndex = n;
        stage->LayoutFrets(n);
        targetScore = scene.scores != nullptr && size_t(n) < scene.scores->ScaleCount()
                          ? int32_t(std::min<uint32_t>(scene.scores->entries[size_t(n)].bestScore,
                                                       INT32_MAX))
                          : 0;
        scaleChosen = true;
        // A new scale asks for the key again, even if Enter found one already selected.
        keyChosen = false;
        keyListBuilt = false;
    } else {
        stage->SetKey(n);
        keyChosen = true;
        if (scene.services != nullptr) {
            // Cleared after the key alone, since the key list follows the scale list directly.
            scene.services->SetBoolProperty(scene.game, kListShownProperty, false);
        }
    }
    if (scene.showScale) scene.showScale(true);
    Show(scene, "hideScaleSelector", "");
    Show(scene, "showAllInTitle", "true");
    return kHandled;
}

bool ScaleClimberSelector::PickAtRandom(const Scene& scene) {
    ScaleClimberStage* stage = scene.stage;
    const size_t scales = stage != nullptr ? stage->table->scales.size() : 0;
    const size_t keys = stage != nullptr ? stage->table->keys.size() : 0;
    // Both counts divide the random numbers below, so a zero must not get past here.
    if (scales == 0 || keys == 0) {
        TOV_LOG(tov::kLogErr2, "climber: %u scales and %u keys, attract play has nothing to pick",
                unsigned(scales), unsigned(keys));
        return false;
    }
    // With both flags set Step returns 0 at once and no list is shown. Of 7 scales, a random 23
    // picks index 2.
    scaleChosen = true;
    keyChosen = true;
    stage->LayoutFrets(int32_t(size_t(tov::CRand()) % scales));
    stage->SetKey(int32_t(size_t(tov::CRand()) % keys));
    return true;
}
