#include "nodara/detail/staged_csv.h"
#include "nodara/detail/whole_file.h"
#include "nodara/io.h"

#include "matrix_literal.h"
#include "pipe_buf.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Eigen::MatrixXf;
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

class Files : public TempDirTest {};

// Coefficient-wise equality that treats NaN as equal to NaN and keeps the sign of zero.
bool same(const MatrixXf &a, const MatrixXf &b) {
  if (a.rows() != b.rows() || a.cols() != b.cols())
    return false;
  for (Eigen::Index k = 0; k < a.size(); ++k) {
    const float x = a.data()[k], y = b.data()[k];
    if (std::isnan(x) ? !std::isnan(y) : (x != y || std::signbit(x) != std::signbit(y)))
      return false;
  }
  return true;
}

std::string printf_g(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The file to_csv should write for `m`, from the C library's "%g".
std::string printf_rows(const MatrixXf &m) {
  std::string text;
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    if (i)
      text += "\n";
    for (Eigen::Index j = 0; j < m.cols(); ++j)
      text += (j ? ", " : "") + printf_g(m(i, j));
  }
  return text;
}

// ---------------------------------------------------------------- to_csv

TEST_F(Files, WritesTheExactBytesOfEachShape) {
  struct Case {
    const char *what;
    MatrixXf matrix;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"two by three", rows_of({{1, 0.5f, -0.25f}, {0, 1e-7f, nan_f}}), "1, 0.5, -0.25\n0, 1e-07, nan"},
      {"empty", MatrixXf(0, 0), ""},
      {"rows without columns", MatrixXf(3, 0), ""},
      {"columns without rows", MatrixXf(0, 3), ""},
      {"single", rows_of({{2}}), "2"},
      {"column", rows_of({{1}, {2}, {3}}), "1\n2\n3"},
      {"row", rows_of({{1, 2, 3}}), "1, 2, 3"},
  };
  for (const Case &c : cases) {
    const std::string file = path("m.csv");
    EXPECT_TRUE(nodara::to_csv(c.matrix, file)) << c.what;
    EXPECT_EQ(read(file), c.bytes) << c.what;
  }
  EXPECT_EQ(read(path("m.csv")).size(), 7u); // the last case overwrote the first: truncation works
}

TEST_F(Files, FormatsEachValueLikePrintfAtSixDigits) {
  struct Case {
    float value;
    const char *text;
  };
  const Case cases[] = {
      {1, "1"},
      {0.5f, "0.5"},
      {-1.0f / 3, "-0.333333"},
      {1e-7f, "1e-07"},
      {123456789.0f, "1.23457e+08"},
      {-0.0f, "-0"},
      {100000, "100000"},
      {999999, "999999"},
      {999999.5f, "1e+06"},
      {1e6f, "1e+06"},
      {0.0001f, "0.0001"},
      {0.00001f, "1e-05"},
      {0.000123456f, "0.000123456"},
      {std::numeric_limits<float>::max(), "3.40282e+38"},
      {std::numeric_limits<float>::min(), "1.17549e-38"},
      {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
      {-std::numeric_limits<float>::denorm_min(), "-1.4013e-45"},
      {nan_f, "nan"},
      {-nan_f, "nan"},
      {inf_f, "inf"},
      {-inf_f, "-inf"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(nodara::to_csv(rows_of({{c.value}}), path("v.csv")));
    EXPECT_EQ(read(path("v.csv")), c.text) << "bits of " << c.text;
  }
}

TEST_F(Files, AgreesWithTheCLibraryOnRandomBitPatterns) {
  std::mt19937 random(20261215);
  MatrixXf m(500, 400);
  for (Eigen::Index k = 0; k < m.size(); ++k) {
    std::uint32_t bits = random();
    std::memcpy(&m.data()[k], &bits, sizeof bits);
    if (std::isnan(m.data()[k]))
      m.data()[k] = 0.25f;
  }
  const std::string expected = printf_rows(m);
  ASSERT_TRUE(nodara::to_csv(m, path("r.csv")));
  EXPECT_EQ(read(path("r.csv")), expected);
}

// The writer formats rows in pieces and hands the text over in blocks of 64 KiB, eight values at a
// time where the processor allows: rows just shorter and longer than a piece, files of many blocks,
// and the values of real studies (time courses, correlations with their unit diagonal).
TEST_F(Files, WritesEveryRowLengthAndFileSize) {
  struct Case {
    const char *what;
    Eigen::Index rows, cols;
    float low, high;
  };
  const Case cases[] = {
      {"short rows", 5, 7, -1, 1},         {"a piece less one", 3, 255, 0, 1000},
      {"one piece", 3, 256, 0, 1000},      {"a piece and one", 3, 257, -1, 1},
      {"one long row", 1, 20000, 0, 1000}, {"time courses", 500, 300, 0, 1000},
      {"correlations", 300, 300, -1, 1},   {"one long column", 20000, 1, -1, 1},
  };
  std::mt19937 random(7);
  for (const Case &c : cases) {
    std::uniform_real_distribution<float> value(c.low, c.high);
    MatrixXf m(c.rows, c.cols);
    for (Eigen::Index k = 0; k < m.size(); ++k)
      m.data()[k] = value(random);
    for (Eigen::Index k = 0; k < std::min(c.rows, c.cols); ++k)
      m(k, k) = k % 3 == 0 ? 1.0f : k % 3 == 1 ? 0.0f : -0.0f;
    const std::string expected = printf_rows(m);
    ASSERT_TRUE(nodara::to_csv(m, path("w.csv"))) << c.what;
    const std::string text = read(path("w.csv"));
    ASSERT_EQ(text.size(), expected.size()) << c.what;
    EXPECT_TRUE(text == expected) << c.what;
  }
}

TEST_F(Files, ReportsFilesThatCannotBeWritten) {
  EXPECT_FALSE(nodara::to_csv(rows_of({{1}}), path("missing/dir/m.csv")));
  EXPECT_FALSE(nodara::to_csv(rows_of({{1}}), dir_)); // a directory
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(nodara::to_csv(MatrixXf::Ones(300, 300), "/dev/full"));
  }
}

// errno says why, from the open, a block written on the way, or the last write.
TEST_F(Files, FailedWritesLeaveTheirReasonInErrno) {
  struct Case {
    const char *what;
    std::string path;
    MatrixXf matrix;
    int error;
  };
  std::vector<Case> cases = {
      {"missing folder", path("missing/dir/m.csv"), rows_of({{1}}), ENOENT},
      {"a folder", dir_, rows_of({{1}}), EISDIR},
  };
  // A file that may not be written in place is not replaced by a rename either.
  const int probe = open("/proc/version", O_WRONLY);
  if (probe < 0 && errno == EACCES)
    cases.push_back({"a file that may not be written", "/proc/version", rows_of({{1}}), EACCES});
  if (probe >= 0)
    close(probe);
  if (access("/dev/full", W_OK) == 0) {
    cases.push_back({"full device, small matrix (the last write)", "/dev/full", rows_of({{1, 2}}), ENOSPC});
    cases.push_back(
        {"full device, large matrix (a block on the way)", "/dev/full", MatrixXf::Ones(300, 300), ENOSPC});
    cases.push_back({"full device, empty matrix", "/dev/full", MatrixXf(0, 0), 0});
  }
  for (const Case &c : cases) {
    errno = EBADF; // stale: a failure must replace it
    const bool written = nodara::to_csv(c.matrix, c.path);
    const int error = errno;
    EXPECT_EQ(written, c.error == 0) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(error, c.error) << c.what << ": " << std::strerror(error);
    }
  }
}

