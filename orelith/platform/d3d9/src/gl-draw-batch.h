#ifndef ORELITH_D3D9_GL_DRAW_BATCH_H
#define ORELITH_D3D9_GL_DRAW_BATCH_H

// Draws that arrive one after another in the same GL state, gathered into one triangle list so
// that GL gets them as a single draw: a software rasteriser pays a fixed cost per draw (state
// validation, vertex processing set-up) that a frame of many small shapes would pay hundreds of
// times. Triangles of one draw are rasterised in their order, so the gathered draw gives the
// pixels the separate ones would. The batch holds copies of the vertices and of the indices,
// rebased to address the copies; the device sends it (one vertex upload, one index upload, one
// draw) before anything that would change the state the draws were made in or the pixels and
// textures they read and write.
//
// Threads: the device's.

#include <cstdint>
#include <cstring>
#include <vector>

namespace TN {
namespace D3D9 {

class GLDrawBatch {
public:
    // The vertices 16-bit indices can address: a draw that would take the batch past them waits
    // for the next batch.
    static constexpr uint32_t kMaxVertices = 1u << 16;

    bool empty() const { return _indices.empty(); }
    uint32_t stride() const { return _stride; }
    uint32_t vertex_count() const { return _vertex_count; }
    const std::vector<uint8_t> &vertices() const { return _vertices; }
    const std::vector<uint16_t> &indices() const { return _indices; }

    // Whether a draw of count vertices of stride bytes can join the batch (a draw of more than
    // kMaxVertices never can).
    bool accepts(uint32_t count, uint32_t stride) const
    {
        return (empty() || stride == _stride) && uint64_t(_vertex_count) + count <= kMaxVertices;
    }

    // Adds a draw (accepts() said yes): vertices first .. first + count - 1 of vertices, and n
    // indices that address them from vertices, or, without indices, the vertices in order. False,
    // and nothing added, when an index lies outside those vertices.
    bool add(const void *vertices, uint32_t first, uint32_t count, uint32_t stride, const uint16_t *indices,
             uint32_t n)
    {
        if (indices != nullptr)
            for (uint32_t i = 0; i < n; ++i)
                if (indices[i] < first || indices[i] - first >= count)
                    return false;
        _stride = stride;
        const auto *from = static_cast<const uint8_t *>(vertices) + uint64_t(first) * stride;
        _vertices.insert(_vertices.end(), from, from + uint64_t(count) * stride);
        const size_t at = _indices.size();
        _indices.resize(at + n);
        uint16_t *out = _indices.data() + at;
        if (indices == nullptr) {
            for (uint32_t i = 0; i < n; ++i)
                out[i] = uint16_t(_vertex_count + i);
        } else {
            const int32_t shift = int32_t(_vertex_count) - int32_t(first);
            for (uint32_t i = 0; i < n; ++i)
                out[i] = uint16_t(int32_t(indices[i]) + shift);
        }
        _vertex_count += count;
        return true;
    }

    void clear()
    {
        _vertices.clear();
        _indices.clear();
        _vertex_count = 0;
    }

private:
    std::vector<uint8_t> _vertices;
    std::vector<uint16_t> _indices;
    uint32_t _vertex_count = 0, _stride = 0;
};

} // namespace D3D9
} // namespace TN

#endif
