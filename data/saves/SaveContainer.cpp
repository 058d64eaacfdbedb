// Packing and checking save containers.
#include "data/saves/SaveContainer.h"

#include <cstring>

// Builds and reads back save containers. Pack writes five header words, appends the zlib stream
// behind them and enciphers that stream in place; Unpack checks the header through ReadHeader,
// then deciphers and inflates. The header stays unenciphered, so version and owner are told apart
// without touching the payload. When packing or unpacking fails, the output vector is left empty.
const char* TQDescribeSaveLoadResult(int32_t result) {
    switch (result) {
        case kSaveLoadSuccess: return "success";
        case kSaveLoadDisabled: return "saving switched off";
        case kSaveLoadUnavailable: return "storage not available";
        case kSaveLoadMissing: return "file missing or unreadable";
        case kSaveLoadInvalid: return "invalid data";
        case kSaveLoadOtherUser: return "owned by another user";
        case kSaveLoadNewerVersion: return "written by a newer version";
        case kSaveLoadNoSpace: return "insufficient free space";
        case kSaveLoadWriteFailed: return "write failure";
        default: return "unknown result";
    }
}

bool TQSaveContainer::ReadHeader(const uint8_t* file, size_t size, TQSaveContainerHeader& header) {
    header = TQSaveContainerHeader();
    if (file == nullptr) return false;
    // A field is filled once its last byte is present, so a 16-byte file still yields its owner
    // while plainLength stays 0.
    if (size >= 4) header.magic = TQReadSaveWord(file);
    if (size >= 8) header.version = TQReadSaveWord(file + 4);
    if (size >= 16) header.userId = uint64_t(TQReadSaveWord(file + 8)) | (uint64_t(TQReadSaveWord(file + 12)) << 32);
    if (size >= 20) header.plainLength = TQReadSaveWord(file + 16);
    return size >= kHeaderSize;
}

bool TQSaveContainer::Pack(const TQSaveCipher& cipher, uint64_t userId, const uint8_t* bytes,
                           uint32_t length, TQSaveBytes& file) {
    file.clear();
    TQAppendSaveWord(file, kMagic);
    TQAppendSaveWord(file, kVersion);
    TQAppendSaveWord(file, static_cast<uint32_t>(userId));
    TQAppendSaveWord(file, static_cast<uint32_t>(userId >> 32));
    TQAppendSaveWord(file, length);
    if (!TQCompressLevel9(bytes, length, file)) {
        file.clear();
        return false;
    }
    // The zlib length before padding; a stream of 33 bytes makes a file of 20 + 48. The resize
    // must come first because the cipher pads inside the buffer.
    uint32_t enciphered = static_cast<uint32_t>(file.size() - kHeaderSize);
    file.resize(kHeaderSize + TQSaveCipher::RoundUp(enciphered));
    cipher.EncipherInPlace(file.data() + kHeaderSize, enciphered);
    return true;
}

SaveLoadResult TQSaveContainer::Unpack(const TQSaveCipher& cipher, const uint64_t* expectedUser,
                                       uint8_t* file, size_t size, TQSaveBytes& plain) {
    plain.clear();
    TQSaveContainerHeader header;
    ReadHeader(file, size, header);
    // Sixteen bytes reach the end of the owner id, so a file of 16 to 19 bytes can still be
    // answered as newer or foreign before the layout check refuses it.
    if (file == nullptr || size < 16 || header.magic != kMagic) return kSaveLoadInvalid;
    if (header.version >= 2) return kSaveLoadNewerVersion;
    if (header.version == 0) return kSaveLoadInvalid;
    if (expectedUser != nullptr && header.userId != *expectedUser) return kSaveLoadOtherUser;
    if (size < kHeaderSize || (size - kHeaderSize) % TQSaveCipher::kBlockSize != 0)
        return kSaveLoadInvalid;
    // Cannot wrap below zero, since the check above has refused sizes under kHeaderSize.
    const size_t payload = size - kHeaderSize;
    // Before anything is allocated for it.
    if (payload > UINT32_MAX || !TQIsPlausiblePlainLength(header.plainLength, payload))
        return kSaveLoadInvalid;
    // Overwrites the caller's bytes, so the same buffer cannot be unpacked a second time. Padding
    // behind the stream does no harm, as the inflate ignores what follows its end.
    cipher.DecipherInPlace(static_cast<uint32_t>(payload), file + kHeaderSize);
    plain.resize(header.plainLength);
    if (!TQInflateExactly(file + kHeaderSize, payload, plain.data(), plain.size())) {
        plain.clear();
        return kSaveLoadInvalid;
    }
    return kSaveLoadSuccess;
}
