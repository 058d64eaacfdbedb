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
// nothing for a null value (the result stays as the function set it). A
// call made without a movie (DatabaseCommandHandler::CallRow for a caller
// that has none) has its result copied into the slot given to
// GFxCaptureJSONResult instead.
void GFxReturnJSON(const uikit::FunctionHandler::Params& params, const JSONValue* value);
// A text result: a string the call's movie owns, or, without a movie, a
// JSON string in the capture slot.
void GFxReturnText(const uikit::FunctionHandler::Params& params, const char* text);
// The slot that takes the JSON results of calls without a movie; null ends
// the capture. Main thread only.
void GFxCaptureJSONResult(JSONValuePtr* slot);
