// A dotted path split once into interned names: a walk that reads the same
// paths in every entry of a list finds each member by its key's identity,
// without splitting, hashing or comparing the path's text again per entry.
#pragma once

#include "data/json/JSONKey.h"
#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

// Reads what the text path reads (JSONValue::FindPathConst): the name before
// each '.' is a member of an object, an empty name is the member named by
// the empty text, binding values read as their targets, and any value that
// is no object ends the walk with nothing. The path holds its names, so a
// member added later under one of them is found as well.
//
// Made and used between JSONLibraryStartup and JSONLibraryShutdown: the
// names it holds are that start-up's keys.
//
// Threads: a path is used by one thread at a time (the names are shared
// keys, safe on any thread).
class JSONKeyPath {
public:
    // Finds nothing.
    JSONKeyPath() = default;
    // A null text, or names that cannot be interned (before the library's
    // start-up), make a path that finds nothing.
    explicit JSONKeyPath(const char* path);

    bool IsValid() const { return !m_keys.empty(); }
    // The text it was made from ("" for one that finds nothing).
    const tov::utf8string& GetText() const { return m_text; }
    // Borrowed results, null when the root is null or the path leads nowhere.
    JSONValue* Find(JSONValue* root) const;
    const JSONValue* Find(const JSONValue* root) const;

private:
    JSONKeyVector m_keys;
    tov::utf8string m_text;
};
