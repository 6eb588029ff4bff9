#pragma once

#include <string>

namespace zelk {

// 32 lowercase hex digits from the system's cryptographic generator; empty when it fails.
std::string random_token();

}  // namespace zelk
