#pragma once

#include <QWidget>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace veltrana {

class Dialogs;
struct ToolPaths;

// The tool-paths dialog: the DSF converter and 7-Zip, each with its picker.
class TfrmPaths : public QWidget {
  Q_OBJECT

 public:
  // `savePaths` stores the paths file after every use of a picker.
  TfrmPaths(ToolPaths& paths, Dialogs& dialogs, std::function<void()> savePaths, QWidget* parent);

  // Shows the current paths in the two fields.
  void ShowPaths();
  void btnDSFToolPathClick();
  void btn7zipPathClick();
  // OK closes the dialog, as Escape and the window's close button do: each choice is already
  // saved.
  void btnOKClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ToolPaths& paths_;
  Dialogs& dialogs_;
  std::function<void()> savePaths_;
  QPushButton* btnDSFToolPath_;
  QLineEdit* txtDSFToolPath_;
  QPushButton* btn7zipPath_;
  QLineEdit* txt7zipPath_;
  QPushButton* btnOK_;
};

}  // namespace veltrana
