#include "matrix_text.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <locale>
#include <sstream>
#include <vector>

namespace nodara {
namespace detail {

namespace {

// The direct formatter reproduces only what a stream does at its default flags, fill and locale;
// anything else goes through the stream itself.
// A precision beyond 20 digits could overflow the fixed cell size below.
bool stream_has_plain_settings(const std::ostream &os) {
  return os.flags() == (std::ios_base::dec | std::ios_base::skipws) && os.fill() == ' ' &&
         os.precision() >= 0 && os.precision() <= 20 && os.getloc() == std::locale::classic();
}

} // namespace

void append_matrix_text(std::string &out, const Eigen::MatrixXf &m, const std::ostream &os) {
  if (m.size() == 0)
    return;
  if (!stream_has_plain_settings(os)) {
    std::ostringstream s;
    s.copyfmt(os);
    s << m;
    out += s.str();
    return;
  }
  // A stream prints a float as printf's %g of the value at the stream's precision; to_chars with
  // the general format and a precision is specified to give the same characters.
  const int precision = static_cast<int>(os.precision());
  const Eigen::Index rows = m.rows(), cols = m.cols();
  std::vector<char> cells(static_cast<std::size_t>(m.size()) * 32);
  std::vector<unsigned char> lengths(static_cast<std::size_t>(m.size()));
  std::size_t width = 0;
  for (Eigen::Index i = 0; i < rows; ++i)
    for (Eigen::Index j = 0; j < cols; ++j) {
      const std::size_t k = static_cast<std::size_t>(i * cols + j);
      char *first = cells.data() + k * 32;
      const float v = m(i, j);
      auto res =
          std::to_chars(first, first + 32, static_cast<double>(v), std::chars_format::general, precision);
      lengths[k] = static_cast<unsigned char>(res.ptr - first);
      width = std::max<std::size_t>(width, lengths[k]);
    }
  out.reserve(out.size() + static_cast<std::size_t>(m.size()) * (width + 1));
  for (Eigen::Index i = 0; i < rows; ++i) {
    if (i)
      out += '\n';
    for (Eigen::Index j = 0; j < cols; ++j) {
      if (j)
        out += ' ';
      const std::size_t k = static_cast<std::size_t>(i * cols + j);
      out.append(width - lengths[k], ' ');
      out.append(cells.data() + k * 32, lengths[k]);
    }
  }
}

void print_matrix_line(const Eigen::MatrixXf &m) {
  std::string text;
  append_matrix_text(text, m, std::cout);
  text += '\n';
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
}

} // namespace detail
} // namespace nodara
