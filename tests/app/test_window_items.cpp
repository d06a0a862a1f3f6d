// The window items a newcomer meets first: the Paths window's OK button, the hints, the progress
// bar after Reset and Cancel, the status line, and the command line's options.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app_test_support.h"
#include "command_line.h"
#include "frm_main.h"
#include "frm_paths.h"
#include "window_helpers.h"

using namespace veltrana;
using namespace veltrana::testing;
namespace fs = std::filesystem;

class TestWindowItems : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<ScopedWorkingFolder>(folder_->path());
    dialogs_ = std::make_unique<ScriptedDialogs>();
  }
  void cleanup() {
    qunsetenv("VELTRANA_STANDIN_DELAY_MS");
    dialogs_.reset();
    cwd_.reset();
    folder_.reset();
  }

  void pathsWindowClosesWithOkEscapeAndItsCloseButton() {
    TfrmMain w({}, *dialogs_);
    TfrmPaths& paths = w.PathsWindow();
    auto* ok = Find<QPushButton>(paths, "btnOK");
    QCOMPARE(ok->text(), QString("OK"));
    QVERIFY(paths.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(paths.rect().contains(ok->geometry()));
    const auto open = [&] {
      Find<QAction>(w, "mnuPaths")->trigger();
      return QTest::qWaitForWindowExposed(&paths) && paths.isVisible();
    };
    QVERIFY(open());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!paths.isVisible());
    QVERIFY(open());
    QTest::keyClick(&paths, Qt::Key_Escape);
    QVERIFY(!paths.isVisible());
    QVERIFY(open());
    QVERIFY(paths.close());
    QVERIFY(!paths.isVisible());
  }

  void levelOfDetailHintNamesAReadmeSectionThatExists() {
    TfrmMain w({}, *dialogs_);
    const QString hint = Find<QLineEdit>(w, "txtNearLOD")->toolTip();
    QCOMPARE(hint, QString("If you're not sure what these do, see \"The job file\" in the README "
                           "before changing."));
    QCOMPARE(Find<QLineEdit>(w, "txtFarLOD")->toolTip(), hint);
    const std::string readme = ReadFile(fs::path(VELTRANA_SOURCE_DIR) / "README.md");
    QVERIFY(readme.find("\n## The job file\n") != std::string::npos);
    QVERIFY(readme.find("| LOD | `NearLOD` |") != std::string::npos);
  }

  void resetEmptiesTheProgressBar() {
    TfrmMain w({}, *dialogs_);
    auto* bar = Find<QProgressBar>(w, "ProgressBar");
    w.ResetProgress(0, 4, 1);
    for (int k = 0; k < 4; ++k) w.StepProgress();
    QCOMPARE(bar->value(), bar->maximum());
    Find<QAction>(w, "mnuReset")->trigger();
    QCOMPARE(bar->value(), 0);
    QCOMPARE(w.Progress().position(), 0);
  }

  void aCancelledRunLeavesTheProgressBarEmpty() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    CopyDemo(folder_->path(), VELTRANA_STANDIN_DSFTOOL);
    qputenv("VELTRANA_STANDIN_DELAY_MS", "1500");
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    auto* bar = Find<QProgressBar>(w, "ProgressBar");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForLogLine(w, "Converting original DSF"));
    QVERIFY(QTest::qWaitFor([&] { return bar->value() > 0; }, 30000));
    QTest::mouseClick(Find<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    QVERIFY(WaitForRunEnd(w));
    QCOMPARE(w.MessageWindow().MessageLog().back(),
             std::string("File generation canceled by user!"));
    QCOMPARE(bar->value(), 0);
  }

  void aLongStatusTextLosesItsEndAndKeepsItsStart() {
    TfrmMain w({}, *dialogs_);
    auto* status = Find<QLabel>(w, "lblStatus");
    w.LogMessage("Input file read", true);
    QCOMPARE(status->text(), QString("Input file read"));
    QVERIFY(status->toolTip().isEmpty());
    const std::string longText =
        "One of your paths is set incorrectly.  Check them and try again: the DSF converter "
        "\"/a/very/long/folder/name/that/goes/on/and/on/veltrana-dsftool\" does not exist.";
    w.LogMessage(longText, true);
    const QString shown = status->text();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(ToQString(longText).startsWith(shown.chopped(1)));
    QVERIFY(shown.startsWith("One of your paths is set incorrectly."));
    QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->width());
    QCOMPARE(status->toolTip(), ToQString(longText));
    QCOMPARE(w.MessageWindow().MessageLog().back(), longText);
  }

  void unknownOptionsGetABoxAndKnownOnesDoNot() {
    QVERIFY(!RefuseUnknownOptions(
        {"-sid", "--dbg", "--no-scenery-packs", "-b", "list.txt", "--batch=x.txt", "job.txt"},
        *dialogs_));
    QVERIFY(dialogs_->shown.isEmpty());
    // A batch option takes the next word as its file only when that is no option.
    QVERIFY(RefuseUnknownOptions({"-b", "--bogus", "-dbg=1"}, *dialogs_));
    QCOMPARE(dialogs_->shown,
             QStringList{"message: Unknown options --bogus and -dbg=1.  The options are -sid, "
                         "-dbg, -no-scenery-packs and -b LIST.txt (or --batch=LIST.txt); veltrana "
                         "--help describes them."});
  }

  void helpListsEveryOption() {
    QProcess program;
    program.start(VELTRANA_DESKTOP, {"--help"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    for (const char* option : {"-sid", "-dbg", "-no-scenery-packs", "-b LIST.txt",
                               "--batch=LIST.txt", "--help", "--version"}) {
      QVERIFY2(help.contains(option), option);
    }
  }

 private:
  std::unique_ptr<TempDir> folder_;
  std::unique_ptr<ScopedWorkingFolder> cwd_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
};

QTEST_MAIN(TestWindowItems)
#include "test_window_items.moc"
