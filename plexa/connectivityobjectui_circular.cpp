// The per-study dialog's circular plot: one window for the dialog's life, and the options of the
// "Nodes & Edges" group forwarded to its widget.
#include "connectivityobjectui.h"

#include "circularplot.h"
#include "circularplotwidget.h"
#include "qxtspanslider.h"
#include "ui_ConnectivityObjectUI.h"

// Opens one circular plot window for the dialog's life: the first call builds it, and later calls
// only show it again. Each call enables the options group, so reopening undoes the disabling that
// closing the window triggers. The span slider's changes go both to the plot and to this dialog's
// two range labels. Each option setter below forwards to the plot's widget and does nothing before
// the plot exists.
void ConnectivityObjectUI::plotCircular(bool) {
  ui->groupbox_CircularPlot->setEnabled(true);
  if (circularPlot) {
    circularPlot->show();
    return;
  }
  circularPlot = new CircularPlot(this);
  // Closing hides the window rather than deleting it, so circularPlot stays valid and the early
  // return above can show it again.
  circularPlot->setAttribute(Qt::WA_DeleteOnClose, false);
  connect(circularPlot, SIGNAL(closingWindow()), this, SLOT(circularPlot_disableOptions()));
  // Both connections are made once, here, so each span change reaches the plot and the labels
  // exactly once.
  connect(ui->widget_CircPlot_Spanner, SIGNAL(spanChanged(int, int)), circularPlot,
          SLOT(displayRangeChanged(int, int)));
  connect(ui->widget_CircPlot_Spanner, SIGNAL(spanChanged(int, int)), this,
          SLOT(circularPlot_displayRangeChanged(int, int)));
  circularPlot->setLabels();
  circularPlot->plotFirst();
  circularPlot->show();
}

void ConnectivityObjectUI::circularPlot_disableOptions() { ui->groupbox_CircularPlot->setEnabled(false); }

void ConnectivityObjectUI::circularPlot_displayRangeChanged(int l, int u) {
  // The slider counts in thousandths: a span of 250 to 1500 shows as 0.25 and 1.5.
  ui->lbl_Spanner_Low->setText(QString::number(l / 1000.0, 'g', 6));
  ui->lbl_Spanner_Upper->setText(QString::number(u / 1000.0, 'g', 6));
}

void ConnectivityObjectUI::circularPlot_toggleLabels(bool state) {
  if (circularPlot)
    circularPlot->circularWidget()->toggleLabels(state);
}

void ConnectivityObjectUI::circularPlot_setNodesSize(int value) {
  if (circularPlot)
    circularPlot->circularWidget()->setNodesSize(value);
}

void ConnectivityObjectUI::circularPlot_toggleUseWeights(bool state) {
  if (circularPlot)
    circularPlot->circularWidget()->setUseWeights(state);
}

void ConnectivityObjectUI::circularPlot_thicknessMultiplierChanged(double value) {
  if (circularPlot)
    circularPlot->circularWidget()->setThicknessMultiplier(value);
}

void ConnectivityObjectUI::circularPlot_setFixedThickness(double value) {
  if (circularPlot)
    circularPlot->circularWidget()->setFixedThickness(static_cast<float>(value));
}

void ConnectivityObjectUI::circularPlot_toggleColorizeEdges(bool state) {
  if (circularPlot)
    circularPlot->circularWidget()->toggleColorizeEdges(state);
}
