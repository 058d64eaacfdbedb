// A JSON description of a scene-graph file's objects, and the objects built
// back from one. Objects are listed by their position in the file (their
// link id); references name those positions (-1 for none). Classes are added
// here as they come to exist.
//
//   {"objects": [{"class": "KyNode", "name": "Root", "flags": 16,
//                 "translate": [0, 0, 0], "rotate": [1, 0, 0, 0, 1, 0, 0, 0, 1],
//                 "scale": 1, "properties": [], "extraData": [1],
//                 "controller": -1, "children": [-1], "effects": []},
//                {"class": "KyIntegerExtraData", "name": "Level", "value": 3},
//                {"class": "KyCamera", "name": "Eye", ... the placed fields ...,
//                 "frustum": [-0.5, 0.5, 0.5, -0.5, 1, 100], "orthographic": false,
//                 "viewport": [0, 1, 1, 0], "lodAdjust": 1},
//                {"class": "KySourceTexture", "name": "Wood", "extraData": [],
//                 "controller": -1, "file": "wood.tga", "layout": 6, "alpha": 3,
//                 "mipmap": 2, "static": true}],
//    "top": [0]}
#pragma once

#include <string>

class KyStream;

namespace kyf {

// From a stream that loaded with its object table kept. False (with the
// reason) for an object of a class without a description.
bool DescribeFile(const KyStream& stream, std::string& json, std::string& error);
// Parses a description and inserts its top-level objects into the stream,
// ready to save. Needs the JSON library started.
bool BuildFromDescription(const char* json, KyStream& stream, std::string& error);

}  // namespace kyf
