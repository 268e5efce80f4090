#include "study.h"

#include <nodara/detail/whole_file.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace pt = boost::property_tree;

std::map<int, Protocol::Condition::Type> Protocol::orderedTypes() {
  return std::map<int, Condition::Type>(conditionTypes.begin(), conditionTypes.end());
}

Study::Study() = default;

std::string Study::manifestVersion() { return m_manifestVersion; }
std::string Study::uniqueId() { return m_uniqueId; }
std::string Study::outputDirectory() { return m_outputDirectory; }
int Study::vmr() { return m_vmr; }
std::string Study::fileVMR() { return m_fileVMR; }
std::string Study::fileVOI() { return m_fileVOI; }
std::string Study::fileVTC() { return m_fileVTC; }
bool Study::usesProto() { return m_usesProto; }
std::vector<std::string> Study::voisNames() { return m_voisNames; }
std::vector<unsigned> Study::voisSizes() { return m_voisSizes; }
std::vector<int> Study::selectedVOIs() { return m_selectedVOIs; }
std::string Study::connectivityMethod() { return m_connectivityMethod; }
std::string Study::treatmentValues() { return m_treatmentValues; }
std::string Study::date() { return m_date; }
std::string Study::versionLinka() { return m_versionLinka; }
std::string Study::versionNodara() { return m_versionNodara; }
std::string Study::versionOrvane() { return m_versionOrvane; }
std::vector<std::string> Study::outputTimeseriesFiles() { return m_outputTimeseriesFiles; }
std::vector<std::string> Study::outputConnectivityFiles() { return m_outputConnectivityFiles; }
std::vector<std::string> Study::outputTreatmentValuesFiles() { return m_outputTreatmentValuesFiles; }
std::vector<std::string> Study::outputTreatmentMatrixFiles() { return m_outputTreatmentMatrixFiles; }
std::vector<std::string> Study::outputFinalFile() { return m_outputFinalFile; }
std::string Study::comments() { return m_comments; }
std::string Study::outputConnectivityFile() { return std::string(); }
std::string Study::outputTreatmentValuesFile() { return std::string(); }

std::vector<std::string> Study::selectedVOIsNames() {
  std::vector<std::string> names;
  for (int position : m_selectedVOIs) {
    if (position < 0 || static_cast<std::size_t>(position) >= m_voisNames.size()) {
      const std::size_t count = m_voisNames.size();
      throw std::out_of_range("selected VOI " + std::to_string(position) + " is " +
                              (position < 0 ? "negative, not one of" : "beyond") + " the " +
                              std::to_string(count) + (count == 1 ? " VOI name" : " VOI names"));
    }
    names.push_back(m_voisNames[static_cast<std::size_t>(position)]);
  }
  return names;
}

void Study::setUniqueID(std::string &id) { m_uniqueId = id; }
void Study::setOutputDirectory(const std::string &directory) { m_outputDirectory = directory; }
void Study::setVMR(int vmr) { m_vmr = vmr; }
void Study::setFileVMR(std::string &path) { m_fileVMR = path; }
void Study::setFileVOI(std::string &path) { m_fileVOI = path; }
void Study::setFileVTC(std::string &path) { m_fileVTC = path; }
void Study::setVOIsNames(std::vector<std::string> &names) { m_voisNames = names; }
void Study::setVOIsSizes(std::vector<unsigned> &sizes) { m_voisSizes = sizes; }
void Study::setSelectedVOIs(std::vector<int> &positions) { m_selectedVOIs = positions; }
void Study::setConnectivityMethod(const std::string &method) { m_connectivityMethod = method; }
void Study::setTreatmentValues(const std::string &treatment) { m_treatmentValues = treatment; }
void Study::setDate(std::string &date) { m_date = date; }
void Study::setComments(std::string &comments) { m_comments = comments; }

void Study::setDate() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  std::ostringstream text;
  text << std::put_time(&local, "%Y-%m-%d %T");
  m_date = text.str();
}

