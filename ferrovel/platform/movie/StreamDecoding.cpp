/*
 * Opens one stream of a location for decoding, then pulls its frames one at a time. The caller
 * keeps the codec, packet and both end flags between calls, and the flags must be false when
 * decoding starts or restarts after a seek.
 */
#include "platform/movie/StreamDecoding.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Movara
{
Status openStreamDecoder (MediaInput& input, const MediaLocation& location, const std::string& formatName,
                          int streamIndex, int mediaType, int threads, AVCodecContext*& codec)
{
    if (Status s = input.open (location, formatName); s != noErr)
        return s;

    AVFormatContext* f = input.context();
    if (streamIndex < 0 || streamIndex >= int (f->nb_streams)
        || f->streams[streamIndex]->codecpar->codec_type != mediaType)
        return invalidTrack;

    AVStream* st = f->streams[streamIndex];
    // A missing decoder is not caught here: the context can still be allocated, and avcodec_open2
    // then fails, giving codecErr.
    const AVCodec* decoder = avcodec_find_decoder (st->codecpar->codec_id);
    codec = avcodec_alloc_context3 (decoder);
    if (codec == nullptr)
        return memFullErr;
    if (avcodec_parameters_to_context (codec, st->codecpar) < 0)
        return codecErr;
    codec->thread_count = threads;
    codec->pkt_timebase = st->time_base;
    if (avcodec_open2 (codec, decoder, nullptr) < 0)
        return codecErr;

    for (unsigned i = 0; i < f->nb_streams; ++i)
        f->streams[i]->discard = int (i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return noErr;
}

bool receiveStreamFrame (MediaInput& input, AVCodecContext* codec, AVPacket* packet, int stream, AVFrame* into,
                         bool& endOfInput, bool& drained)
{
    for (;;)
    {
        const int r = avcodec_receive_frame (codec, into);
        if (r == 0)
            return true;
        // EAGAIN means the decoder wants input; any other error, the end of the stream included,
        // finishes the call.
        if (r != AVERROR (EAGAIN) || drained)
            return false;

        if (endOfInput)
        {
            // The null packet is sent once and makes the decoder give out the frames it still
            // holds, which later rounds and calls receive.
            avcodec_send_packet (codec, nullptr);
            drained = true;
            continue;
        }

        // A read error is treated like the end of the input, so frames already buffered still come
        // out.
        if (av_read_frame (input.context(), packet) < 0)
        {
            endOfInput = true;
            continue;
        }
        if (packet->stream_index == stream)
            avcodec_send_packet (codec, packet);   // a damaged packet is skipped, the next may decode
        // Each packet read holds a reference, released here for other streams' packets too.
        av_packet_unref (packet);
    }
}
} // namespace Movara
