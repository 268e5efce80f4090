// A host that lacks a function no plug-in calls still binds; only that pointer stays null.
#include "host/host_functions.h"
#include "host/probe.h"
#include "zthost.h"

#include <gtest/gtest.h>

TEST(BindingWithoutOneFunction, BindsAndLeavesOnlyThatPointerNull) {
  ASSERT_TRUE(probe::library().loaded()) << probe::library().error;
  ASSERT_EQ(probe::hostFunction("ztLaunchICADialog"), nullptr);
  ASSERT_TRUE(probe::initZTAccess());
  for (const char *name : hostFunctionNames) {
    if (std::string(name) == "ztLaunchICADialog")
      EXPECT_EQ(*probe::tableSlot(name), nullptr);
    else
      EXPECT_EQ(*probe::tableSlot(name), probe::hostFunction(name)) << name;
  }
  zthost::reset();
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  auto plugin = zthost::createPlugin(probe::library());
  EXPECT_TRUE(plugin->initPlugin());
  EXPECT_TRUE(zthost::messageBoxes().empty());
}
