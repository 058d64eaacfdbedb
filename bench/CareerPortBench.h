// The career port the career benches drive: a world of the bench's database
// at a fixed clock, a signed-in player, and the fixture that holds them.
#pragma once

#include <memory>

#include "bench/DatabaseBenchStart.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/json/JSONParser.h"
#include "data/modules/TQModulePorts.h"
#include "game/career/TQCareerPort.h"
#include "game/career/TQCareerWorld.h"

namespace careerbench {

inline JSONValuePtr Parse(const char* json) {
    const char* cursor = json;
    return JSONParseText(&cursor, nullptr);
}

class BenchWorld final : public ITQCareerWorld {
public:
    DatabaseService* GetDatabase() override { return database; }
    int32_t GetPlayerGuitarClass(int32_t) override { return 1; }
    double NowSeconds() override { return 1700000000.0; }
    DatabaseService* database = nullptr;
};

class SignedIn final : public TQSessionPortDefaults {
public:
    bool IsProfileSignedIn(int32_t) override { return true; }
};

struct Fixture {
    std::unique_ptr<assetloadtest::LoadingHarness> harness;
    tov::SmartPointer<DatabaseService> database;
    BenchWorld world;
    std::unique_ptr<TQCareerPort> career;
    SignedIn session;
    bool ready = false;
};

inline Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

}  // namespace careerbench
