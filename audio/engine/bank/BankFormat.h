// The sound bank file: chunk tags, the item types of the hierarchy chunk and
// the records that banks store as they are. All integers are little-endian.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

// The bank format this engine reads.
constexpr uint32_t AU_BANK_VERSION = 56;
// Bytes of the header chunk's body that are interpreted.
constexpr uint32_t AU_BANK_HEADER_BODY = 16;
// A bank image starts with the header chunk: 8 bytes of chunk head, then the
// body, whose second word (image offset 12) is the bank id.
constexpr uint32_t AU_BANK_MIN_IMAGE = 24;
constexpr uint32_t AU_BANK_IMAGE_ID_OFFSET = 12;

// The four characters of a chunk tag in file order, as a little-endian u32.
constexpr uint32_t AuChunkTag(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t AuBankChunk_Header = AuChunkTag('B', 'K', 'H', 'D');
constexpr uint32_t AuBankChunk_Strings = AuChunkTag('S', 'T', 'I', 'D');
constexpr uint32_t AuBankChunk_GameSyncs = AuChunkTag('S', 'T', 'M', 'G');
constexpr uint32_t AuBankChunk_Environments = AuChunkTag('E', 'N', 'V', 'S');
constexpr uint32_t AuBankChunk_MediaIndex = AuChunkTag('D', 'I', 'D', 'X');
constexpr uint32_t AuBankChunk_MediaData = AuChunkTag('D', 'A', 'T', 'A');
constexpr uint32_t AuBankChunk_Hierarchy = AuChunkTag('H', 'I', 'R', 'C');
static_assert(AuBankChunk_Header == 0x44484B42);

// The type byte of an item of the hierarchy chunk.
enum AuBankItemType : uint8_t {
    AuBankItem_State = 1,
    AuBankItem_Sound = 2,
    AuBankItem_Action = 3,
    AuBankItem_Event = 4,
    AuBankItem_RanSeqContainer = 5,
    AuBankItem_SwitchContainer = 6,
    AuBankItem_ActorMixer = 7,
    AuBankItem_Bus = 8,
    AuBankItem_LayerContainer = 9,
    AuBankItem_MusicSegment = 10,
    AuBankItem_MusicTrack = 11,
    AuBankItem_MusicSwitch = 12,
    AuBankItem_MusicRanSeq = 13,
    AuBankItem_Attenuation = 14,
    AuBankItem_DialogueEvent = 15,
    AuBankItem_MotionBus = 16,
    AuBankItem_MotionEffectNode = 17,
    AuBankItem_Environment = 18,
    AuBankItem_Effect = 19,
    AuBankItem_NumTypes = 20,
};

// Bytes of an item's head: the type byte and the body length.
constexpr uint32_t AU_BANK_ITEM_HEAD = 5;

// One entry of the media index, 12 bytes as stored.
struct AuMediaIndexEntry {
    uint32_t mediaId;  // 0: an unused entry
    uint32_t offset;   // into the media data chunk's body
    uint32_t size;
};
static_assert(sizeof(AuMediaIndexEntry) == 12);

// Where a source description's media lives (its stream type).
enum AuBankStreamType : uint32_t {
    AuBankStream_InMemory = 0,
    AuBankStream_File = 1,
    AuBankStream_FileWithPrefetch = 2,
};

// The order of the four curves of the environments chunk.
enum AuObstructionCurve : uint32_t {
    AuCurveObstructionVolume = 0,
    AuCurveObstructionLowPass = 1,
    AuCurveOcclusionVolume = 2,
    AuCurveOcclusionLowPass = 3,
    AuNumObstructionCurves = 4,
};
