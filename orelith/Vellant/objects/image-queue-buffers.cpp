// Client buffers registered with an image queue: their pixels wrapped, uncopied, in a shared-memory
// block and a pixel buffer, kept in the queue's table under the whole 64-bit id.

#include "objects/image-queue.h"

#include "render/images/pixel-buffer.h"
#include "geometry/pixel-format.h"
#include "render/images/shared-memory.h"

using namespace TN;

namespace {

// True when rows of row_bytes hold width pixels of the format (when it is known) and height such
// rows, the last one to its last pixel, lie inside size bytes.
bool image_queue_rows_fit(uint32_t format_type, size_t size, size_t row_bytes, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    const int32_t format = Render::pixel_format_from_buffer_type(format_type);
    const uint64_t row = format < 0 ? 0 : uint64_t(width) * Render::pixel_format(uint32_t(format)).bits_per_pixel / 8;
    if (row_bytes < row || row_bytes > UINT32_MAX)
        return false;
    return uint64_t(row_bytes) * uint64_t(height - 1) + row <= size;
}

} // namespace

uint64_t TNImageQueueRegisterPixelBuffer(TNImageQueueRef queue, void *data, size_t size, size_t rowBytes,
                                         int32_t width, int32_t height, uint32_t pixelFormatType,
                                         OBDictionaryRef attachments)
{
    if (!queue || !data || size == 0 || size > Render::Shmem::kMaxSize ||
        !image_queue_rows_fit(pixelFormatType, size, rowBytes, width, height))
        return 0;
    X::SpinLockGuard guard(&queue->lock);
    if (!queue->block)
        return 0;
    if (!queue->buffers && !(queue->buffers = x_hash_table_create(nullptr, nullptr, nullptr)))
        return 0;
    // The client keeps its memory: the block neither copies nor frees it.
    auto *memory = new Render::Shmem(uint32_t(size), data, 0, nullptr, nullptr);
    auto *buffer = new Render::PixelBuffer(attachments, memory, uint32_t(width), uint32_t(height), uint32_t(rowBytes),
                                           pixelFormatType);
    Render::Object::unref(memory);
    x_hash_table_set(queue->buffers, buffer, buffer, false);
    return uint64_t(reinterpret_cast<uintptr_t>(buffer));
}

uint64_t TNImageQueueRegisterBuffer(TNImageQueueRef queue, void *data, size_t rowBytes, int32_t width, int32_t height,
                                    uint32_t format)
{
    const uint32_t type = Render::pixel_format_buffer_type(format);
    if (type == 0 || width <= 0 || height <= 0)
        return 0;
    const uint64_t row = uint64_t(width) * Render::pixel_format(format).bits_per_pixel / 8;
    if (rowBytes < row)
        return 0;
    const uint64_t size = row + uint64_t(rowBytes) * uint64_t(height - 1);
    if (size > SIZE_MAX)
        return 0;
    return TNImageQueueRegisterPixelBuffer(queue, data, size_t(size), rowBytes, width, height, type, nullptr);
}

void TNImageQueueDeleteBuffer(TNImageQueueRef queue, uint64_t bufferId)
{
    if (!queue || bufferId == 0)
        return;
    void *removed = nullptr;
    {
        X::SpinLockGuard guard(&queue->lock);
        if (queue->buffers)
            removed = x_hash_table_remove(queue->buffers, reinterpret_cast<void *>(uintptr_t(bufferId)));
    }
    if (removed)
        Render::Object::unref(static_cast<Render::Object *>(removed));
}

Render::Object *TNImageQueueCopyBuffer(TNImageQueueRef queue, uint64_t buffer_id)
{
    if (!queue || buffer_id == 0)
        return nullptr;
    X::SpinLockGuard guard(&queue->lock);
    void *found = queue->buffers ? x_hash_table_lookup(queue->buffers, reinterpret_cast<void *>(uintptr_t(buffer_id)))
                                 : nullptr;
    return found ? Render::Object::ref(static_cast<Render::Object *>(found)) : nullptr;
}
