// The shader factory's cache of registered shaders, name mappings and the
// library registries.
#include "engine/main/shaders/KyShaderFactory.h"

#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/main/containers/KyTArray.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

namespace {

// Keeps one current factory and, beside it, two registries of functions that create shader
// libraries and library parsers. The static calls for shaders, name mappings and program files
// work on the current factory and fail quietly when there is none. Registered shaders are counted
// records: each successful RegisterShader needs a matching ReleaseShader, and the last one removes
// the record. The registries do not depend on a factory; they exist between CreateRegistries and
// DestroyRegistries, and registrations outside that span are ignored.
KyShaderFactory* s_factory = nullptr;

struct CreatorEntry {
    // The pointer is stored, not the text, so the caller's string must outlive the entry. String
    // literals fit.
    const char* name;
    KyShaderFactory::LibraryCreateFunction function;
};
struct ParserEntry {
    const char* name;
    KyShaderFactory::LibraryParserCreateFunction function;
};
// Made by the scene-graph library's start-up; null outside it.
std::vector<CreatorEntry, tov::StdAllocator<CreatorEntry>>* s_creators = nullptr;
std::vector<ParserEntry, tov::StdAllocator<ParserEntry>>* s_parsers = nullptr;

// Null equals nothing, not even null, so an entry without a name is never found by name.
bool SameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

// The first factory made becomes the current one; later ones do so only through SetInstance or
// once the current one is gone.
KyShaderFactory::KyShaderFactory() {
    if (s_factory == nullptr) s_factory = this;
}

// Neither deletes the previous factory nor takes ownership of the new one.
void KyShaderFactory::SetInstance(KyShaderFactory* factory) {
    s_factory = factory;
}

KyShaderFactory::~KyShaderFactory() {
    // Records whose callers never released them go with the factory.
    KyTArray<ShaderRecord*> records(0, 16);
    m_kShaderCache.ForEach([&records](const KyFixedString&, ShaderRecord* record) { records.Add(record); });
    // The cache is emptied before the records go, so it never holds a pointer to a deleted record.
    m_kShaderCache.RemoveAll();
    for (uint32_t i = 0; i < records.GetSize(); ++i) {
        ShaderRecord* record = records.GetAt(i);
        if (record == nullptr) continue;
        // The count is read once, up front, because the last DecRefCount deletes the record and it
        // must not be asked again. A record registered three times gets three calls.
        for (uint32_t count = record->GetRefCount(); count > 0; --count) record->DecRefCount();
    }
    // Destroying a factory that is not the current one leaves the current one in place.
    if (s_factory == this) s_factory = nullptr;
}

KyShaderFactory* KyShaderFactory::GetInstance() {
    return s_factory;
}

bool KyShaderFactory::UnloadShaderByName(const KyFixedString& name, uint32_t implementation) {
    if (!name.Exists() || name.GetLength() == 0) return false;
    KyShader* shader = FindShaderInCache(name, implementation);
    return shader != nullptr && UnloadShader(shader);
}

// ---- Registered shaders

bool KyShaderFactory::RegisterShader(const KyFixedString& name, uint32_t kind, uint32_t value, void* pointer) {
    if (s_factory == nullptr || !name.Exists()) return false;
    ShaderRecord* record = nullptr;
    // A known name of the same kind only gains a count. The value and pointer passed in are
    // ignored then; SetShaderInfo is the way to change them.
    if (s_factory->m_kShaderCache.GetAt(name, record)) {
        if (record->m_uiKind != kind) return false;
        record->IncRefCount();
        return true;
    }
    record = new (std::nothrow) ShaderRecord();
    if (record == nullptr) return false;
    record->m_kName = name;
    record->m_uiKind = kind;
    record->m_uiValue = value;
    record->m_pvPointer = pointer;
    // This count belongs to the caller and is given back by ReleaseShader. The cache itself holds
    // a plain pointer.
    record->IncRefCount();
    if (!s_factory->m_kShaderCache.SetAt(name, record)) {
        // Drops the only count, which deletes the record that the cache did not take.
        record->DecRefCount();
        return false;
    }
    return true;
}

// Adds no count, so the pointer is good only while some registration of the name remains.
KyShaderFactory::ShaderRecord* KyShaderFactory::FindShader(const KyFixedString& name) {
    ShaderRecord* record = nullptr;
    if (s_factory == nullptr || !s_factory->m_kShaderCache.GetAt(name, record)) return nullptr;
    return record;
}

bool KyShaderFactory::ReleaseShader(const KyFixedString& name) {
    ShaderRecord* record = FindShader(name);
    if (record == nullptr) return false;
    // The cache entry goes before the count that deletes the record. After two registrations, the
    // first release takes the count from 2 to 1 and keeps the entry; the second removes both.
    if (record->GetRefCount() == 1) s_factory->m_kShaderCache.RemoveAt(name);
    record->DecRefCount();
    return true;
}

// On failure value and pointer are left as given.
bool KyShaderFactory::GetShaderInfo(const KyFixedString& name, uint32_t& value, void*& pointer) {
    const ShaderRecord* record = FindShader(name);
    if (record == nullptr) return false;
    value = record->m_uiValue;
    pointer = record->m_pvPointer;
    return true;
}

// The record is shared, so everyone who registered this name sees the new values.
bool KyShaderFactory::SetShaderInfo(const KyFixedString& name, uint32_t value, void* pointer) {
    ShaderRecord* record = FindShader(name);
    if (record == nullptr) return false;
    record->m_uiValue = value;
    record->m_pvPointer = pointer;
    return true;
}

void KyShaderFactory::SetErrorCallback(ErrorCallback callback) {
    if (s_factory != nullptr) s_factory->m_pfnError = callback;
}

uint32_t KyShaderFactory::ReportError(uint32_t value1, uint32_t value2, const char* format, ...) {
    // Without a callback the message is not even formatted, and the answer is 0.
    if (s_factory == nullptr || s_factory->m_pfnError == nullptr) return 0;
    // The text lives on the stack, so a callback that wants to keep it must copy it.
    char text[kErrorBufferSize];
    va_list arguments;
    va_start(arguments, format);
    tov::Vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return s_factory->m_pfnError(text, value1, value2);
}

// ---- Name mappings

bool KyShaderFactory::LowerCase(const char* name, char (&out)[kMaxMappedName + 1]) {
    // Rejecting longer names keeps the loop and the closing zero within the buffer of
    // kMaxMappedName + 1 characters.
    if (name == nullptr || std::strlen(name) > kMaxMappedName) return false;
    size_t i = 0;
    // Only A to Z change, 'A' (65) becoming 'a' (97), so the result does not depend on the locale
    // and other bytes pass through.
    for (; name[i] != '\0'; ++i) out[i] = (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<char>(name[i] + 32) : name[i];
    out[i] = '\0';
    return true;
}

// A null or overlong name is dropped without notice. The target keeps its case; only the key is
// lowered.
void KyShaderFactory::AddNameMapping(const char* name, const char* target) {
    char lower[kMaxMappedName + 1];
    if (LowerCase(name, lower)) m_kNameMap.SetAt(KyFixedString(lower), KyFixedString(target));
}

// Lowers the name just as AddNameMapping does, so both reach the same key whatever the case.
bool KyShaderFactory::FindNameMapping(const char* name, KyFixedString& target) {
    char lower[kMaxMappedName + 1];
    return s_factory != nullptr && LowerCase(name, lower) && s_factory->m_kNameMap.GetAt(KyFixedString(lower), target);
}

bool KyShaderFactory::RegisterProgramFile(const char* fileName, const char* path) {
    char lower[kMaxMappedName + 1];
    // Only the file name is limited in length and lowered; the path is stored as given.
    if (s_factory == nullptr || path == nullptr || !LowerCase(fileName, lower)) return false;
    s_factory->m_kProgramFiles.SetAt(KyFixedString(lower), KyFixedString(path));
    return true;
}

bool KyShaderFactory::FindProgramFile(const char* fileName, KyFixedString& path) {
    char lower[kMaxMappedName + 1];
    return s_factory != nullptr && LowerCase(fileName, lower) &&
           s_factory->m_kProgramFiles.GetAt(KyFixedString(lower), path);
}

void KyShaderFactory::EmptyInstanceShaderCache() {
    if (s_factory != nullptr) s_factory->EmptyShaderCache();
}

void KyShaderFactory::RemoveAllInstanceLibraries() {
    if (s_factory != nullptr) s_factory->RemoveAllLibraries();
}

// ---- Library registries

void KyShaderFactory::CreateRegistries() {
    // An existing registry is kept, so a second call loses no entries.
    if (s_creators == nullptr) s_creators = tov::NewObject<std::remove_pointer_t<decltype(s_creators)>>();
    if (s_parsers == nullptr) s_parsers = tov::NewObject<std::remove_pointer_t<decltype(s_parsers)>>();
}

void KyShaderFactory::DestroyRegistries() {
    tov::DeleteObject(s_creators);
    tov::DeleteObject(s_parsers);
    // With the pointers null, later lookups answer zero or null and registrations do nothing.
    s_creators = nullptr;
    s_parsers = nullptr;
}

void KyShaderFactory::RegisterLibraryCreator(const char* name, LibraryCreateFunction function) {
    if (s_creators == nullptr) return;
    // A name already listed gets the new function in place, which keeps its index and avoids
    // duplicates.
    for (CreatorEntry& entry : *s_creators) {
        if (!SameName(entry.name, name)) continue;
        entry.function = function;
        return;
    }
    // Next choice is an entry with neither name nor function; the list grows only when there is
    // none.
    for (CreatorEntry& entry : *s_creators) {
        if (entry.name != nullptr || entry.function != nullptr) continue;
        entry = {name, function};
        return;
    }
    s_creators->push_back({name, function});
}

void KyShaderFactory::UnregisterLibraryCreator(LibraryCreateFunction function) {
    if (s_creators == nullptr) return;
    for (CreatorEntry& entry : *s_creators) {
        if (entry.function != function) continue;
        // The last entry fills the gap, so indices change: removing the first of A, B, C leaves C,
        // B. Only the first match goes, and the loop must end here because the vector has changed.
        entry = s_creators->back();
        s_creators->pop_back();
        return;
    }
}

uint32_t KyShaderFactory::GetLibraryCreatorCount() {
    return s_creators != nullptr ? static_cast<uint32_t>(s_creators->size()) : 0;
}

KyShaderFactory::LibraryCreateFunction KyShaderFactory::GetLibraryCreator(uint32_t index) {
    return index < GetLibraryCreatorCount() ? (*s_creators)[index].function : nullptr;
}

const char* KyShaderFactory::GetLibraryCreatorName(uint32_t index) {
    return index < GetLibraryCreatorCount() ? (*s_creators)[index].name : nullptr;
}

bool KyShaderFactory::CreateLibraryByName(const char* name, KyRenderer* renderer, uint32_t directoryCount,
                                          const char* const* directories, bool recurse, KyShaderLibrary*& library) {
    for (uint32_t i = 0; i < GetLibraryCreatorCount(); ++i) {
        const CreatorEntry& entry = (*s_creators)[i];
        // The first usable match decides. If its function fails, that answer is returned and no
        // other creator is tried.
        if (SameName(entry.name, name) && entry.function != nullptr)
            return entry.function(renderer, directoryCount, directories, recurse, library);
    }
    return false;
}

// As for creators, a known name has its function replaced, but empty entries are not looked for.
void KyShaderFactory::RegisterLibraryParser(const char* name, LibraryParserCreateFunction function) {
    if (s_parsers == nullptr) return;
    for (ParserEntry& entry : *s_parsers) {
        if (!SameName(entry.name, name)) continue;
        entry.function = function;
        return;
    }
    s_parsers->push_back({name, function});
}

void KyShaderFactory::UnregisterLibraryParser(LibraryParserCreateFunction function) {
    if (s_parsers == nullptr) return;
    for (ParserEntry& entry : *s_parsers) {
        if (entry.function != function) continue;
        // Fills the gap with the last entry, so parser indices shift as they do for creators.
        entry = s_parsers->back();
        s_parsers->pop_back();
        return;
    }
}

uint32_t KyShaderFactory::GetLibraryParserCount() {
    return s_parsers != nullptr ? static_cast<uint32_t>(s_parsers->size()) : 0;
}

KyShaderFactory::LibraryParserCreateFunction KyShaderFactory::GetLibraryParserCreator(uint32_t index) {
    return index < GetLibraryParserCount() ? (*s_parsers)[index].function : nullptr;
}

uint32_t KyShaderFactory::ParseLibraryByName(const char* name, const char* directory, bool recurse) {
    if (s_parsers == nullptr) return 0;
    for (const ParserEntry& entry : *s_parsers) {
        if (!SameName(entry.name, name) || entry.function == nullptr) continue;
        // The pointer holds the parser for the length of the Parse call and lets go of it on
        // return.
        KyPointer<KyShaderLibraryParser> parser = entry.function();
        // 0 also stands for an unknown name or a parser that could not be made, so callers cannot
        // tell these from a Parse that answers 0.
        return parser ? parser->Parse(directory, recurse) : 0;
    }
    return 0;
}
