// Starts one program and times its start and its end, for the footprint benchmark: from the
// fork to the first map of its 104 by 32 window (as the X server reports it), and, once a line
// arrives on standard input, from SIGTERM to its exit. With --saves FOLDER it also times the
// final save there, from the open of the saves' lock file `.pelm.ini.lock` to its close (the
// save's last step), and the part of the exit after that close.
// Prints "pid N" once the window is mapped, then "map_ms", "exit_ms", "save_ms" and
// "after_save_ms" (-1 where no save was seen) and "status".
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

// When the last save seen opened and closed the saves' lock file.
struct SaveTimes {
    std::optional<Clock::time_point> start;
    std::optional<Clock::time_point> end;
};

void takeSaveEvents(int watch, SaveTimes& times) {
    if (watch < 0) {
        return;
    }
    alignas(inotify_event) char events[4096];
    ssize_t length = 0;
    while ((length = read(watch, events, sizeof events)) > 0) {
        const Clock::time_point now = Clock::now();
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::strcmp(event->name, ".pelm.ini.lock") == 0) {
                if (event->mask & IN_OPEN) {
                    times = {now, std::nullopt};
                } else if (event->mask & IN_CLOSE_WRITE) {
                    times.end = now;
                }
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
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
        inotify_add_watch(watch, saves, IN_OPEN | IN_CLOSE_WRITE);
    }
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
        // The end of the input ends the run all the same.
    }

    SaveTimes final;
    takeSaveEvents(watch, final);  // the minute's saves of the idle run
    final = {};
    const Clock::time_point signalled = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    // Events are taken as they come, so each is stamped within a fraction of a millisecond.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        takeSaveEvents(watch, final);
        usleep(50);
    }
    const Clock::time_point exited = Clock::now();
    takeSaveEvents(watch, final);
    const bool saved = final.start && final.end;
    std::printf("exit_ms %.2f\nsave_ms %.2f\nafter_save_ms %.2f\nstatus %d\n",
                msBetween(signalled, exited), saved ? msBetween(*final.start, *final.end) : -1.0,
                saved ? msBetween(*final.end, exited) : -1.0,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    xcb_disconnect(c);
    return 0;
}
