#pragma once
// Files written whole or not at all, for every result file of the system (matrix files, the study
// manifest, the driver's outputs): the bytes go to a temporary file beside the result and replace
// it by a rename only once written and closed, so that no result name ever holds a cut file,
// whatever ends the process. A run that makes several files stages each and commits them together
// once all are whole. Not part of the library's interface: shared with the plug-ins' study
// record and the driver, which link the library.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace nodara::detail {

/// Prefix of the temporary names: a hidden name of fixed length (the prefix and six letters or
/// digits), never derived from the result's name, which may already take the 255 bytes a name can.
inline constexpr char temporary_prefix[] = ".nodara-";

/// Writes `size` bytes to the descriptor `fd`, through short writes and interrupted calls; 0, or
/// the errno of the write that failed.
int write_all(int fd, const char *bytes, std::size_t size);

/// Creates or replaces the file at `path` with what `write` writes to the descriptor it is given;
/// `write` returns 0, or the errno of what failed. True when the file was written whole, up to its
/// close. For a new file or a regular file, the bytes go to a new file `temporary_prefix` + six
/// letters or digits in the folder of the result, which only its owner may open while it is
/// written (mode 0600); once written it takes the mode of the file it replaces, the setuid, setgid
/// and sticky bits included (as far as the system lets its writer set them), or the mode that
/// creating the result would give (0666 less the umask; a folder's default ACL is not applied), and
/// is renamed over the result's name after a successful close. A write that failed removes its
/// temporary file and leaves the earlier file of that name, if any, as it was. A regular file that
/// is replaced keeps its mode, not its owner, nor its other hard links; one that its writer may not
/// write (a read-only file, a read-only file system) is not replaced; whether it may is asked
/// without opening it, so a read lease of another program on it holds and a running program may be
/// replaced. A symbolic link stays a link: the file it leads to is replaced, or created when the
/// link dangles. Anything else is written in place, as opening it for writing does: a device such as
/// /dev/null, a pipe, a file that is a mount point (a file bound over another's name, which no
/// rename may replace: its bytes are overwritten, not whole until written), and whatever a link of
/// /proc leads to (/dev/stdout, /dev/fd/N: a descriptor, whose file another may be writing too). An
/// empty path is refused (ENOENT) before anything is written. On false, errno holds the reason of
/// the first step that failed. An exception of `write` removes the temporary file and passes on.
/// Nothing is flushed to the disk: the rename makes a whole file or none survive the process, not
/// the machine.
bool write_whole_file(const std::string &path, const std::function<int(int fd)> &write);

/// The same with the file's bytes given whole.
bool write_whole_file(const std::string &path, const std::string &bytes);

/// A file written whole and closed under its temporary name, waiting for `commit` or `commit_all`
/// to give it its name: how a run makes all its files or none. One that goes uncommitted is
/// discarded, so that a run that stops early, by an exception too, leaves no temporary file, where
/// the folder lets it be removed.
struct StagedFile {
  std::string temporary; // empty when there is nothing left to rename
  std::string name;      // the name that it takes: the result, or the file its link leads to
  /// Files of its own that stay because they could not be removed (a folder made read-only
  /// meanwhile): temporary files, holding this file's bytes or, after a commit that could not be
  /// undone, the earlier file of its name. Nothing removes them later; appended to, never emptied
  /// here, so that the caller can name them.
  std::vector<std::string> left_behind;

  StagedFile() = default;
  StagedFile(StagedFile &&other) noexcept;
  StagedFile &operator=(StagedFile &&other) noexcept;
  ~StagedFile();
};

/// The first half of `write_whole_file`: the destination of `path` found as it finds it, and the
/// bytes of `write` written to the temporary file and closed, which `staged` then holds (what it
/// held before is discarded first). The result's name is not touched. A destination that is written
/// in place (a device, a pipe, a mount point, a link of /proc) takes the bytes at once, as it has
/// no earlier file to keep; its commit has nothing left to do. True when the file was written whole,
/// up to its close; on false nothing is staged and errno holds the reason.
bool stage_whole_file(const std::string &path, const std::function<int(int fd)> &write, StagedFile &staged);

/// The same with the file's bytes given whole.
bool stage_whole_file(const std::string &path, const std::string &bytes, StagedFile &staged);

/// What `commit_all` did.
struct GroupCommit {
  bool committed = false;        // every file took its name
  std::size_t failed = 0;        // otherwise the index of the file whose step failed,
  int error = 0;                 // and that step's errno
  std::vector<std::string> kept; // names that hold their new file all the same: their earlier state
                                 // could not be put back (see each file's `left_behind`)
};

/// Gives every staged file of `files` its name, all or none, in their order; files that were
/// written in place (nothing left to rename) are passed over. A name that exists is swapped with the
/// temporary file (renameat2 with RENAME_EXCHANGE), which then holds the earlier file until every
/// file is in; a new name is taken only where none has appeared meanwhile (RENAME_NOREPLACE); the
/// last file, after which nothing can fail, is renamed over its name as `commit` does. When
/// one fails, the files before it are swapped back, or removed where their name was new, so that
/// every name holds what it held before, and the commit stops there. Once all are in, the earlier
/// files are removed. Either way nothing is left staged: the temporary files go, except those that
/// cannot be removed (each file's `left_behind`). A name that a folder took meanwhile fails with
/// EISDIR and is left to the folder. Where the file system has no RENAME_EXCHANGE (EINVAL), the
/// earlier file is kept under a second hard link of a temporary name, and renamed back on a failure;
/// where it has no hard links either, the earlier file is replaced by a plain rename and cannot be
/// put back: a later failure then leaves that name with its new file (`kept`). A process that ends
/// during a commit leaves the names that it reached with their new files and the earlier files
/// under their temporary names. Cost: a few system calls per file.
GroupCommit commit_all(std::vector<StagedFile> &files);

/// Renames the staged file over its name, as `commit_all` of the one file. On false the temporary
/// file is removed, errno holding the reason. Either way nothing is left staged.
bool commit(StagedFile &staged);

/// Removes the staged file's temporary file, leaving the name as it was; errno is kept. One that
/// cannot be removed is added to `left_behind`.
void discard(StagedFile &staged);

} // namespace nodara::detail
