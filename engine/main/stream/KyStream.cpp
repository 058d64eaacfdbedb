// The scene-graph file stream.
//
// [SECTION] Registries     the loader registry and the post-load functions
// [SECTION] Field access   bounded reads, checked writes, strings, link ids
// [SECTION] Loading        header, data blocks, class table, tables, passes
// [SECTION] Saving         registration, header, tables, records, sizes
#include "engine/main/stream/KyStream.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/main/stream/KyMemStream.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"
#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// Loads and saves object graphs as one binary container. A load reads the header and the tables,
// creates the objects through registered loaders, lets them read their records, and then links
// them in two passes before the hooks run. A save registers the objects and strings first, so that
// link ids and string indices are known before the first record is written, and fills in the
// record sizes at the end. Reads are bounded by m_recordEnd, and a bad value sets m_damaged, which
// the load stages test before going on. The registries are shared by all streams.
constexpr const char kHeaderLine[] = "Kestrion File Format, Version 30.1.0.3\n";
constexpr const char kDamagedText[] = "Damaged KYF file.";

// Versions at which the container changed.
constexpr uint32_t kVersionEndianByte = 0x14000003;  // 20.0.0.3
// Older files have no user version word; LoadHeader then keeps the value the stream already holds.
constexpr uint32_t kVersionUserVersion = 0x0A000108;  // 10.0.1.8
// From this version on a table of fixed strings stands before the groups, and records refer to it
// by index.
constexpr uint32_t kVersionStrings = 0x14010001;      // 20.1.0.1
// From this version on a table of record sizes follows the class indices. It is what allows a
// record to be stepped over without an object to read it.
constexpr uint32_t kVersionSizes = 0x14020005;        // 20.2.0.5
constexpr uint32_t kVersionDataBlocks = 0x14090001;   // 20.9.0.1

// The top bit of a 16-bit class index, which leaves 15 bits for the index itself: 0x8003 is class
// 3 in an object that may be skipped.
constexpr uint16_t kSkippableBit = 0x8000;
constexpr uint8_t kLittleEndian = 1;
// Coded as the byte in the header is, 1 for little-endian and 0 for big-endian, so the two can be
// compared directly.
constexpr uint8_t kHostByteOrder = tov::File::kHostIsBigEndian ? 0 : 1;

// Loader registry: 59 buckets keyed by class name.
using LoaderMap = KyTHashMap<const char*, KyObjectCreateFunction, KyStringHashTraits>;
// Null before StaticInit and after StaticShutdown. The registry functions test for that, so a
// lookup then finds no loader.
LoaderMap* s_loaders = nullptr;
std::vector<KyStreamPostProcessFunction> s_postProcess;
// One past the last slot in use. Slots below it may be null after a removal, and the vector may be
// longer than this.
uint32_t s_postProcessUsed = 0;
KyStreamPostLoadCallback s_postLoadCallback = nullptr;
KyStreamLoadEndFunction s_loadEndFunction = nullptr;

}  // namespace

tov::CriticalSection& KyStream::GetStreamLock() {
    // Constructed on the first call, so it does not depend on the order in which static objects
    // are set up. All streams share this one lock.
    static tov::CriticalSection lock;
    return lock;
}

// =====================================================================
// [SECTION] Registries
// =====================================================================

bool KyStream::StaticInit() {
    // A second call keeps the loaders registered so far but drops the post-load functions and both
    // hooks.
    if (s_loaders == nullptr) s_loaders = new (std::nothrow) LoaderMap(59);
    s_postProcess.clear();
    s_postProcessUsed = 0;
    s_postLoadCallback = nullptr;
    s_loadEndFunction = nullptr;
    return s_loaders != nullptr;
}

void KyStream::StaticShutdown() {
    delete s_loaders;
    s_loaders = nullptr;
    s_postProcess.clear();
    s_postProcess.shrink_to_fit();
    s_postProcessUsed = 0;
    s_postLoadCallback = nullptr;
    s_loadEndFunction = nullptr;
}

uint32_t KyStream::RegisterLoader(const char* className, KyObjectCreateFunction function) {
    if (s_loaders != nullptr && className != nullptr) s_loaders->SetAt(className, function);
    return 0;
}

bool KyStream::UnregisterLoader(const char* className) {
    return s_loaders != nullptr && className != nullptr && s_loaders->RemoveAt(className);
}

KyObjectCreateFunction KyStream::GetLoader(const char* className) {
    KyObjectCreateFunction function = nullptr;
    if (s_loaders != nullptr && className != nullptr) s_loaders->GetAt(className, function);
    return function;
}

// Runs the object's own class loader with the arguments of a rebuild request instead of those from
// a file. The answer is the same object on success and null where there is no loader or the loader
// did not return that object.
KyObject* KyStream::RebuildInPlace(KyObject* object) {
    if (object == nullptr) return nullptr;
    KyObjectCreateFunction create = GetLoader(object->GetRTTI()->GetName());
    if (create == nullptr) return nullptr;
    KyRebuildRequest request(object);
    KyObject* made = create(request.arguments, kKyRebuildArgumentCount);
    if (made == object) return object;
    // A loader that knows only new objects answered one: it is released.
    KyPointer<KyObject> unwanted(made);
    return nullptr;
}

// Takes the first emptied slot before a new one, so the functions already registered keep their
// slot numbers. kNullLinkID serves here as the answer for a null function.
uint32_t KyStream::RegisterPostProcessFunction(KyStreamPostProcessFunction function) {
    if (function == nullptr) return kNullLinkID;
    for (uint32_t slot = 0; slot < s_postProcessUsed; ++slot) {
        if (s_postProcess[slot] == nullptr) {
            s_postProcess[slot] = function;
            return slot;
        }
    }
    // Grows by three slots at a time; resize fills the new ones with null.
    if (s_postProcessUsed == s_postProcess.size()) s_postProcess.resize(s_postProcess.size() + 3);
    s_postProcess[s_postProcessUsed] = function;
    return s_postProcessUsed++;
}

uint32_t KyStream::UnregisterPostProcessFunction(KyStreamPostProcessFunction function) {
    for (uint32_t slot = 0; slot < s_postProcessUsed; ++slot) {
        if (s_postProcess[slot] != function) continue;
        s_postProcess[slot] = nullptr;
        // A slot in the middle is left null, because closing the gap would change the numbers of
        // those behind it. With three functions, removing the second keeps the count at 3, while
        // removing the third lowers it to 2.
        if (slot + 1 == s_postProcessUsed) --s_postProcessUsed;
        return slot;
    }
    return s_postProcessUsed;
}

void KyStream::SetPostLoadCallback(KyStreamPostLoadCallback callback) {
    s_postLoadCallback = callback;
}

