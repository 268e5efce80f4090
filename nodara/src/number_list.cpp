// Lists of numbers as text: write_g6 for each value, with the separator after it. On processors with
// the 512-bit vector instructions, eight values at a time go through the same integer arithmetic as
// write_g6 lane by lane, and their texts are laid out and packed together with byte shuffles; a group
// with a value that is not written in plain decimal notation (one whose text has an exponent, from
// below about 1e-4 or from about 1e6 on, subnormals, infinities, NaNs) is written one value at a
// time, by write_g6 itself.
#include "number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NODARA_WIDE_LISTS 1
#endif

namespace nodara {
namespace detail {

static_assert(sizeof list_separator == 3, "the wide writer stores a two-byte separator");

char *write_g6_list_scalar(char *out, const float *values, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    out = write_g6(out, values[k]);
    std::memcpy(out, list_separator, 2);
    out += 2;
  }
  return out;
}

#ifdef NODARA_WIDE_LISTS

namespace {

// A value in plain decimal notation has a decimal exponent e10 from -4 to 5, one of ten layouts:
// "d.ddddd" to "dddddd" (e10 >= 0, the point after e10 + 1 digits) and "0.ddd" to "0.000ddd"
// (e10 < 0, -e10 - 1 zeros after the point). Each number is laid out in a 16-byte slot whose low
// eight bytes are its six digits (and two spare ones) and whose high bytes hold the other characters;
// per layout, `source` says which slot byte goes to each place of the text, and `rank` when it is
// kept: a digit or point only when a significant digit follows it, the sign only for a negative
// number, the rest always.
constexpr int layouts = 10;
constexpr unsigned char minus_at = 8, point_at = 9, zero_at = 10, comma_at = 11, space_at = 12;
constexpr unsigned char always = 0, sign_rank = 7, never = 255;

struct Layouts {
  // Three registers' worth: the last one is read whole.
  unsigned char source[192] = {};
  unsigned char rank[192] = {};
  constexpr Layouts() {
    for (int e10 = -4; e10 <= 5; ++e10) {
      unsigned char *s = source + (e10 + 4) * 16;
      unsigned char *r = rank + (e10 + 4) * 16;
      for (int j = 0; j < 16; ++j)
        r[j] = never;
      int j = 0;
      s[j] = minus_at, r[j++] = sign_rank;
      if (e10 >= 0) {
        const int whole = e10 + 1;
        for (int k = 0; k < whole; ++k)
          s[j] = static_cast<unsigned char>(k), r[j++] = always;
        s[j] = point_at, r[j++] = static_cast<unsigned char>(whole);
        for (int k = whole; k < 6; ++k)
          s[j] = static_cast<unsigned char>(k), r[j++] = static_cast<unsigned char>(k);
      } else {
        s[j] = zero_at, r[j++] = always;
        s[j] = point_at, r[j++] = always;
        for (int z = 0; z < -e10 - 1; ++z)
          s[j] = zero_at, r[j++] = always;
        for (int k = 0; k < 6; ++k)
          s[j] = static_cast<unsigned char>(k), r[j++] = static_cast<unsigned char>(k);
      }
      s[j] = comma_at, r[j++] = always;
      s[j] = space_at, r[j++] = always;
    }
  }
};
constexpr Layouts layout_table{};

// Per first estimate g of the decimal exponent, -8 <= g <= 7: the bits of the smallest float at or
// above 10^(g + 1).
struct Thresholds {
  std::uint64_t bits[16] = {};
  constexpr Thresholds() {
    for (int g = -8; g <= 7; ++g)
      bits[g + 8] = g6::power_thresholds.bits[g + 1 + 44];
  }
};
constexpr Thresholds thresholds{};

// 5^q for 0 <= q <= 13, all below 2^32; the plain notation needs q = 5 - e10 <= 10.
struct Fives {
  std::uint64_t value[16] = {};
  constexpr Fives() {
    for (int q = 0; q < 14; ++q)
      value[q] = static_cast<std::uint64_t>(g6::powers5.value[q]);
  }
};
constexpr Fives fives{};

// GCC 12 takes the placeholder operand of some intrinsics for an uninitialised variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define NODARA_WIDE_TARGET                                                                                   \
  __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,popcnt")))

// The layout table's bytes at `index` (0 ... 159): the first 128 from two registers, the rest from a
// third.
NODARA_WIDE_TARGET inline __m512i look_up(__m512i index, __m512i low, __m512i middle, __m512i high) {
  const __m512i first = _mm512_permutex2var_epi8(low, index, middle);
  const __m512i last = _mm512_permutexvar_epi8(index, high);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), first, last);
}

