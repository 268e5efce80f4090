#include "matrixfile.h"

#include <nodara/io.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    const std::string own = "/dev/fd/" + std::to_string(fd);
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && ::stat(own.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
      return own;
    return path;
  }

private:
  bool kindIsRegular(const struct stat &info) {
    if (S_ISREG(info.st_mode))
      return true;
    problem = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    return false;
  }
};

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
