#pragma once
// SIGTERM, SIGINT and SIGHUP (and so the session manager's logout) end the application through its
// orderly quit, so that termination saves run instead of the process dying mid-write.

namespace quorin::app {

// Installs the handlers; call once, after the QApplication exists.
void quitOnTerminationSignals();

}  // namespace quorin::app
