// The measure table of the per-study dialog; filled in with the graph-measure table.
#include "connectivityobjectui.h"

void ConnectivityObjectUI::prepareGraphFeatures() {}

void ConnectivityObjectUI::inspectGraphFeature(bool) {}

void ConnectivityObjectUI::computeGraphFeature(bool) {}
