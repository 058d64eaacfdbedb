// What a game asks of the session that runs it (the music service): the
// entity manager its game entity lives in, the frame's wall time, the master
// clock, and the unit-test run it may belong to. The music service installs
// itself for its lifetime; tests install doubles. Without one there is no
// session: no entity is found, both times are 0 and no test runs.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace tun {
class EntityManager;
}

class IGameSession {
public:
    virtual ~IGameSession() = default;

    // Null while the entity manager is unknown.
    virtual tun::EntityManager* GetEntityManager() const = 0;
    // Wall time of the current frame, seconds.
    virtual float GetNow() const = 0;
    // The service manager's master clock, seconds.
    virtual double GetMasterTime() const = 0;
    virtual bool IsSimpleUnitTest() const = 0;
    virtual bool IsAdvancedUnitTest() const = 0;
    // The game has read its test timings: the session takes the two play
    // limits and starts measuring its run limit from now on.
    virtual void ArmTestTiming(float simplePlayLimit, float advancedPlayLimit) = 0;
    // The master clock has run past the play limit of the running test kind
    // (the advanced one in an advanced run) since startTime.
    virtual bool IsUnitTestPlayOver(double startTime) const = 0;
    // The player a split game is forwarding an operation to: 1 or 2 while
    // it forwards, 0 otherwise. Sessions without two players ignore it.
    virtual void SetCurrentPlayerSlot(int32_t /*slot*/) {}
    virtual int32_t GetCurrentPlayerSlot() const { return 0; }
    // The start of the selected song range; a game that unloads sets -1.
    virtual void SetSelectedRangeStart(int32_t /*index*/) {}
};

// Null uninstalls; the session must outlive its installation.
void SetGameSession(IGameSession* session);
IGameSession* GetGameSession();