void KyStream::SetLoadEndFunction(KyStreamLoadEndFunction function) {
    s_loadEndFunction = function;
}

uint32_t KyStream::GetVersionFromString(const char* text) {
    if (text == nullptr) return 0;
    char copy[16];
    std::strncpy(copy, text, 15);
    copy[15] = '\0';
    uint32_t version = 0;
    int shift = 24;
    for (char* part = copy; part != nullptr && shift >= 0; shift -= 8) {
        char* dot = std::strchr(part, '.');
        if (dot != nullptr) *dot = '\0';
        version |= (static_cast<uint32_t>(std::atoi(part)) & 0xFF) << shift;
        part = dot != nullptr ? dot + 1 : nullptr;
    }
    return version;
}

// =====================================================================
// [SECTION] Construction and results
// =====================================================================

KyStream::KyStream() : m_textureTable(new (std::nothrow) KySharedTextureTable(false)) {}

KyStream::~KyStream() {
    ResetLoadData();
    FreeSaveData();
}

void KyStream::InsertObject(KyObject* object) {
    m_topObjects.push_back(object);
}

void KyStream::RemoveAllObjects() {
    m_topObjects.clear();
}

KyObject* KyStream::GetObjectAt(uint32_t index) const {
    return index < m_topObjects.size() ? m_topObjects[index].Get() : nullptr;
}

void KyStream::ResetLastError() {
    SetError(kErrorNone, "");
}

void KyStream::SetError(uint32_t code, const char* text) {
    m_errorCode = code;
    tov::Snprintf(m_errorText, sizeof(m_errorText), "%s", text);
}

KyStreamDataBlock* KyStream::GetDataBlockAt(uint32_t index) const {
    return index < m_dataBlocks.size() ? m_dataBlocks[index].Get() : nullptr;
}

void KyStream::AddDataBlock(KyStreamDataBlock* block) {
    if (block != nullptr) m_dataBlocks.push_back(block);
}

void KyStream::SetTextureTable(KyTextureTable* table) {
    tov::ScopedLock hold(GetStreamLock());
    m_textureTable = table;
}

KyPointer<KyObject> KyStream::GetTexture(const char* fileName, KyObject* skip) const {
    // There is no table if its allocation in the constructor failed or a null one was set; lookups
    // then find nothing.
    return m_textureTable ? m_textureTable->GetTexture(fileName, skip) : nullptr;
}

void KyStream::SetTexture(const char* fileName, KyObject* texture) {
    if (m_textureTable) m_textureTable->SetTexture(fileName, texture);
}

KyAllocationGroup* KyStream::GetGroupAt(uint32_t index) const {
    return index < m_groups.size() ? m_groups[index].Get() : nullptr;
}

uint32_t KyStream::GetGroupIndex(const KyAllocationGroup* group) const {
    if (group == nullptr) return 0;
    // Starts at 1 because slot 0 holds the null group. The answer 0 therefore means both "no
    // group" and "not in the table", and BuildAndSaveGroups uses it to tell new groups from known
    // ones.
    for (size_t i = 1; i < m_groups.size(); ++i)
        if (m_groups[i] == group) return static_cast<uint32_t>(i);
    return 0;
}

// =====================================================================
// [SECTION] Field access
// =====================================================================

uint32_t KyStream::BytesLeft() const {
    if (m_input == nullptr) return 0;
    // The memory stream's class is final: its Tell is called directly.
    const int32_t position = m_memoryInput != nullptr ? m_memoryInput->Tell() : m_input->Tell();
    // At or past the limit the answer is 0; the unsigned subtraction below would otherwise wrap to
    // a huge count and let reads through.
    if (position < 0 || static_cast<uint32_t>(position) >= m_recordEnd) return 0;
    return m_recordEnd - static_cast<uint32_t>(position);
}

// Logs the first damage only, since later ones tend to follow from it. It just sets the flag: the
// running record reader goes on, and LoadStream gives up at its next test of m_damaged.
void KyStream::MarkDamaged(const char* what) {
    if (m_damaged) return;
    m_damaged = true;
    TOV_LOG(tov::kLogErr1, "%s: %s at offset %d of %s", kDamagedText, what,
            m_input != nullptr ? m_input->Tell() : -1, m_fileName[0] != '\0' ? m_fileName : "memory");
}

void KyStream::ReadComponentList(void* buffer, uint32_t count, const uint32_t* componentSizes,
                                 uint32_t componentCount) {
    if (count == 0) return;
    // Once the stream is damaged no further field is read here. The buffer is zeroed in both
    // failure cases, so a record reader that carries on sees zeros and not uninitialized memory.
    if (m_damaged || count > BytesLeft()) {
        MarkDamaged("a field runs past the end of its record");
        std::memset(buffer, 0, count);
        return;
    }
    if (m_input->ReadComponents(buffer, count, componentSizes, componentCount) != count) {
        MarkDamaged("a read came up short");
        std::memset(buffer, 0, count);
    }
}

void KyStream::Read(bool& value) {
    uint8_t byte = 0;
    Read(byte);
    // Goes through a byte so that a stored value other than 0 or 1 does not end up in a bool's
    // storage; 2 reads as true.
    value = byte != 0;
}

void KyStream::Read(float& value) {
    ReadFloats(&value, 1);
}

void KyStream::ReadFloats(float* values, uint32_t count) {
    // Read as 32-bit integers, so the range check and the 4-byte components are the same for both
    // types.
    ReadInts(reinterpret_cast<int32_t*>(values), count);
    // The one place floats enter from files.
    SanitizeFloats(values, count);
}

bool KyStream::MayHoldSpecialFloats(const void* bytes, uint32_t words) {
    // Branch-free, so that the compiler runs it in vector lanes: arrays of
    // thousands of floats pass here on every load.
    constexpr uint32_t kExponent = 0x7F800000u;
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t special = 0;
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t word;
        // The copy makes no demand on alignment and keeps to the aliasing rules, as the bytes need
        // not be floats.
        std::memcpy(&word, in + size_t{i} * 4, 4);
        // An exponent of all ones marks infinity or NaN. 1.0f is 0x3F800000 and does not match the
        // mask, while positive infinity is 0x7F800000 and does.
        special |= static_cast<uint32_t>((word & kExponent) == kExponent);
    }
    return special != 0;
}

