// sway's own account of what it shows, through its IPC socket (SWAYSOCK): the tree of outputs,
// workspaces and windows, read again at each change of a window, a workspace or an output.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/wayland/sway_tree.h"

namespace pelmor {

class SwayIpc : public QObject {
    Q_OBJECT

public:
    // Connects to the sway that SWAYSOCK names; nothing where none does, or it cannot be
    // reached.
    static std::unique_ptr<SwayIpc> open();
    ~SwayIpc() override;

    // Whether sway has told its tree, and the connection still holds.
    bool knows() const { return tree_.has_value(); }
    // Whether the output with `area` shows a fullscreen window (false while the tree is not
    // known).
    bool showsFullscreen(const OutputArea& area) const;

signals:
    // What sway shows changed, or it can no longer be asked.
    void changed();

private:
    explicit SwayIpc(int socket);
    void send(std::uint32_t type, const QByteArray& payload);
    void readable();
    void received(std::uint32_t type, const QByteArray& payload);
    void askForTree();
    void lose();

    int socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray input_;
    std::optional<SwayNode> tree_;
    bool asked_ = false;      // a get_tree is on its way
    bool askAgain_ = false;   // something changed since it was sent
};

}  // namespace pelmor
