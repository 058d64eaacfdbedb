// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The stand-in kit's loader, states, memory system, file opener, video
// module and the factories of the port.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/MovieHeader.h"
#include "platform/uikit/standin/KitRenderer.h"
#include "platform/uikit/standin/RecordingRenderer.h"
#include "platform/uikit/standin/StandinMovie.h"
#include "tov/Log/Log.h"

namespace uikit {

// ---- Render configuration --------------------------------------------------

RenderConfig::RenderConfig(D3D9Renderer* renderer, uint32_t flags)
    : State(kStateRenderConfig), m_renderer(renderer), m_flags(flags) {
    // The configuration holds its own count on the renderer, so the host may let go of its own
    // while this state lives. A null renderer is allowed and leaves nothing to release.
    if (m_renderer != nullptr) m_renderer->AddRef();
}

RenderConfig::~RenderConfig() {
    if (m_renderer != nullptr) m_renderer->Release();
}

// ---- Fonts -------------------------------------------------------------------

FontLib::~FontLib() {
    // Gives back the count AddFontsFrom took for each push, so a definition added twice is
    // released twice.
    for (MovieDef* definition : m_movies) definition->Release();
}

// Takes a count of its own on the definition, so the caller still has to release the one it came
// with. Null is ignored.
void FontLib::AddFontsFrom(MovieDef* definition) {
    if (definition == nullptr) return;
    definition->AddRef();
    m_movies.push_back(definition);
    // Every definition of this kit is the stand-in's: its script declares
    // the movie's fonts. A name an earlier movie gave keeps that font.
    auto* fontMovie = static_cast<standin::MovieDefImpl*>(definition);
    // GetDeclaredFonts may run the movie's script in a short-lived view, so this has to come
    // before SetFonts below takes the loader's fonts away from the definition.
    for (const standin::MovieDefImpl::DeclaredFont& font : fontMovie->GetDeclaredFonts()) {
        // The look-up goes through the list being filled, so a name repeated within one movie is
        // dropped as well, and adding the same movie twice adds no font twice.
        if (FindFont(font.name.c_str()) == nullptr) m_fonts.push_back({font.name, font.file});
    }
    // A font movie is read, never drawn: it lets go of the loader's fonts,
    // which would otherwise hold it back through this library.
    fontMovie->SetFonts(nullptr, nullptr);
}

// The match is exact, case included. The answer points into m_fonts, so look the font up again
// after AddFontsFrom instead of keeping the pointer.
const FontLib::Font* FontLib::FindFont(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const Font& font : m_fonts)
        if (font.name == name) return &font;
    return nullptr;
}

// An index past the end gives an empty string, not null, so the result can be used as text without
// a check.
const char* FontLib::GetFontMovie(uint32_t index) const {
    return index < m_movies.size() ? m_movies[index]->GetFileURL() : "";
}

// ---- Memory ------------------------------------------------------------------

namespace {

// The stand-in's heaps are the C++ heap; the memory system keeps the host's
// allocator and the root heap's description, and counts what passes through
// its own allocation entry points, which go to the host's allocator.
struct MemoryState {
    std::mutex mutex;
    SysAllocPaged* allocator = nullptr;
    HeapDesc root;
    bool initialized = false;
    size_t footprint = 0;
};
// A local static is built on first use, so the memory system also works when it is called from
// another file's static constructors.
MemoryState& Memory() {
    static MemoryState state;
    return state;
}

// Sits directly before the pointer handed out, so Free can learn the size without being told. With
// an 8-byte size_t it takes 16 bytes: a request for 100 asks the host for 116, and a block at
// 0x1000 is handed out as 0x1010.
struct BlockHeader {
    size_t size;
    size_t pad;  // keeps the block 16-aligned
};

}  // namespace

