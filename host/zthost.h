// Our stand-in for the host application: the state behind the host's C functions, and a control
// API through which tests and programs set that state up, inject faults and read what the
// plug-ins did. The host's C functions themselves are found by name, like the real host's.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zthost {

/// Document type of a VMR.
constexpr int vmrDocumentType = 3;

/// Bytes of text, NUL not counted, that fit the buffers the plug-ins give the host: "Command"
/// (112 bytes), every other text parameter (512), a file dialog's path (512) and the VMR path in
/// its header record (368).
constexpr std::size_t commandRoom = 111, textParameterRoom = 511, pathRoom = 511, vmrPathRoom = 367;

struct MappedBlock;

/// A VTC: the header fields the host writes and one data block (time fastest, then x, y, z).
struct Vtc {
  int nrOfVolumes = 0;
  int xStart = 0, xEnd = 0;
  int yStart = 0, yEnd = 0;
  int zStart = 0, zEnd = 0;
  int vtcResolution = 1;
  /// 1: the block holds int16 values (`intData`); any other value: float32 values (`floatData`).
  int dataType = 2;
  std::vector<short> intData;
  std::vector<float> floatData;
  /// The block of a VTC read from its file: the file's read-only mapping, shared by every copy.
  /// While it is set it is the block, and the vectors stay empty.
  std::shared_ptr<const MappedBlock> fileBlock;
};

/// The int16 (float32) block that the host hands out for `vtc`, wherever it lives; null when the
/// VTC holds no values of that type.
const short *intBlock(const Vtc &vtc);
const float *floatBlock(const Vtc &vtc);
/// `vtc` with its block copied out of its file mapping into `intData` or `floatData`. Linear in
/// the block.
Vtc withBlockInVectors(Vtc vtc);
/// Whether the file of `vtc`'s block was found cut short while the block was read: from the page
/// of that read on, the block reads as zeros. The host then hands out no data block for it.
bool blockCutShort(const Vtc &vtc);

/// One VOI: a name and the coordinate triples of its voxels.
struct Voi {
  std::string name;
  std::vector<std::array<int, 3>> voxels;
};

/// A VOI set as the host loads it.
struct VoiSet {
  int coordinateSystem = 2;
  std::vector<Voi> vois;
};

/// Faults the host can be told to show.
struct Faults {
  bool linkFails = false;         ///< `ztLinkVTCToCurrentVMR` fails
  bool vtcHeaderFails = false;    ///< `ztGetHeaderOfVTCOfCurrentVMR` fails
  bool voiLoadFails = false;      ///< `ztLoadVOIs` fails
  bool voiSetFails = false;       ///< `ztGetVOIs` fails
  std::set<int> unavailableVOIs;  ///< `ztGetVOI` gives null for these indices
  bool noDataBlock = false;       ///< the VTC data functions give null
  bool unterminatedTexts = false; ///< texts in records fill the record to its end without a NUL
};

/// One call of a file dialog, as the plug-in asked for it.
struct FileDialogCall {
  std::string title;
  std::string directory;
  std::string filter;
};

/// Back to a fresh host: version 2.8.2, no documents, no VOI set, no parameters, no queued
/// answers, no faults, empty recorders, no echo.
void reset();

void setVersion(int major, int minor, int patch);

/// Opens a document; a VMR gets `vmrPath`, which its main header gives unless `headerReadable` is
/// false or the path is longer than `vmrPathRoom`. The first document becomes current. Returns
/// the document's index.
int addDocument(int type, const std::string &vmrPath = "", bool headerReadable = true);
void setCurrentDocument(int document);
/// Index of the current document, -1 when there is none.
int currentDocument();

/// Links `vtc` to the VMR document `document`, as a successful `ztLinkVTCToCurrentVMR` would.
void linkVTC(int document, const Vtc &vtc);
/// The VTC linked to `document`, if any.
std::optional<Vtc> linkedVTC(int document);
/// Makes `set` the host's current VOI set, as a successful `ztLoadVOIs` would.
void setVOISet(const VoiSet &set);