void KyStream::SanitizeFloats(float* values, uint32_t count) {
    // The scan comes first so that an array of finite values, the usual case, is not written to at
    // all.
    if (!MayHoldSpecialFloats(values, count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        // NaN becomes 0 and an infinity becomes the largest finite value of its sign, so
        // arithmetic on loaded values starts from finite numbers.
        if (std::isnan(values[i])) values[i] = 0.0f;
        else if (std::isinf(values[i])) values[i] = values[i] > 0.0f ? FLT_MAX : -FLT_MAX;
    }
}

void KyStream::ReadInts(int32_t* values, uint32_t count) {
    // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass.
    // Past this test count * 4 fits in 32 bits, because BytesLeft does.
    if (uint64_t{count} * 4 > BytesLeft()) {
        MarkDamaged("an array runs past the end of its record");
        std::memset(values, 0, size_t{count} * 4);
        return;
    }
    ReadComponents(values, count * 4, 4);
}

// elementSize is the least number of file bytes one element takes, which lets a count be refused
// before memory is reserved for it. With 3999 bytes left, a count of 1000 at size 4 marks the
// stream damaged and gives 0. Size 0 turns the test off.
uint32_t KyStream::ReadCount(uint32_t elementSize) {
    uint32_t count = 0;
    Read(count);
    if (elementSize > 0 && uint64_t{count} * elementSize > BytesLeft()) {
        MarkDamaged("a count is larger than the bytes left");
        return 0;
    }
    return count;
}

void KyStream::Skip(uint32_t count) {
    if (count > BytesLeft() || !SeekForward(count)) MarkDamaged("a skip runs past the end of its record");
}

bool KyStream::SeekForward(uint32_t count) {
    // Zero must not reach the seek: a KyMemStream refuses a target equal to its capacity, and that
    // is where a buffer read to its end stands. The count is not checked against the record here;
    // callers do that first.
    return count == 0 || m_input->SeekRelative(static_cast<int32_t>(count));
}

void KyStream::WriteRecords(const void* buffer, uint32_t count, const uint32_t* componentSizes,
                            uint32_t componentCount) {
    if (count == 0 || m_output == nullptr) return;
    // A short write is remembered in m_writeFailed rather than returned, so record writers need no
    // test of their own. SaveStream looks at the flag at the end.
    if (m_output->WriteComponents(buffer, count, componentSizes, componentCount) != count) m_writeFailed = true;
}

void KyStream::WriteComponents(const void* buffer, uint32_t count, uint32_t componentSize) {
    if (count == 0 || m_output == nullptr) return;
    if (m_output->WriteComponents(buffer, count, &componentSize, 1) != count) m_writeFailed = true;
}

void KyStream::LoadFixedString(KyFixedString& string) {
    uint32_t index = kNullLinkID;
    Read(index);
    // The null index means no string and is valid; other indices have to lie within the table read
    // before the records.
    if (index == kNullLinkID) {
        string = KyFixedString();
    } else if (index >= m_strings.size()) {
        MarkDamaged("a string index is past the string table");
        string = KyFixedString();
    } else {
        string = m_strings[index];
    }
}

void KyStream::LoadCStringToFixedString(KyFixedString& string) {
    // The length is bounded by the bytes left, so a damaged length cannot ask for more memory than
    // the record could fill.
    const uint32_t length = ReadCount(1);
    if (length == 0) {
        string = KyFixedString();
        return;
    }
    char stackBuffer[1024];
    // Texts of up to 1023 characters stay on the stack, with the last byte kept for the
    // terminator; longer ones take a buffer that is freed below.
    char* text = length < sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(tov::Malloc(length + 1));
    if (text == nullptr) {
        MarkDamaged("a string cannot be held");
        return;
    }
    ReadBytes(text, length);
    text[length] = '\0';
    string = text[0] != '\0' ? KyFixedString(text) : KyFixedString();
    if (text != stackBuffer) tov::Free(text);
}

// The caller owns the text and frees it with tov::Free. Null stands for an empty text and for a
// failure alike; only the latter leaves the stream damaged.
char* KyStream::LoadCString() {
    const uint32_t length = ReadCount(1);
    if (length == 0) return nullptr;
    char* text = static_cast<char*>(tov::Malloc(size_t{length} + 1));
    if (text == nullptr) {
        MarkDamaged("a string cannot be held");
        return nullptr;
    }
    ReadBytes(text, length);
    text[length] = '\0';
    if (text[0] == '\0') {
        // Saved back as length 0, which reads as no text.
        tov::Free(text);
        return nullptr;
    }
    return text;
}

void KyStream::SaveFixedString(const KyFixedString& string) {
    uint32_t index = kNullLinkID;
    // A string that was not passed to RegisterFixedString before the table was written has no
    // index. It is saved as the null index and reads back as no string.
    if (string.Exists() && !m_stringIndices.GetAt(string.GetText(), index)) index = kNullLinkID;
    Write(index);
}

void KyStream::SaveCString(const char* text) {
    // Null and empty text are both written as length 0. The terminator is not part of the file.
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    Write(length);
    WriteBytes(text, length);
}

bool KyStream::CheckLinkID(uint32_t linkID) {
    // Tested against the object count and not against the objects read so far, because a record
    // may link to one that comes later in the file.
    if (linkID == kNullLinkID || linkID < m_objectCount) return true;
    MarkDamaged("a link id is past the object table");
    return false;
}

void KyStream::ReadLinkID() {
    ReadAndReturnLinkID();
}

uint32_t KyStream::ReadAndReturnLinkID() {
    uint32_t linkID = kNullLinkID;
    Read(linkID);
    if (!CheckLinkID(linkID)) linkID = kNullLinkID;
    // Queued even when the id was bad and replaced by null, so that the number of entries still
    // matches what ResolveLinkID will take.
    m_linkIDs.push_back(linkID);
    return linkID;
}

// Queues the count and the ids apart. If a record lists objects 5 and 7, the count queue gets 2
// and the id queue gets 5, 7; the object's ResolveLinks has to take one count and then two ids.
// Taking fewer or more would shift the links of the objects after it.
void KyStream::ReadLinkIDList() {
    const uint32_t count = ReadCount(4);
    SetLinkIDCount(count);
    for (uint32_t i = 0; i < count; ++i) ReadLinkID();
}

void KyStream::SetLinkIDCount(uint32_t count) {
    m_linkCounts.push_back(count);
}

// Resolves the link at once and puts nothing in the queue, so there must be no matching
// ResolveLinkID call. It can reach only objects read earlier in the file.
KyObject* KyStream::ReadLinkedObject() {
    uint32_t linkID = kNullLinkID;
    Read(linkID);
    if (!CheckLinkID(linkID)) return nullptr;
    return GetObjectFromLinkID(linkID);
}

KyObject* KyStream::GetObjectFromLinkID(uint32_t linkID) const {
    // Only objects whose records were read already are handed out.
    if (linkID == kNullLinkID || linkID >= m_objectCount || linkID >= m_loadedCount ||
        linkID >= m_objects.size())
        return nullptr;
    // May still be null, for an object that was left out, cleared or replaced by null.
    return m_objects[linkID].object.Get();
}

// An entry has two sides: links and the top-level list lead to object, while linkObject is the one
// whose ResolveLinks runs. Without alsoLink the object that read the record still takes its queued
// ids, and links from others arrive at the replacement.
void KyStream::ReplaceCurrentObject(KyObject* object, bool alsoLink) {
    // After the object pass m_currentObject equals the object count, so a call then changes
    // nothing.
    if (m_currentObject >= m_objects.size()) return;
    m_objects[m_currentObject].object = object;
    if (alsoLink) m_objects[m_currentObject].linkObject = object;
}

// Works on objects whose records are complete, not on the current one. Links to the cleared entry
// resolve to null.
void KyStream::ClearObjectAt(uint32_t linkID) {
    if (linkID < m_objectCount && linkID < m_loadedCount && linkID < m_objects.size())
        m_objects[linkID] = ObjectEntry();
}

uint32_t KyStream::GetLinkIDCount() {
    // Taking more counts than were queued means that a class's ResolveLinks does not match its
    // LoadBinary; the stream is then treated as damaged.
    if (m_linkCountCursor >= m_linkCounts.size()) {
        MarkDamaged("more link counts taken than read");
        return 0;
    }
    return m_linkCounts[m_linkCountCursor++];
}

// Hands out the queued ids in the order they were read. Null is a normal answer, for a null link
// or an object that was left out. An exhausted queue also gives null but marks the damage, which
// LoadStream tests after the pass.
KyObject* KyStream::ResolveLinkID() {
    if (m_linkIDCursor >= m_linkIDs.size()) {
        MarkDamaged("more link ids taken than read");
        return nullptr;
    }
    const uint32_t linkID = m_linkIDs[m_linkIDCursor++];
    if (linkID == kNullLinkID || linkID >= m_objects.size()) return nullptr;
    return m_objects[linkID].object.Get();
}

// True only for an object added by this call. A caller that registers its children just on true
// visits shared objects once and does not loop on cycles.
bool KyStream::AddSaveObject(KyObject* object) {
    if (object == nullptr) return false;
    uint32_t linkID = 0;
    if (m_saveMap.GetAt(object, linkID)) return false;
    linkID = static_cast<uint32_t>(m_saveObjects.size());
    // The map is filled before the list, so a failed insertion leaves both in step. The link id is
    // the object's position in m_saveObjects, the order in which the records are written.
    if (!m_saveMap.SetAt(object, linkID)) {
        m_writeFailed = true;
        return false;
    }
    m_saveObjects.push_back(object);
    return true;
}

bool KyStream::RegisterFixedString(const KyFixedString& string) {
    uint32_t index = 0;
    // A repeated text keeps the index of its first registration; a string without text needs no
    // entry.
    if (!string.Exists() || m_stringIndices.GetAt(string.GetText(), index)) return true;
    if (!m_stringIndices.SetAt(string.GetText(), static_cast<uint32_t>(m_strings.size()))) m_writeFailed = true;
    m_strings.push_back(string);
    return true;
}

uint32_t KyStream::GetLinkIDFromObject(const KyObject* object) const {
    uint32_t linkID = kNullLinkID;
    // Objects outside the save map get the null id, so a link to something that was not registered
    // is saved as no link.
    if (object == nullptr || !m_saveMap.GetAt(object, linkID)) return kNullLinkID;
    return linkID;
}

void KyStream::SaveLinkID(const KyObject* object) {
    Write(GetLinkIDFromObject(object));
}

// =====================================================================
// [SECTION] Loading
// =====================================================================

bool KyStream::LoadFrom(tov::File* file, bool headerOnly) {
    if (file == nullptr || !file->IsGood()) return false;
    m_input = file;
    // Memory's reads skip the file's tables (ReadComponents).
    m_memoryInput = dynamic_cast<KyMemStream*>(file);
    const bool loaded = headerOnly ? LoadStreamHeader() : LoadStream();
    // The file belongs to the caller and may be a local memory stream that ends right after this
    // call, so no pointer to it is kept.
    m_input = nullptr;
    m_memoryInput = nullptr;
    return loaded;
}

bool KyStream::Load(tov::File* file) {
    return LoadFrom(file, false);
}

bool KyStream::Load(const void* buffer, uint32_t size) {
    KyMemStream memory(buffer, size);
    return LoadFrom(&memory, false);
}

bool KyStream::Load(const char* fileName) {
    return OpenAndLoad(fileName, false, false);
}

bool KyStream::LoadBuffered(const char* fileName) {
    return OpenAndLoad(fileName, true, false);
}

bool KyStream::LoadHeaderOnly(tov::File* file) {
    return LoadFrom(file, true);
}

bool KyStream::LoadHeaderOnly(const void* buffer, uint32_t size) {
    KyMemStream memory(buffer, size);
    return LoadFrom(&memory, true);
}

bool KyStream::LoadHeaderOnly(const char* fileName) {
    return OpenAndLoad(fileName, false, true);
}

bool KyStream::OpenAndLoad(const char* fileName, bool buffered, bool headerOnly) {
    if (fileName == nullptr) return false;
    tov::Snprintf(m_fileName, sizeof(m_fileName), "%s", fileName);
    tov::FilePath::Standardize(m_fileName);
    // Set before the file is opened, so it names the file asked for even if opening fails.
    m_searchPath.SetReferencePath(m_fileName);
    tov::File* file = tov::File::GetFile(m_fileName, tov::kFileReadBinary, kFileBufferSize, false);
    if (file == nullptr || !file->IsGood()) {
        delete file;
        SetError(kErrorCannotOpen, "Cannot open file.");
        return false;
    }
    bool loaded = false;
    const uint32_t size = file->GetSize();
    // Null for an unbuffered load, a file at or over the limit, or a failed allocation. These
    // cases fall through to reading from the file itself. The extra byte keeps the request above
    // zero for an empty file.
    char* whole = buffered && size < kBufferedLoadLimit ? static_cast<char*>(tov::Malloc(size + 1)) : nullptr;
    if (whole != nullptr && file->Read(whole, size) == size) {
        // The whole file is in memory now, so it is closed before the load rather than held open
        // through it.
        delete file;
        file = nullptr;
        KyMemStream memory(whole, size);
        loaded = LoadFrom(&memory, headerOnly);
    } else {
        // The read came up short, so the position has moved; the load from the file has to begin
        // at its start.
        if (whole != nullptr) file->Seek(0, 0);
        loaded = LoadFrom(file, headerOnly);
    }
    tov::Free(whole);
    delete file;
    return loaded;
}

bool KyStream::LoadHeader() {
    m_damaged = false;
    SetError(kErrorNone, "");
    const int64_t size = m_input->GetSize64();
    // Positions are signed 32-bit numbers, so a larger file is treated as ending at 0x7FFFFFFF.
    m_dataEnd = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(size);
    m_recordEnd = m_dataEnd;

    char line[128];
    m_input->GetLine(line, sizeof(line));
    // Only the words are looked for. The version in the text is not parsed; the binary one that
    // follows decides.
    if (std::strstr(line, "File Format") == nullptr) {
        SetError(kErrorNotKyf, "Not a KYF file");
        return false;
    }
    // The version, user version and object count are little-endian always.
    m_input->SetSwapBytes(kHostByteOrder != kLittleEndian);
    uint32_t version = 0;
    Read(version);
    if (m_damaged) return FailDamaged();
    if (version < kOldestVersion) {
        SetError(kErrorTooOld, "KYF version is too old.");
        return false;
    }
    if (version > kCurrentVersion) {
        SetError(kErrorUnknownVersion, "Unknown KYF version.");
        return false;
    }
    // Files from before the byte order was stored are taken as little-endian.
    uint8_t byteOrder = kLittleEndian;
    if (version >= kVersionEndianByte) Read(byteOrder);
    // A nonzero byte counts as little-endian, so the comparison with kHostByteOrder sees 0 or 1.
    byteOrder = byteOrder != 0 ? 1 : 0;
    uint32_t userVersion = m_userVersion;
    if (version >= kVersionUserVersion) Read(userVersion);
    uint32_t objectCount = 0;
    Read(objectCount);
    if (m_damaged) return FailDamaged();
    if (userVersion > kMaxUserVersion) {
        SetError(kErrorUnknownVersion, "Unknown KYF user defined version.");
        return false;
    }
    // The fields are stored once the version checks have passed, so a file refused by them leaves
    // the stream's version and byte order as they were.
    m_fileVersion = version;
    m_userVersion = userVersion;
    m_fileByteOrder = byteOrder;
    m_hostByteOrder = kHostByteOrder;
    if (byteOrder != kHostByteOrder) {
        char warning[kMaxFileName];
        tov::Snprintf(warning, sizeof(warning), "Warning: %s has to be endian swapped.\n", m_fileName);
        // Only the text is set: the error code stays kErrorNone, so a text alone does not mean
        // that the load failed.
        tov::Snprintf(m_errorText, sizeof(m_errorText), "%s", warning);
    }
    // From here on fields are in the file's own byte order. The object count above was still read
    // as little-endian.
    m_input->SetSwapBytes(byteOrder != kHostByteOrder);
    // Every object has at least its class index in the file.
    if (uint64_t{objectCount} * 2 > BytesLeft()) {
        MarkDamaged("the object count is larger than the file");
        return FailDamaged();
    }
    m_objectCount = objectCount;
    return true;
}

// Keeps the data blocks whatever m_keepDataBlocks says and stops before the class table, so no
// objects are created.
bool KyStream::LoadStreamHeader() {
    if (!LoadHeader()) return false;
    if (m_fileVersion < kVersionDataBlocks) return true;
    m_dataBlocks.clear();
    if (!LoadDataBlocks(true)) return FailDamaged();
    return true;
}

bool KyStream::LoadDataBlocks(bool keep) {
    uint32_t sectionLength = ReadCount(1);
    if (m_damaged) return false;
    // The length alone is enough to step over the section without looking at its blocks.
    if (!keep) return SeekForward(sectionLength) || (MarkDamaged("the data blocks cannot be skipped"), false);
    while (sectionLength > 0) {
        // A block is an 8-byte head, tag and size, followed by its data. A section of 20 bytes can
        // hold one block of 12; a remainder of 5 cannot hold a head and is damage.
        if (sectionLength < 8) {
            MarkDamaged("the data blocks do not add up to their section");
            return false;
        }
        uint32_t tag = 0;
        uint32_t size = 0;
        Read(tag);
        Read(size);
        // Compared by subtraction, as size + 8 could wrap. The section is known to have at least 8
        // bytes here.
        if (size > sectionLength - 8) {
            MarkDamaged("the data blocks do not add up to their section");
            return false;
        }
        KyPointer<KyStreamDataBlock> block = KyStreamDataBlock::Create(tag, nullptr, size);
        if (!block) {
            MarkDamaged("a data block cannot be held");
            return false;
        }
        ReadBytes(block->GetData(), size);
        if (m_damaged) return false;
        m_dataBlocks.push_back(block);
        sectionLength -= 8 + size;
    }
    return true;
}

// Answers false so that callers can return it directly. As m_damaged is set, FreeLoadData drops
// the object table even if it was to be kept.
bool KyStream::FailDamaged() {
    SetError(kErrorDamaged, kDamagedText);
    FreeLoadData();
    m_topObjects.clear();
    return false;
}

void KyStream::ResetLoadData() {
    FreeLoadData();
    m_objects.clear();
    m_objects.shrink_to_fit();
    m_classNames.clear();
    m_objectClasses.clear();
    m_topObjects.clear();
    m_strings.clear();
    m_objectSizes.clear();
    m_dataBlocks.clear();
    m_groups.clear();
}

void KyStream::FreeLoadData() {
    tov::ScopedLock hold(GetStreamLock());
    // A kept table lets objects be looked at after a load, but one from a damaged file may hold
    // half-read objects and is released.
    if (!m_keepObjectTable || m_damaged) {
        m_objects.clear();
        m_objects.shrink_to_fit();
    }
    m_linkIDs.clear();
    m_linkCounts.clear();
    m_replacementIndex.RemoveAll();
    m_replacements.clear();
    m_linkIDCursor = 0;
    m_linkCountCursor = 0;
    m_loadedCount = 0;
    m_currentObject = 0;
}

bool KyStream::LoadStream() {
    // Comes before ResetLoadData, so a file refused for its header line or version leaves the
    // objects of an earlier load in place.
    if (!LoadHeader()) return false;
    const uint32_t objectCount = m_objectCount;
    ResetLoadData();
    m_objectCount = objectCount;
    // One empty entry for each object in the file: the position is the link id, and entries of
    // objects left out stay null.
    m_objects.resize(objectCount);

    if (m_fileVersion >= kVersionDataBlocks && !LoadDataBlocks(m_keepDataBlocks)) return FailDamaged();
    // False without damage means that a class has no loader; LoadClassTable has already set that
    // error and FailDamaged would overwrite it.
    if (!LoadClassTable()) {
        if (m_damaged) return FailDamaged();
        // Cleared here because FreeLoadData leaves the table alone when it is to be kept and
        // nothing is damaged.
        m_objects.clear();
        FreeLoadData();
        return false;
    }
    const bool hasSizes = m_fileVersion >= kVersionSizes;
    if (hasSizes) LoadObjectSizeTable();
    if (m_fileVersion >= kVersionStrings) LoadFixedStringTable();
    if (!m_damaged) LoadGroups();
    if (m_damaged) return FailDamaged();

    // Object pass.
    for (uint32_t i = 0; i < objectCount; ++i) {
        m_currentObject = i;
        // Hides the current object and those after it from GetObjectFromLinkID until their records
        // are read.
        m_loadedCount = i;
        uint32_t recordStart = static_cast<uint32_t>(m_input->Tell());
        if (hasSizes) {
            if (m_objectSizes[i] > m_dataEnd - recordStart) {
                MarkDamaged("a record runs past the end of the file");
                return FailDamaged();
            }
            // Narrows the reads to this record. With a start of 1000 and a size of 40 the limit is
            // 1040, so a 44-byte array is refused though the file goes on. Without a size table
            // the limit stays at the end of the file.
            m_recordEnd = recordStart + m_objectSizes[i];
        }
        // Null for an object that was skipped or that its loader refused; its record is then
        // passed by its stored size.
        if (m_objects[i].linkObject) {
            m_objects[i].linkObject->LoadBinary(*this);
        } else if (hasSizes && m_objectSizes[i] > 0 && !SeekForward(m_objectSizes[i])) {
            MarkDamaged("a skipped record cannot be passed");
        }
        if (m_damaged) return FailDamaged();
        if (hasSizes) {
            const uint32_t position = static_cast<uint32_t>(m_input->Tell());
            // A class that reads less than its stored size leaves the rest.
            if (position < m_recordEnd && !SeekForward(m_recordEnd - position)) {
                MarkDamaged("a record cannot be passed");
                return FailDamaged();
            }
            // Back to the end of the file, since the next record's size and the top-level list lie
            // past this record.
            m_recordEnd = m_dataEnd;
        }
    }
    // From here on GetObjectFromLinkID reaches every entry, which the link passes may need.
    m_loadedCount = objectCount;
    m_currentObject = objectCount;

    // The list follows the records in the file and has to be read before the link passes. It takes
    // the object side of the entries, so replacements made while reading are already in it.
    LoadTopLevelObjects();
    if (m_damaged) return FailDamaged();
    // Runs in the order the records were read. The queues of ids and counts have no owner marks,
    // so another order would give objects each other's links.
    for (uint32_t i = 0; i < objectCount; ++i)
        if (m_objects[i].linkObject) m_objects[i].linkObject->ResolveLinks(*this);
    if (m_damaged) return FailDamaged();
    // A second pass, so that an object finishing its links can count on ResolveLinks having run
    // for the others. It calls the object side, which may be a replacement.
    for (uint32_t i = 0; i < objectCount; ++i)
        if (m_objects[i].object) m_objects[i].object->FinishLinks(*this);
    if (m_damaged) return FailDamaged();

    if (s_postProcessUsed > 0) {
        for (uint32_t slot = 0; slot < s_postProcessUsed; ++slot)
            if (s_postProcess[slot] != nullptr) s_postProcess[slot](*this, m_topObjects);
        // Runs only if a post-process slot is in use; the load-end function below does not depend
        // on that.
        if (s_postLoadCallback != nullptr) s_postLoadCallback(*this, m_topObjects);
    }
    if (s_loadEndFunction != nullptr) s_loadEndFunction(*this, m_topObjects);
    // Comes after the hooks, which can still ask the stream for objects and replacements.
    FreeLoadData();
    return true;
}

void KyStream::AddReplacement(KyObject* old, KyObject* replacement) {
    if (old == nullptr || replacement == nullptr || old == replacement) return;
    uint32_t index = 0;
    // A second replacement for the same object takes the place of the first.
    if (m_replacementIndex.GetAt(old, index)) {
        m_replacements[index].second = replacement;
        return;
    }
    index = static_cast<uint32_t>(m_replacements.size());
    if (!m_replacementIndex.SetAt(old, index)) return;
    // Holding a reference to the old object keeps its address from being reused while the index
    // still has it as a key.
    m_replacements.emplace_back(KyPointer<KyObject>(old), KyPointer<KyObject>(replacement));
}

// Follows one step only: with A replaced by B and B by C, A gives B. An object without a
// replacement is returned as it is.
KyObject* KyStream::Replacement(KyObject* object) const {
    uint32_t index = 0;
    if (object == nullptr || !m_replacementIndex.GetAt(object, index)) return object;
    return m_replacements[index].second.Get();
}

// Reads the class entries, then one class index per object, and creates the objects. It answers
// false both for damage and for a missing loader; only the former sets m_damaged.
bool KyStream::LoadClassTable() {
    struct ClassEntry {
        KyObjectCreateFunction create = nullptr;
        char text[kMaxClassEntry + 1] = {};
        uint32_t argumentStart = 0;  // where the first argument begins (0: none)
        uint32_t argumentCount = 0;
    };
    uint16_t classCount = 0;
    Read(classCount);
    // An entry takes at least the 4 bytes of its length, so this bounds the allocation below.
    if (uint64_t{classCount} * 4 > BytesLeft()) {
        MarkDamaged("the class count is larger than the file");
        return false;
    }
    std::vector<ClassEntry, tov::StdAllocator<ClassEntry>> entries(classCount);
    for (ClassEntry& entry : entries) {
        uint32_t length = 0;
        Read(length);
        if (length > kMaxClassEntry) {
            MarkDamaged("a class entry is longer than 255 bytes");
            return false;
        }
        ReadBytes(entry.text, length);
        if (m_damaged) return false;
        entry.text[length] = '\0';
        for (uint32_t i = 0; i < length && entry.text[i] != '\0'; ++i) {
            if (entry.text[i] != '\x01') continue;
            // The separators become terminators, so the text splits in place. A name of 4 letters
            // followed by two arguments, "Name", "a" and "b", has its first separator at 4,
            // argumentStart 5 and argumentCount 2.
            entry.text[i] = '\0';
            if (entry.argumentStart == 0) entry.argumentStart = i + 1;
            if (++entry.argumentCount > kMaxClassArguments) {
                MarkDamaged("a class entry has more than 128 arguments");
                return false;
            }
        }
        m_classNames.emplace_back(entry.text);
        entry.create = GetLoader(entry.text);
        if (entry.create == nullptr) {
            char text[kMaxFileName];
            tov::Snprintf(text, sizeof(text), "%s: cannot find create function.", entry.text);
            // Not yet a failure, as the class may be used only by objects that can be skipped. A
            // load that succeeds can therefore still carry this error.
            SetError(kErrorNoCreateFunction, text);
        }
    }
    for (uint32_t i = 0; i < m_objectCount; ++i) {
        uint16_t index = 0;
        Read(index);
        if (m_damaged) return false;
        // Stored as read, with the skippable bit still in it.
        m_objectClasses.push_back(index);
        bool skippable = false;
        if (m_fileVersion >= kVersionSizes && (index & kSkippableBit) != 0) {
            index &= ~kSkippableBit;
            skippable = true;
        }
        if (index >= classCount) {
            MarkDamaged("a class index is past the class table");
            return false;
        }
        const ClassEntry& entry = entries[index];
        if (entry.create == nullptr) {
            // The entry stays null; the object pass steps over the record and links to it resolve
            // to null.
            if (skippable) continue;
            return false;
        }
        const char* arguments[kMaxClassArguments];
        const char* next = entry.text + entry.argumentStart;
        for (uint32_t a = 0; a < entry.argumentCount; ++a) {
            // Points into the entry's text, which is gone when this function returns. A create
            // function that needs an argument later has to copy it.
            arguments[a] = next;
            next += std::strlen(next) + 1;
        }
        KyObject* object = entry.argumentCount > 0 ? entry.create(arguments, entry.argumentCount)
                                                   : entry.create(nullptr, 0);
        if (object == nullptr) {
            // Refused by its create function (arguments out of range): the
            // object pass steps over its stored size and links to it resolve
            // to null. Files without sizes cannot step over it.
            if (m_fileVersion < kVersionSizes) {
                MarkDamaged("an object cannot be created");
                return false;
            }
            TOV_LOG(tov::kLogErr2,
                    "KYF object %u of class %s cannot be created and is left out of %s", i,
                    entry.text, m_fileName[0] != '\0' ? m_fileName : "memory");
            continue;
        }
        m_objects[i].object = object;
        m_objects[i].linkObject = object;
    }
    return true;
}

// Damage shows in m_damaged, not in the answer, which is true in both cases.
bool KyStream::LoadObjectSizeTable() {
    if (uint64_t{m_objectCount} * 4 > BytesLeft()) {
        MarkDamaged("the size table is larger than the file");
        return true;
    }
    m_objectSizes.resize(m_objectCount);
    ReadComponents(m_objectSizes.data(), m_objectCount * 4, 4);
    return true;
}

bool KyStream::LoadFixedStringTable() {
    uint32_t count = 0;
    Read(count);
    // One buffer of the declared longest length serves for all strings. The length is bounded by
    // the bytes left, so the allocation is too.
    const uint32_t longest = ReadCount(1);
    if (count > kMaxStrings || uint64_t{count} * 4 > BytesLeft()) {
        MarkDamaged("the string count is out of range");
        return false;
    }
    char* buffer = static_cast<char*>(tov::Malloc(size_t{longest} + 1));
    if (buffer == nullptr) {
        MarkDamaged("the string buffer cannot be had");
        return false;
    }
    // All slots exist from the start. Empty texts leave theirs as it is, so the indices in the
    // records still match.
    m_strings.resize(count);
    for (uint32_t i = 0; i < count && !m_damaged; ++i) {
        uint32_t length = 0;
        Read(length);
        if (length > longest) {
            MarkDamaged("a string is longer than the declared longest");
            break;
        }
        ReadBytes(buffer, length);
        buffer[length] = '\0';
        // A text that ends at its first byte is written back as no text.
        if (buffer[0] != '\0') m_strings[i] = KyFixedString(buffer);
    }
    tov::Free(buffer);
    return !m_damaged;
}

bool KyStream::LoadGroups() {
    const uint32_t count = ReadCount(4);
    if (m_damaged) return false;
    // Slot 0 is the null group, so the groups of the file are numbered from 1: a count of 2 gives
    // a table of 3.
    m_groups.assign(1, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        Read(size);
        // The arrays a group holds are read from the file after it.
        if (size > m_dataEnd) {
            MarkDamaged("a group is larger than the file");
            return false;
        }
        KyPointer<KyAllocationGroup> group = new (std::nothrow) KyAllocationGroup(size);
        if (!group || !group->IsValid()) {
            MarkDamaged("a group cannot be had");
            return false;
        }
        m_groups.push_back(group);
    }
    return !m_damaged;
}

void KyStream::LoadTopLevelObjects() {
    const uint32_t count = ReadCount(4);
    m_topObjects.clear();
    m_topObjects.reserve(count);
    for (uint32_t i = 0; i < count && !m_damaged; ++i) {
        uint32_t linkID = kNullLinkID;
        Read(linkID);
        if (!CheckLinkID(linkID)) break;
        // The id is below the object count here, and m_objects has that size. Null ids are kept as
        // null entries, so the positions match those that were saved.
        m_topObjects.push_back(linkID == kNullLinkID ? nullptr : m_objects[linkID].object.Get());
    }
}

// =====================================================================
// [SECTION] Saving
// =====================================================================

bool KyStream::Save(tov::File* file) {
    if (file == nullptr || !file->IsGood()) return false;
    m_output = file;
    m_writeFailed = false;
    bool saved = SaveStream();
    // Data may still sit in the file's buffer, so a write error can first show here.
    if (!file->Flush()) saved = false;
    m_output = nullptr;
    return saved;
}

bool KyStream::Save(char*& buffer, uint32_t& size) {
    buffer = nullptr;
    size = 0;
    KyMemStream memory;
    // The capacity is 0 if the memory stream could not get its first buffer.
    if (memory.GetCapacity() == 0 || !Save(&memory)) return false;
    size = memory.GetSize();
    // Ownership passes to the caller, who frees it with tov::Free. On the failure path above the
    // stream still owns the buffer and frees it, and the caller sees null.
    buffer = memory.GetBuffer();
    return true;
}

bool KyStream::Save(const char* fileName) {
    if (fileName == nullptr) return false;
    // The name is the stream's last one, as a load by name records it.
    tov::Snprintf(m_fileName, sizeof(m_fileName), "%s", fileName);
    tov::FilePath::Standardize(m_fileName);
    m_searchPath.SetReferencePath(m_fileName);
    tov::File* file = tov::File::GetFile(m_fileName, tov::kFileWriteBinary, kFileBufferSize, false);
    if (file == nullptr || !file->IsGood()) {
        delete file;
        return false;
    }
    const bool saved = Save(file);
    delete file;
    return saved;
}

void KyStream::RegisterObjects() {
    for (const KyPointer<KyObject>& object : m_topObjects)
        if (object) object->RegisterForSave(*this);
}

bool KyStream::SaveStream() {
    FreeSaveData();
    // FreeSaveData empties the string index but not this list. New indices are taken from its
    // size, so both have to start empty together.
    m_strings.clear();
    RegisterObjects();
    // Tested before the header, so nothing has been written when the save is refused here.
    if (m_saveObjects.size() > 0xFFFFFFFE || m_strings.size() > kMaxStrings) m_writeFailed = true;
    if (m_writeFailed) {
        FreeSaveData();
        return false;
    }
    m_objectSizes.assign(m_saveObjects.size(), 0);
    SaveHeader();
    SaveDataBlocks();
    SaveRTTI();
    // A record's size is known only after SaveBinary, yet the table stands before the records: its
    // place is filled with zeros now and written over at the end.
    const int32_t sizeTable = ReserveObjectSizeTable();
    SaveFixedStringTable();
    // Has to come before the records, whose writers can then find a group's number with
    // GetGroupIndex.
    BuildAndSaveGroups();
    for (size_t i = 0; i < m_saveObjects.size(); ++i) {
        const int32_t start = m_output->Tell();
        m_saveObjects[i]->SaveBinary(*this);
        m_objectSizes[i] = static_cast<uint32_t>(m_output->Tell() - start);
    }
    SaveTopLevelObjects();
    // Seeks back to the table and leaves the position behind it, so it has to be the last write.
    if (!SaveObjectSizeTable(sizeTable)) m_writeFailed = true;
    FreeSaveData();
    return !m_writeFailed;
}

void KyStream::FreeSaveData() {
    m_saveMap.RemoveAll();
    m_stringIndices.RemoveAll();
    m_saveObjects.clear();
}

void KyStream::SaveHeader() {
    m_output->SetSwapBytes(kHostByteOrder != kLittleEndian);
    // The size of the array includes the terminator, which is not written.
    if (m_output->WriteChars(kHeaderLine) != sizeof(kHeaderLine) - 1) m_writeFailed = true;
    Write(kCurrentVersion);
    Write(kHostByteOrder);
    Write(uint32_t{0});
    Write(static_cast<uint32_t>(m_saveObjects.size()));
    // The rest is written in the host's order, which the byte above tells the loader.
    m_output->SetSwapBytes(false);
}

void KyStream::SaveDataBlocks() {
    uint64_t length = 0;
    // The 8 bytes are the tag and the size in front of the data, as LoadDataBlocks counts them.
    for (const KyPointer<KyStreamDataBlock>& block : m_dataBlocks) length += 8 + block->GetSize();
    if (length > 0xFFFFFFFF) m_writeFailed = true;
    Write(static_cast<uint32_t>(length));
    for (const KyPointer<KyStreamDataBlock>& block : m_dataBlocks) {
        Write(block->GetTag());
        Write(block->GetSize());
        WriteBytes(block->GetData(), block->GetSize());
    }
}

void KyStream::SaveRTTI() {
    // Class names are few: a linear search over the names seen so far.
    std::vector<tov::utf8storage> names;
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> indices(m_saveObjects.size());
    char name[kMaxClassEntry + 1];
    for (size_t i = 0; i < m_saveObjects.size(); ++i) {
        m_saveObjects[i]->GetStreamClassName(name, sizeof(name));
        size_t index = 0;
        while (index < names.size() && names[index] != name) ++index;
        // Classes are numbered by first appearance. The name may carry arguments, so objects of
        // one class with different arguments get separate entries.
        if (index == names.size()) names.emplace_back(name);
        indices[i] = static_cast<uint16_t>(index);
        if (m_saveObjects[i]->CanSkipInStream()) indices[i] |= kSkippableBit;
    }
    // An index has 15 bits beside the skippable bit, so 32768 names or more cannot be told apart
    // and the save fails.
    if (names.size() >= kSkippableBit) m_writeFailed = true;
    Write(static_cast<uint16_t>(names.size()));
    for (const tov::utf8storage& entry : names) {
        Write(static_cast<uint32_t>(entry.size()));
        WriteBytes(entry.c_str(), static_cast<uint32_t>(entry.size()));
    }
    for (uint16_t index : indices) Write(index);
}

int32_t KyStream::ReserveObjectSizeTable() {
    const int32_t position = m_output->Tell();
    for (size_t i = 0; i < m_saveObjects.size(); ++i) Write(uint32_t{0});
    return position;
}

bool KyStream::SaveObjectSizeTable(int32_t position) {
    // The distance is negative: from position 5000 back to a table at 200 it is -4800.
    if (!m_output->SeekRelative(position - m_output->Tell())) return false;
    for (uint32_t size : m_objectSizes) Write(size);
    return true;
}

void KyStream::SaveFixedStringTable() {
    uint32_t longest = 0;
    for (const KyFixedString& string : m_strings) {
        // The loader sizes its buffer by this value and treats a longer string as damage.
        if (string.Exists() && string.GetLength() > longest) longest = string.GetLength();
    }
    Write(static_cast<uint32_t>(m_strings.size()));
    Write(longest);
    for (const KyFixedString& string : m_strings) {
        const uint32_t length = string.Exists() ? string.GetLength() : 0;
        Write(length);
        WriteBytes(string.GetText(), length);
    }
}

void KyStream::BuildAndSaveGroups() {
    m_groups.assign(1, nullptr);
    for (KyObject* object : m_saveObjects) {
        KyAllocationGroup* group = object->GetAllocationGroup();
        if (group == nullptr || GetGroupIndex(group) != 0) continue;
        // The old size is cleared while the groups are gathered and summed in the loop below. In a
        // single loop, clearing would have to be kept apart from adding. Two objects of 100 and 50
        // bytes in one group give 150.
        group->SetSize(0);
        m_groups.push_back(group);
    }
    for (KyObject* object : m_saveObjects) {
        KyAllocationGroup* group = object->GetAllocationGroup();
        if (group != nullptr) group->SetSize(group->GetSize() + object->GetGroupAllocationSize());
    }
    // The null group in slot 0 is left out, and the loader puts it back.
    Write(static_cast<uint32_t>(m_groups.size() - 1));
    for (size_t i = 1; i < m_groups.size(); ++i) Write(m_groups[i]->GetSize());
}

void KyStream::SaveTopLevelObjects() {
    Write(static_cast<uint32_t>(m_topObjects.size()));
    // Null entries are written as null ids, so the list keeps its length and order.
    for (const KyPointer<KyObject>& object : m_topObjects) SaveLinkID(object);
}
