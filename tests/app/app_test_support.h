#pragma once

#include <QDir>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "frm_main.h"
#include "frm_msg.h"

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

// A fresh working folder for one test, left when the test ends.
class WorkingFolder {
 public:
  WorkingFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~WorkingFolder() { QDir::setCurrent(previous_); }
  std::filesystem::path path() const { return dir_.path().toStdString(); }

 private:
  QString previous_;
  QTemporaryDir dir_;
};

// Lays out `root` as the repository root is laid out for the demo: a copy of examples/demo
// (without a package a demo run left there) and the converter where the demo job names it.
inline void CopyDemo(const std::filesystem::path& root, const std::string& converter) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "examples");
  fs::copy(fs::path(VELTRANA_SOURCE_DIR) / "examples/demo", root / "examples/demo",
           fs::copy_options::recursive);
  fs::remove_all(root / "examples/demo/X-Plane 11/Custom Scenery/VeltranaDemo");
  fs::create_directories(root / "build/src/dsftool");
  fs::create_symlink(converter, root / "build/src/dsftool/veltrana-dsftool");
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool HaveSevenZip() {
  return std::filesystem::exists("/usr/bin/7zz");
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
