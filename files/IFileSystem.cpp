// Helpers over the file and file-system interfaces.
#include "files/IFileSystem.h"

IFilePtr OpenFileCounted(IFileSystem* fileSystem, const char* path) {
    IFile* file = nullptr;
    if (fileSystem == nullptr || path == nullptr || !fileSystem->OpenFile(path, &file)) return {};
    return IFilePtr(file);
}

void SetFileSystemName(IFileSystem* fileSystem, const char* name) {
    if (fileSystem != nullptr) fileSystem->SetName(name);
}
