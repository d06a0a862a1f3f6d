#pragma once

#include <QWidget>
#include <functional>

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

 private:
  ToolPaths& paths_;
  Dialogs& dialogs_;
  std::function<void()> savePaths_;
  QPushButton* btnDSFToolPath_;
  QLineEdit* txtDSFToolPath_;
  QPushButton* btn7zipPath_;
  QLineEdit* txt7zipPath_;
};

}  // namespace veltrana
