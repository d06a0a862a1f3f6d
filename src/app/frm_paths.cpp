#include "frm_paths.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "dialogs.h"
#include "job/scenery_job.h"
#include "window_helpers.h"

namespace veltrana {
namespace {

// A path field: shows the path, is read-only and is left out of the tab order.
QLineEdit* PathField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  return field;
}

}  // namespace

TfrmPaths::TfrmPaths(ToolPaths& paths, Dialogs& dialogs, std::function<void()> savePaths,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      paths_(paths),
      dialogs_(dialogs),
      savePaths_(std::move(savePaths)) {
  setObjectName("frmPaths");
  setWindowTitle("Select the tool paths");
  setFixedSize(518, 124);

  btnDSFToolPath_ = new QPushButton("DSFTool Path", this);
  btnDSFToolPath_->setObjectName("btnDSFToolPath");
  btnDSFToolPath_->setGeometry(12, 16, 100, 25);
  txtDSFToolPath_ = PathField(this, "txtDSFToolPath");
  txtDSFToolPath_->setGeometry(120, 16, 386, 25);

  btn7zipPath_ = new QPushButton("7-zip Path", this);
  btn7zipPath_->setObjectName("btn7zipPath");
  btn7zipPath_->setGeometry(12, 52, 100, 25);
  txt7zipPath_ = PathField(this, "txt7zipPath");
  txt7zipPath_->setGeometry(120, 52, 386, 25);

  btnOK_ = new QPushButton("OK", this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setGeometry(418, 88, 88, 25);
  btnOK_->setDefault(true);

  connect(btnOK_, &QPushButton::clicked, this, &TfrmPaths::btnOKClick);
  connect(btnDSFToolPath_, &QPushButton::clicked, this, &TfrmPaths::btnDSFToolPathClick);
  connect(btn7zipPath_, &QPushButton::clicked, this, &TfrmPaths::btn7zipPathClick);
  ShowPaths();
  CentreOnScreen(*this);
}

void TfrmPaths::ShowPaths() {
  txtDSFToolPath_->setText(ToQtPath(paths_.DSFToolPath));
  txt7zipPath_->setText(ToQtPath(paths_.SevenZipPath));
}

void TfrmPaths::btnDSFToolPathClick() {
  paths_.DSFToolPath = PickPath(dialogs_, this, PathKind::DSFTool, paths_.DSFToolPath);
  ShowPaths();
  savePaths_();
}

void TfrmPaths::btn7zipPathClick() {
  paths_.SevenZipPath = PickPath(dialogs_, this, PathKind::SevenZip, paths_.SevenZipPath);
  ShowPaths();
  savePaths_();
}

void TfrmPaths::btnOKClick() {
  close();
}

void TfrmPaths::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace veltrana
