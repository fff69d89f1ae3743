/*
 * Signs a release archive and checks that signature with libsodium's multi-part calls. Signing and
 * verifying both feed their state through Absorb, so they cover the same bytes in the same order.
 * The functions that use the library call sodium_init first, which may be repeated. Failures come
 * back as false or an empty vector.
 */
#include "launcher/release_signature.h"

#include <sodium.h>

#include <cstring>

namespace {

// The newline of the version line marks where the version ends and the archive begins. A change to
// the line or the order makes existing signatures fail.
void Absorb(crypto_sign_state* state, const char* version, const std::vector<uint8_t>& archive)
{
    const std::string line = Release_VersionLine(version);
    crypto_sign_update(state, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    crypto_sign_update(state, archive.data(), archive.size());
}

} // namespace

std::string Release_VersionLine(const char* version)
{
    return std::string("brenmoriat release ") + version + "\n";
}

bool Release_MakeKeyPair(ReleasePublicKey* publicKey, ReleaseSecretKey* secretKey)
{
    return sodium_init() >= 0 && crypto_sign_keypair(publicKey->data(), secretKey->data()) == 0;
}

std::vector<uint8_t> Release_Sign(const ReleaseSecretKey& secretKey, const char* version,
                                  const std::vector<uint8_t>& archive)
{
    std::vector<uint8_t> signature(RELEASE_SIGNATURE_SIZE);
    crypto_sign_state state;
    if (sodium_init() < 0 || crypto_sign_init(&state) != 0)
        return {};
    Absorb(&state, version, archive);
    if (crypto_sign_final_create(&state, signature.data(), nullptr, secretKey.data()) != 0)
        return {};
    return signature;
}

bool Release_Verify(const ReleasePublicKey& publicKey, const char* version, const std::vector<uint8_t>& archive,
                    const std::vector<uint8_t>& signature)
{
    crypto_sign_state state;
    if (signature.size() != RELEASE_SIGNATURE_SIZE || sodium_init() < 0 || crypto_sign_init(&state) != 0)
        return false;
    Absorb(&state, version, archive);
    std::vector<uint8_t> copy = signature;
    return crypto_sign_final_verify(&state, copy.data(), publicKey.data()) == 0;
}

bool Release_ParsePublicKey(const char* hex, ReleasePublicKey* key)
{
    // Parsed into a local, so a failure leaves the caller's key as it was. 62 digits give 31 bytes
    // and are refused, as is text after the digits.
    ReleasePublicKey parsed{};
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_init() < 0 ||
        sodium_hex2bin(parsed.data(), parsed.size(), hex, std::strlen(hex), nullptr, &length, &end) != 0 ||
        length != parsed.size() || *end != '\0')
        return false;
    *key = parsed;
    return true;
}
