// The main window against its control table, its rules and its events, and runs started from it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_test_support.h"
#include "command_line.h"
#include "frm_main.h"
#include "frm_msg.h"
#include "frm_paths.h"
#include "imagery/imagery_fixture.h"
#include "job/validation.h"
#include "planning/run_body.h"
#include "platform/program_location.h"

using namespace veltrana;
using namespace veltrana::testing;
namespace fs = std::filesystem;

namespace {

QAction* Menu(QWidget& window, const char* name) {
  return Find<QAction>(window, name);
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int k = 0; k < box->count(); ++k) items << box->itemText(k);
  return items;
}

// The demo's job with the stand-in converter, which can be told to take its time.
void WriteDemoJob(const fs::path& root) {
  CopyDemo(root, VELTRANA_STANDIN_DSFTOOL);
}

}  // namespace

class TestFrmMain : public QObject {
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

  void controlsShowTheirCaptionsTextsAndHints() {
    TfrmMain w({}, *dialogs_);
    struct Row {
      const char* name;
      const char* text;  // caption or initial text
      const char* hint;
    };
    const Row rows[] = {
        {"btnReadInput", "Read Input", ""},
        {"btnXPlanePath", "X-Plane Path", ""},
        {"txtXPlanePath", "", ""},
        {"lblSceneryName", "What do you want the scenery name to be?", ""},
        {"txtSceneryName", "",
         "No spaces in the name, for example KSTF_Photo or Tupelo2019.\n"
         "This also MUST be the prefix for your terrain and photo files."},
        {"lblLonImages", "How many images are in your scenery from west to east?", ""},
        {"txtLonImages", "",
         "Max is unlimited, but be careful.\nYour computer must be able to handle it."},
        {"lblLatImages", "How many images are in your scenery from south to north?", ""},
        {"txtLatImages", "",
         "Max is unlimited, but be careful.\nYour computer must be able to handle it."},
        {"lblImageStart", "Image # Start:",
         "Use these fields if you wish to start your image numbering with an offset."},
        {"lblXstart", "X:", ""},
        {"lblYstart", "Y:", ""},
        {"txtXstart", "1", "The number of the first image in the X direction (west to east)."},
        {"txtYstart", "1", "The number of the first image in the Y direction (south to north)."},
        {"lblCoordinates", "Enter the coordinates of the:", ""},
        {"cmboCoordinates", "ENTIRE AREA", "What are your input coordinates based on?"},
        {"lblNorth", "North", ""},
        {"lblSouth", "South", ""},
        {"lblWest", "West", ""},
        {"lblEast", "East", ""},
        {"txtLatNorth", "", "Northern Latitude.\nEx: 33.878534"},
        {"txtLatSouth", "", "Southern Latitude.\nEx: 33.612474"},
        {"txtLonWest", "", "Western Longitude.\nEx: -88.643745"},
        {"txtLonEast", "", "Eastern Longitude.Ex: -88.423985"},
        {"lblMethod", "Method:", ""},
        {"cmboMethod", "(1) New mesh",
         "(1) New mesh: Reconstructs the original X-Plane mesh and maps the images to it "
         "(recommended).\n(2) Draped Poly: Uses draped polygons to lay the images on top of the "
         "underlying terrain (less-efficient)."},
        {"lblVersion", "X-Plane Version:", ""},
        {"cmboVersion", "11", "Select which version of X-Plane you are using."},
        {"lblImageSize", "Image Size:", ""},
        {"cmboImageSize", "1024", "Select the size (in pixels) of your images."},
        {"lblImageType", "Image Type:", ""},
        {"cmboImageType", "DDS", "Select which type of image you are using."},
        {"lblLayerGroup", "Layer group:", ""},
        {"cmboLayerGroup", "taxiways",
         "Which layer group do you want the images to be in?\nThis determines what your images "
         "are on top of and what's on top of your images."},
        {"lblLayerOffset", "Layer offset:", ""},
        {"cmboLayerOffset", "-1",
         "The offset in meters of your images above or below the selected layer group."},
        {"lblImageryLatitude", "Imagery Latitude:", ""},
        {"cmboImageryLatitude", "(1) Linear",
         "(1) Linear: Uses a linear variation in latitude across the scenery area (most likely, "
         "recommended)\n\n(2) Mercator: Uses a mercator projection of latitude across the scenery "
         "area.  Could help the latitude alignment depending on how you got your images."},
        {"lblLOD", "Level of Detail",
         "If you're not sure what these do, see \"The job file\" in the README before changing."},
        {"lblNear", "Near", ""},
        {"lblFar", "Far", ""},
        {"txtNearLOD", "0.0",
         "If you're not sure what these do, see \"The job file\" in the README before changing."},
        {"txtFarLOD", "-1.0",
         "If you're not sure what these do, see \"The job file\" in the README before changing."},
        {"chkNewBlock", "New Block?",
         "If this is an additional block of scenery in a previously processed DSF, check this "
         "box."},
        {"chkUseOverlays", "Use Overlays",
         "Check this to use overlay patches.  Allows use of transparency with Method 1."},
        {"chkCoverWater", "Cover Water?",
         "If you want Veltrana to cover the default X-Plane water, check this box."},
        {"chkHaveLIT", "Have LIT (night) textures?",
         "If you have night textures for your scenery, check this box so Veltrana will generate "
         "the code to include them."},
        {"chkLITonly", "LIT only?",
         "If you have ONLY night textures for your scenery, check this box so Veltrana will "
         "generate the code to include them."},
        {"btnSaveInput", "Save Input", ""},
        {"btnGenerateXPlane", "Generate X-Plane", ""},
        {"btnCancel", "Cancel", ""},
        {"lblStatusCaption", "Status:", ""},
        {"lblStatus", "Ready ...", ""},
    };
    for (const Row& row : rows) {
      QWidget* widget = Find<QWidget>(w, row.name);
      QString text;
      if (auto* b = qobject_cast<QAbstractButton*>(widget)) text = b->text();
      if (auto* l = qobject_cast<QLabel*>(widget)) text = l->text();
      if (auto* e = qobject_cast<QLineEdit*>(widget)) text = e->text();
      if (auto* c = qobject_cast<QComboBox*>(widget)) text = c->currentText();
      QCOMPARE(text, QString(row.text));
      QVERIFY2(widget->toolTip() == QString(row.hint), row.name);
    }
    QVERIFY(Find<QLabel>(w, "lblStatusCaption")->font().bold());
    for (const char* name :
         {"chkNewBlock", "chkUseOverlays", "chkCoverWater", "chkHaveLIT", "chkLITonly"}) {
      QVERIFY2(!Find<QCheckBox>(w, name)->isChecked(), name);
    }

    // The path field shows the path, cannot be typed into and is not in the tab order.
    auto* path = Find<QLineEdit>(w, "txtXPlanePath");
    QVERIFY(path->isReadOnly());
    QCOMPARE(path->focusPolicy(), Qt::NoFocus);
    QCOMPARE(Find<QProgressBar>(w, "ProgressBar")->value(), 0);
  }

