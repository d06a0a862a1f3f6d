#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/geo_math.h"
#include "command_line.h"
#include "dialogs.h"
#include "frm_main.h"
#include "quit_signals.h"
#include "window_helpers.h"

namespace {

bool IsWord(const char* arg, const char* name) {
  return (arg[0] == '-' && std::strcmp(arg + 1, name) == 0) ||
         (arg[0] == '-' && arg[1] == '-' && std::strcmp(arg + 2, name) == 0);
}

// Qt ends a program that finds no display with a message about platform plugins; say plainly
// what is missing instead.
bool HaveDisplay() {
#ifdef __linux__
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (IsWord(argv[k], "help") || std::strcmp(argv[k], "-h") == 0) {
      std::fputs(veltrana::kDesktopUsage, stdout);
      return 0;
    }
    if (IsWord(argv[k], "version")) {
      std::printf("veltrana %s\n", std::string(veltrana::ProgramVersion).c_str());
      return 0;
    }
  }
  if (!HaveDisplay()) {
    std::fputs(
        "veltrana: there is no display to open the window on (DISPLAY is not set). Start it "
        "in a desktop session, or use veltrana-cli.\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // Qt takes the user's locale for the C library too; numbers stay in the C form.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("Veltrana");
  QApplication::setApplicationDisplayName("Veltrana");
  // The program ends when the main window closes, whatever other window is open.
  app.setQuitOnLastWindowClosed(false);

  // Qt has taken its own options (-platform, -style, ...) out of the list.
  std::vector<std::string> args;
  const QStringList words = QApplication::arguments();
  for (qsizetype k = 1; k < words.size(); ++k) args.push_back(words[k].toLocal8Bit().toStdString());

  veltrana::QtDialogs dialogs;
  // An option that is not known would otherwise be dropped without a word.
  if (veltrana::RefuseUnknownOptions(args, dialogs)) return 2;
  veltrana::TfrmMain window(args, dialogs);
  QObject::connect(&window, &veltrana::TfrmMain::Closed, &app, &QApplication::quit);
  veltrana::CloseOnTerminationSignals(window);
  window.show();
  return app.exec();
}
