#pragma once
// Library version text. Defined here so that every deliverable including this header carries its
// own instance; libnodara exports one as well.

#include <string>

namespace nodara {

constexpr int version_major = 1;
constexpr int version_minor = 0;
constexpr int version_patch = 0;
constexpr const char *version_suffix = "alpha";

/// "major.minor.patch-suffix", currently "1.0.0-alpha". O(1).
inline std::string get_full_version() {
  return std::to_string(version_major) + "." + std::to_string(version_minor) + "." +
         std::to_string(version_patch) + "-" + version_suffix;
}

} // namespace nodara
