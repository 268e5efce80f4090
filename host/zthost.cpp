// The host functions that the plug-ins call, with the host's state behind them.
#include "zthost.h"

#include "hostcall.h"
#include "utf8text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

namespace zthost {
namespace {

// The host's record layouts: sizes and the byte offsets of the fields it fills.
namespace layout {
constexpr std::size_t vmrHeaderSize = 368, vmrPath = 0;
constexpr std::size_t vtcHeaderSize = 848, nrOfVolumes = 4, xStart = 20, xEnd = 24, yStart = 28, yEnd = 32,
                      zStart = 36, zEnd = 40, vtcResolution = 44, dataType = 48;
constexpr std::size_t voiSetHeaderSize = 312, nrOfVOIs = 0, coordinateSystem = 272;
constexpr std::size_t voiHeaderSize = 264, nrOfVoxels = 0, voiName = 4;
} // namespace layout

struct Document {
  int type = 0;
  std::string vmrPath;
  bool headerReadable = true;
  std::optional<Vtc> vtc;
};

struct LoadedVoiSet {
  VoiSet set;
  std::vector<std::vector<std::int32_t>> coordinates; // one flat block of triples per VOI
};

struct State {
  int major = 2, minor = 8, patch = 2;
  std::vector<Document> documents;
  int current = -1;
  std::optional<LoadedVoiSet> vois;
  std::map<std::string, std::string> strings;
  std::map<std::string, int> ints;
  std::deque<std::optional<std::string>> openAnswers, saveAnswers;
  Faults faults;
  std::vector<std::string> logTexts, messageBoxes, calls;
  std::vector<bool> busyCursor;
  std::vector<FileDialogCall> openDialogs, saveDialogs;
  bool echo = false;
};

State &state() {
  static State s;
  return s;
}

Document *currentVMR() {
  State &s = state();
  if (s.current < 0 || s.current >= static_cast<int>(s.documents.size()))
    return nullptr;
  Document &d = s.documents[s.current];
  return d.type == vmrDocumentType ? &d : nullptr;
}

void putInt(char *record, std::size_t offset, std::int32_t value) { std::memcpy(record + offset, &value, 4); }

// How a text that does not fit its buffer is given.
enum class Fit {
  whole,          // not at all: the text is refused
  cutAtCharacter, // cut before the first UTF-8 character that does not fit whole
};

// Writes `text` and its NUL into a buffer with room for `room` bytes of text; a text that does not
// fit is cut or refused as `fit` says. False when it was refused (the buffer is left as it was).
bool copyText(char *buffer, std::size_t room, const std::string &text, Fit fit) {
  if (text.size() > room && fit == Fit::whole)
    return false;
  const std::size_t length = utf8text::prefixLength(text, room);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return true;
}

// Writes `text` at `offset` so that it and its NUL fit the record, as `fit` says; with the fault of
// unterminated texts it fills the rest of the record with the text and writes no NUL.
bool putText(char *record, std::size_t offset, std::size_t recordSize, const std::string &text, Fit fit) {
  std::size_t room = recordSize - offset;
  if (state().faults.unterminatedTexts) {
    for (std::size_t i = 0; i < room; ++i)
      record[offset + i] = text.empty() ? 'x' : text[i % text.size()];
    return true;
  }
  return copyText(record + offset, room - 1, text, fit);
}

void record(const char *name) { state().calls.emplace_back(name); }

// Answers a file dialog with the next queued answer; a path that does not fit the plug-in's
// buffer fails the dialog rather than naming another, cut path.
int answerDialog(std::deque<std::optional<std::string>> &answers, std::vector<FileDialogCall> &calls,
                 const char *title, const char *directory, const char *filter, char *path) {
  calls.push_back({title ? title : "", directory ? directory : "", filter ? filter : ""});
  if (answers.empty())
    return 0;
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  if (!answer)
    return 0;
  return copyText(path, pathRoom, *answer, Fit::whole) ? 1 : 0;
}

LoadedVoiSet load(const VoiSet &set) {
  LoadedVoiSet loaded{set, {}};
  for (const Voi &voi : set.vois) {
    std::vector<std::int32_t> block;
    block.reserve(voi.voxels.size() * 3);
    for (const auto &voxel : voi.voxels)
      block.insert(block.end(), voxel.begin(), voxel.end());
    loaded.coordinates.push_back(std::move(block));
  }
  return loaded;
}

} // namespace

void recordCall(const char *name) { record(name); }

void reset() { state() = State(); }

void setVersion(int major, int minor, int patch) {
  state().major = major;
  state().minor = minor;
  state().patch = patch;
}

int addDocument(int type, const std::string &vmrPath, bool headerReadable) {
  State &s = state();
  s.documents.push_back({type, vmrPath, headerReadable, std::nullopt});
  if (s.current < 0)
    s.current = 0;
  return static_cast<int>(s.documents.size()) - 1;
}

void setCurrentDocument(int document) { state().current = document; }
int currentDocument() { return state().current; }

void linkVTC(int document, const Vtc &vtc) { state().documents.at(document).vtc = vtc; }
std::optional<Vtc> linkedVTC(int document) {
  const std::optional<Vtc> &vtc = state().documents.at(document).vtc;
  return vtc ? std::optional<Vtc>(withBlockInVectors(*vtc)) : std::nullopt;
}
void setVOISet(const VoiSet &set) { state().vois = load(set); }

std::size_t parameterRoom(const std::string &key) {
  return key == "Command" ? commandRoom : textParameterRoom;
}

bool setStringParameter(const std::string &key, const std::string &value, TextKind kind) {
  if (kind == TextKind::exact && value.size() > parameterRoom(key))
    return false;
  state().strings[key] = value;
  return true;
}
std::string stringParameter(const std::string &key) {
  auto it = state().strings.find(key);
  return it == state().strings.end() ? std::string() : it->second;
}
bool hasParameter(const std::string &key) { return state().strings.count(key) || state().ints.count(key); }
void setIntParameter(const std::string &key, int value) { state().ints[key] = value; }
int intParameter(const std::string &key) {
  auto it = state().ints.find(key);
  return it == state().ints.end() ? 0 : it->second;
}

void queueOpenFileAnswer(std::optional<std::string> path) { state().openAnswers.push_back(std::move(path)); }
void queueSaveFileAnswer(std::optional<std::string> path) { state().saveAnswers.push_back(std::move(path)); }

Faults &faults() { return state().faults; }
const std::vector<std::string> &logTexts() { return state().logTexts; }
const std::vector<std::string> &messageBoxes() { return state().messageBoxes; }
const std::vector<bool> &busyCursorChanges() { return state().busyCursor; }
bool busyCursorOn() { return !state().busyCursor.empty() && state().busyCursor.back(); }
const std::vector<std::string> &calls() { return state().calls; }
const std::vector<FileDialogCall> &openFileDialogs() { return state().openDialogs; }
const std::vector<FileDialogCall> &saveFileDialogs() { return state().saveDialogs; }
void setEcho(bool on) { state().echo = on; }

} // namespace zthost

