// The boundary of every host function: a plug-in calls the host through C, so nothing the host
// does may leave it as an exception; a host function that fails reports it through its result.
#pragma once

#include <utility>

namespace zthost {

/// Appends `name` to the host's record of calls.
void recordCall(const char *name);

/// Records the call of the host function `name` (see `calls()`) and runs `body`; whatever `body`
/// throws ends here, and the function then gives `failure`. Cost: that of `body`.
template <class Result, class Body> Result hostCall(const char *name, Result failure, Body &&body) noexcept {
  try {
    recordCall(name);
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

/// The same for a host function without a result: a failure leaves nothing behind.
template <class Body> void hostCall(const char *name, Body &&body) noexcept {
  try {
    recordCall(name);
    std::forward<Body>(body)();
  } catch (...) {
  }
}

} // namespace zthost
