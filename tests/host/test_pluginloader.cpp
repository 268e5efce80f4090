// The loader finds a plug-in's exports by name and drives its object as the host does.
#include "host/probe.h"
#include "pluginloader.h"
#include "zthost.h"

#include <gtest/gtest.h>

TEST(PluginLoader, ReportsALibraryThatCannotBeLoaded) {
  zthost::PluginLibrary missing = zthost::loadPlugin("/nonexistent/libNothing.so");
  EXPECT_FALSE(missing.loaded());
  EXPECT_FALSE(missing.error.empty());
  EXPECT_EQ(zthost::pluginText(missing, "getPluginName"), "");
  EXPECT_EQ(zthost::createPlugin(missing), nullptr);
}

TEST(PluginLoader, ReadsTextExportsAndRunsCommands) {
  ASSERT_TRUE(probe::library().loaded()) << probe::library().error;
  EXPECT_EQ(zthost::pluginText(probe::library(), "getPluginName"), "Probe");
  EXPECT_EQ(zthost::pluginText(probe::library(), "getPluginVersion"), "0.0.1");
  EXPECT_EQ(zthost::pluginText(probe::library(), "getAuthor"), "") << "an export the probe lacks";
  // Loaded locally: the plug-in's symbols stay out of the process's global scope.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "createPlugin"), nullptr);

  zthost::reset();
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  auto plugin = zthost::createPlugin(probe::library());
  ASSERT_TRUE(plugin);
  ASSERT_TRUE(plugin->initPlugin());
  EXPECT_TRUE(zthost::runCommand(*plugin, "Hello"));
  EXPECT_EQ(zthost::stringParameter("Command"), "Hello");
  EXPECT_EQ(zthost::logTexts().back(), "Probe> Hello");
}

TEST(PluginLoader, TellsAPluginFromAnyOtherLibrary) {
  EXPECT_TRUE(zthost::isPlugin(probe::library()));
  // A library that loads but exports no createPlugin: the graph library beside the plug-ins.
  zthost::PluginLibrary library = zthost::loadPlugin(zthost::builtPluginPath("nodara"));
  ASSERT_TRUE(library.loaded()) << library.error;
  EXPECT_FALSE(zthost::isPlugin(library));
  EXPECT_EQ(zthost::createPlugin(library), nullptr);
  EXPECT_FALSE(zthost::isPlugin(zthost::loadPlugin("/nonexistent/libNothing.so")));
}
