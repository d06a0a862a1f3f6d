#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "dialogs.h"
#include "frm_main.h"
#include "quit_signals.h"

int main(int argc, char** argv) {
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
  veltrana::TfrmMain window(args, dialogs);
  QObject::connect(&window, &veltrana::TfrmMain::Closed, &app, &QApplication::quit);
  veltrana::CloseOnTerminationSignals(window);
  window.show();
  return app.exec();
}
