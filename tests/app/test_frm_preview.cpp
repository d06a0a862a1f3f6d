// The Preview window, opened from the main window's Messages menu.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "app_test_support.h"
#include "frm_main.h"
#include "frm_msg.h"
#include "frm_preview.h"

using namespace veltrana;
using namespace veltrana::testing;
namespace fs = std::filesystem;

class TestFrmPreview : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<ScopedWorkingFolder>(folder_->path());
    dialogs_ = std::make_unique<ScriptedDialogs>();
    CopyDemo(folder_->path(), VELTRANA_STANDIN_DSFTOOL);
  }
  void cleanup() {
    qunsetenv("VELTRANA_STANDIN_DELAY_MS");
    dialogs_.reset();
    cwd_.reset();
    folder_.reset();
  }

  // The window's job is drawn with its preparation's log lines only; after a run, Refresh draws
  // the new terrain too.
  void showPreviewDrawsTheWindowsJobAndRefreshAddsTheNewTerrain() {
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    const std::size_t before = w.MessageWindow().MessageLog().size();
    w.findChild<QAction*>("mnuShowPreview")->trigger();
    TfrmPreview& preview = w.PreviewWindow();
    QVERIFY(preview.isVisible());
    QCOMPARE(preview.windowTitle(), QString("Preview"));
    QVERIFY(preview.Svg().find(">VeltranaDemo_2_2.png</text>") != std::string::npos);
    QVERIFY(Find<QSvgWidget>(preview, "svgPreview")->renderer()->isValid());
    QVERIFY(preview.CaptionText().contains("+33-089: no new DSF yet"));
    const auto& log = w.MessageWindow().MessageLog();
    QCOMPARE(log.size(), before + 4);
    QCOMPARE(log[before], std::string("Getting the DSF file list"));
    QCOMPARE(log.back(), std::string("Got the DSF file list"));
    QVERIFY(!fs::exists("examples/demo/X-Plane 11/Custom Scenery/VeltranaDemo"));
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");

    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForRunEnd(w));
    QVERIFY(LogHasLineStarting(w, "Done in "));
    QTest::mouseClick(Find<QPushButton>(preview, "btnRefresh"), Qt::LeftButton);
    QVERIFY(preview.CaptionText().contains("+33-089: "));
    QVERIFY(preview.CaptionText().contains(" triangles of the images and "));
    QVERIFY(preview.Svg().find("<path data-image=\"VeltranaDemo_1_1.png\"") != std::string::npos);
  }

  // The Package tab draws the generated package as X-Plane will: the demo's own terrain with
  // its textures, the rest of the tile in grey.
  void thePackageTabShowsThePackageFromAbove() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForRunEnd(w));
    const fs::path textures = "examples/demo/X-Plane 11/Custom Scenery/VeltranaDemo/textures";
    for (const char* name : {"VeltranaDemo_1_1.png", "VeltranaDemo_2_1.png", "VeltranaDemo_1_2.png",
                             "VeltranaDemo_2_2.png"}) {
      fs::copy_file(fs::path("examples/demo/images") / name, textures / name,
                    fs::copy_options::overwrite_existing);
    }
    w.findChild<QAction*>("mnuShowPreview")->trigger();
    TfrmPreview& preview = w.PreviewWindow();
    QVERIFY(preview.PackageImage().pixels.empty());
    auto* tabs = Find<QTabWidget>(preview, "tabPreview");
    QCOMPARE(tabs->tabText(1), QString("Package"));
    preview.ShowPackage(true);
    QCOMPARE(tabs->currentIndex(), 1);
    const RgbaImage& image = preview.PackageImage();
    QCOMPARE(std::max(image.width, image.height), kRenderLongSide);
    QVERIFY(preview.CaptionText().startsWith("+33-089: "));
    QVERIFY(preview.CaptionText().contains(" of other terrain drawn"));
    QVERIFY(!preview.CaptionText().contains("magenta"));
    // The middle of the area wears a texture: neither background, nor magenta, nor ground grey.
    const unsigned char* middle =
        &image.pixels[(static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) *
                      4];
    QVERIFY(!(middle[0] == kBackground[0] && middle[1] == kBackground[1] &&
              middle[2] == kBackground[2]));
    QVERIFY(!(middle[0] == 255 && middle[1] == 0 && middle[2] == 255));
    // Refresh on the Plan tab draws the plan again and shows its caption.
    preview.ShowPackage(false);
    QVERIFY(preview.CaptionText().startsWith("Veltrana preview of VeltranaDemo"));
    QVERIFY(Find<QWidget>(preview, "imgPackage") != nullptr);
  }

  void aRunningGenerationRefusesThePackagePicture() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    w.findChild<QAction*>("mnuShowPreview")->trigger();
    qputenv("VELTRANA_STANDIN_DELAY_MS", "1500");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(w.RunActive());
    w.PreviewWindow().ShowPackage(true);
    QTest::mouseClick(Find<QPushButton>(w.PreviewWindow(), "btnRefresh"), Qt::LeftButton);
    QCOMPARE(dialogs_->shown, QStringList(2, QString("message: ") + kBusyMessage));
    QVERIFY(w.PreviewWindow().PackageImage().pixels.empty());
    QVERIFY(WaitForRunEnd(w));
  }

  void anInvalidJobShowsWhyInsteadOfAPicture() {
    TfrmMain w({}, *dialogs_);
    w.findChild<QAction*>("mnuShowPreview")->trigger();
    TfrmPreview& preview = w.PreviewWindow();
    QVERIFY(preview.isVisible());
    QVERIFY(preview.Svg().empty());
    QVERIFY(!Find<QSvgWidget>(preview, "svgPreview")->isVisible());
    // The message, and the lines after it that name the empty fields.
    QVERIFY(preview.CaptionText().contains(
        "One or more of the fields is empty, please complete the form before attempting to the "
        "generate the scenery files.\n  Scenery in [Names] (the package's folder name) is empty"));
    QVERIFY(preview.CaptionText().endsWith(
        QString::fromStdString(w.MessageWindow().MessageLog().back())));
  }

  void aRunningGenerationRefusesThePreview() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    qputenv("VELTRANA_STANDIN_DELAY_MS", "1500");
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(w.RunActive());
    w.findChild<QAction*>("mnuShowPreview")->trigger();
    QVERIFY(!w.PreviewWindow().isVisible());
    QTest::mouseClick(Find<QPushButton>(w.PreviewWindow(), "btnRefresh"), Qt::LeftButton);
    QCOMPARE(dialogs_->shown, QStringList(2, QString("message: ") + kBusyMessage));
    QVERIFY(w.PreviewWindow().Svg().empty());
    QVERIFY(WaitForRunEnd(w));
  }

 private:
  std::unique_ptr<TempDir> folder_;
  std::unique_ptr<ScopedWorkingFolder> cwd_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
};

QTEST_MAIN(TestFrmPreview)
#include "test_frm_preview.moc"
