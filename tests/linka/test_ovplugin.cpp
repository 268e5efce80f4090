// The plug-in object: exports, start, the command dispatcher, "SetTreatmentValues" and "Close".
#include "linka_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

// The one message box that every command shows when the current document is not a VMR;
// WithoutACurrentVMRNoCommandIsRead compares the newest box against it.
const char *const vmrRequired = "Plugin> This plugin requires a VMR to operate. Make sure that a VMR is open "
                                "and that its window is selected.";

// Names of the host calls made after `from`-th call.
std::vector<std::string> callsSince(std::size_t from) {
  // Copies the recorded call names from index `from` to the end; each caller takes `from` from
  // calls().size() just before running a command, so only that command's calls are returned.
  return {zthost::calls().begin() + from, zthost::calls().end()};
}

} // namespace

TEST_F(Linka, ExportsTheSevenTexts) {
  const std::pair<const char *, const char *> exports[] = {
      {"getPluginName", "Linkwork"},
      {"getPluginDescription",
       "The Linkwork Plugin, enables you to generate connectivity matrices given a sample "
       "and export it in human-readable format."},
      {"getAuthor", "<i>Velmora B.V.</i>"},
      {"getHelpFile", "index.html"},
      {"getPluginVersion", "1.0.0-alpha"},
      {"getGUIScript", "Linka.js"},
  };
  // Each export is looked up by name in the loaded library, and the text it returns must equal the
  // expected one; the export name is printed with any mismatch.
  for (const auto &e : exports)
    EXPECT_EQ(zthost::pluginText(library(), e.first), e.second) << e.first;
  // createPlugin is only checked for presence here; calling it is left to the start tests.
  EXPECT_NE(zthost::pluginSymbol(library(), "createPlugin"), nullptr);
}

// The host reports 10.0.3 and holds two documents, a type-1 document first and then the VMR made
// current, so start must pick the current VMR and not the first document.
TEST_F(Linka, StartRecordsVMRAndVersionsAndLogsTheStartLines) {
  zthost::setVersion(10, 0, 3);
  zthost::addDocument(1);
  const int vmr = zthost::addDocument(zthost::vmrDocumentType, "/data/sub01/anat.vmr");
  zthost::setCurrentDocument(vmr);
  plugin = zthost::createPlugin(library());
  ASSERT_TRUE(plugin->initPlugin());
  EXPECT_TRUE(zthost::messageBoxes().empty());
  ASSERT_EQ(zthost::logTexts().size(), 2u);
  EXPECT_EQ(zthost::logTexts()[0], "Plugin> ** Starting Linkwork **");
  // rfind with position 0 is a prefix test: it returns 0 only when the line begins with this text,
  // so what follows the parenthesis is not checked.
  EXPECT_EQ(zthost::logTexts()[1].rfind("Plugin> * Please check our support website (", 0), 0u);
  EXPECT_EQ(object().study.m_vmr, vmr);
  EXPECT_EQ(object().study.m_fileVMR, "/data/sub01/anat.vmr");
  // The host's three version numbers are kept as dotted text: 10, 0, 3 gives "10.0.3".
  EXPECT_EQ(object().study.m_versionOrvane, "10.0.3");
  EXPECT_EQ(object().study.m_versionLinka, "1.0.0-alpha");
  EXPECT_EQ(object().study.m_versionNodara, "1.0.0-alpha");
  // The checklist is six padded lines and an empty line; just after start only the VMR line says
  // Yes.
  EXPECT_EQ(object().requirements.toString(), " Unique ID set: No\n"
                                              " VMR selected : Yes\n"
                                              " VTC linked   : No\n"
                                              " VOI linked   : No\n"
                                              " VOIs selected: No\n"
                                              " Ouput dir set: No\n"
                                              "\n");
}

TEST_F(Linka, StartWithAnUnreadableVMRHeaderLeavesTheVMRUnselected) {
  // The VMR is added with false as the third argument, which leaves its header unreadable;
  // initPlugin still succeeds but records document 0 and an empty path.
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr", false);
  plugin = zthost::createPlugin(library());
  ASSERT_TRUE(plugin->initPlugin());
  EXPECT_EQ(object().study.m_vmr, 0);
  EXPECT_EQ(object().study.m_fileVMR, "");
  // checklistLine(1) is the checklist's second line, the VMR one.
  EXPECT_EQ(checklistLine(1), " VMR selected : No");
}

