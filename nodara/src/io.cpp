#include "nodara/io.h"

#include "number_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <locale.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace nodara {

namespace {

// The fixed output format of to_csv; the writer below takes its separators from it. They are short
// enough to be written as one word store each.
constexpr char coeff_separator[] = ", ";
constexpr char row_separator[] = "\n";
constexpr std::size_t separator_word = 8;
static_assert(sizeof coeff_separator <= separator_word + 1 && sizeof row_separator <= separator_word + 1);

const Eigen::IOFormat &csv_format() {
  static const Eigen::IOFormat format(Eigen::StreamPrecision, Eigen::DontAlignCols, coeff_separator,
                                      row_separator, "", "", "", "");
  return format;
}

// A separator of at most separator_word bytes, stored as one word and advanced by its length.
struct Separator {
  char bytes[separator_word] = {};
  std::size_t size;
  explicit Separator(const std::string &text) : size(std::min(text.size(), separator_word)) {
    std::memcpy(bytes, text.data(), size);
  }
  char *write(char *out) const {
    std::memcpy(out, bytes, separator_word);
    return out + size;
  }
};

struct FileCloser {
  void operator()(std::FILE *f) const {
    if (f)
      std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The classic "C" locale, for number parsing that ignores the process locale.
locale_t classic_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the number at the start of a cell as std::stof does (leading white space skipped, text
// after the number ignored), but always in the classic locale and accepting subnormal results.
float parse_cell(const char *begin, const char *end, std::size_t line) {
  while (begin != end && is_space(*begin))
    ++begin;
  float value = 0;
  // Forms that from_chars does not take (a leading '+', hexadecimal) go through strtof_l.
  const char *p = begin;
  if (p != end && *p == '-')
    ++p;
  const bool unusual = p != end && (*p == '+' || (*p == '0' && p + 1 != end && (p[1] == 'x' || p[1] == 'X')));
  if (!unusual) {
    const std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ec == std::errc())
      return value;
    if (r.ec == std::errc::result_out_of_range)
      throw std::out_of_range("from_csv: number out of float range on line " + std::to_string(line));
    throw std::invalid_argument("from_csv: cell without a number on line " + std::to_string(line));
  }
  const std::string cell(begin, end);
  char *stop = nullptr;
  errno = 0;
  value = strtof_l(cell.c_str(), &stop, classic_locale());
  if (stop == cell.c_str())
    throw std::invalid_argument("from_csv: cell without a number on line " + std::to_string(line));
  if (errno == ERANGE && (value == 0 || std::isinf(value)))
    throw std::out_of_range("from_csv: number out of float range on line " + std::to_string(line));
  return value;
}

} // namespace

bool to_csv(const Eigen::MatrixXf &matrix, const std::string &path) {
  const Eigen::IOFormat &format = csv_format();
  File file(std::fopen(path.c_str(), "w"));
  if (!file)
    return false;
  bool ok = true;
  if (matrix.size() > 0) {
    const Separator coeff_sep(format.coeffSeparator), row_sep(format.rowSeparator);
    constexpr std::size_t buffer_size = std::size_t(1) << 20;
    std::vector<char> buffer(buffer_size);
    char *const start = buffer.data();
    char *const limit = start + buffer_size - separator_word - detail::g6_scratch;
    char *out = start;
    // The file is in row order; reading the column-major matrix across a row touches one page per
    // value, so bands of rows, one cache line of each column high, are first copied out row-major.
    constexpr Eigen::Index band_rows = 16;
    const Eigen::Index rows = matrix.rows(), cols = matrix.cols();
    std::vector<float> band(static_cast<std::size_t>(std::min(rows, band_rows) * cols));
    for (Eigen::Index top = 0; top < rows && ok; top += band_rows) {
      const Eigen::Index height = std::min(band_rows, rows - top);
      for (Eigen::Index j = 0; j < cols; ++j)
        for (Eigen::Index r = 0; r < height; ++r)
          band[static_cast<std::size_t>(r * cols + j)] = matrix(top + r, j);
      const float *value = band.data();
      for (Eigen::Index r = 0; r < height && ok; ++r) {
        if (top + r > 0)
          out = row_sep.write(out);
        for (Eigen::Index j = 0; j < cols; ++j) {
          if (j > 0)
            out = coeff_sep.write(out);
          out = detail::write_g6(out, *value++);
          if (out >= limit) {
            ok = std::fwrite(start, 1, out - start, file.get()) == std::size_t(out - start);
            out = start;
            if (!ok)
              break;
          }
        }
      }
    }
    if (ok && out != start)
      ok = std::fwrite(start, 1, out - start, file.get()) == std::size_t(out - start);
  }
  std::FILE *f = file.release();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

Eigen::MatrixXf from_csv(const std::string &path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    std::cerr << "File " << path << " could not be opened." << std::endl;
    return Eigen::MatrixXf();
  }
  // Read the whole file at once; the size is only a hint, so pipes and growing files still work.
  std::string text;
  struct stat info;
  if (fstat(fileno(file.get()), &info) == 0 && info.st_size > 0)
    text.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<char> chunk(std::size_t(1) << 20);
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
    text.append(chunk.data(), got);

  std::vector<float> values;
  values.reserve(text.size() / 8); // a coefficient and its separator take about that much
  std::size_t rows = 0;
  std::size_t cols = 0;
  const char *p = text.data();
  const char *const end = p + text.size();
  while (p != end) {
    const char *line_end = static_cast<const char *>(std::memchr(p, '\n', end - p));
    if (!line_end)
      line_end = end;
    const std::size_t before = values.size();
    const char *cell = p;
    while (cell != line_end) {
      const char *comma = static_cast<const char *>(std::memchr(cell, ',', line_end - cell));
      const char *cell_end = comma ? comma : line_end;
      values.push_back(parse_cell(cell, cell_end, rows + 1));
      cell = comma ? comma + 1 : line_end;
    }
    const std::size_t count = values.size() - before;
    // Rows of unequal length would shift values into other rows without notice.
    if (rows == 0)
      cols = count;
    else if (count != cols)
      throw std::invalid_argument("from_csv: line " + std::to_string(rows + 1) + " holds " +
                                  std::to_string(count) + " values, line 1 holds " + std::to_string(cols));
    ++rows;
    p = line_end == end ? end : line_end + 1;
  }
  using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  return Eigen::Map<const RowMajor>(values.data(), static_cast<Eigen::Index>(rows),
                                    static_cast<Eigen::Index>(cols));
}

void treatment(Eigen::MatrixXf &matrix) {
  for (Eigen::Index j = 0; j < matrix.cols(); ++j)
    for (Eigen::Index i = 0; i < matrix.rows(); ++i)
      if (!std::isfinite(matrix(i, j)))
        matrix(i, j) = 0;
}

// Emits the library's own exported instance of the header-defined sample loader; a constant
// address, so nothing runs at load time.
[[maybe_unused]] __attribute__((used)) static constexpr auto *exported_sample_ratings = &sample_ratings;

} // namespace nodara
