// The library's number writer must give the C library's "%.6g" bytes for every float; the opt-in
// program check_all_floats tries all of them, these tests the boundaries and a random sample.
#include "../../nodara/src/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using nodara::detail::g6_scratch;
using nodara::detail::write_g6;
using limits = std::numeric_limits<float>;

constexpr unsigned char untouched = 0x55;

// The writer's text; fails the test when it writes past its scratch space.
std::string own(float v) {
  unsigned char buffer[g6_scratch + 16];
  std::memset(buffer, untouched, sizeof buffer);
  char *const out = reinterpret_cast<char *>(buffer);
  char *const end = write_g6(out, v);
  const bool intact = std::all_of(buffer + g6_scratch, buffer + sizeof buffer,
                                  [](unsigned char b) { return b == untouched; });
  EXPECT_TRUE(intact) << "wrote past its scratch space for " << v;
  EXPECT_LE(end - out, 12);
  return std::string(out, end);
}

std::string printf_g6(float v) {
  if (std::isnan(v))
    return "nan"; // the C library writes "-nan" for a sign-bit NaN
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(v));
  return text;
}

float from_bits(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::uint32_t bits_of(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// `v` and its neighbours up to `ulps` steps away on either side, of both signs, finite ones only.
std::vector<float> around(float v, int ulps = 3) {
  std::vector<float> values;
  const std::uint32_t magnitude = bits_of(v) & 0x7fffffff;
  for (int step = -ulps; step <= ulps; ++step) {
    const std::int64_t bits = std::int64_t(magnitude) + step;
    if (bits < 0 || bits >= 0x7f800000)
      continue;
    values.push_back(from_bits(static_cast<std::uint32_t>(bits)));
    values.push_back(-from_bits(static_cast<std::uint32_t>(bits)));
  }
  return values;
}

void expect_printf_bytes(const std::vector<float> &values, const std::string &family) {
  for (float v : values)
    ASSERT_EQ(own(v), printf_g6(v)) << family << ", bits 0x" << std::hex << bits_of(v);
}

} // namespace

TEST(NumberText, WritesTheKnownTexts) {
  struct Case {
    float value;
    const char *text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0f, "-0"},
      {1, "1"},
      {-0.25f, "-0.25"},
      {-1.0f / 3, "-0.333333"},
      {100000.5f, "100000"}, // exact ties go to the even neighbour
      {100001.5f, "100002"},
      {10000.25f, "10000.2"},
      {10000.75f, "10000.8"},
      {0.0009765625f, "0.000976562"},
      {2500002.5f, "2.5e+06"},
      {999999.5f, "1e+06"},
      {999999.4f, "999999"},
      {1e-4f, "0.0001"},
      {9.9999e-5f, "9.9999e-05"},
      {1e-5f, "1e-05"},
      {123456789.0f, "1.23457e+08"},
      {limits::max(), "3.40282e+38"},
      {limits::min(), "1.17549e-38"},
      {from_bits(0x007fffff), "1.17549e-38"},
      {limits::denorm_min(), "1.4013e-45"},
      {-limits::denorm_min(), "-1.4013e-45"},
      {limits::infinity(), "inf"},
      {-limits::infinity(), "-inf"},
      {limits::quiet_NaN(), "nan"},
      {-limits::quiet_NaN(), "nan"},
      {from_bits(0xffbfffff), "nan"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(own(c.value), c.text) << "bits 0x" << std::hex << bits_of(c.value);
    EXPECT_EQ(printf_g6(c.value), c.text) << "the C library disagrees on " << c.text;
  }
}

TEST(NumberText, MatchesPrintfAtEveryBoundary) {
  struct Family {
    const char *name;
    std::vector<float> values;
  };
  std::vector<Family> families;
  const auto decimal = [](const std::string &text) { return std::strtof(text.c_str(), nullptr); };
  Family tens{"powers of ten", {}}, switches{"9.999995e+k", {}}, sixth{"rounding at the sixth digit", {}};
  std::mt19937 random(613);
  for (int k = -45; k <= 38; ++k) {
    const std::string exponent = "e" + std::to_string(k);
    for (float v : around(decimal("1" + exponent)))
      tens.values.push_back(v);
    for (const char *mantissa : {"9.999995", "9.999985", "9.999994999", "9.9999950001"})
      for (float v : around(decimal(mantissa + exponent)))
        switches.values.push_back(v);
    for (int trial = 0; trial < 20; ++trial) {
      const std::string digits = std::to_string(100000 + random() % 900000);
      for (float v : around(decimal(digits.substr(0, 1) + "." + digits.substr(1) + "5" + exponent)))
        sixth.values.push_back(v);
    }
  }
  Family twos{"powers of two", {}};
  for (int e = -149; e <= 127; ++e)
    for (float v : around(std::ldexp(1.0f, e)))
      twos.values.push_back(v);
  Family limit_values{"limits", {}};
  for (float v : {0.0f, limits::denorm_min(), from_bits(0x007fffff), limits::min(), limits::max(), 1.0f})
    for (float v : around(v))
      limit_values.values.push_back(v);
  families = {tens, switches, sixth, twos, limit_values};
  for (const Family &family : families)
    expect_printf_bytes(family.values, family.name);
}

TEST(NumberText, RoundsExactTiesToEven) {
  // A float lies exactly halfway between two six-digit results only for decimal exponents -4 to 7:
  // v = M / 2^(q + 1) with M odd and M * 5^q in (2e5, 2e6) for the scale q = 5 - exponent >= 0,
  // and v = (2N + 1) * 5^p * 2^(p - 1) for q = -p < 0.
  std::vector<float> ties;
  for (int q = 0; q <= 9; ++q) {
    std::int64_t five = 1;
    for (int i = 0; i < q; ++i)
      five *= 5;
    const std::int64_t first = (200000 / five) | 1, last = 2000000 / five;
    const std::int64_t stride = std::max<std::int64_t>(2, (last - first) / 4000 * 2);
    for (std::int64_t m = first; m <= last; m += stride)
      if (m * five > 200000 && m * five < 2000000)
        for (float v : around(std::ldexp(static_cast<float>(m), -(q + 1)), 1))
          ties.push_back(v);
  }
  for (int p = 1; p <= 2; ++p)
    for (std::int64_t n = 100000; n < 1000000; n += 257) {
      const std::int64_t mantissa = (2 * n + 1) * (p == 1 ? 5 : 25);
      if (mantissa < (std::int64_t(1) << 24))
        for (float v : around(std::ldexp(static_cast<float>(mantissa), p - 1), 1))
          ties.push_back(v);
    }
  ASSERT_GT(ties.size(), 20000u);
  expect_printf_bytes(ties, "exact ties");
}

TEST(NumberText, MatchesPrintfOnRandomFloats) {
  std::mt19937 random(20261215);
  std::vector<float> values;
  for (int k = 0; k < 3000000; ++k)
    values.push_back(from_bits(random()));
  std::normal_distribution<float> normal(0, 1);
  std::uniform_real_distribution<float> correlation(-1, 1);
  for (int k = 0; k < 500000; ++k) {
    values.push_back(normal(random));
    values.push_back(correlation(random));
  }
  expect_printf_bytes(values, "random");
}

namespace {

using nodara::detail::g6_list_scratch;
using nodara::detail::g6_list_value_bytes;

// The list writer `write`'s text for `values`; fails the test when it writes past its bound.
template <typename Writer> std::string own_list(Writer write, const std::vector<float> &values) {
  std::vector<unsigned char> buffer(values.size() * g6_list_value_bytes + g6_list_scratch + 16, untouched);
  char *const out = reinterpret_cast<char *>(buffer.data());
  char *const end = write(out, values.data(), values.size());
  if (end == nullptr)
    return {};
  const std::size_t bound = values.size() * g6_list_value_bytes + g6_list_scratch;
  EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(bound), buffer.end(),
                          [](unsigned char b) { return b == untouched; }))
      << "wrote past its bound for a list of " << values.size();
  return std::string(out, end);
}

