// Detached Ed25519 signatures of downloadable packages: the package's bytes
// as stored are signed with the publisher's secret key, and the game mounts
// a package only when its signature verifies against the public key it was
// given. Keys and signatures are raw bytes (32 and 64).
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kPackageKeySize = 32;
inline constexpr size_t kPackageSignatureSize = 64;

// The cipher key of the packages when the game's setting names none. It only
// keeps the archives from being read at a glance: it ships with the game.
const uint8_t (&DefaultPackageKey())[kPackageKeySize];

// The public key of a secret key.
void PackagePublicKey(const uint8_t (&secret)[kPackageKeySize], uint8_t (&publicKey)[kPackageKeySize]);
void SignPackage(const uint8_t (&secret)[kPackageKeySize], const uint8_t* bytes, size_t size,
                 uint8_t (&signature)[kPackageSignatureSize]);
bool VerifyPackageSignature(const uint8_t (&publicKey)[kPackageKeySize], const uint8_t* bytes,
                            size_t size, const uint8_t (&signature)[kPackageSignatureSize]);
