/*
 * Brings the plug-in up against the host and sends each script command to its method, keeping the
 * run's state in the study, the requirement flags, the three header records and the linked VTC's
 * path and identity. initPlugin passes startPlugin the names of the host functions the plug-in
 * calls, and gets back the host version and the current document. execute needs a current VMR
 * before any command runs. commandClose wipes all of that state again. linkedVTCUnchanged compares
 * the identity taken when the VTC was linked with a fresh look at the file.
 */
#include "ovplugin.h"

#include "hostparameters.h"
#include "pluginstart.h"
#include "ztaccess.h"

#include <nodara/version.h>

#include <cstring>

bool ovplugin::initPlugin() {
  HostVersion version;
  int document = -1;
  if (!startPlugin("Linkwork",
                   {"ztGetVersionOfOrvaneZT",
                    "ztShowLogPane",
                    "ztLogText",
                    "ztMessageBox",
                    "ztGetOpenFileName",
                    "ztGetSaveFileName",
                    "ztShowBusyCursor",
                    "ztStopBusyCursor",
                    "ztGetNumberOfDocsInWorkspace",
                    "ztGetDocumentType",
                    "ztGetDocumentTypeName",
                    "ztGetIDOfCurrentDocument",
                    "ztSetAsCurrentDocument",
                    "ztGetCurrentVMR",
                    "ztGetMainHeaderOfCurrentVMR",
                    "ztLinkVTCToCurrentVMR",
                    "ztGetHeaderOfVTCOfCurrentVMR",
                    "ztGetVTCIntDataOfCurrentVMR",
                    "ztGetVTCFloatDataOfCurrentVMR",
                    "ztLoadVOIs",
                    "ztGetVOIs",
                    "ztGetVOI",
                    "ztGetStringParameter",
                    "ztGetIntParameter",
                    "ztSetStringParameter",
                    "ztSetIntParameter"},
                   version, document))
    return false;
  // recordCurrentVMR reads the header of whatever document the host has current, not of the index
  // it is given.
  recordCurrentVMR(document);
  study.m_versionLinka = "1.0.0-alpha";
  study.m_versionNodara = nodara::get_full_version();
  study.m_versionOrvane = version.text();
  return true;
}

bool ovplugin::execute() {
  int dimX = 0, dimY = 0, dimZ = 0;
  // The VMR check comes before "Command" is read, so without a current VMR no command runs,
  // "Close" included.
  if (ztGetCurrentVMR(&dimX, &dimY, &dimZ) == nullptr) {
    ztMessageBox("Plugin> This plugin requires a VMR to operate. Make sure that a VMR is open and that its "
                 "window is selected.");
    return false;
  }
  // The command is cut at 111 bytes, so a longer text matches no name and falls through to the
  // final true.
  const std::string command = hostparameters::text("Command", hostparameters::commandSize);
  if (command == "InitPlugin")
    return commandInitPlugin(), true;
  if (command == "SetVMR")
    return commandSetVMR(), true;
  if (command == "OpenVTC")
    return commandOpenVTC();
  if (command == "OpenVOI")
    return commandOpenVOI();
  // "OpenPRT" and any unknown command are accepted without doing anything.
  if (command == "OpenPRT")
    return true;
  if (command == "SelectOutputDirectory")
    return commandSetOutputDirectory();
  if (command == "SetSelectedVOIs")
    return commandSetSelectedVOIs();
  if (command == "SetTreatmentValues")
    return commandSetTreatmentValues(), true;
  if (command == "Start")
    return commandStart();
  if (command == "Close")
    return commandClose(), true;
  return true;
}

void ovplugin::commandSetTreatmentValues() {
  const std::string value = hostparameters::text("TREATMENT_VALUES");
  // Any other text, the empty one included, falls back to "absolute", the value commandInitPlugin
  // also sets.
  if (value == "absolute" || value == "positive" || value == "negative")
    study.setTreatmentValues(value);
  else
    study.setTreatmentValues("absolute");
}

void ovplugin::commandClose() {
  study.clearAll();
  requirements.reset();
  voiTimeSeries.clear();
  // clear alone keeps the vector's capacity; shrink_to_fit asks for that storage to be released as
  // well.
  voiTimeSeries.shrink_to_fit();
  std::memset(vtcHeader.bytes, 0, sizeof vtcHeader.bytes);
  std::memset(voiHeader.bytes, 0, sizeof voiHeader.bytes);
  std::memset(voiSetHeader.bytes, 0, sizeof voiSetHeader.bytes);
  linkedVTCPath.clear();
  // With the path cleared and no identity, a later linkedVTCUnchanged call reports the file as
  // needing to be linked again until "OpenVTC" succeeds.
  linkedVTCIdentity.reset();
  ztStopBusyCursor();
  ztLogText("Plugin> Bye bye.");
}

bool ovplugin::linkedVTCUnchanged(VTCLook when) {
  const FileLook now = lookAtFile(linkedVTCPath);
  // Both identities must exist and match, so a missing one on either side counts as a change.
  const bool same = linkedVTCIdentity && now.identity && *now.identity == *linkedVTCIdentity;
  if (same && !now.heldForWriting)
    return true;
  // The line says what to do about it. A file known to differ from the one linked must be linked
  // anew, whether or not a writer still holds it; a writer alone only has to be done with it. With
  // no identity from the linking, a writer held the file then.
  const char *why = nullptr;
  // Example: the identities match but a writer holds the file, which gives the first message. If
  // they differ and a writer holds it, the result is "changed since it was linked" before the run,
  // or "changed during the run" after it.
  if (now.heldForWriting && (same || !linkedVTCIdentity))
    why = " is held open for writing by another program: close it and start again.";
  else if (!linkedVTCIdentity)
    why = " was held open for writing by another program when it was linked: link it again.";
  else if (when == VTCLook::beforeTheRun)
    why = " changed since it was linked: link it again.";
  else
    why = " changed during the run.";
  ztLogText(("Plugin> The VTC file " + linkedVTCPath + why).c_str());
  return false;
}

void ovplugin::recordCurrentVMR(int index) {
  study.setVMR(index);
  VMRHeader header;
  // When the host refuses the header, the index is still recorded, but the file and the VMR
  // requirement keep their earlier values.
  if (ztGetMainHeaderOfCurrentVMR(header.buffer())) {
    std::string path = header.path();
    study.setFileVMR(path);
    requirements.setVMRSelected(true);
  }
}
