// The shared binding inside a plug-in loaded by the host: the table ends up holding the host's
// own functions, and the start checks of a plug-in report what the host lacks.
#include "host/host_functions.h"
#include "host/probe.h"
#include "zthost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<void *> probeTable() {
  std::vector<void *> table;
  for (const char *name : hostFunctionNames)
    table.push_back(*probe::tableSlot(name));
  return table;
}

} // namespace

TEST(Binding, TableStartsEmptyAndThenHoldsTheHostsFunctions) {
  ASSERT_TRUE(probe::library().loaded()) << probe::library().error;
  for (const char *name : hostFunctionNames) {
    ASSERT_NE(probe::tableSlot(name), nullptr) << name << " is not exported by the plug-in";
    EXPECT_EQ(*probe::tableSlot(name), nullptr) << name;
  }
  ASSERT_TRUE(probe::initZTAccess());
  for (const char *name : hostFunctionNames) {
    void *host = probe::hostFunction(name);
    ASSERT_NE(host, nullptr) << name;
    // The plug-in's pointer must be its own variable, not the host's function interposed on it.
    EXPECT_NE(static_cast<void *>(probe::tableSlot(name)), host) << name;
    EXPECT_EQ(*probe::tableSlot(name), host) << name;
  }
  std::vector<void *> first = probeTable();
  ASSERT_TRUE(probe::initZTAccess());
  EXPECT_EQ(probeTable(), first);
}

struct StartCase {
  const char *label;
  int major, minor, patch;
  std::vector<int> documentTypes; // the first document becomes current
  bool ready;
  const char *message; // the one message box of a refused start
};

TEST(Binding, StartChecksVersionAndCurrentDocument) {
  const char *version = "Plugin> Can not execute this plugin - OrvaneZT version 2.6.0 or higher required.";
  const StartCase cases[] = {
      {"oldest accepted", 2, 6, 0, {3}, true, nullptr},
      {"patch below", 2, 5, 12, {3}, false, version},
      {"next major", 3, 0, 0, {3}, true, nullptr},
      {"minor above, patch 0", 2, 7, 0, {3}, true, nullptr},
      {"major below", 1, 9, 99, {3}, false, version},
      {"no document", 2, 8, 2, {}, false, "Plugin> No current document available. Please open a VMR."},
      {"not a VMR", 2, 8, 2, {1, 3}, false, "Plugin> The currently active document is not a VMR document."},
      // The version check comes before the document checks.
      {"old host, no document", 2, 5, 9, {}, false, version},
  };
  for (const StartCase &c : cases) {
    SCOPED_TRACE(c.label);
    zthost::reset();
    zthost::setVersion(c.major, c.minor, c.patch);
    for (int type : c.documentTypes)
      zthost::addDocument(type, "/data/anat.vmr");
    auto plugin = zthost::createPlugin(probe::library());
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->initPlugin(), c.ready);
    if (c.ready) {
      EXPECT_TRUE(zthost::messageBoxes().empty());
      ASSERT_EQ(zthost::logTexts().size(), 2u);
      EXPECT_EQ(zthost::logTexts()[0], "Plugin> ** Starting Probe **");
      const std::string &support = zthost::logTexts()[1];
      EXPECT_EQ(support.rfind("Plugin> * Please check our support website (", 0), 0u) << support;
      EXPECT_GT(support.size(), std::string(") for frequent updates.").size());
      EXPECT_EQ(support.substr(support.size() - 23), ") for frequent updates.");
      EXPECT_EQ(zthost::calls().end() -
                    std::find(zthost::calls().begin(), zthost::calls().end(), "ztShowLogPane"),
                3)
          << "the log pane is shown before the two start lines";
    } else {
      EXPECT_EQ(zthost::messageBoxes(), std::vector<std::string>{c.message});
      EXPECT_TRUE(zthost::logTexts().empty());
    }
  }
}
