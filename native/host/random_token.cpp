/*
 * Draws 16 random bytes and spells each as two hex digits, high half first: 0x3f becomes "3f".
 */
#include "random_token.hpp"

#include <openssl/rand.h>

namespace zelk {

std::string random_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

}  // namespace zelk