// The list as write_g6 writes its values one by one.
std::string expected_list(const std::vector<float> &values) {
  std::string text;
  for (float v : values)
    text += own(v) + ", ";
  return text;
}

// Empty when the texts agree, otherwise both around the first byte where they part.
std::string difference(const std::string &own_text, const std::string &expected) {
  const auto at = static_cast<std::size_t>(
      std::mismatch(own_text.begin(),
                    own_text.begin() +
                        static_cast<std::ptrdiff_t>(std::min(own_text.size(), expected.size())),
                    expected.begin())
          .first -
      own_text.begin());
  if (at == own_text.size() && at == expected.size())
    return {};
  const std::size_t from = at < 30 ? 0 : at - 30;
  return "at byte " + std::to_string(at) + ": \"" + own_text.substr(from, 60) + "\", expected \"" +
         expected.substr(from, 60) + "\"";
}

// Whether the text of `v` is in plain decimal notation: a finite number without an exponent.
bool plain(float v) { return std::isfinite(v) && own(v).find('e') == std::string::npos; }

// Floats in plain decimal notation at the places where the layout, the rounding or the number of
// digits changes (those just below 1e-4 that round up to "0.0001" included), of both signs, and zeros.
std::vector<float> plain_boundaries() {
  std::vector<float> values{0.0f, -0.0f};
  const auto keep = [&values](float v) {
    if (plain(v))
      values.push_back(v);
  };
  for (int k = -5; k <= 6; ++k) {
    const std::string exponent = "e" + std::to_string(k);
    for (const char *mantissa : {"1", "9.999995", "9.999985", "1.000005", "1.5", "2.5"})
      for (float v : around(std::strtof((mantissa + exponent).c_str(), nullptr)))
        keep(v);
  }
  for (int e = -14; e <= 20; ++e)
    for (float v : around(std::ldexp(1.0f, e)))
      keep(v);
  return values;
}

} // namespace