// Every name below a folder, relative to it: a temporary file left behind shows here.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool is_link(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void earlier_file(const std::string &path, mode_t mode) {
  std::ofstream(path) << "earlier bytes";
  chmod(path.c_str(), mode);
}

// What is in a folder before a write to its "m.csv".
void nothing(const std::string &) {}
void file_of_mode_0604(const std::string &d) { earlier_file(d + "/m.csv", 0604); }
void link_to_file(const std::string &d) {
  earlier_file(d + "/target.csv", 0600);
  symlink("target.csv", (d + "/m.csv").c_str());
}
void links_through_a_folder(const std::string &d) {
  mkdir((d + "/sub").c_str(), 0700);
  earlier_file(d + "/target.csv", 0644);
  symlink("sub/hop.csv", (d + "/m.csv").c_str());
  symlink("../target.csv", (d + "/sub/hop.csv").c_str());
}
void dangling_link(const std::string &d) {
  mkdir((d + "/sub").c_str(), 0700);
  symlink("sub/made.csv", (d + "/m.csv").c_str());
}

// A result is written whole under a name of its own and renamed over its name: what the name was
// decides what is replaced. A link stays a link and leads to the new bytes; a pipe or a device is
// written in place; the mode is the one a write in place gives.
TEST_F(Files, ReplacesWhatThePathNamesAndLeavesNothingElse) {
  const std::string bytes = "1, 2";
  const MatrixXf m = rows_of({{1, 2}});
  const std::string longest = std::string(251, 'n') + ".csv"; // the 255 bytes a name may take
  struct Case {
    const char *what;
    void (*place)(const std::string &folder);
    std::string name;               // what to_csv is given, in the folder
    std::string holder;             // the file that holds the bytes afterwards
    mode_t mode;                    // its mode
    std::vector<std::string> names; // the folder afterwards
  };
  const std::vector<Case> cases = {
      {"a new file", nothing, "m.csv", "m.csv", 0640, {"m.csv"}},
      {"a new file of the longest name", nothing, longest, longest, 0640, {longest}},
      {"a file keeps its mode", file_of_mode_0604, "m.csv", "m.csv", 0604, {"m.csv"}},
      {"a link to a file", link_to_file, "m.csv", "target.csv", 0600, {"m.csv", "target.csv"}},
      {"links through another folder, each relative to its own",
       links_through_a_folder,
       "m.csv",
       "target.csv",
       0644,
       {"m.csv", "sub", "sub/hop.csv", "target.csv"}},
      {"a dangling link", dangling_link, "m.csv", "sub/made.csv", 0640, {"m.csv", "sub", "sub/made.csv"}},
  };
  const mode_t old_mask = umask(027);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = path(std::to_string(&c - cases.data()));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    c.place(folder);
    EXPECT_TRUE(nodara::to_csv(m, folder + "/" + c.name));
    EXPECT_EQ(read(folder + "/" + c.holder), bytes);
    EXPECT_EQ(read(folder + "/" + c.name), bytes);
    EXPECT_EQ(is_link(folder + "/" + c.name), c.holder != c.name);
    EXPECT_EQ(mode_of(folder + "/" + c.holder), c.mode);
    EXPECT_EQ(names_in(folder), c.names);
  }
  umask(old_mask);

  // A pipe takes the bytes as they are written, and stays a pipe.
  const std::string pipe = path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(nodara::to_csv(m, pipe));
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(bytes.size()));
  close(reader);
  EXPECT_EQ(std::string(got), bytes);
  struct stat info {};
  ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // So does a device, also behind a link.
  const std::string to_null = path("null.csv");
  ASSERT_EQ(symlink("/dev/null", to_null.c_str()), 0);
  EXPECT_TRUE(nodara::to_csv(m, to_null));
  EXPECT_TRUE(is_link(to_null));
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The mount namespace of this test process made its own, once, so that what a test mounts is seen
// by nothing else on the machine and goes when the process ends. False where it cannot be made.
bool own_mount_namespace() {
  static const bool made =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return made;
}

