/*
 * Support code for the command-line tools. It reads matrix files and turns their failures into
 * usage_error messages that name the path. It parses 0/1 flags, counts and numbers from argument
 * text, and writes results as CSV, warning on stderr when a result holds NaN. The NaN warning
 * quotes the name stored by set_function_name, so that name must be set before any write. The file
 * also guards large allocations against the memory the machine reports as available.
 */
#include "driver.h"

#include "nodara/detail/staged_csv.h"
#include "nodara/detail/whole_file.h"
#include "nodara/io.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace driver {

namespace {

// The function being run, as its notes name it.
std::string function_name;

usage_error read_error(const std::string &path, int error) {
  return usage_error("cannot read " + path + ": " + std::strerror(error));
}

usage_error write_error(const std::string &path, int error) {
  return usage_error("cannot write " + path + ": " + std::strerror(error));
}

// Owns a file descriptor and closes it when it goes out of scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  // Moving sets the source to -1, so only one object closes the descriptor when open_for_reading
  // returns it by value.
  Descriptor(Descriptor &&other) noexcept : fd(other.fd) { other.fd = -1; }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

// `path` opened for reading, its type in `info`. Without blocking, so that a pipe without a writer
// yet is not waited for here.
Descriptor open_for_reading(const std::string &path, struct stat &info) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // errno is read right after whichever call failed, open or fstat.
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0)
    throw read_error(path, errno);
  return file;
}

} // namespace

// The returned descriptor is closed at once. Opening a folder read-only can succeed, so the mode
// test after the open is what rejects folders.
void check_before_reading(const std::string &path) {
  struct stat info;
  open_for_reading(path, info);
  if (S_ISDIR(info.st_mode))
    throw usage_error(path + " is a folder, not a file");
}

// Only regular files are drained to their end, in chunks of 1 << 20 = 1048576 bytes, so that a
// read error surfaces here. Pipes and devices return at once. A positive count just continues the
// loop, and EINTR retries.
void check_after_reading(const std::string &path) {
  struct stat info;
  const Descriptor file = open_for_reading(path, info);
  if (!S_ISREG(info.st_mode))
    return;
  std::vector<char> chunk(std::size_t(1) << 20);
  for (;;) {
    const ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
    if (got == 0)
      return;
    if (got < 0 && errno != EINTR)
      throw read_error(path, errno);
  }
}

Eigen::MatrixXf read_matrix(const std::string &path) {
  // std::bad_alloc is rethrown unchanged, so running out of memory is not reported as a bad file
  // format. Every other exception becomes a usage_error that names the path.
  return read_checked(path, [&path] {
    try {
      return nodara::from_csv(path);
    } catch (const std::bad_alloc &) {
      throw;
    } catch (const std::exception &e) {
      throw usage_error(path + " is not a matrix file (" + e.what() + ")");
    }
  });
}

bool parse_flag(const std::string &text, const char *what) {
  // Only the exact texts "0" and "1" are accepted; "true" or " 1" is refused.
  if (text == "0" || text == "1")
    return text == "1";
  throw usage_error(std::string(what) + " must be 0 or 1, not '" + text + "'");
}

unsigned long parse_count(const std::string &text, const char *what) {
  return parse_whole<unsigned long>(text, what);
}

float parse_number(const std::string &text, const char *what) {
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed. "1.5x" stops at the x and is refused, and an out-of-range
  // value such as "1e60" gives result_out_of_range and is refused too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw usage_error(std::string(what) + " must be a number, not '" + text + "'");
  return value;
}

void set_function_name(const std::string &name) { function_name = name; }

std::string shape_text(const Eigen::MatrixXf &m) {
  return std::to_string(m.rows()) + " x " + std::to_string(m.cols());
}

// The file is written before NaNs are counted, so a warning follows only a successful write. cause
// runs only when NaNs exist: 2 NaNs in a 2 x 3 result with cause "NaN in the input" prints "2 of 6
// values are NaN (NaN in the input)".
void write_matrix(const Eigen::MatrixXf &m, const std::string &path, const NanCause &cause) {
  if (!nodara::to_csv(m, path))
    throw write_error(path, errno);
  const Eigen::Index nans = m.array().isNaN().count();
  if (nans == 0)
    return;
  const std::string why = cause ? cause() : std::string();
  std::cerr << "nodara " << function_name << ": " << nans << " of " << m.size() << " values "
            << (nans == 1 ? "is" : "are") << " NaN" << (why.empty() ? "" : " (" + why + ")") << "\n";
}

void write_int_matrix(const Eigen::MatrixXi &m, const std::string &path) {
  write_matrix(Eigen::MatrixXf(m.cast<float>()), path);
}

void write_column(const Eigen::ArrayXf &a, const std::string &path, const NanCause &cause) {
  write_matrix(Eigen::MatrixXf(a.matrix()), path, cause);
}

