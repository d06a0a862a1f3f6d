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
#include "job/input_file.h"
#include "platform/file_ops.h"
#include "window_helpers.h"

namespace veltrana {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <std::size_t N>
QComboBox* MakeList(QWidget* parent, const char* name, const std::array<std::string_view, N>& list,
                    int initial, const char* hint, int visible = 10) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(false);
  box->setMaxVisibleItems(visible);
  for (std::string_view entry : list) box->addItem(Q(entry));
  box->setCurrentIndex(initial);
  box->setToolTip(hint);
  return box;
}

QLineEdit* MakeField(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  if (hint != nullptr) field->setToolTip(hint);
  return field;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect where,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(where);
  label->setAlignment(align);
  return label;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(name);
  check->setToolTip(hint);
  return check;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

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
  setWindowTitle(Q(WindowCaption(options_)));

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

void TfrmMain::BuildControls(QWidget* c) {
  btnReadInput = MakeButton(c, "btnReadInput", "Read Input");
  btnReadInput->setGeometry(8, 8, 100, 25);
  btnXPlanePath = MakeButton(c, "btnXPlanePath", "X-Plane Path");
  btnXPlanePath->setGeometry(114, 8, 100, 25);
  txtXPlanePath = MakeField(c, "txtXPlanePath", "", nullptr);
  txtXPlanePath->setReadOnly(true);
  txtXPlanePath->setFocusPolicy(Qt::NoFocus);
  txtXPlanePath->setGeometry(220, 8, 405, 25);

  MakeLabel(c, "lblSceneryName", "What do you want the scenery name to be?", {8, 44, 330, 22});
  txtSceneryName = MakeField(c, "txtSceneryName", "",
                             "No spaces in the name, for example KSTF_Photo or Tupelo2019.\n"
                             "This also MUST be the prefix for your terrain and photo files.");
  txtSceneryName->setGeometry(340, 44, 170, 22);
  MakeLabel(c, "lblLonImages", "How many images are in your scenery from west to east?",
            {8, 72, 330, 22});
  const char* countHint =
      "Max is unlimited, but be careful.\nYour computer must be able to handle it.";
  txtLonImages = MakeField(c, "txtLonImages", "", countHint);
  txtLonImages->setGeometry(340, 72, 60, 22);
  MakeLabel(c, "lblLatImages", "How many images are in your scenery from south to north?",
            {8, 100, 330, 22});
  txtLatImages = MakeField(c, "txtLatImages", "", countHint);
  txtLatImages->setGeometry(340, 100, 60, 22);

  MakeLabel(c, "lblImageStart", "Image # Start:", {520, 44, 105, 22})
      ->setToolTip("Use these fields if you wish to start your image numbering with an offset.");
  MakeLabel(c, "lblXstart", "X:", {520, 72, 18, 22});
  txtXstart = MakeField(c, "txtXstart", "1",
                        "The number of the first image in the X direction (west to east).");
  txtXstart->setGeometry(540, 72, 60, 22);
  MakeLabel(c, "lblYstart", "Y:", {520, 100, 18, 22});
  txtYstart = MakeField(c, "txtYstart", "1",
                        "The number of the first image in the Y direction (south to north).");
  txtYstart->setGeometry(540, 100, 60, 22);

  MakeLabel(c, "lblCoordinates", "Enter the coordinates of the:", {8, 136, 180, 22});
  cmboCoordinates = MakeList(c, "cmboCoordinates", kCoordinatesList, 0,
                             "What are your input coordinates based on?");
  cmboCoordinates->setGeometry(190, 136, 170, 22);

  // The coordinates as a compass: north on top, south below, west left, east right.
  MakeLabel(c, "lblNorth", "North", {125, 164, 110, 16}, Qt::AlignCenter);
  txtLatNorth = MakeField(c, "txtLatNorth", "", "Northern Latitude.\nEx: 33.878534");
  txtLatNorth->setGeometry(125, 180, 110, 22);
  MakeLabel(c, "lblWest", "West", {8, 206, 38, 22});
  txtLonWest = MakeField(c, "txtLonWest", "", "Western Longitude.\nEx: -88.643745");
  txtLonWest->setGeometry(46, 206, 110, 22);
  txtLonEast = MakeField(c, "txtLonEast", "", "Eastern Longitude.Ex: -88.423985");
  txtLonEast->setGeometry(204, 206, 110, 22);
  MakeLabel(c, "lblEast", "East", {318, 206, 40, 22});
  txtLatSouth = MakeField(c, "txtLatSouth", "", "Southern Latitude.\nEx: 33.612474");
  txtLatSouth->setGeometry(125, 232, 110, 22);
  MakeLabel(c, "lblSouth", "South", {125, 256, 110, 16}, Qt::AlignCenter);

  const int labelX = 380, listX = 490, listW = 135;
  MakeLabel(c, "lblMethod", "Method:", {labelX, 136, 108, 22});
  cmboMethod = MakeList(
      c, "cmboMethod", kMethodList, 0,
      "(1) New mesh: Reconstructs the original X-Plane mesh and maps the images to it "
      "(recommended).\n"
      "(2) Draped Poly: Uses draped polygons to lay the images on top of the underlying terrain "
      "(less-efficient).");
  cmboMethod->setGeometry(listX, 136, listW, 22);
  MakeLabel(c, "lblVersion", "X-Plane Version:", {labelX, 164, 108, 22});
  cmboVersion =
      MakeList(c, "cmboVersion", kVersionList, 3, "Select which version of X-Plane you are using.");
  cmboVersion->setGeometry(listX, 164, listW, 22);
  MakeLabel(c, "lblLayerGroup", "Layer group:", {labelX, 192, 108, 22});
  cmboLayerGroup = MakeList(c, "cmboLayerGroup", kLayerGroupList, 7,
                            "Which layer group do you want the images to be in?\n"
                            "This determines what your images are on top of and what's on top of "
                            "your images.",
                            12);
  cmboLayerGroup->setGeometry(listX, 192, listW, 22);
  MakeLabel(c, "lblImageSize", "Image Size:", {labelX, 220, 108, 22});
  cmboImageSize = MakeList(c, "cmboImageSize", kImageSizeList, 2,
                           "Select the size (in pixels) of your images.", 12);
  cmboImageSize->setGeometry(listX, 220, listW, 22);
  MakeLabel(c, "lblImageType", "Image Type:", {labelX, 248, 108, 22});
  cmboImageType =
      MakeList(c, "cmboImageType", kImageTypeList, 1, "Select which type of image you are using.");
  cmboImageType->setGeometry(listX, 248, listW, 22);
  MakeLabel(c, "lblLayerOffset", "Layer offset:", {labelX, 276, 108, 22});
  cmboLayerOffset =
      MakeList(c, "cmboLayerOffset", kLayerOffsetList, 3,
               "The offset in meters of your images above or below the selected layer group.");
  cmboLayerOffset->setGeometry(listX, 276, listW, 22);
  MakeLabel(c, "lblImageryLatitude", "Imagery Latitude:", {labelX, 304, 108, 22});
  cmboImageryLatitude = MakeList(
      c, "cmboImageryLatitude", kImageryLatitudeList, 0,
      "(1) Linear: Uses a linear variation in latitude across the scenery area (most likely, "
      "recommended)\n"
      "\n"
      "(2) Mercator: Uses a mercator projection of latitude across the scenery area.  Could help "
      "the latitude alignment depending on how you got your images.");
  cmboImageryLatitude->setGeometry(listX, 304, listW, 22);

  const char* lodHint = "If you're not sure what these do, see the help file before changing.";
  MakeLabel(c, "lblLOD", "Level of Detail", {8, 284, 150, 18})->setToolTip(lodHint);
  MakeLabel(c, "lblNear", "Near", {8, 306, 34, 22});
  txtNearLOD = MakeField(c, "txtNearLOD", "0.0", lodHint);
  txtNearLOD->setGeometry(42, 306, 70, 22);
  MakeLabel(c, "lblFar", "Far", {124, 306, 28, 22});
  txtFarLOD = MakeField(c, "txtFarLOD", "-1.0", lodHint);
  txtFarLOD->setGeometry(152, 306, 70, 22);

  chkNewBlock = MakeCheck(c, "chkNewBlock", "New Block?",
                          "If this is an additional block of scenery in a previously processed "
                          "DSF, check this box.");
  chkNewBlock->setGeometry(8, 342, 120, 22);
  chkUseOverlays = MakeCheck(c, "chkUseOverlays", "Use Overlays",
                             "Check this to use overlay patches.  Allows use of transparency with "
                             "Method 1.");
  chkUseOverlays->setGeometry(130, 342, 120, 22);
  chkCoverWater = MakeCheck(c, "chkCoverWater", "Cover Water?",
                            "If you want Veltrana to cover the default X-Plane water, check this "
                            "box.");
  chkCoverWater->setGeometry(260, 342, 120, 22);
  chkHaveLIT = MakeCheck(c, "chkHaveLIT", "Have LIT (night) textures?",
                         "If you have night textures for your scenery, check this box so Veltrana "
                         "will generate the code to include them.");
  chkHaveLIT->setGeometry(8, 366, 240, 22);
  chkLITonly = MakeCheck(c, "chkLITonly", "LIT only?",
                         "If you have ONLY night textures for your scenery, check this box so "
                         "Veltrana will generate the code to include them.");
  chkLITonly->setGeometry(260, 366, 120, 22);

  btnSaveInput = MakeButton(c, "btnSaveInput", "Save Input");
  btnSaveInput->setGeometry(8, 404, 130, 28);
  btnGenerateXPlane = MakeButton(c, "btnGenerateXPlane", "Generate X-Plane");
  btnGenerateXPlane->setGeometry(251, 404, 130, 28);
  btnCancel = MakeButton(c, "btnCancel", "Cancel");
  btnCancel->setGeometry(495, 404, 130, 28);

  QLabel* status = MakeLabel(c, "lblStatusCaption", "Status:", {8, 442, 48, 18});
  QFont bold = status->font();
  bold.setBold(true);
  status->setFont(bold);
  lblStatus = MakeLabel(c, "lblStatus", "Ready ...", {58, 442, 567, 18});
  ProgressBar = new QProgressBar(c);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setTextVisible(false);
  ProgressBar->setFocusPolicy(Qt::TabFocus);
  ProgressBar->setGeometry(8, 466, 617, 16);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);

  connect(btnReadInput, &QPushButton::clicked, this, &TfrmMain::btnReadInputClick);
  connect(btnXPlanePath, &QPushButton::clicked, this, &TfrmMain::btnXPlanePathClick);
  connect(btnSaveInput, &QPushButton::clicked, this, &TfrmMain::btnSaveInputClick);
  connect(btnGenerateXPlane, &QPushButton::clicked, this, &TfrmMain::btnGenerateXPlaneClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
  connect(chkLITonly, &QCheckBox::toggled, this, &TfrmMain::chkLITonlyChange);
  connect(chkUseOverlays, &QCheckBox::clicked, this, &TfrmMain::chkUseOverlaysChange);
  connect(cmboMethod, &QComboBox::currentIndexChanged, this, [this] {
    if (!showingJob_) cmboMethodChange();
  });
  connect(cmboImageryLatitude, &QComboBox::currentIndexChanged, this, [this] {
    if (!showingJob_) cmboImageryLatitudeChange();
  });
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
  QMenu* generate = bar->addMenu("Generate");
  generate->setObjectName("mnuGenerate");
  add(generate, "mnuGenerateXPlane", "X-Plane", &TfrmMain::btnGenerateXPlaneClick);
  add(generate, "mnuGenerateAC3D", "AC3D", &TfrmMain::mnuGenerateAC3DClick);
  QMenu* messages = bar->addMenu("Messages");
  messages->setObjectName("mnuMessages");
  add(messages, "mnuShowMessages", "Show Messages", &TfrmMain::mnuShowMessagesClick);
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
  if (toStatus) lblStatus->setText(QString::fromStdString(StatusForm(text)));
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
  LogMessage("Form reset", true);
}

void TfrmMain::mnuBatchClick() {
  if (BusyTest()) return;
  const QString chosen = dialogs_.OpenFileName(this, "Select a batch input file (*.txt)", "*.txt");
  if (chosen.isEmpty()) return;
  StartRun(RunMode::Batch, FromQtPath(chosen));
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

void TfrmMain::StartRun(RunMode mode, const std::string& batchFileName) {
  RunFlags flags;
  flags.mode = mode;
  flags.SingleImageDebugMode = options_.SingleImageDebugMode;
  flags.DebugOutputMode = options_.DebugOutputMode;
  Worker = new TMyThread(*this, flags, CancelRequested, batchFileName);
  connect(Worker, &QThread::finished, this, &TfrmMain::TerminateThread, Qt::QueuedConnection);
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
  TerminateRun(Worker->context());
  const WorkerOutcome outcome = Worker->outcome();
  delete Worker;
  Worker = nullptr;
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
  event->accept();
  emit Closed();
}

void TfrmMain::mousePressEvent(QMouseEvent* event) {
  QMainWindow::mousePressEvent(event);
  FormClick();
}

}  // namespace veltrana
