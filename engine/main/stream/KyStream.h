// KyStream: reads and writes scene-graph files (.kyf). The stream supplies
// the container around the objects' own records: a text line and a binary
// header, a class table, a table of record sizes, a string table, allocation
// groups, the records, and the list of top-level objects. It turns object
// references into link ids and back, creates objects by class name through
// the process-wide loader registry, and runs the post-load functions other
// modules register.
//
// Reading a file (every class follows this protocol):
//   LoadBinary     each object reads its record; a reference is read with
//                  ReadLinkID (recorded), a counted list with ReadLinkIDList.
//   ResolveLinks   each object takes its links back in the same order:
//                  GetLinkIDCount for a list, ResolveLinkID for each id.
//   FinishLinks    after every object is linked; reads nothing.
// Writing: RegisterForSave on each top-level object (an object registers
// itself, its fixed strings and everything it will link to), then SaveBinary
// on every registered object in registration order.
//
// Everything read from a file is outside input: every count and length is
// checked against the bytes left (of the record, when the file stores record
// sizes) before it sizes anything. A file that breaks a rule fails with error
// 6 "Damaged KYF file."; the objects it created are released.
//
// One thread uses a stream at a time. The loader registry and the post-load
// list are filled and emptied by module start-up and shutdown, outside loads.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/stream/KyStreamParts.h"
#include "tov/Files/File.h"
#include "tov/Strings/InternedString.h"
#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

class KyStream;

// Called after every successful object pass with the top-level objects.
using KyStreamPostProcessFunction = void (*)(KyStream& stream,
                                             std::vector<KyPointer<KyObject>>& topObjects);
// The single callback after the post-process functions, with the same
// top-level objects (it may release some of them).
using KyStreamPostLoadCallback = void (*)(KyStream& stream,
                                          std::vector<KyPointer<KyObject>>& topObjects);
// The scene library's own last step, after the post-load callback, with the
// same top-level objects and the loaded objects still in the table: it sees
// what every module's conversion left.
using KyStreamLoadEndFunction = void (*)(KyStream& stream,
                                         std::vector<KyPointer<KyObject>>& topObjects);

class KyStream {
public:
    enum ErrorCode : uint32_t {
        kErrorNone = 0,
        kErrorCannotOpen = 1,
        kErrorNotKyf = 2,
        kErrorTooOld = 3,
        kErrorUnknownVersion = 4,
        kErrorNoCreateFunction = 5,
        kErrorDamaged = 6,
    };

    static constexpr uint32_t kNullLinkID = 0xFFFFFFFF;
    // Versions a.b.c.d, one byte each from the most significant.
    static constexpr uint32_t kCurrentVersion = 0x1E010003;  // 30.1.0.3, written
    static constexpr uint32_t kOldestVersion = 0x0A010072;   // 10.1.0.114
    static constexpr uint32_t kMaxUserVersion = 0;
    // A class entry's longest text, and its most creation arguments.
    static constexpr uint32_t kMaxClassEntry = 255;
    static constexpr uint32_t kMaxClassArguments = 128;
    // The string table counts its strings with 16 bits.
    static constexpr uint32_t kMaxStrings = 0xFFFF;
    // Files below this size are read whole before parsing (LoadBuffered).
    static constexpr uint32_t kBufferedLoadLimit = 0x800000;
    static constexpr uint32_t kFileBufferSize = 32768;
    static constexpr uint32_t kMaxFileName = 260;

    KyStream();
    virtual ~KyStream();
    KyStream(const KyStream&) = delete;
    KyStream& operator=(const KyStream&) = delete;

    // ---- Loading and saving. Each answers whether it succeeded; the error
    // code and text tell why not. A load replaces the previous results.
    virtual bool Load(tov::File* file);
    virtual bool Load(const void* buffer, uint32_t size);
    virtual bool Load(const char* fileName);
    virtual bool LoadBuffered(const char* fileName);
    // Saves the top-level objects. False when any write, seek or flush failed.
    virtual bool Save(tov::File* file);
    // Into a new buffer of tov::Malloc that the caller frees with tov::Free.
    virtual bool Save(char*& buffer, uint32_t& size);
    virtual bool Save(const char* fileName);
    // The header and the data blocks alone (the blocks are kept).
    virtual bool LoadHeaderOnly(tov::File* file);
    virtual bool LoadHeaderOnly(const void* buffer, uint32_t size);
    virtual bool LoadHeaderOnly(const char* fileName);

    // ---- Top-level objects: inserted before a save, read by a load.
    void InsertObject(KyObject* object);
    void RemoveAllObjects();
    uint32_t GetObjectCount() const { return static_cast<uint32_t>(m_topObjects.size()); }
    // Null past the end, and for a null entry of the file.
    KyObject* GetObjectAt(uint32_t index) const;

