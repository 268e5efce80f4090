#include "study.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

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

std::string scalar(const pt::ptree &root, const char *key) { return root.get_child(key).data(); }

std::vector<std::string> texts(const pt::ptree &root, const char *key) {
  std::vector<std::string> result;
  for (const auto &child : root.get_child(key))
    result.push_back(child.second.data());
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

// A manifest nests three levels deep: the root object, a group, a list in it.
constexpr int kManifestDepth = 3;

// The line of the first "[" or "{" that opens a level deeper than `limit`, 0 when none does.
// Brackets inside strings do not count (a backslash escapes the character after it); a stray
// closing bracket never lowers the count below 0, so the count is never less than the depth the
// JSON reader reaches before it stops at that bracket. O(text size), no recursion.
std::size_t line_beyond_depth(const std::string &text, int limit) {
  int depth = 0;
  std::size_t line = 1;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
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

} // namespace

bool Study::toJSON(std::string &manifestPath, std::string versionText) {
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
  try {
    pt::write_json(manifestPath, root, std::locale(), true);
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

Study Study::fromJSON(std::string &manifestPath) {
  std::ifstream file(manifestPath, std::ios::binary);
  if (!file)
    throw pt::json_parser_error("cannot open file", manifestPath, 0);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The reader recurses once per level; a deeply nested file would exhaust the stack.
  if (const std::size_t line = line_beyond_depth(text, kManifestDepth))
    throw pt::json_parser_error("nested deeper than the " + std::to_string(kManifestDepth) +
                                    " levels of a study manifest",
                                manifestPath, line);
  pt::ptree root;
  std::istringstream in(text);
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
