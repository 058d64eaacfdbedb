// A read-only foundation file over bytes in memory, so that charts made by
// the writer are read without touching the disk.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Files/File.h"

namespace songgen {

class ChartBytesFile : public tov::File {
public:
    explicit ChartBytesFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool IsGood() const override { return true; }
    bool Seek(int64_t offset, int32_t origin) override;
    uint32_t GetSize() override { return uint32_t(m_bytes.size()); }
    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void*, uint32_t) override { return 0; }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace songgen
