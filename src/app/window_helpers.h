#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace veltrana {

class Dialogs;

// Shows one box naming the command line's unknown options (UnknownDesktopOptions) and returns
// true when there are any; the program then ends with status 2 before its window opens.
bool RefuseUnknownOptions(const std::vector<std::string>& args, Dialogs& dialogs);

// Moves a window to the middle of its screen's free area.
void CentreOnScreen(QWidget& window);

// UTF-8 text as a QString.
QString ToQString(std::string_view text);

// A path as the file system takes it, and back.
std::string FromQtPath(const QString& path);
QString ToQtPath(const std::string& path);

// The three tool paths that a picker chooses.
enum class PathKind { XPlaneFolder, DSFTool, SevenZip };

// One routine for the three path pickers: a folder dialog for X-Plane, a file-open dialog for
// the two programs, titled "Select the " + what. Returns the chosen path, or `current` when the
// user cancels.
std::string PickPath(Dialogs& dialogs, QWidget* parent, PathKind kind, const std::string& current);

}  // namespace veltrana
