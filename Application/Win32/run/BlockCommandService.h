// Loads entity sets when the program is told to on its command line
// ("--load-block <name>", or several names between commas: each block is
// asked for in turn, the content's menus beside a demo's world), and logs every report code the entity loader
// sends and the entities the set was made of; their count goes to standard
// output, and a block that cannot be had fails the run, saying why on
// standard error.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "tov/Services/ISystemService.h"

class BlockCommandService : public tov::ISystemService {
    TOV_DECLARE_CLASS(BlockCommandService, 0x0100FFF2)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the entity loader (2200), so that it is there when the request goes.
    static constexpr int32_t kPriority = 2100;
    // Where the loader's reports come back.
    static constexpr tov::Category kReportCategory{tov::Category::kUsagePrivate, 0xFFF, 0x0100FFF2};

    // The block's asset name, tag or URN; several between commas.
    explicit BlockCommandService(const char* blockNames);

    // Waits for the entity loader, then asks it for the block.
    int32_t OnInit() override;
    // Fails the run once the loader said the block cannot be had.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "BlockCommand"; }

    void OnResult(tun::EntityLoadResult* result, const tov::Category& category);

    static BlockCommandService* Find(const tov::ServiceManager* manager);
    // A block is asked for and neither in nor refused yet.
    bool IsLoading() const { return m_loaded < m_keys.size() && !m_failed; }

private:
    void LogEntities(const tun::EntitySetKey& key);

    std::vector<tun::EntitySetKey> m_keys;
    bool m_subscribed = false;
    int32_t m_codes[16] = {};
    uint32_t m_codeCount = 0;
    bool m_failed = false;
    size_t m_loaded = 0;  // blocks all in
};
