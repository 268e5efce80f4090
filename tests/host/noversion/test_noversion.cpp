// A host without its version function cannot be bound: the binding fails and leaves the table as
// it was, and the plug-in refuses to start without a word.
#include "host/host_functions.h"
#include "host/probe.h"
#include "zthost.h"

#include <gtest/gtest.h>

TEST(BindingWithoutVersion, FailsAndLeavesTheTableAsItWas) {
  ASSERT_TRUE(probe::library().loaded()) << probe::library().error;
  ASSERT_EQ(probe::hostFunction("ztGetVersionOfOrvaneZT"), nullptr);
  ASSERT_NE(probe::hostFunction("ztLogText"), nullptr);
  // A value the binding must not touch in a pointer that a lookup would fill.
  int marker = 0;
  *probe::tableSlot("ztMessageBox") = &marker;
  EXPECT_FALSE(probe::initZTAccess());
  EXPECT_EQ(*probe::tableSlot("ztMessageBox"), &marker);
  for (const char *name : hostFunctionNames) {
    if (std::string(name) != "ztMessageBox") {
      EXPECT_EQ(*probe::tableSlot(name), nullptr) << name;
    }
  }
  *probe::tableSlot("ztMessageBox") = nullptr;

  zthost::reset();
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  auto plugin = zthost::createPlugin(probe::library());
  EXPECT_FALSE(plugin->initPlugin());
  EXPECT_TRUE(zthost::messageBoxes().empty());
  EXPECT_TRUE(zthost::logTexts().empty());
}
