#include "driver.h"

#include "nodara/io.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace driver {

namespace {

usage_error read_error(const std::string &path, int error) {
  return usage_error("cannot read " + path + ": " + std::strerror(error));
}

// Owns a file descriptor and closes it when it goes out of scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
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
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0)
    throw read_error(path, errno);
  return file;
}

} // namespace

void check_before_reading(const std::string &path) {
  struct stat info;
  open_for_reading(path, info);
  if (S_ISDIR(info.st_mode))
    throw usage_error(path + " is a folder, not a file");
}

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
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw usage_error(std::string(what) + " must be a number, not '" + text + "'");
  return value;
}

void write_matrix(const Eigen::MatrixXf &m, const std::string &path) {
  if (!nodara::to_csv(m, path))
    throw usage_error("cannot write " + path);
}

void write_int_matrix(const Eigen::MatrixXi &m, const std::string &path) {
  write_matrix(Eigen::MatrixXf(m.cast<float>()), path);
}

void write_column(const Eigen::ArrayXf &a, const std::string &path) {
  write_matrix(Eigen::MatrixXf(a.matrix()), path);
}

void write_scalar(float value, const std::string &path) {
  write_matrix(Eigen::MatrixXf(Eigen::MatrixXf::Constant(1, 1, value)), path);
}

void write_text(const std::string &text, const std::string &path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!(file << text << '\n') || !file.flush())
    throw usage_error("cannot write " + path);
}

std::string size_text(double bytes) {
  static const char *const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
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
  return p.replace_filename(p.stem().string() + "." + tag + p.extension().string()).string();
}

} // namespace driver
