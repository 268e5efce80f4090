// The host's files at the edges of what the machine gives: a VTC file cut short while it is mapped
// (cp truncates before it writes) and a VOI file read while memory runs out.
#include "host/host_functions.h"
#include "zthost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class HostFiles : public ::testing::Test {
protected:
  void SetUp() override { zthost::reset(); }
  void TearDown() override {
    zthost::reset();
    for (const std::string &file : files)
      std::remove(file.c_str());
  }
  std::string tempFile(const std::string &name) {
    files.push_back(::testing::TempDir() + "hostfiles_" + std::to_string(getpid()) + "_" + name);
    return files.back();
  }
  std::vector<std::string> files;
};

const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// A float VTC of one voxel column whose block spans several pages; no value is 0.
zthost::Vtc pagesLongVtc() {
  zthost::Vtc v;
  v.nrOfVolumes = static_cast<int>(5 * page / sizeof(float));
  v.xEnd = 1, v.yEnd = 1, v.zEnd = 1;
  for (int i = 0; i < v.nrOfVolumes; ++i)
    v.floatData.push_back(static_cast<float>(i + 1));
  return v;
}

// Every value of the block, read in order from the host's pointer, as the plug-in reads them.
std::vector<float> readBlock(const float *block, std::size_t count) {
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i)
    values[i] = static_cast<const volatile float *>(block)[i];
  return values;
}

} // namespace

// cp over a linked VTC file first cuts it to nothing. The pages still in the file read as before,
// the rest of a page that the cut ends in reads as zeros (the kernel clears it), and the pages past
// the cut, which would bring SIGBUS, read as zeros too; the host then hands out no block for it.
TEST_F(HostFiles, AVTCFileCutShortWhileMappedReadsAsZerosFromTheCut) {
  const zthost::Vtc original = pagesLongVtc();
  const std::size_t fileSize = 848 + original.floatData.size() * sizeof(float);
  struct Case {
    const char *what;
    std::size_t cut; // the file's size after the cut
    bool pagesGone;  // a read fell past the file's last page
  };
  const Case cases[] = {
      {"cut to nothing, as cp does first", 0, true},
      {"cut to its header", 848, true},
      {"cut inside its third page", 2 * page + 100, true},
      {"cut inside its last page", fileSize - 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zthost::reset();
    zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
    const std::string path = tempFile("cut.vtc");
    ASSERT_TRUE(zthost::writeVTCFile(path, original));
    ASSERT_EQ(ztLinkVTCToCurrentVMR(path.c_str(), 1), 1);
    const float *block = ztGetVTCFloatDataOfCurrentVMR();
    ASSERT_NE(block, nullptr);
    // Every page in memory before the cut, as after an earlier run over the file.
    EXPECT_EQ(readBlock(block, original.floatData.size()), original.floatData);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.cut)), 0);

    const std::vector<float> values = readBlock(block, original.floatData.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const bool kept = 848 + (i + 1) * sizeof(float) <= c.cut;
      ASSERT_EQ(values[i], kept ? original.floatData[i] : 0.0f) << "value " << i;
    }
    // What the plug-in sees of it: the file's status tells of the cut.
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), c.cut);
    EXPECT_EQ(ztGetVTCFloatDataOfCurrentVMR() == nullptr, c.pagesGone);
  }
}

// The block of a VTC cut short goes on reading as zeros once the file is whole again; the file read
// anew reads as it is.
TEST_F(HostFiles, AVTCFileCutShortAndWrittenAgainIsReadAnewWhenLinkedAgain) {
  const std::string path = tempFile("again.vtc");
  zthost::Vtc vtc = pagesLongVtc();
  ASSERT_TRUE(zthost::writeVTCFile(path, vtc));
  zthost::Vtc first;
  ASSERT_TRUE(zthost::readVTCFile(path, first));
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(readBlock(zthost::floatBlock(first), vtc.floatData.size()),
            std::vector<float>(vtc.floatData.size(), 0.0f));
  EXPECT_TRUE(zthost::blockCutShort(first));
  for (float &v : vtc.floatData)
    v = -v;
  ASSERT_TRUE(zthost::writeVTCFile(path, vtc));
  // The pages of the old mapping stay zeros though the file is whole again.
  EXPECT_EQ(zthost::floatBlock(first)[0], 0.0f);
  zthost::Vtc second;
  ASSERT_TRUE(zthost::readVTCFile(path, second));
  EXPECT_FALSE(zthost::blockCutShort(second));
  EXPECT_EQ(readBlock(zthost::floatBlock(second), vtc.floatData.size()), vtc.floatData);
}

