// The mount table: a tree of nodes keyed by path-component atoms, each with the
// file systems mounted there.
#include "files/FileSystemMountTable.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "files/FileNameAtom.h"

namespace {

struct MountNode {
    TOV_DECLARE_ALLOCATION

    MountNode* parent = nullptr;
    FileNameAtomPtr name;
    FileNameDigestMap<MountNode*> children;
    std::vector<IFileSystem*, tov::StdAllocator<IFileSystem*>> mounted;

    bool IsEmpty() const { return children.empty() && mounted.empty(); }
};

void DeleteSubtree(MountNode* node) {
    for (auto& child : node->children) DeleteSubtree(child.second);
    delete node;
}

struct Candidate {
    IFileSystem* fileSystem;
    const char* remainingPath;
};

using CandidateList = std::vector<Candidate, tov::StdAllocator<Candidate>>;

}  // namespace

struct FileSystemMountTable::Tree {
    TOV_DECLARE_ALLOCATION

    MountNode root;
    // Each mounted file system (holding one reference) and its node.
    std::unordered_map<IFileSystem*, MountNode*, std::hash<IFileSystem*>,
                       std::equal_to<IFileSystem*>,
                       tov::StdAllocator<std::pair<IFileSystem* const, MountNode*>>>
        mounted;

    // Removes emptied children, then climbs while the node itself is empty.
    void Prune(MountNode* node) {
        while (node != nullptr) {
            for (auto it = node->children.begin(); it != node->children.end();) {
                if (it->second->IsEmpty()) {
                    delete it->second;
                    it = node->children.erase(it);
                } else {
                    ++it;
                }
            }
            if (!node->IsEmpty()) return;
            node = node->parent;
        }
    }

    // Every file system mounted along the path, with what is left of the path
    // below its mount point, highest priority first.
    void Collect(const char* path, CandidateList& candidates) {
        MountNode* node = &root;
        const char* cursor = path;
        FileNameAtomPtr component;
        for (;;) {
            if (*cursor != '\0') {
                for (IFileSystem* fileSystem : node->mounted) {
                    candidates.push_back({fileSystem, cursor});
                }
            }
            if (!SplitNextPathComponent(cursor, component)) break;
            auto child = node->children.find(component->GetDigest());
            if (child == node->children.end()) break;
            node = child->second;
        }
        // Equal priorities have no defined order; both lookups give the same
        // answer whatever it is.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.fileSystem->GetPriority() > b.fileSystem->GetPriority();
        });
    }
};

FileSystemMountTable* FileSystemMountTable::Create(uint32_t priority) {
    return new FileSystemMountTable(priority);
}

FileSystemMountTable::FileSystemMountTable(uint32_t priority)
    : m_priority(priority), m_tree(new Tree) {}

FileSystemMountTable::~FileSystemMountTable() {
    UnmountAll();
    for (auto& child : m_tree->root.children) DeleteSubtree(child.second);
    delete m_tree;
}

bool FileSystemMountTable::OpenFile(const char* path, IFile** out) {
    if (path == nullptr) return false;
    IFileSystemPtr chosen;
    const char* chosenPath = nullptr;
    {
        tov::ScopedLock lock(m_lock);
        CandidateList candidates;
        m_tree->Collect(path, candidates);
        size_t groupStart = 0;
        while (groupStart < candidates.size() && !chosen) {
            uint32_t priority = candidates[groupStart].fileSystem->GetPriority();
            size_t groupEnd = groupStart;
            int holders = 0;
            for (; groupEnd < candidates.size() &&
                   candidates[groupEnd].fileSystem->GetPriority() == priority;
                 ++groupEnd) {
                const Candidate& candidate = candidates[groupEnd];
                if (!candidate.fileSystem->QueryFile(candidate.remainingPath)) continue;
                if (++holders > 1) return false;  // ambiguous: no lower group is asked
                chosen = candidate.fileSystem;
                chosenPath = candidate.remainingPath;
            }
            groupStart = groupEnd;
        }
    }
    // The chosen file system opens outside the lock, kept alive by our reference.
    return chosen && chosen->OpenFile(chosenPath, out);
}

bool FileSystemMountTable::QueryFile(const char* path) {
    if (path == nullptr) return false;
    tov::ScopedLock lock(m_lock);
    CandidateList candidates;
    m_tree->Collect(path, candidates);
    for (const Candidate& candidate : candidates) {
        if (candidate.fileSystem->QueryFile(candidate.remainingPath)) return true;
    }
    return false;
}

void FileSystemMountTable::Mount(const char* mountPoint, IFileSystem* fileSystem) {
    if (fileSystem == nullptr || fileSystem == this) return;
    if (mountPoint == nullptr) mountPoint = "";
    FileString point(mountPoint);
    if (!point.empty() && (point.back() == '/' || point.back() == '\\')) point.pop_back();

    tov::ScopedLock lock(m_lock);
    if (m_tree->mounted.count(fileSystem) != 0) return;
    MountNode* node = &m_tree->root;
    if (!point.empty()) {
        const char* cursor = point.c_str();
        FileNameAtomPtr component;
        while (SplitNextPathComponent(cursor, component)) {
            auto child = node->children.find(component->GetDigest());
            if (child != node->children.end()) {
                node = child->second;
                continue;
            }
            MountNode* created = new MountNode;
            created->parent = node;
            created->name = component;
            node->children.emplace(component->GetDigest(), created);
            node = created;
        }
    }
    node->mounted.push_back(fileSystem);
    m_tree->mounted.emplace(fileSystem, node);
    fileSystem->AddRef();
}

void FileSystemMountTable::Unmount(IFileSystem* fileSystem) {
    IFileSystemPtr released;  // let go after the lock, in case it was the last reference
    {
        tov::ScopedLock lock(m_lock);
        auto found = m_tree->mounted.find(fileSystem);
        if (found == m_tree->mounted.end()) return;
        MountNode* node = found->second;
        m_tree->mounted.erase(found);
        node->mounted.erase(std::find(node->mounted.begin(), node->mounted.end(), fileSystem));
        m_tree->Prune(node);
        released = IFileSystemPtr::Adopt(fileSystem);
    }
}

void FileSystemMountTable::UnmountAll() {
    std::vector<IFileSystem*, tov::StdAllocator<IFileSystem*>> released;
    {
        tov::ScopedLock lock(m_lock);
        for (auto& entry : m_tree->mounted) {
            MountNode* node = entry.second;
            node->mounted.erase(std::find(node->mounted.begin(), node->mounted.end(), entry.first));
            m_tree->Prune(node);
            released.push_back(entry.first);
        }
        m_tree->mounted.clear();
    }
    for (IFileSystem* fileSystem : released) fileSystem->Release();
}

size_t FileSystemMountTable::GetNodeCount() {
    tov::ScopedLock lock(m_lock);
    size_t count = 0;
    std::vector<const MountNode*, tov::StdAllocator<const MountNode*>> pending{&m_tree->root};
    while (!pending.empty()) {
        const MountNode* node = pending.back();
        pending.pop_back();
        for (const auto& child : node->children) {
            ++count;
            pending.push_back(child.second);
        }
    }
    return count;
}
