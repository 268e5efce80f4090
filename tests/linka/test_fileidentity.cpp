// The identity that the run takes of the VTC file, as other programs meet it: a writer's open file,
// a FIFO put under the name, a writer that opens the file while the identity is taken.
#include "fileidentity.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using FileIdentityTest = TempDirTest;

TEST_F(FileIdentityTest, NoneWhileTheFileIsOpenForWritingThoughALookSeesItUnchanged) {
  const std::string file = write("study.vtc", std::string(2000, 'v'));
  const std::optional<FileIdentity> before = fileIdentity(file);
  ASSERT_TRUE(before);
  struct Case {
    const char *how;
    int flags;
    bool identity;
  };
  const Case cases[] = {
      {"read-only, as the host maps it", O_RDONLY, true},
      {"write-only", O_WRONLY, false},
      {"read-write", O_RDWR, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    const int fd = open(file.c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileIdentity(file).has_value(), c.identity);
    // A look tells the writer apart from a change: the identity is the file's all the same.
    const FileLook look = lookAtFile(file);
    EXPECT_EQ(look.heldForWriting, !c.identity);
    ASSERT_TRUE(look.identity);
    EXPECT_TRUE(*look.identity == *before);
    close(fd);
    // Opening and closing it changed nothing that the identity holds.
    const std::optional<FileIdentity> after = fileIdentity(file);
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after == *before);
  }
}

TEST_F(FileIdentityTest, AFIFOUnderTheNameDoesNotWaitForAWriter) {
  const std::string fifo = path("study.vtc");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(10); // a wait for a writer that never comes ends the test
  const std::optional<FileIdentity> identity = fileIdentity(fifo);
  alarm(0);
  ASSERT_TRUE(identity);
  struct stat info;
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_EQ(identity->inode, info.st_ino);
}

// The lease is held for two system calls. A writer that opens the file in between breaks it: the
// kernel signals this process, by default with SIGIO, which ends it, and the writer waits until the
// lease is given back, up to the system's lease-break time (45 s by default). Only a lease kept
// until the kernel takes it back makes an open wait for seconds; a loaded machine does not.
TEST_F(FileIdentityTest, AWriterOpeningTheFileMeanwhileNeitherEndsThisProcessNorWaits) {
  const std::string file = write("study.vtc", std::string(2000, 'v'));
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    for (int i = 0; i < 100000; ++i) {
      const Clock::time_point before = Clock::now();
      const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
      longest = std::max(longest, Clock::now() - before);
      if (fd < 0)
        _exit(2);
      close(fd);
    }
    _exit(longest < std::chrono::seconds(10) ? 0 : 1);
  }
  int status = 0;
  while (waitpid(writer, &status, WNOHANG) == 0)
    fileIdentity(file);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: an open waited 10 s or more; 2: an open failed";
}

} // namespace