  void listsHoldTheChoicesAndCannotBeEdited() {
    TfrmMain w({}, *dialogs_);
    const QList<std::pair<const char*, QStringList>> lists = {
        {"cmboCoordinates", {"ENTIRE AREA", "SOUTHWESTERN IMAGE"}},
        {"cmboMethod", {"(1) New mesh", "(2) Draped Poly"}},
        {"cmboVersion", {"8", "9", "10", "11", "12"}},
        {"cmboImageryLatitude", {"(1) Linear", "(2) Mercator"}},
        {"cmboImageSize",
         {"4096", "2048", "1024", "512", "256", "128", "64", "32", "16", "8", "4", "2", "1"}},
        {"cmboImageType", {"PNG", "DDS"}},
        {"cmboLayerGroup",
         {"cars", "light_objects", "objects", "roads", "airports", "markings", "runways",
          "taxiways", "shoulders", "beaches", "terrain"}},
        {"cmboLayerOffset", {"2", "1", "0", "-1", "-2"}},
    };
    for (const auto& [name, items] : lists) {
      auto* box = Find<QComboBox>(w, name);
      QCOMPARE(Items(box), items);
      QVERIFY2(!box->isEditable(), name);
    }
    QCOMPARE(Find<QComboBox>(w, "cmboImageSize")->maxVisibleItems(), 12);
    QCOMPARE(Find<QComboBox>(w, "cmboLayerGroup")->maxVisibleItems(), 12);
  }

