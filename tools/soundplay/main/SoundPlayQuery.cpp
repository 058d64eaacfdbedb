/*
 * Asks the engine's query calls about one game object and prints the answers as indented text. The
 * object comes first: its position, then its listeners, dry level, environment sends and the
 * obstruction and occlusion for each active listener. Whether it is active follows, and then the
 * node tree of each event named. The calls only read, so the engine must still be running and the
 * object's posts already rendered for the answers to mean anything.
 */
#include "tools/soundplay/main/SoundPlayQuery.h"

#include <cstdio>

#include "audio/engine/core/Query.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/AudioNode.h"

namespace {

namespace Query = AU::SoundEngine::Query;

// Asks twice: the first call, with no array, gives the number of nodes, and the second fills an
// array of that size. An event that is not loaded gets one line and no second call.
void PrintNodes(const std::string& event) {
    uint32_t count = 0;
    AURESULT result = Query::QueryAudioObjectIDs(event.c_str(), count, nullptr);
    if (result == AU_IDNotFound) {
        std::printf("  event %s: not loaded\n", event.c_str());
        return;
    }
    // Sized from the first call's count, which is passed in again with the array. The loop below
    // goes by the count as the second call leaves it.
    std::vector<AuObjectInfo> infos(count);
    result = Query::QueryAudioObjectIDs(event.c_str(), count, infos.data());
    std::printf("  event %s: %u nodes (result %d)\n", event.c_str(), count,
                static_cast<int>(result));
    for (uint32_t i = 0; i < count; ++i) {
        const AuObjectInfo& info = infos[i];
        std::printf("    node %u under %u at depth %d", info.objectID, info.parentID, info.depth);
        AuPositioningInfo positioning{};
        // A node without positioning data still gets its line, just without this part. The line's
        // end is printed after the test for that reason.
        if (Query::GetPositioningInfo(info.objectID, positioning) == AU_Success) {
            std::printf(": positioning %u, attenuation %s, max distance %.1f",
                        positioning.positioningType, positioning.hasAttenuation ? "yes" : "no",
                        static_cast<double>(positioning.maxDistance));
        }
        std::printf("\n");
    }
}

}  // namespace

void PrintQueryAnswers(uint32_t object, const std::vector<std::string>& events) {
    std::printf("query of game object %u:\n", object);
    AuSoundPosition position{};
    // Only AU_IDNotFound counts as not registered. The structure starts at zero, so a field the
    // call does not set prints as 0.
    const AURESULT found = Query::GetPosition(object, position);
    if (found == AU_IDNotFound) {
        std::printf("  not registered\n");
    } else {
        std::printf("  position (%.2f, %.2f, %.2f) facing (%.2f, %.2f, %.2f)\n",
                    static_cast<double>(position.position.x),
                    static_cast<double>(position.position.y),
                    static_cast<double>(position.position.z),
                    static_cast<double>(position.orientation.x),
                    static_cast<double>(position.orientation.y),
                    static_cast<double>(position.orientation.z));
        uint32_t mask = 0;
        (void)Query::GetActiveListeners(object, mask);
        std::printf("  listeners 0x%02X\n", mask);
        float dry = 0.0f;
        (void)Query::GetGameObjectDryLevelValue(object, dry);
        std::printf("  dry level %.3f\n", static_cast<double>(dry));
        AuEnvironmentValue sends[AU_MAX_ENVIRONMENTS_PER_OBJECT] = {};
        // Goes in as the room in the array and is then read back as the number of sends to print.
        uint32_t count = AU_MAX_ENVIRONMENTS_PER_OBJECT;
        (void)Query::GetGameObjectEnvironmentsValues(object, sends, count);
        std::printf("  environment sends %u\n", count);
        for (uint32_t i = 0; i < count; ++i) {
            std::printf("    environment %u at %.3f\n", sends[i].environmentId,
                        static_cast<double>(sends[i].controlValue));
        }
        // Prints only the listeners whose bit is set in the mask: 0x05 gives listeners 0 and 2.
        for (uint32_t listener = 0; listener < AU_MAX_LISTENERS; ++listener) {
            if ((mask & (1u << listener)) == 0) continue;
            float obstruction = 0.0f;
            float occlusion = 0.0f;
            (void)Query::GetObjectObstructionAndOcclusion(object, listener, obstruction,
                                                          occlusion);
            std::printf("  listener %u: obstruction %.3f, occlusion %.3f\n", listener,
                        static_cast<double>(obstruction), static_cast<double>(occlusion));
        }
    }
    // Asked outside the branch above, so an object that is not registered gets an answer here too,
    // and its events are still listed. The radius is asked for an active object alone.
    const bool active = Query::GetIsGameObjectActive(object);
    std::printf("  active: %s\n", active ? "yes" : "no");
    if (active) {
        std::printf("  max radius %.1f\n", static_cast<double>(Query::GetMaxRadius(object)));
    }
    // The caller passes one name for each post, so an event posted twice is listed twice.
    for (const std::string& event : events) PrintNodes(event);
}
