#include "nodara/detail/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nodara::detail {

namespace {

// Where the bytes of a result go.
struct Destination {
  std::string name;      // the name that ends up holding them: the result, or the file its link leads to
  bool in_place = false; // no regular file: written through the path itself
  bool replaces = false; // a regular file is there
  mode_t mode = 0;       // its permission bits, with the setuid, setgid and sticky bits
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

// `text` with the octal escapes of the mount table (\040 for a blank) read back.
std::string unescaped(const std::string &text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool octal =
        text[i] == '\\' && i + 3 < text.size() && text.find_first_not_of("01234567", i + 1) >= i + 4;
    if (octal) {
      plain += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// True when the mount table of the process lists `name` as a mount point.
bool listed_as_mount_point(const std::string &name) {
  char *real = ::realpath(name.c_str(), nullptr);
  if (!real)
    return false;
  const std::string wanted = real;
  std::free(real);
  std::FILE *table = std::fopen("/proc/self/mountinfo", "re");
  if (!table)
    return false;
  bool listed = false;
  char line[8192];
  while (!listed && std::fgets(line, sizeof line, table)) {
    // Fields: mount id, parent id, major:minor, root, mount point, ...
    char point[4096];
    listed = std::sscanf(line, "%*s %*s %*s %*s %4095s", point) == 1 && unescaped(point) == wanted;
  }
  std::fclose(table);
  return listed;
}

// True when the regular file `name`, of status `info`, is the root of a mount: a file bound over
// another's name (a container's single file), which a rename over it would refuse with EBUSY.
bool is_mount_point(const std::string &name, const struct stat &info) {
  struct statx x {};
  if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &x) == 0 &&
      (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  // A kernel that does not tell: another file system than its folder's, or one the table lists (a
  // bind mount within one file system has its folder's device).
  struct stat folder;
  const std::string where = folder_of(name);
  if (::stat(where.empty() ? "." : where.c_str(), &folder) == 0 && folder.st_dev != info.st_dev)
    return true;
  return listed_as_mount_point(name);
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
  if (is_mount_point(d.name, info)) {
    d.in_place = true;
    return d;
  }
  d.replaces = true;
  d.mode = info.st_mode & 07777;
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

// A new file in `folder` under a name of its own, which only its owner may open: others may watch
// the folder and open what appears in it. Its descriptor, or -1 with errno set.
int create_temporary(const std::string &folder, std::string &name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::uint64_t count = sizeof letters - 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = name_bits(attempt);
    name = folder + temporary_prefix;
    for (int i = 0; i < 6; ++i, bits /= count)
      name += letters[bits % count];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

// The mode that creating a file gives: 0666 less the umask, read from the process's status, where
// asking umask(2) would change it for a moment under other threads.
mode_t creation_mode() {
  mode_t mask = 0;
  bool known = false;
  if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (!known && std::fgets(line, sizeof line, status))
      known = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    mask = static_cast<mode_t>(value);
  }
  if (!known) {
    mask = ::umask(022);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

// Removes the temporary file `temporary`; one that cannot be removed is added to `staged`'s files
// left behind. errno is kept.
void remove_temporary(const std::string &temporary, StagedFile &staged) {
  const int error = errno;
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    staged.left_behind.push_back(temporary);
  errno = error;
}

// Closes `fd` after a write that ended with `error` (0 for none); the first error, 0 for none.
int close_after(int fd, int error) {
  if (::close(fd) != 0 && error == 0)
    error = errno != 0 ? errno : EIO;
  return error;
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
    : temporary(std::exchange(other.temporary, std::string())), name(std::move(other.name)),
      left_behind(std::move(other.left_behind)) {}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept {
  if (this != &other) {
    discard(*this);
    temporary = std::exchange(other.temporary, std::string());
    name = std::move(other.name);
    left_behind = std::move(other.left_behind);
  }
  return *this;
}

StagedFile::~StagedFile() { discard(*this); }

bool stage_whole_file(const std::string &path, const std::function<int(int fd)> &write, StagedFile &staged) {
  discard(staged);
  // An empty name would make the temporary file in the current folder and fail only at its rename.
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const Destination d = destination_of(path);
  staged.name = d.name;
  if (d.in_place) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return false;
    int error = 0;
    try {
      error = write(fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
    return ended(close_after(fd, error));
  }
  // A file that may not be written in place is not replaced either. Asked, not tried: an open for
  // writing would break another program's lease on the file, fail for a running program and tell
  // watchers that the earlier file was written.
  if (d.replaces && ::faccessat(AT_FDCWD, d.name.c_str(), W_OK, AT_EACCESS) != 0)
    return false;
  std::string temporary;
  const int fd = create_temporary(folder_of(d.name), temporary);
  if (fd < 0)
    return false;
  int error = 0;
  try {
    error = write(fd);
  } catch (...) {
    ::close(fd);
    remove_temporary(temporary, staged);
    throw;
  }
  // The final bits only once the bytes are written: a write clears the setuid and setgid bits. A
  // file system that has no modes to set keeps its own.
  if (error == 0)
    (void)::fchmod(fd, d.replaces ? d.mode : creation_mode());
  error = close_after(fd, error);
  if (error != 0) {
    remove_temporary(temporary, staged);
    return ended(error);
  }
  staged.temporary = std::move(temporary);
  return true;
}

namespace {

// How a file of a group commit took its name, so that it can be put back.
enum class Taken {
  not_yet,   // nothing done
  nothing,   // nothing to rename: written in place, or committed before
  new_name,  // the name was free: taking it back removes it
  exchanged, // the earlier file is under the temporary name
  linked,    // the earlier file is under `earlier`, a hard link made before the rename
  replaced,  // the earlier file is gone: nothing to put back
};

struct Step {
  Taken taken = Taken::not_yet;
  std::string earlier; // for `linked`
};

// True when the file system has no such rename flag: the call is made without it.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// A free temporary name beside `name` for a second link of its earlier file; empty when none is
// made (no hard links on that file system).
std::string link_aside(const std::string &name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::uint64_t count = sizeof letters - 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = name_bits(attempt);
    std::string aside = folder_of(name) + temporary_prefix;
    for (int i = 0; i < 6; ++i, bits /= count)
      aside += letters[bits % count];
    if (::link(name.c_str(), aside.c_str()) == 0)
      return aside;
    if (errno != EEXIST)
      return std::string();
  }
  return std::string();
}

// Gives `file` its name; 0, or the errno of the step that failed, with nothing changed. The `last`
// file to take a name has nothing after it that could fail: it replaces the earlier file at once.
int take_name(StagedFile &file, Step &step, bool last) {
  const char *from = file.temporary.c_str(), *to = file.name.c_str();
  struct stat there;
  if (last) {
    if (::rename(from, to) != 0)
      return errno;
    step.taken = Taken::replaced;
    return 0;
  }
  if (::lstat(to, &there) != 0) {
    if (errno != ENOENT)
      return errno;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      step.taken = Taken::new_name;
      return 0;
    }
    if (errno == EEXIST) // taken meanwhile: swapped as any other
      return take_name(file, step, last);
    if (!unsupported(errno))
      return errno;
    if (::rename(from, to) != 0)
      return errno;
    step.taken = Taken::new_name;
    return 0;
  }
  if (S_ISDIR(there.st_mode))
    return EISDIR;
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
    // A folder that took the name between the look and the swap goes back to its name.
    struct stat swapped;
    if (::lstat(from, &swapped) == 0 && S_ISDIR(swapped.st_mode)) {
      ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
      return EISDIR;
    }
    step.taken = Taken::exchanged;
    return 0;
  }
  if (!unsupported(errno))
    return errno;
  step.earlier = link_aside(file.name);
  if (::rename(from, to) != 0) {
    const int error = errno;
    if (!step.earlier.empty())
      ::unlink(step.earlier.c_str());
    step.earlier.clear();
    return error;
  }
  step.taken = step.earlier.empty() ? Taken::replaced : Taken::linked;
  return 0;
}

// Puts back what `name` held before `take_name`; false when it could not, the new file staying
// under the name.
bool put_back(StagedFile &file, Step &step) {
  const char *temporary = file.temporary.c_str(), *name = file.name.c_str();
  switch (step.taken) {
  case Taken::new_name:
    if (::unlink(name) == 0 || errno == ENOENT)
      return true;
    return false;
  case Taken::exchanged:
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_EXCHANGE) == 0)
      return true; // the new file is under the temporary name again, removed with it
    file.left_behind.push_back(file.temporary); // the earlier file
    file.temporary.clear();
    return false;
  case Taken::linked:
    if (::rename(step.earlier.c_str(), name) == 0)
      return true;
    file.left_behind.push_back(step.earlier);
    return false;
  case Taken::replaced:
    return false;
  default:
    return true;
  }
}

} // namespace

GroupCommit commit_all(std::vector<StagedFile> &files) {
  GroupCommit result;
  std::vector<Step> steps(files.size());
  std::size_t last = files.size();
  for (std::size_t k = 0; k < files.size(); ++k)
    if (!files[k].temporary.empty())
      last = k;
  std::size_t at = 0;
  for (; at < files.size(); ++at) {
    if (files[at].temporary.empty()) {
      steps[at].taken = Taken::nothing;
      continue;
    }
    if (const int error = take_name(files[at], steps[at], at == last)) {
      result.failed = at;
      result.error = error;
      break;
    }
  }
  result.committed = at == files.size();
  if (!result.committed) {
    for (std::size_t k = at; k-- > 0;)
      if (!put_back(files[k], steps[k]))
        result.kept.push_back(files[k].name);
  }
  // Under the temporary names are left the earlier files of the swapped names once all are in,
  // the new files of those swapped back and of those not reached otherwise; beside them the
  // second links of earlier files.
  for (std::size_t k = 0; k < files.size(); ++k) {
    StagedFile &file = files[k];
    if (!file.temporary.empty() && (steps[k].taken == Taken::exchanged || steps[k].taken == Taken::not_yet))
      remove_temporary(file.temporary, file);
    file.temporary.clear();
    if (result.committed && steps[k].taken == Taken::linked)
      remove_temporary(steps[k].earlier, file);
  }
  if (!result.committed)
    errno = result.error;
  return result;
}

bool commit(StagedFile &staged) {
  std::vector<StagedFile> one;
  one.push_back(std::move(staged));
  const GroupCommit result = commit_all(one);
  staged = std::move(one.front());
  if (!result.committed)
    errno = result.error;
  return result.committed;
}

void discard(StagedFile &staged) {
  if (staged.temporary.empty())
    return;
  remove_temporary(staged.temporary, staged);
  staged.temporary.clear();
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
