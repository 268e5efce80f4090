/*
 * Tests the Study record and its JSON manifest. `worked_example` builds one record and
 * `worked_example_json` holds the exact bytes `toJSON` must write for it with version "1.0", so
 * the record tests and the manifest tests share one reference. The `Manifest` fixture, built on
 * `TempDirTest`, writes through `written` and reads back with `Study::fromJSON`; most tests then
 * compare members with `expect_same_manifest_members`. Others feed edited copies of the reference
 * text to the reader to pin its refusals, error messages and line numbers, or make the writer fail
 * through paths, devices and a file-size limit.
 */
#include "study.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace pt = boost::property_tree;
using Names = std::vector<std::string>;

// The run of three VOIs V1 (120 voxels), V2 (empty) and V3 (87), V1 and V3 selected.
Study worked_example() {
  // Several setters are called with the named string `text`, reassigned in place for each call,
  // and vectors are passed as named variables, the same way the rest of this file calls them; the
  // three version members are assigned directly.
  Study s;
  std::string text;
  s.setUniqueID(text = "S01");
  s.setDate(text = "2019-03-07 09:05:02");
  s.m_versionLinka = "1.0.0-alpha";
  s.m_versionNodara = "1.0.0-alpha";
  s.m_versionOrvane = "2.8.2";
  s.setFileVMR(text = "/data/S01/anat.vmr");
  s.setFileVTC(text = "/data/S01/run1.vtc");
  s.setFileVOI(text = "/data/S01/areas.voi");
  Names names = {"V1", "V2", "V3"};
  s.setVOIsNames(names);
  // V2's size is 0, so an empty VOI still takes its place in both parallel lists.
  std::vector<unsigned> sizes = {120, 0, 87};
  s.setVOIsSizes(sizes);
  // Selections are positions in the name list: 0 and 2 stand for V1 and V3, and they are what
  // `selectedVOIsNames` resolves.
  std::vector<int> selected = {0, 2};
  s.setSelectedVOIs(selected);
  s.setConnectivityMethod("correlation");
  s.setTreatmentValues("absolute");
  // Each output setter called with one name appends it to its list, so the manifest shows every
  // result group as a one-element list.
  s.setOutputTimeseriesFile("1_avg_timeseries.csv");
  s.setOutputConnectivityFile("2_connectivity_correlation_mtx.csv");
  s.setOutputTreatmentValuesFile("3_treatment_values_absolute.csv");
  s.setOutputTreatmentMatrixFile("4_treatment_mtx_absolute.csv");
  s.setOutputFinalFile("5_final_mtx_absolute.csv");
  s.setComments(text = "pilot run");
  // VMR and the output directory are set but not carried by the manifest; the round-trip test
  // expects the defaults back for them.
  s.setVMR(4);
  s.setOutputDirectory("/data/S01/out");
  return s;
}

const char *const worked_example_json = R"({
    "manifest-version": "1.0",
    "unique_id": "S01",
    "date": "2019-03-07 09:05:02",
    "versions": {
        "Linka": "1.0.0-alpha",
        "nodara": "1.0.0-alpha",
        "Orvane": "2.8.2"
    },
    "study_data": {
        "VMR": "\/data\/S01\/anat.vmr",
        "VTC": "\/data\/S01\/run1.vtc",
        "VOI": "\/data\/S01\/areas.voi",
        "VOIs_names": [
            "V1",
            "V2",
            "V3"
        ],
        "VOIs_sizes": [
            "120",
            "0",
            "87"
        ]
    },
    "configuration": {
        "method": "correlation",
        "method_settings": "",
        "selected_vois": [
            "0",
            "2"
        ],
        "treatment_values": "absolute"
    },
    "result_data": {
        "timeseries": [
            "1_avg_timeseries.csv"
        ],
        "connectivity_mtx": [
            "2_connectivity_correlation_mtx.csv"
        ],
        "treatment_values": [
            "3_treatment_values_absolute.csv"
        ],
        "treatment_mtx": [
            "4_treatment_mtx_absolute.csv"
        ],
        "final_mtx": [
            "5_final_mtx_absolute.csv"
        ]
    },
    "comments": "pilot run"
}
)";

