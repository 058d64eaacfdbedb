// The session's answers to the content database about mounted content.
#include "Application/Win32/session/SessionDatabaseEnvironment.h"

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileSystemSetup.h"

// Answers from the pack's pending state, while IsBassPackInstalled answers from its ready state.
bool SessionDatabaseEnvironment::IsBassPackMounted() {
    return IsBassPackPending();
}

bool SessionDatabaseEnvironment::IsBassPackInstalled() {
    return IsBassPackReady();
}

bool SessionDatabaseEnvironment::AreContentMountsActive() {
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    return ::AreContentMountsActive();
}

void SessionDatabaseEnvironment::GetMountedContentPackages(DatabaseContentPackages& packages) {
    ContentStringList names;
    ContentStringList paths;
    ListContentMountNames(names);
    ListContentMountPaths(paths);
    // Name and path are paired by index, and the shorter list sets the end: three names and two
    // paths add two packages. Entries already in the caller's list stay.
    for (size_t i = 0; i < names.size() && i < paths.size(); ++i) {
        packages.push_back({names[i], paths[i]});
    }
}
