// The connectivity-matrix plug-in as the host runs it: loaded by the host layer, one VMR open,
// commands sent through the script parameter "Command".
#pragma once

#include "ovplugin.h"
#include "pluginloader.h"
#include "zthost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

class Linka : public ::testing::Test {
protected:
  static const zthost::PluginLibrary &library() {
    static zthost::PluginLibrary lib = zthost::loadPlugin(zthost::builtPluginPath("Linka"));
    return lib;
  }

  void SetUp() override {
    ASSERT_TRUE(library().loaded()) << library().error;
    zthost::reset();
  }

  void TearDown() override {
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
      std::remove(it->c_str());
  }

  /// A host with a VMR at /data/anat.vmr as current document and a started plug-in.
  void start() {
    zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
    plugin = zthost::createPlugin(library());
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->initPlugin());
  }

  bool run(const std::string &command) { return zthost::runCommand(*plugin, command); }

  /// The plug-in object behind the interface, to look at what a command recorded.
  ovplugin &object() { return *static_cast<ovplugin *>(plugin.get()); }

  /// Line `i` (0-based) of the plug-in's checklist text.
  std::string checklistLine(int i) {
    std::string text = object().requirements.toString();
    std::size_t begin = 0;
    for (int k = 0; k < i; ++k)
      begin = text.find('\n', begin) + 1;
    return text.substr(begin, text.find('\n', begin) - begin);
  }

  /// A path in the test's temporary directory, removed after the test.
  std::string tempPath(const std::string &name) {
    paths.push_back(::testing::TempDir() + "linka_" + std::to_string(getpid()) + "_" + name);
    return paths.back();
  }

  std::unique_ptr<OVZTPluginInterface> plugin;
  std::vector<std::string> paths;
};
