// The list of the components' behaviour tables.
#include "Application/Win32/components/BehaviorTables.h"

#include <algorithm>
#include <vector>

namespace {

// Built on the first call, so a table registered during static initialisation still finds the list
// ready.
std::vector<TQBehaviorTable*>& BehaviorTableList() {
    static std::vector<TQBehaviorTable*> tables;
    return tables;
}

}  // namespace

void TQRegisterBehaviorTable(TQBehaviorTable* table) {
    std::vector<TQBehaviorTable*>& tables = BehaviorTableList();
    if (table == nullptr || std::find(tables.begin(), tables.end(), table) != tables.end()) return;
    tables.push_back(table);
}

void TQReleaseBehaviorTables() {
    std::vector<TQBehaviorTable*>& tables = BehaviorTableList();
    // Only the contents go: the tables belong to their owners, and one may be registered again
    // afterwards.
    for (TQBehaviorTable* table : tables) table->clear();
    tables.clear();
}
