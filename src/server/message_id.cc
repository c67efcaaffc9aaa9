/*
 * Derives a Message-ID from the message bytes alone: their SHA-256 digest in lowercase hex,
 * wrapped in angle brackets with a fixed domain part.
 */
#include "server/message_id.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tarnvel {

std::string DerivedMessageId(std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  constexpr char kHex[] = "0123456789abcdef";
  std::string id = "<";
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, so each digest byte becomes two hex digits.
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0xf];
  }
  return id + "@sha256.quorbeld.invalid>";
}

}  // namespace tarnvel
