// The host layer honours the call contracts the plug-ins rely on: parameter buffers, file
// dialogs, documents, the records at their byte offsets, data blocks, VOI sets, its files, faults.
#include "host/host_functions.h"
#include "zthost.h"
#include "ztrecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixture that resets the host before each test and, after it, removes every path handed out by
// tempFile, whether or not the test created that file.
class Host : public ::testing::Test {
protected:
  // Reset first, so that documents, parameters and recorded calls from an earlier test do not
  // carry over into this one.
  void SetUp() override { zthost::reset(); }
  // std::remove fails without raising on a path that was never created, so unused names from
  // tempFile do no harm.
  void TearDown() override {
    for (const std::string &file : files)
      std::remove(file.c_str());
  }
  // The process id in the name keeps test processes that run at the same time from sharing a file;
  // each call also registers the path for removal.
  std::string tempFile(const std::string &name) {
    files.push_back(::testing::TempDir() + "zthost_" + std::to_string(getpid()) + "_" + name);
    return files.back();
  }
  std::vector<std::string> files;
};

// A 3x2x2 box of resolution 1 with 2 volumes: values count up in block order.
zthost::Vtc small_float_vtc() {
  // Box extents 13-10, 22-20 and 32-30 at resolution 1 give 3x2x2 = 12 voxels; with 2 volumes that
  // makes 24 values, so element 5 holds 0.5*5 = 2.5.
  zthost::Vtc v;
  v.nrOfVolumes = 2;
  v.xStart = 10, v.xEnd = 13, v.yStart = 20, v.yEnd = 22, v.zStart = 30, v.zEnd = 32;
  v.vtcResolution = 1;
  // Type 2 fills the float block; the int-VTC test switches to type 1 and fills intData instead.
  v.dataType = 2;
  for (int i = 0; i < 3 * 2 * 2 * 2; ++i)
    v.floatData.push_back(0.5f * i);
  return v;
}

// Coordinate system 3, a VOI "left" of two voxels (1,2,3) and (4,5,6), and an empty VOI "right".
zthost::VoiSet two_vois() { return {3, {{"left", {{1, 2, 3}, {4, 5, 6}}}, {"right", {}}}}; }

// The 16 extra '#' bytes act as a guard: the host gets bufferSize bytes of room, and byte
// bufferSize must still be '#' afterwards; the result is read up to the first NUL.
std::string readParameter(const char *key, std::size_t bufferSize) {
  std::vector<char> buffer(bufferSize + 16, '#');
  ztGetStringParameter(key, buffer.data());
  EXPECT_EQ(buffer[bufferSize], '#') << "the host wrote past the buffer of " << key;
  return buffer.data();
}

} // namespace

