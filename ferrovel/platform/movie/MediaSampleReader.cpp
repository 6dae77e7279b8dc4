/*
 * Reads one stream's packets by time, undecoded, each successful read giving one whole packet as
 * one sample. open must succeed before read, as it picks the stream and allocates the packet.
 * nextTime remembers where the last returned packet ended: a read at exactly that time goes on
 * without a seek, while another time seeks back and walks forward. Times are in the stream's own
 * time base.
 */
#include "platform/movie/MediaSampleReader.h"

#include <cstring>

#include "platform/movie/RuntimeMovie.h"

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Movara
{
MediaSampleReader::MediaSampleReader() = default;

MediaSampleReader::~MediaSampleReader()
{
    av_packet_free (&packet);
}

Status MediaSampleReader::open (const TrackSource& source)
{
    if (source.streamIndex < 0)
        return invalidTrack;
    if (Status s = input.open (source.location, source.formatName); s != noErr)
        return s;
    AVFormatContext* f = input.context();
    if (source.streamIndex >= int (f->nb_streams))
        return invalidTrack;
    // The other streams are discarded so that the demuxer can skip them; nextPacket still checks
    // the index.
    for (unsigned i = 0; i < f->nb_streams; ++i)
        f->streams[i]->discard = int (i) == source.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    stream = source.streamIndex;
    packet = av_packet_alloc();
    return packet != nullptr ? noErr : memFullErr;
}

Status MediaSampleReader::nextPacket()
{
    for (;;)
    {
        av_packet_unref (packet);
        if (av_read_frame (input.context(), packet) < 0)
            return eofErr;
        if (packet->stream_index != stream)
            continue;
        // A missing time falls back to the decoding time, then to the end of the last packet
        // returned, no lower than 0.
        if (packet->pts == AV_NOPTS_VALUE)
            packet->pts = packet->dts != AV_NOPTS_VALUE ? packet->dts : std::max<int64_t> (0, nextTime);
        if (packet->duration <= 0)
            packet->duration = 1;   // guarantees progress for readers that step by duration
        return noErr;
    }
}

Status MediaSampleReader::read (int64_t time, uint8_t* buffer, size_t maxBytes, size_t& bytes, int64_t& sampleTime,
                                int64_t& durationPerSample, int64_t& sampleCount)
{
    bytes = 0;
    sampleTime = durationPerSample = sampleCount = 0;
    if (packet == nullptr || time < 0)
        return paramErr;

    if (time != nextTime)
    {
        // A jump: start from the packet at or before the time and walk to the one that holds it.
        if (av_seek_frame (input.context(), stream, time, AVSEEK_FLAG_BACKWARD) < 0
            && av_seek_frame (input.context(), stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
            return ioErr;
        // With packets of 1024 ticks, time 1500 passes over the one at 0, which ends at 1024, and
        // stops at the next. sampleTime is then 1024, earlier than asked, and nextTime becomes
        // 2048.
        do
        {
            if (Status s = nextPacket(); s != noErr)
                return s;
        } while (packet->pts + packet->duration <= time);
    }
    else if (Status s = nextPacket(); s != noErr)
    {
        return s;
    }

    // A packet is given whole or not at all; on refusal bytes stays 0.
    if (size_t (packet->size) > maxBytes || buffer == nullptr)
        return paramErr;
    std::memcpy (buffer, packet->data, size_t (packet->size));
    bytes = size_t (packet->size);
    sampleTime = packet->pts;
    durationPerSample = packet->duration;
    sampleCount = 1;
    nextTime = packet->pts + packet->duration;
    return noErr;
}
} // namespace Movara