void Study::setOutputTimeseriesFile(const std::string &name) { m_outputTimeseriesFiles.push_back(name); }
void Study::setOutputConnectivityFile(const std::string &name) { m_outputConnectivityFiles.push_back(name); }
void Study::setOutputTreatmentValuesFile(const std::string &name) {
  m_outputTreatmentValuesFiles.push_back(name);
}
void Study::setOutputTreatmentMatrixFile(const std::string &name) {
  m_outputTreatmentMatrixFiles.push_back(name);
}
void Study::setOutputFinalFile(const std::string &name) { m_outputFinalFile.push_back(name); }
void Study::setOutputTimeseriesFile(const std::vector<std::string> &names) {
  m_outputTimeseriesFiles = names;
}
void Study::setOutputConnectivityFile(const std::vector<std::string> &names) {
  m_outputConnectivityFiles = names;
}
void Study::setOutputTreatmentValuesFile(const std::vector<std::string> &names) {
  m_outputTreatmentValuesFiles = names;
}
void Study::setOutputTreatmentMatrixFile(const std::vector<std::string> &names) {
  m_outputTreatmentMatrixFiles = names;
}
void Study::setOutputFinalFile(const std::vector<std::string> &names) { m_outputFinalFile = names; }

void Study::clearAll() {
  m_vmr = -1;
  m_uniqueId.clear();
  m_fileVMR.clear();
  m_fileVTC.clear();
  m_fileVOI.clear();
  m_voisNames.clear();
  m_voisSizes.clear();
  m_selectedVOIs.clear();
  m_connectivityMethod.clear();
  m_treatmentValues.clear();
  m_date.clear();
  m_outputDirectory.clear();
  m_outputTimeseriesFiles.clear();
  m_outputConnectivityFiles.clear();
  m_outputTreatmentValuesFiles.clear();
  m_outputTreatmentMatrixFiles.clear();
  m_outputFinalFile.clear();
  m_comments.clear();
}

namespace {

// A manifest nests three levels deep: the root object, a group, a list in it.
constexpr int kManifestDepth = 3;

// Where the JSON reader starts parsing: it takes a first byte 0xEF for a UTF-8 byte order mark and
// skips three bytes, whatever they are (all of a shorter text). Every scan below starts there too,
// so that it sees exactly the bytes the reader parses.
std::size_t reader_start(const std::string &text) {
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF)
    return std::min<std::size_t>(3, text.size());
  return 0;
}

// The line of the first "[" or "{" at or after `start` that opens a level deeper than `limit`, 0
// when none does. Brackets inside strings do not count (a backslash escapes the character after
// it); a stray closing bracket never lowers the count below 0, so the count is never less than the
// depth the JSON reader reaches before it stops at that bracket. O(text size), no recursion.
std::size_t line_beyond_depth(const std::string &text, std::size_t start, int limit) {
  int depth = 0;
  std::size_t line = 1;
  bool inString = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n')
      ++line;
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return line;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return 0;
}

// Texts of a record are bytes, often UTF-8 but not always (a path in a one-byte code page). The
// manifest stays UTF-8 all the same: a byte that is not part of a well-formed UTF-8 character is
// written as the escape of an unpaired low surrogate, U+DC00 plus the byte (0xE9 becomes \uDCE9),
// the usual way of carrying such bytes through Unicode text. No character maps to those code
// points, so the reader can give each one back as its byte, and every other text reads as before.

