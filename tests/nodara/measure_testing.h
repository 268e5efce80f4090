#pragma once
// Shared helpers of the graph-measure tests: comparing matrices that hold NaN and infinities, and
// capturing what the library prints to standard output.

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

namespace measure_testing {

inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float Inf = std::numeric_limits<float>::infinity();

// NaN matches NaN and an infinity matches the same infinity; finite values within `tol`.
template <typename A, typename B>
::testing::AssertionResult same_values(const A &actual, const B &expected, float tol = 1e-5f) {
  if (actual.rows() != expected.rows() || actual.cols() != expected.cols())
    return ::testing::AssertionFailure() << "shape " << actual.rows() << "x" << actual.cols() << ", expected "
                                         << expected.rows() << "x" << expected.cols();
  for (Eigen::Index i = 0; i < actual.rows(); ++i)
    for (Eigen::Index j = 0; j < actual.cols(); ++j) {
      const float a = static_cast<float>(actual(i, j)), e = static_cast<float>(expected(i, j));
      const bool ok = std::isnan(e)   ? std::isnan(a)
                      : std::isinf(e) ? a == e
                                      : std::abs(a - e) <= tol * std::max(1.0f, std::abs(e));
      if (!ok)
        return ::testing::AssertionFailure()
               << "at (" << i << ", " << j << "): " << a << ", expected " << e << "\nactual:\n"
               << actual << "\nexpected:\n"
               << expected;
    }
  return ::testing::AssertionSuccess();
}

// Redirects std::cout into a string while it lives.
class CapturedStdout {
public:
  CapturedStdout() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CapturedStdout() { std::cout.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

private:
  std::ostringstream buffer_;
  std::streambuf *old_;
};

} // namespace measure_testing
