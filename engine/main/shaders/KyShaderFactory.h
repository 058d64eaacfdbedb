// KyShaderFactory: the process-wide registry through which materials find
// shaders by name and the renderer's shader system finds its shader
// libraries. This is the abstract factory with its registered-shader cache
// and name mappings; the renderer's shader system derives the one concrete
// factory and fills the operations that create, cache and unload shaders.
//
// Two process-wide registries sit beside it, filled by the shader libraries'
// modules at start-up: the library creators (by name) and the library
// parsers. The scene-graph library's start-up makes them and its shutdown
// removes them. Nothing here locks: registries are filled at start-up, the
// factory is used on the render thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"
#include "tov/Strings/utf8string.h"

class KyRenderer;
class KyShader;
class KyShaderLibrary;
class KyShaderLibraryDesc;

// Reads the shader files of a folder for one kind of library. The shader
// service drives a parser file by file instead: it locates the assets of
// the parser's tags and hands each to ParseFile, whose outputs the library
// named by GetLibraryName loads.
class KyShaderLibraryParser : public KySharedObject {
public:
    // Answers how many shaders it found.
    virtual uint32_t Parse(const char* directory, bool recurse) = 0;
    virtual uint32_t GetTagCount() const { return 0; }
    virtual const char* GetTag(uint32_t) const { return nullptr; }
    // A tag of the library that loads what ParseFile makes.
    virtual const char* GetLibraryName() const { return ""; }
    // The files made from one source file; false when it cannot be parsed.
    virtual bool ParseFile(const char* /*path*/, std::vector<tov::utf8string>& /*outputs*/) { return false; }
};

class KyShaderFactory : public KySharedObject {
public:
    // What RegisterShader keeps per name.
    class ShaderRecord : public KySharedObject {
    public:
        KyFixedString m_kName;
        uint32_t m_uiKind = 0;
        uint32_t m_uiValue = 0;
        void* m_pvPointer = nullptr;  // pointer-sized: it may hold an address
    };

    // Makes a library for a list of folders; true when it made one.
    using LibraryCreateFunction = bool (*)(KyRenderer* renderer, uint32_t directoryCount,
                                           const char* const* directories, bool recurse, KyShaderLibrary*& library);
    using LibraryCreationCallback = bool (*)(const char* name, KyRenderer* renderer, uint32_t directoryCount,
                                             const char* const* directories, bool recurse, KyShaderLibrary*& library);
    using LibraryParserCreateFunction = KyShaderLibraryParser* (*)();
    using LibraryParseCallback = uint32_t (*)(const char* name, const char* directory, bool recurse);
    // Receives a formatted error and its two values; its answer is returned.
    using ErrorCallback = uint32_t (*)(const char* text, uint32_t value1, uint32_t value2);

    // Names longer than this are not mapped.
    static constexpr uint32_t kMaxMappedName = 259;
    static constexpr uint32_t kErrorBufferSize = 2048;

    // Becomes the instance when there is none (another one stays current
    // until this one is made current).
    KyShaderFactory();
    // Releases every registered shader record and stops being the instance.
    ~KyShaderFactory() override;

    // ---- Shaders, filled by the concrete factory.
    virtual KyShader* RetrieveShader(const KyFixedString& name, uint32_t implementation) { return nullptr; }
    virtual KyShader* FindShaderInCache(const KyFixedString& name, uint32_t implementation) { return nullptr; }
    // Offers the shader to each library until one takes it, then drops it
    // from the cache.
    virtual bool UnloadShader(KyShader* shader) { return false; }
    // FindShaderInCache, then UnloadShader; false for an empty name.
    virtual bool UnloadShaderByName(const KyFixedString& name, uint32_t implementation);
    // Stores the target under the lower-cased name.
    virtual void AddNameMapping(const char* name, const char* target);
    virtual void RemoveAllNameMappings() { m_kNameMap.RemoveAll(); }
    virtual void InsertShaderIntoCache(KyShader* shader) {}
    virtual void RemoveShaderFromCache(const KyFixedString& name, uint32_t implementation) {}
    virtual void EmptyShaderCache() {}
    virtual bool IsDefaultImplementation(KyShader* shader) { return false; }
    // Libraries by name, each held once; iteration is per thread.
    virtual void InsertLibrary(KyShaderLibrary* library) {}
    virtual KyShaderLibrary* FindLibrary(const char* name) { return nullptr; }
    virtual void RemoveLibrary(const char* name) {}
    virtual void RemoveAllLibraries() {}
    virtual KyShaderLibrary* GetFirstLibrary() { return nullptr; }
    virtual KyShaderLibrary* GetNextLibrary() { return nullptr; }
    // A library's description of its shaders (the libraries are the
    // renderer's classes); null in the base and for a library without one.
    virtual KyShaderLibraryDesc* GetLibraryDesc(KyShaderLibrary* library) const { return nullptr; }
    // Version tokens of the three program kinds (top 16 bits 0xFFFE vertex,
    // 0xFFFD geometry, 0xFFFF pixel): major in bits 8 to 15, minor in 0 to 7.
    virtual uint32_t GetMajorVertexShaderVersion(uint32_t token) const = 0;
    virtual uint32_t GetMinorVertexShaderVersion(uint32_t token) const = 0;
    virtual uint32_t CreateVertexShaderVersion(uint32_t major, uint32_t minor) const = 0;
    virtual uint32_t GetMajorGeometryShaderVersion(uint32_t token) const = 0;
    virtual uint32_t GetMinorGeometryShaderVersion(uint32_t token) const = 0;
    virtual uint32_t CreateGeometryShaderVersion(uint32_t major, uint32_t minor) const = 0;
    virtual uint32_t GetMajorPixelShaderVersion(uint32_t token) const = 0;
    virtual uint32_t GetMinorPixelShaderVersion(uint32_t token) const = 0;
    virtual uint32_t CreatePixelShaderVersion(uint32_t major, uint32_t minor) const = 0;
    // "DX9" for the Direct3D 9 system.
    virtual const char* GetPlatformName() const = 0;
    virtual LibraryCreationCallback GetDefaultLibraryCreationCallback() const { return &CreateLibraryByName; }
    virtual LibraryParseCallback GetDefaultLibraryParseCallback() const { return &ParseLibraryByName; }
    virtual uint32_t ReservedQuery() const { return 0; }
    // The callbacks this factory uses: its defaults until others are set
    // (a factory made current takes over those that differ from them).
    LibraryCreationCallback GetLibraryCreationCallback() const { return m_pfnLibraryCreation; }
    void SetLibraryCreationCallback(LibraryCreationCallback callback) { m_pfnLibraryCreation = callback; }
    LibraryParseCallback GetLibraryParseCallback() const { return m_pfnLibraryParse; }
    void SetLibraryParseCallback(LibraryParseCallback callback) { m_pfnLibraryParse = callback; }
    ErrorCallback GetErrorCallback() const { return m_pfnError; }
    // The shader-program folders.
    virtual const char* GetFirstProgramDirectory() = 0;
    virtual const char* GetNextProgramDirectory() = 0;
    virtual void AddProgramDirectory(const char* directory) = 0;
    virtual void RemoveProgramDirectory(const char* directory) = 0;
    virtual void RemoveAllProgramDirectories() = 0;