TEST(NumberText, ListsSeparateTheValues) {
  const std::vector<float> values{1, -0.25f, 0, 670.224f, 1e-5f, -limits::infinity(), 100};
  const std::string text = "1, -0.25, 0, 670.224, 1e-05, -inf, 100, ";
  EXPECT_EQ(own_list(nodara::detail::write_g6_list, values), text);
  EXPECT_EQ(own_list(nodara::detail::write_g6_list_scalar, values), text);
  EXPECT_EQ(own_list(nodara::detail::write_g6_list, {}), "");
}

// The vector writer takes eight values at a time and each group whole or not at all: groups of
// boundary values in every order and every place of a group, groups with one value it leaves to the
// one-by-one writer, and lists of every length around a group.
TEST(NumberText, ListsGiveTheSameBytesEightAtATime) {
  char probe[g6_list_scratch];
  if (nodara::detail::write_g6_list_wide(probe, nullptr, 0) == nullptr)
    GTEST_SKIP() << "this processor has no 512-bit vector instructions";
  const auto wide = nodara::detail::write_g6_list_wide;
  std::vector<float> plain = plain_boundaries();
  ASSERT_GT(plain.size(), 1000u);
  std::mt19937 random(81);
  std::uniform_real_distribution<float> signal(0, 1000), correlation(-1, 1);
  for (int k = 0; k < 2000; ++k) {
    plain.push_back(signal(random));
    plain.push_back(correlation(random));
  }
  const std::vector<float> others{1e-5f,
                                  9.99999e-5f,
                                  1e6f,
                                  999999.5f,
                                  -3e38f,
                                  limits::denorm_min(),
                                  limits::infinity(),
                                  limits::quiet_NaN()};

  std::vector<float> list(plain);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(list.begin(), list.end(), random);
    ASSERT_EQ(difference(own_list(wide, list), expected_list(list)), "") << "plain values, round " << round;
  }
  for (float other : others)
    for (std::size_t place = 0; place < 8; ++place) {
      std::vector<float> group(plain.begin() + 8 * static_cast<std::ptrdiff_t>(place),
                               plain.begin() + 8 * static_cast<std::ptrdiff_t>(place) + 8);
      group[place] = other;
      group.insert(group.end(), plain.begin(), plain.begin() + 8);
      ASSERT_EQ(difference(own_list(wide, group), expected_list(group)), "")
          << "place " << place << ", value " << other;
    }
  for (std::size_t length = 0; length <= 25; ++length) {
    const std::vector<float> part(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(difference(own_list(wide, part), expected_list(part)), "") << "length " << length;
  }
}

// Each lane of a group is laid out on its own: one value of every kind (each of the ten layouts with
// one to six significant digits, of both signs, and the two zeros) next to values of other kinds,
// in every lane.
TEST(NumberText, ListsLayOutEveryKindInEveryLane) {
  char probe[g6_list_scratch];
  if (nodara::detail::write_g6_list_wide(probe, nullptr, 0) == nullptr)
    GTEST_SKIP() << "this processor has no 512-bit vector instructions";
  std::vector<float> kinds{0.0f, -0.0f};
  for (int e10 = -4; e10 <= 5; ++e10)
    for (int count = 1; count <= 6; ++count)
      for (const char *sign : {"", "-"}) {
        const std::string text = std::string(sign) +
                                 std::string("1.23456").substr(0, count == 1 ? 1 : count + 1) + "e" +
                                 std::to_string(e10);
        const float v = std::strtof(text.c_str(), nullptr);
        ASSERT_TRUE(plain(v)) << text;
        kinds.push_back(v);
      }
  ASSERT_EQ(kinds.size(), 122u);
  std::mt19937 random(5);
  std::vector<float> list(kinds);
  for (int round = 0; round < 200; ++round) {
    if (round < 8)
      std::rotate(list.begin(), list.begin() + 1, list.end());
    else
      std::shuffle(list.begin(), list.end(), random);
    ASSERT_EQ(difference(own_list(nodara::detail::write_g6_list_wide, list), expected_list(list)), "")
        << "round " << round;
  }
}
