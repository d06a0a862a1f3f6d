#include "frm_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <string_view>

#include "base/geo_math.h"
#include "dialogs.h"
#include "frm_msg.h"
#include "frm_paths.h"
#include "frm_preview.h"
#include "imagery/image_import.h"
#include "job/input_file.h"
#include "job/tool_finder.h"
#include "model/run.h"
#include "planning/prepare_run.h"
#include "platform/file_ops.h"
#include "window_helpers.h"

namespace veltrana {

std::string AboutText() {
  return "Veltrana\r\n"
         "Version " +
         std::string(ProgramVersion) +
         "\r\n"
         "Turns a grid of georeferenced aerial photos into photo scenery for X-Plane.\r\n"
         "Free software under the MIT License.";
}

TfrmMain::TfrmMain(const std::vector<std::string>& args, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
  setObjectName("frmMain");
  QFont font("Arial");
  font.setPixelSize(12);
  setFont(font);

  // FormCreate: the command line, then the paths file.
  options_ = ParseDesktopCommandLine(args);
  setWindowTitle(ToQString(WindowCaption(options_)));

  auto* client = new QWidget(this);
  client->setObjectName("client");
  client->setFixedSize(633, 488);
  setCentralWidget(client);
  BuildControls(client);
  BuildMenu();
  SetTabOrder();
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  frmMsg_ = new TfrmMsg(dialogs_, this);
  frmPaths_ = new TfrmPaths(
      paths_, dialogs_, [this] { SavePaths(); }, this);
  frmPreview_ = new TfrmPreview([this] { return PreparePreview(); },
                                [this] { return PreparePackagePicture(); }, this);

  Guarded([&] { ReadPathsFile(std::string(PathsFileName), paths_); });
  ShowPaths();
  ApplyEnableRules();
  adjustSize();
  CentreOnScreen(*this);
  btnReadInput->setFocus();
}

TfrmMain::~TfrmMain() {
  // The window is never closed while a run is active; should it be destroyed regardless, the
  // worker ends at its next check before its window goes.
  if (Worker != nullptr) {
    CancelRequested = true;
    Worker->disconnect(this);
    while (!Worker->wait(10)) QCoreApplication::processEvents();
    delete Worker;
  }
}

void TfrmMain::BuildMenu() {
  auto add = [this](QMenu* menu, const char* name, const char* text, void (TfrmMain::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  QMenuBar* bar = menuBar();
  QMenu* veltranaMenu = bar->addMenu("Veltrana");
  veltranaMenu->setObjectName("mnuVeltrana");
  add(veltranaMenu, "mnuPaths", "Paths", &TfrmMain::mnuPathsClick);
  add(veltranaMenu, "mnuAbout", "About", &TfrmMain::mnuAboutClick);
  add(veltranaMenu, "mnuExit", "Exit", &TfrmMain::mnuExitClick);
  QMenu* input = bar->addMenu("Input");
  input->setObjectName("mnuInput");
  add(input, "mnuReadInputFile", "Read From File", &TfrmMain::btnReadInputClick);
  add(input, "mnuSaveInputFile", "Save To File", &TfrmMain::btnSaveInputClick);
  add(input, "mnuReset", "Reset", &TfrmMain::mnuResetClick);
  add(input, "mnuBatch", "Batch", &TfrmMain::mnuBatchClick);
  add(input, "mnuImportImages", "Import Images", &TfrmMain::mnuImportImagesClick);
  QMenu* generate = bar->addMenu("Generate");
  generate->setObjectName("mnuGenerate");
  add(generate, "mnuGenerateXPlane", "X-Plane", &TfrmMain::btnGenerateXPlaneClick);
  add(generate, "mnuGenerateAC3D", "AC3D", &TfrmMain::mnuGenerateAC3DClick);
  QMenu* messages = bar->addMenu("Messages");
  messages->setObjectName("mnuMessages");
  add(messages, "mnuShowMessages", "Show Messages", &TfrmMain::mnuShowMessagesClick);
  add(messages, "mnuShowPreview", "Show Preview", &TfrmMain::mnuShowPreviewClick);
}

void TfrmMain::SetTabOrder() {
  const std::vector<QWidget*> order = {
      btnReadInput,      btnXPlanePath,  txtSceneryName,  txtLonImages,        txtLatImages,
      txtXstart,         txtYstart,      cmboCoordinates, txtLatNorth,         txtLatSouth,
      txtLonWest,        txtLonEast,     cmboMethod,      cmboVersion,         cmboLayerGroup,
      chkCoverWater,     cmboImageSize,  cmboImageType,   cmboLayerOffset,     chkHaveLIT,
      chkNewBlock,       chkUseOverlays, txtNearLOD,      txtFarLOD,           btnSaveInput,
      btnGenerateXPlane, btnCancel,      ProgressBar,     cmboImageryLatitude, chkLITonly};
  for (std::size_t k = 1; k < order.size(); ++k) setTabOrder(order[k - 1], order[k]);
}

template <typename Body>
void TfrmMain::Guarded(Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    dialogs_.ShowError(this, QString::fromStdString(e.what()));
  }
}

SceneryJob TfrmMain::JobFromWindow() const {
  SceneryJob job;
  job.Scenery = txtSceneryName->text().toStdString();
  job.LonImages = txtLonImages->text().toStdString();
  job.LatImages = txtLatImages->text().toStdString();
  job.XImageStart = txtXstart->text().toStdString();
  job.YImageStart = txtYstart->text().toStdString();
  job.LatNorth = txtLatNorth->text().toStdString();
  job.LatSouth = txtLatSouth->text().toStdString();
  job.LonEast = txtLonEast->text().toStdString();
  job.LonWest = txtLonWest->text().toStdString();
  job.NearLOD = txtNearLOD->text().toStdString();
  job.FarLOD = txtFarLOD->text().toStdString();
  job.CoordsType = static_cast<CoordinatesBasis>(cmboCoordinates->currentIndex());
  job.Method = static_cast<PlacementMethod>(cmboMethod->currentIndex());
  job.Version = static_cast<XPlaneVersion>(cmboVersion->currentIndex());
  job.ImageryLatitude = static_cast<LatitudeSpacing>(cmboImageryLatitude->currentIndex());
  job.ImageSize = cmboImageSize->currentIndex();
  job.ImageType = cmboImageType->currentIndex();
  job.LayerGroup = cmboLayerGroup->currentIndex();
  job.LayerOffset = cmboLayerOffset->currentIndex();
  job.CoverWater = chkCoverWater->isChecked();
  job.LITtextures = chkHaveLIT->isChecked();
  job.LITonly = chkLITonly->isChecked();
  job.NewBlock = chkNewBlock->isChecked();
  job.UseOverlays = chkUseOverlays->isChecked();
  return job;
}

void TfrmMain::ShowJob(const SceneryJob& job) {
  // Lists set from a job do not run their change handlers: those are the user's choices.
  showingJob_ = true;
  txtSceneryName->setText(QString::fromStdString(job.Scenery));
  txtLonImages->setText(QString::fromStdString(job.LonImages));
  txtLatImages->setText(QString::fromStdString(job.LatImages));
  txtXstart->setText(QString::fromStdString(job.XImageStart));
  txtYstart->setText(QString::fromStdString(job.YImageStart));
  txtLatNorth->setText(QString::fromStdString(job.LatNorth));
  txtLatSouth->setText(QString::fromStdString(job.LatSouth));
  txtLonEast->setText(QString::fromStdString(job.LonEast));
  txtLonWest->setText(QString::fromStdString(job.LonWest));
  txtNearLOD->setText(QString::fromStdString(job.NearLOD));
  txtFarLOD->setText(QString::fromStdString(job.FarLOD));
  cmboCoordinates->setCurrentIndex(static_cast<int>(job.CoordsType));
  cmboMethod->setCurrentIndex(static_cast<int>(job.Method));
  cmboVersion->setCurrentIndex(static_cast<int>(job.Version));
  cmboImageryLatitude->setCurrentIndex(static_cast<int>(job.ImageryLatitude));
  cmboImageSize->setCurrentIndex(job.ImageSize);
  cmboImageType->setCurrentIndex(job.ImageType);
  cmboLayerGroup->setCurrentIndex(job.LayerGroup);
  cmboLayerOffset->setCurrentIndex(job.LayerOffset);
  chkCoverWater->setChecked(job.CoverWater);
  chkHaveLIT->setChecked(job.LITtextures);
  chkNewBlock->setChecked(job.NewBlock);
  chkUseOverlays->setChecked(job.UseOverlays);
  showingJob_ = false;
  ApplyEnableRules();
}

void TfrmMain::ApplyEnableRules() {
  const bool draped = cmboMethod->currentIndex() == static_cast<int>(PlacementMethod::DrapedPoly);
  chkCoverWater->setEnabled(!draped);
  chkUseOverlays->setEnabled(!draped);
  // LIT only forces Have LIT on: a LIT-only job whose terrain named no night texture would name
  // no texture at all.
  if (chkLITonly->isChecked()) chkHaveLIT->setChecked(true);
  chkHaveLIT->setEnabled(!chkLITonly->isChecked());
}

void TfrmMain::ShowPaths() {
  txtXPlanePath->setText(ToQtPath(paths_.XPlanePath));
  frmPaths_->ShowPaths();
}

void TfrmMain::SavePaths() {
  Guarded([&] { SavePathsFile(std::string(PathsFileName), paths_, reporter_); });
}

void TfrmMain::LogMessage(const std::string& text, bool toStatus) {
  frmMsg_->AppendLine(text);
  if (toStatus) ShowStatus(ToQString(text));
}

void TfrmMain::ShowStatus(const QString& text) {
  // The start of a message says what it is about, so a text too long for the line loses its end;
  // the whole text is the line's hint, and the log has it too.
  lblStatus->setText(lblStatus->fontMetrics().elidedText(text, Qt::ElideRight, lblStatus->width()));
  lblStatus->setToolTip(lblStatus->text() == text ? QString() : text);
}

void TfrmMain::ResetProgress(int position, int max, int step) {
  progress_.Reset(position, max, step);
  UpdateProgressBar();
}

void TfrmMain::StepProgress() {
  progress_.Step();
  UpdateProgressBar();
}

void TfrmMain::UpdateProgressBar() {
  // A maximum of 0 would turn Qt's bar into a busy indicator; it shows an empty bar instead.
  ProgressBar->setRange(0, progress_.max() > 0 ? progress_.max() : 1);
  ProgressBar->setValue(progress_.position());
}

bool TfrmMain::BusyTest() {
  if (Worker == nullptr) return false;
  dialogs_.ShowMessage(this, kBusyMessage);
  return true;
}

void TfrmMain::ReadInputFileIntoWindow(const std::string& path) {
  SceneryJob job = JobFromWindow();
  veltrana::ReadInputFile(path, job, paths_, reporter_);
  ShowJob(job);
  ShowPaths();
}

void TfrmMain::TakeJob(SceneryJob& job, ToolPaths& paths) {
  job = JobFromWindow();
  paths = paths_;
}

void TfrmMain::ReadInputFile(const std::string& path) {
  ReadInputFileIntoWindow(path);
}

void TfrmMain::btnReadInputClick() {
  if (BusyTest()) return;
  const QString chosen = dialogs_.OpenFileName(this, "Select an input file (*.txt)", "*.txt");
  if (chosen.isEmpty()) return;
  Guarded([&] { ReadInputFileIntoWindow(FromQtPath(chosen)); });
}

void TfrmMain::btnXPlanePathClick() {
  if (BusyTest()) return;
  paths_.XPlanePath = PickPath(dialogs_, this, PathKind::XPlaneFolder, paths_.XPlanePath);
  ShowPaths();
  SavePaths();
}

void TfrmMain::btnSaveInputClick() {
  if (BusyTest()) return;
  const QString chosen = dialogs_.SaveFileName(this, "Save the input file to ... (*.txt)", "*.txt");
  if (chosen.isEmpty()) return;
  const std::string name = InputFileSaveName(FromQtPath(chosen));
  if (FileExists(name) &&
      !dialogs_.AskYesNo(this, "Overwrite?",
                         "The file you selected already exists.  Overwrite it?")) {
    return;
  }
  Guarded([&] {
    LogMessage("Saving input file " + name, false);
    WriteInputFile(name, JobFromWindow(), paths_);
    LogMessage("Input file saved", true);
  });
}

void TfrmMain::mnuResetClick() {
  if (BusyTest()) return;
  LogMessage("Resetting form", false);
  ShowJob(ResetJob(JobFromWindow()));
  // The bar of the last run goes with the form.
  progress_.Reset(0, 100, 1);
  UpdateProgressBar();
  LogMessage("Form reset", true);
}

void TfrmMain::mnuBatchClick() {
  if (BusyTest()) return;
  const QString chosen = dialogs_.OpenFileName(this, "Select a batch input file (*.txt)", "*.txt");
  if (chosen.isEmpty()) return;
  StartRun(RunMode::Batch, FromQtPath(chosen));
}

// Input > Import Images: the chosen georeferenced images become the window's job's textures on
// the worker, as a run does; the job completed from them (area, image counts) then fills the
// window, to be saved with Save Input.
void TfrmMain::mnuImportImagesClick() {
  if (BusyTest()) return;
  const QStringList chosen = dialogs_.OpenFileNames(
      this, "Select georeferenced images", "Images (*.tif *.tiff *.jpg *.jpeg *.png);;All (*)");
  if (chosen.isEmpty()) return;
  ImportOptions options;
  for (const QString& file : chosen) options.sources.push_back(FromQtPath(file));
  StartRun(RunMode::None, {}, [this, options](WorkerContext& c) {
    c.report.Synchronously([&] { TakeJob(c.job, c.paths); });
    try {
      for (const std::string& line :
           FindMissingTools(c.paths, IsVersion10OrLater(c.job.Version), ThisProgramsToolSearch())) {
        c.report.Log(line, false);
      }
      const ImportPlan plan = PlanImport(c.job, c.paths, options, c.flags, c.report);
      if (plan.problem) {
        c.report.Log(plan.problem->message, true);
        for (const std::string& detail : plan.problem->details) c.report.Log(detail, false);
        return WorkerOutcome::NotRunnable;
      }
      switch (WriteTextures(plan, c.flags, c.cancel, c.report,
                            [&] { c.report.Synchronously([&] { ShowJob(plan.job); }); })) {
        case RunOutcome::NotRunnable:
          return WorkerOutcome::NotRunnable;
        case RunOutcome::Cancelled:
          return WorkerOutcome::Cancelled;
        default:
          return WorkerOutcome::Done;
      }
    } catch (const std::exception& e) {
      c.report.Log(e.what(), true);
      return WorkerOutcome::Error;
    }
  });
}

void TfrmMain::btnGenerateXPlaneClick() {
  if (BusyTest()) return;
  StartRun(RunMode::XPlane);
}

void TfrmMain::mnuGenerateAC3DClick() {
  if (BusyTest()) return;
  StartRun(RunMode::Ac3d);
}

void TfrmMain::mnuPathsClick() {
  if (BusyTest()) return;
  frmPaths_->show();
  frmPaths_->raise();
  frmPaths_->activateWindow();
}

void TfrmMain::mnuAboutClick() {
  QString text = QString::fromStdString(AboutText());
  // The box breaks lines at LF; the CR of each CR LF would show as a stray character.
  text.replace("\r\n", "\n");
  dialogs_.ShowAbout(this, "About Veltrana", text);
}

void TfrmMain::mnuExitClick() {
  close();
}

void TfrmMain::mnuShowMessagesClick() {
  frmMsg_->show();
  frmMsg_->raise();
  frmMsg_->activateWindow();
}

void TfrmMain::mnuShowPreviewClick() {
  if (BusyTest()) return;
  frmPreview_->btnRefreshClick();
  frmPreview_->show();
  frmPreview_->raise();
  frmPreview_->activateWindow();
}

std::optional<Preview> TfrmMain::PreparePreview() {
  if (BusyTest()) return std::nullopt;
  SceneryJob job;
  ToolPaths paths;
  TakeJob(job, paths);
  RunFlags flags;
  flags.mode = RunMode::XPlane;
  flags.SingleImageDebugMode = options_.SingleImageDebugMode;
  flags.DebugOutputMode = options_.DebugOutputMode;
  flags.FindTools = true;
  const std::atomic<bool> cancel{false};
  Run run(job, paths, flags, cancel, reporter_);
  const std::size_t logged = frmMsg_->MessageLog().size();
  try {
    PrepareRun(run);
    if (run.JobValid) return MakePreview(run);
  } catch (const std::exception& e) {
    LogMessage(e.what(), true);
  }
  // Why there is no picture: what the preparation logged after the last good line.
  const auto& log = frmMsg_->MessageLog();
  return Preview{std::string(), std::vector<std::string>(log.begin() + logged, log.end())};
}

std::optional<PackagePicture> TfrmMain::PreparePackagePicture() {
  if (BusyTest()) return std::nullopt;
  SceneryJob job;
  ToolPaths paths;
  TakeJob(job, paths);
  RunFlags flags;
  flags.mode = RunMode::XPlane;
  flags.SingleImageDebugMode = options_.SingleImageDebugMode;
  flags.DebugOutputMode = options_.DebugOutputMode;
  const std::atomic<bool> cancel{false};
  Run run(job, paths, flags, cancel, reporter_);
  const std::size_t logged = frmMsg_->MessageLog().size();
  try {
    PrepareRun(run);
    if (run.JobValid) return RenderPackage(run, kRenderLongSide, flags.Workers);
  } catch (const std::exception& e) {
    LogMessage(e.what(), true);
  }
  // Why there is no picture: what the preparation logged after the last good line.
  const auto& log = frmMsg_->MessageLog();
  PackagePicture none;
  none.lines.assign(log.begin() + static_cast<long>(logged), log.end());
  return none;
}

void TfrmMain::btnCancelClick() {
  RequestCancel(CancelRequested, reporter_);
}

void TfrmMain::chkLITonlyChange() {
  ApplyEnableRules();
}

void TfrmMain::cmboMethodChange() {
  const bool draped = cmboMethod->currentIndex() == static_cast<int>(PlacementMethod::DrapedPoly);
  chkCoverWater->setChecked(draped);
  ApplyEnableRules();
}

void TfrmMain::cmboImageryLatitudeChange() {
  // The latitude spacing has nothing to do with water: a change keeps the Cover Water mark the
  // user set and only renews the enabled states.
  ApplyEnableRules();
}

void TfrmMain::chkUseOverlaysChange() {
  // The choice is taken from the check box when a run starts.
  BusyTest();
}

void TfrmMain::FormClick() {
  BusyTest();
}

void TfrmMain::StartRun(RunMode mode, const std::string& batchFileName,
                        std::function<WorkerOutcome(WorkerContext&)> body) {
  RunFlags flags;
  flags.mode = mode;
  flags.SingleImageDebugMode = options_.SingleImageDebugMode;
  flags.DebugOutputMode = options_.DebugOutputMode;
  flags.SceneryPacks = options_.SceneryPacks;
  flags.FindTools = true;
  CancelRequested = false;
  Worker = new TMyThread(*this, flags, CancelRequested, batchFileName);
  connect(Worker, &QThread::finished, this, &TfrmMain::TerminateThread, Qt::QueuedConnection);
  if (body) Worker->SetBody(std::move(body));
  Worker->start();
}

void TfrmMain::StartCommandLineBatch() {
  if (options_.BatchFileName.empty()) {
    dialogs_.ShowMessage(this, kEmptyBatchNameMessage);
    return;
  }
  if (BusyTest()) return;
  StartRun(RunMode::Batch, options_.BatchFileName);
}

void TfrmMain::TerminateThread() {
  if (Worker == nullptr) return;
  Worker->wait();
  const WorkerOutcome outcome = Worker->outcome();
  TerminateRun(Worker->context(), outcome);
  delete Worker;
  Worker = nullptr;
  // A cancelled run's bar would stay where the run stopped, looking like work still under way.
  if (outcome == WorkerOutcome::Cancelled || CancelRequested) {
    progress_.Reset(0, 100, 1);
    UpdateProgressBar();
  }
  emit RunEnded(static_cast<int>(outcome));
  if (closePending_) close();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // The batch starts once the window is on the screen, from the event loop.
  if (options_.BatchOnStart) QTimer::singleShot(0, this, [this] { StartCommandLineBatch(); });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (Worker != nullptr) {
    // The program ends only after the run has: it is asked to cancel, and the window closes
    // when the worker has ended. The event loop keeps running meanwhile, so the worker's
    // hand-overs go on being served.
    if (!closePending_) {
      closePending_ = true;
      RequestCancel(CancelRequested, reporter_);
    }
    event->ignore();
    return;
  }
  frmMsg_->close();
  frmPaths_->close();
  frmPreview_->close();
  event->accept();
  emit Closed();
}

void TfrmMain::mousePressEvent(QMouseEvent* event) {
  QMainWindow::mousePressEvent(event);
  FormClick();
}

}  // namespace veltrana
