#pragma once
// The file dialog of the plots' exports: where a picture or a text export is written.

#include <QString>
#include <QWidget>

/// `path` with `suffix` (given with or without its dot) appended when the file name itself, the
/// part after the last "/", holds no dot: a dot elsewhere in the path ("study.v2/plot") does not
/// count. An existing folder, a path ending in "/" and the empty path stay as they are.
/// O(path length).
QString withDefaultSuffix(const QString &path, const QString &suffix);

/// Asks where an export goes: a modal "Save as..." dialog over `parent` with the one name filter
/// `filter`, any file, in save mode (an existing file is replaced only after the user agrees).
/// A name typed without a suffix gets `suffix` before the dialog checks for an existing file,
/// also in a folder with a dot in its path. The chosen path; empty when the dialog is cancelled.
QString askSavePath(QWidget *parent, const QString &filter, const QString &suffix);
