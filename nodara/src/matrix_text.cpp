#include "matrix_text.h"

#include "number_text.h"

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
static_assert(cell_capacity >= g6_scratch);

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

// The stream's "%.6g", which spells a NaN with the sign bit set "-nan".
int format_g6(float v, char *out) {
  if (std::isnan(v) && std::signbit(v)) {
    std::memcpy(out, "-nan", 4);
    return 4;
  }
  return static_cast<int>(write_g6(out, v) - out);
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

void print_number_line(const char *label, float value) {
  std::ostream &os = std::cout;
  if (!stream_has_plain_settings(os)) {
    os << label << value << std::endl;
    return;
  }
  char cell[cell_capacity];
  const int length = format_cell(value, static_cast<int>(os.precision()), cell);
  cell[length] = '\n';
  os << label;
  os.write(cell, length + 1);
  os.flush();
}

void print_matrix_line(const Eigen::MatrixXf &m) {
  write_matrix_text(std::cout, m);
  std::cout << '\n';
  std::cout.flush();
}

} // namespace detail
} // namespace nodara
