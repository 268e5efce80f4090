#pragma once
// Internal: the library's own float-to-text conversion, the one every matrix file and diagnostic
// number goes through.
//
// The six significant digits come from exact integer arithmetic on the float's significand and
// binary exponent: the scaled value |v| * 10^q is an integer quotient with a remainder (a product
// with 5^q and a shift for q >= 0, a division by 10^-q otherwise), so the rounding decision, exact
// ties included, never depends on a floating-point approximation. The digits are then laid out as
// one 64-bit word (one digit per byte) and stored with a few word writes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nodara {
namespace detail {

/// Bytes that write_g6 may overwrite past `out`; the text itself is at most 12 bytes long.
constexpr int g6_scratch = 16;

/// Writes `value` as printf's "%.6g" of the value widened to double writes it in the classic
/// locale, except that a NaN of either sign is "nan", and returns the end of the text. Needs
/// g6_scratch writable bytes at `out` (bytes past the returned end are left undefined). O(1).
[[gnu::always_inline]] inline char *write_g6(char *out, float value);

/// What write_g6_list writes after each value.
inline constexpr char list_separator[] = ", ";

/// Bytes that a list of values takes at most per value, and that a list writer may overwrite past
/// the end of the list.
constexpr int g6_list_value_bytes = 14;
constexpr int g6_list_scratch = 64;

/// Writes each of `count` values as write_g6 does, followed by list_separator, and returns the end
/// of the text. Needs count * g6_list_value_bytes + g6_list_scratch writable bytes at `out`. O(count).
char *write_g6_list(char *out, const float *values, std::size_t count);

/// write_g6_list one value at a time, and write_g6_list eight values at a time in the processor's
/// 512-bit vector registers; the second returns nullptr, writing nothing, on a processor without them.
/// Both give the same bytes as write_g6_list.
char *write_g6_list_scalar(char *out, const float *values, std::size_t count);
char *write_g6_list_wide(char *out, const float *values, std::size_t count);

namespace g6 {

__extension__ typedef unsigned __int128 uint128;

// 5^0 ... 5^50: the scale factors of every float, from the largest (10^-33) to the smallest
// subnormal (10^50).
struct Powers5 {
  uint128 value[51];
  constexpr Powers5() : value() {
    value[0] = 1;
    for (int i = 1; i < 51; ++i)
      value[i] = value[i - 1] * 5;
  }
};
inline constexpr Powers5 powers5{};

constexpr uint128 ceil_div(uint128 a, uint128 b) { return a / b + (a % b != 0); }

// The bits of the smallest float at or above 10^k. With the float's last place 2^scale that float
// is m * 2^scale for m = ceil(10^k / 2^scale), and its bits are ((scale + 149) << 23) + m: this
// holds for subnormals (scale = -149) and when m rounds up to the next power of two.
constexpr std::uint32_t threshold_bits(int k) {
  if (k > 38)
    return 0x7f800000; // above every finite float
  const int a = k < 0 ? -k : k;
  const uint128 five = powers5.value[a];
  int length = 0; // 2^(length - 1) <= 5^a < 2^length
  while ((five >> length) != 0)
    ++length;
  const int e2 = k >= 0 ? k + length - 1 : -a - length; // 2^e2 <= 10^k < 2^(e2 + 1)
  const int scale = (e2 > -126 ? e2 : -126) - 23;
  const uint128 m = k < 0        ? ceil_div(uint128(1) << (-a - scale), five) // 2^(-a - scale) / 5^a
                    : k >= scale ? five << (k - scale)                        // 5^k * 2^(k - scale)
                                 : ceil_div(five, uint128(1) << (scale - k));
  return (static_cast<std::uint32_t>(scale + 149) << 23) + static_cast<std::uint32_t>(m);
}

// The thresholds for k = -44 ... 39: a float is at least 10^k exactly when its bits without the
// sign are at least threshold_bits(k).
struct PowerThresholds {
  std::uint32_t bits[84];
  constexpr PowerThresholds() : bits() {
    for (int k = -44; k <= 39; ++k)
      bits[k + 44] = threshold_bits(k);
  }
};
inline constexpr PowerThresholds power_thresholds{};

// |v| * 10^q rounded to an integer, half to even as printf does in the default rounding mode, for
// a value |v| = m * 2^e.
template <typename U> inline std::uint32_t round_shifted(U numerator, int shift) {
  const U bias = (U(1) << (shift - 1)) - 1 + ((numerator >> shift) & 1);
  return static_cast<std::uint32_t>((numerator + bias) >> shift);
}

// The wide cases: values below 1e-12 (q > 17), where m * 5^q stays below 2^126 and the shift
// -(e + q) is at most 106, and values of a million and more (q < 0), where
// |v| / 10^p = m * 2^(e - p) / 5^p has a numerator below 2^97.
[[gnu::noinline]] inline std::uint32_t wide_scaled_digits(std::uint32_t m, int e, int q) {
  if (q >= 0)
    return round_shifted<uint128>(m * powers5.value[q], -(e + q));
  const int p = -q;
  uint128 numerator = m, denominator = powers5.value[p];
  if (e >= p)
    numerator <<= e - p;
  else
    denominator <<= p - e;
  const uint128 integer = numerator / denominator;
  const uint128 twice_rest = 2 * (numerator - integer * denominator);
  return static_cast<std::uint32_t>(integer) +
         (twice_rest > denominator || (twice_rest == denominator && (integer & 1)));
}

// For 0 <= q <= 17 the bounds over all floats are m * 5^q < 2^64 and 4 <= -(e + q) <= 46.
inline std::uint32_t scaled_digits(std::uint32_t m, int e, int q) {
  if (static_cast<unsigned>(q) <= 17)
    return round_shifted<std::uint64_t>(m * static_cast<std::uint64_t>(powers5.value[q]), -(e + q));
  return wide_scaled_digits(m, e, q);
}

// The two digits of 0 ... 99, one per byte, the tens in the low byte.
struct DigitPairs {
  std::uint16_t pair[100];
  constexpr DigitPairs() : pair() {
    for (int i = 0; i < 100; ++i)
      pair[i] = static_cast<std::uint16_t>(i / 10 | (i % 10) << 8);
  }
};
inline constexpr DigitPairs digit_pairs{};

// The digits of 100000 <= d <= 999999, one per byte, most significant in the lowest byte, two zero
// bytes at the top.
inline std::uint64_t digit_bytes(std::uint32_t d) {
  // Both quotients from d itself, so that neither waits for the other.
  const std::uint32_t high = d / 10000, hundreds = d / 100;
  const std::uint32_t middle = hundreds - high * 100, low = d - hundreds * 100;
  return digit_pairs.pair[high] | std::uint64_t(digit_pairs.pair[middle]) << 16 |
         std::uint64_t(digit_pairs.pair[low]) << 32;
}

inline void store8(char *out, std::uint64_t word) { std::memcpy(out, &word, 8); }

// Everything the scaling of a normal float needs, per biased exponent: a value with that exponent
// has the decimal exponent e10 or e10 + 1, the second exactly when its bits without the sign are
// at least `threshold`; for each, the factor 5^q and the shift -(e + q) of its scaled digits, or
// a shift of 0 where the value needs the wide arithmetic. One look-up replaces the chain of
// exponent arithmetic and two dependent table reads that each number would otherwise wait for.
struct Scale {
  std::uint64_t factor[2] = {};
  std::uint32_t threshold = 0;
  std::int8_t e10 = 0;
  std::uint8_t shift[2] = {};
};
struct Scales {
  Scale entry[256];
  constexpr Scales() : entry() {
    for (int biased = 1; biased < 255; ++biased) {
      const int e = biased - 150, e2 = biased - 127; // 2^e2 <= value < 2^(e2 + 1)
      // floor(e2 * log10(2)) for |e2| < 1650 is the decimal exponent or one less.
      const int guess = (e2 * 78913) >> 18;
      Scale &s = entry[biased];
      s.threshold = threshold_bits(guess + 1);
      s.e10 = static_cast<std::int8_t>(guess);
      for (int c = 0; c < 2; ++c) {
        const int q = 5 - (guess + c);
        if (q >= 0 && q <= 17) {
          s.factor[c] = static_cast<std::uint64_t>(powers5.value[q]);
          s.shift[c] = static_cast<std::uint8_t>(-(e + q));
        }
      }
    }
  }
};
inline constexpr Scales scales{};

} // namespace g6

[[gnu::always_inline]] inline char *write_g6(char *out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  *out = '-';
  out += bits >> 31;
  const std::uint32_t biased = (bits >> 23) & 0xff, fraction = bits & 0x7fffff;
  int e10;
  std::uint32_t d;
  if (__builtin_expect(biased - 1 < 254, 1)) {
    // A normal float, m * 2^e with m = fraction | 2^23 and e = biased - 150.
    const std::uint32_t m = fraction | 0x800000;
    const g6::Scale &scale = g6::scales.entry[biased];
    const unsigned upper = (bits & 0x7fffffff) >= scale.threshold;
    e10 = scale.e10 + static_cast<int>(upper);
    // Both cases are read before the comparison decides, so that the reads do not wait for it.
    const std::uint64_t f0 = scale.factor[0], f1 = scale.factor[1];
    const unsigned s0 = scale.shift[0], s1 = scale.shift[1];
    const std::uint64_t factor = upper ? f1 : f0;
    const unsigned shift = upper ? s1 : s0;
    d = __builtin_expect(shift != 0, 1) ? g6::round_shifted<std::uint64_t>(m * factor, shift)
                                        : g6::wide_scaled_digits(m, static_cast<int>(biased) - 150, 5 - e10);
  } else if (biased == 0xff) {
    if (fraction != 0) {
      out -= bits >> 31;
      std::memcpy(out, "nan", 4);
    } else {
      std::memcpy(out, "inf", 4);
    }
    return out + 3;
  } else if (fraction != 0) {
    // A subnormal, fraction * 2^-149.
    const int e2 = -149 + 31 - __builtin_clz(fraction);
    const int guess = (e2 * 78913) >> 18;
    e10 = guess + ((bits & 0x7fffffff) >= g6::power_thresholds.bits[guess + 45]);
    d = g6::scaled_digits(fraction, -149, 5 - e10);
  } else {
    *out = '0';
    return out + 1;
  }
  if (d == 1000000) {
    d = 100000;
    ++e10;
  }

  const std::uint64_t digits = g6::digit_bytes(d);
  // The significant digits without trailing zeros.
  const int count = 8 - static_cast<int>(static_cast<unsigned>(__builtin_clzll(digits)) / 8);
  const std::uint64_t text = digits | 0x3030303030303030;
  if (e10 >= 0 && e10 < 6) {
    const int whole = e10 + 1;
    const std::uint64_t low = (std::uint64_t(1) << (8 * whole)) - 1;
    g6::store8(out, (text & low) | std::uint64_t('.') << (8 * whole) | (text & ~low) << 8);
    return out + (count > whole ? count + 1 : whole);
  }
  if (e10 < 0 && e10 >= -4) {
    std::memcpy(out, "0.000000", 8);
    const int zeros = -e10 - 1;
    g6::store8(out + 2 + zeros, text);
    return out + 2 + zeros + count;
  }
  g6::store8(out, (text & 0xff) | std::uint64_t('.') << 8 | (text & ~std::uint64_t(0xff)) << 8);
  out += count > 1 ? count + 1 : 1;
  const unsigned magnitude = static_cast<unsigned>(e10 < 0 ? -e10 : e10); // at most 45
  const char exponent[4] = {'e', e10 < 0 ? '-' : '+', static_cast<char>('0' + magnitude / 10),
                            static_cast<char>('0' + magnitude % 10)};
  std::memcpy(out, exponent, 4);
  return out + 4;
}

} // namespace detail
} // namespace nodara
