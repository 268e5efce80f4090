// Cutting UTF-8 text to a number of bytes without splitting a character.
#pragma once

#include <cstddef>
#include <string>

namespace utf8text {

/// Length of the longest start of `text` of at most `room` bytes that ends at a UTF-8 character
/// boundary, so that a cut never leaves a lead byte without its continuation bytes. A text that
/// is no UTF-8 there (more than 3 continuation bytes in a row) is cut at `room`. Constant cost.
inline std::size_t prefixLength(const std::string &text, std::size_t room) {
  if (text.size() <= room)
    return text.size();
  auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  std::size_t length = room;
  for (int back = 0; back < 3 && length > 0 && continuation(length); ++back)
    --length;
  return continuation(length) ? room : length;
}

/// `text` cut to at most `room` bytes at a character boundary, as `prefixLength` gives.
inline std::string prefix(const std::string &text, std::size_t room) {
  return text.substr(0, prefixLength(text, room));
}

} // namespace utf8text
