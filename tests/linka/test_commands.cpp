// The configuration commands through the host layer: parameters read and published, log texts,
// the study record and the checklist flag of each.
#include "linka_fixture.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

// OpenVOI should log exactly this text for the two-VOI set. Each VOI line starts with U+2514, and
// an empty VOI reads "is empty" instead of a voxel count.
const char *const twoVoiDescription = "\n"
                                      "Description of VOIs\n"
                                      "===================\n"
                                      "Found 2 VOIs\n"
                                      "\u2514 left has 120 voxels.\n"
                                      "\u2514 right is empty.\n"
                                      "\n";

// VOI "left" with 120 voxels and an empty VOI "right".
zthost::VoiSet left_and_empty_right() {
  // Voxels (i, i, i) for i from 0 to 119 give 120 distinct voxels.
  zthost::Voi left{"left", {}};
  for (int i = 0; i < 120; ++i)
    left.voxels.push_back({i, i, i});
  return {2, {left, {"right", {}}}};
}

// A 2 x 2 x 2 grid over 3 volumes needs 24 floats, all set to 1.
zthost::Vtc tiny_vtc() {
  zthost::Vtc v;
  v.nrOfVolumes = 3;
  v.xEnd = v.yEnd = v.zEnd = 2;
  v.vtcResolution = 1;
  v.floatData.assign(2 * 2 * 2 * 3, 1.0f);
  return v;
}

} // namespace

TEST_F(Linka, InitPluginListsOpenVMRsAndRestoresTheStudysVMR) {
  // Ids follow the order of addition: a.vmr is 0, the document of another type is 1, b.vmr is 2
  // and the unreadable VMR is 3.
  zthost::addDocument(zthost::vmrDocumentType, "/data/a.vmr");
  zthost::addDocument(1);
  const int b = zthost::addDocument(zthost::vmrDocumentType, "/data/b.vmr");
  zthost::addDocument(zthost::vmrDocumentType, "/data/unreadable.vmr", false);
  zthost::setCurrentDocument(b);
  plugin = zthost::createPlugin(library());
  ASSERT_TRUE(plugin->initPlugin());
  ASSERT_TRUE(run("InitPlugin"));
  const std::string ids = zthost::stringParameter("VMR_IDS");
  const std::string names = zthost::stringParameter("VMR_NAMES");
  // Only the readable VMRs are listed, each entry preceded by a comma, and either order is
  // accepted.
  EXPECT_TRUE((ids == ",0,2" && names == ",a.vmr,b.vmr") || (ids == ",2,0" && names == ",b.vmr,a.vmr"))
      << ids << " " << names;
  EXPECT_EQ(zthost::intParameter("VMR_CURRENTLY_SELECTED"), b);
  EXPECT_EQ(zthost::currentDocument(), b);
  // The type name is asked once for each of the four documents.
  EXPECT_EQ(std::count(zthost::calls().begin(), zthost::calls().end(), "ztGetDocumentTypeName"), 4);
  EXPECT_FALSE(object().study.m_date.empty());
  EXPECT_EQ(object().study.m_connectivityMethod, "correlation");
  EXPECT_EQ(object().study.m_treatmentValues, "absolute");
}

TEST_F(Linka, InitPluginListsAVMRWithoutFolderUnderAnEmptyName) {
  zthost::addDocument(zthost::vmrDocumentType, "anat.vmr");
  plugin = zthost::createPlugin(library());
  ASSERT_TRUE(plugin->initPlugin());
  ASSERT_TRUE(run("InitPlugin"));
  EXPECT_EQ(zthost::stringParameter("VMR_IDS"), ",0");
  // A path with no folder is listed under an empty name.
  EXPECT_EQ(zthost::stringParameter("VMR_NAMES"), ",");
}

TEST_F(Linka, SetVMRSwitchesDocumentsAndKeepsTheLastReadableVMR) {
  start();
  const int second = zthost::addDocument(zthost::vmrDocumentType, "/data/second.vmr");
  const int locked = zthost::addDocument(zthost::vmrDocumentType, "/data/locked.vmr", false);
  zthost::setIntParameter("SET_VMR_TO", second);
  EXPECT_TRUE(run("SetVMR"));
  EXPECT_EQ(zthost::currentDocument(), second);
  EXPECT_EQ(object().study.m_vmr, second);
  EXPECT_EQ(object().study.m_fileVMR, "/data/second.vmr");
  zthost::setIntParameter("SET_VMR_TO", locked);
  EXPECT_TRUE(run("SetVMR"));
  // A locked VMR still becomes the selected id, but the study keeps the path of the last readable
  // one.
  EXPECT_EQ(object().study.m_vmr, locked);
  EXPECT_EQ(object().study.m_fileVMR, "/data/second.vmr");
  EXPECT_EQ(checklistLine(1), " VMR selected : Yes");
}

