// The crowd benchmarks' fans: eight animation sets of one 16-frame clip per
// name, the names at every excitement level, one box filled and its clips
// streamed in before the first frame (the benches' loaders answer at once).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/presentation/crowd/CrowdSystem.h"

namespace bench {

// `sheet` names a clip's first sheet without its ".kyf"; the second is the
// same name with "_2".
inline void FillBenchCrowd(TQCrowdSystem& system, int nameCount, float gridDensity,
                           const std::function<std::string(int set, const std::string& name)>& sheet,
                           const std::shared_ptr<TQCrowdBox>& box) {
    TQCrowdHandlerValues handler;
    std::vector<std::string> names;
    for (int n = 0; n < nameCount; ++n) names.push_back("neutral" + std::to_string(n));
    handler.levels = {names, names, names, names};
    handler.gridDensity = gridDensity;
    handler.spriteSize = 64;
    system.SetHandler(handler);
    system.SetDensityCap(1.0f);
    std::vector<TQCrowdAnimSetRef> sets;
    for (int s = 0; s < 8; ++s) {
        auto set = std::make_shared<TQCrowdAnimSet>();
        for (const std::string& name : names) {
            auto clip = std::make_shared<TQCrowdClip>();
            clip->name = name;
            clip->tempo = 3;
            clip->frameCount = 16;
            clip->frameDuration = 0.05f;
            for (int f = 0; f < 16; ++f)
                clip->frames[static_cast<size_t>(f)] = {f / 16.0f, (f + 1) / 16.0f, 0.0f, 0.125f};
            const std::string file = sheet(s, name);
            clip->texture1Path = file + ".kyf";
            clip->texture2Path = file + "_2.kyf";
            set->clips[name].push_back(clip);
        }
        sets.push_back(set);
    }
    system.SetAnimationSets(sets);
    system.AddBox(box);
    system.PopulateCrowd(3);
    for (int i = 0; i < 400 && (system.HasRequestInFlight() || !system.LoadQueue().empty()); ++i) {
        system.StreamingTick();
        if (system.HasRequestInFlight()) system.WaitForLoad();
    }
}

}  // namespace bench