// Every member the manifest carries, for comparing a record with its read-back copy.
void expect_same_manifest_members(Study a, Study b) {
  // Takes both records by value, so a const record can be passed in; only members written to the
  // manifest are compared, while vmr, the output directory, usesProto and the manifest version are
  // checked by the callers where it matters.
  EXPECT_EQ(a.uniqueId(), b.uniqueId());
  EXPECT_EQ(a.date(), b.date());
  EXPECT_EQ(a.versionLinka(), b.versionLinka());
  EXPECT_EQ(a.versionNodara(), b.versionNodara());
  EXPECT_EQ(a.versionOrvane(), b.versionOrvane());
  EXPECT_EQ(a.fileVMR(), b.fileVMR());
  EXPECT_EQ(a.fileVTC(), b.fileVTC());
  EXPECT_EQ(a.fileVOI(), b.fileVOI());
  EXPECT_EQ(a.voisNames(), b.voisNames());
  EXPECT_EQ(a.voisSizes(), b.voisSizes());
  EXPECT_EQ(a.connectivityMethod(), b.connectivityMethod());
  EXPECT_EQ(a.selectedVOIs(), b.selectedVOIs());
  EXPECT_EQ(a.treatmentValues(), b.treatmentValues());
  EXPECT_EQ(a.outputTimeseriesFiles(), b.outputTimeseriesFiles());
  EXPECT_EQ(a.outputConnectivityFiles(), b.outputConnectivityFiles());
  EXPECT_EQ(a.outputTreatmentValuesFiles(), b.outputTreatmentValuesFiles());
  EXPECT_EQ(a.outputTreatmentMatrixFiles(), b.outputTreatmentMatrixFiles());
  EXPECT_EQ(a.outputFinalFile(), b.outputFinalFile());
  EXPECT_EQ(a.comments(), b.comments());
}

// ---------------------------------------------------------------- the record

TEST(StudyRecord, StartsEmpty) {
  // A default record has every text empty, including the singular output-file getters, which stay
  // empty even after names are added (see the output-setter test).
  Study s;
  for (const std::string &text :
       {s.manifestVersion(), s.uniqueId(), s.outputDirectory(), s.fileVMR(), s.fileVOI(), s.fileVTC(),
        s.connectivityMethod(), s.treatmentValues(), s.date(), s.versionLinka(), s.versionNodara(),
        s.versionOrvane(), s.comments(), s.outputConnectivityFile(), s.outputTreatmentValuesFile()})
    EXPECT_EQ(text, "");
  for (const Names &list :
       {s.voisNames(), s.outputTimeseriesFiles(), s.outputConnectivityFiles(), s.outputTreatmentValuesFiles(),
        s.outputTreatmentMatrixFiles(), s.outputFinalFile(), s.selectedVOIsNames()})
    EXPECT_TRUE(list.empty());
  EXPECT_TRUE(s.voisSizes().empty());
  EXPECT_TRUE(s.selectedVOIs().empty());
  // The protocol part starts off unused and empty.
  EXPECT_FALSE(s.usesProto());
  EXPECT_TRUE(s.m_protocol.conditions.empty());
  EXPECT_TRUE(s.m_protocol.conditionNames.empty());
  EXPECT_TRUE(s.m_protocol.orderedTypes().empty());
}

// `clearAll` empties the study's data but keeps what belongs to the program and its configuration:
// the manifest version, the three versions, usesProto and the protocol.
TEST(StudyRecord, ClearAllKeepsVersionsManifestVersionAndProtocol) {
  Study s = worked_example();
  s.m_manifestVersion = "1.0";
  s.m_usesProto = true;
  // One condition is put at key 3 in both protocol maps, so it can be checked after `clearAll`;
  // `orderedTypes` is then read at position 3.
  s.m_protocol.conditionNames[3] = "rest";
  s.m_protocol.conditionTypes[3] = Protocol::Condition::Type(1);
  s.clearAll();

  // After `clearAll` the VMR is -1, even though it was set to 4.
  EXPECT_EQ(s.vmr(), -1);
  for (const std::string &text : {s.uniqueId(), s.outputDirectory(), s.fileVMR(), s.fileVOI(), s.fileVTC(),
                                  s.connectivityMethod(), s.treatmentValues(), s.date(), s.comments()})
    EXPECT_EQ(text, "");
  for (const Names &list :
       {s.voisNames(), s.outputTimeseriesFiles(), s.outputConnectivityFiles(), s.outputTreatmentValuesFiles(),
        s.outputTreatmentMatrixFiles(), s.outputFinalFile()})
    EXPECT_TRUE(list.empty());
  EXPECT_TRUE(s.voisSizes().empty());
  EXPECT_TRUE(s.selectedVOIs().empty());

  EXPECT_EQ(s.manifestVersion(), "1.0");
  EXPECT_EQ(s.versionLinka(), "1.0.0-alpha");
  EXPECT_EQ(s.versionNodara(), "1.0.0-alpha");
  EXPECT_EQ(s.versionOrvane(), "2.8.2");
  EXPECT_TRUE(s.usesProto());
  EXPECT_EQ(s.m_protocol.conditionNames.at(3), "rest");
  EXPECT_EQ(s.m_protocol.orderedTypes().at(3), Protocol::Condition::Type(1));
}

