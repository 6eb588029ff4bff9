#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace zelk::localcloud {

// Milliseconds since the epoch; every stored time uses this unit.
inline std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// "2024-05-01T08:30:00.123Z", which every date parser of the interface accepts.
inline std::string iso_time(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  const auto written = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000));
  return std::string(text, written) + millis;
}

}  // namespace zelk::localcloud
