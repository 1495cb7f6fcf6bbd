// A picture in memory shared with the compositor, painted with Qt and attached to a surface.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>

struct wl_shm;
struct wl_buffer;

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

private:
    ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, QSize size, int stride);
    static void released(void* data, wl_buffer* buffer);

    wl_buffer* buffer_;
    void* memory_;
    std::size_t bytes_;
    QImage image_;
    bool busy_ = false;
};

// Two buffers taken in turn, so that one is painted while the compositor shows the other.
class ShmBufferPair {
public:
    // A free buffer of `size`, made anew when the size changed; nothing when none can be had.
    ShmBuffer* next(wl_shm* shm, QSize size);

private:
    std::unique_ptr<ShmBuffer> buffers_[2];
};

}  // namespace pelmor
