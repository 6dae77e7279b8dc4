/* tnml-render: renders one frame of a markup document to a PNG file.

   tnml-render [--backend software|d3d9] [--time T] [--size WxH] DOC OUT.png

   The document's root layer is flushed in a context of its own; one update is rendered at the
   context's last commit time plus T seconds and written as un-premultiplied RGBA. The size defaults
   to the root layer's bounds. Nothing is written when anything fails; the exit status is then 1
   (2 for a bad command line). The picture goes into a new temporary file beside OUT.png, renamed
   over it at the end: an older OUT.png stays as it was until then, and the picture that replaces
   it keeps its mode (and its owner and group, where the tool may give them). Public headers
   only. */

#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXTNMLParser.h>

#include <d3d9/gl-device-c.h>

#include <Obrion/OBDictionary.h>
#include <Obrion/OBError.h>
#include <Obrion/OBString.h>
#include <Obrion/OBURL.h>

#include <png.h>

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <signal.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxSide = 16384, kUpdateBufferBytes = 64 * 1024 };

typedef struct Options {
    const char *backend;
    double time;
    int width, height;   /* 0: from the root layer */
    const char *document;
    const char *output;
} Options;

static int usage(const char *message)
{
    if (message)
        fprintf(stderr, "tnml-render: %s\n", message);
    fprintf(stderr, "usage: tnml-render [--backend software|d3d9] [--time T] [--size WxH] DOC OUT.png\n");
    return 2;
}

/* One side of --size: decimal digits only, checked against the limit before it becomes an int. */
static bool parse_side(const char *text, char **end, int *side)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    const long value = strtol(text, end, 10);
    if (errno != 0 || value < 1 || value > kMaxSide)
        return false;
    *side = (int)value;
    return true;
}

static bool parse_size(const char *text, int *width, int *height)
{
    char *end = NULL;
    if (!parse_side(text, &end, width) || *end != 'x')
        return false;
    return parse_side(end + 1, &end, height) && *end == '\0';
}

/* A side of the root layer's bounds as a whole number of pixels (the fraction dropped): false,
   before any conversion, unless it is from 1 to the limit (nan and the infinities are not). */
static bool side_from_bounds(DRFloat side, int *pixels)
{
    if (!(side >= 1 && side < kMaxSide + 1))
        return false;
    *pixels = (int)side;
    return true;
}

static int parse_options(int argc, char **argv, Options *options)
{
    memset(options, 0, sizeof *options);
    options->backend = "software";
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if ((strcmp(arg, "--backend") == 0 || strcmp(arg, "--time") == 0 || strcmp(arg, "--size") == 0) &&
            i + 1 >= argc)
            return usage("missing value after an option");
        if (strcmp(arg, "--backend") == 0) {
            options->backend = argv[++i];
        } else if (strcmp(arg, "--time") == 0) {
            char *end = NULL;
            options->time = strtod(argv[++i], &end);
            if (!end || *end || end == argv[i])
                return usage("--time needs a number of seconds");
            if (!isfinite(options->time))
                return usage("--time needs a finite number of seconds (not nan or inf)");
        } else if (strcmp(arg, "--size") == 0) {
            if (!parse_size(argv[++i], &options->width, &options->height))
                return usage("--size needs WxH, each from 1 to 16384");
        } else if (positional == 0) {
            options->document = arg;
            ++positional;
        } else if (positional == 1) {
            options->output = arg;
            ++positional;
        } else {
            return usage("too many arguments");
        }
    }
    if (positional != 2)
        return usage(NULL);
    if (strcmp(options->backend, "software") != 0 && strcmp(options->backend, "d3d9") != 0)
        return usage("--backend is software or d3d9");
    return 0;
}

static OBURLRef file_url(const char *path)
{
    char absolute[PATH_MAX];
    if (!realpath(path, absolute))
        return NULL;
    char text[PATH_MAX + 8];
    snprintf(text, sizeof text, "file://%s", absolute);
    return OBURLCreateWithBytes(NULL, (const uint8_t *)text, (OBIndex)strlen(text), kOBStringEncodingUTF8, NULL);
}

