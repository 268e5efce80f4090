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
/// letters or digits in the folder of the result (created with the mode that creating the result
/// would give, 0666 less the umask), which is renamed over the result's name only after a
/// successful close; a write that failed removes its temporary file and leaves the earlier file of
/// that name, if any, as it was. A regular file that is replaced keeps its permission bits (not its
/// owner, nor its other hard links); one that could not be opened for writing is not replaced. A
/// symbolic link stays a link: the file it leads to is replaced, or created when the link dangles.
/// Anything else is written in place, as opening it for writing does: a device such as /dev/null,
/// a pipe, and whatever a link of /proc leads to (/dev/stdout, /dev/fd/N: a descriptor, whose
/// file another may be writing too). On false, errno holds the reason of the first step that failed. An
/// exception of `write` removes the temporary file and passes on. Nothing is flushed to the disk:
/// the rename makes a whole file or none survive the process, not the machine.
bool write_whole_file(const std::string &path, const std::function<int(int fd)> &write);

/// The same with the file's bytes given whole.
bool write_whole_file(const std::string &path, const std::string &bytes);

/// A file written whole and closed under its temporary name, waiting for `commit` to give it its
/// name: how a run makes all its files or none. One that goes uncommitted is discarded, so that a
/// run that stops early, by an exception too, leaves no temporary file.
struct StagedFile {
  std::string temporary; // empty when there is nothing left to rename
  std::string name;      // the name that it takes: the result, or the file its link leads to

  StagedFile() = default;
  StagedFile(StagedFile &&other) noexcept;
  StagedFile &operator=(StagedFile &&other) noexcept;
  ~StagedFile();
};

/// The first half of `write_whole_file`: the destination of `path` found as it finds it, and the
/// bytes of `write` written to the temporary file and closed, which `staged` then holds (what it
/// held before is discarded first). The result's name is not touched. A destination that is written
/// in place (a device, a pipe, a link of /proc) takes the bytes at once, as it has no earlier file
/// to keep; its commit has nothing left to do. True when the file was written whole, up to its
/// close; on false nothing is staged and errno holds the reason.
bool stage_whole_file(const std::string &path, const std::function<int(int fd)> &write, StagedFile &staged);

/// The same with the file's bytes given whole.
bool stage_whole_file(const std::string &path, const std::string &bytes, StagedFile &staged);

/// Renames the staged file over its name. On false the temporary file is removed, errno holding
/// the reason. Either way nothing is left staged.
bool commit(StagedFile &staged);

/// Removes the staged file's temporary file, leaving the name as it was; errno is kept.
void discard(StagedFile &staged);

} // namespace nodara::detail
