// Reads of song arrangements, their sections and phrase iterations, the
// technique catalog and the players' song records, turned into the numbers,
// flags and display texts the menus show. Nothing is cached and nothing is
// written: each call reads the database tree afresh. A missing database,
// song, attributes object, array or member is "not found" (false, null,
// defaults, empty texts); a song key that does not parse is a song that is
// not there.
//
// Numbers of the content are read as integers truncated toward zero; one
// that is not finite or does not fit 32 bits counts as missing.
//
// Display texts go through the session's localisation when it has tables;
// without them a "$[id]English|arg" text shows its English form.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;

// ---- Texts and numbers.
tov::utf8string TQLocalizeText(const char* text);
// "$[id]English" with its placeholder [1] given the one argument.
tov::utf8string TQLocalizeWithArgument(const char* text, const char* argument);
// "$[id]English" with its placeholders [1], [2], ... given the arguments.
tov::utf8string TQLocalizeWithArguments(const char* text,
                                        std::initializer_list<const char*> arguments);
// "%d" with a ',' every three digits from the right.
tov::utf8string TQFormatGrouped(int64_t value);
// A member read as an integer truncated toward zero; false when missing, no
// number, not finite or outside 32 bits.
bool TQReadInt(const JSONObject* object, const char* name, int32_t& out);
bool TQReadText(const JSONObject* object, const char* name, tov::utf8string& out);
// The object a value stands for (a binding value's target); null otherwise.
JSONObject* TQObjectOf(const JSONValue* value);

// ---- Songs by key.
// The all-zero id for a key that does not parse.
tov::ID128 TQSongIdFromKey(const char* songKey);
JSONObjectPtr TQGetSongAttributes(DatabaseService& database, const char* songKey);
// The player's song record ("SongsSave.SongTable"); null when none.
JSONObject* TQFindSongRecord(DatabaseService& database, int32_t player, const tov::ID128& song);
// "HighScore" when the record's "Scores" has an element.
bool TQGetBestScore(DatabaseService& database, int32_t player, const tov::ID128& song,
                    int32_t& score);
// The same of a record already found (null: none).
bool TQGetBestScoreOfRecord(const JSONObject* record, int32_t& score);

// ---- Arrangement attributes.
// "TargetScoreUnplugged" (200000) or "TargetScore" (100000).
int32_t TQGetTargetScore(const JSONObject* attributes, bool unplugged);
bool TQGetSongPartition(const JSONObject* attributes, int32_t& out);
bool TQGetArrangementName(const JSONObject* attributes, tov::utf8string& out);
JSONObject* TQGetSectionAtIndex(const JSONObject* attributes, uint32_t index);
bool TQGetSectionNumberAtIndex(const JSONObject* attributes, uint32_t index, int32_t& out);
bool TQGetSectionNameAtIndex(const JSONObject* attributes, uint32_t index, tov::utf8string& out);
bool TQGetSectionUINameAtIndex(const JSONObject* attributes, uint32_t index,
                               tov::utf8string& out);
// The first section with both members equal.
bool TQFindSectionIndex(const JSONObject* attributes, const char* name, int32_t number,
                        uint32_t& index);
bool TQGetAlbumArtPath(DatabaseService& database, const char* songKey, tov::utf8string& out);
// 2 for "Bass" and "ArticulationBass", else 1.
bool TQGetArrangementGuitarClass(DatabaseService& database, const char* songKey, int32_t& out);
// "GuitarClass": "Standard" 1, "Bass" 2, else 255.
int32_t TQGetEntryGuitarClass(const JSONObject* entry);
// The entry's "Attributes.ArrangementName" fits the class.
bool TQArrangementFitsGuitarClass(int32_t guitarClass, const JSONObject* entry);
// The same test on the attributes object itself: class 2 takes "Bass",
// every other class "Lead", "Rhythm" and "Combo".
bool TQAttributesFitGuitarClass(int32_t guitarClass, const JSONObject* attributes);
bool TQIsSongShipping(DatabaseService& database, const char* songKey);

// ---- Sections of a song for a player.
bool TQIsSectionVisible(DatabaseService& database, const char* songKey, const char* name,
                        int32_t number);
bool TQIsSectionLocked(DatabaseService& database, const char* songKey, const char* name,
                       int32_t player, int32_t number);
// Level sum over maximum sum of the range's phrases (0 without records);
// false when the section or a valid range is missing.
bool TQComputeSectionMastery(DatabaseService& database, const char* songKey, const char* name,
                             int32_t player, int32_t number, float& mastery);
bool TQGetSectionAccuracy(DatabaseService& database, const char* songKey, const char* name,
                          int32_t player, int32_t number, float& accuracy);

// ---- Techniques ("Techniques.Entries").
// The player's guitar class (the environment's).
int32_t TQGetPlayerClass(DatabaseService& database, int32_t player);
bool TQEntryHasGuitarClass(const JSONObject* entry, int32_t guitarClass);
JSONObjectPtr TQFindTechniqueByName(DatabaseService& database, int32_t guitarClass,
                                    const char* name);
JSONObjectPtr TQFindTechniqueBySongId(DatabaseService& database, const tov::ID128& song);
JSONArrayPtr TQGetAssociatedTechniques(DatabaseService& database, const char* songKey,
                                       int32_t player);
// 0 none, 1 bronze, 2 silver, 3 gold.
int32_t TQGetTechniqueMedalRank(DatabaseService& database, int32_t player,
                                const JSONObject* technique);

// ---- Display texts.
bool TQGetPluckingStyleText(const JSONObject* attributes, tov::utf8string& out);
tov::utf8string TQGetSectionFullName(const char* sectionName);
tov::utf8string TQGetArrangementFullName(const char* arrangementName, int32_t partition);
// 0-5 (4 is never given) and its localisation key.
int32_t TQGetTuningCode(const char* tuningName);
const char* TQGetTuningKey(int32_t code);