static void print_error(const char *document, OBErrorRef error)
{
    char message[2048] = "unknown error";
    if (error) {
        OBDictionaryRef info = OBErrorCopyUserInfo(error);
        OBStringRef key = OBStringCreateWithCString(NULL, "message", kOBStringEncodingUTF8);
        OBStringRef text = info ? (OBStringRef)OBDictionaryGetValue(info, key) : NULL;
        if (text)
            OBStringGetCString(text, message, sizeof message, kOBStringEncodingUTF8);
        OBRelease(key);
        if (info)
            OBRelease(info);
    }
    fprintf(stderr, "tnml-render: %s: %s\n", document, message);
}

/* Where the document's text ends: the line and column (counted from 1, in characters) of its last
   character that is not white space; line 0 when it has none. False when the file cannot be read. */
static bool find_text_end(const char *path, int *line, int *column)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    int at_line = 1, at_column = 0;
    *line = *column = 0;
    for (int c; (c = getc(file)) != EOF;) {
        if (c == '\n') {
            ++at_line;
            at_column = 0;
            continue;
        }
        if ((c & 0xc0) != 0x80)   /* a UTF-8 continuation byte is no character of its own */
            ++at_column;
        if (c != ' ' && c != '\t' && c != '\r') {
            *line = at_line;
            *column = at_column;
        }
    }
    const bool read = !ferror(file);
    fclose(file);
    return read;
}

/* The message for an error the parser recorded: a document without text is empty, and one that
   gave no value and whose error came only when it was finished ended before its root element did,
   which the parser's own message ("Extra content at the end of the document") does not say. */
static void print_load_error(const char *document, OBErrorRef error, bool cut_short)
{
    int line = 0, column = 0;
    const bool read = find_text_end(document, &line, &column);
    if (read && line == 0)
        fprintf(stderr, "tnml-render: %s: the document is empty\n", document);
    else if (read && cut_short)
        fprintf(stderr, "tnml-render: %s: the document is cut short: it ends at line %d, column %d\n", document,
                line, column);
    else
        print_error(document, error);
}

/* Loads the document; its root layer with one reference, or null after a message. */
static TNXLayerRef load_layer(const char *document)
{
    OBURLRef url = file_url(document);
    if (!url) {
        fprintf(stderr, "tnml-render: %s: cannot be read\n", document);
        return NULL;
    }
    TNXTNMLParserRef parser = TNXTNMLParserCreate();
    bool read = parser && TNXTNMLParserParseContentsOfURL(parser, url);
    OBRelease(url);
    if (!parser || (!read && !TNXTNMLParserGetError(parser))) {
        fprintf(stderr, "tnml-render: %s: cannot be read\n", document);
        if (parser)
            OBRelease(parser);
        return NULL;
    }
    const bool fed = read && !TNXTNMLParserGetError(parser);
    OBTypeRef result = TNXTNMLParserGetResult(parser);
    OBErrorRef error = TNXTNMLParserGetError(parser);
    TNXLayerRef layer = NULL;
    if (!read || error)
        print_load_error(document, error, fed && !result);
    else if (!result)
        fprintf(stderr, "tnml-render: %s: the document is empty: it holds no layer\n", document);
    else if (OBGetTypeID(result) != TNXLayerGetTypeID())
        fprintf(stderr, "tnml-render: %s: the document's value is not a layer\n", document);
    else
        layer = (TNXLayerRef)OBRetain(result);
    OBRelease(parser);
    return layer;
}

