// The manifests and load lists of a content folder that more than one tool
// writes (fv_contentgen, fv_songgen folder): what a tool writes is added to
// what the folder holds, so the songs of one tool stay beside another's.
#pragma once

#include <string>

namespace toolcli {

// The existing lines first, then the added ones not among them.
std::string MergeLoadList(const std::string& existing, const std::string& added);

// A manifest in the form the tools write it ("ModelName", "Entries" as an
// object keyed by id or an array of objects with a "Key"):
// the added manifest with the existing entries it does not replace before
// its own. False, with the reason, when the existing text is not such a
// manifest or names another model.
bool MergeManifest(const std::string& existing, const std::string& added, std::string* merged,
                   std::string* reason);

// Writes a load list or a manifest, merged with the file already there.
bool WriteLoadList(const std::string& path, const std::string& text, std::string* reason);
bool WriteManifest(const std::string& path, const std::string& text, std::string* reason);

}  // namespace toolcli
