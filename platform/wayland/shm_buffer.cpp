// Shared-memory buffers: an anonymous file mapped here and handed to the compositor.
#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace pelmor {

// Lets Qt paint straight into memory the compositor reads, with no copy in between.
// presentOnSurface takes a free buffer from the pair, paints it, marks it busy and commits it. The
// compositor's release event clears that mark and runs the pair's freed hook, from which a picture
// that found no buffer can be tried again. An empty size or a failed allocation yields no buffer.
std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize size) {
    const int stride = size.width() * 4;
    const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height());
    if (bytes == 0) {
        return nullptr;
    }
    const int fd = memfd_create("pelmor-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return nullptr;
    }
    void* memory = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    // XRGB8888 is Qt's RGB32 on a little-endian machine: blue in the lowest byte.
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride,
                                                  WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    // The mapping and the compositor's own descriptor keep the memory alive, so this one is no
    // longer needed.
    close(fd);
    return std::unique_ptr<ShmBuffer>(new ShmBuffer(buffer, memory, bytes, size, stride));
}

ShmBuffer::ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, QSize size, int stride)
    : buffer_(buffer),
      memory_(memory),
      bytes_(bytes),
      image_(static_cast<uchar*>(memory), size.width(), size.height(), stride,
             QImage::Format_RGB32) {
    // Static because libwayland keeps the pointer to the listener, not a copy.
    static constexpr wl_buffer_listener kListener{released};
    wl_buffer_add_listener(buffer_, &kListener, this);
}

ShmBuffer::~ShmBuffer() {
    wl_buffer_destroy(buffer_);
    munmap(memory_, bytes_);
}

void ShmBuffer::released(void* data, wl_buffer*) {
    auto* buffer = static_cast<ShmBuffer*>(data);
    // Cleared before the hook runs, so that the hook can already get this buffer from next().
    buffer->busy_ = false;
    if (buffer->released_) {
        buffer->released_();
    }
}

ShmBuffer* ShmBufferPair::next(wl_shm* shm, QSize size) {
    for (auto& buffer : buffers_) {
        // A busy buffer of the old size stays until its release; if the first is such a one, the
        // loop goes on to the second.
        if (buffer && buffer->image().size() != size && !buffer->busy()) {
            buffer.reset();
        }
        if (!buffer) {
            buffer = ShmBuffer::create(shm, size);
            if (buffer) {
                buffer->setReleased([this] {
                    if (freed_) {
                        freed_();
                    }
                });
            }
        }
        if (buffer && !buffer->busy() && buffer->image().size() == size) {
            return buffer.get();
        }
    }
    return nullptr;
}

void ShmBufferPair::clear() {
    for (auto& buffer : buffers_) {
        buffer.reset();
    }
}

bool presentOnSurface(wl_surface* surface, wl_shm* shm, ShmBufferPair& buffers, QSize size,
                      int scale, const std::function<void(QPainter&)>& paint) {
    // A 100 by 30 surface at scale 2 needs 200 by 60 pixels: a stride of 800 bytes, 48000 in all.
    ShmBuffer* buffer = buffers.next(shm, size * scale);
    if (!buffer) {
        return false;
    }
    QImage& image = buffer->image();
    {
        QPainter painter(&image);
        // Whole-number scale factors with nearest-neighbour sampling keep the pixels sharp.
        painter.scale(scale, scale);
        paint(painter);
    }
    // Scale, attachment and damage are pending state that takes effect together at the commit; the
    // damage counts in buffer pixels, not logical ones.
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, buffer->buffer(), 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, image.width(), image.height());
    buffer->markBusy();
    wl_surface_commit(surface);
    return true;
}

}  // namespace pelmor
