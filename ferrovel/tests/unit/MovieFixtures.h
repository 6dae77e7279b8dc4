#pragma once

// Small movie and sound files made with the FFmpeg libraries for the movie tests: pictures whose
// brightness (or drawn bars) tell their frame number, and sound whose samples follow a known ramp.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace MovieFixtures
{
struct Recipe
{
    std::string container = "mov";   // FFmpeg muxer: "mov", "ipod" (m4a), "mp3", "wav", "avi"
    std::string videoCodec;          // "libx264", "mjpeg", "rawvideo" or empty for none
    int width = 64, height = 48;
    AVRational frameRate { 30000, 1001 };
    int frames = 30;
    int gop = 30;
    int bFrames = 0;                 // B-frames between references (FFmpeg's own default for H.264 is 3)
    std::string audioCodec;          // "aac", "pcm_s16le", "pcm_s24le", "libmp3lame" or empty
    int sampleRate = 48000;
    int channels = 2;
    double audioSeconds = 0;         // 0: as long as the pictures (1 s without pictures)
    double rampSeconds = 0;          // 0: the ramp all along; else the ramp this long, then silence
    double toneHz = 0;               // not 0: a tone of this pitch instead of the ramp (see toneSample)
    double toneAfterHz = 0;          // the pitch of the tone from toneChangeSeconds on
    double toneChangeSeconds = 0;
    int movieTimeScale = 600;
    bool textured = false;           // a moving pattern instead of flat grey (for realistic decoding)
    int64_t videoBitRate = 0;        // H.264 at this average rate instead of constant quality
    bool indexFirst = false;         // QuickTime index before the media data (a cut file still opens)
    bool numbered = false;           // the frame number drawn in as bars (see numberBars), not only as brightness
};

/** H.264 at 30 frames per second with a key frame every second and AAC sound: a recording as the
    players see one. */
inline Recipe h264WithSound (int width, int height, int frames)
{
    Recipe recipe;
    recipe.videoCodec = "libx264";
    recipe.width = width;
    recipe.height = height;
    recipe.frameRate = { 30, 1 };
    recipe.frames = frames;
    recipe.gop = 30;
    recipe.audioCodec = "aac";
    return recipe;
}

/** A small H.264 movie of numbered pictures at 30 frames per second, a key frame every 30: the
    movie the frame-exactness tests decode beside FFmpeg. */
inline Recipe numberedSteps (int frames)
{
    Recipe recipe;
    recipe.videoCodec = "libx264";
    recipe.width = 192;
    recipe.height = 108;
    recipe.frameRate = { 30, 1 };
    recipe.frames = frames;
    recipe.gop = 30;
    recipe.numbered = true;
    return recipe;
}

/** A numbered picture: the frame number in binary as this many vertical bars across the whole
    picture, most significant first, white for a 1 and black for a 0. */
constexpr int numberBars = 12;

/** The frame number drawn in a numbered picture, read from the middle row of its luma (or of any
    grey channel) at the given byte step between pixels. */
inline int numberInPicture (const uint8_t* middleRow, int width, int pixelStep)
{
    int number = 0;
    for (int bar = 0; bar < numberBars; ++bar)
    {
        const int x = (2 * bar + 1) * width / (2 * numberBars);
        number = number * 2 + (middleRow[size_t (x) * size_t (pixelStep)] >= 128 ? 1 : 0);
    }
    return number;
}

/** Luma of frame i: frames are told apart by their brightness. */
inline int lumaOfFrame (int i) { return 16 + (i * 7) % 220; }

/** The ramp value of sample n of channel ch, as a 16-bit value. */
inline int16_t rampSample (int64_t n, int ch) { return int16_t (((n * 37 + ch * 5000) % 40000) - 20000); }

/** Sample n of a tone at the rate: a sine at half of full scale, of toneHz up to the change and of
    toneAfterHz from it on (its phase carried on, so that no click marks the change). */
inline int16_t toneSample (int64_t n, const Recipe& r)
{
    const int64_t change = std::llround (r.toneChangeSeconds * r.sampleRate);
    const double turns = n < change ? double (n) * r.toneHz / r.sampleRate
                                    : double (change) * r.toneHz / r.sampleRate + double (n - change) * r.toneAfterHz / r.sampleRate;
    return int16_t (std::lround (16384.0 * std::sin (2.0 * M_PI * turns)));
}

namespace detail
{
struct Encoder
{
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context (&context); }
};

inline bool drain (AVFormatContext* out, Encoder& e, AVFrame* frame, int64_t packetDuration)
{
    if (avcodec_send_frame (e.context, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;)
    {
        const int r = avcodec_receive_packet (e.context, packet);
        if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0) { ok = false; break; }
        if (packet->duration <= 0)
            packet->duration = packetDuration;   // so that the last sample has its length too
        av_packet_rescale_ts (packet, e.context->time_base, e.stream->time_base);
        packet->stream_index = e.stream->index;
        if (av_interleaved_write_frame (out, packet) < 0) { ok = false; break; }
    }
    av_packet_free (&packet);
    return ok;
}

inline void putSample (AVFrame* f, int ch, int i, int16_t v, int channels)
{
    const auto fmt = AVSampleFormat (f->format);
    const bool planar = av_sample_fmt_is_planar (fmt);
    const int index = planar ? i : i * channels + ch;
    uint8_t* base = f->data[planar ? ch : 0];
    switch (av_get_packed_sample_fmt (fmt))
    {
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*> (base)[index] = v; break;
        case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*> (base)[index] = int32_t (v) * 65536; break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*> (base)[index] = float (v) / 32768.0f; break;
        case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*> (base)[index] = double (v) / 32768.0; break;
        default: break;
    }
}
/** Completes the file when all went well, closes it, and removes it when not. */
inline bool finish (AVFormatContext* out, const std::string& path, bool ok)
{
    ok = ok && av_write_trailer (out) >= 0;
    if (out->pb != nullptr)
        avio_closep (&out->pb);
    avformat_free_context (out);
    if (! ok)
        std::remove (path.c_str());
    return ok;
}
} // namespace detail

