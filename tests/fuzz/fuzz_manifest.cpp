// libFuzzer entry: arbitrary bytes as a study manifest (see manifest_check.h).
#include "manifest_check.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string scratch = [] {
    char name[] = "/dev/shm/fuzz_manifest_XXXXXX";
    if (!mkdtemp(name))
      manifestcheck::fail("no scratch folder");
    return std::string(name);
  }();
  manifestcheck::check(data, size, scratch);
  return 0;
}
