#include "matrixfile.h"

#include <nodara/detail/whole_file.h>
#include <nodara/io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name under which this process reads the file open on `fd` itself, whatever its path now
// names: its entry in /dev/fd, where the system has one for it; otherwise empty.
std::string ownName(int fd) {
  const std::string own = "/dev/fd/" + std::to_string(fd);
  struct stat opened, named;
  if (::fstat(fd, &opened) == 0 && ::stat(own.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino)
    return own;
  return std::string();
}

// A descriptor of a regular file opened for reading, or the reason there is none.
struct RegularFile {
  int fd = -1;
  std::string problem;

  explicit RegularFile(const std::string &path) {
    // Looking first spares devices an open at all; the descriptor's own kind is then checked
    // again, as the path may have been given another file in between.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      problem = errno == ENOENT ? "is missing" : std::string("cannot be read: ") + std::strerror(errno);
      return;
    }
    if (!kindIsRegular(info))
      return;
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      problem = std::string("cannot be read: ") + std::strerror(errno);
      return;
    }
    if (::fstat(fd, &info) != 0) {
      problem = std::string("cannot be read: ") + std::strerror(errno);
      return;
    }
    kindIsRegular(info);
  }
  ~RegularFile() {
    if (fd >= 0)
      ::close(fd);
  }
  RegularFile(const RegularFile &) = delete;
  RegularFile &operator=(const RegularFile &) = delete;

  bool ok() const { return fd >= 0 && problem.empty(); }

  // The name under which this process reads the opened file itself, whatever the path now names:
  // the descriptor's entry in /dev/fd, where the system has one for it; otherwise the path.
  std::string readablePath(const std::string &path) const {
    const std::string own = ownName(fd);
    return own.empty() ? path : own;
  }

private:
  bool kindIsRegular(const struct stat &info) {
    if (S_ISREG(info.st_mode))
      return true;
    problem = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    return false;
  }
};

// The room that one value takes at most on a first line, its separator and the blanks around it
// included. The widest value of the files that the system writes takes 14 bytes with its ", "
// ("-1.17549e-38, "), one written with 18 digits after the point 27 ("-1.000000000000000000e+00, "),
// and the rest is left for columns aligned with blanks.
constexpr std::size_t kValueRoom = 64;
// The room for what may end the line after its values: a trailing comma, blanks and a "\r".
constexpr std::size_t kLineEndRoom = 64;

// The longest first line, without its "\n", that `labels` values can fill.
std::size_t firstLineRoom(std::size_t labels) {
  const std::size_t most = std::numeric_limits<std::size_t>::max() - 1;
  return labels > (most - kLineEndRoom) / kValueRoom ? most : labels * kValueRoom + kLineEndRoom;
}

// The start of the file's first line that settles how many values the line holds against `labels`:
// the whole line with its "\n" when it ends within the room that `labels` values can fill; else the
// line up to and including its comma number labels + 1, which the reader takes as labels + 1 values
// (a trailing comma ends a row), when that comma comes within what was read; else nothing but the
// finding that the line is longer than the room. Empty for an empty file. Nothing when the file
// cannot be read, which the reader then reports. Reads no more than the room and its "\n".
struct FirstLine {
  enum End { Whole, PastLabels, TooLong };
  std::string text;
  End end = Whole;
};

std::optional<FirstLine> firstLine(int fd, std::size_t labels) {
  FirstLine line;
  std::size_t commas = 0;
  char chunk[1 << 16];
  // A line that fits the room has its "\n" within this many bytes.
  const std::size_t most = firstLineRoom(labels) + 1;
  for (;;) {
    if (line.text.size() >= most) {
      line.text.clear();
      line.end = FirstLine::TooLong;
      return line;
    }
    const std::size_t want = std::min(sizeof chunk, most - line.text.size());
    const ssize_t got = ::pread(fd, chunk, want, static_cast<off_t>(line.text.size()));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      return line;
    const char *const end = chunk + got;
    if (const char *newline = static_cast<const char *>(std::memchr(chunk, '\n', std::size_t(got)))) {
      line.text.append(chunk, std::size_t(newline + 1 - chunk));
      return line;
    }
    for (const char *comma = chunk; (comma = static_cast<const char *>(std::memchr(comma, ',', end - comma)));
         ++comma)
      if (++commas > labels) {
        line.text.append(chunk, std::size_t(comma + 1 - chunk));
        line.end = FirstLine::PastLabels;
        return line;
      }
    line.text.append(chunk, std::size_t(got));
  }
}

// The number of values that nodara::from_csv reads in `text`, counted by the reader itself so that
// no rule of its cells can be counted otherwise; read from a file in memory. Nothing when no such
// file can be made. Lets the reader's exceptions pass.
std::optional<std::size_t> valuesOn(const std::string &text) {
  const int fd = ::memfd_create("first-line", MFD_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::optional<std::size_t> values;
  const bool whole = nodara::detail::write_all(fd, text.data(), text.size()) == 0;
  const std::string name = ownName(fd);
  try {
    // Text that is not empty gives at least one row; none means the reader could not open it.
    if (whole && !name.empty()) {
      const Eigen::MatrixXf line = nodara::from_csv(name);
      if (line.rows() > 0)
        values = std::size_t(line.cols());
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return values;
}

std::string counted(std::size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string labelsText(std::size_t labels) {
  return "; the study has " + counted(labels, "node label", "node labels");
}

} // namespace

std::string matrixFileProblem(const std::string &path) { return RegularFile(path).problem; }

Eigen::MatrixXf readMatrixFile(const std::string &path) {
  const RegularFile file(path);
  if (!file.ok()) {
    std::cerr << "File " << path << " " << file.problem << "." << std::endl;
    return Eigen::MatrixXf();
  }
  return nodara::from_csv(file.readablePath(path));
}

std::string firstLineProblem(const std::string &path, std::size_t labels) {
  if (labels == 0)
    return std::string();
  const RegularFile file(path);
  if (!file.ok())
    return std::string();
  const std::optional<FirstLine> line = firstLine(file.fd, labels);
  if (line && line->end == FirstLine::TooLong)
    return "holds a first line longer than " + counted(labels, "value", "values") + " can fill (" +
           counted(firstLineRoom(labels), "byte", "bytes") + ")" + labelsText(labels);
  if (!line || line->text.empty())
    return std::string();
  std::optional<std::size_t> values;
  try {
    values = valuesOn(line->text);
  } catch (const std::exception &) {
    // A cell the reader refuses is its to report, when it reads the whole file.
    return std::string();
  }
  if (!values || *values == labels)
    return std::string();
  return (line->end == FirstLine::Whole ? "holds " + counted(*values, "value", "values")
                                        : "holds more than " + counted(labels, "value", "values")) +
         " on its first line" + labelsText(labels);
}

std::string shapeProblem(const Eigen::MatrixXf &matrix, std::size_t labels) {
  const Eigen::Index rows = matrix.rows(), cols = matrix.cols();
  if (rows == cols && (labels == 0 || std::size_t(rows) == labels))
    return std::string();
  return "holds a " + std::to_string(rows) + " x " + std::to_string(cols) + " matrix" +
         (labels > 0 ? labelsText(labels) : std::string(", which is not square"));
}
