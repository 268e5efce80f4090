/*
 * Checks the full version text, and that the versioned shared library loads through dlopen and
 * exports its own get_full_version symbol.
 */
#include "nodara/version.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(Version, FullVersionText) { EXPECT_EQ(nodara::get_full_version(), "1.0.0-alpha"); }

TEST(Version, LibraryExportsItsOwnInstance) {
  void *lib = dlopen("libnodara.so.1.0.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_NE(dlsym(lib, "_ZN6nodara16get_full_versionB5cxx11Ev"), nullptr);
  dlclose(lib);
}