// `selectedVOIsNames` maps each selected position to its name, keeping the selection's order and
// duplicates: {2, 0} over A, B, C gives C, A. A negative position or one at or past the name count
// throws std::out_of_range, and the message uses "name" for a single name and "names" otherwise.
TEST(StudyRecord, SelectedNamesFollowTheSelectionAndRefuseBadPositions) {
  struct Case {
    std::vector<int> selected;
    Names names;         // empty with `refusal`
    const char *refusal; // what the error says, null when the names are read
    // Cases that leave this member out use the three names A, B and C.
    Names voiNames = {"A", "B", "C"};
  };
  const Case cases[] = {
      {{2, 0}, {"C", "A"}, nullptr},
      {{1, 1}, {"B", "B"}, nullptr},
      {{}, {}, nullptr},
      {{3}, {}, "selected VOI 3 is beyond the 3 VOI names"},
      {{-1}, {}, "selected VOI -1 is negative, not one of the 3 VOI names"},
      {{0, 7}, {}, "selected VOI 7 is beyond the 3 VOI names"},
      {{1}, {}, "selected VOI 1 is beyond the 1 VOI name", {"A"}},
      {{0}, {}, "selected VOI 0 is beyond the 0 VOI names", {}},
  };
  for (const Case &c : cases) {
    // A fresh record for each case, so no selection or names carry over from the one before.
    Study s;
    Names names = c.voiNames;
    s.setVOIsNames(names);
    std::vector<int> selected = c.selected;
    s.setSelectedVOIs(selected);
    // A refusing case that returns normally is recorded as a failure; an exception of any type
    // other than std::out_of_range escapes the loop and fails the test.
    if (c.refusal) {
      try {
        s.selectedVOIsNames();
        ADD_FAILURE() << "read " << ::testing::PrintToString(c.selected);
      } catch (const std::out_of_range &e) {
        EXPECT_EQ(std::string(e.what()), c.refusal);
      }
    } else {
      EXPECT_EQ(s.selectedVOIsNames(), c.names);
    }
  }
}

// Given one name, `setOutputFinalFile` appends it, duplicates included; given a list, it replaces
// the whole list.
TEST(StudyRecord, OutputSettersAppendNamesAndReplaceLists) {
  Study s;
  s.setOutputFinalFile("a.csv");
  s.setOutputFinalFile("a.csv");
  EXPECT_EQ(s.outputFinalFile(), (Names{"a.csv", "a.csv"}));
  s.setOutputFinalFile(Names{"b.csv", "c.csv"});
  EXPECT_EQ(s.outputFinalFile(), (Names{"b.csv", "c.csv"}));

  // The connectivity setter appends to the list that `outputConnectivityFiles` returns, and the
  // singular getter stays empty.
  s.setOutputConnectivityFile("2.csv");
  EXPECT_EQ(s.outputConnectivityFile(), "");
  EXPECT_EQ(s.outputConnectivityFiles(), Names{"2.csv"});
  s.setOutputTreatmentValuesFile("3.csv");
  EXPECT_EQ(s.outputTreatmentValuesFile(), "");

  // Each list is its own: filling one leaves the others alone.
  EXPECT_TRUE(s.outputTimeseriesFiles().empty());
  EXPECT_TRUE(s.outputTreatmentMatrixFiles().empty());
}

// Copying a record copies its lists, protocol maps and selection, so changes to the copy leave the
// original as it was.
TEST(StudyRecord, CopiesAndGetterResultsAreIndependent) {
  Study original = worked_example();
  original.m_protocol.conditionNames[1] = "task";
  Study copy(original);
  copy.setOutputFinalFile("second.csv");
  copy.m_protocol.conditionNames[1] = "changed";
  std::vector<int> none;
  copy.setSelectedVOIs(none);
  EXPECT_EQ(original.outputFinalFile(), Names{"5_final_mtx_absolute.csv"});
  EXPECT_EQ(original.m_protocol.conditionNames.at(1), "task");
  EXPECT_EQ(original.selectedVOIs(), (std::vector<int>{0, 2}));

  // `voisNames` hands back its own vector: growing it does not grow the record's list.
  Names names = original.voisNames();
  names.push_back("V4");
  EXPECT_EQ(original.voisNames().size(), 3u);
}

