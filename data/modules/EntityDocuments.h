// Entity trees as documents: an entity with its typed properties, the
// entities its references name written nested inside it, turned into a JSON
// object and back. Profile saves use it: the profile entity with its
// sub-records (song saves, phrase entities, ...) is one document.
//
// JSON form of one entity: {"isModel": true, "model": <flat model name>,
// "Properties": {<property name>: <value>, ...}}. A referred entity is its
// own nested object; an associative property is {"isSet": true, "Set":
// {<key>: <value>, ...}} ("isModel": true as well when it holds entity
// references). Properties with the Mutable trait are session state and are
// not written; scalar booleans, integers up to 32 bits, 32-bit floats and
// texts are written only when they differ from the model's default; 64-bit
// numbers ("%lld", "%llu", "%f"), characters, Point2 and Point3 ("<x, y,
// z>"), Matrix3, Color and ColorA ("[r, g, b, a]") and asset ids (their
// URN) are always written as their text forms.
//
// A document is outside input: nesting deeper than kEntityDocumentMaxDepth
// or more than kEntityDocumentMaxEntities entities stops the read (or the
// write, for a tree whose references loop) with one log line and answers
// false; a number that is not finite or does not fit its property is
// refused, and the property keeps its value.
//
// The XML form is the one of older profile saves, only read: an element per
// entity with `field` (scalar: "name", "type" as a signed 32-bit decimal of
// the data type, "value" as text), `fields` (a set: `field` children with
// "key" and "value"), `entity` (a referred entity, itself the element of
// that entity) and `entities` (a set of referred entities: `field` children
// with "key" and "model"); a profile document is `Profile` whose first
// child `ROOT` is the profile entity's element. The same limits hold. A
// text-kind blob's text begins with its tag bytes "orP<", whose '<' opens
// the document.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "data/saves/ProfileSaveBlob.h"
#include "tov/Strings/utf8string.h"

class TiXmlElement;
namespace tun {
class Entity;
class EntityManager;
class FlatModelManager;
}  // namespace tun

inline constexpr int32_t kEntityDocumentMaxDepth = 32;
inline constexpr uint32_t kEntityDocumentMaxEntities = 100000;

// Where the entities of a document are looked up and made. `fallbackModel`
// is the model an unknown model name spawns (empty: none, the entity is
// passed over).
struct TQEntityDocumentWorld {
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tov::utf8string fallbackModel;
};

// Fills `out` with the entity's document; false for a null entity or
// object, or when the tree is deeper or larger than the limits.
bool TQWriteEntityJSON(const TQEntityDocumentWorld& world, tun::Entity* entity, JSONObject* out);
// Applies the document's "Properties" to the entity, spawning the entities
// of nested objects; false for a null entity or object, or when the
// document is deeper or larger than the limits (what was read stays).
bool TQReadEntityJSON(const TQEntityDocumentWorld& world, const JSONObject* document,
                      tun::Entity* entity);

// Reads the element's fields, sets and referred entities into the entity,
// spawning the referred ones; false when a limit stopped the read.
bool TQReadEntityXml(const TQEntityDocumentWorld& world, const TiXmlElement& element,
                     tun::Entity* entity);
// Removes the entities the element's `entity` and `entities` children will
// replace (the ones the entity's properties of those names hold now), depth
// first.
void TQDespawnDocumentChildren(const TQEntityDocumentWorld& world, const TiXmlElement& element,
                               tun::Entity* entity);
// The text of one chunk of an older profile blob ({u32 text length, zlib
// stream}); false for a damaged chunk or one that would inflate past the
// save buffer's bound.
bool TQInflateProfileChunk(const TQSaveBytes& chunk, tov::utf8string& text);
// Loads an older profile blob's chunks, inflated in order, as an XML profile
// document into the entity: the entities it replaces are removed first,
// then `ROOT` is read. False, with nothing changed, when a chunk is damaged,
// the text does not parse or has no `Profile` with `ROOT`; false too when a
// limit stopped the read. The caller then treats the save as damaged.
bool TQLoadProfileXml(const TQEntityDocumentWorld& world, const TQSaveChunkList& chunks,
                      tun::Entity* entity);