/* Premultiplied blue, green, red, alpha to straight red, green, blue, alpha, in place. */
static void unpremultiply(uint8_t *pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = pixels + 4 * i;
        uint8_t b = p[0], g = p[1], r = p[2], a = p[3];
        if (a == 0) {
            r = g = b = 0;
        } else if (a < 255) {
            r = (uint8_t)((r * 255 + a / 2) / a);
            g = (uint8_t)((g * 255 + a / 2) / a);
            b = (uint8_t)((b * 255 + a / 2) / a);
        }
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
}

/* The picture is written into a temporary file beside the output, made by mkstemp (a new file of a
   name nobody could foresee, so no link or FIFO placed there is followed) and renamed over the
   output at the end: the output is either the whole new picture or left as it was. The temporary is
   removed on any failure and when SIGINT, SIGTERM or SIGHUP stops the tool. Its name is a short
   fixed one with mkstemp's random part, not made from the output's: an output whose name is as
   long as the file system allows still has a temporary beside it. */

/* In the output's folder. */
static const char kTemporaryName[] = "tnml-render.tmpXXXXXX";

static const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
enum { kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0] };

/* The temporary being written, or null; changed only while the cleanup signals are blocked. */
static char *volatile pending_temporary;

typedef struct SignalState {
    sigset_t mask;   /* the mask before the cleanup signals were blocked */
    struct sigaction cleanup[kCleanupSignalCount];
    struct sigaction file_size;
} SignalState;

static void remove_temporary_and_stop(int signal_number)
{
    char *temporary = pending_temporary;
    if (temporary)
        unlink(temporary);
    /* The action is back to the default (SA_RESETHAND): raised again, the signal stops the tool as
       it would have without this handler. */
    raise(signal_number);
}

static void block_cleanup_signals(sigset_t *previous)
{
    sigset_t set;
    sigemptyset(&set);
    for (int i = 0; i < kCleanupSignalCount; ++i)
        sigaddset(&set, kCleanupSignals[i]);
    sigprocmask(SIG_BLOCK, &set, previous);
}

/* Blocks the cleanup signals and installs their handler, except for a signal the tool was started
   with ignored (as nohup does), which stays ignored. A write past the file-size limit fails as any
   other write does instead of ending the tool by SIGXFSZ. */
static void catch_signals(SignalState *state)
{
    block_cleanup_signals(&state->mask);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporary_and_stop;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int i = 0; i < kCleanupSignalCount; ++i) {
        sigaction(kCleanupSignals[i], NULL, &state->cleanup[i]);
        if (state->cleanup[i].sa_handler != SIG_IGN)
            sigaction(kCleanupSignals[i], &action, NULL);
    }
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &state->file_size);
}

/* Puts the signals' actions back; they must be blocked. Then unblocks them, so that one that came
   meanwhile acts now, as the tool's caller meant. */
static void release_signals(const SignalState *state)
{
    for (int i = 0; i < kCleanupSignalCount; ++i)
        sigaction(kCleanupSignals[i], &state->cleanup[i], NULL);
    sigaction(SIGXFSZ, &state->file_size, NULL);
    sigprocmask(SIG_SETMASK, &state->mask, NULL);
}

/* The rows as an RGBA PNG into the file; false when libpng or the file fails. */
static bool write_png_rows(FILE *file, const uint8_t *pixels, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
#ifdef TNML_RENDER_STOP_WHILE_WRITING
            /* Tests only: the tool stops itself half-way, its temporary written in part, so that a
               test can signal it at that point. */
            if (y == height / 2) {
                fflush(file);
                raise(SIGSTOP);
            }
#endif
            png_write_row(png, (png_const_bytep)(pixels + (size_t)y * (size_t)width * 4));
        }
        png_write_end(png, NULL);
        ok = true;
    }
    if (png)
        png_destroy_write_struct(&png, info ? &info : NULL);
    return ok;
}

/* The mode of a new file: what the umask lets through of read and write for everyone (mkstemp
   makes it readable by its owner only). */
static mode_t new_file_mode(void)
{
    const mode_t mask = umask(0);
    umask(mask);
    return (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH) & ~mask;
}

