#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::localcloud {

// Salted scrypt, stored as "scrypt$N$r$p$<salt hex>$<key hex>"; used for passwords and reset codes.
std::string hash_secret(std::string_view secret);
bool verify_secret(std::string_view secret, std::string_view stored);

// Slow derivations run by this process so far (hashing and verifying alike).
std::uint64_t secret_derivation_count();

// Lower-case hex of SHA-256; tokens are stored only in this form.
std::string sha256_hex(std::string_view data);

// `bytes` random bytes from the system's generator, as lower-case hex.
std::string random_hex(std::size_t bytes);

// `count` decimal digits, each uniform.
std::string random_digits(std::size_t count);

}  // namespace zelk::localcloud
