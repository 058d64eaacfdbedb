// The built-in behaviour tables of the game's components: per class, an
// ordered map from behaviour id to a counted handler. Each table is kept in
// one list so that the music service's end can release every handler.
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"

namespace tov {
class DataStream;
}
namespace tun {
class IBuiltinModel;
}

class TQBehaviorHandler {
public:
    virtual ~TQBehaviorHandler() = default;
    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // True when the behaviour ran.
    virtual bool Run(tun::IBuiltinModel* component, tov::DataStream* arguments) = 0;

private:
    std::atomic<int32_t> m_refCount{0};
};

using TQBehaviorTable = std::map<tun::BehaviorID, tov::SmartPointer<TQBehaviorHandler>>;

// Appends the table to the game's list (once).
void TQRegisterBehaviorTable(TQBehaviorTable* table);
// Empties every registered table, releasing its handlers, and forgets them.
void TQReleaseBehaviorTables();
