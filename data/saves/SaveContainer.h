// The save container: every file of a player's saves is stored as a 20-byte
// header (the bytes "EVAS", version 1, the 64-bit id of the platform user who
// wrote it, the plain length) followed by the zlib stream of the plain bytes,
// enciphered block by block (SaveCipher.h). SaveLoadResult is the outcome of
// every save operation of the game.
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/saves/SaveCipher.h"
#include "data/saves/SaveCompression.h"

// The outcome of a save read or write; the numbers are stored nowhere but
// the flow that shows the player's dialogs tells them apart.
enum SaveLoadResult : int32_t {
    kSaveLoadSuccess = 0,
    kSaveLoadDisabled = 1,      // saving is switched off for this profile save
    kSaveLoadUnavailable = 2,   // no storage, or the slot has no local profile
    kSaveLoadMissing = 3,       // the file is missing or unreadable
    kSaveLoadInvalid = 4,       // damaged: size, magic, version 0, lengths, zlib or blob
    kSaveLoadOtherUser = 5,     // written by another platform user
    kSaveLoadNewerVersion = 6,  // written by a newer version of the container
    kSaveLoadNoSpace = 7,       // never produced here; the flow still knows it
    kSaveLoadWriteFailed = 10,  // compression or the storage's write failed
};

// A few words for logs and tools ("invalid data").
const char* TQDescribeSaveLoadResult(int32_t result);

// The header as stored; fields past the end of a short file stay 0.
struct TQSaveContainerHeader {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint64_t userId = 0;
    uint32_t plainLength = 0;
};

class TQSaveContainer {
public:
    static constexpr uint32_t kMagic = 0x53415645;  // "EVAS" little-endian
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kHeaderSize = 20;

    // False when the file is shorter than the header (the fields it holds
    // are still filled).
    static bool ReadHeader(const uint8_t* file, size_t size, TQSaveContainerHeader& header);

    // The whole container of the plain bytes; false when compression fails,
    // which a write reports as kSaveLoadWriteFailed.
    [[nodiscard]] static bool Pack(const TQSaveCipher& cipher, uint64_t userId,
                                   const uint8_t* bytes, uint32_t length, TQSaveBytes& file);

    // Checks the file in a fixed order (size, magic, version, owner, layout,
    // then the payload, deciphered in place) and gives the plain bytes on
    // success. `expectedUser` null accepts any owner.
    [[nodiscard]] static SaveLoadResult Unpack(const TQSaveCipher& cipher,
                                               const uint64_t* expectedUser, uint8_t* file,
                                               size_t size, TQSaveBytes& plain);
};
