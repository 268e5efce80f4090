// The configuration commands that the host script sends before a run.
#include "hostparameters.h"
#include "ovplugin.h"
#include "ztaccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Documents of any other type are skipped by fetchOpenVMRs.
constexpr int vmrDocumentType = 3;
// Size of the buffer that the host's file dialogs write a path into, NUL included.
constexpr std::size_t pathSize = 512;

// A path buffer for the host's file dialogs; the last byte stays NUL whatever the host writes.
struct PathBuffer {
  char text[pathSize] = {};
  std::string value() {
    // A path the host wrote without a NUL is cut at 511 bytes instead of being read past the
    // buffer.
    text[pathSize - 1] = '\0';
    return text;
  }
};

// atoi's reading of a piece (leading blanks, sign, leading digits, 0 without digits), with values
// beyond int clamped instead of atoi's undefined overflow.
int toIndex(const std::string &piece) {
  // Example: " 12abc" gives 12, "abc" gives 0, and a number beyond the range of long gives
  // LONG_MAX, which the clamp turns into INT_MAX.
  long value = std::strtol(piece.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

} // namespace

// Example: "/data/s1.vmr" gives "s1.vmr", while "s1.vmr" with no separator gives "", not the whole
// path.
std::string getFileName(std::string path, bool /*flag*/, char separator) {
  std::size_t last = path.rfind(separator);
  return last == std::string::npos ? std::string() : path.substr(last + 1);
}

bool ovplugin::commandInitPlugin() {
  study.setDate();
  study.setConnectivityMethod("correlation");
  study.setTreatmentValues("absolute");
  std::string ids, names;
  // Each entry adds a leading comma: VMRs 4 and 7 give ",4,7" or ",7,4", since the map's order is
  // unspecified, and the names follow the same order as the IDs.
  for (const auto &entry : fetchOpenVMRs()) {
    ids += "," + std::to_string(entry.first);
    names += "," + entry.second;
  }
  ztSetIntParameter("VMR_CURRENTLY_SELECTED", study.vmr());
  ztSetStringParameter("VMR_IDS", ids.c_str());
  ztSetStringParameter("VMR_NAMES", names.c_str());
  // Listing the documents made each VMR current in turn.
  ztSetAsCurrentDocument(study.vmr());
  return true;
}

std::unordered_map<int, std::string> ovplugin::fetchOpenVMRs() {
  std::unordered_map<int, std::string> vmrs;
  const int documents = ztGetNumberOfDocsInWorkspace();
  for (int i = 0; i < documents; ++i) {
    const int type = ztGetDocumentType(i);
    ztGetDocumentTypeName(i);
    if (type != vmrDocumentType)
      continue;
    // The ID and main header are read from the current document, so each VMR is made current
    // first.
    ztSetAsCurrentDocument(i);
    const int id = ztGetIDOfCurrentDocument();
    VMRHeader header;
    // A VMR whose header the host refuses is left out, though it stays current if it is the last
    // one listed.
    if (!ztGetMainHeaderOfCurrentVMR(header.buffer()))
      continue;
    // A later document with the same ID overwrites the earlier entry.
    vmrs[id] = getFileName(header.path(), true, '/');
  }
  return vmrs;
}

bool ovplugin::commandSetVMR() {
  const int index = ztGetIntParameter("SET_VMR_TO");
  // recordCurrentVMR reads the current document's header, so it must come after this switch.
  ztSetAsCurrentDocument(index);
  recordCurrentVMR(index);
  return true;
}

bool ovplugin::commandOpenVTC() {
  PathBuffer path;
  if (!ztGetOpenFileName("Select a VTC file.", ".", "*.vtc", path.text))
    return false;
  std::string file = path.value();
  // Taken before the host reads the file, so that a change while it links it counts too.
  const std::optional<FileIdentity> identity = fileIdentity(file);
  if (!ztLinkVTCToCurrentVMR(file.c_str(), 1)) {
    ztLogText("Plugin> Failed to load the VTC file. Please retry.");
    return false;
  }
  // The host holds this file from here on, whatever becomes of the header below.
  linkedVTCPath = file;
  linkedVTCIdentity = identity;
  // If this fails, linkedVTCPath and its identity stay set, but the study and requirements keep no
  // VTC.
  if (!ztGetHeaderOfVTCOfCurrentVMR(vtcHeader.buffer())) {
    ztLogText("Plugin> Trouble with VTC file. Please retry.");
    return false;
  }
  study.setFileVTC(file);
  requirements.setVTCLinked(true);
  ztSetStringParameter("VTC_FILE", file.c_str());
  return true;
}

bool ovplugin::commandOpenVOI() {
  PathBuffer path;
  if (!ztGetOpenFileName("Select a VOI file.", ".", "*.voi", path.text))
    return false;
  std::string file = path.value();
  if (!ztLoadVOIs(file.c_str())) {
    ztLogText("Plugin> Failed to load the VOI file. Please retry.");
    return false;
  }
  // describeVOIs takes its count from voiSetHeader, so this must succeed before it runs.
  if (!ztGetVOIs(voiSetHeader.buffer())) {
    ztLogText("Plugin>  Trouble with VOI file. Please retry.");
    return false;
  }
  const std::pair<std::string, std::string> lists = describeVOIs();
  ztSetStringParameter("VOIS_NAMES", lists.first.c_str());
  ztSetStringParameter("VOIS_SIZES", lists.second.c_str());
  study.setFileVOI(file);
  requirements.setVOILinked(true);
  ztSetStringParameter("VOI_FILE", file.c_str());
  return true;
}

std::pair<std::string, std::string> ovplugin::describeVOIs() {
  const int count = voiSetHeader.nrOfVOIs();
  std::string log = "\nDescription of VOIs\n===================\nFound " + std::to_string(count) + " VOIs\n";
  std::string namesText, sizesText;
  std::vector<std::string> names;
  std::vector<unsigned> sizes;
  for (int i = 0; i < count; ++i) {
    VOIHeader header;
    // A VOI the host does not give is skipped, so a position in the lists can differ from that
    // VOI's index in the host's set.
    if (ztGetVOI(i, header.buffer()) == nullptr)
      continue;
    const int voxels = header.nrOfVoxels();
    const std::string name = header.name();
    // Example: an empty "V1" appears as "V1 (empty)," in the script's list but as plain "V1" in
    // the study's names.
    if (voxels != 0) {
      log += "\u2514 " + name + " has " + std::to_string(voxels) + " voxels.\n";
      namesText += name + ",";
    } else {
      log += "\u2514 " + name + " is empty.\n";
      namesText += name + " (empty),";
    }
    // Both lists end in a comma, such as "V1,V2 (empty)," and "27,0,".
    sizesText += std::to_string(voxels) + ",";
    names.push_back(name);
    sizes.push_back(static_cast<unsigned>(voxels));
  }
  study.setVOIsNames(names);
  study.setVOIsSizes(sizes);
  log += "\n";
  ztLogText(log.c_str());
  return {namesText, sizesText};
}

void ovplugin::describeVTC() {}

bool ovplugin::commandSetOutputDirectory() {
  PathBuffer path;
  if (!ztGetSaveFileName("Type the directory name where write the results; the directory will be created.",
                         "", "", path.text))
    return false;
  std::string directory = path.value();
  // Fails, with nothing logged, when the directory exists or its parent is missing; only one level
  // is created.
  if (mkdir(directory.c_str(), 0777) != 0)
    return false;
  ztLogText("Plugin> Output directory created.");
  ztSetStringParameter("OUTPUT_DIR", directory.c_str());
  study.setOutputDirectory(directory);
  requirements.setOutputDirectoryDefined(true);
  return true;
}

bool ovplugin::commandSetSelectedVOIs() {
  const std::string text = hostparameters::text("SELECTED_VOIS");
  std::vector<int> selection;
  std::size_t begin = 0;
  // Example: "3, 1,,x," gives 3, 1 and 0, sorted to 0,1,3. Empty pieces are skipped, and
  // duplicates are kept. An empty text gives no selection and false.
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos)
      end = text.size();
    if (end > begin)
      selection.push_back(toIndex(text.substr(begin, end - begin)));
    begin = end + 1;
  }
  std::sort(selection.begin(), selection.end());
  study.setSelectedVOIs(selection);
  requirements.setVOIsSelected(!selection.empty());
  return !selection.empty();
}
