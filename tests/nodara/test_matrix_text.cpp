// The library's own matrix printer must give the very text of the matrix library's printer, which
// the diagnostics have always had.
#include "../../nodara/src/matrix_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string reference_text(const Eigen::MatrixXf &m, int precision, bool fixed = false) {
  std::ostringstream s;
  s.precision(precision);
  if (fixed)
    s << std::fixed;
  s << m;
  return s.str();
}

std::string own_text(const Eigen::MatrixXf &m, int precision, bool fixed = false) {
  std::ostringstream s;
  s.precision(precision);
  if (fixed)
    s << std::fixed;
  nodara::detail::write_matrix_text(s, m);
  return s.str();
}

} // namespace

TEST(MatrixText, SameTextAsTheMatrixLibrary) {
  // Values at rounding ties of 6 digits, at the switch to exponent form, and of every kind.
  const float max = std::numeric_limits<float>::max();
  const float denormal = std::numeric_limits<float>::denorm_min();
  const Eigen::MatrixXf special{{999999.5f, 0.0001f, 1e-5f, 123456.5f, -0.0f},
                                {std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::infinity(), max, denormal, 0.000123456789f},
                                {-1.0f / 3, 1e-7f, 123456789.0f, 9.999995f, 1}};
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 400; ++trial) {
    Eigen::MatrixXf m = special;
    if (trial > 0)
      for (float &v : m.reshaped()) {
        const std::uint32_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
      }
    for (int precision : {0, 3, 6, 9, 17}) {
      ASSERT_EQ(own_text(m, precision), reference_text(m, precision)) << "precision " << precision << "\n"
                                                                      << m;
    }
  }
  const Eigen::MatrixXf small{{1.5f, -2}, {1e-3f, 40}};
  EXPECT_EQ(own_text(small, 2, true), reference_text(small, 2, true));
  EXPECT_EQ(own_text(Eigen::MatrixXf(0, 3), 6), "");
}

TEST(MatrixText, LargeMatrixSpansManyWrites) {
  Eigen::MatrixXf m = Eigen::MatrixXf::Random(300, 300) * 1000;
  EXPECT_EQ(own_text(m, 6), reference_text(m, 6));
}

TEST(MatrixText, NumberLinesAreTheTextOfTheStream) {
  struct Setting {
    const char *name;
    void (*apply)(std::ostream &);
  };
  const Setting settings[] = {
      {"defaults", [](std::ostream &) {}},
      {"precision 3", [](std::ostream &s) { s.precision(3); }},
      {"fixed", [](std::ostream &s) { s << std::fixed; }},
      {"width 20", [](std::ostream &s) { s.width(20); }},
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.5f,
                          -0.0f,
                          1e-5f,
                          123456.5f,
                          9.999995e-5f,
                          12345678.0f,
                          nan,
                          -nan,
                          inf,
                          -inf,
                          -1e30f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min()};
  std::ios saved(nullptr);
  saved.copyfmt(std::cout);
  std::streambuf *const console = std::cout.rdbuf();
  for (const Setting &setting : settings)
    for (float v : values) {
      std::ostringstream expected;
      setting.apply(expected);
      expected << "Numerator \t" << v << std::endl;
      std::ostringstream captured;
      std::cout.rdbuf(captured.rdbuf());
      setting.apply(std::cout);
      nodara::detail::print_number_line("Numerator \t", v);
      std::cout.rdbuf(console);
      std::cout.copyfmt(saved);
      EXPECT_EQ(captured.str(), expected.str()) << setting.name;
    }
}
