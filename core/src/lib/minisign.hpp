// Verification of minisign signatures (Ed25519, with or without the BLAKE2b prehash) as update
// packages carry them: the public key and the signature each as the Base64 text of the minisign
// file (a comment line and the key or signature lines); the plain file texts are accepted too.
#pragma once

#include <string_view>

#include "bridge/result.hpp"

namespace torvane {

Result<Unit> verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key);

}  // namespace torvane
