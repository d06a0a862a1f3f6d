// `veltrana -b LIST.txt` in a real X display makes the same packages as
// `veltrana-cli batch LIST.txt`. Run under xvfb-run.
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"

using namespace veltrana::testing;
namespace fs = std::filesystem;

namespace {

// The demo and a draped-polygon copy of its job, and a batch list naming both.
void LayOutBatch(const fs::path& root) {
  CopyDemo(root, VELTRANA_DSFTOOL);
  std::string job = ReadFile(root / "examples/demo/demo-job.txt");
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = job.find(from);
    QVERIFY(at != std::string::npos);
    job.replace(at, from.size(), to);
  };
  replace("Scenery = VeltranaDemo", "Scenery = VeltranaDraped");
  replace("Method = 1", "Method = 2");
  std::ofstream(root / "examples/demo/draped-job.txt", std::ios::binary) << job;
  std::ofstream(root / "LIST.txt", std::ios::binary)
      << "examples/demo/demo-job.txt\nexamples/demo/draped-job.txt\n";
}

fs::path CustomScenery(const fs::path& root) {
  return root / "examples/demo/X-Plane 11/Custom Scenery";
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A packed DSF's archive records when it was packed; the DSF inside must say the same.
std::string Content(const fs::path& path) {
  return path.extension() == ".dsf" ? DsfFileText(path) : ReadFile(path);
}

}  // namespace

class TestDesktopBatch : public QObject {
  Q_OBJECT

 private slots:
  void commandLineBatchMakesWhatTheCliBatchMakes() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("no X display (run under xvfb-run)");
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    TempDir dir;
    const fs::path cliRoot = dir.path() / "cli";
    const fs::path guiRoot = dir.path() / "gui";
    LayOutBatch(cliRoot);
    LayOutBatch(guiRoot);

    QProcess cli;
    cli.setWorkingDirectory(QString::fromStdString(cliRoot.string()));
    cli.start(VELTRANA_CLI, {"batch", "LIST.txt"});
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(cli.readAllStandardOutput().contains("Batch summary: 2 done, 0 invalid, 0 failed"));

    QProcess gui;
    gui.setWorkingDirectory(QString::fromStdString(guiRoot.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    gui.setProcessEnvironment(env);
    gui.start(VELTRANA_DESKTOP, {"-b", "LIST.txt"});
    QVERIFY(gui.waitForStarted(10000));
    // Each package's manifest is the last file its run writes.
    const fs::path scenery = CustomScenery(guiRoot);
    QVERIFY(QTest::qWaitFor(
        [&] {
          return fs::exists(scenery / "VeltranaDemo/veltrana-package.txt") &&
                 fs::exists(scenery / "VeltranaDraped/veltrana-package.txt");
        },
        120000));
    QCOMPARE(gui.state(), QProcess::Running);  // the window stays open after its batch
    // Closing it (here by SIGTERM, as a logout does) ends the program normally.
    gui.terminate();
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gui.exitCode(), 0);

    const std::vector<std::string> files = FilesUnder(CustomScenery(cliRoot));
    QCOMPARE(FilesUnder(scenery), files);
    int dsfs = 0, ters = 0;
    for (const std::string& file : files) {
      dsfs += file.ends_with(".dsf") ? 1 : 0;
      ters += file.ends_with(".ter") ? 1 : 0;
      QVERIFY2(Content(CustomScenery(cliRoot) / file) == Content(scenery / file), file.c_str());
    }
    QCOMPARE(ters, 4);
    QCOMPARE(dsfs, 2);
  }
};

QTEST_MAIN(TestDesktopBatch)
#include "test_desktop_batch.moc"
