#pragma once

#include <string>

#include "platform/movie/MediaInput.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace Movara
{
/** Opens the input and a decoder for one of its streams, which must be of the given FFmpeg media
    type; the demuxer then reads that stream alone. threads: decoder threads, 0 for as many as the
    machine has. The codec context is left to the caller to free, also on failure. */
Status openStreamDecoder (MediaInput& input, const MediaLocation& location, const std::string& formatName,
                          int streamIndex, int mediaType, int threads, AVCodecContext*& codec);

/** Decodes the stream's next frame into the given frame, reading packets of the stream as the
    decoder asks for them and telling it the end once the input runs out (endOfInput, then drained).
    False when the decoder gives no more frames or fails. */
bool receiveStreamFrame (MediaInput& input, AVCodecContext* codec, AVPacket* packet, int stream, AVFrame* into,
                         bool& endOfInput, bool& drained);
} // namespace Movara
