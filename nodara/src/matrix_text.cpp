#include "matrix_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>

namespace nodara {
namespace detail {

namespace {

constexpr int cell_capacity = 48;

// The direct formatter reproduces only what a stream does at its default flags, fill and locale;
// anything else goes through the stream itself. Beyond 20 digits a cell could outgrow its buffer.
bool stream_has_plain_settings(const std::ostream &os) {
  return os.flags() == (std::ios_base::dec | std::ios_base::skipws) && os.fill() == ' ' &&
         os.precision() >= 0 && os.precision() <= 20 && os.getloc() == std::locale::classic();
}

// printf's %.*g of the float widened to double, which is what a stream prints.
int format_exact(float v, int precision, char *out) {
  return static_cast<int>(
      std::to_chars(out, out + cell_capacity, static_cast<double>(v), std::chars_format::general, precision)
          .ptr -
      out);
}

// %.6g of a normal float from its shortest round-trip digits, several times faster than the exact
// conversion. Rounding those digits to 6 gives the exact result unless they end in a lone 5 at the
// seventh place (a tie in the digits that need not be one in the value): then the exact path runs.
// Any other rounding boundary between the value and its shortest digits would itself be a shorter
// or closer round-trip representation, which the shortest digits exclude; below 7 digits the float
// spacing is far finer than the 6-digit grid.
int format_g6(float v, char *out) {
  if (!std::isnormal(v))
    return format_exact(v, 6, out);
  char sci[32];
  const char *end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const char *p = sci;
  const bool negative = *p == '-';
  if (negative)
    ++p;
  char digits[12];
  int count = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.')
      digits[count++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);

  if (count > 6) {
    if (count == 7 && digits[6] == '5')
      return format_exact(v, 6, out);
    const bool up = digits[6] >= '5';
    count = 6;
    if (up) {
      int i = 5;
      while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        std::fill(digits + 1, digits + 6, '0');
        ++exponent;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0')
    --count;

  char *o = out;
  if (negative)
    *o++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, static_cast<std::size_t>(count - 1));
      o += count - 1;
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (e < 10)
      *o++ = '0';
    o = std::to_chars(o, o + 4, e).ptr;
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i)
      *o++ = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      *o++ = '.';
      std::memcpy(o, digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
      o += count - exponent - 1;
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -exponent - 1; ++i)
      *o++ = '0';
    std::memcpy(o, digits, static_cast<std::size_t>(count));
    o += count;
  }
  return static_cast<int>(o - out);
}

int format_cell(float v, int precision, char *out) {
  return precision == 6 ? format_g6(v, out) : format_exact(v, precision, out);
}

} // namespace

void write_matrix_text(std::ostream &os, const Eigen::MatrixXf &m) {
  if (m.size() == 0)
    return;
  if (!stream_has_plain_settings(os)) {
    os << m;
    return;
  }
  // Two passes (width, then text) through a small buffer keep memory flat for large matrices.
  const int precision = static_cast<int>(os.precision());
  char cell[cell_capacity];
  int width = 0;
  for (Eigen::Index j = 0; j < m.cols(); ++j)
    for (Eigen::Index i = 0; i < m.rows(); ++i)
      width = std::max(width, format_cell(m(i, j), precision, cell));

  char chunk[1 << 16];
  std::size_t used = 0;
  const auto flush_chunk = [&] {
    os.write(chunk, static_cast<std::streamsize>(used));
    used = 0;
  };
  for (Eigen::Index i = 0; i < m.rows(); ++i)
    for (Eigen::Index j = 0; j < m.cols(); ++j) {
      if (used + static_cast<std::size_t>(width) + 2 > sizeof chunk)
        flush_chunk();
      if (j == 0 && i > 0)
        chunk[used++] = '\n';
      else if (j > 0)
        chunk[used++] = ' ';
      const int length = format_cell(m(i, j), precision, cell);
      std::memset(chunk + used, ' ', static_cast<std::size_t>(width - length));
      used += static_cast<std::size_t>(width - length);
      std::memcpy(chunk + used, cell, static_cast<std::size_t>(length));
      used += static_cast<std::size_t>(length);
    }
  flush_chunk();
}

void print_matrix_line(const Eigen::MatrixXf &m) {
  write_matrix_text(std::cout, m);
  std::cout << '\n';
  std::cout.flush();
}

} // namespace detail
} // namespace nodara
