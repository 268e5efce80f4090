#pragma once
// A loaded study: the record read from a manifest and the folder that holds the manifest.

#include "study.h"

#include <string>

class LoadedStudy {
public:
  /// Copies both; `workDirectory` is absolute, without a trailing separator.
  LoadedStudy(Study study, std::string workDirectory);

  /// A copy of the study record.
  Study study() const;
  /// The folder against which the study's bare matrix file names are resolved.
  std::string workDirectory() const;

private:
  Study study_;
  std::string workDirectory_;
};