/// What a cut would do to a script parameter's text.
enum class TextKind {
  exact, ///< a cut changes its meaning (a selection, a path, a command)
  free,  ///< a free text (a comment, an identifier): a cut shortens it
};

/// Bytes of text, NUL not counted, that fit the buffer the plug-in reads the parameter `key` into.
std::size_t parameterRoom(const std::string &key);

/// Sets a script parameter as the host's script does. An exact text that does not fit
/// `parameterRoom(key)` is refused: false, and the parameter keeps its value. A free text is kept
/// whole and reaches the plug-in cut before the first UTF-8 character that does not fit.
bool setStringParameter(const std::string &key, const std::string &value, TextKind kind = TextKind::exact);
/// The script parameter's text, "" when it was never set.
std::string stringParameter(const std::string &key);
bool hasParameter(const std::string &key);
void setIntParameter(const std::string &key, int value);
/// The script parameter's int, 0 when it was never set.
int intParameter(const std::string &key);

/// Answers for the next open or save file dialog, in order; `std::nullopt` answers with a
/// cancel, and a dialog with no queued answer is cancelled as well. A path longer than `pathRoom`
/// fails its dialog as a cancel does: it is never cut.
void queueOpenFileAnswer(std::optional<std::string> path);
void queueSaveFileAnswer(std::optional<std::string> path);

/// The faults in effect; change them in place.
Faults &faults();

/// Every text given to `ztLogText` / `ztMessageBox`, in order.
const std::vector<std::string> &logTexts();
const std::vector<std::string> &messageBoxes();
/// Every busy-cursor change, true for on, in order; and whether it is on now.
const std::vector<bool> &busyCursorChanges();
bool busyCursorOn();
/// Names of every host function called, in order.
const std::vector<std::string> &calls();
const std::vector<FileDialogCall> &openFileDialogs();
const std::vector<FileDialogCall> &saveFileDialogs();

/// When on, every log text and message box is also printed to standard output, as the host's log
/// pane shows it.
void setEcho(bool on);

/// Our VTC file: the 848-byte header record (little-endian int32 fields at the header offsets,
/// other bytes zero) followed by the data block (int16 when `dataType` is 1, else float32).
/// Reading fails, saying why on standard error, on anything but a regular file whose size is the
/// one its header counts in 64 bits; a resolution below 1, negative volumes or an end before its
/// start count nothing. A header that counts no values gives a VTC with an empty block. The block
/// stays in a read-only mapping of the file, copied nowhere (beyond 64 VTCs mapped at once it is
/// read into memory instead). A file cut short while it is mapped does not end the process: a read
/// past its new end, the first SIGBUS there, finds zeros from that page on (see `blockCutShort`),
/// and the file's status shows the change to whoever compares it; every other SIGBUS goes on to
/// the handler there was before, or ends the process. Constant time besides the mapping; throws
/// nothing.
bool readVTCFile(const std::string &path, Vtc &vtc);
bool writeVTCFile(const std::string &path, const Vtc &vtc);

/// Our VOI file: JSON {"coordinateSystem": 2, "vois": [{"name": "V1", "voxels": [[c0, c1, c2],
/// ...]}, ...]}; other members are ignored. Reading fails, saying what is wrong and where on
/// standard error, on anything but a regular file of that form: a name must be a string, every
/// number a whole number in the range of int, and nothing may nest deeper than the format does.
/// Text that is not JSON is placed by line and column (columns count UTF-8 characters) of its
/// first fault. Memory that runs out while the file is read is said as such ("not enough memory
/// to read it"), never as a fault of the file. Linear in the file size; throws nothing.
bool readVOIFile(const std::string &path, VoiSet &set);
bool writeVOIFile(const std::string &path, const VoiSet &set);

} // namespace zthost
