// The program's outputs (the report, the results, screenshots, the mix's
// and the tone's WAV files) are written the way the tools write theirs
// (toolcli::Output): under a temporary name beside the file, renamed once
// whole, so that a full disk or a cut run leaves no half-written file under
// the real name; a device or a pipe named as the output is written into,
// never replaced. A folder that is missing is not made: the run says so.
//
// Main thread only.
#pragma once

#include <string>

// Writes the bytes to the path, complete or not at all; false with the
// reason (the system's text) when that fails.
bool TQWriteWholeFile(const std::string& path, const std::string& bytes, std::string& reason);
