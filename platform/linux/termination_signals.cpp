// The self-pipe behind the termination signals: the handlers only write one byte each.
#include "platform/linux/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace pelmor {

namespace {

constexpr std::array<int, 3> kTerminationSignals{SIGTERM, SIGHUP, SIGINT};

static_assert(std::atomic<int>::is_always_lock_free,
              "the handler must read the descriptor without a lock");
std::atomic<int> readFd{-1};
std::atomic<int> writeFd{-1};

// Runs in signal context: write(2) is async-signal-safe, and errno is put back so the code the
// signal interrupted does not see it change. A full pipe drops the byte, which is harmless: the
// reader is already due to wake up.
extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(writeFd.load(std::memory_order_relaxed), &byte, 1);
    static_cast<void>(written);
    errno = savedErrno;
}

// A hang-up or interrupt that was ignored when the program started (nohup, a script's
// background job) stays ignored; SIGTERM is always handled.
bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return signal != SIGTERM && ::sigaction(signal, nullptr, &current) == 0 &&
           current.sa_handler == SIG_IGN;
}

bool installHandler(int signal) {
    if (ignoredAtStart(signal)) {
        return true;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

void record(ReceivedSignals& received, unsigned char byte) {
    switch (byte) {
        case SIGTERM:
            received.terminate = true;
            break;
        case SIGHUP:
            received.hangUp = true;
            break;
        case SIGINT:
            received.interrupt = true;
            break;
        default:
            break;
    }
}

}  // namespace

int installTerminationSignalHandlers() {
    if (readFd.load() >= 0) {
        return readFd.load();
    }
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        return -1;
    }
    // The write end must be in place before a handler can run.
    writeFd.store(ends[1]);
    readFd.store(ends[0]);
    for (const int signal : kTerminationSignals) {
        if (!installHandler(signal)) {
            return -1;
        }
    }
    return ends[0];
}

int terminationSignalFd() {
    return readFd.load();
}

ReceivedSignals drainTerminationSignals() {
    ReceivedSignals received;
    const int fd = readFd.load();
    if (fd < 0) {
        return received;
    }
    std::array<unsigned char, 64> bytes{};
    for (;;) {
        const ssize_t count = ::read(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return received;
        }
        for (ssize_t i = 0; i < count; ++i) {
            record(received, bytes[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace pelmor