// A small file system of its own, mounted for one test where the test may mount one (as root), in
// the process's own mount namespace.
struct SmallFileSystem {
  SmallFileSystem(const std::string &dir, const char *size) : dir(dir) {
    mkdir(dir.c_str(), 0700);
    mounted = own_mount_namespace() &&
              mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted)
      umount2(dir.c_str(), MNT_DETACH);
  }
  std::string dir;
  bool mounted = false;
};

// to_csv over `path` in a child process under a file-size limit, the limit's signal ignored as a
// program that reports its own write errors does: the errno of the failure, 0 for a whole write,
// -1 when the child could not run.
int to_csv_under_limit(const MatrixXf &m, const std::string &path, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0)
      _exit(255);
    _exit(nodara::to_csv(m, path) ? 0 : errno);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
    return -1;
  return WEXITSTATUS(status);
}

// A write that fails on the way (a file-size limit at the first byte or after whole blocks, a
// full file system) removes its temporary file and leaves the earlier file as it was, also the
// one a link leads to; errno says why.
TEST_F(Files, FailedWriteLeavesTheEarlierFileAsItWas) {
  const MatrixXf big = MatrixXf::Constant(300, 300, 0.123456f); // about 900 kB, many blocks
  const std::string earlier = "0.5, 1\n1, 0.5";
  struct Case {
    const char *what;
    rlim_t limit;
    bool through_link;
  };
  const Case cases[] = {
      {"no byte", 0, false},
      {"after whole blocks", 200000, false},
      {"after whole blocks, through a link", 200000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = path(std::to_string(&c - cases));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/m.csv") << earlier;
    std::vector<std::string> names = {"m.csv"};
    if (c.through_link) {
      ASSERT_EQ(symlink("m.csv", (folder + "/link.csv").c_str()), 0);
      names.insert(names.begin(), "link.csv");
    }
    EXPECT_EQ(to_csv_under_limit(big, folder + "/" + names.front(), c.limit), EFBIG);
    EXPECT_EQ(read(folder + "/m.csv"), earlier);
    EXPECT_EQ(names_in(folder), names);
  }

  // A write that throws takes its temporary file back with it.
  std::ofstream(path("thrown.csv")) << earlier;
  EXPECT_THROW(nodara::detail::write_whole_file(path("thrown.csv"),
                                                [](int fd) -> int {
                                                  nodara::detail::write_all(fd, "1, 2", 4);
                                                  throw std::bad_alloc();
                                                }),
               std::bad_alloc);
  EXPECT_EQ(read(path("thrown.csv")), earlier);

  SmallFileSystem fs(path("small"), "64k");
  if (!fs.mounted)
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  const std::string on_small = fs.dir + "/m.csv";
  std::ofstream(on_small) << earlier;
  errno = 0;
  EXPECT_FALSE(nodara::to_csv(big, on_small));
  EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
  EXPECT_EQ(read(on_small), earlier);
  EXPECT_EQ(names_in(fs.dir), std::vector<std::string>{"m.csv"});
  // The room the failed write took is free again: a file that fits is written.
  EXPECT_TRUE(nodara::to_csv(MatrixXf::Constant(100, 100, 0.5f), on_small));
  EXPECT_EQ(names_in(fs.dir), std::vector<std::string>{"m.csv"});
}

// A staged file holds the bytes that to_csv writes under a temporary name beside its own, which
// keeps its earlier file until the commit; one that is discarded, staged anew or dropped
// uncommitted takes its temporary file with it.
TEST_F(Files, StagedFileTakesItsNameOnlyAtItsCommit) {
  using nodara::detail::StagedFile;
  const MatrixXf m = rows_of({{1, 2.5f}, {-3, nan_f}});
  ASSERT_TRUE(nodara::to_csv(m, path("plain.csv")));
  const std::string bytes = read(path("plain.csv"));
  const std::string earlier = "0.5, 1";
  const std::string folder = path("run"), target = folder + "/m.csv";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  auto temporaries = [&] {
    std::size_t count = 0;
    for (const std::string &name : names_in(folder))
      count += name.rfind(nodara::detail::temporary_prefix, 0) == 0 && name.size() == 14;
    return count;
  };
  struct Case {
    const char *what;
    void (*end)(StagedFile &staged); // what becomes of the staged file
    bool committed;
  };
  // Once committed, discarded or moved from, nothing is left to rename: a commit does nothing.
  const Case cases[] = {
      {"committed", [](StagedFile &staged) { EXPECT_TRUE(nodara::detail::commit(staged)); }, true},
      {"discarded", [](StagedFile &staged) { nodara::detail::discard(staged); }, false},
      {"moved away and dropped", [](StagedFile &staged) { StagedFile gone = std::move(staged); }, false},
      {"dropped uncommitted", nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target) << earlier;
    {
      StagedFile staged;
      ASSERT_TRUE(nodara::detail::stage_csv(m, target, staged));
      ASSERT_TRUE(nodara::detail::stage_csv(m, target, staged));
      EXPECT_EQ(temporaries(), 1u);
      EXPECT_EQ(read(target), earlier);
      if (c.end) {
        c.end(staged);
        EXPECT_TRUE(nodara::detail::commit(staged));
      }
    }
    EXPECT_EQ(read(target), c.committed ? bytes : earlier);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"m.csv"});
  }

  // A folder that took the name meanwhile refuses the rename; the temporary file goes.
  {
    StagedFile staged;
    ASSERT_TRUE(nodara::detail::stage_csv(m, folder + "/taken.csv", staged));
    ASSERT_EQ(mkdir((folder + "/taken.csv").c_str(), 0700), 0);
    errno = 0;
    EXPECT_FALSE(nodara::detail::commit(staged));
    EXPECT_EQ(errno, EISDIR) << std::strerror(errno);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"m.csv", "taken.csv"}));
  }

  // A pipe has no earlier file to keep: it takes the bytes when they are staged.
  const std::string pipe = path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StagedFile staged;
  EXPECT_TRUE(nodara::detail::stage_csv(m, pipe, staged));
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(bytes.size()));
  close(reader);
  EXPECT_EQ(std::string(got), bytes);
  EXPECT_TRUE(nodara::detail::commit(staged));
}

