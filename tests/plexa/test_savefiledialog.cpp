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

#include "circularplot.h"
#include "connectivitymatrixwidget.h"
#include "lineplot.h"
#include "modal_driver.h"
#include "savefiledialog.h"

class TestSaveFileDialog : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  QString dotted; // a folder with a dot in its name: "study.v2"

private slots:
  void initTestCase() {
    dotted = tmp.filePath("study.v2");
    QVERIFY(QDir().mkpath(dotted + "/plot.d"));
  }
  void cleanup() { stop_modal_drivers(); }

  void suffix_follows_the_file_name_only_data() {
    QTest::addColumn<QString>("path"); // %1: the folder "study.v2"
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("completed");
    QTest::newRow("dotted folder") << "%1/plot"
                                   << ".png"
                                   << "%1/plot.png";
    QTest::newRow("plain folder") << "/data/plot"
                                  << ".png"
                                  << "/data/plot.png";
    QTest::newRow("suffix without its dot") << "%1/degree"
                                            << "csv"
                                            << "%1/degree.csv";
    QTest::newRow("name with its own suffix") << "%1/plot.png"
                                              << ".png"
                                              << "%1/plot.png";
    QTest::newRow("name with another suffix") << "%1/plot.tiff"
                                              << ".png"
                                              << "%1/plot.tiff";
    QTest::newRow("name with a leading dot") << "%1/.plot"
                                             << ".png"
                                             << "%1/.plot";
    QTest::newRow("a bare name") << "plot"
                                 << ".png"
                                 << "plot.png";
    QTest::newRow("existing folder without a dot") << "%1/plot.d/.."
                                                   << ".png"
                                                   << "%1/plot.d/..";
    QTest::newRow("path ending in a slash") << "%1/"
                                            << ".png"
                                            << "%1/";
    QTest::newRow("empty path") << ""
                                << ".png"
                                << "";
    QTest::newRow("no suffix to add") << "%1/plot"
                                      << ""
                                      << "%1/plot";
  }
  void suffix_follows_the_file_name_only() {
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QFETCH(QString, completed);
    QCOMPARE(withDefaultSuffix(path.arg(dotted), suffix), completed.arg(dotted));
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
  void every_export_adds_its_suffix_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("line plot image") << "lines"
                                     << "lines.png";
    QTest::newRow("line plot text") << "values"
                                    << "values.csv";
    QTest::newRow("circular plot image") << "circle"
                                         << "circle.png";
    QTest::newRow("matrix picture") << "matrix"
                                    << "matrix.png";
  }
  void every_export_adds_its_suffix() {
    QFETCH(QString, name);
    QFETCH(QString, written);
    auto seen = accept_file_dialog(dotted + "/" + name);
    if (name == "lines" || name == "values") {
      LinePlot plot("Degree", nullptr);
      plot.prepare();
      std::vector<float> values{1, 2};
      plot.addData(values, "Series 0", Subject::Protocol::Condition::Ordinary);
      plot.plotAll(QStringList(), false);
      if (name == "lines")
        plot.saveImage();
      else
        plot.saveCSV();
    } else if (name == "circle") {
      CircularPlot window(nullptr);
      window.saveImage();
    } else {
      ConnectivityMatrixWidget widget(nullptr);
      widget.resize(20, 20);
      QMetaObject::invokeMethod(&widget, "saveImage");
    }
    QVERIFY(*seen);
    QVERIFY2(QFile::exists(dotted + "/" + written), qPrintable(QDir(dotted).entryList().join(", ")));
    QVERIFY(!QFile::exists(dotted + "/" + name));
  }
};

QTEST_MAIN(TestSaveFileDialog)
#include "test_savefiledialog.moc"
