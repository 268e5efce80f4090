// What reading a .eig matrix costs in memory and work when its header and its stream disagree: an
// unseekable stream costs no more than the bytes it really holds and one chunk, whatever the header
// announces, and a shape without coefficients is read from its header alone, however long its other
// side, in little memory (how fast is measured in bench_io).
// This program counts what goes through the global operator new, so it has one of its own.
#include <eigen_extensions>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "pipe_buf.h"

namespace {

// Bytes handed out by operator new and not yet returned, and the most there were at once.
std::size_t live_bytes = 0, peak_bytes = 0;

} // namespace

// Kept out of line: inlined into the standard allocators, the pairing of operator new with free
// inside operator delete would look like a mismatch to the compiler.
__attribute__((noinline)) void *operator new(std::size_t size) {
  void *block = std::malloc(size);
  if (!block)
    throw std::bad_alloc();
  live_bytes += malloc_usable_size(block);
  peak_bytes = std::max(peak_bytes, live_bytes);
  return block;
}

__attribute__((noinline)) void operator delete(void *block) noexcept {
  if (!block)
    return;
  live_bytes -= malloc_usable_size(block);
  std::free(block);
}

__attribute__((noinline)) void operator delete(void *block, std::size_t) noexcept { operator delete(block); }

namespace {

std::string eig_bytes(std::int32_t rows, std::int32_t cols, std::size_t floats_present) {
  std::string s(12 + 4 * floats_present, '\0');
  const std::int32_t header[3] = {4, rows, cols};
  std::memcpy(&s[0], header, sizeof header);
  for (std::size_t k = 0; k < floats_present; ++k) {
    const float v = static_cast<float>(k);
    std::memcpy(&s[12 + 4 * k], &v, 4);
  }
  return s;
}

// The most memory a deserialize call held at once beyond what was live before it.
struct Measured {
  bool ok;
  std::size_t extra_bytes;
};

Measured read_from(std::istream &in, Eigen::MatrixXf &m) {
  const std::size_t before = live_bytes;
  peak_bytes = live_bytes;
  const bool ok = eigen_extensions::deserialize(in, &m);
  return {ok, peak_bytes - before};
}

constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t MB = std::size_t(1) << 20;
// The allocator's own bookkeeping and the reader's list of chunks.
constexpr std::size_t slack = 16384;

} // namespace

TEST(EigCosts, AnUnseekableStreamCostsWhatItHolds) {
  struct Case {
    const char *what;
    std::int32_t rows, cols;
    std::size_t floats_present;
    bool ok;
    std::size_t most_extra; // bytes
  };
  const std::vector<Case> cases = {
      {"8 GB announced, 12 bytes there", most, 1, 3, false, MB + slack},
      {"8 GB announced, 3 MB there", most, 1, 3 * MB / 4, false, 4 * MB + slack},
      {"4 MB announced and there", 1000, 1000, 1000 * 1000, true, 5 * MB + slack},
  };
  for (const Case &c : cases) {
    PipeBuf pipe(eig_bytes(c.rows, c.cols, c.floats_present));
    std::istream in(&pipe);
    Eigen::MatrixXf m;
    const Measured r = read_from(in, m);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_LE(r.extra_bytes, c.most_extra) << c.what;
    if (c.ok) {
      ASSERT_EQ(m.rows(), c.rows) << c.what;
      EXPECT_EQ(m(0, 0), 0) << c.what;
      EXPECT_EQ(m(c.rows - 1, c.cols - 1), static_cast<float>(c.floats_present - 1)) << c.what;
      EXPECT_EQ(m(1, 0), 1) << c.what;
      EXPECT_EQ(m(0, 1), static_cast<float>(c.rows)) << c.what; // column-major
    }
  }
}

TEST(EigCosts, AShapeWithoutCoefficientsIsReadFromItsHeader) {
  struct Case {
    const char *what;
    std::int32_t rows, cols;
  };
  const std::vector<Case> cases = {
      {"no rows, the most columns", 0, most},
      {"the most rows, no columns", most, 0},
      {"nothing", 0, 0},
  };
  for (const Case &c : cases)
    for (const bool seekable : {true, false}) {
      std::istringstream file(eig_bytes(c.rows, c.cols, 0));
      PipeBuf pipe(eig_bytes(c.rows, c.cols, 0));
      std::istream piped(&pipe);
      Eigen::MatrixXf m = Eigen::MatrixXf::Ones(2, 2);
      const Measured r = read_from(seekable ? static_cast<std::istream &>(file) : piped, m);
      const std::string what = std::string(c.what) + (seekable ? "" : " (unseekable)");
      EXPECT_TRUE(r.ok) << what;
      EXPECT_EQ(m.rows(), c.rows) << what;
      EXPECT_EQ(m.cols(), c.cols) << what;
      // How long a walk over the long side would take is a speed, measured beside a side of 3 in
      // bench_io (BM_eig_without_coefficients); here a walk that hangs ends at the suite's limit.
      EXPECT_LT(r.extra_bytes, 4096u) << what;
    }
}
