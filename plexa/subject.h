#pragma once
// The older per-subject record on Qt value types. Nothing in the plug-in builds one; its nested
// condition type is what the line plots take.

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <map>
#include <vector>

enum ConnectivityType : std::int32_t { ConnectivityTypeUnset = 0, ConnectivityTypeDefault = 1 };
enum MatrixValues : std::int32_t { MatrixValuesDefault = 0 };

/// Connectivity settings and the VOI selection (0-based positions in the subject's VOI names).
struct ConnectivityConfiguration {
  std::int32_t first = 1;
  std::int32_t second = -1;
  QVector<int> selectedIndices;
};

class Subject {
public:
  EIGEN_MAKE_ALIGNED_OPERATOR_NEW

  struct Protocol {
    struct Condition {
      enum Type : std::int32_t { Ordinary = 0, Trigger = 1 };
      QString name;
      std::int64_t onset = 0;
      std::vector<std::int64_t> intervals;
      std::int32_t colour = 0;
    };
    QString name;
    std::int64_t resolution = 0;
    std::map<int, Condition> conditions;
    std::map<int, int> order;
    QMap<int, QString> conditionNames;
    QMap<int, Condition::Type> conditionTypes;
  };

  Subject();
  ~Subject();

  /// The one process-wide subject, created on the first call and never deleted.
  static Subject *AllSubjects();

  QString name() const;
  void setName(QString &value);
  int vmrDocumentID() const;
  void setVMRDocumentID(int value);
  QString vtc() const;
  void setVTC(QString &value);
  QString voi() const;
  void setVOI(QString &value);
  QString prt() const;
  /// Also marks the subject as having a protocol file, even for an empty name.
  void setPRT(QString &value);
  bool hasProtoFile();
  bool hasLinkedProtoFile();
  /// Links nothing; false.
  bool checkAndLinkProto();
  QString linkedProtoFiles();
  /// Links nothing: clears the loaded flag and returns false.
  bool linkFiles();
  int numberOfVois(bool all);

  void setVOIsNames(QStringList &names);
  /// All VOI names, or (all false with a selection) the selected ones in selection order;
  /// selected positions outside the names are skipped. O(n).
  QStringList voisNames(bool all);
  /// True when name, VTC and VOI are all set.
  bool valid();
  /// Five aligned lines: name, VTC, VOI, loaded flag, number of time-series matrices.
  QString toString();

  std::vector<Eigen::MatrixXf> ts();
  /// The time-series matrix at `index`, or an empty matrix outside the list.
  Eigen::MatrixXf ts(int index);
  /// One row per listed VOI: its per-volume mean over voxels. Indices outside the list, matrices
  /// without rows or with another column count than the first give a row of zeros. O(sum of sizes).
  Eigen::MatrixXf avg_vois(std::vector<int> indices);

  Protocol protocol() const;
  bool useProto() const;
  void setUseProto(bool value);
  bool hasComputedConnectivity();
  void setHasComputedConnectivity(bool value);
  bool isMuttable();
  void setMuttable(bool value);
  ConnectivityConfiguration connectivityConfiguration();
  void setConnectivityConfiguration(ConnectivityConfiguration &value);
  ConnectivityType connectivityType();
  void setConnectivityType(ConnectivityType value);
  MatrixValues matrixValues();
  void setMatrixValues(MatrixValues value);
  bool computeMst();
  void setComputeMst(bool value);

private:
  std::int64_t reserved = 0;
  ConnectivityConfiguration connectivityConfiguration_;
  ConnectivityType connectivityType_ = ConnectivityTypeDefault;
  MatrixValues matrixValues_ = MatrixValuesDefault;
  std::vector<Eigen::MatrixXf> timeSeries;
  bool computeMst_ = true;
  int vmrDocumentID_ = -1;
  QString name_;
  QString vtc_;
  QString voi_;
  QString prt_;
  bool hasProtoFile_ = false;
  bool hasLinkedProtoFile_ = false;
  QStringList voisNames_;
  QVector<std::int32_t> voisSizes;
  bool loaded = false;
  bool muttable = true;
  bool hasComputedConnectivity_ = false;
  Protocol protocol_;
  bool useProto_ = false;
  bool instance = true;

  friend class SubjectTestAccess;
};
