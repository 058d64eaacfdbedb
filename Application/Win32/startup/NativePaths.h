// The folders the program works in: the executable's folder, the content
// folder beside it ("..\Data\") and the temporary folder "Tmp\" inside it,
// all in the Windows form with a trailing separator, plus the foundation's
// path hooks that answer them.
//
// Main thread, during start-up; afterwards the texts stay valid and
// unchanged until the process ends, so any thread may read them.
#pragma once

#include "tov/Strings/utf8string.h"

// Runs the program as if its executable sat in that folder (an operating
// system path, relative to the current folder or absolute): the settings
// file, "Tmp\" and the working folder are there. For headless runs and tests
// on a content folder; before InitNativePaths. False when the folder does
// not exist.
bool SetProgramFolder(const char* folder);

// Fills the three folders from the executable's folder and creates the
// temporary folder (one level; an existing folder or a failure is ignored).
// False when the executable's folder cannot be found.
bool InitNativePaths();
// The six callbacks of the foundation: temporary folder for logs and
// reports, the executable's folder as working and executable folder.
void InstallNativePathHooks();
// The process's current folder becomes the executable's folder.
bool SetWorkingDirectoryToExecutable();

const char* GetExecutableFolder();
const char* GetContentFolder();
const char* GetTemporaryFolder();
// The content folder's name relative to the working folder's parent.
const char* GetDataFolderName();
// True when the file was deleted.
bool DeleteNativeFile(const tov::utf8string& path);
