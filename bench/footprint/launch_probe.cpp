// Starts one program and times its start and its end, for the footprint benchmark: from the
// fork to the first map of its 104 by 32 window (as the X server reports it), and, once a line
// arrives on standard input, from SIGTERM to its exit, with the part of that after its last
// rename of a file into the folder given by --saves (the settings file's save).
// Prints "pid N" once the window is mapped, then "map_ms", "exit_ms", "after_save_ms" (-1 when
// nothing was renamed there) and "status".
// Usage: launch_probe [--saves FOLDER] program [arguments...]
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "launch_probe: %s\n", what);
    std::exit(2);
}

pid_t spawn(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    if (pid < 0) {
        fail("cannot fork");
    }
    return pid;
}

// Whether a window the root just got is the program's main window, by its size.
bool isMainWindowSize(const xcb_create_notify_event_t& created) {
    return created.width == 104 && created.height == 32 && !created.override_redirect;
}

// Waits for the first map of a new 104 by 32 top-level window. The window is watched from its
// creation; one mapped before the watch took hold counts as mapped at that moment.
Clock::time_point waitForFirstMap(xcb_connection_t* c) {
    for (;;) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (!event) {
            fail("the X connection broke");
        }
        const Clock::time_point now = Clock::now();
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (isMainWindowSize(*created)) {
                const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &mask);
                xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, created->window), nullptr);
                const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
                std::free(attributes);
                if (mapped) {
                    std::free(event);
                    return Clock::now();
                }
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event == map->window) {  // on the watched window itself, not on the root
                std::free(event);
                return now;
            }
        }
        std::free(event);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* saves = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--saves") == 0) {
        saves = argv[2];
        first = 3;
    }
    if (first >= argc) {
        fail("usage: launch_probe [--saves FOLDER] program [arguments...]");
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fail("cannot connect to the X server");
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the watch holds before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn(argv + first);
    const Clock::time_point mapped = waitForFirstMap(c);
    std::printf("pid %d\nmap_ms %.2f\n", pid, msBetween(started, mapped));
    std::fflush(stdout);

    int watch = -1;
    if (saves) {
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(watch, saves, IN_MOVED_TO);
    }
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
        // The end of the input ends the run all the same.
    }

    std::optional<Clock::time_point> lastRename;
    const Clock::time_point signalled = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    // Renames are taken as they come, so each is stamped within a millisecond.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        pollfd readable{watch, POLLIN, 0};
        if (watch >= 0 && poll(&readable, 1, 0) > 0) {
            char events[4096];
            if (read(watch, events, sizeof events) > 0) {
                lastRename = Clock::now();
            }
        }
        usleep(100);
    }
    const Clock::time_point exited = Clock::now();
    std::printf("exit_ms %.2f\nafter_save_ms %.2f\nstatus %d\n", msBetween(signalled, exited),
                lastRename ? msBetween(*lastRename, exited) : -1.0,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    xcb_disconnect(c);
    return 0;
}
