// Access to the probe plug-in's table from a test program linked with a host library.
#pragma once

#include "pluginloader.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace probe {

inline const zthost::PluginLibrary &library() {
  static zthost::PluginLibrary lib = zthost::loadPlugin(zthost::builtPluginPath("zthost_probe"));
  return lib;
}

/// Address of the probe's table pointer `name` (the pointer variable itself).
inline void **tableSlot(const char *name) {
  return static_cast<void **>(zthost::pluginSymbol(library(), name));
}

/// The probe's binding, run inside the probe.
inline bool initZTAccess() {
  auto bind = reinterpret_cast<bool (*)()>(zthost::pluginSymbol(library(), "InitZTAccess"));
  return bind != nullptr && bind();
}

/// The host's own function `name` in the process's global scope.
inline void *hostFunction(const char *name) { return dlsym(RTLD_DEFAULT, name); }

} // namespace probe