const char kHexDigits[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 character at `at` (shortest form, no surrogate, at most
// U+10FFFF), 0 when the bytes there are none.
std::size_t utf8_character_length(const std::string &text, std::size_t at) {
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto within = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
  const unsigned lead = byte(at);
  if (lead < 0x80)
    return 1;
  unsigned secondLow = 0x80, secondHigh = 0xBF;
  std::size_t length = 0;
  if (within(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (within(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0)
      secondLow = 0xA0; // shorter forms
    else if (lead == 0xED)
      secondHigh = 0x9F; // surrogates
  } else if (within(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0)
      secondLow = 0x90;
    else if (lead == 0xF4)
      secondHigh = 0x8F; // beyond U+10FFFF
  } else {
    return 0;
  }
  if (!within(byte(at + 1), secondLow, secondHigh))
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!within(byte(at + i), 0x80, 0xBF))
      return 0;
  return length;
}

// `json` with every byte that is not part of a well-formed UTF-8 character replaced by its
// \uDCxx escape. Everything but string contents is ASCII, so only strings change. O(size).
std::string escape_stray_bytes(const std::string &json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const std::size_t length = utf8_character_length(json, i);
    if (length > 0) {
      out.append(json, i, length);
      i += length;
    } else {
      const auto b = static_cast<unsigned char>(json[i++]);
      out += "\\uDC";
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 0xF];
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The value of the \u escape at `at` (the backslash), -1 when there is none.
long unicode_escape(const std::string &text, std::size_t at) {
  if (at + 6 > text.size() || text[at + 1] != 'u')
    return -1;
  long value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0)
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The JSON reader refuses an unpaired low surrogate and can only give characters back as UTF-8.
// So before it reads, each \uDC80 to \uDCFF escape that does not follow a high surrogate becomes
// \u0000 and the byte's two hex digits, and each \u0000 becomes \u0000 and "00": in what the reader
// then gives back, every NUL stands before the two digits of the byte it means (restore_bytes).
// Only the contents of strings change, from `start` on; line ends stay where they were.
std::string mark_stray_byte_escapes(const std::string &text, std::size_t start) {
  std::string out(text, 0, start);
  out.reserve(text.size() + 16);
  bool inString = false, afterHighSurrogate = false;
  for (std::size_t i = start; i < text.size();) {
    const char c = text[i];
    if (!inString || c != '\\') {
      if (c == '"')
        inString = !inString;
      afterHighSurrogate = false;
      out += c;
      ++i;
      continue;
    }
    const long value = unicode_escape(text, i);
    if (value < 0) { // another escape: two characters, so that an escaped quote stays in the string
      out.append(text, i, 2);
      i += 2;
      afterHighSurrogate = false;
      continue;
    }
    if (value == 0 || (value >= 0xDC80 && value <= 0xDCFF && !afterHighSurrogate)) {
      out += "\\u0000";
      out += kHexDigits[(value >> 4) & 0xF];
      out += kHexDigits[value & 0xF];
      afterHighSurrogate = false;
    } else {
      out.append(text, i, 6);
      afterHighSurrogate = value >= 0xD800 && value <= 0xDBFF;
    }
    i += 6;
  }
  return out;
}

// A text as the reader gave it after mark_stray_byte_escapes, with each NUL and the two hex digits
// after it turned back into the byte they stand for. O(size).
std::string restore_bytes(const std::string &text) {
  std::size_t nul = text.find('\0');
  if (nul == std::string::npos)
    return text;
  std::string out(text, 0, nul);
  for (std::size_t i = nul; i < text.size(); ++i) {
    if (text[i] == '\0' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A list is an array node whose children have empty keys; an empty list stays a plain empty
// string, which the writer prints as "".
template <typename Items> pt::ptree list_node(const Items &items) {
  pt::ptree node;
  for (const auto &item : items) {
    pt::ptree child;
    if constexpr (std::is_same_v<typename Items::value_type, std::string>)
      child.put_value(item);
    else
      child.put_value(std::to_string(item));
    node.push_back(std::make_pair(std::string(), child));
  }
  return node;
}

std::string scalar(const pt::ptree &root, const char *key) {
  return restore_bytes(root.get_child(key).data());
}

std::vector<std::string> texts(const pt::ptree &root, const char *key) {
  std::vector<std::string> result;
  for (const auto &child : root.get_child(key))
    result.push_back(restore_bytes(child.second.data()));
  return result;
}

// The entries of a number list. An entry that std::stoi refuses raises its exception type with a
// text naming the list's own key, the position and the entry, such as
// `selected_vois[0] is "zero", not a whole number`.
std::vector<int> numbers(const pt::ptree &root, const char *key) {
  const std::string dotted(key);
  const std::string list = dotted.substr(dotted.find_last_of('.') + 1); // npos + 1 is 0
  std::vector<int> result;
  for (const std::string &text : texts(root, key)) {
    const std::string entry = list + "[" + std::to_string(result.size()) + "] is \"" + text + "\", ";
    try {
      result.push_back(std::stoi(text));
    } catch (const std::invalid_argument &) {
      throw std::invalid_argument(entry + "not a whole number");
    } catch (const std::out_of_range &) {
      throw std::out_of_range(entry + "beyond the whole numbers from " + std::to_string(INT_MIN) + " to " +
                              std::to_string(INT_MAX));
    }
  }
  return result;
}

} // namespace

bool Study::toJSON(std::string &manifestPath, std::string versionText) {
  nodara::detail::StagedFile staged;
  return stageJSON(manifestPath, versionText, staged) && nodara::detail::commit(staged);
}

bool Study::stageJSON(const std::string &manifestPath, const std::string &versionText,
                      nodara::detail::StagedFile &staged) {
  pt::ptree root;
  // put_value of a std::string stores the text as it is; the dotted keys create the groups in
  // the order of first use.
  root.put("manifest-version", versionText);
  root.put("unique_id", m_uniqueId);
  root.put("date", m_date);
  root.put("versions.Linka", m_versionLinka);
  root.put("versions.nodara", m_versionNodara);
  root.put("versions.Orvane", m_versionOrvane);
  root.put("study_data.VMR", m_fileVMR);
  root.put("study_data.VTC", m_fileVTC);
  root.put("study_data.VOI", m_fileVOI);
  root.add_child("study_data.VOIs_names", list_node(m_voisNames));
  root.add_child("study_data.VOIs_sizes", list_node(m_voisSizes));
  root.put("configuration.method", m_connectivityMethod);
  root.put("configuration.method_settings", std::string());
  root.add_child("configuration.selected_vois", list_node(m_selectedVOIs));
  root.put("configuration.treatment_values", m_treatmentValues);
  root.add_child("result_data.timeseries", list_node(m_outputTimeseriesFiles));
  root.add_child("result_data.connectivity_mtx", list_node(m_outputConnectivityFiles));
  root.add_child("result_data.treatment_values", list_node(m_outputTreatmentValuesFiles));
  root.add_child("result_data.treatment_mtx", list_node(m_outputTreatmentMatrixFiles));
  root.add_child("result_data.final_mtx", list_node(m_outputFinalFile));
  root.put("comments", m_comments);
  std::string bytes;
  try {
    std::ostringstream text;
    text.imbue(std::locale());
    pt::write_json(text, root, true);
    bytes = escape_stray_bytes(text.str());
  } catch (const std::exception &) {
    errno = 0; // no system's reason
    return false;
  }
  return nodara::detail::stage_whole_file(manifestPath, bytes, staged);
}

Study Study::fromJSON(std::string &manifestPath) {
  std::ifstream file(manifestPath, std::ios::binary);
  if (!file)
    throw pt::json_parser_error("cannot open file", manifestPath, 0);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The reader recurses once per level; a deeply nested file would exhaust the stack.
  const std::size_t start = reader_start(text);
  if (const std::size_t line = line_beyond_depth(text, start, kManifestDepth))
    throw pt::json_parser_error("nested deeper than the " + std::to_string(kManifestDepth) +
                                    " levels of a study manifest",
                                manifestPath, line);
  pt::ptree root;
  std::istringstream in(mark_stray_byte_escapes(text, start));
  in.imbue(std::locale());
  try {
    pt::read_json(in, root);
  } catch (const pt::json_parser_error &e) {
    throw pt::json_parser_error(e.message(), manifestPath, e.line());
  }
  Study study;
  study.m_manifestVersion = scalar(root, "manifest-version");
  study.m_uniqueId = scalar(root, "unique_id");
  study.m_date = scalar(root, "date");
  study.m_versionLinka = scalar(root, "versions.Linka");
  study.m_versionNodara = scalar(root, "versions.nodara");
  study.m_versionOrvane = scalar(root, "versions.Orvane");
  study.m_fileVMR = scalar(root, "study_data.VMR");
  study.m_fileVTC = scalar(root, "study_data.VTC");
  study.m_fileVOI = scalar(root, "study_data.VOI");
  study.m_voisNames = texts(root, "study_data.VOIs_names");
  for (int size : numbers(root, "study_data.VOIs_sizes"))
    study.m_voisSizes.push_back(static_cast<unsigned>(size));
  study.m_connectivityMethod = scalar(root, "configuration.method");
  study.m_selectedVOIs = numbers(root, "configuration.selected_vois");
  study.m_treatmentValues = scalar(root, "configuration.treatment_values");
  study.m_outputTimeseriesFiles = texts(root, "result_data.timeseries");
  study.m_outputConnectivityFiles = texts(root, "result_data.connectivity_mtx");
  study.m_outputTreatmentValuesFiles = texts(root, "result_data.treatment_values");
  study.m_outputTreatmentMatrixFiles = texts(root, "result_data.treatment_mtx");
  study.m_outputFinalFile = texts(root, "result_data.final_mtx");
  study.m_comments = scalar(root, "comments");
  return study;
}
