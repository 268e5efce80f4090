#include "nodara/version.h"

namespace nodara {
// Emits the library's own exported instance of the header-defined version function.
template <typename F> static F *keep(F *f) { return f; }
[[maybe_unused]] __attribute__((used)) static auto *const exported_version = keep(&get_full_version);
} // namespace nodara