// ---------------------------------------------------------------- whole files, the last windows

// The user that the tests run as others: nobody.
constexpr uid_t other_user = 65534;

// Becomes the other user in a child process, at home in `folder`. The folder is entered before the
// user changes, so that what the child is then allowed is decided by the files of the folder alone,
// not by the folders above it: a checkout may lie below a folder that only its owner may enter.
bool become_other_user_in(const std::string &folder) {
  return chdir(folder.c_str()) == 0 && setgroups(0, nullptr) == 0 && setgid(other_user) == 0 &&
         setuid(other_user) == 0;
}

// The name of `file` within its folder.
std::string base_name(const std::string &file) { return file.substr(file.rfind('/') + 1); }

// Whether another user (not root) may open `file` for reading: asked of a child process.
bool another_user_opens(const std::string &file) {
  const std::string folder = file.substr(0, file.rfind('/'));
  const pid_t child = fork();
  if (child == 0) {
    if (!become_other_user_in(folder))
      _exit(2);
    _exit(open(base_name(file).c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The temporary files in `folder`: the prefix and six letters or digits.
std::vector<std::string> temporaries_in(const std::string &folder) {
  std::vector<std::string> found;
  for (const std::string &name : names_in(folder))
    if (name.rfind(nodara::detail::temporary_prefix, 0) == 0 && name.size() == 14)
      found.push_back(folder + "/" + name);
  return found;
}

// While the bytes are written, no other user may open the file that holds them, whatever mode the
// replaced file has; afterwards the result has that mode, the setuid, setgid and sticky bits
// included, or the mode that creating it gives.
TEST_F(Files, NewBytesAreOnlyTheWritersUntilTheyHaveTheirMode) {
  if (geteuid() != 0)
    GTEST_SKIP() << "another user is played by the superuser";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  struct Case {
    mode_t earlier; // 0: no earlier file
    mode_t after;
  };
  const Case cases[] = {{0, 0640},      {0600, 0600},   {0644, 0644},
                        {02755, 02755}, {04750, 04750}, {01604, 01604}};
  const mode_t old_mask = umask(027);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier));
    const std::string result = path("m" + std::to_string(c.earlier) + ".csv");
    if (c.earlier != 0)
      earlier_file(result, c.earlier);
    std::vector<std::string> seen;
    bool opened_by_another = false;
    ASSERT_TRUE(nodara::detail::write_whole_file(result, [&](int fd) {
      const int error = nodara::detail::write_all(fd, "1, 2", 4);
      seen = temporaries_in(dir_);
      for (const std::string &file : seen)
        opened_by_another = opened_by_another || another_user_opens(file);
      return error;
    }));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(opened_by_another);
    EXPECT_EQ(read(result), "1, 2");
    EXPECT_EQ(mode_of(result), c.after);
    EXPECT_EQ(another_user_opens(result), (c.after & 04) != 0);
    EXPECT_TRUE(temporaries_in(dir_).empty());
  }
  umask(old_mask);
}

// Whether the earlier file may be replaced is asked, not tried by opening it for writing: another
// program's read lease on it holds, no watcher hears of a write to it, and a file that its writer
// may not write is still refused.
TEST_F(Files, EarlierFileIsNotOpenedToAskWhetherItMayBeReplaced) {
  const MatrixXf m = rows_of({{1, 2}});
  const std::string leased = write("leased.csv", "earlier bytes");
  static volatile sig_atomic_t lease_breaks = 0;
  struct sigaction on_break {
  }, before{};
  on_break.sa_handler = [](int) { ++lease_breaks; };
  sigaction(SIGIO, &on_break, &before);
  const int holder = open(leased.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  if (fcntl(holder, F_SETLEASE, F_RDLCK) == 0) {
    errno = 0;
    EXPECT_TRUE(nodara::to_csv(m, leased)) << std::strerror(errno);
    EXPECT_EQ(fcntl(holder, F_GETLEASE), F_RDLCK);
    EXPECT_EQ(lease_breaks, 0);
    EXPECT_EQ(read(leased), "1, 2");
  } else {
    ADD_FAILURE() << "no read lease: " << std::strerror(errno);
  }
  close(holder);
  sigaction(SIGIO, &before, nullptr);

  const std::string watched = write("watched.csv", "earlier bytes");
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(inotify_add_watch(watcher, watched.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE), 0);
  EXPECT_TRUE(nodara::to_csv(m, watched));
  // What the watch hears of is the earlier file going (IN_DELETE_SELF, IN_IGNORED), nothing else.
  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watcher, events, sizeof events);
  for (ssize_t at = 0; at < got;) {
    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
    EXPECT_EQ(event->mask & (IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE), 0u) << std::hex << event->mask;
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  close(watcher);

  // A running program is replaced, though its file cannot be opened for writing while it runs: a
  // copy of this test program, running on and on without a test.
  const std::string program = path("program.csv");
  std::filesystem::copy_file("/proc/self/exe", program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const pid_t runner = fork();
  if (runner == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), "--gtest_filter=NoSuchTest", "--gtest_repeat=-1", nullptr);
    _exit(127);
  }
  ASSERT_GT(runner, 0);
  bool running = false;
  while (!running && waitpid(runner, nullptr, WNOHANG) == 0) {
    char exe[4096];
    const ssize_t size = readlink(("/proc/" + std::to_string(runner) + "/exe").c_str(), exe, sizeof exe);
    running = size > 0 && std::string(exe, static_cast<std::size_t>(size)) == program;
  }
  EXPECT_TRUE(running);
  errno = 0;
  EXPECT_TRUE(nodara::to_csv(m, program)) << std::strerror(errno);
  EXPECT_EQ(read(program), "1, 2");
  kill(runner, SIGKILL);
  waitpid(runner, nullptr, 0);

  // A read-only file is refused to a writer that may not write it.
  if (geteuid() == 0) {
    const std::string locked = write("locked.csv", "earlier bytes");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(chown(locked.c_str(), other_user, other_user), 0);
    ASSERT_EQ(chown(dir_.c_str(), other_user, other_user), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (!become_other_user_in(dir_))
        _exit(2);
      _exit(!nodara::to_csv(m, base_name(locked)) && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(locked), "earlier bytes");
    EXPECT_TRUE(temporaries_in(dir_).empty());
  }
}

// An empty name is refused before anything is written, also in the current folder.
TEST_F(Files, EmptyPathIsRefusedBeforeAnythingIsWritten) {
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  errno = 0;
  const bool written = nodara::to_csv(rows_of({{1}}), "");
  const int error = errno;
  ASSERT_EQ(fchdir(here), 0);
  close(here);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(names_in(dir_).empty());
}

// A file bound over a result's name (a container's single file) cannot be renamed over: it is
// written in place, as a device is, and so is the file it shows.
TEST_F(Files, MountPointIsWrittenInPlace) {
  if (!own_mount_namespace())
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  const std::string source = write("source.csv", "earlier bytes");
  ASSERT_EQ(mkdir(path("bind").c_str(), 0700), 0);
  const std::string bound = write("bind/result.csv", "hidden");
  ASSERT_EQ(mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  const MatrixXf m = rows_of({{1, 2}, {3, 4}});
  errno = 0;
  EXPECT_TRUE(nodara::to_csv(m, bound)) << std::strerror(errno);
  EXPECT_EQ(read(bound), "1, 2\n3, 4");
  EXPECT_EQ(read(source), "1, 2\n3, 4");
  EXPECT_TRUE(temporaries_in(path("bind")).empty());
  umount2(bound.c_str(), MNT_DETACH);
  EXPECT_EQ(read(bound), "hidden");
}

// One commit of several files: all take their names, or every name holds what it held before and
// no temporary file stays. The failures are the file system's own: a folder or a mount that took a
// name after it was staged.
TEST_F(Files, GroupCommitGivesAllNamesOrNone) {
  using nodara::detail::StagedFile;
  const bool mounts = own_mount_namespace();
  const std::vector<std::string> names = {"a.csv", "b.csv", "c.csv", "d.csv"};
  struct Case {
    const char *what;
    std::vector<bool> earlier; // which names hold an earlier file
    int breaks;                // the name that something takes after staging, -1 for none
    bool mounted;              // by a bind mount, else by a folder
    int error;
  };
  const std::vector<Case> cases = {
      {"all new", {false, false, false, false}, -1, false, 0},
      {"all earlier", {true, true, true, true}, -1, false, 0},
      {"some earlier", {true, false, true, false}, -1, false, 0},
      {"a folder takes the first name", {true, true, true, true}, 0, false, EISDIR},
      {"a folder takes the third name", {true, false, true, true}, 2, false, EISDIR},
      {"a folder takes the last name", {true, true, false, false}, 3, false, EISDIR},
      {"a mount takes the second name", {true, true, true, true}, 1, true, EBUSY},
      {"a mount takes the last name", {false, true, true, true}, 3, true, EBUSY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mounted && !mounts)
      continue;
    const std::string folder = path(std::to_string(&c - cases.data()));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::map<std::string, std::string> before;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (c.earlier[k]) {
        earlier_file(folder + "/" + names[k], 0604);
        before[names[k]] = "earlier bytes";
      }
    }
    std::vector<StagedFile> files(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
      ASSERT_TRUE(nodara::detail::stage_whole_file(folder + "/" + names[k], "new " + names[k], files[k]));
    const std::string broken = c.breaks >= 0 ? folder + "/" + names[static_cast<std::size_t>(c.breaks)] : "";
    const std::string mounted_from = path("bound-" + std::to_string(&c - cases.data()));
    earlier_file(mounted_from, 0604);
    if (c.breaks >= 0 && c.mounted) {
      if (!c.earlier[static_cast<std::size_t>(c.breaks)])
        earlier_file(broken, 0604);
      ASSERT_EQ(mount(mounted_from.c_str(), broken.c_str(), nullptr, MS_BIND, nullptr), 0);
      before[names[static_cast<std::size_t>(c.breaks)]] = "earlier bytes";
    } else if (c.breaks >= 0) {
      unlink(broken.c_str());
      ASSERT_EQ(mkdir(broken.c_str(), 0700), 0);
      before.erase(names[static_cast<std::size_t>(c.breaks)]);
    }
    const nodara::detail::GroupCommit result = nodara::detail::commit_all(files);
    EXPECT_EQ(result.committed, c.error == 0);
    EXPECT_TRUE(result.kept.empty());
    if (c.error != 0) {
      EXPECT_EQ(result.failed, static_cast<std::size_t>(c.breaks));
      EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
    }
    for (const StagedFile &file : files) {
      EXPECT_TRUE(file.temporary.empty());
      EXPECT_TRUE(file.left_behind.empty());
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string name = folder + "/" + names[k];
      if (static_cast<int>(k) == c.breaks && !c.mounted)
        continue; // the folder
      if (c.error == 0) {
        EXPECT_EQ(read(name), "new " + names[k]) << names[k];
        EXPECT_EQ(mode_of(name), c.earlier[k] ? 0604u : mode_of(name)) << names[k];
      } else if (before.count(names[k])) {
        EXPECT_EQ(read(name), before[names[k]]) << names[k];
        EXPECT_EQ(mode_of(name), 0604u) << names[k];
      } else {
        EXPECT_NE(access(name.c_str(), F_OK), 0) << names[k] << " is left";
      }
    }
    EXPECT_TRUE(temporaries_in(folder).empty());
    if (c.breaks >= 0 && c.mounted)
      umount2(broken.c_str(), MNT_DETACH);
  }
}

// A folder made read-only during a run lets nothing be removed: the commit fails at its first
// rename, and every temporary file that stays is named, none other.
TEST_F(Files, TemporaryFilesThatCannotBeRemovedAreNamed) {
  using nodara::detail::StagedFile;
  if (!own_mount_namespace())
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  const std::string folder = path("run");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  earlier_file(folder + "/a.csv", 0644);
  std::vector<StagedFile> files(3);
  for (std::size_t k = 0; k < files.size(); ++k)
    ASSERT_TRUE(
        nodara::detail::stage_whole_file(folder + "/" + "abc"[k] + std::string(".csv"), "new", files[k]));
  const std::vector<std::string> staged = temporaries_in(folder);
  ASSERT_EQ(staged.size(), 3u);
  ASSERT_EQ(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  const nodara::detail::GroupCommit result = nodara::detail::commit_all(files);
  EXPECT_FALSE(result.committed);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_EQ(result.error, EROFS);
  std::vector<std::string> named;
  for (const StagedFile &file : files)
    named.insert(named.end(), file.left_behind.begin(), file.left_behind.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, staged);
  // So does a discard.
  umount2(folder.c_str(), MNT_DETACH);
  StagedFile one;
  ASSERT_TRUE(nodara::detail::stage_whole_file(folder + "/d.csv", "new", one));
  const std::string temporary = one.temporary;
  ASSERT_EQ(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  nodara::detail::discard(one);
  EXPECT_EQ(one.left_behind, std::vector<std::string>{temporary});
  umount2(folder.c_str(), MNT_DETACH);
  EXPECT_EQ(read(folder + "/a.csv"), "earlier bytes");
}

// ---------------------------------------------------------------- from_csv

TEST_F(Files, ReadsBackWhatItWritesAtSixDigits) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1, 1);
  MatrixXf m(37, 23);
  for (Eigen::Index k = 0; k < m.size(); ++k)
    m.data()[k] = uniform(random) * std::pow(10.0f, static_cast<float>(k % 60) - 40);
  m(0, 0) = nan_f;
  m(1, 0) = inf_f;
  m(2, 0) = -inf_f;
  m(3, 0) = std::numeric_limits<float>::denorm_min();
  m(4, 0) = -std::numeric_limits<float>::denorm_min() * 1000;
  m(5, 0) = -0.0f;
  m(6, 0) = std::numeric_limits<float>::max();
  MatrixXf expected = m;
  for (Eigen::Index k = 0; k < m.size(); ++k)
    expected.data()[k] = std::strtof(printf_g(m.data()[k]).c_str(), nullptr);
  ASSERT_TRUE(nodara::to_csv(m, path("m.csv")));
  EXPECT_TRUE(same(nodara::from_csv(path("m.csv")), expected));
}

TEST_F(Files, ReadsTheAcceptedLayouts) {
  struct Case {
    const char *what;
    std::string text;
    MatrixXf expected;
  };
  const std::vector<Case> cases = {
      {"newline after each row", "1, 2\n3, 4\n", rows_of({{1, 2}, {3, 4}})},
      {"no final newline", "1, 2\n3, 4", rows_of({{1, 2}, {3, 4}})},
      {"trailing commas", "1,2,\n3,4,", rows_of({{1, 2}, {3, 4}})},
      {"carriage returns", "1, 2\r\n3, 4\r\n", rows_of({{1, 2}, {3, 4}})},
      {"trailing commas and carriage returns", "0, 1,\r\n1, 0,\r\n", rows_of({{0, 1}, {1, 0}})},
      {"blanks after the last comma", "1, 2, \n3, 4,\t \r", rows_of({{1, 2}, {3, 4}})},
      {"blanks around every number", "\t1 ,  2\t\r\n 3\t,4 ", rows_of({{1, 2}, {3, 4}})},
      {"empty file", "", MatrixXf(0, 0)},
      {"two empty lines", "\n\n", MatrixXf(2, 0)},
      {"plus sign and hexadecimal", "+1.5, 0x10, -0x1p-2", rows_of({{1.5f, 16, -0.25f}})},
      {"special values", "nan, -nan, inf, -inf, Infinity, NAN(1)",
       rows_of({{nan_f, nan_f, inf_f, -inf_f, inf_f, nan_f}})},
      {"subnormals", "1.4013e-45, -1.17549e-39",
       rows_of({{std::numeric_limits<float>::denorm_min(), -1.17549e-39f}})},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(same(nodara::from_csv(write("m.csv", c.text)), c.expected)) << c.what;
}

TEST_F(Files, RefusesFilesThatWouldShiftOrLoseValues) {
  struct Case {
    const char *what;
    std::string text;
    bool out_of_range;
  };
  const std::vector<Case> cases = {
      {"empty line between rows", "1, 2\n\n3, 4", false},
      {"short last line", "1, 2, 3\n4", false},
      {"long second line", "1\n2, 3", false},
      {"empty line at the end", "1, 2\n\n", false},
      {"text instead of a number", "1, x", false},
      {"two commas in a row", "1,,2", false},
      {"two commas at the end", "1, 2,,", false},
      {"blank cell between numbers", "1, , 2", false},
      {"comma first", ",1", false},
      {"line of a carriage return only", "1\n\r\n", false},
      {"line of blanks only", "1\n \t", false},
      {"text after a number", " 7abc, 1", false},
      {"exponent without digits", "1e, 2", false},
      {"too large for a float", "1, 1e60", true},
      {"too small for a float", "1e-60", true},
      {"too large, hexadecimal", "0x1p200", true},
  };
  for (const Case &c : cases) {
    const std::string file = write("m.csv", c.text);
    if (c.out_of_range)
      EXPECT_THROW(nodara::from_csv(file), std::out_of_range) << c.what;
    else
      EXPECT_THROW(nodara::from_csv(file), std::invalid_argument) << c.what;
  }
}

// One number per cell: what may stand around it, and what a file separated otherwise gives. Each
// cell is read alone, first on a line and last on a line, so that its place does not matter.
TEST_F(Files, ReadsOneNumberPerCell) {
  enum Outcome { value, no_number, text_after, out_of_range };
  struct Case {
    const char *what;
    std::string cell;
    Outcome outcome;
    float expected = 0;
  };
  const std::vector<Case> cases = {
      {"plain", "0.5", value, 0.5f},
      {"blank before", " 1", value, 1},
      {"tab before", "\t1", value, 1},
      {"blank after", "1 ", value, 1},
      {"tab after", "1\t", value, 1},
      {"carriage return after", "1\r", value, 1},
      {"blanks on both sides", " \t-2.5e-3 \t\r", value, -2.5e-3f},
      {"negative zero", "-0", value, -0.0f},
      {"nan", "nan", value, nan_f},
      {"infinity", "-inf ", value, -inf_f},
      {"plus sign", "+1.5\t", value, 1.5f},
      {"hexadecimal", "0x10 ", value, 16},
      {"tab-separated", "1\t2", text_after},
      {"blank-separated", "1 2", text_after},
      {"semicolon-separated", "1;2", text_after},
      {"letter after", "0.5x", text_after},
      {"exponent without digits", "1e", text_after},
      {"hexadecimal prefix only", "0x", text_after},
      {"word after nan", "nanx", text_after},
      {"vertical tab after", "1\v", text_after},
      {"zero byte after", std::string("1\0", 2), text_after},
      {"empty", "", no_number},
      {"blank", " ", no_number},
      {"carriage return only", "\r", no_number},
      {"text", "x", no_number},
      {"sign only", "-", no_number},
      {"too large", "1e60", out_of_range},
      {"too small", "1e-60", out_of_range},
  };
  for (const Case &c : cases) {
    // (file text, place of the cell on its line)
    const std::vector<std::pair<std::string, int>> layouts = {
        {c.cell, 1}, {c.cell + ", 7", 1}, {"7, " + c.cell, 2}, {"7, 7\n7, " + c.cell, 2}};
    for (const auto &[text, place] : layouts) {
      if (text.empty())
        continue; // an empty file, not an empty cell
      const std::string where = std::string(c.what) + " in \"" + text + "\"";
      const std::string file = write("m.csv", text);
      const int line = text.find('\n') == std::string::npos ? 1 : 2;
      // An empty or blank cell after the last comma is a trailing comma, not a cell (on the second
      // line the row is then one value short of the first).
      if (place == 2 && c.outcome == no_number && c.cell.find_first_not_of(" \t\r") == std::string::npos) {
        if (line == 1)
          EXPECT_TRUE(same(nodara::from_csv(file), rows_of({{7}}))) << where;
        else
          EXPECT_THROW(nodara::from_csv(file), std::invalid_argument) << where;
        continue;
      }
      try {
        const MatrixXf m = nodara::from_csv(file);
        ASSERT_EQ(c.outcome, value) << where << " was read";
        ASSERT_EQ(m.rows(), line) << where;
        const float got = m(line - 1, place - 1);
        EXPECT_TRUE(same(rows_of({{got}}), rows_of({{c.expected}}))) << where << " gave " << got;
      } catch (const std::out_of_range &e) {
        EXPECT_EQ(c.outcome, out_of_range) << where << ": " << e.what();
        EXPECT_EQ(std::string(e.what()),
                  "from_csv: number out of float range on line " + std::to_string(line));
      } catch (const std::invalid_argument &e) {
        const std::string message = e.what();
        const std::string cell =
            "from_csv: cell " + std::to_string(place) + " on line " + std::to_string(line);
        if (c.outcome == text_after) {
          const std::string at = cell + " holds text after its number: \"";
          EXPECT_EQ(message.substr(0, at.size()), at) << where;
        } else {
          EXPECT_EQ(c.outcome, no_number) << where << ": " << message;
          const std::string at = cell + " holds no number: \"";
          EXPECT_EQ(message.substr(0, at.size()), at) << where;
        }
      }
    }
  }
}

// The refusal shows the cell as it stands, with the control characters a separator would be.
TEST_F(Files, ShowsTheRefusedCell) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {"1\t0\n0\t1", "cell 1 on line 1 holds text after its number: \"1\\t0\""},
      {"0, 1\n1, 0.5x\r\n", "cell 2 on line 2 holds text after its number: \" 0.5x\\r\""},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18",
       "cell 1 on line 1 holds text after its number: \"1 2 3 4 5 6 7 8 9 10 11 12 13 14...\""},
      {std::string("1\x01\x7f", 3), "cell 1 on line 1 holds text after its number: \"1\\x01\\x7f\""},
      {"0, 1, 1\n1, 0, 1\n1, x, 0", "cell 2 on line 3 holds no number: \" x\""},
      {"0, 1\n1,, 0", "cell 2 on line 2 holds no number: \"\""},
      {"0, 1\r\n\r\n", "cell 1 on line 2 holds no number: \"\\r\""},
      {"0, 1\n1, -\t, 0", "cell 2 on line 2 holds no number: \" -\\t\""},
  };
  for (const Case &c : cases) {
    try {
      nodara::from_csv(write("m.csv", c.text));
      ADD_FAILURE() << c.text << " was read";
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(std::string(e.what()), "from_csv: " + c.shown);
    }
  }
}

TEST_F(Files, MissingFileReadsAsEmptyAndSaysSo) {
  testing::internal::CaptureStderr();
  const MatrixXf m = nodara::from_csv(path("none.csv"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.size(), 0);
  EXPECT_EQ(m.rows(), 0);
  EXPECT_NE(err.find(path("none.csv")), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// A host may switch the process to a locale whose decimal separator is a comma; files must not
// change with it.
TEST_F(Files, IgnoresADecimalCommaLocale) {
  const std::string locales = path("locales");
  if (std::system(("mkdir -p '" + locales + "' && localedef -i de_DE -f UTF-8 '" + locales +
                   "/de_DE.UTF-8' >/dev/null 2>&1")
                      .c_str()) != 0)
    GTEST_SKIP() << "cannot build a decimal-comma locale here";
  setenv("LOCPATH", locales.c_str(), 1);
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  ASSERT_EQ(std::stof("0,5"), 0.5f); // the locale is really in force

  const MatrixXf m = rows_of({{0.5f, -1.25f}, {1e-7f, 3}});
  const bool written = nodara::to_csv(m, path("m.csv"));
  const std::string text = read(path("m.csv"));
  MatrixXf back;
  try {
    back = nodara::from_csv(path("m.csv"));
  } catch (...) {
  }
  std::setlocale(LC_ALL, previous.c_str());
  unsetenv("LOCPATH");

  EXPECT_TRUE(written);
  EXPECT_EQ(text, "0.5, -1.25\n1e-07, 3");
  EXPECT_TRUE(same(back, m));
}

// ---------------------------------------------------------------- treatment

TEST(Treatment, ZeroesNonFiniteValuesOnly) {
  MatrixXf m = rows_of({{nan_f, inf_f}, {-inf_f, 3.4e38f}});
  nodara::treatment(m);
  EXPECT_TRUE(same(m, rows_of({{0, 0}, {0, 3.4e38f}})));

  MatrixXf wide = rows_of({{-nan_f, 1, -0.0f, std::numeric_limits<float>::denorm_min()}});
  nodara::treatment(wide);
  EXPECT_TRUE(same(wide, rows_of({{0, 1, -0.0f, std::numeric_limits<float>::denorm_min()}})));

  MatrixXf empty(0, 4);
  nodara::treatment(empty);
  EXPECT_EQ(empty.rows(), 0);
  EXPECT_EQ(empty.cols(), 4);
}

// ---------------------------------------------------------------- .eig files

std::string eig_bytes(std::int32_t scalar, std::int32_t rows, std::int32_t cols, std::vector<float> data) {
  std::string s(12, '\0');
  std::memcpy(&s[0], &scalar, 4);
  std::memcpy(&s[4], &rows, 4);
  std::memcpy(&s[8], &cols, 4);
  s.append(reinterpret_cast<const char *>(data.data()), data.size() * sizeof(float));
  return s;
}

TEST(Eig, ReadsColumnMajorFloats) {
  std::istringstream in(eig_bytes(4, 2, 3, {1, 2, 3, 4, 5, 6}) + "trailing bytes");
  MatrixXf m;
  ASSERT_TRUE(eigen_extensions::deserialize(in, &m));
  EXPECT_TRUE(same(m, rows_of({{1, 3, 5}, {2, 4, 6}})));

  PipeBuf pipe(eig_bytes(4, 3, 1, {7, 8, 9}));
  std::istream piped(&pipe);
  MatrixXf column;
  ASSERT_TRUE(eigen_extensions::deserialize(piped, &column));
  EXPECT_TRUE(same(column, rows_of({{7}, {8}, {9}})));

  std::istringstream none(eig_bytes(4, 0, 5, {}));
  ASSERT_TRUE(eigen_extensions::deserialize(none, &m));
  EXPECT_EQ(m.rows(), 0);
  EXPECT_EQ(m.cols(), 5);
}

TEST(Eig, RejectsBadHeadersAndShortDataWithoutTouchingTheDestination) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  const std::int32_t most = std::numeric_limits<std::int32_t>::max();
  const std::vector<Case> cases = {
      {"doubles", eig_bytes(8, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"negative rows", eig_bytes(4, -1, 3, {1, 2, 3})},
      {"negative columns", eig_bytes(4, 1, -3, {1, 2, 3})},
      {"one value short", eig_bytes(4, 2, 3, {1, 2, 3, 4, 5})},
      {"huge header, little data", eig_bytes(4, most, most, {1, 2, 3})},
      {"truncated header", eig_bytes(4, 1, 1, {}).substr(0, 10)},
  };
  for (const Case &c : cases) {
    const MatrixXf before = rows_of({{42}});
    MatrixXf m = before;
    std::istringstream in(c.bytes);
    EXPECT_FALSE(eigen_extensions::deserialize(in, &m)) << c.what;
    EXPECT_TRUE(same(m, before)) << c.what;

    PipeBuf pipe(c.bytes);
    std::istream piped(&pipe);
    EXPECT_FALSE(eigen_extensions::deserialize(piped, &m)) << c.what << " (unseekable)";
    EXPECT_TRUE(same(m, before)) << c.what << " (unseekable)";
  }
  Eigen::Matrix3f fixed = Eigen::Matrix3f::Zero();
  std::istringstream in(eig_bytes(4, 2, 3, {1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(eigen_extensions::deserialize(in, &fixed)) << "shape of a fixed-size destination";
}

TEST_F(Files, LoadsSampleRatingsFromTheWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  testing::internal::CaptureStderr();
  const MatrixXf missing = nodara::sample_ratings();
  const std::string err = testing::internal::GetCapturedStderr();
  write("cities_ratings.eig", eig_bytes(4, 2, 2, {1, 2, 3, 4}));
  const MatrixXf present = nodara::sample_ratings();
  MatrixXf kept = rows_of({{5}});
  testing::internal::CaptureStderr();
  const bool loaded = eigen_extensions::load(path("absent.eig"), &kept);
  const std::string load_err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(cwd), 0);

  EXPECT_EQ(missing.size(), 0);
  EXPECT_EQ(err, "File cities_ratings.eig could not be opened.  Dying badly.\n");
  EXPECT_TRUE(same(present, rows_of({{1, 3}, {2, 4}})));
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(same(kept, rows_of({{5}})));
  EXPECT_EQ(load_err, "File " + path("absent.eig") + " could not be opened.  Dying badly.\n");
}

} // namespace
