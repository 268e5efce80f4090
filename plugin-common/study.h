#pragma once
// The record of one connectivity study: the inputs the user chose, the VOIs and their selection,
// the method and treatment, the version texts, the output files of the runs and the comments. It
// is written to and read from the study manifest "Manifest.json" that links the two plug-ins.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nodara::detail {
struct StagedFile;
}

/// The condition model of a study. Nothing fills it yet and the manifest does not carry it; it
/// travels with its study so that the plots can ask for condition names and types.
class Protocol {
public:
  class Condition {
  public:
    /// 0: an ordinary condition, 1: a trigger.
    enum Type : std::int32_t {};

    std::string name;
    double weight = 0;
    std::vector<double> onsets;
    std::int32_t colour = 0;
  };

  /// Every entry of `conditionTypes`, in ascending key order. O(k log k) for k conditions.
  std::map<int, Condition::Type> orderedTypes();

  std::string name;
  double repetitionTime = 0;
  std::map<int, Condition> conditions;
  std::map<int, int> conditionOrder;
  std::map<int, std::string> conditionNames;
  std::map<int, Condition::Type> conditionTypes;
  bool timeInMilliseconds = false;
};

/// One connectivity study. A plain value: every member is public and copied member-wise; the
/// getters return copies.
class Study {
public:
  Study();

  // Getters: each returns a copy of its member. O(size of the member).
  std::string manifestVersion();
  std::string uniqueId();
  std::string outputDirectory();
  int vmr();
  std::string fileVMR();
  std::string fileVOI();
  std::string fileVTC();
  bool usesProto();
  std::vector<std::string> voisNames();
  std::vector<unsigned> voisSizes();
  std::vector<int> selectedVOIs();
  std::string connectivityMethod();
  std::string treatmentValues();
  std::string date();
  std::string versionLinka();
  std::string versionNodara();
  std::string versionOrvane();
  std::vector<std::string> outputTimeseriesFiles();
  std::vector<std::string> outputConnectivityFiles();
  std::vector<std::string> outputTreatmentValuesFiles();
  std::vector<std::string> outputTreatmentMatrixFiles();
  /// The whole list of final-matrix file names.
  std::vector<std::string> outputFinalFile();
  std::string comments();
  /// Always empty: no single connectivity file is recorded.
  std::string outputConnectivityFile();
  /// Always empty: no single treated-value file is recorded.
  std::string outputTreatmentValuesFile();

  /// The names of the selected VOIs, in selection order (a position selected twice gives its name
  /// twice). O(selected). Throws std::out_of_range for a position outside `voisNames`, its text
  /// naming the position and the number of names ("selected VOI 99 is beyond the 10 VOI names").
  std::vector<std::string> selectedVOIsNames();

  // Setters: assign the member (lists: replace it).
  void setUniqueID(std::string &id);
  void setOutputDirectory(const std::string &directory);
  void setVMR(int vmr);
  void setFileVMR(std::string &path);
  void setFileVOI(std::string &path);
  void setFileVTC(std::string &path);
  void setVOIsNames(std::vector<std::string> &names);
  void setVOIsSizes(std::vector<unsigned> &sizes);
  /// Keeps the positions as given: no sorting, no range check.
  void setSelectedVOIs(std::vector<int> &positions);
  void setConnectivityMethod(const std::string &method);
  void setTreatmentValues(const std::string &treatment);
  /// Sets the date to the current local time as "YYYY-MM-DD hh:mm:ss".
  void setDate();
  void setDate(std::string &date);
  void setComments(std::string &comments);

  // Output file names: the text overloads append one name, the list overloads replace the list.
  void setOutputTimeseriesFile(const std::string &name);
  void setOutputConnectivityFile(const std::string &name);
  void setOutputTreatmentValuesFile(const std::string &name);
  void setOutputTreatmentMatrixFile(const std::string &name);
  void setOutputFinalFile(const std::string &name);
  void setOutputTimeseriesFile(const std::vector<std::string> &names);
  void setOutputConnectivityFile(const std::vector<std::string> &names);
  void setOutputTreatmentValuesFile(const std::vector<std::string> &names);
  void setOutputTreatmentMatrixFile(const std::vector<std::string> &names);
  void setOutputFinalFile(const std::vector<std::string> &names);

  /// Empties everything a run or the commands set, `vmr` becoming -1; keeps the protocol, the
  /// manifest version, `usesProto` and the three version texts. O(size of the record).
  void clearAll();

  /// Writes the record as a JSON manifest to `manifestPath` (created or replaced) with
  /// `versionText` as its "manifest-version". O(size of the record). Texts that are valid UTF-8 are
  /// written as they are; a byte that is not part of a UTF-8 character is written as the escape
  /// \uDC00 plus the byte (0xE9 as \uDCE9), which `fromJSON` gives back as that byte. False when
  /// the file cannot be created or was not written whole up to its close, errno then holding the
  /// system's reason (0 when the text itself could not be made). The file is written
  /// under a temporary name beside it and renamed over `manifestPath` once whole, so a manifest
  /// that fails leaves the earlier one, if any, as it was (a device is written in place). The
  /// record is unchanged.
  bool toJSON(std::string &manifestPath, std::string versionText);

  /// The manifest of `toJSON`, written whole under a temporary name beside `manifestPath` and left
  /// in `staged` for its commit (nodara/detail/whole_file.h), so that a run can give it its name
  /// after its other files. False as for `toJSON`.
  bool stageJSON(const std::string &manifestPath, const std::string &versionText,
                 nodara::detail::StagedFile &staged);

  /// Reads a manifest written by `toJSON`. O(file size). Every key is required. Throws the JSON
  /// reader's error for a missing file, bad JSON (invalid UTF-8 included) or nesting deeper than a
  /// manifest has (refused before the reader recurses into it, counted from where the reader
  /// starts, after what it takes for a byte order mark), its bad-path error for a missing key, and
  /// std::invalid_argument / std::out_of_range for a count or position that is not an int, their
  /// text naming the list, the position and the entry; never returns a partial record. An escape
  /// \uDC80 to \uDCFF that is not the second half of a surrogate pair reads as the byte 0x80 to
  /// 0xFF.
  static Study fromJSON(std::string &manifestPath);

  Protocol m_protocol;
  std::string m_manifestVersion;
  std::string m_uniqueId;
  std::string m_outputDirectory;
  int m_vmr = -1; // set by the plug-in before anything reads it; -1 is "no document"
  std::string m_fileVMR;
  std::string m_fileVOI;
  std::string m_fileVTC;
  bool m_usesProto = false;
  std::vector<std::string> m_voisNames;
  std::vector<unsigned> m_voisSizes;
  std::vector<int> m_selectedVOIs;
  std::string m_connectivityMethod;
  std::string m_treatmentValues;
  std::string m_date;
  std::string m_versionLinka;
  std::string m_versionNodara;
  std::string m_versionOrvane;
  std::vector<std::string> m_outputTimeseriesFiles;
  std::vector<std::string> m_outputConnectivityFiles;
  std::vector<std::string> m_outputTreatmentValuesFiles;
  std::vector<std::string> m_outputTreatmentMatrixFiles;
  std::vector<std::string> m_outputFinalFile;
  std::string m_comments;
};