TEST_F(Linka, OpenVTCLinksTheChosenFile) {
  start();
  const std::string vtc = tempPath("run.vtc");
  ASSERT_TRUE(zthost::writeVTCFile(vtc, tiny_vtc()));

  // With no answer queued the dialog counts as cancelled. The log stays at the two texts present
  // after start().
  EXPECT_FALSE(run("OpenVTC")) << "cancelled";
  EXPECT_EQ(zthost::logTexts().size(), 2u);
  zthost::queueOpenFileAnswer(tempPath("missing.vtc"));
  EXPECT_FALSE(run("OpenVTC"));
  EXPECT_EQ(zthost::logTexts().back(), "Plugin> Failed to load the VTC file. Please retry.");
  zthost::faults().vtcHeaderFails = true;
  zthost::queueOpenFileAnswer(vtc);
  EXPECT_FALSE(run("OpenVTC"));
  EXPECT_EQ(zthost::logTexts().back(), "Plugin> Trouble with VTC file. Please retry.");
  EXPECT_EQ(checklistLine(2), " VTC linked   : No");
  // After these failures no VTC_FILE parameter has been published.
  EXPECT_FALSE(zthost::hasParameter("VTC_FILE"));

  zthost::faults().vtcHeaderFails = false;
  zthost::queueOpenFileAnswer(vtc);
  EXPECT_TRUE(run("OpenVTC"));
  EXPECT_EQ(zthost::stringParameter("VTC_FILE"), vtc);
  EXPECT_EQ(object().study.m_fileVTC, vtc);
  EXPECT_EQ(object().vtcHeader.nrOfVolumes(), 3);
  EXPECT_EQ(checklistLine(2), " VTC linked   : Yes");
  const zthost::FileDialogCall &dialog = zthost::openFileDialogs().back();
  EXPECT_EQ(dialog.title, "Select a VTC file.");
  EXPECT_EQ(dialog.directory, ".");
  EXPECT_EQ(dialog.filter, "*.vtc");

  // A later failure leaves the earlier success in effect.
  zthost::faults().linkFails = true;
  zthost::queueOpenFileAnswer(vtc);
  EXPECT_FALSE(run("OpenVTC"));
  EXPECT_EQ(checklistLine(2), " VTC linked   : Yes");
  EXPECT_EQ(object().study.m_fileVTC, vtc);
}

