/*
 * Builds movies from media files or memory and answers questions about them. The ways to make a
 * movie, from a data reference, a property list or an opened file number, all end in buildMovie,
 * which opens the input, measures time scale and duration, then makes one track per usable stream.
 * The caller owns the resulting record, while tracks, media and sample descriptions are handed out
 * as pointers into it. Most later calls just read that record; counting samples and taking a
 * picture may open the source again.
 */
#include "platform/movie/RuntimeMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/movie/MediaSampleReader.h"
#include "platform/movie/MovieHeaderReader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Movara
{
MediaRecord::MediaRecord() = default;
MediaRecord::~MediaRecord() = default;

namespace
{
std::atomic<void*> currentPort { nullptr };

// MP3 is recognised by its codec, whatever tag the container gave it; other formats are named by
// their tag.
OSType soundFormatCode (const AVCodecParameters* p)
{
    if (p->codec_id == AV_CODEC_ID_MP3)
        return Code::mp3Format;
    if (p->codec_tag != 0)
    {
        // FFmpeg keeps container tags little-endian: 'sowt' arrives as 't','w','o','s'.
        const uint32_t t = p->codec_tag;
        // Above 16 bits the tag is a four-character code whose bytes are reversed: 0x74776F73
        // becomes 0x736F7774, which reads 'sowt'.
        if (t > 0xFFFF)
            return ((t & 0xFF) << 24) | (((t >> 8) & 0xFF) << 16) | (((t >> 16) & 0xFF) << 8) | (t >> 24);
        return 0x6D730000u | t;   // a wave format number, as 'ms' followed by its 16 bits
    }
    return Code::linearPCM;
}

AudioStreamBasicDescription describeSound (const AVCodecParameters* p)
{
    AudioStreamBasicDescription d;
    d.sampleRate = p->sample_rate;
    d.formatID = soundFormatCode (p);
    d.channelsPerFrame = uint32_t (p->ch_layout.nb_channels);
    const int pcmBits = av_get_exact_bits_per_sample (p->codec_id);
    // The id range is tested as well because some ADPCM codecs also report an exact number of bits
    // per sample.
    const bool isPcm = pcmBits > 0 && p->codec_id >= AV_CODEC_ID_PCM_S16LE && p->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (isPcm)
    {
        d.bitsPerChannel = uint32_t (p->bits_per_coded_sample > 0 ? p->bits_per_coded_sample : pcmBits);
        // Bits are rounded up to whole bytes: stereo at 20 or 24 bits gives 2 * 3 = 6 bytes per
        // frame.
        d.bytesPerFrame = d.channelsPerFrame * ((d.bitsPerChannel + 7) / 8);
        d.bytesPerPacket = d.bytesPerFrame;
        d.framesPerPacket = 1;
    }
    else
    {
        // 0 stands for a packet length that varies or is unknown; the limit keeps a negative value
        // from turning into a huge unsigned one.
        d.framesPerPacket = uint32_t (std::max (0, p->frame_size));
    }
    return d;
}

/** Movie time scale and duration: the QuickTime movie header when there is one (true); otherwise
    the first sound stream's rate for sound files (sample-exact), else 600. */
bool measureMovie (MovieRecord& m, const MediaInput& input)
{
    const AVFormatContext* f = input.context();
    MovieHeader header;
    // A QuickTime file whose movie header cannot be read is measured like other containers below.
    if (input.isQuickTimeFamily() && readMovieHeader (m.location, header))
    {
        m.timeScale = header.timeScale;
        m.duration = header.duration;
        return true;
    }

    m.timeScale = 600;
    const AVStream* sound = nullptr;
    bool hasPicture = false;
    for (int index : input.getTrackStreams())
    {
        const AVStream* st = f->streams[index];
        hasPicture |= st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (sound == nullptr && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            sound = st;
    }
    // One time unit is then one sample: 10 seconds at 44100 Hz last exactly 441000 units.
    if (! hasPicture && sound != nullptr)
        m.timeScale = sound->codecpar->sample_rate;

    // The sound stream's own duration is finer than the container's, which is in microseconds.
    // With a picture the container's is used: 2500000 at scale 600 gives 1500.
    if (sound != nullptr && sound->duration > 0 && ! hasPicture)
        m.duration = av_rescale_q (sound->duration, sound->time_base, AVRational { 1, m.timeScale });
    else if (f->duration > 0)
        m.duration = av_rescale_q (f->duration, AV_TIME_BASE_Q, AVRational { 1, m.timeScale });
    return false;
}

/** Where the track ends in movie time. Edit lists are read as one offset, so the stream holds the
    whole media: a saved range's pre-roll (the key frame before the range, AAC priming) starts
    before 0 and is not part of the track's time. */
TimeValue trackEnd (const AVStream& st, TimeScale movieScale)
{
    // In a time base of 1/48000, a start of -1024 and a duration of 49024 end at 48000, which is
    // 600 at a movie scale of 600; the 1024 ticks before 0 are not counted.
    const int64_t start = st.start_time != AV_NOPTS_VALUE ? st.start_time : 0;
    return std::max<TimeValue> (0, av_rescale_q (start + st.duration, st.time_base, AVRational { 1, movieScale }));
}

// The movie must be measured first, since its time scale and duration are used here. The track
// keeps a pointer to m, and its media one to the track; both records live on the heap, so the
// pointers hold when their owning pointers are moved.
std::unique_ptr<TrackRecord> makeTrack (MovieRecord& m, const AVStream* st, bool hasMovieHeader)
{
    auto t = std::make_unique<TrackRecord>();
    t->movie = &m;
    t->source.location = m.location;
    t->source.formatName = m.formatName;
    t->source.streamIndex = st->index;
    t->media.track = t.get();

    const AVCodecParameters* p = st->codecpar;
    const bool isVideo = p->codec_type == AVMEDIA_TYPE_VIDEO;
    t->media.handlerType = isVideo ? Code::video : Code::sound;
    t->media.timeScale = TimeScale (st->time_base.den);
    const int64_t streamDuration = st->duration != AV_NOPTS_VALUE && st->duration > 0 ? st->duration : 0;
    // The media time scale is the time base's denominator, so ticks are multiplied by the
    // numerator: 300 ticks of 1001/30000 are 300300 units at scale 30000.
    t->media.duration = streamDuration * st->time_base.num;
    // Containers that do not state a count give 0; the field then keeps its initial value, and
    // getMediaSampleCount counts the packets if that is negative.
    if (st->nb_frames > 0)
        t->media.sampleCount = st->nb_frames;
    // A stream without a known duration is taken to last as long as the movie.
    t->duration = streamDuration > 0 ? trackEnd (*st, m.timeScale) : m.duration;
    // The movie header's duration is that of its longest track: rounding never makes one longer.
    if (hasMovieHeader)
        t->duration = std::min (t->duration, m.duration);

    SampleDescriptionRecord d;
    if (isVideo)
    {
        d.format = p->codec_tag;
        t->height = p->height;
        t->width = p->width;
        // The container's pixel shape goes before the codec's.
        const AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : p->sample_aspect_ratio;
        // Pixels that are not square change the width while the height stays: 720 wide at 8:9
        // becomes 640.
        if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
            t->width = int (std::lround (p->width * av_q2d (sar)));
        d.width = t->width;
        d.height = t->height;
    }
    else
    {
        d.isSound = true;
        d.audio = describeSound (p);
        d.format = d.audio.formatID;
        // Each read gives one packet; no sound packet comes near a megabyte.
        d.maxChunkBytes = 1 << 20;
        d.chunkCount = 1;
    }
    t->media.descriptions.push_back (d);
    return t;
}

// The movie stays null unless everything succeeds; until then a unique_ptr holds the record and
// frees it on an early return.
Status buildMovie (const MediaLocation& location, Movie& movie)
{
    movie = nullptr;
    MediaInput input;
    if (Status s = input.open (location); s != noErr)
        return s;

    auto m = std::make_unique<MovieRecord>();
    m->location = location;
    m->formatName = input.getFormatName();
    const bool hasMovieHeader = measureMovie (*m, input);

    for (int index : input.getTrackStreams())
    {
        auto track = makeTrack (*m, input.context()->streams[index], hasMovieHeader);
        // Kept so that a later save can compare them with the file's header and do without a
        // second analysis.
        track->source.parameters = input.keepParameters (index);
        // The first picture track with a width sets the movie's size, limited to what the 16-bit
        // rectangle can hold.
        if (track->media.handlerType == Code::video && m->naturalBounds.right == 0)
        {
            m->naturalBounds.right = int16_t (std::min (track->width, 32767));
            m->naturalBounds.bottom = int16_t (std::min (track->height, 32767));
        }
        m->tracks.push_back (std::move (track));
    }
    // Without a length there is no time to play or seek in, so such a file is refused.
    if (m->duration <= 0)
        return invalidDuration;
    // The display box starts at the natural size; setMovieBox may change it later without touching
    // the natural bounds.
    m->box = m->naturalBounds;
    // From here the caller owns the movie and gives it back through disposeMovie.
    movie = m.release();
    return noErr;
}

// Reads the whole stream without decoding, through an input of its own. Gives 0 when there is no
// stream or it cannot be opened.
int64_t countPackets (const TrackSource& source)
{
    const int streamIndex = source.streamIndex;
    MediaInput input;
    if (streamIndex < 0 || input.open (source.location, source.formatName) != noErr)
        return 0;
    AVFormatContext* f = input.context();
    // Lets the demuxer skip the other streams' data where it can; the index is still checked for
    // each packet below.
    for (unsigned i = 0; i < f->nb_streams; ++i)
        f->streams[i]->discard = int (i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVPacket* packet = av_packet_alloc();
    int64_t count = 0;
    while (packet != nullptr && av_read_frame (f, packet) >= 0)
    {
        count += packet->stream_index == streamIndex ? 1 : 0;
        av_packet_unref (packet);
    }
    av_packet_free (&packet);
    return count;
}

// Guards both the table and the next number.
std::mutex fileTableLock;
// Holds paths, not open files: a number stands for a path that newMovieFromFile opens anew.
std::map<int16_t, std::string> openFiles;
int16_t nextFileNumber = 1;
} // namespace

void setCurrentDrawingPort (void* port)
{
    currentPort = port;
}

Status newMovieFromDataReference (Movie& movie, Handle dataRef, OSType dataRefType)
{
    movie = nullptr;
    ResolvedDataReference resolved;
    if (Status s = resolveDataReference (dataRef, dataRefType, resolved); s != noErr)
        return s;

    MediaLocation location;
    location.path = resolved.path;
    location.bytes = resolved.bytes;
    location.nameHint = resolved.nameHint;
    return buildMovie (location, movie);
}

// Reads a list of properties, of which the data location is required. An unknown property is
// marked in its own status and passed over, while a malformed one ends the call at once, so
// entries after it keep the status they came with.
Status newMovieFromProperties (size_t count, MovieProperty* properties, Movie& movie)
{
    movie = nullptr;
    if (properties == nullptr && count > 0)
        return paramErr;

    const DataReferenceRecord* location = nullptr;
    bool active = false;
    for (size_t i = 0; i < count; ++i)
    {
        MovieProperty& p = properties[i];
        p.propStatus = noErr;
        if (p.propClass == Code::dataLocationClass && p.propID == Code::dataLocationDataRef)
        {
            // The exact size is checked before the untyped pointer is cast and read.
            if (p.propValueSize != sizeof (DataReferenceRecord) || p.propValueAddress == nullptr)
                return p.propStatus = paramErr;
            // If the location is given twice, the last one counts. The pointer leads into the
            // caller's memory and is used just during this call.
            location = static_cast<const DataReferenceRecord*> (p.propValueAddress);
        }
        else if (p.propClass == Code::newMoviePropertyClass && p.propID == Code::active)
        {
            if (p.propValueSize != 1 || p.propValueAddress == nullptr)
                return p.propStatus = paramErr;
            active = *static_cast<const uint8_t*> (p.propValueAddress) != 0;
        }
        else if (p.propClass == Code::movieInstantiationClass
                 && (p.propID == Code::dontAskUnresolved || p.propID == Code::asyncOK))
        {
            // Loading is synchronous and never asks: both flags are accepted as they come.
            if (p.propValueSize != 1)
                return p.propStatus = paramErr;
        }
        else
        {
            p.propStatus = propertyNotSupported;
        }
    }
    if (location == nullptr)
        return paramErr;

    const Status s = newMovieFromDataReference (movie, location->dataRef, location->dataRefType);
    // The movie exists only on success, so the flag is set after the status has been checked.
    if (s == noErr)
        movie->active = active;
    return s;
}

// Also destroys the tracks, and with them the media and descriptions, so pointers obtained from
// this movie must not be used afterwards. Null does nothing.
void disposeMovie (Movie movie)
{
    delete movie;
}

// Checks only that there is a path; whether the file can be read is found out in openMovieFile.
Status makeFileSpecFromPath (const char* path, FileSpec& fileSpec)
{
    fileSpec = {};
    if (path == nullptr || *path == 0)
        return paramErr;
    fileSpec.path = path;
    return noErr;
}

Status openMovieFile (const FileSpec& fileSpec, int16_t& refNum)
{
    refNum = 0;
    // Opens and closes the file at once, just to learn whether it is readable.
    if (FILE* probe = std::fopen (fileSpec.path.c_str(), "rb"))
        std::fclose (probe);
    else
        return fnfErr;

    std::lock_guard<std::mutex> lock (fileTableLock);
    // The limit lies below the 32767 positive numbers of an int16_t, so the search below is sure
    // to find a free one.
    if (openFiles.size() >= 30000)
        return memFullErr;
    // Skips numbers still in use. After 32767 the value wraps to a negative one, which this loop
    // turns back into 1.
    while (nextFileNumber <= 0 || openFiles.count (nextFileNumber) != 0)
        nextFileNumber = int16_t (nextFileNumber <= 0 ? 1 : nextFileNumber + 1);
    refNum = nextFileNumber++;
    openFiles[refNum] = fileSpec.path;
    return noErr;
}

Status newMovieFromFile (Movie& movie, int16_t refNum)
{
    movie = nullptr;
    MediaLocation location;
    {
        // The path is copied under the lock and the movie built after its release, so a slow load
        // does not block other threads that open or close files.
        std::lock_guard<std::mutex> lock (fileTableLock);
        auto it = openFiles.find (refNum);
        if (it == openFiles.end())
            return paramErr;
        location.path = it->second;
    }
    return buildMovie (location, movie);
}

// Frees the number for reuse. Movies already made from it carry their own copy of the path and are
// not affected.
Status closeMovieFile (int16_t refNum)
{
    std::lock_guard<std::mutex> lock (fileTableLock);
    return openFiles.erase (refNum) != 0 ? noErr : paramErr;
}

int32_t getMovieTrackCount (Movie movie)
{
    return movie != nullptr ? int32_t (movie->tracks.size()) : 0;
}

// Indexes count from 1, so 0 gives null just as one past the last does.
Track getMovieIndTrack (Movie movie, int32_t index)
{
    if (movie == nullptr || index < 1 || index > int32_t (movie->tracks.size()))
        return nullptr;
    return movie->tracks[size_t (index - 1)].get();
}

// The index counts tracks of the given type alone: among sound, picture, sound, the second sound
// track is the third track. seen goes up only when the type matches.
Track getMovieIndTrackType (Movie movie, int32_t index, OSType mediaType)
{
    if (movie == nullptr || index < 1)
        return nullptr;
    int32_t seen = 0;
    for (auto& t : movie->tracks)
        if (t->media.handlerType == mediaType && ++seen == index)
            return t.get();
    return nullptr;
}

Media getTrackMedia (Track track)
{
    return track != nullptr ? &track->media : nullptr;
}

// In the movie's time scale, unlike getMediaDuration, which uses the media's own.
TimeValue getTrackDuration (Track track)
{
    return track != nullptr ? track->duration : 0;
}

OSType getMediaHandlerType (Media media)
{
    return media != nullptr ? media->handlerType : 0;
}

TimeScale getMediaTimeScale (Media media)
{
    return media != nullptr ? media->timeScale : 0;
}

TimeValue getMediaDuration (Media media)
{
    return media != nullptr ? media->duration : 0;
}

// Counts at the first request and stores the result, since counting reads the whole stream. A
// source that cannot be opened gives 0, and that is stored as well.
int64_t getMediaSampleCount (Media media)
{
    if (media == nullptr)
        return 0;
    if (media->sampleCount < 0)
        media->sampleCount = countPackets (media->track->source);
    return media->sampleCount;
}

int32_t getMediaSampleDescriptionCount (Media media)
{
    return media != nullptr ? int32_t (media->descriptions.size()) : 0;
}

// The pointer leads into the media's own list and is valid as long as the movie exists.
SampleDescription getMediaSampleDescription (Media media, int32_t index)
{
    if (media == nullptr || index < 1 || index > int32_t (media->descriptions.size()))
        return nullptr;
    return &media->descriptions[size_t (index - 1)];
}

// Answers a single property, the audio format of a sound track. A larger buffer is accepted;
// sizeUsed, which may be null, tells how much was filled.
Status getSampleDescriptionProperty (SampleDescription description, OSType propClass, OSType propID,
                                     size_t valueSize, void* value, size_t* sizeUsed)
{
    if (description == nullptr || value == nullptr)
        return paramErr;
    if (propClass != Code::sampleDescriptionClass || propID != Code::audioStreamDescription || ! description->isSound)
        return propertyNotSupported;
    if (valueSize < sizeof (AudioStreamBasicDescription))
        return paramErr;
    // Copied as bytes, since the caller's untyped buffer need not be aligned for the structure.
    std::memcpy (value, &description->audio, sizeof (AudioStreamBasicDescription));
    if (sizeUsed != nullptr)
        *sizeUsed = sizeof (AudioStreamBasicDescription);
    return noErr;
}

TimeValue getMovieDuration (Movie movie)
{
    return movie != nullptr ? movie->duration : 0;
}

TimeScale getMovieTimeScale (Movie movie)
{
    return movie != nullptr ? movie->timeScale : 0;
}

// Converts the stored durations to the new scale: 1500 at 600 becomes 110250 at 44100. Media keep
// their own scales, and track sources are placed in seconds, so neither changes.
void setMovieTimeScale (Movie movie, TimeScale scale)
{
    if (movie == nullptr || scale <= 0 || scale == movie->timeScale)
        return;
    movie->duration = av_rescale (movie->duration, scale, movie->timeScale);
    for (auto& t : movie->tracks)
        t->duration = av_rescale (t->duration, scale, movie->timeScale);
    // Set last, because the conversions above still divide by the old scale.
    movie->timeScale = scale;
}

void getMovieBox (Movie movie, Rect& box)
{
    box = movie != nullptr ? movie->box : Rect {};
}

void setMovieBox (Movie movie, const Rect& box)
{
    if (movie != nullptr)
        movie->box = box;
}

void getMovieNaturalBounds (Movie movie, Rect& bounds)
{
    bounds = movie != nullptr ? movie->naturalBounds : Rect {};
}

// Draws the frame of the first picture track at a movie time, scaled to the movie's box. A new
// reader is opened for each call, so a series of pictures pays for opening the source every time.
Status getMoviePicture (Movie movie, TimeValue time, Picture& picture)
{
    picture = {};
    if (movie == nullptr)
        return invalidMovie;
    const Track track = getMovieIndTrackType (movie, 1, Code::video);
    if (track == nullptr)
        return invalidTrack;
    const int width = movie->box.right - movie->box.left, height = movie->box.bottom - movie->box.top;
    if (width <= 0 || height <= 0 || time < 0)
        return paramErr;

    if (track->source.streamIndex < 0)
        return invalidTrack;
    VideoFrameReader reader;
    if (Status s = reader.open (track->source.location, track->source.formatName, track->source.streamIndex, 1); s != noErr)
        return s;
    // Movie units become seconds and are added to where the track starts in its source: time 900
    // at scale 600 is 1.5 s after that start.
    if (! reader.seekTo (track->source.start + double (time) / movie->timeScale) || ! reader.convert (width, height, picture))
        return codecErr;
    return noErr;
}
} // namespace Movara
