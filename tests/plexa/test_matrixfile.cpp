#include "matrixfile.h"
#include "odd_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

namespace {

// `count` values of `text`, each with `before` and `after` around it, joined by `separator`.
QByteArray values(int count, const QByteArray &text, const QByteArray &before = "",
                  const QByteArray &after = "", const QByteArray &separator = ", ") {
  QByteArray line;
  for (int i = 0; i < count; ++i)
    line += (i > 0 ? separator : QByteArray()) + before + text + after;
  return line;
}

// A first line of ten "1" values filled with blanks to `length` bytes before its "\n".
QByteArray tenOnesFilledTo(int length) {
  QByteArray line = values(10, "1");
  return line + QByteArray(length - line.size(), ' ') + "\n" + values(10, "1");
}

} // namespace

class TestMatrixFile : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

private slots:
  // The first line may hold what `labels` values can fill and no more: 64 bytes per value and 64
  // for the line's end. Lines that any writer of floats leaves, blanks and tabs for aligned columns
  // included, fit that room; a longer one is refused from its first bytes, however long, and even
  // when its values alone would match.
  void first_line_within_the_room_of_its_labels_data() {
    QTest::addColumn<int>("labels");
    QTest::addColumn<QByteArray>("start"); // of the file
    QTest::addColumn<qint64>("size");      // of the file, the rest a hole; 0: the start alone
    QTest::addColumn<QString>("problem");
    const QByteArray second = "\n" + values(10, "1");
    QTest::newRow("the widest values of the system's own writer")
        << 10 << values(10, "-1.17549e-38") + second << qint64(0) << "";
    QTest::newRow("a float's whole precision amid blanks and tabs, trailing comma, CRLF")
        << 10 << values(10, "-1.17549435e-38", " \t ", "  \t", ",") + ", \t\r" + second << qint64(0) << "";
    QTest::newRow("18 digits after the point, aligned in columns of 40")
        << 10 << values(10, "-1.000000000000000000e+00", QByteArray(13, ' ')) + second << qint64(0) << "";
    QTest::newRow("a last line without its newline") << 3 << values(3, "0.5") << qint64(0) << "";
    QTest::newRow("as long as ten values can fill") << 10 << tenOnesFilledTo(704) << qint64(0) << "";
    QTest::newRow("a byte longer than ten values can fill")
        << 10 << tenOnesFilledTo(705) << qint64(0)
        << "holds a first line longer than 10 values can fill (704 bytes); the study has 10 node labels";
    QTest::newRow("one label")
        << 1 << "0.5" + QByteArray(126, ' ') << qint64(0)
        << "holds a first line longer than 1 value can fill (128 bytes); the study has 1 "
           "node label";
    QTest::newRow("two values padded with 2 MiB of blanks, then a 3 GiB hole")
        << 10 << "1," + QByteArray(2 << 20, ' ') + "1" << (qint64(3) << 30)
        << "holds a first line longer than 10 values can fill (704 bytes); the study has 10 node labels";
    QTest::newRow("a hole from the start") << 10 << QByteArray() << (qint64(3) << 30)
                                           << "holds a first line longer than 10 values can fill (704 "
                                              "bytes); the study has 10 node labels";
    QTest::newRow("more values than labels within the room, then blanks without end")
        << 2 << "1, 1, 1, 1" + QByteArray(2 << 20, ' ') << qint64(0)
        << "holds more than 2 values on its first line; the study has 2 node labels";
    QTest::newRow("fewer values than labels, within the room")
        << 10 << values(9, "1") + second << qint64(0)
        << "holds 9 values on its first line; the study has 10 node labels";
  }
  void first_line_within_the_room_of_its_labels() {
    QFETCH(int, labels);
    QFETCH(QByteArray, start);
    QFETCH(qint64, size);
    QFETCH(QString, problem);
    const QString path = tmp.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + ".csv");
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QCOMPARE(file.write(start), qint64(start.size()));
      if (size > 0)
        QVERIFY(file.resize(size));
    }
    const qint64 before = bytesReadSoFar();
    const std::string found = firstLineProblem(path.toStdString(), std::size_t(labels));
    const qint64 after = bytesReadSoFar();
    QCOMPARE(QString::fromStdString(found), problem);
    // Neither the rest of a long first line nor the file beyond it is read: the line is read once,
    // and its values counted once more from a copy.
    if (before < 0)
      QSKIP("the system does not count the bytes a process reads");
    QVERIFY2(after - before < 16 * 1024, qPrintable(QString("%1 bytes read").arg(after - before)));
  }
};

QTEST_MAIN(TestMatrixFile)
#include "test_matrixfile.moc"