// `setDate` with no argument stamps the local time as "YYYY-MM-DD HH:MM:SS". The test parses the
// text back and checks that it falls between two `std::time` calls; because both the stamp and the
// bounds are whole seconds, a stamp taken within the same second as `before` still passes.
TEST(StudyRecord, DateIsTheCurrentLocalTime) {
  Study s;
  const std::time_t before = std::time(nullptr);
  s.setDate();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(std::regex_match(s.date(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << s.date();
  std::tm parsed{};
  std::istringstream(s.date()) >> std::get_time(&parsed, "%Y-%m-%d %H:%M:%S");
  // -1 lets `mktime` work out daylight saving itself; the value-initialised 0 would put
  // summer-time stamps an hour off.
  parsed.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&parsed);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

// ---------------------------------------------------------------- the manifest

class Manifest : public TempDirTest {
protected:
  // Writes `study` and returns the file's bytes.
  std::string written(Study study, std::string version = "1.0") {
    // Every call writes the same file, so a test can read it back through `path("Manifest.json")`
    // after `written` returns; a later call overwrites it.
    std::string file = path("Manifest.json");
    EXPECT_TRUE(study.toJSON(file, version));
    return read(file);
  }
  // The worked example's manifest with one change to its tree.
  std::string variant(const std::function<void(pt::ptree &)> &change) {
    pt::ptree root;
    std::istringstream in(worked_example_json);
    pt::read_json(in, root);
    change(root);
    std::ostringstream out;
    pt::write_json(out, root);
    return write("variant.json", out.str());
  }
};

// The comparison is byte for byte, so any change to key order, indentation or escaping in the
// writer fails here.
TEST_F(Manifest, WritesTheWorkedExampleByteForByte) {
  EXPECT_EQ(written(worked_example()), worked_example_json);
}

// An empty list is written as the empty string "" rather than as an empty JSON list, and reading
// "" back gives the empty list again.
TEST_F(Manifest, WritesEmptyListsAsEmptyStrings) {
  Study s;
  s.setConnectivityMethod("correlation");
  EXPECT_EQ(written(s, "1.0"), R"({
    "manifest-version": "1.0",
    "unique_id": "",
    "date": "",
    "versions": {
        "Linka": "",
        "nodara": "",
        "Orvane": ""
    },
    "study_data": {
        "VMR": "",
        "VTC": "",
        "VOI": "",
        "VOIs_names": "",
        "VOIs_sizes": ""
    },
    "configuration": {
        "method": "correlation",
        "method_settings": "",
        "selected_vois": "",
        "treatment_values": ""
    },
    "result_data": {
        "timeseries": "",
        "connectivity_mtx": "",
        "treatment_values": "",
        "treatment_mtx": "",
        "final_mtx": ""
    },
    "comments": ""
}
)");
  // Reads the file that `written` just produced.
  std::string file = path("Manifest.json");
  Study back = Study::fromJSON(file);
  expect_same_manifest_members(s, back);
  EXPECT_EQ(back.manifestVersion(), "1.0");
}

// The selection keeps -1 and a duplicate 2 because the manifest stores positions without checking
// them; 2147483647 is the largest size the reader accepts (see ReaderRefusesBadNumbers). The extra
// final-file name is appended, so that list has two entries.
TEST_F(Manifest, RoundTripKeepsEveryManifestMember) {
  Study s = worked_example();
  std::vector<int> selected = {2, -1, 0, 2};
  s.setSelectedVOIs(selected);
  std::vector<unsigned> sizes = {2147483647u, 0, 7};
  s.setVOIsSizes(sizes);
  s.setOutputFinalFile("5_final_mtx_positive.csv");
  // usesProto is not written, so the record read back has it false even though it is set here.
  s.m_usesProto = true;
  written(s, "2.0");
  std::string file = path("Manifest.json");
  Study back = Study::fromJSON(file);
  expect_same_manifest_members(s, back);
  EXPECT_EQ(back.manifestVersion(), "2.0");
  EXPECT_EQ(back.vmr(), Study().vmr());
  EXPECT_EQ(back.outputDirectory(), "");
  EXPECT_FALSE(back.usesProto());

  // A record read with one version and written with another carries the new one.
  std::string again = path("again.json");
  ASSERT_TRUE(back.toJSON(again, "3.0"));
  EXPECT_EQ(Study::fromJSON(again).manifestVersion(), "3.0");
}

TEST_F(Manifest, EscapesControlBytesQuotesAndSlashes) {
  Study s;
  std::string comment = "line\nnext\ttab\x01\x1b\x7f quote\" back\\ slash/ \xc3\xa9";
  s.setComments(comment);
  const std::string text = written(s);
  EXPECT_NE(text.find(R"("comments": "line\nnext\ttab\u0001\u001B)"
                      "\x7f"
                      R"( quote\" back\\ slash\/ )"
                      "\xc3\xa9\"\n}\n"),
            std::string::npos)
      << text;
  std::string file = path("Manifest.json");
  EXPECT_EQ(Study::fromJSON(file).comments(), comment);
}

// Texts whose bytes are not all UTF-8 characters, and how the manifest holds them: a character
// as it is, every other byte as \uDC00 plus the byte.
struct ByteText {
  // `what` labels the case in traces, `text` holds the raw bytes, and `json` is how they must
  // appear between the quotes in the file.
  const char *what;
  std::string text, json;
};
const std::vector<ByteText> byte_texts = {
    {"a Latin-1 e acute", "caf\xe9", R"(caf\uDCE9)"},
    {"a UTF-8 e acute then a Latin-1 one", "\xc3\xa9\xe9",
     "\xc3\xa9"
     R"(\uDCE9)"},
    {"a lone continuation byte", "\x80", R"(\uDC80)"},
    {"a character cut at the end", "ab\xc3", R"(ab\uDCC3)"},
    {"a character cut before ASCII", "\xe2\x82x", R"(\uDCE2\uDC82x)"},
    {"an overlong slash", "\xc0\xaf", R"(\uDCC0\uDCAF)"},
    {"a surrogate in UTF-8", "\xed\xa0\x80", R"(\uDCED\uDCA0\uDC80)"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"(\uDCF4\uDC90\uDC80\uDC80)"},
    {"bytes no character starts with", "\xff\xfe", R"(\uDCFF\uDCFE)"},
    {"a character outside the first plane", "\xf0\x9f\x93\xa9", "\xf0\x9f\x93\xa9"},
    {"the escape's own text", R"(\uDCE9)", R"(\\uDCE9)"},
    {"a NUL before hex digits", std::string("a\0E9", 4), R"(a\u0000E9)"},
    {"a Latin-1 byte and a NUL", std::string("\xe9\0", 2), R"(\uDCE9\u0000)"},
};

TEST_F(Manifest, TextsThatAreNotUtf8ReadBackByteForByte) {
  for (const ByteText &c : byte_texts) {
    SCOPED_TRACE(c.what);
    Study s = worked_example();
    // The VTC path puts the text in the middle of a path, so the bytes are also tested next to
    // escaped slashes.
    std::string text = c.text, vtc = "/data/" + c.text + "/run1.vtc";
    s.setComments(text);
    s.setUniqueID(text);
    s.setFileVTC(vtc);
    s.setFileVMR(text);
    Names names = {"V1", c.text, c.text + c.text};
    s.setVOIsNames(names);
    s.setOutputFinalFile(c.text + ".csv");
    const std::string json = written(s);
    // Only the comments and VMR lines are searched for the expected form; the remaining fields are
    // checked through the round trip.
    EXPECT_NE(json.find("\"comments\": \"" + c.json + "\"\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"VMR\": \"" + c.json + "\","), std::string::npos) << json;
    std::string file = path("Manifest.json");
    Study back = Study::fromJSON(file);
    expect_same_manifest_members(s, back);
  }
}

TEST_F(Manifest, ReaderGivesStrayByteEscapesBackAsBytes) {
  struct Case {
    const char *what;
    std::string comment; // as it stands in the file, between the quotes
    std::string read;    // null: refused with `reason`
    const char *reason = nullptr;
  };
  const std::vector<Case> cases = {
      {"upper-case escape", R"(caf\uDCE9)", "caf\xe9"},
      {"lower-case escape", R"(caf\udce9)", "caf\xe9"},
      {"first and last byte", R"(\uDC80\uDCFF)", "\x80\xff"},
      {"a surrogate pair", R"(\uD83D\uDCE9)", "\xf0\x9f\x93\xa9"},
      {"a pair, then a byte", R"(\uD83D\uDCE9\uDCE9)", "\xf0\x9f\x93\xa9\xe9"},
      {"a byte after an escaped backslash", R"(\\\uDCE9)", "\\\xe9"},
      {"an escaped backslash before the text", R"(\\uDCE9)", R"(\uDCE9)"},
      {"NUL", R"(a\u0000b)", std::string("a\0b", 3)},
      {"a Latin-1 e acute, raw", "caf\xe9", "", "invalid code sequence"},
      {"a surrogate that is no byte", R"(\uDC7F)", "", "invalid codepoint, stray low surrogate"},
      {"a high surrogate alone", R"(\uD83Dx)", "", "invalid codepoint, stray high surrogate"},
      {"a high surrogate before a NUL", R"(\uD83D\u0000)", "", "expected low surrogate after high surrogate"},
  };
  for (const Case &c : cases) {
    std::string text = worked_example_json;
    // "pilot run" is 9 bytes long, so only the comment text between the quotes is replaced.
    text.replace(text.find("pilot run"), 9, c.comment);
    std::string file = write("escapes.json", text);
    try {
      const Study s = Study::fromJSON(file);
      // `s` is const, so a copy is made before each getter is called.
      EXPECT_EQ(Study(s).comments(), c.read) << c.what;
      EXPECT_EQ(c.reason, nullptr) << c.what;
      EXPECT_EQ(Study(s).uniqueId(), "S01") << c.what;
    } catch (const pt::json_parser_error &e) {
      EXPECT_NE(c.reason, nullptr) << c.what << ": " << e.what();
      if (c.reason) {
        EXPECT_EQ(e.message(), c.reason) << c.what;
        EXPECT_EQ(e.line(), 51u) << c.what;
      }
    }
  }
}

// Sizes are read leniently: JSON numbers are accepted, "-1" wraps to 4294967295 in the unsigned
// list, only the leading number of "12abc" is taken, a leading space is skipped, an object's
// values are taken in order, and a plain string or null gives an empty list.
TEST_F(Manifest, ReaderTakesNumbersAsTheyAreWritten) {
  struct Case {
    const char *sizes;
    std::vector<unsigned> expected;
  };
  const Case cases[] = {
      {"[120, 0, 87]", {120, 0, 87}},
      {R"(["-1"])", {4294967295u}},
      {R"(["12abc", " 5"])", {12, 5}},
      {R"({"a": "3", "b": "4"})", {3, 4}},
      {R"("abc")", {}},
      {"null", {}},
  };
  for (const Case &c : cases) {
    std::string text = worked_example_json;
    // The replacement runs from the "[" that opens VOIs_sizes up to and including its "]", the
    // only "]" followed by the line that closes "study_data".
    text.replace(text.find("[\n            \"120\""),
                 text.find("]\n    },") + 1 - text.find("[\n            \"120\""), c.sizes);
    std::string file = write("sizes.json", text);
    EXPECT_EQ(Study::fromJSON(file).voisSizes(), c.expected) << c.sizes;
  }
}

// Each case turns a list into ["1", value], so the bad entry sits at index 1. Text that is not a
// number throws std::invalid_argument, while a number outside the int range throws
// std::out_of_range with the range appended. That range check applies to the unsigned sizes as
// well, so 4294967295 is refused there too.
TEST_F(Manifest, ReaderRefusesBadNumbers) {
  struct Case {
    const char *key;
    const char *value;
    bool out_of_range;
    const char *what; // the entry is the second of its list
  };
  const char *const range = ", beyond the whole numbers from -2147483648 to 2147483647";
  const Case cases[] = {
      {"study_data.VOIs_sizes", "", false, "VOIs_sizes[1] is \"\", not a whole number"},
      {"study_data.VOIs_sizes", "x", false, "VOIs_sizes[1] is \"x\", not a whole number"},
      {"configuration.selected_vois", "-", false, "selected_vois[1] is \"-\", not a whole number"},
      {"configuration.selected_vois", "zero", false, "selected_vois[1] is \"zero\", not a whole number"},
      {"configuration.selected_vois", "99999999999", true, "selected_vois[1] is \"99999999999\""},
      {"study_data.VOIs_sizes", "4294967295", true, "VOIs_sizes[1] is \"4294967295\""},
  };
  for (const Case &c : cases) {
    std::string file = variant([&](pt::ptree &root) {
      pt::ptree list, first, second;
      first.put_value(std::string("1"));
      second.put_value(std::string(c.value));
      list.push_back({"", first});
      list.push_back({"", second});
      // `put_child` follows the dotted key into its group and replaces the existing list.
      root.put_child(c.key, list);
    });
    const std::string what = std::string(c.what) + (c.out_of_range ? range : "");
    try {
      Study::fromJSON(file);
      ADD_FAILURE() << "read " << c.key << " '" << c.value << "'";
    } catch (const std::out_of_range &e) {
      EXPECT_TRUE(c.out_of_range) << c.value;
      EXPECT_EQ(std::string(e.what()), what);
    } catch (const std::invalid_argument &e) {
      EXPECT_FALSE(c.out_of_range) << c.value;
      EXPECT_EQ(std::string(e.what()), what);
    }
  }
}

// Removing any key other than "method_settings" makes `fromJSON` throw ptree_bad_path naming the
// full dotted key. Unknown keys are ignored, and a plain string where the names list belongs reads
// as no names.
TEST_F(Manifest, EveryKeyButMethodSettingsIsRequired) {
  const char *required[] = {"manifest-version",
                            "unique_id",
                            "date",
                            "versions.Linka",
                            "versions.nodara",
                            "versions.Orvane",
                            "study_data.VMR",
                            "study_data.VTC",
                            "study_data.VOI",
                            "study_data.VOIs_names",
                            "study_data.VOIs_sizes",
                            "configuration.method",
                            "configuration.selected_vois",
                            "configuration.treatment_values",
                            "result_data.timeseries",
                            "result_data.connectivity_mtx",
                            "result_data.treatment_values",
                            "result_data.treatment_mtx",
                            "result_data.final_mtx",
                            "comments"};
  // Every key has at most one dot, so a key is either at the top level or directly inside one
  // group.
  auto erase = [](pt::ptree &root, const std::string &key) {
    const auto dot = key.find('.');
    if (dot == std::string::npos)
      root.erase(key);
    else
      root.get_child(key.substr(0, dot)).erase(key.substr(dot + 1));
  };
  for (const char *key : required) {
    std::string file = variant([&](pt::ptree &root) { erase(root, key); });
    try {
      Study::fromJSON(file);
      ADD_FAILURE() << "read a manifest without " << key;
    } catch (const pt::ptree_bad_path &e) {
      EXPECT_EQ(std::string(e.what()), std::string("No such node (") + key + ")");
    }
  }
  std::string lenient = variant([&](pt::ptree &root) {
    erase(root, "configuration.method_settings");
    root.put("extra.key", "ignored");
    // A tree built from "abc" has that text as its data and no children.
    root.put_child("study_data.VOIs_names", pt::ptree("abc"));
  });
  const Study s = Study::fromJSON(lenient);
  EXPECT_TRUE(Study(s).voisNames().empty());
  EXPECT_EQ(Study(s).selectedVOIs(), (std::vector<int>{0, 2}));
}

// A cut-off file, trailing bytes, a 0x01 byte put into the first line at offset 25, and valid JSON
// that is not an object must all throw. A null `reason` only requires that something is thrown;
// otherwise the message must contain it.
TEST_F(Manifest, ReaderRefusesMissingFilesAndBadJson) {
  struct Case {
    const char *what;
    std::string text;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {"truncated", std::string(worked_example_json).substr(0, 200), nullptr},
      {"garbage after data", std::string(worked_example_json) + "x", "garbage after data"},
      {"raw control byte", std::string(worked_example_json).replace(25, 0, "\x01"), nullptr},
      {"not an object", "[1, 2]", "No such node"},
  };
  for (const Case &c : cases) {
    std::string file = write("bad.json", c.text);
    // The first call only checks that something is thrown; the second catches the exception so its
    // message can be inspected.
    EXPECT_ANY_THROW(Study::fromJSON(file)) << c.what;
    try {
      Study::fromJSON(file);
    } catch (const std::exception &e) {
      if (c.reason) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
      }
    }
  }
  // A missing file surfaces as the parser's own "cannot open file" error rather than as a missing
  // key.
  std::string missing = path("none.json");
  try {
    Study::fromJSON(missing);
    FAIL() << "read a missing manifest";
  } catch (const pt::json_parser_error &e) {
    EXPECT_EQ(e.message(), "cannot open file");
  }
}

