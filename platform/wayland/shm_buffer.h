// A picture in memory shared with the compositor, painted with Qt and attached to a surface.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <functional>
#include <memory>
#include <utility>

struct wl_shm;
struct wl_buffer;
struct wl_surface;

namespace pelmor {

class ShmBuffer {
public:
    // A buffer of `size` device pixels; nothing when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize size);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    QImage& image() { return image_; }
    wl_buffer* buffer() const { return buffer_; }
    // Whether the compositor still reads it: a busy buffer is not painted over.
    bool busy() const { return busy_; }
    void markBusy() { busy_ = true; }
    // Runs when the compositor hands the buffer back.
    void setReleased(std::function<void()> released) { released_ = std::move(released); }

private:
    ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, QSize size, int stride);
    static void released(void* data, wl_buffer* buffer);

    wl_buffer* buffer_;
    void* memory_;
    std::size_t bytes_;
    QImage image_;
    bool busy_ = false;
    std::function<void()> released_;
};

// Two buffers taken in turn, so that one is painted while the compositor shows the other.
class ShmBufferPair {
public:
    // A free buffer of `size`, made anew when the size changed; nothing when none can be had.
    ShmBuffer* next(wl_shm* shm, QSize size);
    // Runs whenever the compositor hands one of the buffers back; it must not free them.
    void setFreed(std::function<void()> freed) { freed_ = std::move(freed); }
    // Lets both buffers go, also those the compositor still shows (the surface is gone).
    void clear();

private:
    std::unique_ptr<ShmBuffer> buffers_[2];
    std::function<void()> freed_;
};

// Paints `paint` (at the logical `size`, enlarged by the whole `scale`) into a free buffer of
// `buffers` and shows it on the surface. False when no buffer is free: both are still shown.
bool presentOnSurface(wl_surface* surface, wl_shm* shm, ShmBufferPair& buffers, QSize size,
                      int scale, const std::function<void(QPainter&)>& paint);

}  // namespace pelmor