std::string repeat(const std::string &piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Room for Command is 111 bytes and for the other keys 511. Exact texts that are too long are
// refused and leave the old value; free texts are cut at a character boundary.
TEST_F(Host, LongParametersAreRefusedOrCutAtACharacter) {
  const std::string e = "\xC3\xA9"; // two bytes
  struct Case {
    const char *key;
    std::string text;
    zthost::TextKind kind;
    bool accepted;
    std::string read;
  };
  // Example: 300 copies of e are 600 bytes, and 255 of them fill 510 bytes, since one more would
  // need 512 > 511. For the 3-byte character, 1 + 170*3 = 511. For the 4-byte character, 127*4 =
  // 508, since 128*4 = 512.
  const Case cases[] = {
      {"Command", std::string(111, 'c'), zthost::TextKind::exact, true, std::string(111, 'c')},
      {"Command", std::string(112, 'c'), zthost::TextKind::exact, false, "Start"},
      {"SELECTED_VOIS", std::string(511, '1'), zthost::TextKind::exact, true, std::string(511, '1')},
      {"SELECTED_VOIS", std::string(512, '1'), zthost::TextKind::exact, false, "Start"},
      {"UNIQUE_ID", std::string(700, 'c'), zthost::TextKind::free, true, std::string(511, 'c')},
      {"USER_COMMENTS", repeat(e, 300), zthost::TextKind::free, true, repeat(e, 255)},
      {"USER_COMMENTS", "a" + repeat("\xE2\x94\x94", 200), zthost::TextKind::free, true,
       "a" + repeat("\xE2\x94\x94", 170)},
      {"USER_COMMENTS", repeat("\xF0\x9F\x98\x80", 200), zthost::TextKind::free, true,
       repeat("\xF0\x9F\x98\x80", 127)},
      {"NEVER_SET", "", zthost::TextKind::exact, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + ", " + std::to_string(c.text.size()) + " bytes");
    // Each case first stores "Start", so a refused text shows up as "Start" on reading.
    zthost::setStringParameter(c.key, "Start");
    EXPECT_EQ(zthost::setStringParameter(c.key, c.text, c.kind), c.accepted);
    // parameterRoom + 1 leaves space for the terminating NUL, so the guard byte sits exactly one
    // past what the host may use.
    EXPECT_EQ(readParameter(c.key, zthost::parameterRoom(c.key) + 1), c.read);
  }
  ztSetStringParameter("VOIS_NAMES", std::string(2000, 'n').c_str());
  EXPECT_EQ(zthost::stringParameter("VOIS_NAMES").size(), 2000u) << "what the plug-in sets is kept whole";
  // A negative int set by the plug-in reads back unchanged; an int that was never set reads as 0.
  ztSetIntParameter("VMR_CURRENTLY_SELECTED", -1);
  EXPECT_EQ(zthost::intParameter("VMR_CURRENTLY_SELECTED"), -1);
  EXPECT_EQ(ztGetIntParameter("NEVER_SET"), 0);
}

// VOI names take 259 bytes: 129 two-byte characters are 258 bytes, and a 130th would need 260.
// Paths are never cut: the 367-byte path fits, the 368-byte one is refused.
TEST_F(Host, RecordTextsAreCutAtACharacterAndPathsNever) {
  const std::string e = "\xC3\xA9";
  zthost::setVOISet({2, {{repeat(e, 150), {{1, 1, 1}}}, {std::string(300, 'v'), {}}}});
  VOIHeader voi;
  ASSERT_NE(ztGetVOI(0, voi.buffer()), nullptr);
  EXPECT_EQ(voi.name(), repeat(e, 129)) << "259 bytes fit";
  ASSERT_NE(ztGetVOI(1, voi.buffer()), nullptr);
  EXPECT_EQ(voi.name(), std::string(259, 'v'));

  VMRHeader header;
  zthost::addDocument(zthost::vmrDocumentType, "/" + std::string(366, 'p'));
  EXPECT_EQ(ztGetMainHeaderOfCurrentVMR(header.buffer()), 1);
  EXPECT_EQ(header.path().size(), 367u);
  // Made current explicitly, because only the first document added becomes current on its own.
  zthost::setCurrentDocument(zthost::addDocument(zthost::vmrDocumentType, "/" + std::string(367, 'p')));
  EXPECT_EQ(ztGetMainHeaderOfCurrentVMR(header.buffer()), 0) << "a path that does not fit is refused";
}

// nullopt stands for a cancelled dialog. A 512-byte answer cannot fit char[512] with its NUL, so
// it is refused whole; 511 bytes fit. An empty queue answers 0.
TEST_F(Host, FileDialogsAnswerInQueueOrderAndCancelWhenNoneIsLeft) {
  zthost::queueOpenFileAnswer("/data/run1.vtc");
  zthost::queueOpenFileAnswer(std::nullopt);
  zthost::queueOpenFileAnswer(std::string(512, 'p'));
  zthost::queueOpenFileAnswer(std::string(511, 'p'));
  zthost::queueSaveFileAnswer("/tmp/out");
  char path[512];
  EXPECT_EQ(ztGetOpenFileName("Select a VTC file.", ".", "*.vtc", path), 1);
  EXPECT_STREQ(path, "/data/run1.vtc");
  EXPECT_EQ(ztGetOpenFileName("t", ".", "*", path), 0);
  EXPECT_EQ(ztGetOpenFileName("t", ".", "*", path), 0) << "a path that does not fit is never cut";
  EXPECT_EQ(ztGetOpenFileName("t", ".", "*", path), 1);
  EXPECT_EQ(std::string(path), std::string(511, 'p'));
  EXPECT_EQ(ztGetOpenFileName("t", ".", "*", path), 0);
  EXPECT_EQ(ztGetSaveFileName("Save", "", "", path), 1);
  EXPECT_STREQ(path, "/tmp/out");
  EXPECT_EQ(ztGetSaveFileName("Save", "", "", path), 0);
  // Every call is recorded, including those that cancelled or found no answer left: five open
  // dialogs and two save dialogs.
  ASSERT_EQ(zthost::openFileDialogs().size(), 5u);
  EXPECT_EQ(zthost::openFileDialogs()[0].title, "Select a VTC file.");
  EXPECT_EQ(zthost::openFileDialogs()[0].directory, ".");
  EXPECT_EQ(zthost::openFileDialogs()[0].filter, "*.vtc");
  EXPECT_EQ(zthost::saveFileDialogs().size(), 2u);
}

// Document type 1 is not a VMR, while vmrDocumentType reads back as 3. The third document, added
// with false, is one whose main header the host refuses.
TEST_F(Host, DocumentsAndTheCurrentVMR) {
  int dims[3];
  EXPECT_EQ(ztGetIDOfCurrentDocument(), -1);
  EXPECT_EQ(ztGetCurrentVMR(&dims[0], &dims[1], &dims[2]), nullptr);
  const int fmr = zthost::addDocument(1);
  const int vmr = zthost::addDocument(zthost::vmrDocumentType, "/data/a.vmr");
  const int locked = zthost::addDocument(zthost::vmrDocumentType, "/data/b.vmr", false);
  EXPECT_EQ(ztGetNumberOfDocsInWorkspace(), 3);
  EXPECT_EQ(ztGetIDOfCurrentDocument(), fmr) << "the first document becomes current";
  EXPECT_EQ(ztGetDocumentType(vmr), 3);
  EXPECT_EQ(ztGetCurrentVMR(&dims[0], &dims[1], &dims[2]), nullptr) << "the current document is no VMR";

  VMRHeader header;
  EXPECT_EQ(ztGetMainHeaderOfCurrentVMR(header.buffer()), 0);
  ztSetAsCurrentDocument(vmr);
  EXPECT_NE(ztGetCurrentVMR(&dims[0], &dims[1], &dims[2]), nullptr);
  ASSERT_EQ(ztGetMainHeaderOfCurrentVMR(header.buffer()), 1);
  EXPECT_EQ(header.path(), "/data/a.vmr");
  ztSetAsCurrentDocument(locked);
  EXPECT_EQ(ztGetMainHeaderOfCurrentVMR(header.buffer()), 0);
}

// The unterminatedTexts fault writes text fields with no NUL. The 'Z' bytes placed right after the
// record would show up in any text read past its end.
TEST_F(Host, RecordTextsWithoutNulStopAtTheRecordsEnd) {
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  zthost::setVOISet({2, {{"hippocampus", {{1, 1, 1}}}}});
  zthost::faults().unterminatedTexts = true;
  struct {
    VMRHeader vmr;
    char after[16];
  } guarded;
  std::memset(guarded.after, 'Z', sizeof guarded.after);
  ASSERT_EQ(ztGetMainHeaderOfCurrentVMR(guarded.vmr.buffer()), 1);
  EXPECT_EQ(guarded.vmr.path().size(), VMRHeader::size);
  EXPECT_EQ(guarded.vmr.path().find('Z'), std::string::npos);
  VOIHeader voi;
  ASSERT_NE(ztGetVOI(0, voi.buffer()), nullptr);
  // The name field starts 4 bytes into the VOI record, so without a NUL it can run for at most
  // size-4 bytes.
  EXPECT_EQ(voi.name().size(), VOIHeader::size - 4);
  EXPECT_EQ(voi.name().substr(0, 11), "hippocampus");
}

TEST_F(Host, VTCHeaderFieldsLandWhereThePluginReadsThem) {
  const int vmr = zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  VTCHeader header;
  EXPECT_EQ(ztGetHeaderOfVTCOfCurrentVMR(header.buffer()), 0) << "no VTC linked yet";
  zthost::Vtc vtc = small_float_vtc();
  zthost::linkVTC(vmr, vtc);
  ASSERT_EQ(ztGetHeaderOfVTCOfCurrentVMR(header.buffer()), 1);
  EXPECT_EQ(header.nrOfVolumes(), 2);
  EXPECT_EQ(header.xStart(), 10);
  EXPECT_EQ(header.xEnd(), 13);
  EXPECT_EQ(header.yStart(), 20);
  EXPECT_EQ(header.yEnd(), 22);
  EXPECT_EQ(header.zStart(), 30);
  EXPECT_EQ(header.zEnd(), 32);
  EXPECT_EQ(header.vtcResolution(), 1);
  EXPECT_EQ(header.dataType(), 2);
  ASSERT_NE(ztGetVTCFloatDataOfCurrentVMR(), nullptr);
  EXPECT_EQ(ztGetVTCFloatDataOfCurrentVMR()[5], 2.5f);
  EXPECT_EQ(ztGetVTCIntDataOfCurrentVMR(), nullptr) << "a float VTC has no int block";
  // The faults act while a VTC stays linked: noDataBlock hides the data pointer and vtcHeaderFails
  // refuses the header.
  zthost::faults().noDataBlock = true;
  EXPECT_EQ(ztGetVTCFloatDataOfCurrentVMR(), nullptr);
  zthost::faults().vtcHeaderFails = true;
  EXPECT_EQ(ztGetHeaderOfVTCOfCurrentVMR(header.buffer()), 0);
}

TEST_F(Host, VOISetHeaderAndCoordinateBlocks) {
  VOISetHeader set;
  VOIHeader voi;
  EXPECT_EQ(ztGetVOIs(set.buffer()), 0) << "no VOI set loaded";
  EXPECT_EQ(ztGetVOI(0, voi.buffer()), nullptr);
  zthost::setVOISet(two_vois());
  ASSERT_EQ(ztGetVOIs(set.buffer()), 1);
  EXPECT_EQ(set.nrOfVOIs(), 2);
  EXPECT_EQ(set.coordinateSystem(), 3);
  const int *block = ztGetVOI(0, voi.buffer());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(voi.nrOfVoxels(), 2);
  EXPECT_EQ(voi.name(), "left");
  // Each voxel takes three ints (x, y, z), so two voxels give six ints in order.
  EXPECT_EQ(std::vector<int>(block, block + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_NE(ztGetVOI(1, voi.buffer()), nullptr) << "an empty VOI is given all the same";
  EXPECT_EQ(voi.nrOfVoxels(), 0);
  EXPECT_EQ(voi.name(), "right");
  // With two VOIs, -1 and 2 lie on either side of the valid indices.
  for (int outside : {-1, 2})
    EXPECT_EQ(ztGetVOI(outside, voi.buffer()), nullptr) << outside;
  // unavailableVOIs makes the host refuse indices that do exist in the set.
  zthost::faults().unavailableVOIs = {0};
  EXPECT_EQ(ztGetVOI(0, voi.buffer()), nullptr);
  zthost::faults().voiSetFails = true;
  EXPECT_EQ(ztGetVOIs(set.buffer()), 0);
}

// The int variant holds 24 shorts from -12 to 11. Written files are an 848-byte header plus 24
// values: 848+48 = 896 bytes for 16-bit data, 848+96 = 944 for float.
TEST_F(Host, VTCFilesRoundTripAndMalformedOnesFailToLink) {
  const int vmr = zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  zthost::Vtc ints = small_float_vtc();
  ints.dataType = 1;
  ints.floatData.clear();
  for (int i = 0; i < 24; ++i)
    ints.intData.push_back(static_cast<short>(i - 12));
  for (const zthost::Vtc &original : {small_float_vtc(), ints}) {
    const std::string path = tempFile("round.vtc");
    ASSERT_TRUE(zthost::writeVTCFile(path, original));
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(in.tellg()), 848 + 24 * (original.dataType == 1 ? 2 : 4));
    ASSERT_EQ(ztLinkVTCToCurrentVMR(path.c_str(), 1), 1);
    const zthost::Vtc linked = *zthost::linkedVTC(vmr);
    EXPECT_EQ(linked.zEnd, original.zEnd);
    EXPECT_EQ(linked.floatData, original.floatData);
    EXPECT_EQ(linked.intData, original.intData);
  }
  // The int VTC was linked last, so its first value, 0-12, is what the host gives now.
  EXPECT_EQ(ztGetVTCIntDataOfCurrentVMR()[0], -12);

  // Three malformed inputs: a data block one float short of what the header promises, 100 bytes
  // that are less than the 848-byte header, and a file that does not exist.
  const std::string shortData = tempFile("short.vtc");
  zthost::Vtc truncated = small_float_vtc();
  truncated.floatData.pop_back();
  zthost::writeVTCFile(shortData, truncated);
  const std::string headerOnly = tempFile("header.vtc");
  std::ofstream(headerOnly, std::ios::binary) << std::string(100, '\0');
  for (const std::string &bad : {shortData, headerOnly, tempFile("missing.vtc")})
    EXPECT_EQ(ztLinkVTCToCurrentVMR(bad.c_str(), 1), 0) << bad;

  const std::string good = tempFile("good.vtc");
  zthost::writeVTCFile(good, small_float_vtc());
  // linkFails refuses even a well-formed file.
  zthost::faults().linkFails = true;
  EXPECT_EQ(ztLinkVTCToCurrentVMR(good.c_str(), 1), 0);
}

// Files the readers cannot read at all: each fails its host function, which raises nothing, and
// what was linked or loaded before stays.
TEST_F(Host, UnreadableFilesFailAndRaiseNothing) {
  const int vmr = zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  const std::string goodVTC = tempFile("good.vtc"), goodVOI = tempFile("good.voi");
  ASSERT_TRUE(zthost::writeVTCFile(goodVTC, small_float_vtc()));
  ASSERT_TRUE(zthost::writeVOIFile(goodVOI, two_vois()));
  // Made with mkdir rather than tempFile, so it is removed by rmdir at the end of the test.
  const std::string folder = ::testing::TempDir() + "zthost_" + std::to_string(getpid()) + "_folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string locked = tempFile("locked");
  std::ofstream(locked) << "x";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  struct Case {
    const char *what;
    std::string path;
    bool vanishes; // deleted after the file dialog gave its path, before the host opens it
  };
  const Case cases[] = {
      {"folder", folder, false},
      {"opens but cannot be read", "/proc/self/mem", false},
      {"no permission", locked, false},
      {"vanished", tempFile("vanishing"), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A good VTC and VOI set are linked and loaded before each case, so the checks after the inner
    // loop show that the failed calls left them in place.
    ASSERT_EQ(ztLinkVTCToCurrentVMR(goodVTC.c_str(), 1), 1);
    ASSERT_EQ(ztLoadVOIs(goodVOI.c_str()), 1);
    // The unary + turns the captureless lambda into a plain function pointer of the same type as
    // ztLinkVTCToCurrentVMR, so the list has one element type. ztLoadVOIs ignores the int.
    for (auto *function : {ztLinkVTCToCurrentVMR, +[](const char *path, int) { return ztLoadVOIs(path); }}) {
      // Written again before each function, because the previous pass removed it after the dialog
      // returned its path.
      if (c.vanishes) {
        ASSERT_TRUE(zthost::writeVTCFile(c.path, small_float_vtc()));
      }
      zthost::queueOpenFileAnswer(c.path);
      char path[512];
      ASSERT_EQ(ztGetOpenFileName("Select a file.", ".", "*", path), 1);
      if (c.vanishes) {
        ASSERT_EQ(std::remove(path), 0);
      }
      EXPECT_EQ(function(path, 1), 0);
    }
    EXPECT_EQ(zthost::linkedVTC(vmr)->floatData, small_float_vtc().floatData);
    VOISetHeader header;
    ASSERT_EQ(ztGetVOIs(header.buffer()), 1);
    EXPECT_EQ(header.nrOfVOIs(), 2);
  }
  // Gives the file its permissions back; the folder, which tempFile does not cover, is removed
  // here.
  chmod(locked.c_str(), 0600);
  rmdir(folder.c_str());
}

TEST_F(Host, VOIFilesRoundTripAndMalformedOnesFailToLoad) {
  zthost::VoiSet set = two_vois();
  // A name with a quote and a backslash must come back unchanged after the write and the load; the
  // voxel also checks negative coordinates.
  set.vois.push_back({"quote \" and \\ back", {{-7, 0, 255}}});
  const std::string path = tempFile("set.voi");
  ASSERT_TRUE(zthost::writeVOIFile(path, set));
  ASSERT_EQ(ztLoadVOIs(path.c_str()), 1);
  VOISetHeader header;
  ASSERT_EQ(ztGetVOIs(header.buffer()), 1);
  EXPECT_EQ(header.nrOfVOIs(), 3);
  EXPECT_EQ(header.coordinateSystem(), 3);
  VOIHeader voi;
  const int *block = ztGetVOI(2, voi.buffer());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(voi.name(), "quote \" and \\ back");
  EXPECT_EQ(std::vector<int>(block, block + 3), (std::vector<int>{-7, 0, 255}));

  // In order: a voxel with two coordinates, a non-number coordinate, no coordinate system, a VOI
  // without a name, and text that is not JSON.
  const char *malformed[] = {
      "{\"coordinateSystem\": 2, \"vois\": [{\"name\": \"a\", \"voxels\": [[1, 2]]}]}",
      "{\"coordinateSystem\": 2, \"vois\": [{\"name\": \"a\", \"voxels\": [[1, 2, x]]}]}",
      "{\"vois\": []}",
      "{\"coordinateSystem\": 2, \"vois\": [{\"voxels\": []}]}",
      "not json",
  };
  for (const char *text : malformed) {
    // Each pass reuses the same path and overwrites the previous bad text.
    const std::string bad = tempFile("bad.voi");
    std::ofstream(bad) << text;
    EXPECT_EQ(ztLoadVOIs(bad.c_str()), 0) << text;
  }
  EXPECT_EQ(ztLoadVOIs(tempFile("missing.voi").c_str()), 0);
  ASSERT_EQ(ztGetVOIs(header.buffer()), 1) << "a failed load keeps the loaded set";
  EXPECT_EQ(header.nrOfVOIs(), 3);
  // voiLoadFails refuses even the file that loaded successfully above.
  zthost::faults().voiLoadFails = true;
  EXPECT_EQ(ztLoadVOIs(path.c_str()), 0);
}

TEST_F(Host, RecordersAndReset) {
  ztLogText("Plugin> one");
  ztMessageBox("Plugin> box");
  ztShowBusyCursor();
  EXPECT_TRUE(zthost::busyCursorOn());
  ztStopBusyCursor();
  // ztLaunchICADialog shows up only in the list of calls; it changes neither the log nor the
  // cursor.
  ztLaunchICADialog();
  EXPECT_FALSE(zthost::busyCursorOn());
  EXPECT_EQ(zthost::logTexts(), std::vector<std::string>{"Plugin> one"});
  EXPECT_EQ(zthost::messageBoxes(), std::vector<std::string>{"Plugin> box"});
  // One entry per cursor change, in order: on, then off.
  EXPECT_EQ(zthost::busyCursorChanges(), (std::vector<bool>{true, false}));
  EXPECT_EQ(zthost::calls(), (std::vector<std::string>{"ztLogText", "ztMessageBox", "ztShowBusyCursor",
                                                       "ztStopBusyCursor", "ztLaunchICADialog"}));
  int major, minor, patch;
  // reset undoes setVersion and clears the recorders, so the one call recorded afterwards is the
  // version query.
  zthost::setVersion(10, 0, 3);
  zthost::reset();
  ztGetVersionOfOrvaneZT(&major, &minor, &patch);
  // Packed as major*10000 + minor*100 + patch: 2.8.2 gives 20000 + 800 + 2 = 20802.
  EXPECT_EQ(major * 10000 + minor * 100 + patch, 20802) << "a fresh host is version 2.8.2";
  EXPECT_EQ(zthost::calls(), std::vector<std::string>{"ztGetVersionOfOrvaneZT"});
  EXPECT_TRUE(zthost::logTexts().empty());
}
