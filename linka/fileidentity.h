// What the run knows of the VTC file that it reads. The host hands out the data block as a mapping
// of the file itself, so a file written to while it is linked shows its new bytes in the middle of
// a run; the run compares the file's identity from before linking with the one after its last read.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

/// A file as its status tells it apart: which file (device and inode), its size, and the times of
/// its last write and last status change, nanoseconds included.
///
/// A write to the file, in place or not, moves both times; a tool that puts the modification time
/// back (touch -r, cp -p) still moves the change time, which no call can set. What a change needs
/// to be seen is a clock that moves between the two writes: ext4 and tmpfs keep nanoseconds, and
/// stamp from a clock that is fine-grained once the old time has been read (kernels since 6.13) or
/// else from the kernel's tick of a few milliseconds. So a same-size rewrite is missed only when it
/// lands within one tick of the write that came before the linking, on a file system with coarse
/// times (seconds on some network and FAT file systems).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

/// The identity of the file at `path`, links followed as the host follows them; nothing when it
/// cannot be had. One stat.
inline std::optional<FileIdentity> fileIdentity(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

inline bool operator==(const FileIdentity &a, const FileIdentity &b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}