// Beyond the VTCs that can be guarded at once, a block is read into memory of its own: a cut file
// leaves it as it was read.
TEST_F(HostFiles, VTCsBeyondTheGuardedMappingsAreReadIntoMemory) {
  const std::string path = tempFile("many.vtc");
  const zthost::Vtc vtc = pagesLongVtc();
  ASSERT_TRUE(zthost::writeVTCFile(path, vtc));
  std::vector<zthost::Vtc> read(70);
  for (zthost::Vtc &v : read)
    ASSERT_TRUE(zthost::readVTCFile(path, v));
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  int zeros = 0;
  for (const zthost::Vtc &v : read) {
    const std::vector<float> values = readBlock(zthost::floatBlock(v), vtc.floatData.size());
    if (zthost::blockCutShort(v)) {
      EXPECT_EQ(values, std::vector<float>(values.size(), 0.0f));
      ++zeros;
    } else {
      EXPECT_EQ(values, vtc.floatData);
    }
  }
  EXPECT_GE(zeros, 1);
  EXPECT_LT(zeros, 70);
  // Given back with their owners: the next file is guarded again.
  read.clear();
  ASSERT_TRUE(zthost::writeVTCFile(path, vtc));
  zthost::Vtc last;
  ASSERT_TRUE(zthost::readVTCFile(path, last));
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(zthost::floatBlock(last)[0], 0.0f);
  EXPECT_TRUE(zthost::blockCutShort(last));
}

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's own handler, which the host's passes the signal on to, reports it and exits.
#define EXPECT_BUS_ERROR(statement) EXPECT_DEATH(statement, "AddressSanitizer: BUS")
#else
#define EXPECT_BUS_ERROR(statement) EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGBUS), "")
#endif

// Only a read of a VTC mapping whose file was cut goes on: every other SIGBUS ends the process as
// it would without the host's handler, a VTC mapped all the while.
TEST_F(HostFiles, ASIGBUSAnywhereElseStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string vtcPath = tempFile("guarded.vtc"), otherPath = tempFile("other.bin");
  ASSERT_TRUE(zthost::writeVTCFile(vtcPath, pagesLongVtc()));
  std::ofstream(otherPath, std::ios::binary) << std::string(4 * page, 'x');
  // Reads a page of a plain file's mapping after the file was cut, the VTC linked meanwhile.
  const auto faultOnAnotherMapping = [&] {
    zthost::Vtc vtc;
    if (!zthost::readVTCFile(vtcPath, vtc))
      std::_Exit(3);
    const int fd = open(otherPath.c_str(), O_RDONLY);
    const void *mapped = mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE, fd, 0);
    if (fd < 0 || mapped == MAP_FAILED || truncate(otherPath.c_str(), 0) != 0)
      std::_Exit(4);
    std::printf("%d\n", static_cast<const volatile char *>(mapped)[2 * page]);
  };
  const auto raised = [&] {
    zthost::Vtc vtc;
    if (!zthost::readVTCFile(vtcPath, vtc))
      std::_Exit(3);
    raise(SIGBUS);
  };
  EXPECT_BUS_ERROR(faultOnAnotherMapping());
  EXPECT_BUS_ERROR(raised());
}

// ---------------------------------------------------------------- a VOI file while memory runs out

namespace {

// Bytes of address space that this process holds now.
std::size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * page;
}

struct LimitedRead {
  bool read;
  std::string stderrText;
};

// readVOIFile of `path` in a child process held to its address space now plus `room` bytes; the
// child's standard error on the side. A set read is checked there to have `voxels` voxels.
LimitedRead readUnderLimit(const std::string &path, std::size_t room, std::size_t voxels,
                           const std::string &errors) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
      _exit(10);
    const rlim_t limit = addressSpace() + room;
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_AS, &cap) != 0)
      _exit(11);
    zthost::VoiSet set;
    if (!zthost::readVOIFile(path, set))
      _exit(1);
    _exit(set.vois.size() == 1 && set.vois[0].voxels.size() == voxels ? 0 : 12);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(errors);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1))
      << "status " << status << " with " << room << " bytes to spare: " << text;
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, text};
}

} // namespace

// Whichever allocation fails, the text's, the parser's or the set's, the file is refused for want of
// memory: never as a file that is not JSON or cannot be read.
TEST_F(HostFiles, AVOIFileReadWhileMemoryRunsOutIsRefusedSayingSo) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator reserves far more address space than a limit allows";
#endif
  const std::size_t voxels = 50000;
  const std::string path = tempFile("large.voi");
  {
    std::ofstream out(path);
    out << "{\"coordinateSystem\": 2, \"vois\": [{\"name\": \"large\", \"voxels\": [";
    for (std::size_t i = 0; i < voxels; ++i)
      out << (i ? ", " : "") << "[" << i % 97 << ", " << i % 89 << ", " << i % 83 << "]";
    out << "]}]}\n";
  }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  const std::string errors = tempFile("stderr");
  const std::string refusal = "zthost: " + path + ": not enough memory to read it\n";
  // From no room at all to about twice what the read takes, in steps of the file's size.
  int refused = 0;
  bool lastRead = false;
  for (std::size_t room = 0; room <= 32 * size; room += size) {
    SCOPED_TRACE(std::to_string(room) + " bytes to spare");
    const LimitedRead result = readUnderLimit(path, room, voxels, errors);
    if (result.read) {
      EXPECT_EQ(result.stderrText, "");
    } else {
      EXPECT_EQ(result.stderrText, refusal);
      ++refused;
    }
    lastRead = result.read;
  }
  EXPECT_GE(refused, 3);
  EXPECT_TRUE(lastRead) << "the file reads with room enough";
}
