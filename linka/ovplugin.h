// The connectivity-matrix plug-in object: configured by script commands, it runs a study and
// writes its matrices and manifest.
#pragma once

#include "fileidentity.h"
#include "ovztplugininterface.h"
#include "runrequirements.h"
#include "study.h"
#include "ztrecords.h"

#include <Eigen/Dense>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ovplugin : public OVZTPluginInterface {
public:
  ovplugin() = default;
  ~ovplugin() override = default;

  /// Binds the host and checks host version and current VMR (one message box per failure); on
  /// success logs the start lines and records the VMR and the version texts in the study.
  bool initPlugin() override;
  /// Runs the command named by the script parameter "Command"; needs a current VMR.
  bool execute() override;

  /// "InitPlugin": date, method and treatment, and the open VMRs published to the script. True.
  bool commandInitPlugin();
  /// "SetVMR": makes the script's chosen VMR current and records it. True.
  bool commandSetVMR();
  /// "OpenVTC": links the VTC file that the user picks; true on success.
  bool commandOpenVTC();
  /// "OpenVOI": loads the VOI file that the user picks and publishes its VOIs; true on success.
  bool commandOpenVOI();
  /// "SelectOutputDirectory": creates the directory that the user names; true on success.
  bool commandSetOutputDirectory();
  /// "SetSelectedVOIs": the selection from "SELECTED_VOIS", sorted; true when it is not empty.
  bool commandSetSelectedVOIs();
  /// "Start": the run; false when it is refused.
  bool commandStart();

  /// Logs a description of the loaded VOI set, stores its names and sizes in the study and returns
  /// the names and sizes as the script's lists. One host call per VOI.
  std::pair<std::string, std::string> describeVOIs();
  /// Does nothing; kept for the script interface's symmetry with `describeVOIs`.
  void describeVTC();
  /// Document index -> VMR file name of every open VMR whose header the host gives. Leaves the
  /// last listed VMR current. One host call per document, several per VMR.
  std::unordered_map<int, std::string> fetchOpenVMRs();

  Study study;
  RunRequirements requirements;
  std::vector<Eigen::MatrixXf> voiTimeSeries;
  VTCHeader vtcHeader;
  VOIHeader voiHeader;
  VOISetHeader voiSetHeader;

private:
  /// Records document `index` as the study's VMR and, when the host gives the current VMR's
  /// header, its file and the VMR requirement as met.
  void recordCurrentVMR(int index);
  void commandSetTreatmentValues();
  void commandClose();
  /// When the run looks at the linked VTC file: before its first read of the data block, where a
  /// change happened since the linking, or after its last, where it happened during the run.
  enum class VTCLook { beforeTheRun, afterTheRun };
  /// Whether the linked VTC file is still what "OpenVTC" linked and no other program holds it open
  /// for writing; logs which of them it is when not.
  bool linkedVTCUnchanged(VTCLook when);

  /// The VTC file as "OpenVTC" linked it: its path and its identity from just before the host read
  /// it (nothing when it could not be had, which counts as a change: another program held the file
  /// open for writing then).
  std::string linkedVTCPath;
  std::optional<FileIdentity> linkedVTCIdentity;
};

/// The text after the last `separator` in `path` (extension included), or "" when `path` holds
/// none. `flag` changes nothing. Linear in the path's length.
std::string getFileName(std::string path, bool flag, char separator);
