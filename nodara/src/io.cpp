#include "nodara/io.h"

#include "nodara/detail/staged_csv.h"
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
#include <string_view>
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
static_assert(std::string_view(coeff_separator) == detail::list_separator,
              "the writer takes the coefficient separator from the list writer");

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

// What may follow the number in a cell: blanks, and the "\r" of a "\r\n" line end.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool only_blanks(const char *begin, const char *end) { return std::all_of(begin, end, is_blank); }

// The cell as a message shows it: control characters escaped, long cells cut.
std::string shown(const char *begin, const char *end) {
  constexpr std::size_t most = 32;
  std::string text;
  const char *c = begin;
  for (; c != end && text.size() < most; ++c) {
    if (*c == '\t')
      text += "\\t";
    else if (*c == '\r')
      text += "\\r";
    else if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(*c));
      text += hex;
    } else
      text += *c;
  }
  if (c != end)
    text += "...";
  return text;
}

// Where a cell is: its line and its place on the line, both counted from 1.
struct CellPlace {
  std::size_t line, cell;
};

[[noreturn]] void no_number(CellPlace at, const char *cell, const char *end) {
  throw std::invalid_argument("from_csv: cell " + std::to_string(at.cell) + " on line " +
                              std::to_string(at.line) + " holds no number: \"" + shown(cell, end) + "\"");
}

[[noreturn]] void out_of_float_range(CellPlace at) {
  throw std::out_of_range("from_csv: number out of float range on line " + std::to_string(at.line));
}

// The number that fills a cell. Leading white space is skipped as std::stof skips it; after the
// number only blanks may follow, so that a file separated by tabs, blanks or ";" cannot pass for
// a column of its first values. Always the classic locale, and subnormal results are accepted.
float parse_cell(const char *const cell, const char *const end, CellPlace at) {
  const char *begin = cell;
  while (begin != end && is_space(*begin))
    ++begin;
  float value = 0;
  const char *stop = nullptr;
  // Forms that from_chars does not take (a leading '+', hexadecimal) go through strtof_l.
  const char *p = begin;
  if (p != end && *p == '-')
    ++p;
  const bool unusual = p != end && (*p == '+' || (*p == '0' && p + 1 != end && (p[1] == 'x' || p[1] == 'X')));
  if (!unusual) {
    const std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
      out_of_float_range(at);
    if (r.ec != std::errc())
      no_number(at, cell, end);
    stop = r.ptr;
  } else {
    const std::string text(begin, end);
    char *text_stop = nullptr;
    errno = 0;
    value = strtof_l(text.c_str(), &text_stop, classic_locale());
    if (text_stop == text.c_str())
      no_number(at, cell, end);
    if (errno == ERANGE && (value == 0 || std::isinf(value)))
      out_of_float_range(at);
    stop = begin + (text_stop - text.c_str());
  }
  if (!only_blanks(stop, end))
    throw std::invalid_argument("from_csv: cell " + std::to_string(at.cell) + " on line " +
                                std::to_string(at.line) + " holds text after its number: \"" +
                                shown(cell, end) + "\"");
  return value;
}

} // namespace

namespace {

// Writes the matrix text to the descriptor `fd`; 0, or the errno of the first write that failed.
int write_csv_text(const Eigen::MatrixXf &matrix, int fd) {
  if (matrix.size() == 0)
    return 0;
  const Eigen::IOFormat &format = csv_format();
  const Separator row_sep(format.rowSeparator);
  // The text goes out in whole blocks, so that every write but the last starts and ends on a block
  // boundary of the file: the page cache then takes each in one large piece, where writes of odd
  // sizes cost a third more. The buffer is small enough to stay in the allocator's heap rather than
  // be mapped afresh and faulted in on every call (a zero-filled one of 1 MB cost a quarter of a
  // whole run), and neither cleared nor kept.
  constexpr std::size_t block = std::size_t(1) << 16;
  // Values formatted per call: a row is written in pieces, so that any row length fits the buffer.
  constexpr std::size_t piece = 256;
  constexpr std::size_t buffer_size =
      block + piece * detail::g6_list_value_bytes + detail::g6_list_scratch + separator_word;
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  char *const start = buffer.get();
  char *out = start;
  // The file is in row order; reading the column-major matrix across a row touches one page per
  // value, so bands of rows, one cache line of each column high, are first copied out row-major.
  constexpr Eigen::Index band_rows = 16;
  const Eigen::Index rows = matrix.rows(), cols = matrix.cols();
  const std::unique_ptr<float[]> band(new float[static_cast<std::size_t>(std::min(rows, band_rows) * cols)]);
  for (Eigen::Index top = 0; top < rows; top += band_rows) {
    const Eigen::Index height = std::min(band_rows, rows - top);
    for (Eigen::Index j = 0; j < cols; ++j)
      for (Eigen::Index r = 0; r < height; ++r)
        band[static_cast<std::size_t>(r * cols + j)] = matrix(top + r, j);
    const float *value = band.get();
    for (Eigen::Index r = 0; r < height; ++r) {
      if (top + r > 0)
        out = row_sep.write(out);
      for (Eigen::Index j = 0; j < cols; j += static_cast<Eigen::Index>(piece)) {
        // A full block goes out before the next piece, never after one: the row's last separator
        // must still be in the buffer when it is taken back below.
        if (out - start >= static_cast<std::ptrdiff_t>(block)) {
          if (const int error = detail::write_all(fd, start, block))
            return error;
          out -= block;
          std::memmove(start, start + block, static_cast<std::size_t>(out - start));
        }
        const auto count = static_cast<std::size_t>(std::min(static_cast<Eigen::Index>(piece), cols - j));
        out = detail::write_g6_list(out, value + j, count);
      }
      // The list writer ends every value with the coefficient separator; a row ends without one.
      out -= sizeof coeff_separator - 1;
      value += cols;
    }
  }
  return detail::write_all(fd, start, static_cast<std::size_t>(out - start));
}

} // namespace

bool detail::stage_csv(const Eigen::MatrixXf &matrix, const std::string &path, StagedFile &staged) {
  csv_format();
  // The writer hands over whole blocks, straight to the descriptor: a stream's buffer would only
  // split them.
  return stage_whole_file(
      path, [&matrix](int fd) { return write_csv_text(matrix, fd); }, staged);
}

bool to_csv(const Eigen::MatrixXf &matrix, const std::string &path) {
  detail::StagedFile staged;
  return detail::stage_csv(matrix, path, staged) && detail::commit(staged);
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
    for (std::size_t number = 1; cell != line_end; ++number) {
      const char *comma = static_cast<const char *>(std::memchr(cell, ',', line_end - cell));
      const char *cell_end = comma ? comma : line_end;
      // A trailing comma ends a row, also when blanks or the "\r" of "\r\n" follow it.
      if (!comma && cell != p && only_blanks(cell, cell_end))
        break;
      values.push_back(parse_cell(cell, cell_end, {rows + 1, number}));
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
