// veltrana-screenshot JOB.txt OUT.png: opens the main window, reads JOB.txt through its Read
// Input button (the file dialog answered with JOB.txt) and saves a picture of the window.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "dialogs.h"
#include "frm_main.h"

namespace {

// Answers the Read Input dialog with the job file; any other box would be a failure to report.
class JobFileDialogs : public veltrana::QtDialogs {
 public:
  explicit JobFileDialogs(QString job) : job_(std::move(job)) {}
  QString OpenFileName(QWidget*, const QString&, const QString&) override { return job_; }
  void ShowError(QWidget*, const QString& text) override {
    std::fprintf(stderr, "veltrana-screenshot: %s\n", text.toLocal8Bit().constData());
    failed = true;
  }
  bool failed = false;

 private:
  QString job_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "Usage: veltrana-screenshot JOB.txt OUT.png\n");
    return 1;
  }
  JobFileDialogs dialogs(args[1]);
  veltrana::TfrmMain window({}, dialogs);
  window.show();
  window.btnReadInputClick();
  if (dialogs.failed) return 1;
  int status = 1;
  // Let the window manager place and paint the window before it is grabbed.
  QTimer::singleShot(500, [&] {
    const QPixmap picture = window.grab();
    if (picture.save(args[2], "PNG")) {
      status = 0;
    } else {
      std::fprintf(stderr, "veltrana-screenshot: cannot write %s\n",
                   args[2].toLocal8Bit().constData());
    }
    app.quit();
  });
  app.exec();
  return status;
}
