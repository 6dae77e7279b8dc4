/*
 * Copies a movie's tracks packet by packet into a new QuickTime file. writeMovieFile gives a
 * Writer the path of a temporary file and renames that file over the destination after success.
 * Inside the Writer the order is fixed: openInputs groups the tracks by source and opens each
 * source once, addStreams creates the output streams and reads a first packet from each input,
 * then the header is written, copyPackets merges the inputs by time and the trailer closes the
 * file. The tracks and inputs vectors are shared by these steps and refer to each other by index.
 */
#include "platform/movie/MovieWriter.h"

#include "platform/files/FileTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <unistd.h>

// FFmpeg's headers are plain C and declare no C linkage themselves, so without this block the
// linker would look for C++ names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Movara
{
namespace
{
/** One track being copied: its source stream, its range there and its output stream. */
struct CopiedTrack
{
    // Points into the movie's track, so the movie must outlive the Writer.
    const TrackSource* source = nullptr;
    const AVCodecParameters* loadedParameters = nullptr;   // the load's analysis, when the file agrees
    // Index into Writer::inputs; inStream is the stream's index within that input. Both are -1
    // until openInputs sets them.
    int input = -1;
    int inStream = -1;
    AVStream* out = nullptr;
    // Both are ticks of the source stream's time base. The maximum as endTs means the track runs
    // to the end of its stream.
    int64_t startTs = 0, endTs = std::numeric_limits<int64_t>::max();
    bool isVideo = false, isPcm = false, sawKeyFrame = false;
    // Stays 0 for sound that is not PCM; cutPcm leaves a packet whole when it has no frame size.
    int bytesPerFrame = 0;
};

// A source with one packet read ahead. nextSeconds is that packet's time, by which copyPackets
// chooses the input to take from.
struct OpenInput
{
    std::unique_ptr<MediaInput> input;
    AVPacket* next = nullptr;
    bool finished = false;
    double nextSeconds = 0;
};

// Tracks whose sources match here share one open input, so their file is read once for all of
// them.
bool sameSource (const TrackSource& a, const TrackSource& b)
{
    return a.formatName == b.formatName && a.location.path == b.location.path && a.location.bytes == b.location.bytes;
}

// Relies on FFmpeg's numbering, where the PCM codec ids stand in one block just before the first
// ADPCM id.
bool isPcm (AVCodecID id)
{
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

/** Trims a PCM packet to [startTs, endTs); false when nothing remains. */
bool cutPcm (AVPacket* p, const CopiedTrack& t, AVRational tb, int sampleRate)
{
    // Without a frame size or rate no cut position can be worked out, so the packet is kept whole.
    if (t.bytesPerFrame <= 0 || sampleRate <= 0)
        return true;
    // For example, 4096 bytes of 4-byte frames at pts 1000, with one tick per frame and a range of
    // 1200 to 1500: 1024 frames, skip 200, leaving 824, which the end limits to 500 - 200 = 300.
    // The packet becomes 1200 bytes at pts 1200.
    const AVRational perFrame { 1, sampleRate };
    int64_t frames = p->size / t.bytesPerFrame;
    int64_t skip = 0;
    if (p->pts < t.startTs)
        skip = av_rescale_q (t.startTs - p->pts, tb, perFrame);
    int64_t keep = frames - skip;
    // p->pts is still the uncut time here, so the distance to the end includes the skipped frames
    // and they are taken off again.
    if (t.endTs != std::numeric_limits<int64_t>::max())
        keep = std::min (keep, av_rescale_q (t.endTs - p->pts, tb, perFrame) - skip);
    if (keep <= 0)
        return false;
    // Moves the clone's own data pointer; the buffer is shared with the input's packet, which
    // keeps its full extent.
    p->data += skip * t.bytesPerFrame;
    p->size = int (keep * t.bytesPerFrame);
    p->pts += av_rescale_q (skip, perFrame, tb);
    // PCM is not reordered, so decoding and presentation times are the same.
    p->dts = p->pts;
    p->duration = av_rescale_q (keep, perFrame, tb);
    return true;
}

class Writer
{
public:
    // Cleans up after success and after a failure at any step. Packets not yet allocated are null,
    // which av_packet_free accepts, and pb is null when the file was not opened or write has
    // closed it already.
    ~Writer()
    {
        for (auto& in : inputs)
            av_packet_free (&in.next);
        if (out != nullptr)
        {
            if (out->pb != nullptr)
                avio_closep (&out->pb);
            avformat_free_context (out);
        }
    }

    // Returns at the first failing step and leaves the cleanup to the destructor. The file may
    // then be half written, which is why the caller passes a temporary path.
    Status write (Movie movie, const std::string& path)
    {
        if (Status s = openInputs (movie); s != noErr)
            return s;
        if (avformat_alloc_output_context2 (&out, nullptr, "mov", path.c_str()) < 0 || out == nullptr)
            return memFullErr;
        if (Status s = addStreams(); s != noErr)
            return s;
        if (avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return ioErr;

        AVDictionary* options = nullptr;
        av_dict_set_int (&options, "movie_timescale", movie->timeScale, 0);
        const int header = avformat_write_header (out, &options);
        // The muxer leaves the options it did not use in the dictionary, so it is freed whether or
        // not the header succeeded.
        av_dict_free (&options);
        if (header < 0)
            return badFormatErr;

        if (Status s = copyPackets(); s != noErr)
            return s;
        // Without a single sample the muxer leaves every track out: a file that is no movie.
        if (packetsWritten == 0)
            return invalidMovie;
        // The trailer flushes the packets still queued for interleaving. Closing flushes the last
        // buffered bytes, so its result counts too: a full disk may show up only here.
        if (av_write_trailer (out) < 0 || avio_closep (&out->pb) < 0)
            return ioErr;
        return noErr;
    }

private:
    // Works in two passes: all tracks are assigned to inputs first, then the inputs are opened,
    // because openInput looks at every track of its input to decide how much analysis is needed.
    Status openInputs (Movie movie)
    {
        std::vector<const TrackSource*> sources;   // the first track's source of each input
        for (auto& t : movie->tracks)
        {
            // A track without a source stream has no packets to copy and is left out of the file.
            if (t->source.streamIndex < 0)
                continue;
            CopiedTrack copy;
            copy.source = &t->source;
            copy.inStream = t->source.streamIndex;
            // Looks for an input that an earlier track already uses; the loop ends at the first
            // match because copy.input is then no longer negative.
            for (size_t i = 0; i < sources.size() && copy.input < 0; ++i)
                if (sameSource (*sources[i], t->source))
                    copy.input = int (i);
            if (copy.input < 0)
            {
                inputs.emplace_back();
                sources.push_back (&t->source);
                copy.input = int (inputs.size() - 1);
            }
            tracks.push_back (copy);
        }
        for (size_t i = 0; i < inputs.size(); ++i)
            if (Status s = openInput (i, *sources[i]); s != noErr)
                return s;

        for (auto& copy : tracks)
        {
            AVStream* st = inputs[size_t (copy.input)].input->context()->streams[copy.inStream];
            const AVCodecParameters* par = parametersOf (copy);
            // Seconds become stream ticks: a start of 1.5 s in a time base of 1/600 gives 900.
            copy.startTs = std::llround (copy.source->start / av_q2d (st->time_base));
            // A negative length means no end, so endTs keeps its maximum.
            if (copy.source->length >= 0)
                copy.endTs = std::llround ((copy.source->start + copy.source->length) / av_q2d (st->time_base));
            copy.isVideo = par->codec_type == AVMEDIA_TYPE_VIDEO;
            copy.isPcm = isPcm (par->codec_id);
            // Without a block size the frame size comes from the format: 2 channels of 16 bits
            // give 2 * 16 / 8 = 4 bytes.
            if (copy.isPcm)
                copy.bytesPerFrame = par->block_align > 0 ? par->block_align
                    : par->ch_layout.nb_channels * av_get_bits_per_sample (par->codec_id) / 8;
        }
        return tracks.empty() ? invalidMovie : noErr;
    }

    /** Opens an input. Its streams are read from the header alone when the movie's load analysed
        them and the file still agrees with that analysis; otherwise they are analysed again. */
    Status openInput (size_t index, const TrackSource& source)
    {
        OpenInput& in = inputs[index];
        in.input = std::make_unique<MediaInput>();
        in.next = av_packet_alloc();
        if (in.next == nullptr)
            return memFullErr;

        // One track without kept parameters is enough to need the full analysis, since the input
        // is opened once for all its tracks.
        bool known = true;
        for (const auto& t : tracks)
            known = known && (t.input != int (index) || t.source->parameters != nullptr);
        if (known && in.input->open (source.location, source.formatName, MediaInput::Analysis::headerOnly) == noErr)
        {
            bool agree = true;
            for (const auto& t : tracks)
                agree = agree && (t.input != int (index) || in.input->headerAgrees (t.inStream, *t.source->parameters));
            if (agree)
            {
                // Set only after all tracks of this input agree, so parametersOf does not mix kept
                // and newly analysed parameters within one input.
                for (auto& t : tracks)
                    if (t.input == int (index))
                        t.loadedParameters = t.source->parameters.get();
                return noErr;
            }
        }
        return in.input->open (source.location, source.formatName);
    }

    /** The parameters the output stream takes: the load's analysis, or this open's. */
    const AVCodecParameters* parametersOf (const CopiedTrack& t) const
    {
        if (t.loadedParameters != nullptr)
            return t.loadedParameters;
        return inputs[size_t (t.input)].input->context()->streams[t.inStream]->codecpar;
    }

    // Needs the inputs open, and must finish before the header is written, since the muxer takes
    // its list of streams from there.
    Status addStreams()
    {
        for (auto& t : tracks)
        {
            OpenInput& in = inputs[size_t (t.input)];
            AVStream* st = in.input->context()->streams[t.inStream];
            const AVCodecParameters* par = parametersOf (t);
            t.out = avformat_new_stream (out, nullptr);
            if (t.out == nullptr || avcodec_parameters_copy (t.out->codecpar, par) < 0)
                return memFullErr;
            // Keep QuickTime's own codes; let the muxer choose for streams from other containers.
            if (! in.input->isQuickTimeFamily())
                t.out->codecpar->codec_tag = 0;
            // Only a definite yes (1) passes; a codec the muxer cannot hold, or cannot tell about,
            // ends the save before anything is written.
            if (avformat_query_codec (out->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) != 1)
                return badFormatErr;
            // A wish to the muxer, which may choose another time base when it writes the header;
            // copyPacket therefore reads the final value from the stream.
            t.out->time_base = st->time_base;
        }

        // Each input starts reading at the earliest range start of its tracks (picture streams
        // land on the key frame before it).
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            // With a picture range from 2.0 s and a sound range from 1.5 s in one input, reading
            // starts at 1.5 s or before.
            double earliest = std::numeric_limits<double>::max();
            for (auto& t : tracks)
                if (t.input == int (i))
                    earliest = std::min (earliest, double (t.startTs) * av_q2d (inputs[i].input->context()->streams[t.inStream]->time_base));
            // Stream -1 makes the target a time in AV_TIME_BASE units (microseconds); the backward
            // flag asks for a point at or before it, so that the range's beginning is not missed.
            if (earliest > 0)
                av_seek_frame (inputs[i].input->context(), -1, int64_t (earliest * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
            // Reads the first packet, so that copyPackets has a time to compare for each input.
            advance (inputs[i]);
        }
        return noErr;
    }

    void advance (OpenInput& in)
    {
        av_packet_unref (in.next);
        if (av_read_frame (in.input->context(), in.next) < 0)
        {
            in.finished = true;
            return;
        }
        const AVStream* st = in.input->context()->streams[in.next->stream_index];
        // Decoding time is preferred because packets are stored in that order; presentation times
        // may jump back and forth. A packet with neither keeps the previous nextSeconds and so
        // stays in its place.
        const int64_t t = in.next->dts != AV_NOPTS_VALUE ? in.next->dts : in.next->pts;
        in.nextSeconds = t != AV_NOPTS_VALUE ? double (t) * av_q2d (st->time_base) : in.nextSeconds;
    }

    // Merges the inputs by time: with packets waiting at 0.50 s and 0.48 s, the second input goes
    // first. This keeps the muxer's interleaving queue short when picture and sound come from
    // different files.
    Status copyPackets()
    {
        for (;;)
        {
            OpenInput* earliest = nullptr;
            for (auto& in : inputs)
                if (! in.finished && (earliest == nullptr || in.nextSeconds < earliest->nextSeconds))
                    earliest = &in;
            if (earliest == nullptr)
                return noErr;

            const int inputIndex = int (earliest - inputs.data());
            // Goes through all tracks, because two of them may copy the same stream with different
            // ranges. Packets of streams that no track uses are passed over.
            for (auto& t : tracks)
                if (t.input == inputIndex && t.inStream == earliest->next->stream_index)
                    if (Status s = copyPacket (t, earliest->next); s != noErr)
                        return s;
            advance (*earliest);
        }
    }

    Status copyPacket (CopiedTrack& t, const AVPacket* source)
    {
        // The times, size and data pointer are changed below, while another track may still need
        // the packet as it was read. The clone shares the sample bytes and copies the rest.
        AVPacket* p = av_packet_clone (source);
        if (p == nullptr)
            return memFullErr;
        AVStream* in = inputs[size_t (t.input)].input->context()->streams[t.inStream];
        // A packet with neither time cannot be placed in the range and is dropped by the next
        // test.
        if (p->pts == AV_NOPTS_VALUE)
            p->pts = p->dts;

        bool keep = p->pts != AV_NOPTS_VALUE && p->pts < t.endTs;
        if (keep && t.isVideo)
        {
            // Once set it stays set, so everything from the first key frame read is kept,
            // including frames before startTs that later ones need for decoding.
            t.sawKeyFrame |= (p->flags & AV_PKT_FLAG_KEY) != 0;
            keep = t.sawKeyFrame;   // frames before the first key frame cannot be decoded
        }
        else if (keep && t.isPcm)
            keep = p->pts + std::max<int64_t> (p->duration, 1) > t.startTs && cutPcm (p, t, in->time_base, in->codecpar->sample_rate);
        else if (keep)
            keep = p->pts + std::max<int64_t> (p->duration, 1) > t.startTs;

        Status status = noErr;
        // With endTs 5000, a packet at 4800 lasting 300 gets 200.
        if (keep && p->duration > 0 && p->pts + p->duration > t.endTs)
            p->duration = t.endTs - p->pts;   // the range ends inside this sample: shorten it

        if (keep)
        {
            // Times from the range start: pre-roll gets negative times, which the edit list hides.
            p->pts -= t.startTs;
            // Both times move by the same amount, so their distance, which the decoder's frame
            // order depends on, is kept. With startTs 900, a frame at 850 goes to -50.
            if (p->dts != AV_NOPTS_VALUE)
                p->dts -= t.startTs;
            p->stream_index = t.out->index;
            p->pos = -1;
            av_packet_rescale_ts (p, in->time_base, t.out->time_base);
            // The muxer takes over the packet's reference, also on failure, and leaves p blank.
            // Freeing p afterwards releases just the shell, or the whole clone if it was not kept.
            if (av_interleaved_write_frame (out, p) < 0)
                status = ioErr;
            else
                ++packetsWritten;
        }
        av_packet_free (&p);
        return status;
    }

    // Filled completely before any packet is allocated. copyPackets takes an input's index from
    // its address, so the vector must not grow from then on.
    std::vector<OpenInput> inputs;
    int64_t packetsWritten = 0;
    std::vector<CopiedTrack> tracks;
    AVFormatContext* out = nullptr;
};

/** The destination as a File (a relative path is taken from the working folder). */
File destinationFile (const std::string& path)
{
    // The path is UTF-8; JUCE's File expects an absolute path, so a relative one is resolved
    // first.
    const String name = String::fromUTF8 (path.c_str());
    return File::isAbsolutePath (name) ? File (name) : File::getCurrentWorkingDirectory().getChildFile (name);
}
} // namespace

Status writeMovieFile (Movie movie, const std::string& path)
{
    if (movie == nullptr)
        return invalidMovie;
    if (path.empty())
        return paramErr;

    // The muxer is named ("mov"), never guessed from the temporary's name, which no tool takes for media.
    FileTransfer::SaveTemporary temporary (destinationFile (path));
    if (! temporary.isValid())
        return ioErr;
    Status status;
    {
        // The inner scope destroys the Writer, and with it closes the file, before the rename or
        // the removal of the temporary.
        Writer writer;
        status = writer.write (movie, temporary.getFile().getFullPathName().toStdString());
    }
    if (status == noErr && ! temporary.replaceDestination())
        status = ioErr;
    return status;
}
} // namespace Movara
