// Replays the manifest fuzzer's seeds and every input it found (tests/fuzz/manifest_seeds): each
// is refused or read, and what is read survives a round trip (fuzz/manifest_check.h).
#include "fuzz/manifest_check.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

class ManifestCases : public TempDirTest {
protected:
  bool check(const std::string &bytes) {
    return manifestcheck::check(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), dir_);
  }
};

TEST_F(ManifestCases, SeedsAndFoundInputsKeepTheReadersPromises) {
  const char *source = std::getenv("NODARA_SOURCE");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path folder = std::filesystem::path(source) / "tests/fuzz/manifest_seeds";
  // Seeds whose outcome is known: read as a study (true) or refused (false).
  const std::map<std::string, bool> known = {
      {"worked_example.json", true},
      {"bom_worked_example.json", true},
      {"ef_any_two_bytes_worked_example.json", true},
      {"ef_quote_worked_example.json", false},
      {"ef_alone.json", false},
      {"stray_byte_escapes.json", true},
      {"raw_latin1.json", false},
      {"utf8_texts.json", true},
      {"numbers_as_json_numbers.json", true},
      {"lists_as_objects_and_strings.json", true},
      {"duplicate_keys.json", true},
      {"selection_beyond_names.json", true},
      {"nested_one_level_too_deep.json", false},
      {"deep_plain.json", false},
      {"deep_after_bom.json", false},
      {"deep_after_ef_quote.json", false},
      {"deep_objects_after_ef_quote.json", false},
      {"empty_lists.json", true},
  };
  std::size_t seen = 0, knownSeen = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const bool read = check(TempDirTest::read(entry.path().string()));
    ++seen;
    if (const auto it = known.find(name); it != known.end()) {
      ++knownSeen;
      EXPECT_EQ(read, it->second);
    }
  }
  EXPECT_EQ(knownSeen, known.size());
  EXPECT_GE(seen, known.size());
}

TEST_F(ManifestCases, FirstByte0xEFBeforeAQuoteAndDeepNesting) {
  // 0xEF, a quote, 100,000 levels and a line end: 200,003 bytes, refused without recursion.
  const std::string text = "\xEF\"" + std::string(100000, '[') + std::string(100000, ']') + "\n";
  ASSERT_EQ(text.size(), 200003u);
  EXPECT_FALSE(check(text));
}

} // namespace
