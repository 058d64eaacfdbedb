// The enumeration manager: finds enumerations by name, loading each from its
// definition file ("<directory>\<name>.enum") on first use. The game creates
// none; the logger and a script built-in use one when it exists.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tov/Enums/Enum.h"
#include "tov/Log/LogModuleEnum.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class ServiceManager;

// One attribute of a definition file's header element.
struct EnumHeaderAttribute {
    utf8string name;
    utf8string value;
};
using EnumHeaderAttributes = std::vector<EnumHeaderAttribute, StdAllocator<EnumHeaderAttribute>>;

// Hears of each definition file's header and of each finished enumeration;
// an answer of false counts one error of the file.
class IEnumSink {
public:
    virtual ~IEnumSink() = default;
    virtual bool OnEnumHeader(const utf8string& fileName,
                              const EnumHeaderAttributes& attributes) = 0;
    virtual bool OnEnumFinished(EnumBase* enumeration) = 0;
};

// Main thread only.
class EnumManager : public ISystemService, public ILogEnumSource {
    TOV_DECLARE_CLASS(EnumManager, 0x07000009)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit EnumManager(const utf8string& directory);
    ~EnumManager() override;
    EnumManager(const EnumManager&) = delete;
    EnumManager& operator=(const EnumManager&) = delete;

    const char* GetDisplayName() const override { return "EnumManager"; }

    // The loaded enumeration, else the one its file defines; null when
    // neither exists.
    EnumBase* FindEnum(const utf8string& name);
    ILogModuleEnum* FindEnum(const char* name) override;
    // Reads the enumeration's definition file; answers the file's error count
    // (0 also when the file does not open).
    int32_t LoadEnum(const utf8string& name);
    utf8string GetEnumFilePath(const utf8string& name) const;
    // False, keeping the earlier one, when the name is taken.
    bool AddEnum(EnumBase* enumeration);

    const utf8string& GetDirectory() const { return m_directory; }
    void SetSink(IEnumSink* sink) { m_sink = sink; }
    IEnumSink* GetSink() const { return m_sink; }
    size_t GetEnumCount() const { return m_enums.size(); }

    // The script built-in: the value of an item of a tov::UInt32 enumeration;
    // 0 when there is no manager, no such enumeration or item, or another
    // storage type.
    static uint32_t LookupUInt32Value(ServiceManager* manager, const char* enumName,
                                      const char* itemName);

private:
    using EnumMap = std::map<utf8string, EnumPtr, std::less<utf8string>,
                             StdAllocator<std::pair<const utf8string, EnumPtr>>>;

    using NameList = std::vector<utf8string, StdAllocator<utf8string>>;

    utf8string m_directory;
    EnumMap m_enums;
    // Files being read: a base chain that comes back to one of them (a file
    // extending itself) finds no enumeration instead of reading forever.
    NameList m_loading;
    IEnumSink* m_sink = nullptr;  // not owned
};

}  // namespace tov
