// fv_soundplay --query: what the engine's query calls answer about one game
// object once the posts and buffers have run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Prints the answers about `object` and the nodes of each event posted.
void PrintQueryAnswers(uint32_t object, const std::vector<std::string>& events);
