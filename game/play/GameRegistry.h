// The game types the music service can create, by type name. The built-in
// games form one fixed table searched in order; a name must match exactly,
// case included. Most rows take a long and a short form ("TQGame_Intro",
// "Intro"); the long form is tested first. Types added at run time (tests'
// doubles, games of other libraries) are searched after the table, by their
// exact name too. Registration is start-up work (main thread, before the
// first game is created).
#pragma once

#include <cstdint>

class TQGame;

// Makes a new game of one type; the caller owns it.
using TQGameFactory = TQGame* (*)();

// The name must outlive its registration (a literal). False for a null or
// empty name, a null factory, a name already listed (built in or added) or
// a full table.
bool TQRegisterGameType(const char* typeName, TQGameFactory factory);
// False when the name was not added; built-in types stay.
bool TQUnregisterGameType(const char* typeName);
// A new game of that type, or null for a name nothing lists.
TQGame* TQCreateGame(const char* typeName);