/* The file the picture replaces: a regular file at the output's name (a link there is replaced
   itself, not followed, so it counts as no file). */
typedef struct Replaced {
    bool exists;
    mode_t mode;   /* permission bits only: set-id and sticky bits mean nothing on a picture */
    uid_t owner;
    gid_t group;
} Replaced;

static Replaced replaced_file(const char *path)
{
    Replaced replaced = {false, 0, 0, 0};
    struct stat info;
    if (lstat(path, &info) == 0 && S_ISREG(info.st_mode)) {
        replaced.exists = true;
        replaced.mode = info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
        replaced.owner = info.st_uid;
        replaced.group = info.st_gid;
    }
    return replaced;
}

/* Gives the temporary the replaced file's owner, group and mode, or a new file's mode. An owner
   the tool may not give away (it is not root) stays the tool's own: the picture then belongs to
   whoever ran the tool, with the old permission bits. A group the tool may not give (it is not a
   member) stays the temporary's, and that group gets no more than everyone else had, so that
   nobody reads or writes the picture who could not before. 0, or the error of fstat or fchmod. */
static int give_mode(int fd, const Replaced *replaced)
{
    if (!replaced->exists)
        return fchmod(fd, new_file_mode()) == 0 ? 0 : errno;
    struct stat info;
    if (fstat(fd, &info) != 0)
        return errno;
    mode_t mode = replaced->mode;
    if ((info.st_uid != replaced->owner || info.st_gid != replaced->group) &&
        fchown(fd, replaced->owner, replaced->group) != 0 && info.st_gid != replaced->group &&
        fchown(fd, (uid_t)-1, replaced->group) != 0)
        mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

/* Writes the picture into the new temporary's descriptor and closes it: 0, or the error. */
static int fill_temporary(int fd, const Replaced *replaced, const uint8_t *pixels, int width, int height)
{
    FILE *file = give_mode(fd, replaced) == 0 ? fdopen(fd, "wb") : NULL;
    if (!file) {
        const int error = errno;
        close(fd);
        return error;
    }
    errno = 0;
    const bool written = write_png_rows(file, pixels, width, height) && fflush(file) == 0 && fsync(fd) == 0;
    int error = written ? 0 : (errno ? errno : EIO);
    if (fclose(file) != 0 && !error)
        error = errno ? errno : EIO;
    return error;
}

static bool write_png(const char *path, const uint8_t *pixels, int width, int height)
{
    const char *slash = strrchr(path, '/');
    const size_t folder = slash ? (size_t)(slash - path) + 1 : 0;
    char *temporary = malloc(folder + sizeof kTemporaryName);
    if (!temporary) {
        fprintf(stderr, "tnml-render: %s: cannot be written: out of memory\n", path);
        return false;
    }
    memcpy(temporary, path, folder);
    memcpy(temporary + folder, kTemporaryName, sizeof kTemporaryName);
    const Replaced replaced = replaced_file(path);

    SignalState signals;
    catch_signals(&signals);
    const int fd = mkstemp(temporary);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0)
        pending_temporary = temporary;
    sigprocmask(SIG_SETMASK, &signals.mask, NULL);

    if (fd >= 0)
        error = fill_temporary(fd, &replaced, pixels, width, height);

    block_cleanup_signals(NULL);
    if (fd >= 0 && !error && rename(temporary, path) != 0)
        error = errno;
    if (fd >= 0 && error)
        unlink(temporary);
    pending_temporary = NULL;
    release_signals(&signals);

    if (error)
        fprintf(stderr, "tnml-render: %s: cannot be written: %s\n", path, strerror(error));
    free(temporary);
    return !error;
}

