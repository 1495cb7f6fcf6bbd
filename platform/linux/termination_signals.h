// SIGTERM, SIGHUP and SIGINT turned into readable bytes on a pipe, so the event loop can end
// the session the same way as a close of the main window.
#pragma once

namespace pelmor {

// The termination signals that arrived since the last drain.
struct ReceivedSignals {
    bool terminate = false;  // SIGTERM
    bool hangUp = false;     // SIGHUP
    bool interrupt = false;  // SIGINT

    bool any() const { return terminate || hangUp || interrupt; }
};

// Installs the handlers (once; later calls only return the descriptor). Returns the pipe's
// non-blocking read end, to be watched for readability, or -1 when the pipe or a handler could
// not be set up.
int installTerminationSignalHandlers();

// The read end returned by the installation, or -1 before it.
int terminationSignalFd();

// Reads every pending byte off the pipe and reports which signals they stand for.
ReceivedSignals drainTerminationSignals();

}  // namespace pelmor
