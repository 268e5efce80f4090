/*
 * Holds a study record and its work folder, moved in once and returned as copies.
 */
#include "loadedstudy.h"

#include <utility>

LoadedStudy::LoadedStudy(Study study, std::string workDirectory)
    : study_(std::move(study)), workDirectory_(std::move(workDirectory)) {}

Study LoadedStudy::study() const { return study_; }

std::string LoadedStudy::workDirectory() const { return workDirectory_; }
