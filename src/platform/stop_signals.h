#pragma once

class QCoreApplication;

// Ends `app`'s event loop with `exitCode` on SIGTERM (systemd's stop) and
// SIGINT, so that the program leaves through its normal way out and gives its
// locks back. The two signals are blocked and read from a descriptor; a
// program this one starts must unblock them again.
void quitOnStopSignals(QCoreApplication &app, int exitCode);
