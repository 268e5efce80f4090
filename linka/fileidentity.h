// What the run knows of the VTC file that it reads. The host hands out the data block as a mapping
// of the file itself, so a file written to while it is linked shows its new bytes in the middle of
// a run; the run compares the file's identity from before linking with the ones before its first
// read and after its last.
#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

/// A file as its status tells it apart: which file (device and inode), its size, and the times of
/// its last write and last status change, nanoseconds included.
///
/// A write moves both times once, when it begins (through a shared mapping: at the first write to
/// each page); a tool that puts the modification time back (touch -r, cp -p) still moves the change
/// time, which no call can set. So the times tell of every write that begins after the identity was
/// taken, where the file system's clock moves between that and the write (ext4 and tmpfs keep
/// nanoseconds, stamped fine-grained once the old times have been read on kernels since 6.13, else
/// from the kernel's tick of a few milliseconds; some network and FAT file systems keep seconds). A
/// write that began earlier, one large write(2) still copying its bytes, leaves no later time: it
/// is seen by the writer's open file, which a shared mapping holds as well.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

/// Whether the kernel refuses a read lease on the open file `fd` because some process, this one
/// included, holds the file open for writing. False when the lease is granted, and where none can
/// be had for other reasons: a file of another user without CAP_LEASE (EACCES), a file system or
/// kernel without leases (EINVAL), and so on.
///
/// A lease granted is given back at once: a process that opens the file for writing while it is
/// held waits until then (or fails with EWOULDBLOCK when it opens non-blocking), and this process
/// is told of that open by a signal, by default SIGIO, which would end it; SIGURG instead is
/// ignored unless the host handles it.
inline bool heldOpenForWriting(int fd) {
  fcntl(fd, F_SETSIG, SIGURG);
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

/// What one look at the file at `path` finds: its identity, nothing when it cannot be had, and
/// whether some process holds it open for writing.
struct FileLook {
  std::optional<FileIdentity> identity;
  bool heldForWriting = false;
};

/// Looks at the file at `path`, links followed as the host follows them. One open, read-only and
/// non-blocking so that a FIFO put under the name does not wait for a writer; where the file cannot
/// be opened, its status alone.
inline FileLook lookAtFile(const std::string &path) {
  struct stat info;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  FileLook look;
  if (fd < 0) {
    if (stat(path.c_str(), &info) != 0)
      return look;
  } else {
    // The status first: a write already under way when it is read still holds its descriptor
    // when the lease is asked for, or has ended by then.
    const bool read = fstat(fd, &info) == 0;
    look.heldForWriting = read && heldOpenForWriting(fd);
    close(fd);
    if (!read)
      return look;
  }
  look.identity = FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  return look;
}

/// The identity of the file at `path` as `lookAtFile` finds it; nothing when it cannot be had, and
/// nothing while some process holds the file open for writing, which the caller counts as a change.
inline std::optional<FileIdentity> fileIdentity(const std::string &path) {
  FileLook look = lookAtFile(path);
  return look.heldForWriting ? std::nullopt : look.identity;
}

inline bool operator==(const FileIdentity &a, const FileIdentity &b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}
