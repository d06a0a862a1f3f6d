#pragma once

class QWidget;

namespace veltrana {

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C in the starting terminal, kill) close the window
// as its close button does: a running run is asked to cancel and the program ends once it has.
// Without this they would end the program in the middle of writing a package.
void CloseOnTerminationSignals(QWidget& window);

}  // namespace veltrana