using namespace zthost;

extern "C" {

void ztGetVersionOfOrvaneZT(int *major, int *minor, int *patch) {
  hostCall(__func__, [&] {
    *major = state().major;
    *minor = state().minor;
    *patch = state().patch;
  });
}

void ztShowLogPane() {
  hostCall(__func__, [] {});
}

void ztLogText(const char *text) {
  hostCall(__func__, [&] {
    state().logTexts.emplace_back(text);
    if (state().echo) {
      std::fputs(text, stdout);
      if (!*text || text[std::strlen(text) - 1] != '\n')
        std::fputc('\n', stdout);
      std::fflush(stdout);
    }
  });
}

void ztMessageBox(const char *text) {
  hostCall(__func__, [&] {
    state().messageBoxes.emplace_back(text);
    if (state().echo) {
      std::printf("[message] %s\n", text);
      std::fflush(stdout);
    }
  });
}

int ztGetOpenFileName(const char *title, const char *directory, const char *filter, char *path) {
  return hostCall(__func__, 0, [&] {
    return answerDialog(state().openAnswers, state().openDialogs, title, directory, filter, path);
  });
}

int ztGetSaveFileName(const char *title, const char *directory, const char *filter, char *path) {
  return hostCall(__func__, 0, [&] {
    return answerDialog(state().saveAnswers, state().saveDialogs, title, directory, filter, path);
  });
}

void ztShowBusyCursor() {
  hostCall(__func__, [] { state().busyCursor.push_back(true); });
}

void ztStopBusyCursor() {
  hostCall(__func__, [] { state().busyCursor.push_back(false); });
}

int ztGetNumberOfDocsInWorkspace() {
  return hostCall(__func__, 0, [] { return static_cast<int>(state().documents.size()); });
}

int ztGetDocumentType(int document) {
  return hostCall(__func__, 0, [&] {
    if (document < 0 || document >= static_cast<int>(state().documents.size()))
      return 0;
    return state().documents[document].type;
  });
}

const char *ztGetDocumentTypeName(int document) {
  return hostCall(__func__, "", [&] {
    if (document < 0 || document >= static_cast<int>(state().documents.size()))
      return "";
    return state().documents[document].type == vmrDocumentType ? "VMR" : "Document";
  });
}

int ztGetIDOfCurrentDocument() {
  return hostCall(__func__, -1, [] { return state().current; });
}

void ztSetAsCurrentDocument(int document) {
  hostCall(__func__, [&] {
    if (document >= 0 && document < static_cast<int>(state().documents.size()))
      state().current = document;
  });
}

const void *ztGetCurrentVMR(int *dimX, int *dimY, int *dimZ) {
  return hostCall(__func__, static_cast<const void *>(nullptr), [&]() -> const void * {
    *dimX = *dimY = *dimZ = 256;
    return currentVMR();
  });
}

int ztGetMainHeaderOfCurrentVMR(char *header) {
  return hostCall(__func__, 0, [&] {
    Document *vmr = currentVMR();
    if (vmr == nullptr || !vmr->headerReadable)
      return 0;
    std::memset(header, 0, layout::vmrHeaderSize);
    // A path is never cut: a cut one names another file.
    return putText(header, layout::vmrPath, layout::vmrHeaderSize, vmr->vmrPath, Fit::whole) ? 1 : 0;
  });
}

int ztLinkVTCToCurrentVMR(const char *path, int /*mode*/) {
  return hostCall(__func__, 0, [&] {
    Document *vmr = currentVMR();
    if (vmr == nullptr || state().faults.linkFails)
      return 0;
    Vtc vtc;
    if (!readVTCFile(path, vtc))
      return 0;
    vmr->vtc = std::move(vtc);
    return 1;
  });
}

int ztGetHeaderOfVTCOfCurrentVMR(char *header) {
  return hostCall(__func__, 0, [&] {
    Document *vmr = currentVMR();
    if (vmr == nullptr || !vmr->vtc || state().faults.vtcHeaderFails)
      return 0;
    const Vtc &v = *vmr->vtc;
    std::memset(header, 0, layout::vtcHeaderSize);
    putInt(header, layout::nrOfVolumes, v.nrOfVolumes);
    putInt(header, layout::xStart, v.xStart);
    putInt(header, layout::xEnd, v.xEnd);
    putInt(header, layout::yStart, v.yStart);
    putInt(header, layout::yEnd, v.yEnd);
    putInt(header, layout::zStart, v.zStart);
    putInt(header, layout::zEnd, v.zEnd);
    putInt(header, layout::vtcResolution, v.vtcResolution);
    putInt(header, layout::dataType, v.dataType);
    return 1;
  });
}

const short *ztGetVTCIntDataOfCurrentVMR() {
  return hostCall(__func__, static_cast<const short *>(nullptr), []() -> const short * {
    Document *vmr = currentVMR();
    // A block cut short holds zeros where its file went: no time course is read from it.
    if (vmr == nullptr || !vmr->vtc || state().faults.noDataBlock || blockCutShort(*vmr->vtc))
      return nullptr;
    return intBlock(*vmr->vtc);
  });
}

const float *ztGetVTCFloatDataOfCurrentVMR() {
  return hostCall(__func__, static_cast<const float *>(nullptr), []() -> const float * {
    Document *vmr = currentVMR();
    // A block cut short holds zeros where its file went: no time course is read from it.
    if (vmr == nullptr || !vmr->vtc || state().faults.noDataBlock || blockCutShort(*vmr->vtc))
      return nullptr;
    return floatBlock(*vmr->vtc);
  });
}

int ztLoadVOIs(const char *path) {
  return hostCall(__func__, 0, [&] {
    if (state().faults.voiLoadFails)
      return 0;
    VoiSet set;
    if (!readVOIFile(path, set))
      return 0;
    setVOISet(set);
    return 1;
  });
}

int ztGetVOIs(char *header) {
  return hostCall(__func__, 0, [&] {
    if (!state().vois || state().faults.voiSetFails)
      return 0;
    std::memset(header, 0, layout::voiSetHeaderSize);
    putInt(header, layout::nrOfVOIs, static_cast<std::int32_t>(state().vois->set.vois.size()));
    putInt(header, layout::coordinateSystem, state().vois->set.coordinateSystem);
    return 1;
  });
}

const int *ztGetVOI(int voi, char *header) {
  return hostCall(__func__, static_cast<const int *>(nullptr), [&]() -> const int * {
    const auto &loaded = state().vois;
    if (!loaded || voi < 0 || voi >= static_cast<int>(loaded->set.vois.size()) ||
        state().faults.unavailableVOIs.count(voi))
      return nullptr;
    const Voi &v = loaded->set.vois[voi];
    std::memset(header, 0, layout::voiHeaderSize);
    putInt(header, layout::nrOfVoxels, static_cast<std::int32_t>(v.voxels.size()));
    putText(header, layout::voiName, layout::voiHeaderSize, v.name, Fit::cutAtCharacter);
    // An empty VOI is given all the same: its block must be a valid address, never null.
    static const int emptyBlock[3] = {0, 0, 0};
    const auto &block = loaded->coordinates[voi];
    return block.empty() ? emptyBlock : block.data();
  });
}

void ztGetStringParameter(const char *key, char *value) {
  hostCall(__func__, [&] {
    value[0] = '\0'; // what the plug-in reads should the host fail below
    // A text longer than the buffer is a free one (the setter refused the others) or one the
    // plug-in set itself: it is cut at a character.
    copyText(value, parameterRoom(key), stringParameter(key), Fit::cutAtCharacter);
  });
}

int ztGetIntParameter(const char *key) {
  return hostCall(__func__, 0, [&] { return intParameter(key); });
}

void ztSetStringParameter(const char *key, const char *value) {
  hostCall(__func__, [&] { state().strings[key] = value; });
}

void ztSetIntParameter(const char *key, int value) {
  hostCall(__func__, [&] { setIntParameter(key, value); });
}

} // extern "C"
