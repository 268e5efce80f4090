// A host that lacks a function the plug-in calls binds, but the plug-in refuses to start and
// names the missing function, rather than calling a null pointer later.
#include "host/probe.h"
#include "zthost.h"

#include <gtest/gtest.h>

TEST(BindingWithoutNeededFunction, PluginRefusesToStartAndNamesIt) {
  ASSERT_TRUE(probe::library().loaded()) << probe::library().error;
  zthost::reset();
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  auto plugin = zthost::createPlugin(probe::library());
  EXPECT_FALSE(plugin->initPlugin());
  EXPECT_EQ(zthost::messageBoxes(),
            std::vector<std::string>{"Plugin> This host does not provide the function ztGetVOI."});
  EXPECT_EQ(*probe::tableSlot("ztGetVOI"), nullptr);
  EXPECT_TRUE(zthost::logTexts().empty());
}

TEST(BindingWithoutNeededFunction, ConnectivityPluginRefusesToStartAsWell) {
  zthost::PluginLibrary linka = zthost::loadPlugin(zthost::builtPluginPath("Linka"));
  ASSERT_TRUE(linka.loaded()) << linka.error;
  zthost::reset();
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  auto plugin = zthost::createPlugin(linka);
  EXPECT_FALSE(plugin->initPlugin());
  EXPECT_EQ(zthost::messageBoxes(),
            std::vector<std::string>{"Plugin> This host does not provide the function ztGetVOI."});
}
