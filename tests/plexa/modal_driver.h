#pragma once
// Drives modal dialogs and popup menus from a test: the action runs once the widget of the
// wanted class is open, from inside its own event loop.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

/// Runs `action` on the first modal widget (or popup) of type W that appears within about
/// five seconds. The returned flag tells afterwards whether it appeared.
template <typename W> std::shared_ptr<bool> when_open(std::function<void(W *)> action) {
  auto seen = std::make_shared<bool>(false);
  auto *timer = new QTimer(qApp);
  timer->setObjectName("modal_driver");
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [=]() {
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
      w = QApplication::activePopupWidget();
    if (auto *target = qobject_cast<W *>(w)) {
      timer->stop();
      timer->deleteLater();
      *seen = true;
      action(target);
    } else if (++*tries > 250) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
  return seen;
}

/// Stops every driver still waiting, so that none acts on a later test's dialog.
inline void stop_modal_drivers() {
  for (QTimer *t : qApp->findChildren<QTimer *>("modal_driver", Qt::FindDirectChildrenOnly)) {
    t->stop();
    t->deleteLater();
  }
}

/// Types the absolute `path` into an open file dialog's name field, as a user would.
/// (selectFile races with the dialog's asynchronous loading of its last folder.)
inline void type_file_name(QFileDialog *d, const QString &path) {
  if (auto *edit = d->findChild<QLineEdit *>("fileNameEdit"))
    edit->setText(QFileInfo(path).absoluteFilePath());
  else
    d->selectFile(path);
}

/// Accepts the next file dialog with `path` typed in as the file name.
inline std::shared_ptr<bool> accept_file_dialog(const QString &path) {
  return when_open<QFileDialog>([path](QFileDialog *d) {
    type_file_name(d, path);
    static_cast<QDialog *>(d)->accept();
  });
}

/// Rejects the next file dialog.
inline std::shared_ptr<bool> cancel_file_dialog() {
  return when_open<QFileDialog>([](QFileDialog *d) { d->reject(); });
}

/// Answers the next message box with `button`, recording its title and text.
inline std::shared_ptr<bool> answer_message_box(QMessageBox::StandardButton button, QString *title = nullptr,
                                                QString *text = nullptr) {
  return when_open<QMessageBox>([=](QMessageBox *box) {
    if (title)
      *title = box->windowTitle();
    if (text)
      *text = box->text();
    if (QAbstractButton *b = box->button(button))
      b->click();
    else
      box->done(button);
  });
}
