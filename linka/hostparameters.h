// Reading the host's script parameters into buffers of the sizes the host expects.
#pragma once

#include "ztaccess.h"

#include <cstddef>
#include <string>
#include <vector>

namespace hostparameters {

/// Buffer size for "Command" and for every other text parameter, NUL included.
constexpr std::size_t commandSize = 112;
constexpr std::size_t textSize = 512;

/// The text of the script parameter `key`, read into a buffer of `size` bytes. The buffer ends in
/// a NUL whatever the host wrote, so a text that fills it is cut, not run past.
inline std::string text(const char *key, std::size_t size = textSize) {
  std::vector<char> buffer(size, '\0');
  ztGetStringParameter(key, buffer.data());
  buffer[size - 1] = '\0';
  return std::string(buffer.data());
}

} // namespace hostparameters