NODARA_WIDE_TARGET char *write_list_wide(char *out, const float *values, std::size_t count) {
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i threshold_low = _mm512_loadu_si512(thresholds.bits);
  const __m512i threshold_high = _mm512_loadu_si512(thresholds.bits + 8);
  const __m512i fives_low = _mm512_loadu_si512(fives.value);
  const __m512i fives_high = _mm512_loadu_si512(fives.value + 8);
  const __m512i source[3] = {_mm512_loadu_si512(layout_table.source),
                             _mm512_loadu_si512(layout_table.source + 64),
                             _mm512_loadu_si512(layout_table.source + 128)};
  const __m512i rank[3] = {_mm512_loadu_si512(layout_table.rank), _mm512_loadu_si512(layout_table.rank + 64),
                           _mm512_loadu_si512(layout_table.rank + 128)};
  // The high byte of every slot, as a word: '-', '.', '0', ',', ' '.
  const __m512i characters = _mm512_set1_epi64(0x202c302e2dLL);
  // Slot bytes 0 ... 15 in each 128-bit lane.
  const __m512i places = _mm512_set4_epi32(0x0f0e0d0c, 0x0b0a0908, 0x07060504, 0x03020100);
  const __m512i first_slots = _mm512_set_epi64(8, 3, 8, 2, 8, 1, 8, 0);
  const __m512i last_slots = _mm512_set_epi64(8, 7, 8, 6, 8, 5, 8, 4);
  const __m512i first_pairs = _mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0);
  const __m512i last_pairs = _mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4);
  const __m512i first_keys = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
  const __m512i last_keys = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);

  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m512i bits =
        _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + k)));
    const __m512i magnitude = _mm512_and_si512(bits, _mm512_set1_epi64(0x7fffffff));
    const __m512i sign = _mm512_srli_epi64(bits, 31);
    const __m512i biased = _mm512_srli_epi64(magnitude, 23);
    const __m512i m =
        _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64(0x7fffff)), _mm512_set1_epi64(0x800000));
    const __mmask8 zero = _mm512_cmpeq_epu64_mask(magnitude, _mm512_setzero_si512());
    // As in write_g6: floor(e2 * log10(2)) is the decimal exponent or one less.
    const __m512i e2 = _mm512_sub_epi64(biased, _mm512_set1_epi64(127));
    const __m512i guess = _mm512_srai_epi64(_mm512_mul_epi32(e2, _mm512_set1_epi64(78913)), 18);
    const __m512i slot = _mm512_add_epi64(guess, _mm512_set1_epi64(8));
    const __mmask8 tabled = _mm512_cmplt_epu64_mask(slot, _mm512_set1_epi64(16));
    const __m512i threshold = _mm512_permutex2var_epi64(threshold_low, slot, threshold_high);
    const __mmask8 upper = _mm512_cmpge_epu64_mask(magnitude, threshold);
    __m512i e10 = _mm512_mask_add_epi64(guess, upper, guess, one);
    const __m512i q = _mm512_sub_epi64(_mm512_set1_epi64(5), e10);
    const __m512i factor = _mm512_permutex2var_epi64(fives_low, q, fives_high);
    const __m512i numerator = _mm512_mul_epu32(m, factor);
    const __m512i shift = _mm512_sub_epi64(_mm512_sub_epi64(_mm512_set1_epi64(150), biased), q);
    // Rounded half to even, as round_shifted does.
    const __m512i bias =
        _mm512_add_epi64(_mm512_sub_epi64(_mm512_sllv_epi64(one, _mm512_sub_epi64(shift, one)), one),
                         _mm512_and_si512(_mm512_srlv_epi64(numerator, shift), one));
    __m512i d = _mm512_srlv_epi64(_mm512_add_epi64(numerator, bias), shift);
    const __mmask8 carried = _mm512_cmpeq_epu64_mask(d, _mm512_set1_epi64(1000000));
    d = _mm512_mask_mov_epi64(d, carried, _mm512_set1_epi64(100000));
    e10 = _mm512_mask_add_epi64(e10, carried, e10, one);
    // Zero is the digit 0 in the layout of e10 = 0.
    d = _mm512_mask_mov_epi64(d, zero, _mm512_setzero_si512());
    e10 = _mm512_mask_mov_epi64(e10, zero, _mm512_setzero_si512());
    const __mmask8 plain = (tabled & _mm512_cmplt_epu64_mask(_mm512_add_epi64(e10, _mm512_set1_epi64(4)),
                                                             _mm512_set1_epi64(layouts))) |
                           zero;
    if (plain != 0xff) {
      out = write_g6_list_scalar(out, values + k, 8);
      continue;
    }

    // The six digits, one per byte, most significant first, as digit_bytes lays them out.
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(d, _mm512_set1_epi64(0xd1b71759)), 45);
    const __m512i hundreds = _mm512_srli_epi64(_mm512_mul_epu32(d, _mm512_set1_epi64(0x51eb851f)), 37);
    const __m512i middle = _mm512_sub_epi64(hundreds, _mm512_mul_epu32(high, _mm512_set1_epi64(100)));
    const __m512i low = _mm512_sub_epi64(d, _mm512_mul_epu32(hundreds, _mm512_set1_epi64(100)));
    const __m512i pairs =
        _mm512_or_si512(high, _mm512_or_si512(_mm512_slli_epi64(middle, 16), _mm512_slli_epi64(low, 32)));
    const __m512i tens = _mm512_srli_epi16(_mm512_mullo_epi16(pairs, _mm512_set1_epi16(103)), 10);
    const __m512i ones = _mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
    const __m512i digits = _mm512_or_si512(tens, _mm512_slli_epi16(ones, 8));
    // The significant digits without trailing zeros; zero has one.
    const __m512i significant = _mm512_max_epu64(
        _mm512_sub_epi64(_mm512_set1_epi64(8), _mm512_srli_epi64(_mm512_lzcnt_epi64(digits), 3)), one);
    const __m512i text = _mm512_or_si512(digits, _mm512_set1_epi64(0x3030303030303030LL));

    // Per slot byte: the layout's table index, and the key its rank is compared with (the sign in
    // the first byte, the count of significant digits in the others).
    const __m512i layout = _mm512_mullo_epi64(_mm512_add_epi64(e10, _mm512_set1_epi64(4)),
                                              _mm512_set1_epi64(0x1010101010101010LL));
    const __m512i counts = _mm512_mullo_epi64(significant, _mm512_set1_epi64(0x0101010101010101LL));
    const __m512i first_key = _mm512_or_si512(
        _mm512_andnot_si512(_mm512_set1_epi64(0xff), counts),
        _mm512_and_si512(_mm512_sub_epi64(_mm512_setzero_si512(), sign), _mm512_set1_epi64(0xff)));
    const __m512i slot_indices[2] = {first_slots, last_slots};
    const __m512i pair_indices[2] = {first_pairs, last_pairs};
    const __m512i key_indices[2] = {first_keys, last_keys};
    for (int half = 0; half < 2; ++half) {
      const __m512i slots = _mm512_permutex2var_epi64(text, slot_indices[half], characters);
      const __m512i index = _mm512_add_epi8(_mm512_permutexvar_epi64(pair_indices[half], layout), places);
      const __m512i keys = _mm512_permutex2var_epi64(first_key, key_indices[half], counts);
      const __m512i bytes = _mm512_shuffle_epi8(slots, look_up(index, source[0], source[1], source[2]));
      const __mmask64 kept = _mm512_cmplt_epu8_mask(look_up(index, rank[0], rank[1], rank[2]), keys);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, bytes));
      out += _mm_popcnt_u64(kept);
    }
  }
  return write_g6_list_scalar(out, values + k, count - k);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef NODARA_WIDE_TARGET

bool wide_available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}

} // namespace

char *write_g6_list_wide(char *out, const float *values, std::size_t count) {
  static const bool available = wide_available();
  return available ? write_list_wide(out, values, count) : nullptr;
}

#else

char *write_g6_list_wide(char *, const float *, std::size_t) { return nullptr; }

#endif

char *write_g6_list(char *out, const float *values, std::size_t count) {
  if (char *end = write_g6_list_wide(out, values, count))
    return end;
  return write_g6_list_scalar(out, values, count);
}

} // namespace detail
} // namespace nodara

#undef NODARA_WIDE_LISTS
