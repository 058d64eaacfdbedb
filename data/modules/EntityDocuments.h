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
// numbers are written as text ("%lld", "%llu", "%f").
//
// A document is outside input: nesting deeper than kEntityDocumentMaxDepth
// or more than kEntityDocumentMaxEntities entities stops the read (or the
// write, for a tree whose references loop) with one log line and answers
// false; a number that is not finite or does not fit its property is
// refused, and the property keeps its value.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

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
