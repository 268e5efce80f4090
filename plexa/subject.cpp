/*
 * Holds one subject's file names, VOI names, protocol and connectivity settings behind plain
 * getters and setters, plus a process-wide instance built on first use. Two methods derive results
 * from stored state: voisNames filters the names through the stored configuration's selection, and
 * avg_vois reduces the listed time-series matrices to one mean row each. The linking operations
 * touch no files and return fixed results, so nothing here ever sets the loaded flag to true.
 */
#include "subject.h"

Subject::Subject() = default;

Subject::~Subject() { reserved = 0; }

Subject *Subject::AllSubjects() {
  static Subject *subject = nullptr;
  if (!subject) {
    subject = new Subject();
    subject->instance = true;
  }
  return subject;
}

QString Subject::name() const { return name_; }
void Subject::setName(QString &value) { name_ = value; }
int Subject::vmrDocumentID() const { return vmrDocumentID_; }
void Subject::setVMRDocumentID(int value) { vmrDocumentID_ = value; }
QString Subject::vtc() const { return vtc_; }
void Subject::setVTC(QString &value) { vtc_ = value; }
QString Subject::voi() const { return voi_; }
void Subject::setVOI(QString &value) { voi_ = value; }
QString Subject::prt() const { return prt_; }

void Subject::setPRT(QString &value) {
  hasProtoFile_ = true;
  prt_ = value;
}

bool Subject::hasProtoFile() { return hasProtoFile_; }
bool Subject::hasLinkedProtoFile() { return hasLinkedProtoFile_; }
bool Subject::checkAndLinkProto() { return false; }
QString Subject::linkedProtoFiles() { return QString(); }

bool Subject::linkFiles() {
  loaded = false;
  return false;
}

int Subject::numberOfVois(bool) { return 0; }

void Subject::setVOIsNames(QStringList &names) { voisNames_ = names; }

QStringList Subject::voisNames(bool all) {
  const QVector<int> &selected = connectivityConfiguration_.selectedIndices;
  // An empty selection counts as no filter, so it gives every name just as all=true does.
  if (all || selected.isEmpty())
    return voisNames_;
  QStringList names;
  // Example: names {A, B, C} with selection {2, 0, 5} give {C, A}, because 5 lies past the end of
  // the names.
  for (int i : selected)
    if (i >= 0 && i < voisNames_.size())
      names.append(voisNames_[i]);
  return names;
}

// Only checks that the three strings are non-empty; no file is looked at.
bool Subject::valid() { return !name_.isEmpty() && !vtc_.isEmpty() && !voi_.isEmpty(); }

QString Subject::toString() {
  // Each line is filled before the next is appended, so a value holding a place marker is
  // filled by the following value, as QString::arg does over the whole text.
  QString text;
  text = (text + "  Name: %1\n").arg(name_);
  text = (text + "   VTC: %1\n").arg(vtc_);
  text = (text + "   VOI: %1\n").arg(voi_);
  text = (text + "Loaded: %1\n").arg(loaded ? "Yes" : "No");
  text = (text + "Num TS: %1\n").arg(int(timeSeries.size()));
  return text;
}

// Returns the list by value, so each call copies every matrix.
std::vector<Eigen::MatrixXf> Subject::ts() { return timeSeries; }

Eigen::MatrixXf Subject::ts(int index) {
  if (index < 0 || index >= int(timeSeries.size()))
    return Eigen::MatrixXf();
  return timeSeries[index];
}

Eigen::MatrixXf Subject::avg_vois(std::vector<int> indices) {
  // The first matrix fixes the column count that each row must match; with no matrices the result
  // still has one row per index but no columns.
  const Eigen::Index columns = timeSeries.empty() ? 0 : timeSeries.front().cols();
  // Zero-filled up front, so every skipped index leaves a row of zeros.
  Eigen::MatrixXf result = Eigen::MatrixXf::Zero(Eigen::Index(indices.size()), columns);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    const int i = indices[k];
    if (i < 0 || i >= int(timeSeries.size()))
      continue;
    const Eigen::MatrixXf &m = timeSeries[i];
    if (m.rows() == 0 || m.cols() != columns)
      continue;
    // colwise().mean() averages each column over the matrix's rows: a matrix with rows (1, 2, 3)
    // and (3, 4, 5) gives (2, 3, 4).
    result.row(Eigen::Index(k)) = m.colwise().mean();
  }
  return result;
}

Subject::Protocol Subject::protocol() const { return protocol_; }
bool Subject::useProto() const { return useProto_; }
void Subject::setUseProto(bool value) { useProto_ = value; }
bool Subject::hasComputedConnectivity() { return hasComputedConnectivity_; }
void Subject::setHasComputedConnectivity(bool value) { hasComputedConnectivity_ = value; }
bool Subject::isMuttable() { return muttable; }
void Subject::setMuttable(bool value) { muttable = value; }
ConnectivityConfiguration Subject::connectivityConfiguration() { return connectivityConfiguration_; }
void Subject::setConnectivityConfiguration(ConnectivityConfiguration &value) {
  connectivityConfiguration_ = value;
}
ConnectivityType Subject::connectivityType() { return connectivityType_; }
void Subject::setConnectivityType(ConnectivityType value) { connectivityType_ = value; }
MatrixValues Subject::matrixValues() { return matrixValues_; }
void Subject::setMatrixValues(MatrixValues value) { matrixValues_ = value; }
bool Subject::computeMst() { return computeMst_; }
void Subject::setComputeMst(bool value) { computeMst_ = value; }