  void tabOrderFollowsTheTableAndReadInputHasTheFocus() {
    TfrmMain w({}, *dialogs_);
    const QStringList expected = {
        "btnReadInput",        "btnXPlanePath",     "txtSceneryName",  "txtLonImages",
        "txtLatImages",        "txtXstart",         "txtYstart",       "cmboCoordinates",
        "txtLatNorth",         "txtLatSouth",       "txtLonWest",      "txtLonEast",
        "cmboMethod",          "cmboVersion",       "cmboLayerGroup",  "chkCoverWater",
        "cmboImageSize",       "cmboImageType",     "cmboLayerOffset", "chkHaveLIT",
        "chkNewBlock",         "chkUseOverlays",    "txtNearLOD",      "txtFarLOD",
        "btnSaveInput",        "btnGenerateXPlane", "btnCancel",       "ProgressBar",
        "cmboImageryLatitude", "chkLITonly"};
    QStringList order;
    QWidget* start = Find<QWidget>(w, "btnReadInput");
    QWidget* at = start;
    do {
      if ((at->focusPolicy() & Qt::TabFocus) && at->isEnabled()) order << at->objectName();
      at = at->nextInFocusChain();
    } while (at != start && order.size() <= expected.size());
    QCOMPARE(order, expected);

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.focusWidget(), start);
  }

  void windowsHaveTheirCaptionsAndSizes() {
    TfrmMain w({}, *dialogs_);
    QCOMPARE(w.windowTitle(), QString("Veltrana"));
    QCOMPARE(w.centralWidget()->size(), QSize(633, 488));
    QCOMPARE(w.minimumSize(), w.maximumSize());  // a fixed border
    QVERIFY(w.height() >= 446 && w.height() <= 520);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w.font().family(), QString("Arial"));
    QCOMPARE(w.font().pixelSize(), 12);

    TfrmMsg& msg = w.MessageWindow();
    QCOMPARE(msg.windowTitle(), QString("Message Log"));
    QCOMPARE(msg.minimumSize(), QSize(440, 200));
    QCOMPARE(msg.size(), QSize(440, 200));
    QVERIFY(!msg.isVisible());
    auto* memo = Find<QPlainTextEdit>(msg, "mmoMsg");
    QVERIFY(memo->isReadOnly());
    auto* save = Find<QPushButton>(msg, "btnSaveLog");
    QCOMPARE(save->text(), QString("Save Log"));
    QCOMPARE(save->width(), 80);
    // The memo follows the window, the button stays centred below it.
    msg.resize(700, 400);
    msg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&msg));
    QVERIFY(memo->width() > 600 && memo->height() > 300);
    QVERIFY(qAbs(save->geometry().center().x() - msg.width() / 2) <= 1);
    QVERIFY(save->geometry().top() >= memo->geometry().bottom());

    TfrmPaths& paths = w.PathsWindow();
    QCOMPARE(paths.windowTitle(), QString("Select the tool paths"));
    QCOMPARE(paths.size(), QSize(518, 124));  // with the OK button below the paths
    QCOMPARE(paths.minimumSize(), paths.maximumSize());
    QCOMPARE(Find<QPushButton>(paths, "btnDSFToolPath")->text(), QString("DSFTool Path"));
    QCOMPARE(Find<QPushButton>(paths, "btn7zipPath")->text(), QString("7-zip Path"));
    for (const char* name : {"txtDSFToolPath", "txt7zipPath"}) {
      QVERIFY(Find<QLineEdit>(paths, name)->isReadOnly());
      QCOMPARE(Find<QLineEdit>(paths, name)->focusPolicy(), Qt::NoFocus);
    }
  }

  void menuBarHoldsItsEntries() {
    TfrmMain w({}, *dialogs_);
    QStringList menus;
    for (QAction* top : w.menuBar()->actions()) {
      QStringList entries;
      for (QAction* entry : top->menu()->actions()) entries << entry->text();
      menus << top->text() + ": " + entries.join(", ");
    }
    QCOMPARE(menus,
             QStringList({"Veltrana: Paths, About, Exit",
                          "Input: Read From File, Save To File, Reset, Batch, Import Images",
                          "Generate: X-Plane, AC3D", "Messages: Show Messages, Show Preview"}));
    QCOMPARE(w.menuBar()->actions().first()->menu()->objectName(), QString("mnuVeltrana"));

    Menu(w, "mnuShowMessages")->trigger();
    QVERIFY(w.MessageWindow().isVisible());
    Menu(w, "mnuPaths")->trigger();
    QVERIFY(w.PathsWindow().isVisible());
    Menu(w, "mnuAbout")->trigger();
    QCOMPARE(dialogs_->shown.size(), 1);
    QVERIFY(dialogs_->shown[0].startsWith("about: About Veltrana: Veltrana\nVersion 1.5\n"));
    QVERIFY(dialogs_->shown[0].contains("License"));
    QCOMPARE(QString::fromStdString(AboutText()).count("\r\n"), 3);
  }

  void methodRuleClearsCoverWaterWhenNewMeshIsChosen() {
    TfrmMain w({}, *dialogs_);
    auto* method = Find<QComboBox>(w, "cmboMethod");
    auto* water = Find<QCheckBox>(w, "chkCoverWater");
    auto* overlays = Find<QCheckBox>(w, "chkUseOverlays");
    water->setChecked(true);
    method->setCurrentIndex(1);  // Draped Poly
    QVERIFY(water->isChecked() && !water->isEnabled() && !overlays->isEnabled());
    method->setCurrentIndex(0);  // New mesh
    QVERIFY(!water->isChecked() && water->isEnabled() && overlays->isEnabled());

    // Choosing the latitude spacing keeps the user's Cover Water mark.
    water->setChecked(true);
    Find<QComboBox>(w, "cmboImageryLatitude")->setCurrentIndex(1);
    QVERIFY(water->isChecked() && water->isEnabled());
  }

  void litOnlyChecksAndLocksHaveLit() {
    TfrmMain w({}, *dialogs_);
    auto* lit = Find<QCheckBox>(w, "chkHaveLIT");
    auto* only = Find<QCheckBox>(w, "chkLITonly");
    QTest::mouseClick(only, Qt::LeftButton);
    QVERIFY(only->isChecked() && lit->isChecked() && !lit->isEnabled());
    QTest::mouseClick(only, Qt::LeftButton);
    QVERIFY(!only->isChecked() && lit->isChecked() && lit->isEnabled());
  }

  void resetGivesTheResetJobAndKeepsLitOnlyAndPaths() {
    fs::create_directories("xp");
    WriteFile("vltpaths.dat", "[Paths]\r\nXplane = xp\r\nDSFTool = tool\r\n7zip = 7z\r\n");
    TfrmMain w({}, *dialogs_);
    QCOMPARE(Find<QComboBox>(w, "cmboImageSize")->currentText(), QString("1024"));
    Find<QLineEdit>(w, "txtSceneryName")->setText("KSTF");
    Find<QLineEdit>(w, "txtXstart")->setText("7");
    Find<QComboBox>(w, "cmboMethod")->setCurrentIndex(1);
    Find<QComboBox>(w, "cmboVersion")->setCurrentIndex(0);
    Find<QCheckBox>(w, "chkNewBlock")->setChecked(true);
    Find<QCheckBox>(w, "chkLITonly")->setChecked(true);

    Menu(w, "mnuReset")->trigger();
    SceneryJob expected;
    expected.ImageSize = 1;  // "2048"
    expected.LITonly = true;
    expected.LITtextures = true;  // LIT only keeps Have LIT checked
    QVERIFY(w.JobFromWindow() == expected);
    QCOMPARE(Find<QComboBox>(w, "cmboImageSize")->currentText(), QString("2048"));
    QVERIFY(Find<QCheckBox>(w, "chkCoverWater")->isEnabled());
    QVERIFY(!Find<QCheckBox>(w, "chkHaveLIT")->isEnabled());
    QCOMPARE(Find<QLineEdit>(w, "txtXPlanePath")->text(), QString("xp"));
    QCOMPARE(w.Paths().DSFToolPath, std::string("tool"));
    const std::vector<std::string> log = {"Resetting form", "Form reset"};
    QVERIFY(w.MessageWindow().MessageLog() == log);
    QCOMPARE(Find<QLabel>(w, "lblStatus")->text(), QString("Form reset"));
  }

  void inputFileReadIntoTheWindowSavesBackByteIdentical() {
    const std::string original =
        ReadFile(fs::path(VELTRANA_SOURCE_DIR) / "examples/demo/demo-job.txt");
    WriteFile("job.txt", original);
    TfrmMain w({}, *dialogs_);
    dialogs_->answers = {"job.txt"};
    QTest::mouseClick(Find<QPushButton>(w, "btnReadInput"), Qt::LeftButton);
    QCOMPARE(Find<QLineEdit>(w, "txtSceneryName")->text(), QString("VeltranaDemo"));
    QCOMPARE(Find<QLineEdit>(w, "txtXPlanePath")->text(), QString("examples/demo/X-Plane 11"));
    QCOMPARE(Find<QLineEdit>(w.PathsWindow(), "txt7zipPath")->text(), QString("/usr/bin/7zz"));
    QCOMPARE(Find<QLabel>(w, "lblStatus")->text(), QString("Input file read"));
    QCOMPARE(dialogs_->shown.first(), QString("open: Select an input file (*.txt) [*.txt]"));

    // Saved under a name with another extension, it becomes .txt.
    dialogs_->answers = {"copy.dat"};
    QTest::mouseClick(Find<QPushButton>(w, "btnSaveInput"), Qt::LeftButton);
    QCOMPARE(dialogs_->shown.last(), QString("save: Save the input file to ... (*.txt) [*.txt]"));
    QVERIFY(!fs::exists("copy.dat"));
    QCOMPARE(ReadFile("copy.txt"), original);
    const auto& log = w.MessageWindow().MessageLog();
    QCOMPARE(log[log.size() - 2], std::string("Saving input file copy.txt"));
    QCOMPARE(log.back(), std::string("Input file saved"));

    // An existing file is replaced only when the answer is Yes.
    Find<QLineEdit>(w, "txtSceneryName")->setText("Other");
    dialogs_->answers = {"copy", "no"};
    Menu(w, "mnuSaveInputFile")->trigger();
    QCOMPARE(dialogs_->shown.last(),
             QString("ask: Overwrite?: The file you selected already exists.  Overwrite it?"));
    QCOMPARE(ReadFile("copy.txt"), original);
    dialogs_->answers = {"copy", "yes"};
    Menu(w, "mnuSaveInputFile")->trigger();
    QVERIFY(ReadFile("copy.txt").find("Scenery = Other\r\n") != std::string::npos);

    // A cancelled dialog does nothing, not even a message.
    const std::size_t lines = log.size();
    Menu(w, "mnuReadInputFile")->trigger();
    QCOMPARE(log.size(), lines);
  }

  void rulesHoldAfterReadingAFile() {
    WriteFile("draped.txt", "[Other]\r\nMethod = 2\r\nCoverWater = no\r\n");
    TfrmMain w({}, *dialogs_);
    dialogs_->answers = {"draped.txt"};
    Menu(w, "mnuReadInputFile")->trigger();
    QCOMPARE(Find<QComboBox>(w, "cmboMethod")->currentIndex(), 1);
    QVERIFY(!Find<QCheckBox>(w, "chkCoverWater")->isEnabled());
    QVERIFY(!Find<QCheckBox>(w, "chkUseOverlays")->isEnabled());
    // A file that cannot be read goes to the error box.
    fs::create_directories("folder.txt");
    dialogs_->answers = {"folder.txt"};
    Menu(w, "mnuReadInputFile")->trigger();
    QVERIFY(dialogs_->shown.last().startsWith("error: "));
  }

  void statusLineShowsWhatFitsAndShortensLongerTextsAtTheirEnd() {
    TfrmMain w({}, *dialogs_);
    auto* status = Find<QLabel>(w, "lblStatus");
    const std::string fits(40, 'a');
    w.LogMessage(fits, true);
    QCOMPARE(status->text().toStdString(), fits);
    std::string ninetyOne;
    for (int k = 0; k < 91; ++k) ninetyOne += static_cast<char>('0' + k % 10);
    ninetyOne += ninetyOne;
    w.LogMessage(ninetyOne, true);
    const QString shortened = status->fontMetrics().elidedText(QString::fromStdString(ninetyOne),
                                                               Qt::ElideRight, status->width());
    QVERIFY(shortened.size() < static_cast<qsizetype>(ninetyOne.size()));
    QCOMPARE(status->text(), shortened);
    w.LogMessage("log only", false);
    QCOMPARE(status->text(), shortened);
    QCOMPARE(w.MessageWindow().MessageLog().back(), std::string("log only"));
    QCOMPARE(w.MessageWindow().MessageLog()[1], ninetyOne);

    // The bar keeps its position within 0 and the maximum.
    w.ResetProgress(0, 3, 2);
    w.StepProgress();
    w.StepProgress();
    auto* bar = Find<QProgressBar>(w, "ProgressBar");
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(bar->value(), 3);
  }

  void logOfTwoRunsIsSavedInOrder() {
    // Tools that exist, so that no run looks for its own.
    WriteFile("vltpaths.dat", "[Paths]\r\nXplane = .\r\nDSFTool = " VELTRANA_DSFTOOL
                              "\r\n7zip = " VELTRANA_DSFTOOL "\r\n");
    TfrmMain w({}, *dialogs_);
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForRunEnd(w));
    Find<QLineEdit>(w, "txtSceneryName")->setText("KSTF");
    Menu(w, "mnuGenerateAC3D")->trigger();
    QVERIFY(WaitForRunEnd(w));
    const std::vector<std::string> log = w.MessageWindow().MessageLog();
    // Each message is followed by the fields it means.
    const std::string empty =
        "One or more of the fields is empty, please complete the form before attempting to the "
        "generate the scenery files.";
    const std::vector<std::string> fields = {
        "  LonImages in [Images] (the number of image columns) is empty",
        "  LatImages in [Images] (the number of image rows) is empty",
        "  LonWest in [InitCoords] (the western longitude) is empty",
        "  LonEast in [InitCoords] (the eastern longitude) is empty",
        "  LatSouth in [InitCoords] (the southern latitude) is empty",
        "  LatNorth in [InitCoords] (the northern latitude) is empty"};
    std::vector<std::string> expected = {
        empty, "  Scenery in [Names] (the package's folder name) is empty"};
    expected.insert(expected.end(), fields.begin(), fields.end());
    expected.push_back(empty);
    expected.insert(expected.end(), fields.begin(), fields.end());
    QVERIFY(log == expected);

    dialogs_->answers = {"saved.log"};
    QTest::mouseClick(Find<QPushButton>(w.MessageWindow(), "btnSaveLog"), Qt::LeftButton);
    QCOMPARE(dialogs_->shown.last(), QString("save: Save the log file to ... (*.txt) [*.txt]"));
    std::string saved;
    for (const std::string& line : expected) saved += line + "\r\n";
    QCOMPARE(ReadFile("saved.log"), saved);

    // An existing file stays as it was when the answer is No.
    WriteFile("keep.txt", "mine");
    dialogs_->answers = {"keep.txt", "no"};
    w.MessageWindow().btnSaveLogClick();
    QCOMPARE(ReadFile("keep.txt"), std::string("mine"));
    dialogs_->answers = {"keep.txt", "yes"};
    w.MessageWindow().btnSaveLogClick();
    QCOMPARE(ReadFile("keep.txt"), ReadFile("saved.log"));
  }

  void pathPickersKeepThePathOnCancelAndAlwaysSaveTheFile() {
    WriteFile("vltpaths.dat", "[Paths]\r\nXplane = old xp\r\nDSFTool = old tool\r\n");
    TfrmMain w({}, *dialogs_);
    QTest::mouseClick(Find<QPushButton>(w, "btnXPlanePath"), Qt::LeftButton);  // cancelled
    QCOMPARE(dialogs_->shown.last(), QString("folder: Select the X-Plane folder"));
    QCOMPARE(Find<QLineEdit>(w, "txtXPlanePath")->text(), QString("old xp"));
    // Saved as absolute paths, which hold wherever the program is started from next.
    const std::string here = fs::current_path().string();
    QCOMPARE(ReadFile("vltpaths.dat"),
             "#### Veltrana Path Settings ####\r\n\r\n[Paths]\r\nXplane = " + here +
                 "/old xp\r\nDSFTool = " + here + "/old tool\r\n7zip = \r\n");
    QCOMPARE(w.MessageWindow().MessageLog().back(), std::string("Paths file saved"));
    QCOMPARE(Find<QLabel>(w, "lblStatus")->text(), QString("Paths file saved"));

    dialogs_->answers = {"/opt/7zz"};
    QTest::mouseClick(Find<QPushButton>(w.PathsWindow(), "btn7zipPath"), Qt::LeftButton);
    QCOMPARE(dialogs_->shown.last(), QString("open: Select the 7-zip executable (7za or 7zr) []"));
    QCOMPARE(Find<QLineEdit>(w.PathsWindow(), "txt7zipPath")->text(), QString("/opt/7zz"));
    QVERIFY(ReadFile("vltpaths.dat").find("7zip = /opt/7zz\r\n") != std::string::npos);
    QTest::mouseClick(Find<QPushButton>(w.PathsWindow(), "btnDSFToolPath"), Qt::LeftButton);
    QCOMPARE(dialogs_->shown.last(), QString("open: Select the DSFTool executable []"));
    QCOMPARE(w.Paths().DSFToolPath, std::string("old tool"));
  }

  void commandLineSetsTheModesAndTheCaption() {
    struct Case {
      std::vector<std::string> args;
      bool sid, dbg, batch;
      std::string file;
    };
    const Case cases[] = {
        {{}, false, false, false, ""},
        {{"-sid", "--dbg"}, true, true, false, ""},
        {{"--dbg", "-sid"}, true, true, false, ""},
        {{"-SID"}, false, false, false, ""},
        {{"-b", "list.txt"}, false, false, true, "list.txt"},
        {{"--b", "list.txt", "-dbg"}, false, true, true, "list.txt"},
        {{"--batch=my list.txt"}, false, false, true, "my list.txt"},
        {{"-b"}, false, false, true, ""},
        {{"-b", "-sid"}, true, false, true, ""},
        {{"--batch="}, false, false, true, ""},
    };
    for (const Case& c : cases) {
      const DesktopOptions o = ParseDesktopCommandLine(c.args);
      QCOMPARE(o.SingleImageDebugMode, c.sid);
      QCOMPARE(o.DebugOutputMode, c.dbg);
      QCOMPARE(o.BatchOnStart, c.batch);
      QCOMPARE(o.BatchFileName, c.file);
      QVERIFY(o.SceneryPacks);
    }
    QVERIFY(!ParseDesktopCommandLine({"--no-scenery-packs", "-sid"}).SceneryPacks);
    QVERIFY(ParseDesktopCommandLine({"--no-scenery-packs=1"}).SceneryPacks);
    TfrmMain w({"--dbg", "-sid"}, *dialogs_);
    QCOMPARE(w.windowTitle(), QString("Veltrana - SID - DEBUG"));
  }

  void emptyBatchNameIsSaidOnceTheWindowIsShown() {
    TfrmMain w({"-b"}, *dialogs_);
    QVERIFY(dialogs_->shown.isEmpty());
    w.show();
    QVERIFY(QTest::qWaitFor([&] { return !dialogs_->shown.isEmpty(); }));
    QCOMPARE(dialogs_->shown, QStringList{"message: You entered an empty batch file name"});
    QVERIFY(!w.RunActive());
    w.hide();
    w.show();
    QTest::qWait(50);
    QCOMPARE(dialogs_->shown.size(), 1);
  }

  void batchShowsEachJobInTheWindowAsItReadsIt() {
    // Jobs without image counts fail validation, so no tile is needed.
    WriteFile("a.txt", "[Names]\r\nScenery = First\r\n");
    WriteFile("b.txt", "[Names]\r\nScenery = Second\r\n[Other]\r\nMethod = 2\r\n");
    WriteFile("list.txt", "a.txt\nb.txt\n");
    TfrmMain w({}, *dialogs_);
    dialogs_->answers = {"list.txt"};
    Menu(w, "mnuBatch")->trigger();
    QCOMPARE(dialogs_->shown.last(), QString("open: Select a batch input file (*.txt) [*.txt]"));
    QVERIFY(WaitForRunEnd(w));
    QCOMPARE(Find<QLineEdit>(w, "txtSceneryName")->text(), QString("Second"));
    QVERIFY(!Find<QCheckBox>(w, "chkCoverWater")->isEnabled());
    const std::vector<std::string> log = w.MessageWindow().MessageLog();
    // Each job looks for its converter (these X-Plane 8 jobs need no 7-Zip), and its message is
    // followed by the fields it means.
    const std::vector<std::string> job = {
        "The DSF converter path is empty, and there is no veltrana-dsftool beside this program "
        "(in " +
            RunningProgramFolder() + ")",
        std::string(kEmptyFieldsMessage),
        "  LonImages in [Images] (the number of image columns) is empty",
        "  LatImages in [Images] (the number of image rows) is empty",
        "  LonWest in [InitCoords] (the western longitude) is empty",
        "  LonEast in [InitCoords] (the eastern longitude) is empty",
        "  LatSouth in [InitCoords] (the southern latitude) is empty",
        "  LatNorth in [InitCoords] (the northern latitude) is empty"};
    std::vector<std::string> expected = {"Reading input file a.txt", "Input file read"};
    expected.insert(expected.end(), job.begin(), job.end());
    expected.insert(expected.end(), {"Reading input file b.txt", "Input file read"});
    expected.insert(expected.end(), job.begin(), job.end());
    expected.push_back("Batch summary: 0 done, 2 invalid, 0 failed, 0 cancelled");
    QCOMPARE(log, expected);

    // A cancelled dialog starts nothing.
    Menu(w, "mnuBatch")->trigger();
    QVERIFY(!w.RunActive());
  }

  void busyWindowRefusesNewWorkAndChangesNothing() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    WriteDemoJob(folder_->path());
    qputenv("VELTRANA_STANDIN_DELAY_MS", "1500");
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(w.RunActive());
    const SceneryJob before = w.JobFromWindow();

    Menu(w, "mnuReset")->trigger();
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    Menu(w, "mnuBatch")->trigger();
    QTest::mouseClick(Find<QPushButton>(w, "btnReadInput"), Qt::LeftButton);
    QTest::mouseClick(w.centralWidget(), Qt::LeftButton, {}, QPoint(600, 380));  // the background
    QCOMPARE(dialogs_->shown, QStringList(5, QString("message: ") + kBusyMessage));
    QVERIFY(w.JobFromWindow() == before);
    QVERIFY(!LogHasLineStarting(w, "Resetting form"));

    QVERIFY(WaitForRunEnd(w));
    QVERIFY(LogHasLineStarting(w, "Done in "));
    Menu(w, "mnuReset")->trigger();
    QVERIFY(LogHasLineStarting(w, "Form reset"));
  }

  void importImagesFillsTheEmptyAreaAndWritesTheTextures() {
    WriteDemoJob(folder_->path());
    MakeSource(folder_->path() / "photo.tif", Wgs84Recipe({-88.7, -88.3, 33.5, 33.9}, 200, 200));
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    for (const char* field : {"txtLonWest", "txtLonEast", "txtLatSouth", "txtLatNorth"}) {
      Find<QLineEdit>(w, field)->setText("");
    }
    dialogs_->answers = {"photo.tif"};
    Menu(w, "mnuImportImages")->trigger();
    QVERIFY(WaitForRunEnd(w));
    QCOMPARE(dialogs_->shown.last(),
             QString("open: Select georeferenced images [Images (*.tif *.tiff *.jpg *.jpeg "
                     "*.png);;All (*)]"));
    // The whole source is covered: the area becomes its bounds, and the window shows it.
    QCOMPARE(Find<QLineEdit>(w, "txtLonWest")->text(), QString("-88.700000000"));
    QCOMPARE(Find<QLineEdit>(w, "txtLatNorth")->text(), QString("33.900000000"));
    const fs::path textures = "examples/demo/X-Plane 11/Custom Scenery/VeltranaDemo/textures";
    for (const char* name : {"VeltranaDemo_1_1.png", "VeltranaDemo_2_2.png"}) {
      QVERIFY2(fs::exists(textures / name), name);
    }
    QVERIFY(LogHasLineStarting(w, "Textures written: 4"));
  }

  void cancelDuringANewMeshRunEndsItWithoutDoneIn() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    WriteDemoJob(folder_->path());
    qputenv("VELTRANA_STANDIN_DELAY_MS", "1500");
    TfrmMain w({}, *dialogs_);
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForLogLine(w, "Converting original DSF"));
    QTest::mouseClick(Find<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    QCOMPARE(w.MessageWindow().MessageLog().back(), std::string("Canceling ..."));
    QVERIFY(WaitForRunEnd(w));
    const auto& log = w.MessageWindow().MessageLog();
    QCOMPARE(log.back(), std::string("File generation canceled by user!"));
    QCOMPARE(Find<QLabel>(w, "lblStatus")->text(), QString("File generation canceled by user!"));
    QVERIFY(!LogHasLineStarting(w, "Done in"));

    // The next run clears the request and runs to its end.
    qunsetenv("VELTRANA_STANDIN_DELAY_MS");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForRunEnd(w));
    QVERIFY(LogHasLineStarting(w, "Done in"));
  }

  void closingDuringARunCancelsItAndClosesWhenItHasEnded() {
    if (!HasSevenZip()) QSKIP("7-Zip is not installed");
    WriteDemoJob(folder_->path());
    qputenv("VELTRANA_STANDIN_DELAY_MS", "1500");
    TfrmMain w({}, *dialogs_);
    QSignalSpy closed(&w, &TfrmMain::Closed);
    w.show();
    w.ReadInputFileIntoWindow("examples/demo/demo-job.txt");
    QTest::mouseClick(Find<QPushButton>(w, "btnGenerateXPlane"), Qt::LeftButton);
    QVERIFY(WaitForLogLine(w, "Converting original DSF"));
    Menu(w, "mnuExit")->trigger();
    QVERIFY(w.isVisible());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(w.MessageWindow().MessageLog().back(), std::string("Canceling ..."));
    QVERIFY(closed.wait(60000));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.RunActive());
    QCOMPARE(w.MessageWindow().MessageLog().back(),
             std::string("File generation canceled by user!"));
  }

 private:
  std::unique_ptr<TempDir> folder_;
  std::unique_ptr<ScopedWorkingFolder> cwd_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
};

QTEST_MAIN(TestFrmMain)
#include "test_frm_main.moc"
