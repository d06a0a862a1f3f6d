#include "window_helpers.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "command_line.h"
#include "dialogs.h"

namespace veltrana {

bool RefuseUnknownOptions(const std::vector<std::string>& args, Dialogs& dialogs) {
  const std::vector<std::string> unknown = UnknownDesktopOptions(args);
  if (unknown.empty()) return false;
  dialogs.ShowMessage(nullptr, ToQString(UnknownOptionsMessage(unknown)));
  return true;
}

void CentreOnScreen(QWidget& window) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQtPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString ToQtPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PickPath(Dialogs& dialogs, QWidget* parent, PathKind kind, const std::string& current) {
  QString chosen;
  switch (kind) {
    case PathKind::XPlaneFolder:
      chosen = dialogs.FolderName(parent, "Select the X-Plane folder", ToQtPath(current));
      break;
    case PathKind::DSFTool:
      chosen = dialogs.OpenFileName(parent, "Select the DSFTool executable", QString());
      break;
    case PathKind::SevenZip:
      chosen = dialogs.OpenFileName(parent, "Select the 7-zip executable (7za or 7zr)", QString());
      break;
  }
  return chosen.isEmpty() ? current : FromQtPath(chosen);
}

}  // namespace veltrana
