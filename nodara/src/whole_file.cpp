#include "nodara/detail/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace nodara::detail {

namespace {

// Where the bytes of a result go.
struct Destination {
  std::string name;      // the name that ends up holding them: the result, or the file its link leads to
  bool in_place = false; // no regular file: written through the path itself
  bool replaces = false; // a regular file is there
  mode_t mode = 0;       // its permission bits
};

// The folder part of `path`, its final "/" included; empty for a bare name.
std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The end of a chain of symbolic links, each link's text read as the kernel reads it: relative
// to the link's own folder.
struct LinkEnd {
  std::string name;
  bool followed = false; // false for a chain that cannot be followed by name (too long, unreadable)
  bool exists = false;   // false where the last link dangles
  struct stat info {};   // of the name at the end, where it exists
};

LinkEnd end_of_links(const std::string &link) {
  LinkEnd end;
  end.name = link;
  for (int hops = 0; hops <= 40; ++hops) {
    if (lstat(end.name.c_str(), &end.info) != 0) {
      end.followed = errno == ENOENT;
      return end;
    }
    if (!S_ISLNK(end.info.st_mode)) {
      end.followed = end.exists = true;
      return end;
    }
    // The links of /proc (/dev/stdout leads to one) stand for a descriptor, not for a name: the
    // file is written through them, as it is opened there.
    struct statfs where;
    const std::string folder = folder_of(end.name);
    if (statfs(folder.empty() ? "." : folder.c_str(), &where) != 0 || where.f_type == PROC_SUPER_MAGIC)
      return end;
    char text[PATH_MAX];
    const ssize_t size = readlink(end.name.c_str(), text, sizeof text);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof text)
      return end;
    const std::string target(text, static_cast<std::size_t>(size));
    end.name = target[0] == '/' ? target : folder + target;
  }
  return end;
}

Destination destination_of(const std::string &path) {
  Destination d;
  d.name = path;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    // Nothing there: a new file. Any other failure is the one opening the path would meet.
    d.in_place = errno != ENOENT;
    return d;
  }
  if (S_ISLNK(info.st_mode)) {
    // Written through as it stands: a link that leads to no regular file, one that cannot be
    // followed by name, and one that changed meanwhile.
    struct stat followed;
    const bool leads_somewhere = stat(path.c_str(), &followed) == 0;
    const bool dangles = !leads_somewhere && errno == ENOENT;
    const LinkEnd end = end_of_links(path);
    const bool same = leads_somewhere
                          ? end.exists && S_ISREG(followed.st_mode) && end.info.st_dev == followed.st_dev &&
                                end.info.st_ino == followed.st_ino
                          : dangles && !end.exists;
    if (!end.followed || !same) {
      d.in_place = true;
      return d;
    }
    d.name = end.name;
    if (!end.exists)
      return d; // created where the link dangles
    info = end.info;
  } else if (!S_ISREG(info.st_mode)) {
    d.in_place = true;
    return d;
  }
  d.replaces = true;
  d.mode = info.st_mode & 0777;
  return d;
}

std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Bits for a temporary name: from the kernel's generator, or from the clock where it has none.
std::uint64_t name_bits(int attempt) {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 44);
  }
  return mixed(bits + static_cast<std::uint64_t>(attempt));
}

// A new file in `folder` under a name of its own, as creating a file there would make it; its
// descriptor, or -1 with errno set.
int create_temporary(const std::string &folder, std::string &name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::uint64_t count = sizeof letters - 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = name_bits(attempt);
    name = folder + temporary_prefix;
    for (int i = 0; i < 6; ++i, bits /= count)
      name += letters[bits % count];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

// Closes `fd` after a write that ended with `error` (0 for none); the first error, 0 for none.
int close_after(int fd, int error) {
  if (::close(fd) != 0 && error == 0)
    error = errno != 0 ? errno : EIO;
  return error;
}

// Writes through `fd` and closes it; the first error, 0 for none. An exception of `write` closes
// it and passes on.
int write_and_close(int fd, const std::function<int(int fd)> &write) {
  int error = 0;
  try {
    error = write(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return close_after(fd, error);
}

// The result of a write that ended with `error`, errno holding it on failure.
bool ended(int error) {
  if (error == 0)
    return true;
  errno = error;
  return false;
}

} // namespace

int write_all(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (written == 0)
      return EIO;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : temporary(std::exchange(other.temporary, std::string())), name(std::move(other.name)) {}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept {
  if (this != &other) {
    discard(*this);
    temporary = std::exchange(other.temporary, std::string());
    name = std::move(other.name);
  }
  return *this;
}

StagedFile::~StagedFile() { discard(*this); }

bool stage_whole_file(const std::string &path, const std::function<int(int fd)> &write, StagedFile &staged) {
  discard(staged);
  const Destination d = destination_of(path);
  staged.name = d.name;
  if (d.in_place) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return false;
    return ended(write_and_close(fd, write));
  }
  if (d.replaces) {
    // A file that may not be written in place (read-only, one of /proc) is not replaced either;
    // opening it changes nothing in it.
    const int probe = ::open(d.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0)
      return false;
    ::close(probe);
  }
  std::string temporary;
  const int fd = create_temporary(folder_of(d.name), temporary);
  if (fd < 0)
    return false;
  // The permission bits are the replaced file's, as a write in place keeps them; a file system
  // that has none to set takes the file as it is.
  if (d.replaces)
    (void)::fchmod(fd, d.mode);
  int error = 0;
  try {
    error = write_and_close(fd, write);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return ended(error);
  }
  staged.temporary = std::move(temporary);
  return true;
}

bool commit(StagedFile &staged) {
  if (staged.temporary.empty())
    return true;
  const bool renamed = ::rename(staged.temporary.c_str(), staged.name.c_str()) == 0;
  if (renamed)
    staged.temporary.clear();
  else
    discard(staged);
  return renamed;
}

void discard(StagedFile &staged) {
  if (staged.temporary.empty())
    return;
  const int error = errno;
  ::unlink(staged.temporary.c_str());
  staged.temporary.clear();
  errno = error;
}

bool write_whole_file(const std::string &path, const std::function<int(int fd)> &write) {
  StagedFile staged;
  return stage_whole_file(path, write, staged) && commit(staged);
}

bool stage_whole_file(const std::string &path, const std::string &bytes, StagedFile &staged) {
  return stage_whole_file(
      path, [&bytes](int fd) { return write_all(fd, bytes.data(), bytes.size()); }, staged);
}

bool write_whole_file(const std::string &path, const std::string &bytes) {
  StagedFile staged;
  return stage_whole_file(path, bytes, staged) && commit(staged);
}

} // namespace nodara::detail
