#pragma once

#include <QMainWindow>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/reporter.h"
#include "command_line.h"
#include "imagery/package_render.h"
#include "imagery/preview_svg.h"
#include "job/scenery_job.h"
#include "planning/run_body.h"
#include "worker.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace veltrana {

class Dialogs;
class TfrmMsg;
class TfrmPaths;
class TfrmPreview;

inline constexpr const char* kBusyMessage = "Please wait until the current operation is complete";
inline constexpr const char* kEmptyBatchNameMessage = "You entered an empty batch file name";

// The About box's text, its lines separated by CR LF.
std::string AboutText();

// The main window: every field of the job, the commands that read, save, reset and run jobs,
// the status line and the progress bar. It owns the Message Log window, the paths dialog, the
// tool paths, the cancel flag and the running worker.
class TfrmMain : public QMainWindow, public JobHost {
  Q_OBJECT

 public:
  // `args`: the command line without the program name. Reads vltpaths.dat in the working folder.
  TfrmMain(const std::vector<std::string>& args, Dialogs& dialogs, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The job as the controls show it, and the reverse (LITonly is the window's own).
  SceneryJob JobFromWindow() const;
  void ShowJob(const SceneryJob& job);
  const ToolPaths& Paths() const { return paths_; }

  // The log, the status line and the progress bar; user-interface thread only.
  void LogMessage(const std::string& text, bool toStatus);
  void ResetProgress(int position, int max, int step);
  void StepProgress();
  const ProgressState& Progress() const { return progress_; }

  TfrmMsg& MessageWindow() { return *frmMsg_; }
  TfrmPaths& PathsWindow() { return *frmPaths_; }
  TfrmPreview& PreviewWindow() { return *frmPreview_; }
  bool RunActive() const { return Worker != nullptr; }
  const DesktopOptions& Options() const { return options_; }

  // The silent input-file reading of a batch and the window's own Read Input: reads the file
  // into the controls and shows the tool paths.
  void ReadInputFileIntoWindow(const std::string& path);

  // JobHost: what the worker reaches through its hand-over.
  void TakeJob(SceneryJob& job, ToolPaths& paths) override;
  void ReadInputFile(const std::string& path) override;

  // The events of the window, named after control and event.
  void btnReadInputClick();
  void btnXPlanePathClick();
  void btnSaveInputClick();
  void mnuResetClick();
  void mnuBatchClick();
  void mnuImportImagesClick();
  void btnGenerateXPlaneClick();
  void mnuGenerateAC3DClick();
  void mnuPathsClick();
  void mnuAboutClick();
  void mnuExitClick();
  void mnuShowMessagesClick();
  void mnuShowPreviewClick();
  void btnCancelClick();
  void chkLITonlyChange();
  void cmboMethodChange();
  void cmboImageryLatitudeChange();
  void chkUseOverlaysChange();
  void FormClick();

 signals:
  // After TerminateThread: the run is over and the window accepts new runs.
  void RunEnded(int outcome);  // a WorkerOutcome
  // The window has closed; the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void BuildControls(QWidget* client);
  void BuildPathRow(QWidget* client);
  void BuildSceneryFields(QWidget* client);
  void BuildCoordinateFields(QWidget* client);
  void BuildOptionLists(QWidget* client);
  void BuildLodAndChecks(QWidget* client);
  void BuildButtonsAndStatus(QWidget* client);
  void ConnectControls();
  void BuildMenu();
  void SetTabOrder();
  // The enabled states that follow the method and LIT only, at all times.
  void ApplyEnableRules();
  void ShowPaths();
  void SavePaths();
  // True, after showing the busy message, while a run is active.
  bool BusyTest();
  // The preview of the window's job, prepared as a run prepares it (the same log lines); nothing
  // while a run is active, after the busy message.
  std::optional<Preview> PreparePreview();
  // The same for the picture of the generated package.
  std::optional<PackagePicture> PreparePackagePicture();
  // `body`, when given, runs on the worker instead of the generation (the image import).
  void StartRun(RunMode mode, const std::string& batchFileName = std::string(),
                std::function<WorkerOutcome(WorkerContext&)> body = {});
  void StartCommandLineBatch();
  void TerminateThread();
  void UpdateProgressBar();
  void ShowStatus(const QString& text);
  // Runs a handler's body; a failure it did not expect goes to the standard error box.
  template <typename Body>
  void Guarded(Body body);

  Dialogs& dialogs_;
  DesktopOptions options_;
  ToolPaths paths_;
  WindowReporter reporter_{*this};
  std::atomic<bool> CancelRequested{false};
  TMyThread* Worker = nullptr;
  ProgressState progress_;
  bool shown_ = false;
  bool closePending_ = false;
  bool showingJob_ = false;

  TfrmMsg* frmMsg_ = nullptr;
  TfrmPaths* frmPaths_ = nullptr;
  TfrmPreview* frmPreview_ = nullptr;

  QPushButton* btnReadInput = nullptr;
  QPushButton* btnXPlanePath = nullptr;
  QLineEdit* txtXPlanePath = nullptr;
  QLineEdit* txtSceneryName = nullptr;
  QLineEdit* txtLonImages = nullptr;
  QLineEdit* txtLatImages = nullptr;
  QLineEdit* txtXstart = nullptr;
  QLineEdit* txtYstart = nullptr;
  QComboBox* cmboCoordinates = nullptr;
  QLineEdit* txtLatNorth = nullptr;
  QLineEdit* txtLatSouth = nullptr;
  QLineEdit* txtLonWest = nullptr;
  QLineEdit* txtLonEast = nullptr;
  QComboBox* cmboMethod = nullptr;
  QComboBox* cmboVersion = nullptr;
  QComboBox* cmboImageSize = nullptr;
  QComboBox* cmboImageType = nullptr;
  QComboBox* cmboLayerGroup = nullptr;
  QComboBox* cmboLayerOffset = nullptr;
  QComboBox* cmboImageryLatitude = nullptr;
  QLineEdit* txtNearLOD = nullptr;
  QLineEdit* txtFarLOD = nullptr;
  QCheckBox* chkNewBlock = nullptr;
  QCheckBox* chkUseOverlays = nullptr;
  QCheckBox* chkCoverWater = nullptr;
  QCheckBox* chkHaveLIT = nullptr;
  QCheckBox* chkLITonly = nullptr;
  QPushButton* btnSaveInput = nullptr;
  QPushButton* btnGenerateXPlane = nullptr;
  QPushButton* btnCancel = nullptr;
  QLabel* lblStatus = nullptr;
  QProgressBar* ProgressBar = nullptr;
};

}  // namespace veltrana
