#pragma once
// Colours shared by the plots: the jet map of a connectivity weight and one colour per name.

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

class Colormap {
public:
  /// Opaque jet colour of a weight on [-1, 1]: dark blue at -1, light green at 0, dark red at 1.
  /// Weights at or beyond +-1.25 and NaN give opaque black. O(1).
  static QColor jet(double v);

  /// One colour per distinct name (case-sensitive), hues spread over [0, 222.49) degrees in
  /// first-appearance order; an empty list gives an empty table. O(n) in the number of names.
  static QHash<QString, QColor> palette(const QStringList &names);
};