    uint32_t GetLastError() const { return m_errorCode; }
    const char* GetLastErrorMessage() const { return m_errorText; }
    void ResetLastError();
    uint32_t GetFileVersion() const { return m_fileVersion; }
    uint32_t GetUserVersion() const { return m_userVersion; }
    const char* GetFileName() const { return m_fileName; }

    // ---- Data blocks: tagged byte blocks before the class table.
    uint32_t GetDataBlockCount() const { return static_cast<uint32_t>(m_dataBlocks.size()); }
    KyStreamDataBlock* GetDataBlockAt(uint32_t index) const;
    void AddDataBlock(KyStreamDataBlock* block);
    // Whether a full load keeps the blocks (off by default).
    void SetKeepDataBlocks(bool keep) { m_keepDataBlocks = keep; }

    // ---- What the last load read, for tools that list a file.
    // Keeps every loaded object (not only the top-level ones) until the next
    // load, with its class and record size.
    void SetKeepObjectTable(bool keep) { m_keepObjectTable = keep; }
    uint32_t GetClassCount() const { return static_cast<uint32_t>(m_classNames.size()); }
    // The class entry's name (without its arguments).
    const char* GetClassNameAt(uint32_t index) const {
        return index < m_classNames.size() ? m_classNames[index].c_str() : nullptr;
    }
    uint32_t GetLoadedObjectCount() const { return static_cast<uint32_t>(m_objectClasses.size()); }
    // The class index of an object (bit 15: skippable).
    uint16_t GetLoadedObjectClass(uint32_t index) const {
        return index < m_objectClasses.size() ? m_objectClasses[index] : 0;
    }
    // 0 for files that store no sizes.
    uint32_t GetLoadedObjectSize(uint32_t index) const {
        return index < m_objectSizes.size() ? m_objectSizes[index] : 0;
    }
    // Null unless the object table was kept, and for skipped objects.
    KyObject* GetLoadedObject(uint32_t index) const {
        return index < m_objects.size() ? m_objects[index].object.Get() : nullptr;
    }
    uint32_t GetStringCount() const { return static_cast<uint32_t>(m_strings.size()); }
    const KyFixedString& GetStringAt(uint32_t index) const { return m_strings[index]; }
    // Groups 1 to count (entry 0 is no group).
    uint32_t GetGroupCount() const { return m_groups.empty() ? 0 : static_cast<uint32_t>(m_groups.size() - 1); }
    uint8_t GetFileByteOrder() const { return m_fileByteOrder; }

    // ---- The texture table consulted before a texture file is loaded.
    void SetTextureTable(KyTextureTable* table);
    KyTextureTable* GetTextureTable() const { return m_textureTable; }
    KyPointer<KyObject> GetTexture(const char* fileName, KyObject* skip) const;
    void SetTexture(const char* fileName, KyObject* texture);
    KySearchPath& GetSearchPath() { return m_searchPath; }

    // ---- For classes while they load (LoadBinary).
    // Plain fields in the file's byte order. A read past the bytes left marks
    // the file damaged and gives zeros.
    void Read(uint8_t& value) { ReadComponents(&value, 1, 1); }
    void Read(int8_t& value) { ReadComponents(&value, 1, 1); }
    void Read(bool& value);  // any non-zero byte is true
    void Read(uint16_t& value) { ReadComponents(&value, 2, 2); }
    void Read(int16_t& value) { ReadComponents(&value, 2, 2); }
    void Read(uint32_t& value) { ReadComponents(&value, 4, 4); }
    void Read(int32_t& value) { ReadComponents(&value, 4, 4); }
    // A float from the file: NaN becomes 0 and an infinity the largest float
    // of its sign, so that no update or merge ever meets them.
    void Read(float& value);
    void ReadFloats(float* values, uint32_t count);
    // The same rule on floats already in memory (records read whole, whose
    // float fields lie between other fields).
    static void SanitizeFloats(float* values, uint32_t count);
    // True when some 32-bit word of the bytes has all of a float's exponent
    // bits set, as a NaN or an infinity has: a quick scan over whole
    // records, after which only records that may hold one are fixed.
    static bool MayHoldSpecialFloats(const void* bytes, uint32_t words);
    void ReadInts(int32_t* values, uint32_t count);
    void ReadBytes(void* bytes, uint32_t count) { ReadComponents(bytes, count, 1); }
    // Records whose components (sizes repeating over the bytes) are each
    // swapped when the file's byte order differs.
    void ReadRecords(void* buffer, uint32_t count, const uint32_t* componentSizes, uint32_t componentCount) {
        ReadComponentList(buffer, count, componentSizes, componentCount);
    }
    // A u32 count of elements of `elementSize` bytes each: a count whose
    // elements cannot fit the bytes left marks the file damaged and gives 0.
    uint32_t ReadCount(uint32_t elementSize);
    // Skips bytes of the record.
    void Skip(uint32_t count);
    // Bytes left to read in the current record (or file): the bound of any
    // size a record claims.
    uint32_t BytesLeft() const;