void write_scalar(float value, const std::string &path, const NanCause &cause) {
  write_matrix(Eigen::MatrixXf(Eigen::MatrixXf::Constant(1, 1, value)), path, cause);
}

// The returned text is meant for a NanCause. NaN is tested before infinity, and an empty result
// makes write_matrix print no parentheses.
std::string nan_in_input(const Eigen::MatrixXf &m) {
  if (m.array().isNaN().any())
    return "NaN in the input";
  if (m.array().isInf().any())
    return "an infinity in the input";
  return "";
}

void require_square(const Eigen::MatrixXf &m, const std::string &path, const std::string &what) {
  if (m.rows() != m.cols())
    throw usage_error(path + " holds a " + shape_text(m) + " matrix; " + what + " needs a square one");
}

// The scan covers the diagonal and the entries above it. It ends in a throw on every path, either
// naming the first negative entry or blaming a negative cycle.
void refuse_negative_strength(const Eigen::MatrixXf &W, const std::string &path, const char *what) {
  for (Eigen::Index i = 0; i < W.rows(); ++i)
    for (Eigen::Index j = i; j < W.cols(); ++j) {
      const float w = W(i, j);
      // For -infinity, 1.0f / w is -0, which is not below 0, so that entry passes. An entry of
      // -1.5 at W(0, 2) is reported as row 1, column 3.
      if (w < 0 && 1.0f / w < 0) {
        std::ostringstream value;
        value << w;
        throw usage_error(path + " holds the negative strength " + value.str() + " at row " +
                          std::to_string(i + 1) + ", column " + std::to_string(j + 1) + "; " + what +
                          " needs strengths of 0 or more on and above the diagonal");
      }
    }
  throw usage_error(std::string(what) + " found no shortest paths in " + path +
                    " (a cycle of negative length)");
}

void write_text(const std::string &text, const std::string &path) {
  if (!nodara::detail::write_whole_file(path, text + "\n"))
    throw write_error(path, errno);
}

// Every file is staged before any commit. A staging failure names its own path with errno, and a
// failed commit names the path at commit.failed.
void write_matrices(const std::vector<std::pair<Eigen::MatrixXf, std::string>> &results) {
  std::vector<nodara::detail::StagedFile> staged(results.size());
  for (std::size_t k = 0; k < results.size(); ++k)
    if (!nodara::detail::stage_csv(results[k].first, results[k].second, staged[k]))
      throw write_error(results[k].second, errno);
  const nodara::detail::GroupCommit commit = nodara::detail::commit_all(staged);
  if (!commit.committed)
    throw write_error(results[commit.failed].second, commit.error);
}

double available_memory() {
  // MemAvailable counts what can be had without swapping, caches that can be dropped included.
  if (std::FILE *info = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kilobytes = 0;
    bool found = false;
    // Reading stops at the first MemAvailable line. Its kB value is multiplied by 1024 below.
    while (!found && std::fgets(line, sizeof line, info))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(info);
    if (found)
      return 1024.0 * static_cast<double>(kilobytes);
  }
  // The fallback multiplies free physical pages by the page size, and gives 0 when either is
  // unknown.
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 0;
}

void check_memory_for(std::uint64_t rows, std::uint64_t cols, double copies, const char *what) {
  const double result = 4.0 * static_cast<double>(rows) * static_cast<double>(cols);
  const double needed = copies * result;
  const double available = available_memory();
  // Memory that cannot be measured (0) never refuses the work. Example: a 20000 x 20000 result is
  // 1.6e9 bytes; with copies = 3, 4.8e9 is needed, so 8e9 available (half is 4e9) throws.
  if (available <= 0 || needed <= available / 2)
    return;
  std::string message = "not enough memory for the " + std::to_string(rows) + " x " + std::to_string(cols) +
                        " " + what + " (" + size_text(result);
  if (copies > 1)
    message += ", " + size_text(needed) + " while it is computed";
  throw usage_error(message + "): more than half of the " + size_text(available) +
                    " the machine has available");
}

std::string size_text(double bytes) {
  static const char *const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  // Units step by 1000 and stop at EB. Precision 3 keeps three significant digits, so 1234567
  // prints as "1.23 MB".
  while (bytes >= 1000 && unit + 1 < std::size(units)) {
    bytes /= 1000;
    ++unit;
  }
  std::ostringstream text;
  text.precision(3);
  text << bytes << " " << units[unit];
  return text.str();
}

std::string tagged_path(const std::string &path, const std::string &tag) {
  std::filesystem::path p(path);
  // "out/result.csv" tagged "err" becomes "out/result.err.csv", and "out/result" without an
  // extension becomes "out/result.err".
  return p.replace_filename(p.stem().string() + "." + tag + p.extension().string()).string();
}

} // namespace driver
