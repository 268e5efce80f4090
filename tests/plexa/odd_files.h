#pragma once
// Test helpers: things other than a regular file put where a study's matrix file belongs, a guard
// that ends the test program when reading one of them blocks, and the count of bytes read.

#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

/// Ends the test program, saying what hung, when it is not destroyed within `seconds`: a test
/// that blocks in an open or reads without end must fail, not hold up the suite.
class Watchdog {
public:
  Watchdog(unsigned seconds, const char *what) {
    message() = what;
    struct sigaction action {};
    action.sa_handler = &Watchdog::expire;
    sigaction(SIGALRM, &action, nullptr);
    alarm(seconds);
  }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

private:
  static const char *&message() {
    static const char *text = "";
    return text;
  }
  static void expire(int) {
    const char prefix[] = "FAIL: still blocked after the watchdog's time: ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, message(), std::strlen(message()));
    (void)!write(2, "\n", 1);
    _exit(1);
  }
};

/// The bytes that this process has read so far through every read call (read, pread and the like),
/// as the kernel counts them; -1 where the system keeps no count.
inline qint64 bytesReadSoFar() {
  QFile io("/proc/self/io");
  if (!io.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : io.readAll().split('\n'))
    if (line.startsWith("rchar:"))
      return line.mid(6).trimmed().toLongLong();
  return -1;
}

/// Replaces whatever is at `path` by the thing named by `kind`: "fifo" (a FIFO without writer),
/// "zero link" (a link to /dev/zero), "fifo link" (a link to a FIFO beside it), "folder" or
/// "dangling link" (a link to nothing). False when the system refuses.
inline bool putOddFile(const QString &path, const QString &kind) {
  QFile::remove(path);
  const QByteArray name = QFile::encodeName(path);
  if (kind == "fifo")
    return mkfifo(name.constData(), 0600) == 0;
  if (kind == "zero link")
    return symlink("/dev/zero", name.constData()) == 0;
  if (kind == "fifo link") {
    const QByteArray fifo = name + ".fifo";
    return mkfifo(fifo.constData(), 0600) == 0 && symlink(fifo.constData(), name.constData()) == 0;
  }
  if (kind == "folder")
    return QDir().mkpath(path);
  if (kind == "dangling link")
    return symlink((name + ".nowhere").constData(), name.constData()) == 0;
  if (kind == "link loop")
    return symlink(name.constData(), name.constData()) == 0;
  return false;
}
