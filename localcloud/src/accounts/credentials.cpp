/*
 * Hashes and verifies secrets with scrypt, and supplies the SHA-256 digests and random strings
 * used for tokens, ids and codes. hash_secret writes its cost parameters and salt into the stored
 * text, and verify_secret reads them back from there to repeat the derivation. Both go through
 * derive, which also keeps the process-wide count. Failures of OpenSSL throw, except during
 * verification, where a failed derivation counts as no match.
 */
#include "accounts/credentials.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zelk::localcloud {

namespace {

// Cost of one hash: about 16 MiB and a few tens of milliseconds.
constexpr std::uint64_t kScryptN = 1u << 14;
constexpr std::uint64_t kScryptR = 8;
constexpr std::uint64_t kScryptP = 1;
// An upper limit handed to OpenSSL, not the amount used: scrypt needs about 128 * N * r bytes,
// here 128 * 16384 * 8 = 16 MiB. Raising N or r past the limit makes derive fail.
constexpr std::uint64_t kScryptMaxMemory = 64ull * 1024 * 1024;
constexpr std::size_t kSaltBytes = 16;

// Relaxed ordering is enough, since no other data is published through this counter.
std::atomic<std::uint64_t> derivations{0};
constexpr std::size_t kKeyBytes = 32;

std::string to_hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0f]);
  }
  return out;
}

// Accepts lower-case digits only, as to_hex writes them; "7f" gives 7 * 16 + 15 = 127. On false,
// `out` may hold the bytes read so far.
bool from_hex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

std::vector<unsigned char> random_bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("random source failed");
  return bytes;
}

// The count goes up before the derivation, so failed ones are included.
bool derive(std::string_view secret, const std::vector<unsigned char>& salt, std::uint64_t n, std::uint64_t r,
            std::uint64_t p, std::vector<unsigned char>& key) {
  derivations.fetch_add(1, std::memory_order_relaxed);
  key.assign(kKeyBytes, 0);
  return EVP_PBE_scrypt(secret.data(), secret.size(), salt.data(), salt.size(), n, r, p, kScryptMaxMemory, key.data(),
                        key.size()) == 1;
}

}  // namespace

std::uint64_t secret_derivation_count() { return derivations.load(std::memory_order_relaxed); }

// A fresh salt makes two hashes of one secret differ. The account store relies on this when it
// compares stored hashes to tell whether a code or password has been replaced.
std::string hash_secret(std::string_view secret) {
  const auto salt = random_bytes(kSaltBytes);
  std::vector<unsigned char> key;
  if (!derive(secret, salt, kScryptN, kScryptR, kScryptP, key)) throw std::runtime_error("scrypt failed");
  return "scrypt$" + std::to_string(kScryptN) + "$" + std::to_string(kScryptR) + "$" + std::to_string(kScryptP) + "$" +
         to_hex(salt.data(), salt.size()) + "$" + to_hex(key.data(), key.size());
}

bool verify_secret(std::string_view secret, std::string_view stored) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Splits at each "$" and keeps empty pieces, so an empty stored string gives one part and is
  // refused below.
  while (true) {
    const auto end = stored.find('$', start);
    parts.push_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  std::uint64_t params[3];
  // The cost comes from the stored text, not from the constants, so existing hashes still verify
  // after the constants change.
  for (int i = 0; i < 3; ++i) {
    try {
      params[i] = std::stoull(std::string(parts[static_cast<std::size_t>(i) + 1]));
    } catch (const std::exception&) {
      return false;
    }
  }
  std::vector<unsigned char> salt;
  std::vector<unsigned char> expected;
  // The key length must be settled here, because the comparison below reads kKeyBytes bytes from
  // both buffers.
  if (!from_hex(parts[4], salt) || !from_hex(parts[5], expected) || expected.size() != kKeyBytes) return false;
  std::vector<unsigned char> key;
  if (!derive(secret, salt, params[0], params[1], params[2], key)) return false;
  // Takes the same time wherever the keys first differ, unlike memcmp.
  return CRYPTO_memcmp(key.data(), expected.data(), kKeyBytes) == 0;
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  return to_hex(digest, length);
}

std::string random_hex(std::size_t bytes) {
  const auto data = random_bytes(bytes);
  return to_hex(data.data(), data.size());
}

// Bytes from 250 up are dropped, so one batch may fall short and the loop draws another. A byte of
// 137 becomes the digit 7.
std::string random_digits(std::size_t count) {
  std::string out;
  while (out.size() < count) {
    for (unsigned char byte : random_bytes(count)) {
      // 250 = 25 * 10: rejecting the rest keeps every digit equally likely.
      if (byte < 250 && out.size() < count) out.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  return out;
}

}  // namespace zelk::localcloud
