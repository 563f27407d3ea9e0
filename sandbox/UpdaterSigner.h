#pragma once

#include <string>

namespace sandbox {

// Signs the sandbox's stand-in updater with the test key: Ed25519, the raw
// 64 bytes the program fetches from "<updater path>.sig". Only builds with
// tests trust this key's public half.
class UpdaterSigner {
public:
    // Empty when signing failed.
    static std::string sign(const std::string& data);
    // The test key's public half, raw 32 bytes.
    static std::string publicKey();
};

} // namespace sandbox
