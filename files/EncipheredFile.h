// The enciphered file format: AES-256 blocks enciphered one by one under one
// key, then the plain length as four little-endian bytes (16 x n + 4 bytes).
#pragma once

#include <cstdint>

#include "files/Aes256.h"

// The default key of the enciphered files. It stands in for the setting that
// will carry the key once the configuration is read (the setting's default is
// this value). The key is never logged.
void GetDefaultFileKey(uint8_t key[Aes256::kKeySize]);

// Deciphers the data in place and gives the plain length. False, with a log
// line, when the size is not 16 x n + 4 or the plain length exceeds 16 x n.
bool DecipherFileData(uint8_t* data, uint32_t size, const uint8_t key[Aes256::kKeySize],
                      uint32_t* plainLength);

// Enciphers plain text into a new block from tov::Malloc of *size bytes; null
// when the result would not fit 32 bits or memory runs out.
uint8_t* EncipherFileData(const void* plain, uint32_t plainLength,
                          const uint8_t key[Aes256::kKeySize], uint32_t* size);
