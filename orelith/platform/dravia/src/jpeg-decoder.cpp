// JPEG decoding with libjpeg. Errors leave through longjmp; a premature end of data, which libjpeg only
// warns about (it pads the picture with gray), is treated as a failure too, as are corrupt-data warnings.
#include "decoded-image.h"
#include "dr-guard.h"

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dr {

namespace {

// `base` must stay the first member: libjpeg hands back a pointer to it, and the callbacks cast
// that to the whole struct.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warning; // message code of the first warning, or 0
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this does not return. The text is formatted before the jump, while the
// error's details are at hand, and replaces that of an earlier warning.
void error_exit(j_common_ptr info)
{
    auto *e = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

// Negative levels are warnings; trace messages are dropped. Only the first warning is kept, so its
// code and text stay together.
void emit_message(j_common_ptr info, int level)
{
    auto *e = reinterpret_cast<ErrorManager *>(info->err);
    if (level < 0 && e->warning == 0) {
        e->warning = info->err->msg_code;
        (*info->err->format_message)(info, e->message);
    }
}

} // namespace

// The start-of-image marker and the first byte of the next marker. The size is tested first, so
// shorter or empty data is not read.
bool is_jpeg(const uint8_t *data, size_t size)
{
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

// On success `out` receives a malloc'ed buffer of 4 bytes a pixel, packed rows; on failure the
// buffers are freed here and `out` gets only a status and message.
void decode_jpeg(const uint8_t *data, size_t size, DecodedImage &out)
{
    jpeg_decompress_struct info;
    ErrorManager error;
    std::memset(&error, 0, sizeof error);
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = error_exit;
    error.base.emit_message = emit_message;
    // Locals changed after setjmp and read after longjmp must be volatile.
    uint8_t *volatile pixels = nullptr;
    uint8_t *volatile row = nullptr;
    // Must be set before the first libjpeg call, since any of them may end in error_exit. Buffers
    // not yet allocated are still null, which free accepts.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        std::free(row);
        // A header cut short fails with an error after the end-of-data warning.
        const bool cut = error.warning == JWRN_JPEG_EOF;
        out.fail(cut ? kDRImageStatusUnexpectedEOF : kDRImageStatusInvalidData, std::string("JPEG: ") + error.message);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The size is known once the header is read, and is checked before it goes into the allocation
    // below.
    if (!decodable_size(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        out.fail(kDRImageStatusInvalidData, "JPEG: the picture is too large");
        return;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // The output format has to be chosen between reading the header and starting. libjpeg does not
    // turn CMYK into RGB, so those pictures come out as CMYK and are converted row by row below.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const size_t width = info.output_width, height = info.output_height;
    pixels = static_cast<uint8_t *>(std::malloc(width * height * 4));
    row = static_cast<uint8_t *>(std::malloc(width * 4));
    if (pixels == nullptr || row == nullptr) {
        dr::note_refusal();
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        std::free(row);
        out.fail(kDRImageStatusInvalidData, "JPEG: not enough memory for the picture");
        return;
    }
    while (info.output_scanline < info.output_height) {
        uint8_t *target = pixels + size_t(info.output_scanline) * width * 4;
        // Other pictures are decoded straight into their place; CMYK goes through `row` first.
        JSAMPROW rows[1] = {cmyk ? row : target};
        jpeg_read_scanlines(&info, rows, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted; plain CMYK is converted the naive way.
            const bool inverted = info.saw_Adobe_marker;
            for (size_t x = 0; x < width; ++x) {
                uint32_t c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                // Here 255 means no ink, so each colour is its component scaled by black: c = 255,
                // k = 128 gives red 128. Bytes are stored in the order B, G, R, X.
                target[4 * x] = uint8_t(y * k / 255);
                target[4 * x + 1] = uint8_t(m * k / 255);
                target[4 * x + 2] = uint8_t(c * k / 255);
                target[4 * x + 3] = 255;
            }
        }
        if (error.warning == JWRN_JPEG_EOF)
            break;
    }
    std::free(row);
    // An error in jpeg_finish_decompress still jumps back to the cleanup above, which would
    // otherwise free this buffer twice.
    row = nullptr;
    const int warning = error.warning;
    // These codes discard the picture even though rows were produced; a warning with another code
    // lets it through.
    if (warning == JWRN_JPEG_EOF || warning == JWRN_HIT_MARKER || warning == JWRN_MUST_RESYNC ||
        warning == JWRN_HUFF_BAD_CODE) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        out.fail(warning == JWRN_JPEG_EOF ? kDRImageStatusUnexpectedEOF : kDRImageStatusInvalidData,
                 std::string("JPEG: ") + error.message);
        return;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.pixels = pixels;
    out.width = width;
    out.height = height;
    out.has_alpha = false;
}

} // namespace dr