/** Writes the file; false when a codec or muxer is missing or writing fails. */
inline bool write (const std::string& path, const Recipe& recipe)
{
    using namespace detail;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2 (&out, nullptr, recipe.container.c_str(), path.c_str()) < 0)
        return false;

    Encoder video, audio;
    bool ok = true;
    if (! recipe.videoCodec.empty())
    {
        const AVCodec* codec = avcodec_find_encoder_by_name (recipe.videoCodec.c_str());
        ok = codec != nullptr;
        if (ok)
        {
            video.context = avcodec_alloc_context3 (codec);
            video.context->width = recipe.width;
            video.context->height = recipe.height;
            video.context->time_base = av_inv_q (recipe.frameRate);
            video.context->framerate = recipe.frameRate;
            video.context->gop_size = recipe.gop;
            video.context->max_b_frames = recipe.bFrames;
            video.context->pix_fmt = recipe.videoCodec == "mjpeg" ? AV_PIX_FMT_YUVJ420P
                                   : recipe.videoCodec == "rawvideo" ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
            video.context->thread_count = 1;
            if (out->oformat->flags & AVFMT_GLOBALHEADER)
                video.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            AVDictionary* options = nullptr;
            if (recipe.videoCodec == "libx264")
            {
                av_dict_set (&options, "preset", "ultrafast", 0);
                if (recipe.videoBitRate > 0)
                    video.context->bit_rate = recipe.videoBitRate;
                else
                    av_dict_set (&options, "crf", "18", 0);
            }
            ok = avcodec_open2 (video.context, codec, &options) >= 0;
            av_dict_free (&options);
            video.stream = avformat_new_stream (out, nullptr);
            ok = ok && video.stream != nullptr && avcodec_parameters_from_context (video.stream->codecpar, video.context) >= 0;
            if (ok)
                video.stream->time_base = video.context->time_base;
        }
    }
    if (ok && ! recipe.audioCodec.empty())
    {
        const AVCodec* codec = avcodec_find_encoder_by_name (recipe.audioCodec.c_str());
        ok = codec != nullptr;
        if (ok)
        {
            audio.context = avcodec_alloc_context3 (codec);
            audio.context->sample_rate = recipe.sampleRate;
            av_channel_layout_default (&audio.context->ch_layout, recipe.channels);
            audio.context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            audio.context->time_base = AVRational { 1, recipe.sampleRate };
            audio.context->bit_rate = 128000;
            if (out->oformat->flags & AVFMT_GLOBALHEADER)
                audio.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            ok = avcodec_open2 (audio.context, codec, nullptr) >= 0;
            audio.stream = avformat_new_stream (out, nullptr);
            ok = ok && audio.stream != nullptr && avcodec_parameters_from_context (audio.stream->codecpar, audio.context) >= 0;
            if (ok)
                audio.stream->time_base = audio.context->time_base;
        }
    }

    AVDictionary* muxOptions = nullptr;
    if (recipe.container == "mov" || recipe.container == "ipod" || recipe.container == "mp4")
        av_dict_set_int (&muxOptions, "movie_timescale", recipe.movieTimeScale, 0);
    if (recipe.indexFirst)
        av_dict_set (&muxOptions, "movflags", "faststart", 0);
    if (recipe.container == "mp3")
    {
        av_dict_set_int (&muxOptions, "write_xing", 0, 0);
        av_dict_set_int (&muxOptions, "id3v2_version", 0, 0);
    }
    ok = ok && avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header (out, &muxOptions) >= 0;
    av_dict_free (&muxOptions);

    AVFrame* frame = av_frame_alloc();
    if (ok && video.context != nullptr)
    {
        for (int i = 0; ok && i < recipe.frames; ++i)
        {
            av_frame_unref (frame);
            frame->format = video.context->pix_fmt;
            frame->width = recipe.width;
            frame->height = recipe.height;
            ok = av_frame_get_buffer (frame, 0) >= 0;
            const bool rgb = video.context->pix_fmt == AV_PIX_FMT_RGB24;
            for (int y = 0; ok && y < recipe.height; ++y)
                std::fill_n (frame->data[0] + y * frame->linesize[0], recipe.width * (rgb ? 3 : 1), uint8_t (lumaOfFrame (i)));
            for (int y = 0; ok && recipe.textured && y < recipe.height; ++y)
            {
                // Rows of a fixed noise pattern that drift from frame to frame: cheap to make, real work to code.
                static std::vector<uint8_t> noise;
                if (noise.size() != size_t (recipe.width + 64) * 64)
                {
                    noise.resize (size_t (recipe.width + 64) * 64);
                    for (size_t k = 0; k < noise.size(); ++k)
                        noise[k] = uint8_t (((k * 2654435761u) >> 24) / 2 + (k % 97));
                }
                const uint8_t* row = noise.data() + size_t ((y + i) % 64) * size_t (recipe.width + 64) + size_t ((i * 3) % 64);
                std::copy_n (row, recipe.width, frame->data[0] + y * frame->linesize[0]);
            }
            for (int y = 0; ok && recipe.numbered && ! rgb && y < recipe.height; ++y)
                for (int x = 0; x < recipe.width; ++x)
                {
                    const int bar = x * numberBars / recipe.width;
                    const bool set = (i >> (numberBars - 1 - bar)) & 1;
                    frame->data[0][y * frame->linesize[0] + x] = set ? 235 : 16;
                }
            for (int p = 1; ok && ! rgb && p < 3; ++p)
                for (int y = 0; y < (recipe.height + 1) / 2; ++y)
                    std::fill_n (frame->data[p] + y * frame->linesize[p], (recipe.width + 1) / 2, uint8_t (128));
            frame->pts = i;
            ok = ok && drain (out, video, frame, 1);
        }
        ok = ok && drain (out, video, nullptr, 1);
    }
    if (ok && audio.context != nullptr)
    {
        const double seconds = recipe.audioSeconds > 0 ? recipe.audioSeconds
                             : video.context != nullptr ? recipe.frames / av_q2d (recipe.frameRate) : 1.0;
        const int64_t total = int64_t (std::llround (seconds * recipe.sampleRate));
        const int chunk = audio.context->frame_size > 0 ? audio.context->frame_size : 1024;
        const int64_t rampEnd = recipe.rampSeconds > 0 ? std::min<int64_t> (total, std::llround (recipe.rampSeconds * recipe.sampleRate)) : total;
        for (int64_t n = 0; ok && n < total; n += chunk)
        {
            av_frame_unref (frame);
            frame->format = audio.context->sample_fmt;
            frame->sample_rate = recipe.sampleRate;
            av_channel_layout_copy (&frame->ch_layout, &audio.context->ch_layout);
            frame->nb_samples = int (std::min<int64_t> (chunk, total - n));
            if (audio.context->frame_size > 0 && ! (audio.context->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                frame->nb_samples = chunk;   // fixed-size encoders take whole frames (the tail is padded)
            ok = av_frame_get_buffer (frame, 0) >= 0;
            for (int i = 0; ok && i < frame->nb_samples; ++i)
                for (int ch = 0; ch < recipe.channels; ++ch)
                    detail::putSample (frame, ch, i, recipe.toneHz > 0 ? toneSample (n + i, recipe)
                                                     : n + i < rampEnd ? rampSample (n + i, ch) : int16_t (0),
                                       recipe.channels);
            frame->pts = n;
            ok = ok && drain (out, audio, frame, chunk);
        }
        ok = ok && drain (out, audio, nullptr, chunk);
    }
    av_frame_free (&frame);
    return finish (out, path, ok);
}

inline std::vector<uint8_t> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

inline bool writeBytes (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    return bool (out);
}

/** Position of the first occurrence of the four characters, or -1. */
inline long find (const std::vector<uint8_t>& bytes, const char* type)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::equal (type, type + 4, bytes.begin() + long (i)))
            return long (i);
    return -1;
}

