// Ed25519 through nettle, and the packages' default cipher key.
#include "files/PackageSignature.h"

#include <nettle/eddsa.h>

namespace {

// Wraps nettle's Ed25519 calls and hands out a fixed default key by reference. The sizes of keys
// and signatures are part of the parameter types, so an array of the wrong length fails to
// compile; only the message comes as pointer and size.
constexpr uint8_t kDefaultPackageKey[kPackageKeySize] = {
    0x3A, 0x91, 0x5C, 0x07, 0xE4, 0x28, 0xB6, 0x4D, 0x72, 0x1F, 0xC9, 0x83, 0x5E, 0xA0, 0x36, 0xDB,
    0x0B, 0x64, 0xF2, 0x9D, 0x47, 0x18, 0xAE, 0x55, 0xC0, 0x6F, 0x23, 0x8A, 0xD9, 0x14, 0x7B, 0xE6};

}  // namespace

const uint8_t (&DefaultPackageKey())[kPackageKeySize] {
    return kDefaultPackageKey;
}

void PackagePublicKey(const uint8_t (&secret)[kPackageKeySize],
                      uint8_t (&publicKey)[kPackageKeySize]) {
    ed25519_sha512_public_key(publicKey, secret);
}

void SignPackage(const uint8_t (&secret)[kPackageKeySize], const uint8_t* bytes, size_t size,
                 uint8_t (&signature)[kPackageSignatureSize]) {
    uint8_t publicKey[kPackageKeySize];
    // nettle signs with both halves of the key pair, so the public half is derived here and always
    // matches the secret.
    PackagePublicKey(secret, publicKey);
    ed25519_sha512_sign(publicKey, secret, size, bytes, signature);
}

bool VerifyPackageSignature(const uint8_t (&publicKey)[kPackageKeySize], const uint8_t* bytes,
                            size_t size, const uint8_t (&signature)[kPackageSignatureSize]) {
    return ed25519_sha512_verify(publicKey, size, bytes, signature) == 1;
}
