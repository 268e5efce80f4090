#include "colormap.h"

namespace {

// Straight line through (x0, y0) and (x1, y1), evaluated at v.
float jet_interpolate(float v, float y0, float x0, float y1, float x1) {
  return (v - x0) * (y1 - y0) / (x1 - x0) + y0;
}

// One channel of the jet map: a trapezoid on [-0.75, 0.75]; NaN fails every test and gives 0.
float jet_base(float x) {
  if (x <= -0.75f)
    return 0.0f;
  if (x <= -0.25f)
    return jet_interpolate(x, 0.0f, -0.75f, 1.0f, -0.25f);
  if (x <= 0.25f)
    return 1.0f;
  if (x <= 0.75f)
    return jet_interpolate(x, 1.0f, 0.25f, 0.0f, 0.75f);
  return 0.0f;
}

} // namespace

QColor Colormap::jet(double v) {
  QColor color;
  color.setRgbF(jet_base(float(v - 0.5)), jet_base(float(v)), jet_base(float(v + 0.5)), 1.0);
  return color;
}

QHash<QString, QColor> Colormap::palette(const QStringList &names) {
  QStringList distinct;
  for (const QString &name : names)
    if (!distinct.contains(name))
      distinct.append(name);

  QHash<QString, QColor> table;
  if (distinct.isEmpty())
    return table;
  const double step = 222.4922359499622 / distinct.size();
  for (int k = 0; k < distinct.size(); ++k)
    table.insert(distinct[k], QColor::fromHsv(int(k * step), 127, 242, 255));
  return table;
}
