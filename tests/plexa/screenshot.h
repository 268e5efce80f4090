#pragma once
// Test helper: pictures of widgets for a person to look at, kept out of the test's verdict.

#include <QDir>
#include <QString>
#include <QWidget>
#include <QtGlobal>

/// Saves a picture of `w` as `name` in NODARA_SCREENSHOTS; does nothing when that is unset.
inline void save_screenshot(QWidget *w, const QString &name) {
  const QString dir = qEnvironmentVariable("NODARA_SCREENSHOTS");
  if (dir.isEmpty())
    return;
  QDir().mkpath(dir);
  w->grab().save(dir + "/" + name);
}
