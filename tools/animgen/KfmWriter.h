// fv_animgen's actor-file writer: a KyKFMTool's content written as a KFM
// file of any version the reader knows, in either byte order, or in the
// text form; and a read-only tov::File over bytes, for reading them back.
//   WriteKfmBinary  versions 1.2.0.0 to 30.1.0.3 (big-endian from 1.2.6.0)
//   WriteKfmText    the text form: model, clips, blend, morph and chain
//                   transitions with their pairs, layer groups
#pragma once

#include <cstdint>
#include <string>

#include "engine/animation/actors/KyKFMTool.h"
#include "tools/kyf/KyfBytes.h"
#include "tov/Files/File.h"

namespace animgen {

struct KfmForm {
    uint32_t version = 0x1E010003;  // 30.1.0.3
    bool bigEndian = false;         // from 1.2.6.0 only
    // The header's version text when not the packed version's (malformed
    // files); the "b" follows unless `noBinarySuffix`.
    std::string versionText;
    bool noBinarySuffix = false;
};
kyf::Bytes WriteKfmBinary(const KyKFMTool& tool, const KfmForm& form);
// Every keyword the reader knows, with comments and NULL operands.
std::string WriteKfmText(const KyKFMTool& tool, const std::string& versionText = "1.1.0.0");
std::string KfmVersionText(uint32_t version);

class BytesFile : public tov::File {
public:
    explicit BytesFile(kyf::Bytes bytes) : m_bytes(std::move(bytes)) {}
    bool IsGood() const override { return true; }
    bool Seek(int64_t offset, int32_t origin) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void*, uint32_t) override { return 0; }

private:
    kyf::Bytes m_bytes;
    size_t m_read = 0;
};

}  // namespace animgen