// A null allocator is refused and leaves the earlier state as it was. A second Init replaces the
// allocator and the description but keeps the footprint.
bool MemorySystem::Init(SysAllocPaged* allocator, const HeapDesc& rootHeap) {
    MemoryState& memory = Memory();
    std::lock_guard lock(memory.mutex);
    if (allocator == nullptr) return false;
    memory.allocator = allocator;
    memory.root = rootHeap;
    memory.initialized = true;
    return true;
}

// Later Alloc calls answer null until the next Init. The footprint is left alone, so GetFootprint
// still tells how many bytes were not given back. Blocks should be freed before this, while the
// allocator that made them is known.
void MemorySystem::Shutdown() {
    MemoryState& memory = Memory();
    std::lock_guard lock(memory.mutex);
    memory.initialized = false;
    memory.allocator = nullptr;
}

bool MemorySystem::IsInitialized() {
    std::lock_guard lock(Memory().mutex);
    return Memory().initialized;
}

const HeapDesc& MemorySystem::GetRootHeapDesc() { return Memory().root; }

size_t MemorySystem::GetFootprint() {
    std::lock_guard lock(Memory().mutex);
    return Memory().footprint;
}

void* MemorySystem::Alloc(size_t size) {
    MemoryState& memory = Memory();
    std::lock_guard lock(memory.mutex);
    if (!memory.initialized || memory.allocator == nullptr) return nullptr;
    auto* block = static_cast<BlockHeader*>(memory.allocator->Alloc(size + sizeof(BlockHeader), 16));
    if (block == nullptr) return nullptr;
    block->size = size;
    // The footprint counts the bytes asked for, without the header; Free takes off the same
    // number.
    memory.footprint += size;
    return block + 1;
}

void MemorySystem::Free(void* pointer) {
    if (pointer == nullptr) return;
    MemoryState& memory = Memory();
    std::lock_guard lock(memory.mutex);
    // Steps back from the block to its header, so the pointer must be one that Alloc returned, not
    // one inside a block.
    BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
    memory.footprint -= block->size;
    // The host's allocator gets the full size with the header and the same alignment of 16 that
    // Alloc asked for.
    if (memory.allocator != nullptr) memory.allocator->Free(block, block->size + sizeof(BlockHeader), 16);
}

// ---- Files of the process's folders ------------------------------------------

