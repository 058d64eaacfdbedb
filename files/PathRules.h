// Path rules shared by the file systems: where ".." may lead, and the digest
// under which archives key their members.
#pragma once

#include "files/FileNameAtom.h"

// True when the ".." components of the path climb above its start, so that a
// folder file system would read outside its folder.
bool PathClimbsOutside(const char* path);

// The digest of the path with every '\' turned into '/', and with ASCII
// letters lower-cased when asked: the member key of the archive formats.
FileNameDigest ArchivePathDigest(const char* path, bool lowerCase);
