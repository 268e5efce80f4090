// The configuration checklist that decides whether a run may start. Header-defined, so that the
// host's tests can read the checklist of a loaded plug-in object.
#pragma once

#include <string>

/// Six flags, one per configuration step, all false after construction.
class RunRequirements {
public:
  RunRequirements() = default;

  void setUniqueId(bool value) { uniqueIdSet = value; }
  void setVMRSelected(bool value) { vmrSelected = value; }
  void setVTCLinked(bool value) { vtcLinked = value; }
  void setVOILinked(bool value) { voiLinked = value; }
  void setVOIsSelected(bool value) { voisSelected = value; }
  void setOutputDirectoryDefined(bool value) { outputDirectoryDefined = value; }

  /// Sets all six flags to false.
  void reset() { *this = RunRequirements(); }
  /// True when all six flags are true.
  bool isValid() const {
    return uniqueIdSet && vmrSelected && vtcLinked && voiLinked && voisSelected && outputDirectoryDefined;
  }
  /// Six lines "<label>Yes|No\n", labels aligned on their colons, then one more "\n".
  std::string toString() const {
    auto line = [](const char *label, bool flag) {
      return std::string(label) + (flag ? "Yes" : "No") + "\n";
    };
    return line(" Unique ID set: ", uniqueIdSet) + line(" VMR selected : ", vmrSelected) +
           line(" VTC linked   : ", vtcLinked) + line(" VOI linked   : ", voiLinked) +
           line(" VOIs selected: ", voisSelected) + line(" Ouput dir set: ", outputDirectoryDefined) + "\n";
  }

private:
  bool uniqueIdSet = false;
  bool vmrSelected = false;
  bool vtcLinked = false;
  bool voiLinked = false;
  bool voisSelected = false;
  bool outputDirectoryDefined = false;
};
