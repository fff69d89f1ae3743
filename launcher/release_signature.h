// A release's signature: Ed25519 (the pre-hashed form, so that an archive of hundreds of
// megabytes is signed and checked in one pass) over a line naming the release's version followed
// by the archive's bytes. The version is signed with the archive, so that an older signed build
// cannot be offered under a newer version. The release tool signs with the same text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int RELEASE_PUBLIC_KEY_SIZE = 32;
constexpr int RELEASE_SECRET_KEY_SIZE = 64;
constexpr int RELEASE_SIGNATURE_SIZE = 64;

using ReleasePublicKey = std::array<uint8_t, RELEASE_PUBLIC_KEY_SIZE>;
using ReleaseSecretKey = std::array<uint8_t, RELEASE_SECRET_KEY_SIZE>;

// The line signed before the archive: "brenmoriat release VERSION\n".
std::string Release_VersionLine(const char* version);
// False when the signature library cannot start.
bool Release_MakeKeyPair(ReleasePublicKey* publicKey, ReleaseSecretKey* secretKey);
std::vector<uint8_t> Release_Sign(const ReleaseSecretKey& secretKey, const char* version,
                                  const std::vector<uint8_t>& archive);
// True when signature is the key's signature of the version and the archive.
bool Release_Verify(const ReleasePublicKey& publicKey, const char* version, const std::vector<uint8_t>& archive,
                    const std::vector<uint8_t>& signature);
// 64 hex digits to a public key; false when the text is anything else.
bool Release_ParsePublicKey(const char* hex, ReleasePublicKey* key);
