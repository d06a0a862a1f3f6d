// The main window's controls: every one at its place in the 633 × 488 client area, with its
// caption, initial text and hint.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <string_view>

#include "frm_main.h"
#include "window_helpers.h"

namespace veltrana {
namespace {

template <std::size_t N>
QComboBox* MakeList(QWidget* parent, const char* name, const std::array<std::string_view, N>& list,
                    int initial, const char* hint, int visible = 10) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(false);
  box->setMaxVisibleItems(visible);
  for (std::string_view entry : list) box->addItem(ToQString(entry));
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

void TfrmMain::BuildControls(QWidget* c) {
  BuildPathRow(c);
  BuildSceneryFields(c);
  BuildCoordinateFields(c);
  BuildOptionLists(c);
  BuildLodAndChecks(c);
  BuildButtonsAndStatus(c);
  ConnectControls();
}

void TfrmMain::BuildPathRow(QWidget* c) {
  btnReadInput = MakeButton(c, "btnReadInput", "Read Input");
  btnReadInput->setGeometry(8, 8, 100, 25);
  btnXPlanePath = MakeButton(c, "btnXPlanePath", "X-Plane Path");
  btnXPlanePath->setGeometry(114, 8, 100, 25);
  txtXPlanePath = MakeField(c, "txtXPlanePath", "", nullptr);
  txtXPlanePath->setReadOnly(true);
  txtXPlanePath->setFocusPolicy(Qt::NoFocus);
  txtXPlanePath->setGeometry(220, 8, 405, 25);
}

void TfrmMain::BuildSceneryFields(QWidget* c) {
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
}

void TfrmMain::BuildCoordinateFields(QWidget* c) {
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
}

void TfrmMain::BuildOptionLists(QWidget* c) {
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
}

void TfrmMain::BuildLodAndChecks(QWidget* c) {
  const char* lodHint =
      "If you're not sure what these do, see \"The job file\" in the README before changing.";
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
}

void TfrmMain::BuildButtonsAndStatus(QWidget* c) {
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
}

void TfrmMain::ConnectControls() {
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

}  // namespace veltrana
