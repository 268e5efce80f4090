// The export file dialog: a name typed without a suffix gets the export's suffix, whatever dots
// the folder's path holds, and the overwrite question concerns the completed name.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "circularplot.h"
#include "connectivitymatrixwidget.h"
#include "lineplot.h"
#include "modal_driver.h"
#include "savefiledialog.h"

namespace {

// A line plot of one series, ready to export.
std::unique_ptr<LinePlot> filledLinePlot() {
  auto plot = std::make_unique<LinePlot>("Degree", nullptr);
  plot->prepare();
  std::vector<float> values{1, 2};
  plot->addData(values, "Series 0", Subject::Protocol::Condition::Ordinary);
  plot->plotAll(QStringList(), false);
  return plot;
}

} // namespace

class TestSaveFileDialog : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  QString dotted; // a folder with a dot in its name: "study.v2"

private slots:
  void initTestCase() {
    dotted = tmp.filePath("study.v2");
    QVERIFY(QDir().mkpath(dotted + "/plots"));
  }
  void cleanup() { stop_modal_drivers(); }

  void suffix_follows_the_file_name_only() {
    struct Case {
      const char *path; // %1: the folder "study.v2"
      const char *suffix;
      const char *completed;
    };
    const Case cases[] = {
        {"%1/plot", ".png", "%1/plot.png"},       // a dotted folder
        {"/data/plot", ".png", "/data/plot.png"}, // a plain folder
        {"%1/degree", "csv", "%1/degree.csv"},    // a suffix given without its dot
        {"%1/plot.png", ".png", "%1/plot.png"},   // the name has the suffix
        {"%1/plot.tiff", ".png", "%1/plot.tiff"}, // the name has another suffix
        {"%1/.plot", ".png", "%1/.plot"},         // a name with a leading dot
        {"plot", ".png", "plot.png"},             // a bare name
        {"%1/plots", ".png", "%1/plots"},         // an existing folder
        {"%1/", ".png", "%1/"},                   // a path ending in a slash
        {"", ".png", ""},                         // no path
        {"%1/plot", "", "%1/plot"},               // no suffix to add
    };
    for (const Case &c : cases)
      QCOMPARE(withDefaultSuffix(QString(c.path).arg(dotted), c.suffix), QString(c.completed).arg(dotted));
  }

  void typed_names_get_the_suffix_data() {
    QTest::addColumn<QString>("typed"); // %1: the folder "study.v2"
    QTest::addColumn<bool>("inFolder"); // the dialog shows the folder, the name is typed alone
    QTest::addColumn<QString>("chosen");
    QTest::newRow("whole path") << "%1/plot" << false << "%1/plot.png";
    QTest::newRow("name in the folder") << "plot" << true << "%1/plot.png";
    QTest::newRow("name with its suffix") << "plot.png" << true << "%1/plot.png";
  }
  void typed_names_get_the_suffix() {
    QFETCH(QString, typed);
    QFETCH(bool, inFolder);
    QFETCH(QString, chosen);
    QString caption;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    auto seen = when_open<QFileDialog>([&](QFileDialog *d) {
      caption = d->windowTitle();
      mode = d->acceptMode();
      if (inFolder)
        d->setDirectory(dotted);
      d->findChild<QLineEdit *>("fileNameEdit")->setText(typed.arg(dotted));
      static_cast<QDialog *>(d)->accept();
    });
    QCOMPARE(askSavePath(nullptr, "PNG (*.png)", ".png"), chosen.arg(dotted));
    QVERIFY(*seen);
    QCOMPARE(caption, QString("Save as..."));
    QCOMPARE(mode, QFileDialog::AcceptSave);
  }

  void existing_completed_name_is_replaced_only_when_agreed() {
    const QString existing = dotted + "/kept.png";
    {
      QFile f(existing);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString question;
    auto seen = when_open<QFileDialog>([&](QFileDialog *d) {
      answer_message_box(QMessageBox::No, nullptr, &question);
      d->findChild<QLineEdit *>("fileNameEdit")->setText(dotted + "/kept");
      static_cast<QDialog *>(d)->accept();
      QTimer::singleShot(300, d, [d]() { d->reject(); }); // declined: the dialog stays open
    });
    QCOMPARE(askSavePath(nullptr, "PNG (*.png)", ".png"), QString());
    QVERIFY(*seen);
    QVERIFY2(question.contains("kept.png"), qPrintable(question));
  }

  // Every export of the plots, saved under a name typed without a suffix in the dotted folder.
  void every_export_adds_its_suffix() {
    // The name typed, the file written and the export that writes it.
    const std::vector<std::tuple<QString, QString, std::function<void()>>> exports = {
        {"lines", "lines.png", [] { filledLinePlot()->saveImage(); }},
        {"values", "values.csv", [] { filledLinePlot()->saveCSV(); }},
        {"circle", "circle.png", [] { CircularPlot(nullptr).saveImage(); }},
        {"matrix", "matrix.png",
         [] {
           ConnectivityMatrixWidget widget(nullptr);
           widget.resize(20, 20);
           QMetaObject::invokeMethod(&widget, "saveImage");
         }},
    };
    for (const auto &[name, written, save] : exports) {
      auto seen = accept_file_dialog(dotted + "/" + name);
      save();
      QVERIFY2(*seen, qPrintable(name));
      QVERIFY2(QFile::exists(dotted + "/" + written), qPrintable(QDir(dotted).entryList().join(", ")));
      QVERIFY(!QFile::exists(dotted + "/" + name));
    }
  }
};

QTEST_MAIN(TestSaveFileDialog)
#include "test_savefiledialog.moc"
