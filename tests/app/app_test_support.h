#pragma once

#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>

#include "dialogs.h"
#include "frm_main.h"
#include "frm_msg.h"
#include "support/test_support.h"

namespace veltrana::testing {

// Answers the windows' boxes and dialogs from a script and records what they showed.
class ScriptedDialogs : public Dialogs {
 public:
  QString OpenFileName(QWidget*, const QString& title, const QString& filter) override {
    shown.push_back("open: " + title + " [" + filter + "]");
    return Next();
  }
  QString SaveFileName(QWidget*, const QString& title, const QString& filter) override {
    shown.push_back("save: " + title + " [" + filter + "]");
    return Next();
  }
  QString FolderName(QWidget*, const QString& title, const QString&) override {
    shown.push_back("folder: " + title);
    return Next();
  }
  void ShowMessage(QWidget*, const QString& text) override { shown.push_back("message: " + text); }
  bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
    shown.push_back("ask: " + title + ": " + text);
    return Next() == "yes";
  }
  void ShowError(QWidget*, const QString& text) override { shown.push_back("error: " + text); }
  void ShowAbout(QWidget*, const QString& title, const QString& text) override {
    shown.push_back("about: " + title + ": " + text);
  }

  // The answers, in order; an exhausted script answers as a cancelled dialog.
  std::deque<QString> answers;
  QStringList shown;

 private:
  QString Next() {
    if (answers.empty()) return QString();
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The window's control of that object name; a missing one ends the test program.
template <typename T>
T* Find(QWidget& window, const char* name) {
  T* widget = window.findChild<T*>(name);
  if (widget == nullptr) qFatal("no control %s", name);
  return widget;
}

// Waits for the running worker to end and its end handling to run.
inline bool WaitForRunEnd(TfrmMain& window, int timeoutMs = 60000) {
  if (!window.RunActive()) return true;
  QSignalSpy ended(&window, &TfrmMain::RunEnded);
  return ended.wait(timeoutMs) || !window.RunActive();
}

// Waits until the log holds a line that starts with `start`.
inline bool WaitForLogLine(TfrmMain& window, const std::string& start, int timeoutMs = 30000) {
  return QTest::qWaitFor(
      [&] {
        for (const std::string& line : window.MessageWindow().MessageLog()) {
          if (line.starts_with(start)) return true;
        }
        return false;
      },
      timeoutMs);
}

inline bool LogHasLineStarting(TfrmMain& window, const std::string& start) {
  for (const std::string& line : window.MessageWindow().MessageLog()) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

}  // namespace veltrana::testing