TEST_F(Linka, OpenVOIDescribesTheSetAndPublishesItsLists) {
  start();
  const std::string voi = tempPath("set.voi");
  ASSERT_TRUE(zthost::writeVOIFile(voi, left_and_empty_right()));
  // The selection is preset here to show below that loading a VOI file keeps it.
  object().study.m_selectedVOIs = {1};

  zthost::faults().voiLoadFails = true;
  zthost::queueOpenFileAnswer(voi);
  EXPECT_FALSE(run("OpenVOI"));
  EXPECT_EQ(zthost::logTexts().back(), "Plugin> Failed to load the VOI file. Please retry.");
  // Resetting the faults clears the load failure before the set failure is turned on alone.
  zthost::faults() = {};
  zthost::faults().voiSetFails = true;
  zthost::queueOpenFileAnswer(voi);
  EXPECT_FALSE(run("OpenVOI"));
  EXPECT_EQ(zthost::logTexts().back(), "Plugin>  Trouble with VOI file. Please retry.");
  EXPECT_EQ(checklistLine(3), " VOI linked   : No");

  zthost::faults() = {};
  zthost::queueOpenFileAnswer(voi);
  EXPECT_TRUE(run("OpenVOI"));
  EXPECT_EQ(zthost::logTexts().back(), twoVoiDescription);
  // The published list marks an empty VOI with " (empty)" and ends each entry with a comma, while
  // the study keeps the plain names.
  EXPECT_EQ(zthost::stringParameter("VOIS_NAMES"), "left,right (empty),");
  EXPECT_EQ(zthost::stringParameter("VOIS_SIZES"), "120,0,");
  EXPECT_EQ(zthost::stringParameter("VOI_FILE"), voi);
  EXPECT_EQ(object().study.m_voisNames, (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(object().study.m_voisSizes, (std::vector<unsigned>{120, 0}));
  EXPECT_EQ(object().study.m_fileVOI, voi);
  EXPECT_EQ(object().study.m_selectedVOIs, std::vector<int>{1}) << "the selection is kept";
  EXPECT_EQ(checklistLine(3), " VOI linked   : Yes");
  EXPECT_EQ(zthost::openFileDialogs().back().filter, "*.voi");
}

TEST_F(Linka, OpenVOILeavesOutAVOIThatTheHostCannotGive) {
  start();
  zthost::VoiSet set = left_and_empty_right();
  // The inserted VOI at index 0 is the one made unavailable. It is dropped from the lists, yet the
  // description still counts three VOIs.
  set.vois.insert(set.vois.begin(), {"lost", {{0, 0, 0}}});
  const std::string voi = tempPath("set.voi");
  ASSERT_TRUE(zthost::writeVOIFile(voi, set));
  zthost::faults().unavailableVOIs = {0};
  zthost::queueOpenFileAnswer(voi);
  EXPECT_TRUE(run("OpenVOI"));
  EXPECT_EQ(zthost::stringParameter("VOIS_NAMES"), "left,right (empty),");
  EXPECT_EQ(object().study.m_voisNames, (std::vector<std::string>{"left", "right"}));
  EXPECT_NE(zthost::logTexts().back().find("Found 3 VOIs\n\u2514 left has"), std::string::npos);
}

TEST_F(Linka, SelectOutputDirectoryCreatesANewDirectoryOnly) {
  start();
  const std::string directory = tempPath("out");
  EXPECT_FALSE(run("SelectOutputDirectory")) << "cancelled";
  zthost::queueSaveFileAnswer(directory);
  EXPECT_TRUE(run("SelectOutputDirectory"));
  struct stat info;
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(zthost::logTexts().back(), "Plugin> Output directory created.");
  EXPECT_EQ(zthost::stringParameter("OUTPUT_DIR"), directory);
  EXPECT_EQ(object().study.m_outputDirectory, directory);
  EXPECT_EQ(checklistLine(5), " Ouput dir set: Yes");
  const zthost::FileDialogCall &dialog = zthost::saveFileDialogs().back();
  EXPECT_EQ(dialog.title, "Type the directory name where write the results; the directory will be created.");
  EXPECT_EQ(dialog.directory, "");
  EXPECT_EQ(dialog.filter, "");

  const std::size_t logs = zthost::logTexts().size();
  // An existing directory and a path whose parent is missing are both refused.
  const std::string other = tempPath("missing-parent/out");
  for (const std::string &refused : {directory, other}) {
    zthost::queueSaveFileAnswer(refused);
    EXPECT_FALSE(run("SelectOutputDirectory")) << refused;
  }
  EXPECT_EQ(zthost::logTexts().size(), logs) << "refusals are silent";
  EXPECT_EQ(zthost::stringParameter("OUTPUT_DIR"), directory);
  EXPECT_EQ(object().study.m_outputDirectory, directory);
}

TEST_F(Linka, SetSelectedVOIsReadsSortedIndices) {
  struct Case {
    const char *text;
    std::vector<int> selection;
  };
  // These cases show the parsing rules. Empty fields are skipped, and a field with no leading
  // digits ("abc", "x") reads as 0. Trailing characters after digits are ignored, a sign is
  // accepted, duplicates are kept, the result is sorted, and an overflowing number becomes
  // INT_MAX.
  const Case cases[] = {
      {",5,,2,2,x", {0, 2, 2, 5}},
      {"3,1,2", {1, 2, 3}},
      {"", {}},
      {" 4", {4}},
      {"abc", {0}},
      {",,,", {}},
      {"-1,7", {-1, 7}},
      {"2a,+3", {2, 3}},
      {"99999999999", {INT_MAX}},
  };
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The selection is reset to 42 before each case, so an empty result shows it was replaced
    // rather than left as it was.
    object().study.m_selectedVOIs = {42};
    zthost::setStringParameter("SELECTED_VOIS", c.text);
    // The command succeeds only when the resulting selection is non-empty.
    EXPECT_EQ(run("SetSelectedVOIs"), !c.selection.empty());
    EXPECT_EQ(object().study.m_selectedVOIs, c.selection);
    EXPECT_EQ(checklistLine(4), c.selection.empty() ? " VOIs selected: No" : " VOIs selected: Yes");
  }
  EXPECT_EQ(zthost::logTexts().size(), 2u) << "nothing is logged";
}

TEST_F(Linka, TextsWithoutNulAreReadOnlyToTheRecordsEnd) {
  // With this fault set, the host hands back texts without a terminating NUL. The fault must be
  // set before start() so that the VMR path is read this way.
  zthost::faults().unterminatedTexts = true;
  start();
  EXPECT_EQ(object().study.m_fileVMR.size(), VMRHeader::size);
  const std::string voi = tempPath("set.voi");
  ASSERT_TRUE(zthost::writeVOIFile(voi, {2, {{"amygdala", {{1, 2, 3}}}}}));
  zthost::queueOpenFileAnswer(voi);
  ASSERT_TRUE(run("OpenVOI"));
  ASSERT_EQ(object().study.m_voisNames.size(), 1u);
  // The name takes up the whole text field of the record, and its first eight characters are the
  // stored name.
  EXPECT_EQ(object().study.m_voisNames[0].size(), VOIHeader::size - 4);
  EXPECT_EQ(object().study.m_voisNames[0].substr(0, 8), "amygdala");
}
