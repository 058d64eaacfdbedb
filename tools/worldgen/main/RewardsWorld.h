// The reward demo of fv_worldgen: the block urn:Rewards of the menus' two
// flows (the venue's ambient camera shots behind the main menu and the
// reward presentation), their camera rigs, notify entity, toggle, anchor,
// fade movie and menu registry, the reward model "RewardGuitar" with its
// camera patterns, and a music manager whose Lua queues one reward by
// QueueReward and one through the database's pending rewards, dismisses
// both and quits. Small and deterministic; earlier writers' asset-web lines
// are kept.
//
// The engine's libraries must be started (the clips and scenes are engine
// objects).
#pragma once

#include <string>

namespace worldgen {

// False with the reason when a file cannot be written.
bool WriteRewardsWorld(const std::string& folder, std::string& reason);

}  // namespace worldgen