// A manifest is at most three levels deep (the root object, a group, a list), and deeper input is
// refused with the file name and the line where the excess nesting starts. Brackets inside strings
// do not count, including after an escaped backslash, and a closing bracket that comes first does
// not stop the refusal.
TEST_F(Manifest, ReaderRefusesNestingDeeperThanAManifestHas) {
  // Each case puts `value` in place of the unread "method_settings" of the group "configuration",
  // on line 27 of the worked example: a list there is the third level.
  struct Case {
    const char *what;
    std::string value;
    bool refused;
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::vector<Case> cases = {
      {"a list of one level", R"(["a", "b"])", false},
      {"an object of one level", R"({"a": "b"})", false},
      {"brackets inside a string", R"("[[{{ \"[[[[ \\ ]]")", false},
      {"a list in a list", R"([["a"]])", true},
      {"an object in an object", R"({"a": {"b": "c"}})", true},
      {"brackets after an escaped backslash", R"(["a\\", [1]])", true},
      {"stray closing brackets first", R"(]]]] [[[[)", true},
      {"100,000 levels", deep, true},
  };
  for (const Case &c : cases) {
    std::string text = worked_example_json;
    const std::string settings = "\"method_settings\": \"\"";
    text.replace(text.find(settings), settings.size(), "\"method_settings\": " + c.value);
    std::string file = write("nested.json", text);
    try {
      Study::fromJSON(file);
      EXPECT_FALSE(c.refused) << c.what;
    } catch (const pt::json_parser_error &e) {
      if (!c.refused) {
        ADD_FAILURE() << c.what << ": " << e.what();
        continue;
      }
      EXPECT_EQ(e.message(), "nested deeper than the 3 levels of a study manifest") << c.what;
      EXPECT_EQ(e.filename(), file);
      EXPECT_EQ(e.line(), 27u) << c.what;
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.what << ": " << e.what();
    }
  }
}

// The reader takes a first byte 0xEF for a byte order mark and skips three bytes, whatever they
// are; the nesting guard must count from the same place, or a quote among those bytes hides every
// bracket after it.
TEST_F(Manifest, ReaderCountsNestingFromWhereTheReaderStarts) {
  enum Outcome { readable, too_deep, bad_json };
  struct Case {
    const char *what;
    std::string text;
    Outcome outcome;
    std::size_t line = 1; // of the refusal
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::vector<Case> cases = {
      {"0xEF, a quote, 100,000 levels", "\xEF\"" + deep + "\n", too_deep},
      {"a byte order mark, 100,000 levels", "\xEF\xBB\xBF" + deep, too_deep},
      {"100,000 levels", deep, too_deep},
      {"0xEF and two skipped line ends", "\xEF\n\n\n" + deep, too_deep, 2},
      {"0xEF and a skipped quote before an open string", "\xEF\"a\"" + deep, bad_json},
      {"a byte order mark, a manifest", "\xEF\xBB\xBF" + std::string(worked_example_json), readable},
      {"0xEF and any two bytes, a manifest", "\xEF\"[" + std::string(worked_example_json), readable},
      {"0xEF alone", "\xEF", bad_json},
      {"0xEF and one byte", "\xEF\"", bad_json},
      {"0xEF, a quote, a manifest", "\xEF\"" + std::string(worked_example_json), bad_json},
  };
  for (const Case &c : cases) {
    std::string file = write("start.json", c.text);
    // Confirms the bytes reached the file unchanged before the reader's result is judged.
    ASSERT_EQ(read(file), c.text);
    try {
      const Study s = Study::fromJSON(file);
      EXPECT_EQ(c.outcome, readable) << c.what;
      EXPECT_EQ(Study(s).uniqueId(), "S01") << c.what;
    } catch (const pt::json_parser_error &e) {
      EXPECT_NE(c.outcome, readable) << c.what << ": " << e.what();
      // Separates the nesting refusal from every other parse error, since only it must carry the
      // expected line.
      const bool nesting = e.message() == "nested deeper than the 3 levels of a study manifest";
      EXPECT_EQ(nesting, c.outcome == too_deep) << c.what << ": " << e.what();
      if (nesting) {
        EXPECT_EQ(e.line(), c.line) << c.what;
      }
    }
  }
}

TEST_F(Manifest, ReaderErrorsNameTheManifest) {
  std::string file = write("bad.json", "{\n  \"a\" 1\n}");
  try {
    Study::fromJSON(file);
    FAIL() << "read bad JSON";
  } catch (const pt::json_parser_error &e) {
    EXPECT_EQ(e.message(), "expected ':'");
    EXPECT_EQ(e.filename(), file);
    EXPECT_EQ(e.line(), 2u);
  }
}

// `toJSON` returns false for a path in a missing folder without creating that folder, and for a
// path that names a folder. On a writable /dev/full, which rejects every write, it returns false
// and leaves the device in place, and a link to it stays a link.
TEST_F(Manifest, WriterReportsPathsItCannotWrite) {
  Study s = worked_example();
  std::string in_missing_folder = path("no/such/Manifest.json");
  EXPECT_FALSE(s.toJSON(in_missing_folder, "1.0"));
  struct stat info;
  EXPECT_NE(stat(path("no").c_str(), &info), 0);
  EXPECT_FALSE(s.toJSON(dir_, "1.0")); // a folder of that name
  std::string full = "/dev/full";
  if (access(full.c_str(), W_OK) == 0) {
    EXPECT_FALSE(s.toJSON(full, "1.0"));
    // A device that takes no bytes is not a file to clean away.
    ASSERT_EQ(stat(full.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // Nor is a link to it.
    const std::string link = path("Manifest.json");
    ASSERT_EQ(symlink(full.c_str(), link.c_str()), 0);
    std::string through_link = link;
    EXPECT_FALSE(s.toJSON(through_link, "1.0"));
    EXPECT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
}

// Under a file-size limit the write stops short: the manifest is reported as not written, the
// earlier one stays as it was, and nothing else is left in the folder. The limit is set in a child
// process, with the signal that the limit raises ignored, as a process that handles its own errors
// does.
TEST_F(Manifest, WriterThatCannotWriteWholeLeavesTheEarlierManifest) {
  // The child ignores SIGXFSZ, caps file size with RLIMIT_FSIZE, and reports the write through its
  // exit code: 0 written, 1 refused, 3 if the limit could not be set. `_exit` ends it without
  // running the test framework's exit handlers. Every limit below the manifest's size must fail,
  // and the exact size must succeed.
  const std::size_t size = std::string(worked_example_json).size();
  struct Case {
    rlim_t limit;
    bool written;
  };
  const Case cases[] = {{0, false}, {100, false}, {size - 1, false}, {size, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    std::string file = write("Manifest.json", "an earlier manifest");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(3);
      _exit(worked_example().toJSON(file, "1.0") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.written ? 0 : 1);
    // Either the new manifest in full or the earlier text, never a partial file.
    EXPECT_EQ(read(file), c.written ? std::string(worked_example_json) : "an earlier manifest");
    // Exactly one entry remains in the folder, so a failed write leaves no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()),
              1);
  }
}

} // namespace