TEST_F(Linka, StartRefusalsShowOneMessageEach) {
  struct Case {
    const char *label;
    int major, minor, patch, documentType;
    const char *message;
  };
  // 2.5.12 lies just below the 2.6.0 that the message asks for; a document type of -1 means no
  // document is added, and type 1 is a document that is not a VMR.
  const Case cases[] = {
      {"old host", 2, 5, 12, 3,
       "Plugin> Can not execute this plugin - OrvaneZT version 2.6.0 or higher required."},
      {"no document", 2, 6, 0, -1, "Plugin> No current document available. Please open a VMR."},
      {"not a VMR", 2, 6, 0, 1, "Plugin> The currently active document is not a VMR document."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the host between cases, so documents, messages and logs from an earlier case don't
    // carry over.
    zthost::reset();
    zthost::setVersion(c.major, c.minor, c.patch);
    if (c.documentType >= 0)
      zthost::addDocument(c.documentType, "/data/anat.vmr");
    plugin = zthost::createPlugin(library());
    EXPECT_FALSE(plugin->initPlugin());
    EXPECT_EQ(zthost::messageBoxes(), std::vector<std::string>{c.message});
    // A refusal logs nothing, not even the start line.
    EXPECT_TRUE(zthost::logTexts().empty());
  }
}

TEST_F(Linka, WithoutACurrentVMRNoCommandIsRead) {
  start();
  // start left a VMR current; a type-1 document made current afterwards must stop every command,
  // known or not.
  const int other = zthost::addDocument(1);
  zthost::setCurrentDocument(other);
  for (const char *command : {"Close", "InitPlugin", "Start", "anything"}) {
    SCOPED_TRACE(command);
    const std::size_t before = zthost::calls().size();
    const std::size_t boxes = zthost::messageBoxes().size();
    EXPECT_FALSE(run(command));
    // Only two host calls are made: the command text is never fetched with ztGetStringParameter,
    // which is what "no command is read" means here.
    EXPECT_EQ(callsSince(before), (std::vector<std::string>{"ztGetCurrentVMR", "ztMessageBox"}));
    ASSERT_EQ(zthost::messageBoxes().size(), boxes + 1);
    EXPECT_EQ(zthost::messageBoxes().back(), vmrRequired);
  }
  // Close is stopped as well, so its farewell line never reaches the log.
  EXPECT_EQ(std::count(zthost::logTexts().begin(), zthost::logTexts().end(), "Plugin> Bye bye."), 0);
}

TEST_F(Linka, DispatchesExactCommandNames) {
  // The first host call after "Command" was read shows which handler ran; "" is none at all.
  struct Case {
    const char *command;
    bool result;
    const char *firstCall;
  };
  // Matching is exact and case-sensitive: lowercase, padded, empty or lengthened names run no
  // handler and return true.
  const Case cases[] = {
      {"InitPlugin", true, "ztGetNumberOfDocsInWorkspace"},
      {"SetVMR", true, "ztGetIntParameter"},
      {"OpenVTC", false, "ztGetOpenFileName"}, // the dialog is cancelled
      {"OpenVOI", false, "ztGetOpenFileName"},
      {"OpenPRT", true, ""},
      {"SelectOutputDirectory", false, "ztGetSaveFileName"},
      {"SetSelectedVOIs", false, "ztGetStringParameter"},
      {"SetTreatmentValues", true, "ztGetStringParameter"},
      {"Start", false, "ztGetStringParameter"}, // refused: nothing is configured
      {"Close", true, "ztStopBusyCursor"},
      {"start", true, ""},
      {"close", true, ""},
      {"", true, ""},
      {"Close ", true, ""},
      {" Start", true, ""},
      {"InitPluginX", true, ""},
  };
  // All cases run in order on one object, so OpenVTC opens the first file dialog and OpenVOI the
  // second, which are checked after the loop.
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.command + "\"");
    const std::size_t before = zthost::calls().size();
    EXPECT_EQ(run(c.command), c.result);
    std::vector<std::string> calls = callsSince(before);
    // Every command, handled or not, first checks for the current VMR and then reads the command
    // text.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ztGetCurrentVMR");
    EXPECT_EQ(calls[1], "ztGetStringParameter");
    if (c.firstCall != nullptr) {
      // When no handler ran there are just the two calls, and "" stands for the missing third.
      EXPECT_EQ(calls.size() > 2 ? calls[2] : "", c.firstCall);
    }
  }
  EXPECT_EQ(zthost::openFileDialogs().at(0).title, "Select a VTC file.");
  EXPECT_EQ(zthost::openFileDialogs().at(1).title, "Select a VOI file.");
}