    void LoadFixedString(KyFixedString& string);
    // Files before 20.1.0.1: a u32 length and the bytes.
    void LoadCStringToFixedString(KyFixedString& string);
    // A u32 length and the bytes into a new tov::Malloc text (null for 0).
    char* LoadCString();

    void ReadLinkID();
    uint32_t ReadAndReturnLinkID();
    // A u32 count, recorded, then that many link ids.
    void ReadLinkIDList();
    // Records a count the class read itself (then ReadLinkID per entry).
    void SetLinkIDCount(uint32_t count);
    // A link id resolved at once against the objects created so far.
    KyObject* ReadLinkedObject();
    KyObject* GetObjectFromLinkID(uint32_t linkID) const;
    // Link entry of the object being loaded: links resolve to `object`, and
    // ResolveLinks goes to it as well when `alsoLink`.
    void ReplaceCurrentObject(KyObject* object, bool alsoLink);
    void ClearObjectAt(uint32_t linkID);

    // ---- For classes while they link (ResolveLinks).
    uint32_t GetLinkIDCount();
    KyObject* ResolveLinkID();

    // ---- For classes while they register and save.
    bool AddSaveObject(KyObject* object);
    bool RegisterFixedString(const KyFixedString& string);
    uint32_t GetLinkIDFromObject(const KyObject* object) const;
    void SaveLinkID(const KyObject* object);
    void Write(uint8_t value) { WriteComponents(&value, 1, 1); }
    void Write(int8_t value) { WriteComponents(&value, 1, 1); }
    void Write(bool value) { Write(static_cast<uint8_t>(value ? 1 : 0)); }
    void Write(uint16_t value) { WriteComponents(&value, 2, 2); }
    void Write(int16_t value) { WriteComponents(&value, 2, 2); }
    void Write(uint32_t value) { WriteComponents(&value, 4, 4); }
    void Write(int32_t value) { WriteComponents(&value, 4, 4); }
    void Write(float value) { WriteComponents(&value, 4, 4); }
    void WriteFloats(const float* values, uint32_t count) { WriteComponents(values, count * 4, 4); }
    void WriteInts(const int32_t* values, uint32_t count) { WriteComponents(values, count * 4, 4); }
    void WriteBytes(const void* bytes, uint32_t count) { WriteComponents(bytes, count, 1); }
    void WriteRecords(const void* buffer, uint32_t count, const uint32_t* componentSizes, uint32_t componentCount);
    void SaveFixedString(const KyFixedString& string);
    void SaveCString(const char* text);

    // ---- Allocation groups of the file (entry 0 is no group).
    KyAllocationGroup* GetGroupAt(uint32_t index) const;
    uint32_t GetGroupIndex(const KyAllocationGroup* group) const;

    // ---- The replacement map of a load: each older object that a post-load
    // conversion put a new object in place of, with that object. The map
    // holds both until the load ends, so plain pointers that other older
    // objects keep to a replaced one stay valid for the conversions after
    // it, which take the replacement through Replacement.
    void AddReplacement(KyObject* old, KyObject* replacement);
    // The replacement of `object`, or `object` itself when it has none.
    KyObject* Replacement(KyObject* object) const;
    uint32_t GetReplacementCount() const { return static_cast<uint32_t>(m_replacements.size()); }

    // Marks the file damaged (error 6), logging what and where.
    void MarkDamaged(const char* what);
    bool IsDamaged() const { return m_damaged; }

    // ---- Process-wide registries (main thread, module start-up and shutdown).
    static bool StaticInit();
    static void StaticShutdown();
    // The name is kept by pointer: it must outlive the registration. A name
    // registered again takes the new function.
    static uint32_t RegisterLoader(const char* className, KyObjectCreateFunction function);
    static bool UnregisterLoader(const char* className);
    static KyObjectCreateFunction GetLoader(const char* className);
    // Asks the loader of the object's class to rebuild it in place: a
    // default object on the same storage, with the reference count it had.
    // The object, or null when no loader is registered under its class name
    // or the loader makes only new objects (the object is then unchanged).
    static KyObject* RebuildInPlace(KyObject* object);
    static uint32_t RegisterPostProcessFunction(KyStreamPostProcessFunction function);
    static uint32_t UnregisterPostProcessFunction(KyStreamPostProcessFunction function);
    static void SetPostLoadCallback(KyStreamPostLoadCallback callback);
    // Set by the scene library's start-up (main thread, outside loads);
    // cleared by StaticInit and StaticShutdown.
    static void SetLoadEndFunction(KyStreamLoadEndFunction function);
    // "30.1.0.3" → 0x1E010003; the text is cut to 15 characters.
    static uint32_t GetVersionFromString(const char* text);
    // The one stream lock: held while a stream releases the objects of a
    // load, while it replaces its texture table, and while textures make
    // their renderer data at link time.
    static tov::CriticalSection& GetStreamLock();

protected:
    virtual bool LoadHeader();
    virtual void SaveHeader();
    virtual bool LoadStream();
    virtual bool LoadStreamHeader();
    virtual bool SaveStream();
    virtual void RegisterObjects();
    virtual void LoadTopLevelObjects();
    virtual void SaveTopLevelObjects();
    virtual int32_t ReserveObjectSizeTable();
    virtual bool SaveObjectSizeTable(int32_t position);
    virtual bool LoadObjectSizeTable();
    virtual bool LoadClassTable();

private:
    struct ObjectEntry {
        KyPointer<KyObject> object;  // what link ids resolve to
        KyPointer<KyObject> linkObject;  // what receives ResolveLinks
    };

