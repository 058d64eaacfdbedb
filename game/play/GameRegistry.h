// The game types the music service can create, by type name. A name is
// accepted with or without the prefix "TQGame_": "PlaySong_Tuner" and
// "TQGame_PlaySong_Tuner" are the same type. Registration is start-up work
// (main thread, before the first game is created).
#pragma once

#include <cstdint>

class TQGame;

// Makes a new game of one type; the caller owns it.
using TQGameFactory = TQGame* (*)();

// The name must outlive its registration (a literal). False for a null name
// or factory, a name already listed (in either form)
// or a full table.
bool TQRegisterGameType(const char* typeName, TQGameFactory factory);
// False when the name is not listed.
bool TQUnregisterGameType(const char* typeName);
// A new game of that type, or null for a name the registry does not list.
TQGame* TQCreateGame(const char* typeName);
