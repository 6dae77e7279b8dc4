/*
 * Opens an FFmpeg demuxer over a file or a block of memory and refuses formats outside a fixed
 * list. open drives the work: it closes what was there, openContext finds the format, checks it
 * and opens the demuxer, and checkStreams examines the tracks. Failed steps can return with
 * members half set up; open then calls close, which frees them in the order they depend on each
 * other. Stream parameters can be copied out and compared with the header seen by a later open.
 */
#include "platform/movie/MediaInput.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

// FFmpeg's headers are plain C without C++ guards of their own, so the linkage is given here.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace Movara
{
namespace
{
constexpr int ioBufferSize = 64 * 1024;
constexpr int maximumSide = 16384;
// Limits the area besides the sides: 16384 x 4096 is exactly 67108864 and passes, while 16384 x
// 8192 fails though each side is allowed.
constexpr int64_t maximumPixels = int64_t (8192) * 8192;

const char* const acceptedFormats[] = { "mov,mp4,m4a,3gp,3g2,mj2", "mp3", "avi", "wav", "aiff", "aac" };

// Damaged files are reported through status codes; the libraries' own chatter stays off stderr.
void quietLibraries()
{
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_level (AV_LOG_FATAL); });
}

bool isRegularFile (const std::string& path)
{
    struct stat info;
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isAcceptedFormat (const AVInputFormat* f)
{
    if (f == nullptr)
        return false;
    // The whole name is compared: a comma-separated family is one entry, not a list of choices.
    for (auto* name : acceptedFormats)
        if (std::strcmp (f->name, name) == 0)
            return true;
    return false;
}
} // namespace

struct MediaInput::MemoryReader
{
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int64_t position = 0;

    static int read (void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<MemoryReader*> (opaque);
        const int64_t total = int64_t (self->bytes->size());
        // Asked for 65536 bytes at a time from 100000, this gives 65536, then 34464, then the
        // end-of-file code.
        const int64_t n = std::min<int64_t> (size, total - self->position);
        if (n <= 0)
            return AVERROR_EOF;
        std::memcpy (buffer, self->bytes->data() + self->position, size_t (n));
        self->position += n;
        return int (n);
    }

    static int64_t seek (void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<MemoryReader*> (opaque);
        const int64_t total = int64_t (self->bytes->size());
        // AVSEEK_FORCE is a modifier bit and must go before whence is compared; AVSEEK_SIZE asks
        // for the length and moves nothing.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return total;
        int64_t target = offset;
        if (whence == SEEK_CUR)
            target += self->position;
        else if (whence == SEEK_END)
            target += total;
        else if (whence != SEEK_SET)
            return AVERROR (EINVAL);
        // The end itself is a valid position: in 100 bytes, offset -10 from the end gives 90 and
        // offset 0 gives 100, where the next read reports the end.
        if (target < 0 || target > total)
            return AVERROR (EINVAL);
        self->position = target;
        return target;
    }
};

MediaInput::MediaInput() = default;

MediaInput::~MediaInput()
{
    close();
}

void MediaInput::close()
{
    // The demuxer goes first because it may still use io, and memory goes last because io's
    // callbacks point at it.
    if (format != nullptr)
        avformat_close_input (&format);
    if (io != nullptr)
    {
        // Freed through io, since FFmpeg may have swapped the buffer it was given for another;
        // freeing the context does not free the buffer.
        av_freep (&io->buffer);
        avio_context_free (&io);
    }
    memory.reset();
}

int MediaInput::checkInterrupt (void* self)
{
    // FFmpeg polls this during blocking work and gives up on 1. The flag is read through its
    // pointer each time, so it must outlive its use by this input.
    const auto* flag = static_cast<MediaInput*> (self)->interruptFlag;
    return flag != nullptr && flag->load() ? 1 : 0;
}

Status MediaInput::openContext (const MediaLocation& location, const AVInputFormat* forced, Analysis analysis)
{
    format = avformat_alloc_context();
    if (format == nullptr)
        return memFullErr;
    format->interrupt_callback = { &MediaInput::checkInterrupt, this };

    std::string url = location.path;
    if (location.isInMemory())
    {
        if (location.bytes->empty())
            return invalidMovie;
        memory = std::make_unique<MemoryReader>();
        memory->bytes = location.bytes;
        auto* buffer = static_cast<uint8_t*> (av_malloc (ioBufferSize));
        if (buffer == nullptr)
            return memFullErr;
        io = avio_alloc_context (buffer, ioBufferSize, 0, memory.get(), &MemoryReader::read, nullptr,
                                 &MemoryReader::seek);
        if (io == nullptr)
        {
            // With no io made, the buffer still belongs to this method; after success it is freed
            // in close.
            av_free (buffer);
            return memFullErr;
        }
        format->pb = io;
        // Marks io as the caller's, so closing the demuxer leaves it for close to free.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        url = "movie" + location.nameHint;   // the name's extension only hints the probe

        if (forced == nullptr)
        {
            const AVInputFormat* probed = nullptr;
            // Probing rewinds io, so the demuxer still reads from the first byte.
            if (av_probe_input_buffer2 (io, &probed, url.c_str(), nullptr, 0, 0) < 0)
                return badFormatErr;
            forced = probed;
        }
    }
    else if (! isRegularFile (url))
    {
        return fnfErr;   // a pipe or device would block the reader, a folder has nothing to read
    }
    else if (forced == nullptr)
    {
        // Probe first so that a file of another kind is refused before any demuxer reads it.
        AVIOContext* probeIo = nullptr;
        if (avio_open (&probeIo, url.c_str(), AVIO_FLAG_READ) < 0)
            return fnfErr;
        const AVInputFormat* probed = nullptr;
        const int probeResult = av_probe_input_buffer2 (probeIo, &probed, url.c_str(), nullptr, 0, 0);
        avio_closep (&probeIo);
        if (probeResult < 0)
            return badFormatErr;
        forced = probed;
    }

    // A forced format takes the same test, so naming one cannot widen what is accepted.
    if (! isAcceptedFormat (forced))
        return badFormatErr;

    // Edit lists are read as QuickTime reads them: a frame that is partly inside the movie's time
    // is shown, not dropped (times before 0 come out negative, and readers skip what lies before 0).
    AVDictionary* options = nullptr;
    av_dict_set_int (&options, "advanced_editlist", 0, 0);
    const int opened = avformat_open_input (&format, url.c_str(), forced, &options);
    // A demuxer without this option leaves it in the dictionary, which is no error; the dictionary
    // is freed either way.
    av_dict_free (&options);
    if (opened < 0)
    {
        format = nullptr;   // freed by the failed open
        return badFormatErr;
    }
    if (analysis == Analysis::analyse && avformat_find_stream_info (format, nullptr) < 0)
        return badFormatErr;
    return noErr;
}