    void ReadComponents(void* buffer, uint32_t count, uint32_t componentSize) {
        // Memory in the host's byte order, as nearly every load reads: a copy
        // here, without a call for each of the hundreds of thousands of fields
        // of a scene. The rest, and every fault, takes the general path.
        if (m_memoryInput != nullptr && !m_damaged && !m_memoryInput->IsSwappingBytes() &&
            m_memoryInput->ReadWithin(buffer, count, m_recordEnd))
            return;
        ReadComponentList(buffer, count, &componentSize, 1);
    }
    void ReadComponentList(void* buffer, uint32_t count, const uint32_t* componentSizes, uint32_t componentCount);
    void WriteComponents(const void* buffer, uint32_t count, uint32_t componentSize);
    bool SeekForward(uint32_t count);
    bool LoadDataBlocks(bool keep);
    bool LoadFixedStringTable();
    bool LoadGroups();
    void SaveDataBlocks();
    void SaveRTTI();
    void SaveFixedStringTable();
    void BuildAndSaveGroups();
    void ResetLoadData();
    void FreeLoadData();
    void FreeSaveData();
    bool FailDamaged();
    void SetError(uint32_t code, const char* text);
    bool CheckLinkID(uint32_t linkID);
    bool OpenAndLoad(const char* fileName, bool buffered, bool headerOnly);
    bool LoadFrom(tov::File* file, bool headerOnly);

    // Input and output: set only during a load or a save.
    tov::File* m_input = nullptr;
    KyMemStream* m_memoryInput = nullptr;  // m_input where it is memory
    tov::File* m_output = nullptr;
    bool m_writeFailed = false;

    // Load state.
    std::vector<ObjectEntry, tov::StdAllocator<ObjectEntry>> m_objects;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_objectSizes;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_linkIDs;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_linkCounts;
    size_t m_linkIDCursor = 0;
    size_t m_linkCountCursor = 0;
    uint32_t m_objectCount = 0;    // N of the header
    uint32_t m_loadedCount = 0;    // objects whose record was read so far
    uint32_t m_currentObject = 0;  // index of the object being loaded
    // The end of the input data and of the current record.
    uint32_t m_dataEnd = 0;
    uint32_t m_recordEnd = 0;
    bool m_damaged = false;

    // The replacement map: old → index into m_replacements.
    KyTHashMap<const KyObject*, uint32_t> m_replacementIndex{1021};
    std::vector<std::pair<KyPointer<KyObject>, KyPointer<KyObject>>> m_replacements;

    // Save state: interned text → string-table index, object → link id.
    KyTHashMap<const char*, uint32_t> m_stringIndices{4099};
    KyTHashMap<const KyObject*, uint32_t> m_saveMap{4099};
    std::vector<KyObject*, tov::StdAllocator<KyObject*>> m_saveObjects;

    // Results that stay until the next load.
    std::vector<KyPointer<KyObject>> m_topObjects;
    std::vector<KyFixedString, tov::StdAllocator<KyFixedString>> m_strings;
    std::vector<KyPointer<KyAllocationGroup>> m_groups;
    std::vector<KyPointer<KyStreamDataBlock>> m_dataBlocks;
    bool m_keepDataBlocks = false;
    bool m_keepObjectTable = false;
    std::vector<tov::utf8storage> m_classNames;
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_objectClasses;

    char m_fileName[kMaxFileName] = {};
    uint32_t m_fileVersion = kCurrentVersion;
    uint32_t m_userVersion = 0;
    uint8_t m_hostByteOrder = 1;
    uint8_t m_fileByteOrder = 1;
    KySearchPath m_searchPath;
    KyPointer<KyTextureTable> m_textureTable;
    uint32_t m_errorCode = kErrorNone;
    char m_errorText[kMaxFileName] = {};
};