/** One stream of an existing QuickTime file. */
struct StreamOf
{
    std::string path;
    int stream = 0;
};

/** Copies the given streams, in this order, into a new QuickTime file (track i + 1 is streams[i]). */
inline bool joinStreams (const std::string& path, const std::vector<StreamOf>& streams)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2 (&out, nullptr, "mov", path.c_str()) < 0)
        return false;
    std::vector<AVFormatContext*> inputs (streams.size(), nullptr);
    bool ok = true;
    for (size_t i = 0; ok && i < streams.size(); ++i)
    {
        ok = avformat_open_input (&inputs[i], streams[i].path.c_str(), nullptr, nullptr) >= 0
             && avformat_find_stream_info (inputs[i], nullptr) >= 0 && streams[i].stream < int (inputs[i]->nb_streams);
        AVStream* st = ok ? avformat_new_stream (out, nullptr) : nullptr;
        ok = st != nullptr && avcodec_parameters_copy (st->codecpar, inputs[i]->streams[streams[i].stream]->codecpar) >= 0;
        if (ok)
            st->time_base = inputs[i]->streams[streams[i].stream]->time_base;
    }
    AVDictionary* options = nullptr;
    av_dict_set_int (&options, "movie_timescale", 600, 0);
    ok = ok && avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header (out, &options) >= 0;
    av_dict_free (&options);

    AVPacket* packet = av_packet_alloc();
    for (size_t i = 0; ok && i < streams.size(); ++i)
        while (ok && av_read_frame (inputs[i], packet) >= 0)
        {
            if (packet->stream_index == streams[i].stream)
            {
                av_packet_rescale_ts (packet, inputs[i]->streams[streams[i].stream]->time_base, out->streams[i]->time_base);
                packet->stream_index = int (i);
                packet->pos = -1;
                ok = av_interleaved_write_frame (out, packet) >= 0;
            }
            av_packet_unref (packet);
        }
    av_packet_free (&packet);
    for (auto* in : inputs)
        avformat_close_input (&in);
    return detail::finish (out, path, ok);
}

/** A QuickTime file with a movie header and no track at all. */
inline std::vector<uint8_t> movieWithoutTracks()
{
    std::vector<uint8_t> b = { 0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' ',
                               0, 0, 0, 116, 'm', 'o', 'o', 'v', 0, 0, 0, 108, 'm', 'v', 'h', 'd' };
    const size_t mvhd = b.size();               // the movie header's 100 bytes follow
    b.resize (mvhd + 100, 0);
    b[mvhd + 15] = 0x58; b[mvhd + 14] = 0x02;   // time scale 600
    b[mvhd + 19] = 60;                          // duration 60
    b[mvhd + 21] = 1;                           // rate 1.0
    b[mvhd + 24] = 1;                           // volume 1.0
    b[mvhd + 37] = 1; b[mvhd + 53] = 1; b[mvhd + 68] = 0x40; // identity matrix
    b[mvhd + 99] = 2;                           // next track id
    return b;
}
} // namespace MovieFixtures