namespace {

// Owns the stdio handle from construction on. After Close the handle is null and the methods
// answer from that: Tell and GetLength give -1, Read gives 0, and a second Close gives false.
class StdioFile final : public File {
public:
    StdioFile(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {}
    ~StdioFile() override { Close(); }
    const char* GetFilePath() override { return m_path.c_str(); }
    bool IsValid() override { return m_file != nullptr; }
    int32_t Tell() override { return m_file != nullptr ? static_cast<int32_t>(std::ftell(m_file)) : -1; }
    int32_t GetLength() override {
        // stdio has no call for the length, so this seeks to the end, reads the position there and
        // returns to where the reader was.
        if (m_file == nullptr) return -1;
        const long here = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_END);
        const long length = std::ftell(m_file);
        std::fseek(m_file, here, SEEK_SET);
        return static_cast<int32_t>(length);
    }
    int32_t GetErrorCode() override { return 0; }
    int32_t Read(uint8_t* buffer, int32_t count) override {
        // A count of zero or less must not reach fread, where the cast to size_t would turn a
        // negative one into a huge length.
        if (m_file == nullptr || count <= 0) return 0;
        return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
    }
    int32_t SkipBytes(int32_t count) override {
        const int32_t before = Tell();
        // Origin 1 is the current position. The answer is the distance moved, or 0 when the seek
        // fails.
        return Seek(count, 1) < 0 ? 0 : Tell() - before;
    }
    // A file of 100 bytes read up to 30 gives 70. On a closed file both calls give -1, so the
    // difference is 0.
    int32_t BytesAvailable() override { return GetLength() - Tell(); }
    int32_t Seek(int32_t offset, int32_t origin) override {
        if (m_file == nullptr) return -1;
        // 1 is the current position and 2 the end; any other value counts from the start. Success
        // answers the new position, where fseek itself would answer 0.
        const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        if (std::fseek(m_file, offset, whence) != 0) return -1;
        return Tell();
    }
    bool ChangeSize(int32_t) override { return false; }
    bool Close() override {
        if (m_file == nullptr) return false;
        std::fclose(m_file);
        m_file = nullptr;
        return true;
    }

private:
    std::FILE* m_file;
    std::string m_path;
};

class StdioFileOpener final : public FileOpener {
public:
    File* OpenFile(const char* path, int32_t, int32_t) override {
        if (path == nullptr) return nullptr;
        std::FILE* file = std::fopen(path, "rb");
        return file != nullptr ? new StdioFile(file, path) : nullptr;
    }
};

class NoVideoModule final : public VideoModule {
public:
    bool HasDecoder() const override { return false; }
    VideoPlayer* OpenVideo(const char*) override { return nullptr; }
};

// Accepts a texture by checking that there is one; it keeps no reference to it.
class StandinImageTexture final : public ImageTexture {
public:
    bool InitTexture(gpu::IDirect3DTexture9* texture) override { return texture != nullptr; }
};

// A whole file through the opener; false when it cannot be opened or is
// longer than `limit`.
bool ReadWhole(FileOpener* opener, const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
               bool* opened) {
    *opened = false;
    // The callers tell two failures apart by `opened`: false means there was no usable file, which
    // they pass over without a log line, while true with a false result means the file was too
    // long.
    if (opener == nullptr) return false;
    File* file = opener->OpenFile(path.c_str(), 0, 0);
    if (file == nullptr) return false;
    // Takes over the count the opener returned, so the file is released on each of the ways out
    // below.
    Ptr<File> held = Ptr<File>::Adopt(file);
    if (!file->IsValid()) return false;
    *opened = true;
    bytes.clear();
    uint8_t chunk[16384];
    for (;;) {
        const int32_t got = file->Read(chunk, sizeof(chunk));
        // Zero ends the loop, and so does a negative answer: a read error looks like the end of
        // the file here.
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Checked after each chunk, without asking for the length first, so at most one chunk of
        // 16384 bytes is held beyond the limit. A file of exactly `limit` bytes passes.
        if (bytes.size() > limit) return false;
    }
    return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    // The size test has to come first: for a text shorter than the suffix the subtraction would
    // wrap around.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Scripts beside movies are text of at most this many bytes.
constexpr size_t kMaxScriptSize = 4u << 20;

}  // namespace

// ---- The loader ----------------------------------------------------------------

struct Loader::Impl {
    // The states are cast to their classes by kind alone, so a state must be stored under the kind
    // that belongs to its class.
    std::map<StateKind, Ptr<State>> states;
    std::string lastRefusal;

