// TQBackgroundService: keeps the current background boards (four slots),
// gives entities of the built-in model "TQBackground" their board, ticks
// the boards each frame with the game clock's delta, and lets the minigames
// fade, reset, show and place every board at once. The boards hear of their
// entities through the service's entity messages (added: Init; updated:
// Reload; removed: the scenery released and the slot freed).
//
// One instance per process (GetInstance), made by the application at
// start-up. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game/presentation/effects/Background.h"
#include "tov/Services/ISystemService.h"

namespace tun {
class EntityChangeMessage;
}

class TQBackgroundService : public tov::ISystemService {
    TOV_DECLARE_CLASS(TQBackgroundService, 0x01000614)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2000;
    static constexpr uint32_t kSlotCount = 4;
    static constexpr tun::FlatModelID kBackgroundModelID = 0xF0206C8F;
    static constexpr const char* kBackgroundModelName = "TQBackground";
    static constexpr tov::ClassID kMessageServiceClassID = 0x07000003;
    static constexpr tov::ClassID kRenderServiceClassID = 0x07002001;
    static constexpr tov::ClassID kFlatModelManagerClassID = 0x07001001;

    TQBackgroundService();
    ~TQBackgroundService() override;
    TQBackgroundService(const TQBackgroundService&) = delete;
    TQBackgroundService& operator=(const TQBackgroundService&) = delete;

    // The single instance while it lives, else null.
    static TQBackgroundService* GetInstance();
    // The instance's service manager, or null.
    static tov::ServiceManager* GetServiceManager();

    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    // Waits for the message service, the render service and the flat-model
    // manager (pending while any is starting, failed when one is missing),
    // subscribes to the entity messages and registers the built-in model.
    int32_t OnInit() override;
    // Every board's Update with the game clock's delta.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQBackgroundService"; }

    // Releases every board first, then makes one in the first free slot:
    // its slot, or -1 when all four are taken.
    int32_t AcquireBackground();
    void ReleaseAll();
    // Frees every slot that holds the board.
    void Remove(TQBackground* board);
    // The board of slot 0 to 3; null outside them or for a free slot.
    TQBackground* GetBackground(int32_t index) const;
    uint32_t GetBoardCount() const { return m_boardCount; }

    // ---- Every board at once.
    void ResetAll();    // collapsed, no fade
    void FadeOutAll();  // from shown, over one second
    void FadeInAll();   // from collapsed, over one second
    void SetVisibleAll(bool visible);
    void SetFretPositionsAll(const KyPoint3 (&positions)[TQBackground::kMaxFrets]);

    // ---- The entity messages.
    void OnEntityAdded(tun::EntityChangeMessage* message, const tov::Category& category);
    void OnEntityUpdated(tun::EntityChangeMessage* message, const tov::Category& category);
    void OnEntityRemoved(tun::EntityChangeMessage* message, const tov::Category& category);

private:
    // The built-in model's factory: the board of a fresh acquisition.
    static tun::IBuiltinModel* CreateBoard();
    static TQBackground* BoardOf(tun::EntityChangeMessage* message);

    uint32_t m_boardCount = 0;  // boards made since the last release of all
    std::array<TQBackgroundPtr, kSlotCount> m_boards;
    bool m_subscribed = false;
    bool m_modelRegistered = false;
};
