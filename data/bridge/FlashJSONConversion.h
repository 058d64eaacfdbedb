// Conversions between the UI kit's values (what movies hand over) and JSON
// values (what the content database holds). Every value that crosses
// between a movie and the database passes here.
//
// Both walks are bounded: an object or array that reaches itself (an
// ActionScript object is a graph, not a tree) converts the member that
// closes the cycle to null, and nesting deeper than kMaxConversionDepth
// converts to null too.
//
// Thread: the movie's (the main thread).
#pragma once

#include <cstdint>

#include "data/json/JSONValue.h"
#include "platform/uikit/Kit.h"

inline constexpr uint32_t kMaxConversionDepth = 64;

// A new JSON value; the caller holds the reference.
JSONValuePtr FlashValueToJSON(const uikit::Value& value);
// The value made in the movie (objects and arrays through its Create calls).
void JSONToFlashValue(uikit::Value* out, uikit::MovieView* movie, const JSONValue* value);
// A native function's result: the value converted in the call's movie;
// nothing for a null value (the result stays as the function set it).
inline void GFxReturnJSON(const uikit::FunctionHandler::Params& params, const JSONValue* value) {
    if (value != nullptr) JSONToFlashValue(params.result, params.movie, value);
}