    FileOpener* Opener() const {
        auto it = states.find(kStateFileOpener);
        return it == states.end() ? nullptr : static_cast<FileOpener*>(it->second.Get());
    }
    // Reads and checks the file; one log line when it is refused.
    bool Read(const char* path, MovieInfo* info) {
        if (path == nullptr) return false;
        std::vector<uint8_t> bytes;
        bool opened = false;
        const bool whole = ReadWhole(Opener(), path, standin::kMaxMovieLength, bytes, &opened);
        // A file that is not there is no refusal: nothing is logged and lastRefusal keeps its
        // earlier text.
        if (!opened) return false;
        // This reason stands when the file was cut off at the limit, as the header is not read
        // then. The text has to be changed together with kMaxMovieLength.
        std::string reason = "longer than 64 MiB";
        const bool gfx = EndsWith(path, ".gfx");
        if (!whole || !standin::ReadMovieHeader(bytes.data(), bytes.size(), gfx, info, &reason)) {
            lastRefusal = reason;
            TOV_LOG(tov::kLogErr1, "movie %s refused: %s", path, reason.c_str());
            return false;
        }
        return true;
    }
};

Loader::Loader() : m_impl(new Impl()) {
    // The defaults let a loader read files before the host has set anything; SetState replaces
    // them.
    m_impl->states[kStateFileOpener] = Ptr<State>::Adopt(CreateDefaultFileOpener());
    m_impl->states[kStateFontCacheManager] = Ptr<State>::Adopt(new FontCacheManager());
}

Loader::~Loader() { delete m_impl; }

void Loader::SetState(StateKind kind, State* state) {
    // Null removes the state, a default one too. Without a file opener each later read fails.
    if (state == nullptr) {
        m_impl->states.erase(kind);
        return;
    }
    m_impl->states[kind] = Ptr<State>::Share(state);
}

State* Loader::GetState(StateKind kind) const {
    auto it = m_impl->states.find(kind);
    return it == m_impl->states.end() ? nullptr : it->second.Get();
}

FontCacheManager* Loader::GetFontCacheManager() const {
    return static_cast<FontCacheManager*>(GetState(kStateFontCacheManager));
}

bool Loader::GetMovieInfo(const char* path, MovieInfo* info) {
    // Read into a local first, so `info` is untouched on failure. It may be null when only the
    // check is wanted.
    MovieInfo read;
    if (!m_impl->Read(path, &read)) return false;
    if (info != nullptr) *info = read;
    return true;
}

MovieDef* Loader::CreateMovie(const char* path) {
    MovieInfo info;
    if (!m_impl->Read(path, &info)) return nullptr;
    auto* definition = new standin::MovieDefImpl(path, info);
    // The script: the found file's name with ".lua", else the ".swf" name's.
    std::string found = path;
    std::vector<std::string> candidates = {found + ".lua"};
    // For "ui/menu.gfx" the candidates are "ui/menu.gfx.lua" and then "ui/menu.swf.lua"; the 4 cut
    // off is the length of ".gfx".
    if (EndsWith(found, ".gfx")) candidates.push_back(found.substr(0, found.size() - 4) + ".swf.lua");
    for (const std::string& candidate : candidates) {
        std::vector<uint8_t> bytes;
        bool opened = false;
        if (ReadWhole(m_impl->Opener(), candidate, kMaxScriptSize, bytes, &opened)) {
            definition->SetScript(std::string(bytes.begin(), bytes.end()), candidate);
            break;
        }
        // A script that is too long ends the search, so the second name does not quietly take its
        // place. The movie is still made, without a script.
        if (opened) {
            TOV_LOG(tov::kLogErr1, "movie %s: script %s refused: longer than 4 MiB", path, candidate.c_str());
            break;
        }
    }
    // The definition gets the states as they are now; a SetState after this reaches only movies
    // created later. States that are not set go in as null.
    if (auto* config = static_cast<RenderConfig*>(GetState(kStateRenderConfig)))
        definition->SetRenderer(config->GetRenderer());
    definition->SetLog(static_cast<Log*>(GetState(kStateLog)));
    definition->SetVideo(static_cast<VideoModule*>(GetState(kStateVideo)));
    definition->SetFiles(m_impl->Opener(), GetState(kStatePngSupport) != nullptr);
    definition->SetFonts(static_cast<FontLib*>(GetState(kStateFontLib)), static_cast<FontMap*>(GetState(kStateFontMap)));
    return definition;
}

const std::string& Loader::GetLastRefusal() const { return m_impl->lastRefusal; }

// ---- Factories ---------------------------------------------------------------

D3D9Renderer* CreateD3D9Renderer() { return new standin::KitRenderer(); }
ImageTexture* CreateImageTexture(D3D9Renderer*) { return new StandinImageTexture(); }
FileOpener* CreateDefaultFileOpener() { return new StdioFileOpener(); }
SupportState* CreateSupportState(StateKind kind) { return new SupportState(kind); }
VideoModule* CreateVideoModule() { return new NoVideoModule(); }

}  // namespace uikit
