// Writes sound banks from their descriptions, makes the bodies the readers
// share (source descriptions), synthesises media, and lists what a bank
// holds. The project's own tool for making the sounds it plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/BankDescription.h"

namespace bankgen {

std::vector<uint8_t> WriteBank(const BankDescription& bank);

// An empty bank whose id is that of `name` and whose names (group 1) give
// it that name.
BankDescription NamedBank(const std::string& name);

// One chunk: tag, size, body.
void AppendChunk(BankBytes& out, uint32_t tag, const std::vector<uint8_t>& body);
// Each section's body as the writer emits it.
std::vector<uint8_t> HeaderBody(const BankDescription& bank);
std::vector<uint8_t> StringsBody(const std::vector<BankNameGroup>& groups);
std::vector<uint8_t> GameSyncsBody(const GameSyncs& syncs);
std::vector<uint8_t> CurvesBody(const ObstructionCurves& curves);
// The index and the payload; media start at multiples of `alignment`.
void MediaBodies(const std::vector<Media>& media, uint32_t alignment, std::vector<uint8_t>& index,
                 std::vector<uint8_t>& data);
std::vector<uint8_t> HierarchyBody(const std::vector<Item>& items);

// The id a bank file name gives: the hash of the name cut at its first '.'.
uint32_t BankIdFromName(const std::string& fileName);

// The source description block inside sounds, motion effect nodes and music
// tracks.
struct SourceDescription {
    uint32_t pluginKey = 0;  // (plug-in id << 16) | (company << 4) | type
    uint32_t streamType = AuBankStream_InMemory;
    uint32_t mediaId = 0;
    uint32_t fileId = 0;      // the bank or file that holds the media
    uint32_t fileOffset = 0;  // written unless streamed from a file
    uint32_t inMemorySize = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> pluginParams;  // written for plug-in types 2 and 5
};
void AppendSourceDescription(BankBytes& out, const SourceDescription& source);

// A mono 16-bit PCM WAVE file (extensible form) of a sine tone: the media of
// generated banks.
std::vector<uint8_t> MakeToneWave(float frequency, uint32_t frames, uint32_t sampleRate = 48000,
                                  float amplitude = 0.5f);

// The codec key of a source playing WAVE media: PCM (1 << 16 | 1) for tags
// 1 and 0xFFFE, ADPCM (2 << 16 | 1) for tag 2; 0 when the bytes hold no
// "fmt " the key can be told from.
constexpr uint32_t kCodecPcm = 0x00010001;
constexpr uint32_t kCodecAdpcm = 0x00020001;
uint32_t CodecKeyOfWave(const std::vector<uint8_t>& wave);

// A source that plays the bank's own media `mediaId` from memory: the codec
// from the media's format, the offset where the writer puts it in DATA and
// its size. False when the bank holds no such media.
bool InMemorySource(const BankDescription& bank, uint32_t mediaId, SourceDescription& source);
// A source streamed from the file of `fileId` (the stream manager opens it
// by that id), holding WAVE media of `codecKey`.
SourceDescription StreamedSource(uint32_t fileId, uint32_t codecKey);

// One line per chunk, media and item; "" when the bytes are no bank at all.
// The items of a song bank are named. A bank cut short or damaged inside is
// listed as far as it reads, and *damage (when given) says what is wrong
// with it first; it is left empty for a whole bank.
std::string DescribeBank(const std::vector<uint8_t>& bytes, std::string* damage = nullptr);

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadBytesFromFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace bankgen