TEST_F(Linka, SetTreatmentValuesKeepsOnlyTheThreeKnownTexts) {
  // Only the exact lowercase texts "absolute", "positive" and "negative" are kept; any other text,
  // whether capitalised, empty, padded or shortened, becomes "absolute".
  const std::pair<const char *, const char *> cases[] = {
      {"absolute", "absolute"}, {"positive", "positive"},  {"negative", "negative"}, {"Positive", "absolute"},
      {"", "absolute"},         {"negative ", "absolute"}, {"abs", "absolute"},
  };
  start();
  for (const auto &c : cases) {
    // A sentinel set before each run shows that the handler always overwrites the field, even when
    // it falls back to "absolute".
    object().study.m_treatmentValues = "unchanged";
    zthost::setStringParameter("TREATMENT_VALUES", c.first);
    EXPECT_TRUE(run("SetTreatmentValues"));
    EXPECT_EQ(object().study.m_treatmentValues, c.second) << "\"" << c.first << "\"";
  }
  // The two lines are the ones start logged: the handler adds none, not even on a fallback.
  EXPECT_EQ(zthost::logTexts().size(), 2u) << "nothing is logged";
}

TEST_F(Linka, CloseClearsTheStudyChecklistAndRecords) {
  start();
  ASSERT_TRUE(run("InitPlugin"));
  zthost::setStringParameter("SELECTED_VOIS", "0,1");
  ASSERT_TRUE(run("SetSelectedVOIs"));
  // Fills each piece of state Close must clear; the headers are filled with 0x5a so that all zeros
  // afterwards can only come from Close.
  object().study.m_outputFinalFile = {"5_final_mtx_absolute.csv"};
  object().voiTimeSeries.assign(2, Eigen::MatrixXf::Ones(3, 4));
  std::memset(object().vtcHeader.bytes, 0x5a, VTCHeader::size);
  std::memset(object().voiHeader.bytes, 0x5a, VOIHeader::size);
  std::memset(object().voiSetHeader.bytes, 0x5a, VOISetHeader::size);

  EXPECT_TRUE(run("Close"));
  const Study &study = object().study;
  EXPECT_EQ(study.m_vmr, -1);
  EXPECT_TRUE(study.m_fileVMR.empty());
  EXPECT_TRUE(study.m_selectedVOIs.empty());
  EXPECT_TRUE(study.m_outputFinalFile.empty());
  EXPECT_TRUE(study.m_date.empty());
  // The version recorded at start survives Close.
  EXPECT_EQ(study.m_versionOrvane, "2.8.2") << "the version texts are kept";
  EXPECT_TRUE(object().voiTimeSeries.empty());
  EXPECT_EQ(object().requirements.toString(),
            " Unique ID set: No\n VMR selected : No\n VTC linked   : No\n"
            " VOI linked   : No\n VOIs selected: No\n Ouput dir set: No\n\n");
  auto allZero = [](const unsigned char *bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
  };
  EXPECT_TRUE(allZero(object().vtcHeader.bytes, VTCHeader::size));
  EXPECT_TRUE(allZero(object().voiHeader.bytes, VOIHeader::size));
  EXPECT_TRUE(allZero(object().voiSetHeader.bytes, VOISetHeader::size));
  // Close switches the busy cursor off once and never on.
  EXPECT_EQ(zthost::busyCursorChanges(), std::vector<bool>{false});
  EXPECT_EQ(zthost::logTexts().back(), "Plugin> Bye bye.");

  // The object lives on: a new configuration starts from the cleared state.
  EXPECT_TRUE(run("InitPlugin"));
  // The next InitPlugin sets the default method and treatment again.
  EXPECT_EQ(object().study.m_connectivityMethod, "correlation");
  EXPECT_EQ(object().study.m_treatmentValues, "absolute");
}

TEST_F(Linka, CloseThenStartIsRefusedWhateverWasConfiguredBefore) {
  start();
  // The unique ID is the only setting given, so Start must refuse and log the incomplete checklist
  // as its last two lines.
  zthost::setStringParameter("UNIQUE_ID", "S1");
  EXPECT_FALSE(run("Start"));
  ASSERT_GE(zthost::logTexts().size(), 2u);
  EXPECT_EQ(zthost::logTexts()[zthost::logTexts().size() - 2],
            "Plugin> You have not completed the configuration:");
  EXPECT_EQ(zthost::logTexts().back(), " Unique ID set: Yes\n VMR selected : Yes\n VTC linked   : No\n"
                                       " VOI linked   : No\n VOIs selected: No\n Ouput dir set: No\n\n");
  ASSERT_TRUE(run("Close"));
  EXPECT_FALSE(run("Start"));
  // After Close the unique ID line still says Yes, with UNIQUE_ID still set on the host, while the
  // VMR line turns to No.
  EXPECT_EQ(zthost::logTexts().back(), " Unique ID set: Yes\n VMR selected : No\n VTC linked   : No\n"
                                       " VOI linked   : No\n VOIs selected: No\n Ouput dir set: No\n\n");
  // Both refused Starts left the cursor alone, so the single false comes from Close.
  EXPECT_TRUE(zthost::busyCursorChanges() == std::vector<bool>{false})
      << "only Close touched the busy cursor";
}
