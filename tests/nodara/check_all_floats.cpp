// Opt-in check, not part of the test suite: the library's number writer against the C library's
// "%.6g" for every float bit pattern (a NaN of either sign must read "nan"). All 2^32 patterns take
// tens of minutes on one core; the range can be split across processes:
//   check_all_floats [FIRST [END]]   bit patterns FIRST <= bits < END, hexadecimal or decimal
// The list writer's vector path is checked against its one-by-one path on the same patterns, in
// runs of 4096 consecutive ones. Prints each mismatch (the first 20) and a summary; exits 1 on any
// mismatch.
#include "../../nodara/src/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  const std::uint64_t first = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 0;
  const std::uint64_t end = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : std::uint64_t(1) << 32;
  if (argc > 3 || first > end || end > (std::uint64_t(1) << 32)) {
    std::fprintf(stderr, "usage: check_all_floats [FIRST [END]] with FIRST <= END <= 0x100000000\n");
    return 2;
  }
  std::uint64_t mismatches = 0, list_mismatches = 0;
  constexpr std::size_t run = 4096;
  std::vector<float> values;
  std::vector<char> wide(run * nodara::detail::g6_list_value_bytes + nodara::detail::g6_list_scratch),
      scalar(wide.size());
  bool has_wide = true;
  const auto compare_lists = [&] {
    char *const wide_end = nodara::detail::write_g6_list_wide(wide.data(), values.data(), values.size());
    has_wide = wide_end != nullptr;
    char *const scalar_end =
        nodara::detail::write_g6_list_scalar(scalar.data(), values.data(), values.size());
    if (has_wide &&
        (wide_end - wide.data() != scalar_end - scalar.data() ||
         std::memcmp(wide.data(), scalar.data(), static_cast<std::size_t>(scalar_end - scalar.data())) !=
             0) &&
        ++list_mismatches <= 20) {
      std::uint32_t bits;
      std::memcpy(&bits, values.data(), sizeof bits);
      std::printf("the lists of 0x%08x and the %zu patterns after it differ\n", bits, values.size() - 1);
    }
    values.clear();
  };
  for (std::uint64_t b = first; b < end; ++b) {
    const std::uint32_t bits = static_cast<std::uint32_t>(b);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    char expected[32];
    if (std::isnan(v))
      std::memcpy(expected, "nan", 4);
    else
      std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(v));
    char own[nodara::detail::g6_scratch + 1];
    *nodara::detail::write_g6(own, v) = '\0';
    if (std::strcmp(own, expected) != 0 && ++mismatches <= 20)
      std::printf("0x%08x: \"%s\", the C library \"%s\"\n", bits, own, expected);
    values.push_back(v);
    if (values.size() == run)
      compare_lists();
  }
  if (!values.empty())
    compare_lists();
  if (!has_wide)
    std::printf("this processor has no 512-bit vector instructions: the lists were not compared\n");
  std::printf("bit patterns 0x%llx to 0x%llx: %llu checked, %llu mismatches\n",
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(end),
              static_cast<unsigned long long>(end - first), static_cast<unsigned long long>(mismatches));
  std::printf("runs of lists: %llu mismatches\n", static_cast<unsigned long long>(list_mismatches));
  return mismatches == 0 && list_mismatches == 0 ? 0 : 1;
}
