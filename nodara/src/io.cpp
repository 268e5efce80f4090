#include "nodara/io.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// The fixed output format of to_csv; the writer below takes its separators from it.
const Eigen::IOFormat &csv_format() {
  static const Eigen::IOFormat format(Eigen::StreamPrecision, Eigen::DontAlignCols, ", ", "\n", "", "", "",
                                      "");
  return format;
}

// Powers of ten for every normal float and its scale factor to six digits: 10^-46 ... 10^45.
constexpr int pow10_min = -46;
constexpr double pow10_table[] = {
    1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33,
    1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19,
    1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-09, 1e-08, 1e-07, 1e-06, 1e-05,
    1e-04, 1e-03, 1e-02, 1e-01, 1e+00, 1e+01, 1e+02, 1e+03, 1e+04, 1e+05, 1e+06, 1e+07, 1e+08, 1e+09,
    1e+10, 1e+11, 1e+12, 1e+13, 1e+14, 1e+15, 1e+16, 1e+17, 1e+18, 1e+19, 1e+20, 1e+21, 1e+22, 1e+23,
    1e+24, 1e+25, 1e+26, 1e+27, 1e+28, 1e+29, 1e+30, 1e+31, 1e+32, 1e+33, 1e+34, 1e+35, 1e+36, 1e+37,
    1e+38, 1e+39, 1e+40, 1e+41, 1e+42, 1e+43, 1e+44, 1e+45};
inline double pow10(int k) { return pow10_table[k - pow10_min]; }

// "00" "01" ... "99", for writing digits in pairs.
constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// x * 10^p with a single rounding where the power is exact in double.
inline double scale(double x, int p) {
  if (p >= 0)
    return x * pow10(p);
  if (p >= -22)
    return x / pow10(-p);
  return x * pow10(p);
}

// Writes `value` as printf("%g") would at precision 6 and returns the end. Normal floats take a
// fast path: the six significant digits are the rounded product of the value and a power of ten,
// exact unless the product lies next to a rounding tie, where the exact library conversion decides.
char *format_g6(char *out, float value) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3); // glibc would spell a sign-bit NaN "-nan"
    return out + 3;
  }
  double x = value;
  if (std::isinf(x) || x == 0 || std::fabs(x) < static_cast<double>(std::numeric_limits<float>::min()))
    return std::to_chars(out, out + 32, x, std::chars_format::general, 6).ptr;

  const bool negative = x < 0;
  const double a = std::fabs(x);
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int e2 = static_cast<int>((bits >> 23) & 0xff) - 127;
  int e10 = (e2 * 78913) >> 18; // floor(e2 * log10(2)), off by at most one
  while (a >= pow10(e10 + 1))
    ++e10;
  while (a < pow10(e10))
    --e10;
  const double y = scale(a, 5 - e10); // in [1e5, 1e6) up to a relative error of a few 1e-16
  const double floor_y = std::floor(y);
  const double fraction = y - floor_y;
  if (std::fabs(fraction - 0.5) < 1e-6)
    return std::to_chars(out, out + 32, x, std::chars_format::general, 6).ptr;
  std::uint32_t digits = static_cast<std::uint32_t>(floor_y) + (fraction > 0.5 ? 1 : 0);
  if (digits >= 1000000) {
    digits /= 10;
    ++e10;
  }
  char d[6];
  const std::uint32_t high = digits / 10000, low = digits % 10000;
  std::memcpy(d, two_digits + 2 * high, 2);
  std::memcpy(d + 2, two_digits + 2 * (low / 100), 2);
  std::memcpy(d + 4, two_digits + 2 * (low % 100), 2);
  int n = 6;
  while (n > 1 && d[n - 1] == '0')
    --n;

  if (negative)
    *out++ = '-';
  if (e10 < -4 || e10 >= 6) {
    *out++ = d[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, d + 1, n - 1);
      out += n - 1;
    }
    *out++ = 'e';
    *out++ = e10 < 0 ? '-' : '+';
    const int e = e10 < 0 ? -e10 : e10;
    *out++ = static_cast<char>('0' + e / 10);
    *out++ = static_cast<char>('0' + e % 10);
  } else if (e10 >= 0) {
    const int integer_digits = e10 + 1;
    for (int i = 0; i < integer_digits; ++i)
      *out++ = i < n ? d[i] : '0';
    if (n > integer_digits) {
      *out++ = '.';
      std::memcpy(out, d + integer_digits, n - integer_digits);
      out += n - integer_digits;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -e10 - 1; ++i)
      *out++ = '0';
    std::memcpy(out, d, n);
    out += n;
  }
  return out;
}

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
    // Row order is the file's order; a row-major copy keeps the reads sequential.
    const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows = matrix;
    const std::string &coeff_sep = format.coeffSeparator;
    const std::string &row_sep = format.rowSeparator;
    constexpr std::size_t buffer_size = std::size_t(1) << 20;
    constexpr std::size_t longest_item = 64; // a coefficient plus a separator
    std::vector<char> buffer(buffer_size);
    char *const start = buffer.data();
    char *const limit = start + buffer_size - longest_item - row_sep.size() - coeff_sep.size();
    char *out = start;
    const float *value = rows.data();
    for (Eigen::Index i = 0; i < rows.rows() && ok; ++i) {
      if (i > 0) {
        std::memcpy(out, row_sep.data(), row_sep.size());
        out += row_sep.size();
      }
      for (Eigen::Index j = 0; j < rows.cols(); ++j) {
        if (j > 0) {
          std::memcpy(out, coeff_sep.data(), coeff_sep.size());
          out += coeff_sep.size();
        }
        out = format_g6(out, *value++);
        if (out >= limit) {
          ok = std::fwrite(start, 1, out - start, file.get()) == std::size_t(out - start);
          out = start;
          if (!ok)
            break;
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
