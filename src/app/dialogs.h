#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace veltrana {

// The boxes and file dialogs the windows open. The program shows Qt's own; tests answer them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A file-open dialog; an empty name when the user cancels. An empty filter shows every file.
  virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
  // A file-open dialog for several files; empty when the user cancels. Unless a front end
  // offers more, it asks for one file.
  virtual QStringList OpenFileNames(QWidget* parent, const QString& title, const QString& filter) {
    const QString one = OpenFileName(parent, title, filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
  }
  // A file-save dialog that does not ask about overwriting itself; empty when cancelled.
  virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
  // A folder-selection dialog opened at `start`; empty when cancelled.
  virtual QString FolderName(QWidget* parent, const QString& title, const QString& start) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // A confirmation box with the buttons Yes and No; true only for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
  // The standard error box for a failure that a handler did not expect.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  virtual void ShowAbout(QWidget* parent, const QString& title, const QString& text) = 0;
};

class QtDialogs : public Dialogs {
 public:
  QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
  QStringList OpenFileNames(QWidget* parent, const QString& title, const QString& filter) override;
  QString SaveFileName(QWidget* parent, const QString& title, const QString& filter) override;
  QString FolderName(QWidget* parent, const QString& title, const QString& start) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  void ShowAbout(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace veltrana
