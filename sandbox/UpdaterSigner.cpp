#include "sandbox/UpdaterSigner.h"

#include <openssl/evp.h>

#include <memory>

namespace sandbox {

namespace {

// The test key's private half (an Ed25519 seed). A test fixture, public on
// purpose: the vendor's key is another one, and a build without tests does
// not trust this one.
const unsigned char kTestSeed[32] = {
    0xeb, 0xea, 0x10, 0x4b, 0x10, 0x63, 0x01, 0xb0, 0xc6, 0xda, 0xe4, 0xa1, 0x3b, 0x39, 0xd5, 0xc6,
    0xc4, 0x02, 0x46, 0xe7, 0x81, 0xae, 0x09, 0x37, 0xc0, 0x4b, 0x32, 0x7e, 0xdf, 0x34, 0x7f, 0x5a,
};

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr testKey()
{
    return KeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kTestSeed, sizeof kTestSeed),
        &EVP_PKEY_free);
}

} // namespace

std::string UpdaterSigner::sign(const std::string& data)
{
    const KeyPtr key = testKey();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::string();
    unsigned char signature[64];
    size_t size = sizeof signature;
    if (EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size())
        != 1)
        return std::string();
    return std::string(reinterpret_cast<const char*>(signature), size);
}

std::string UpdaterSigner::publicKey()
{
    const KeyPtr key = testKey();
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        return std::string();
    return std::string(reinterpret_cast<const char*>(raw), size);
}

} // namespace sandbox
