#include "nodara/version.h"

namespace nodara {
// Emits the library's own exported instance of the header-defined version function. The address
// is a constant, so the pointer is set when the library is mapped and no code runs at load time.
[[maybe_unused]] __attribute__((used)) static constexpr auto *exported_version = &get_full_version;
} // namespace nodara
