// A minimal X session manager (XSMP over ICE) for the end-to-end tests: it takes one client
// and, on commands from standard input, asks it to save for a shutdown ("save"), cancels the
// shutdown ("cancel") or ends the session ("die"). It reports on standard output: "listening
// <SESSION_MANAGER value>", "registered", "saved", "closed".
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one poll loop over standard input, the listening sockets and the client's ICE connection.
// Lines of input go to runCommand, which sends the matching request; IceProcessMessages reads what
// the client sends and calls the handlers that newClient installed, and some of these print the
// reports. Until newClient has set client, commands do nothing. closeConnection sets closed, which
// ends the loop.
SmsConn client = nullptr;
IceConn clientIce = nullptr;
bool closed = false;

void say(const char* line) {
    std::printf("%s\n", line);
    // Output to a pipe is buffered, so without the flush a test waiting for this line could wait
    // forever.
    std::fflush(stdout);
}

// Every registration gets a newly generated id, whatever id the client brings from an earlier
// session. Returning 1 accepts the client.
Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    std::free(previousId);
    SmsRegisterClientReply(conn, SmsGenerateClientID(conn));
    say("registered");
    return 1;
}

// Nothing needs an answer here, as runCommand asks for saves without interaction, but newClient
// must supply a handler for each bit it sets in the mask.
void interactRequest(SmsConn, SmPointer, int) {}
void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveYourselfPhase2Request(SmsConn conn, SmPointer) {
    // Granted at once: with one client there are no others whose first phase must finish before.
    SmsSaveYourselfPhase2(conn);
}

void saveYourselfDone(SmsConn, SmPointer, Bool) {
    say("saved");
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    // Frees conn, which client still points to; closed then stops the main loop before another
    // command could use it.
    SmsCleanUp(conn);
    closed = true;
    say("closed");
}

// The properties are not kept, but the handler owns them: each entry and then the array itself has
// to be freed.
void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(props[i]);
    }
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    // setProperties stores nothing, so the answer is an empty list.
    SmsReturnProperties(conn, 0, nullptr);
}

// SMlib calls this when a client opens a session connection. The mask tells it which callbacks are
// filled in, so a new handler needs both its callback and its bit.
Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    client = conn;
    std::memset(callbacks, 0, sizeof(*callbacks));
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

// Every local client may connect: the test's own programs are the only ones that know the
// address.
Bool anyHost(char*) {
    return True;
}

void runCommand(const std::string& command) {
    if (!client) {
        return;
    }
    if (command == "save") {
        // Asks for global and local state to be saved, for a shutdown, with no interaction and
        // without haste.
        SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleNone, False);
    } else if (command == "cancel") {
        SmsShutdownCancelled(client);
    } else if (command == "die") {
        SmsDie(client);
    }
    // ICE buffers what it sends; unflushed, the request would stay here while the loop waits in
    // poll for the reply.
    IceFlush(SmsGetIceConnection(client));
}

}  // namespace

int main() {
    char error[256] = {};
    if (!SmsInitialize("pelmor-tests", "1", newClient, nullptr, anyHost, sizeof(error), error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof(error), error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // Access is decided twice: here for the ICE connection itself, and through the anyHost
        // given to SmsInitialize for the session protocol on top of it.
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    }
    char* ids = IceComposeNetworkIdList(count, listeners);
    std::printf("listening %s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    std::string input;
    while (!closed) {
        // Rebuilt on every turn: entry 0 is standard input, entries 1 to count are the listeners,
        // and the client, once there is one, comes last.
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i) {
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        }
        // With two listeners this is 3. If no client was polled, fds also has size 3, so the
        // comparison further down skips the client, even one accepted during this same turn.
        const std::size_t clientIndex = fds.size();
        if (clientIce) {
            fds.push_back({IceConnectionNumber(clientIce), POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            return 1;
        }
        // When the writing end of a pipe closes, POLLHUP may come alone; read then returns 0 and
        // the program ends.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got <= 0) {
                return 0;
            }
            input.append(buffer, static_cast<std::size_t>(got));
            // One read may bring several commands or part of one. After "save", a newline and
            // "ca", save runs and "ca" stays in input until the rest of its line arrives.
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                runCommand(input.substr(0, end));
                input.erase(0, end + 1);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (fds[static_cast<std::size_t>(i) + 1].revents & POLLIN) {
                IceAcceptStatus status;
                IceConn conn = IceAcceptConnection(listeners[i], &status);
                // The handshake takes several messages. Commands and other connections wait until
                // it has succeeded or failed.
                while (conn && IceConnectionStatus(conn) == IceConnectPending) {
                    IceProcessMessages(conn, nullptr, nullptr);
                }
                if (conn && IceConnectionStatus(conn) == IceConnectAccepted) {
                    clientIce = conn;
                }
            }
        }
        if (clientIndex < fds.size() && (fds[clientIndex].revents & (POLLIN | POLLHUP))) {
            // A client that goes away without closing its session ends up here and is reported
            // with the same word as an orderly close.
            if (IceProcessMessages(clientIce, nullptr, nullptr) != IceProcessMessagesSuccess) {
                say("closed");
                return 0;
            }
        }
    }
    return 0;
}