    // ---- Static operations; without a factory they do nothing and answer
    // false, null or 0.
    static KyShaderFactory* GetInstance();
    // A name registered before: true (one more reference) when the kind is
    // the same, else false. A new name: a record referenced once.
    static bool RegisterShader(const KyFixedString& name, uint32_t kind, uint32_t value, void* pointer);
    static ShaderRecord* FindShader(const KyFixedString& name);
    // Drops one reference; the last one also drops the name. False for a
    // name not registered.
    static bool ReleaseShader(const KyFixedString& name);
    static bool GetShaderInfo(const KyFixedString& name, uint32_t& value, void*& pointer);
    static bool SetShaderInfo(const KyFixedString& name, uint32_t value, void* pointer);
    static void SetErrorCallback(ErrorCallback callback);
    // Formats into 2048 characters and hands the text to the error
    // callback; 0 without one.
    static uint32_t ReportError(uint32_t value1, uint32_t value2, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static bool FindNameMapping(const char* name, KyFixedString& target);
    // A located program file under its lower-cased file name; false without
    // a factory or for a name longer than kMaxMappedName.
    static bool RegisterProgramFile(const char* fileName, const char* path);
    static bool FindProgramFile(const char* fileName, KyFixedString& path);
    static void EmptyInstanceShaderCache();
    static void RemoveAllInstanceLibraries();

    // ---- The library-creator registry (start-up and shutdown).
    // The name is kept by pointer. An entry of that name takes the new
    // function; else the first free entry; else a new one.
    static void RegisterLibraryCreator(const char* name, LibraryCreateFunction function);
    // The last entry moves into the removed one's place.
    static void UnregisterLibraryCreator(LibraryCreateFunction function);
    static uint32_t GetLibraryCreatorCount();
    static LibraryCreateFunction GetLibraryCreator(uint32_t index);
    static const char* GetLibraryCreatorName(uint32_t index);
    // The function registered under exactly this name; false when none.
    static bool CreateLibraryByName(const char* name, KyRenderer* renderer, uint32_t directoryCount,
                                    const char* const* directories, bool recurse, KyShaderLibrary*& library);
    static void RegisterLibraryParser(const char* name, LibraryParserCreateFunction function);
    // The last entry moves into the removed one's place.
    static void UnregisterLibraryParser(LibraryParserCreateFunction function);
    static uint32_t GetLibraryParserCount();
    static LibraryParserCreateFunction GetLibraryParserCreator(uint32_t index);
    // Makes the parser registered under exactly this name and lets it parse;
    // 0 when none is.
    static uint32_t ParseLibraryByName(const char* name, const char* directory, bool recurse);

    static void CreateRegistries();
    static void DestroyRegistries();

protected:
    // The factory the static operations use from now on (null: none).
    static void SetInstance(KyShaderFactory* factory);
    void SetOwnErrorCallback(ErrorCallback callback) { m_pfnError = callback; }

private:
    static bool LowerCase(const char* name, char (&out)[kMaxMappedName + 1]);

    KyTHashMap<KyFixedString, ShaderRecord*, KyHandleHashTraits> m_kShaderCache{37};
    KyTHashMap<KyFixedString, KyFixedString, KyHandleHashTraits> m_kNameMap{37};
    KyTHashMap<KyFixedString, KyFixedString, KyHandleHashTraits> m_kProgramFiles{37};
    ErrorCallback m_pfnError = nullptr;
    LibraryCreationCallback m_pfnLibraryCreation = &CreateLibraryByName;
    LibraryParseCallback m_pfnLibraryParse = &ParseLibraryByName;
};
