// Package signatures: a signature verifies against its own public key and
// bytes only.
#include <gtest/gtest.h>

#include <vector>

#include "files/PackageSignature.h"

TEST(PackageSignature, VerifiesOnlyTheSignedBytesUnderTheirKey) {
    uint8_t secret[kPackageKeySize];
    uint8_t otherSecret[kPackageKeySize];
    for (size_t i = 0; i < kPackageKeySize; ++i) {
        secret[i] = static_cast<uint8_t>(i * 7 + 1);
        otherSecret[i] = static_cast<uint8_t>(i * 5 + 3);
    }
    uint8_t publicKey[kPackageKeySize];
    uint8_t otherPublicKey[kPackageKeySize];
    PackagePublicKey(secret, publicKey);
    PackagePublicKey(otherSecret, otherPublicKey);
    std::vector<uint8_t> package(1000);
    for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 31);
    uint8_t signature[kPackageSignatureSize];
    SignPackage(secret, package.data(), package.size(), signature);

    EXPECT_TRUE(VerifyPackageSignature(publicKey, package.data(), package.size(), signature));
    EXPECT_FALSE(VerifyPackageSignature(otherPublicKey, package.data(), package.size(), signature));
    package[500] ^= 1;
    EXPECT_FALSE(VerifyPackageSignature(publicKey, package.data(), package.size(), signature));
    package[500] ^= 1;
    EXPECT_FALSE(VerifyPackageSignature(publicKey, package.data(), package.size() - 1, signature));
    signature[10] ^= 0x80;
    EXPECT_FALSE(VerifyPackageSignature(publicKey, package.data(), package.size(), signature));
}
