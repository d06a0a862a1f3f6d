#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace veltrana {

class Dialogs;

// The Message Log window: every line logged since the program started, and Save Log.
class TfrmMsg : public QWidget {
  Q_OBJECT

 public:
  TfrmMsg(Dialogs& dialogs, QWidget* parent);

  // Appends one line; lines are never removed while the program runs.
  void AppendLine(const std::string& text);
  const std::vector<std::string>& MessageLog() const { return lines_; }

  // Save Log: a file-save dialog, the name taken unchanged, the overwrite question for an
  // existing file, then every line in order, each followed by CR LF.
  void btnSaveLogClick();

 private:
  Dialogs& dialogs_;
  QPlainTextEdit* mmoMsg_;
  QPushButton* btnSaveLog_;
  std::vector<std::string> lines_;
};

}  // namespace veltrana
