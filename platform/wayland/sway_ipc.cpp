// sway's IPC: each message is "i3-ipc", the payload's length and the message's type (both 32
// bits in the machine's order), then the payload, JSON. Events carry the type's high bit.
#include "platform/wayland/sway_ipc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pelmor {

namespace {

// Mirrors sway's window tree over a Unix stream socket, so that whether an output shows a
// fullscreen window can be answered from memory. The constructor subscribes to changes and asks
// for the first tree; from then on the notifier drives readable, which cuts the byte stream into
// messages and hands each to received. An event only causes another tree request, and a tree
// answer replaces tree_ and emits changed. Read and write errors, a wrong magic and an oversized
// length end in lose, after which a null notifier_ marks the connection as gone.
constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
// Six bytes of magic without the terminating zero, then two 32-bit words: 14 bytes.
constexpr std::size_t kHeaderSize = kMagicSize + 8;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kEvent = 0x80000000u;
// sway's trees are a few kilobytes a window; anything far larger is no answer of sway's.
constexpr std::uint32_t kLongestPayload = 64u << 20;

// Converts a JSON node and, by recursion, all below it. A missing key or one of another type reads
// as 0, false or empty, so an incomplete node comes out as an ordinary one that is not shown.
SwayNode nodeFrom(const QJsonObject& object) {
    SwayNode node;
    node.kind = object.value(QLatin1String("type")).toString() == QLatin1String("output")
                    ? SwayNode::Kind::Output
                    : SwayNode::Kind::Other;
    const QJsonObject rect = object.value(QLatin1String("rect")).toObject();
    node.rect = {rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                 rect.value(QLatin1String("width")).toInt(),
                 rect.value(QLatin1String("height")).toInt()};
    node.fullscreenMode = object.value(QLatin1String("fullscreen_mode")).toInt();
    node.visible = object.value(QLatin1String("visible")).toBool();
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : object.value(QLatin1String(children)).toArray()) {
            node.nodes.push_back(nodeFrom(child.toObject()));
        }
    }
    return node;
}

std::uint32_t readWord(const char* at) {
    std::uint32_t word = 0;
    // The words start at offsets 6 and 10 of the buffer, which need not be aligned for a direct
    // 32-bit read, so they are copied out.
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

std::unique_ptr<SwayIpc> SwayIpc::open() {
    const char* path = std::getenv("SWAYSOCK");
    sockaddr_un address{};
    // The >= keeps a byte for the terminating zero that strcpy writes below: with a sun_path of
    // 108 bytes, the longest path accepted has 107 characters.
    if (!path || !*path || std::strlen(path) >= sizeof address.sun_path) {
        return nullptr;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return nullptr;
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return nullptr;
    }
    return std::unique_ptr<SwayIpc>(new SwayIpc(socket));
}

SwayIpc::SwayIpc(int socket)
    : socket_(socket),
      notifier_(std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SwayIpc::readable);
    // Subscribed before the tree is asked for, so that a change made after the tree was read
    // arrives as an event and is not missed.
    send(kSubscribe, R"(["window","workspace","output"])");
    askForTree();
}

SwayIpc::~SwayIpc() {
    // The notifier watches the descriptor, so it has to go before the descriptor is closed.
    notifier_.reset();
    ::close(socket_);
}

bool SwayIpc::showsFullscreen(const OutputArea& area) const {
    return tree_ && pelmor::showsFullscreen(*tree_, area);
}

void SwayIpc::send(std::uint32_t type, const QByteArray& payload) {
    QByteArray message(kMagic, kMagicSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    // A few dozen bytes to a local socket: written whole, or the connection is lost.
    for (qsizetype sent = 0; sent < message.size();) {
        // A peer that has gone gives an error here instead of a SIGPIPE, which would by default
        // end the program.
        const ssize_t n = ::send(socket_, message.constData() + sent,
                                 static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            lose();
            return;
        }
        sent += n;
    }
}

void SwayIpc::readable() {
    char chunk[65536];
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n <= 0) {
        lose();
        return;
    }
    input_.append(chunk, n);
    // One read may bring several messages or only part of one, so whole messages are taken off the
    // front and the rest waits in input_ for the next read.
    while (input_.size() >= static_cast<qsizetype>(kHeaderSize)) {
        if (!input_.startsWith(QByteArray(kMagic, kMagicSize))) {
            lose();
            return;
        }
        const std::uint32_t length = readWord(input_.constData() + kMagicSize);
        const std::uint32_t type = readWord(input_.constData() + kMagicSize + 4);
        if (length > kLongestPayload) {
            lose();
            return;
        }
        // With a length of 100 the message takes 114 bytes. If 200 have come, 86 stay for the next
        // pass; if 90 have come, nothing is removed until more arrive.
        if (input_.size() < static_cast<qsizetype>(kHeaderSize + length)) {
            return;
        }
        const QByteArray payload = input_.mid(kHeaderSize, length);
        input_.remove(0, static_cast<qsizetype>(kHeaderSize + length));
        received(type, payload);
        // Handling the message may send a new request, and a failed send calls lose.
        if (!notifier_) {
            return;  // lost meanwhile
        }
    }
}

void SwayIpc::received(std::uint32_t type, const QByteArray& payload) {
    if (type & kEvent) {
        askForTree();
        return;
    }
    if (type != kGetTree) {
        return;  // the subscription's answer
    }
    asked_ = false;
    const QJsonDocument tree = QJsonDocument::fromJson(payload);
    // An answer that is no JSON object leaves the previous tree in force.
    if (tree.isObject()) {
        tree_ = nodeFrom(tree.object());
        emit changed();
    }
    // The flag is cleared before asking, so that an event coming during the new request can set it
    // again.
    if (std::exchange(askAgain_, false)) {
        askForTree();
    }
}

// One get_tree at a time: changes that come while it is on its way ask once more after it.
void SwayIpc::askForTree() {
    if (asked_) {
        askAgain_ = true;
        return;
    }
    asked_ = true;
    send(kGetTree, {});
}

void SwayIpc::lose() {
    if (!notifier_) {
        return;
    }
    notifier_->setEnabled(false);
    // The loss may be noticed inside the notifier's own activated signal, so the object is deleted
    // later from the event loop, while notifier_ is null at once.
    notifier_.release()->deleteLater();
    tree_.reset();
    emit changed();
}

}  // namespace pelmor