/* One update of the context at the time over the whole size, drawn by the renderer. */
static void render_update(TNRenderOGLRef renderer, TNXContextRef context, double time, int width, int height)
{
    static uint8_t update_buffer[kUpdateBufferBytes];
    DRRect bounds = {{0, 0}, {(DRFloat)width, (DRFloat)height}};
    TNRenderUpdateRef update = TNRenderUpdateBegin(update_buffer, sizeof update_buffer, time, NULL, 0, &bounds);
    TNRenderContextRef render_context = TNXContextGetRenderContext(context);
    TNRenderContextLock(render_context);
    TNRenderUpdateAddContext(update, render_context);
    TNRenderContextUnlock(render_context);
    TNRenderUpdateSetRect(update, &bounds);
    TNRenderOGLRender(renderer, update);
    TNRenderUpdateFinish(update);
}

/* Rows run top-down in the PNG, so contents are flipped too: an image's first row lands at the top. */
static const uint32_t kRenderFeatures = kTNRenderFeatureTopDown | kTNRenderFeatureFlipContents;

/* Drawn by the software renderer into pixels. */
static bool render_software(TNXContextRef context, double time, uint8_t *pixels, int width, int height)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, NULL, kRenderFeatures);
    if (!renderer || !TNRenderSoftwareSetDestination(renderer, pixels, (size_t)width * 4, 32, NULL, 0, 0, 0, width,
                                                     height)) {
        fprintf(stderr, "tnml-render: the software renderer cannot be made\n");
        if (renderer)
            TNRenderOGLDestroy(renderer);
        return false;
    }
    render_update(renderer, context, time, width, height);
    TNRenderOGLDestroy(renderer);
    return true;
}

/* Drawn by the Direct3D 9 renderer on an OpenGL device of the size, then read back. */
static bool render_d3d9(TNXContextRef context, double time, uint8_t *pixels, int width, int height)
{
    IDirect3DDevice9 *device = x_d3d9_gl_device_new((uint32_t)width, (uint32_t)height);
    if (!device) {
        fprintf(stderr, "tnml-render: no OpenGL 3.3 device through EGL here\n");
        return false;
    }
    x_d3d9_gl_device_set_pixel_projection(device, (uint32_t)width, (uint32_t)height, true);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kRenderFeatures);
    bool ok = renderer != NULL;
    if (ok) {
        render_update(renderer, context, time, width, height);
        TNRenderOGLDestroy(renderer);
        ok = x_d3d9_gl_device_read_pixels(device, pixels, (size_t)width * 4);
    }
    if (!ok)
        fprintf(stderr, "tnml-render: the d3d9 renderer cannot draw\n");
    x_d3d9_gl_device_release(device);
    return ok;
}

int main(int argc, char **argv)
{
    Options options;
    int status = parse_options(argc, argv, &options);
    if (status)
        return status;
    TNXLayerRef layer = load_layer(options.document);
    if (!layer)
        return 1;
    if (options.width == 0) {
        DRRect bounds = TNXLayerGetBounds(layer);
        if (!side_from_bounds(bounds.size.width, &options.width) ||
            !side_from_bounds(bounds.size.height, &options.height)) {
            fprintf(stderr, "tnml-render: %s: the root layer has no usable size; give --size\n", options.document);
            OBRelease(layer);
            return 1;
        }
    }
    TNXContextRef context = TNXContextCreate(NULL);
    uint8_t *pixels = calloc((size_t)options.width * (size_t)options.height, 4);
    bool ok = context && pixels;
    if (ok) {
        TNXContextSetLayer(context, layer);
        TNXContextFlush(context);
        const double time = TNXContextGetLastCommitTime(context) + options.time;
        ok = strcmp(options.backend, "d3d9") == 0
                 ? render_d3d9(context, time, pixels, options.width, options.height)
                 : render_software(context, time, pixels, options.width, options.height);
    } else {
        fprintf(stderr, "tnml-render: out of memory\n");
    }
    if (ok) {
        unpremultiply(pixels, (size_t)options.width * (size_t)options.height);
        ok = write_png(options.output, pixels, options.width, options.height);
    }
    free(pixels);
    if (context)
        OBRelease(context);
    OBRelease(layer);
    return ok ? 0 : 1;
}