Status MediaInput::open (const MediaLocation& location, const std::string& formatName, Analysis analysis)
{
    close();
    quietLibraries();
    const AVInputFormat* forced = nullptr;
    if (! formatName.empty())
    {
        forced = av_find_input_format (formatName.c_str());
        if (forced == nullptr)
            return badFormatErr;
    }

    Status status = openContext (location, forced, analysis);
    if (status == noErr)
        status = checkStreams();
    // Covers a refusal by checkStreams too, so a failed open leaves no context behind.
    if (status != noErr)
        close();
    return status;
}

bool MediaInput::isTrackStream (const AVStream* stream)
{
    const auto type = stream->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return false;
    // Cover art appears as a video stream and is told apart by this flag.
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

std::vector<int> MediaInput::getTrackStreams() const
{
    std::vector<int> streams;
    if (format != nullptr)
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (isTrackStream (format->streams[i]))
                streams.push_back (int (i));
    return streams;
}

Status MediaInput::checkStreams() const
{
    const auto streams = getTrackStreams();
    if (streams.empty())
        return invalidMovie;

    for (int index : streams)
    {
        const AVCodecParameters* p = format->streams[index]->codecpar;
        // One track without a decoder refuses the whole movie.
        if (avcodec_find_decoder (p->codec_id) == nullptr)
            return cantFindHandler;

        if (p->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            if (p->width <= 0 || p->height <= 0 || p->width > maximumSide || p->height > maximumSide
                || int64_t (p->width) * p->height > maximumPixels)
                return badImageDescription;
        }
        else if (p->sample_rate <= 0 || p->sample_rate > 768000 || p->ch_layout.nb_channels <= 0
                 || p->ch_layout.nb_channels > 64)
        {
            return badFormatErr;
        }
    }
    return noErr;
}

StreamParameters MediaInput::keepParameters (int stream) const
{
    if (format == nullptr || stream < 0 || stream >= int (format->nb_streams))
        return nullptr;
    AVCodecParameters* copy = avcodec_parameters_alloc();
    // A deep copy, so it stays valid after this input closes.
    if (copy == nullptr || avcodec_parameters_copy (copy, format->streams[stream]->codecpar) < 0)
    {
        avcodec_parameters_free (&copy);
        return nullptr;
    }
    return StreamParameters (copy, [] (const AVCodecParameters* p)
    {
        auto* owned = const_cast<AVCodecParameters*> (p);
        avcodec_parameters_free (&owned);
    });
}

bool MediaInput::headerAgrees (int stream, const AVCodecParameters& kept) const
{
    if (format == nullptr || stream < 0 || stream >= int (format->nb_streams))
        return false;
    const AVCodecParameters& header = *format->streams[stream]->codecpar;
    // Sizes are compared first, so memcmp stays within both blocks; size 0 skips it, as the
    // pointers may then be null.
    const bool sameCoding = header.codec_type == kept.codec_type && header.codec_id == kept.codec_id
        && header.codec_tag == kept.codec_tag && header.extradata_size == kept.extradata_size
        && (header.extradata_size == 0 || std::memcmp (header.extradata, kept.extradata, size_t (header.extradata_size)) == 0);
    if (! sameCoding)
        return false;
    if (header.codec_type == AVMEDIA_TYPE_VIDEO)
        return header.width == kept.width && header.height == kept.height;
    return header.sample_rate == kept.sample_rate && header.ch_layout.nb_channels == kept.ch_layout.nb_channels;
}

std::string MediaInput::getFormatName() const
{
    return (format != nullptr && format->iformat != nullptr) ? format->iformat->name : std::string();
}

bool MediaInput::isQuickTimeFamily() const
{
    // rfind limited to position 0 is a prefix test, and it fails on the empty name of a closed
    // input.
    return getFormatName().rfind ("mov,", 0) == 0;
}
} // namespace Movara
