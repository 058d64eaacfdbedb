// The session's side of career events: a player signed in without an open
// event of the guitar class gets one, as the career scripts ask after a
// sign-in, and the run says what was made, or why nothing was.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

// The event models are in and the player's profile can hold events.
bool TQSessionCanCreateEvents(int32_t player);
// TQEvents::GenerateMissingEvent for the player; the line tells the event
// made ("career: event <id> "<title>": <song> <CQP>, ..., encore <song>
// (<label>), double encore <song>") or why none was.
tov::utf8string TQSessionGenerateMissingEvent(int32_t player);
// The open event's line; empty when the player has no such event.
tov::utf8string TQDescribeSessionEvent(int32_t player, uint32_t eventId);
// The saved form of the player's events, "EventsSave" of the profile
// object: the events save's members with "Events" an array of the events
// in key order, each with its members by name, "Songs" an array of its
// set-list songs and "ENCSong" / "DENSong" its encores' members. Nothing
// without the player's events save.
void TQSessionPublishEventsSave(int32_t player);
