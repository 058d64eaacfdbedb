// Actor files: any bytes read as an actor file give one of the reader's
// codes, never a read past them; what reads plays as an actor (each clip a
// short stand-in) through every target and transition it names, with the
// predictions asked on the way, and every chain's expansion stays bounded.
#include <cstdint>
#include <vector>

#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "fuzz/FuzzSupport.h"
#include "tools/animgen/KfmWriter.h"

namespace {

KyPointer<KySequenceData> StandIn(uint32_t id) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString(("clip" + std::to_string(id)).c_str()));
    data->SetDuration(static_cast<float>(id % 3));  // some of no length
    data->SetFrequency(static_cast<float>(id % 4) * 0.5f);  // some of no speed
    const KyTextKey keys[] = {{0.0f, KyFixedString("start")}, {0.5f, KyFixedString("morph:a")},
                              {1.0f, KyFixedString("end")}};
    KyPointer<KyTextKeyExtraData> extra = new KyTextKeyExtraData();
    extra->SetKeys(keys, 3);
    data->SetTextKeys(extra);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (size > 0x100000) return 0;
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    animgen::BytesFile file(kyf::Bytes(data, data + size));
    const uint32_t result = tool->ReadFile(file, "fuzz\\actor.kfm");
    FUZZ_CHECK(result == 0 || result == 14 || result == 15 || result == 16);
    if (result != 0) return 0;

    std::vector<uint32_t> ids = tool->GetSequenceIDs();
    if (ids.size() > 8) ids.resize(8);
    for (uint32_t id : tool->GetSequenceIDs()) {
        (void)tool->GetFullSequenceFilename(id);
        for (const auto& [destination, transition] : tool->GetSequence(id)->m_transitions) {
            std::vector<uint32_t> expanded;
            tool->ExpandChain(id, destination, expanded);
            FUZZ_CHECK(expanded.size() <= KyKFMTool::MAX_CHAIN_SEQUENCES + 1);
        }
    }
    (void)tool->GetFullModelPath();

    KyPointer<KyActorManager> actor = KyActorManager::Create(tool, "fuzz\\actor.kfm", false, false);
    FUZZ_CHECK(actor != nullptr);
    for (uint32_t id : ids) actor->ChangeSequence(id, StandIn(id));
    KyPointer<KyTextKeyMatch> end = new KyTextKeyMatch(KyFixedString("end"));
    float time = 0.0f;
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t id : ids) {
            actor->SetTargetAnimation(id);
            for (int step = 0; step < 12; ++step, time += 0.125f) {
                actor->Update(time);
                actor->GetControllerManager()->Update(time);
                for (uint32_t asked : ids) {
                    for (uint32_t kind = 0; kind <= KyActorManager::END_OF_SEQUENCE; ++kind) {
                        const float predicted = actor->GetNextEventTime(kind, asked, end);
                        FUZZ_CHECK(predicted == predicted);
                    }
                }
            }
        }
    }
    return 0;
}
