// Image sources and PDF documents read through file URLs: PNG and JPEG fixtures written here decode to
// known pixels; truncated, corrupt, foreign and missing files give no image and a clear status.
#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that gives each test a fresh directory of its own. Files made through write() are listed
// in files, and TearDown deletes them before the directory, because rmdir removes only an empty
// directory. A test that makes a file any other way must add its path to files, or the directory
// stays behind.
class DraviaImageSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        // mkdir makes one level at a time, so the parent is tried before the base itself. Both
        // results are ignored because the directories usually exist already; for "/tmp" the parent
        // is an empty string and that call simply fails. A base that really can't be used shows up
        // in the mkdtemp assertion.
        std::string base = tmp != nullptr ? tmp : "/tmp";
        ::mkdir(std::string(base).substr(0, base.rfind('/')).c_str(), 0700);
        ::mkdir(base.c_str(), 0700);
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real directory name afterwards.
        std::string pattern = base + "/dravia-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }

    void TearDown() override
    {
        // A name written more than once is listed more than once; the later remove calls fail and
        // that is ignored.
        for (const std::string &f : files)
            std::remove(f.c_str());
        ::rmdir(dir.c_str());
    }

    // Stores the bytes under the test's directory and returns a file URL that the caller releases.
    // Writing a name again truncates the earlier file, which lets a loop reuse one name for
    // different contents.
    OBURLRef write(const std::string &name, const Bytes &bytes)
    {
        const std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files.push_back(path);
        return url_of(path);
    }

    static OBURLRef url_of(const std::string &path)
    {
        const std::string text = "file://" + path;
        return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(text.data()), OBIndex(text.size()),
                                    kOBStringEncodingUTF8, nullptr);
    }

    std::string dir;
    std::vector<std::string> files;
};

// A 3 x 2 RGBA picture: opaque red, half-transparent green, clear; then blue, white, black.
Bytes png_fixture()
{
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no output buffer libpng only reports the space needed in size; the second call does the
    // writing. The row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr);
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr));
    // The second call sets size to the bytes really written, so the vector is trimmed to the exact
    // file. The tests that cut or corrupt by offset from the end depend on this.
    out.resize(size);
    return out;
}

// A 16 x 8 JPEG: left half red, right half blue (whole 8 x 8 blocks, so the colours survive).
Bytes jpeg_fixture()
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked here.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the output and may move it as it grows. buffer and size are final only
    // after jpeg_finish_compress, and the caller frees the memory.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that must be set first; the quality comes
    // afterwards because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row serves for all eight scanlines, as the picture varies only from left to right.
    uint8_t row[16 * 3];
    for (int x = 0; x < 16; ++x) {
        row[3 * x] = x < 8 ? 255 : 0;
        row[3 * x + 1] = 0;
        row[3 * x + 2] = x < 8 ? 0 : 255;
    }
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Reads a 4-byte pixel as a native 32-bit word; on a little-endian machine opaque red reads as
// 0xffff0000. The row offset uses the image's own stride, since rows may be padded, and memcpy
// avoids any alignment demand. The coordinates are not checked.
uint32_t pixel(DRImageRef image, size_t x, size_t y)
{
    const auto *bytes = static_cast<const uint8_t *>(DRDataProviderGetBytePointer(DRImageGetDataProvider(image)));
    uint32_t v;
    std::memcpy(&v, bytes + y * DRImageGetBytesPerRow(image) + x * 4, 4);
    return v;
}

TEST_F(DraviaImageSource, DecodesPngToPremultipliedPixels)
{
    OBURLRef url = write("picture.png", png_fixture());
    DRImageSourceRef source = DRImageSourceCreateWithURL(url, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(DRImageSourceGetCount(source), 1u);
    DRImageRef image = DRImageSourceCreateImageAtIndex(source, 0, nullptr);
    ASSERT_NE(image, nullptr) << DRImageSourceGetErrorMessage(source);
    EXPECT_EQ(DRImageSourceGetStatus(source), kDRImageStatusComplete);
    EXPECT_EQ(DRImageGetWidth(image), 3u);
    EXPECT_EQ(DRImageGetHeight(image), 2u);
    EXPECT_EQ(DRImageGetBitmapInfo(image), 0x2002u);
    EXPECT_EQ(DRColorSpaceGetModel(DRImageGetColorSpace(image)), kDRColorSpaceModelRGB);
    // Colours are scaled by alpha: green 255 at alpha 128 becomes 255 * 128 / 255 = 128, giving
    // 0x80008000, and the clear pixel becomes 0.
    const uint32_t expected[2][3] = {{0xffff0000u, 0x80008000u, 0}, {0xff0000ffu, 0xffffffffu, 0xff000000u}};
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixel(image, x, y), expected[y][x]) << x << "," << y;
    // The source holds one image, so index 1 is just past the end.
    EXPECT_EQ(DRImageSourceCreateImageAtIndex(source, 1, nullptr), nullptr);
    DRImageRelease(image);
    DRImageSourceRelease(source);
    OBRelease(url);
}

TEST_F(DraviaImageSource, DecodesJpegToOpaquePixels)
{
    OBURLRef url = write("picture.jpg", jpeg_fixture());
    DRImageSourceRef source = DRImageSourceCreateWithURL(url, nullptr);
    DRImageRef image = DRImageSourceCreateImageAtIndex(source, 0, nullptr);
    ASSERT_NE(image, nullptr) << DRImageSourceGetErrorMessage(source);
    EXPECT_EQ(DRImageGetWidth(image), 16u);
    EXPECT_EQ(DRImageGetBitmapInfo(image), 0x2006u);
    // Takes the first and last rows, and columns at the outer edges and inside each half. Columns
    // 7 and 8, where the colours meet, are left out because lossy coding distorts most there.
    for (size_t y = 0; y < 8; y += 7)
        for (size_t x : {0u, 3u, 12u, 15u}) {
            const uint32_t p = pixel(image, x, y);
            const int r = (p >> 16) & 0xff, b = p & 0xff;
            EXPECT_EQ(p >> 24, 0xffu);
            // The margin of 4 absorbs the rounding of the colour conversion and the quantisation,
            // so a red of 250 still passes.
            EXPECT_NEAR(r, x < 8 ? 254 : 0, 4) << x;
            EXPECT_NEAR(b, x < 8 ? 0 : 254, 4) << x;
        }
    DRImageRelease(image);
    DRImageSourceRelease(source);
    OBRelease(url);
}

TEST_F(DraviaImageSource, BrokenFilesGiveAClearStatus)
{
    const Bytes png = png_fixture(), jpeg = jpeg_fixture();
    Bytes corrupt_png = png;
    // The signature and IHDR chunk take the first 33 bytes and the IEND chunk the last 12. Leaving
    // both alone keeps the file complete in outline, so the failure must be reported as invalid
    // data and not as an early end.
    for (size_t i = 40; i < corrupt_png.size() - 12; ++i)
        corrupt_png[i] ^= 0x5a;
    Bytes corrupt_jpeg = jpeg;
    // The final two bytes are the end-of-image marker; keeping them makes this damage and not
    // truncation.
    for (size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i)
        corrupt_jpeg[i] = 0xff;
    // Cut files must report an unexpected end and corrupt ones invalid data. The 20 bytes of
    // header-only.png stop inside the IHDR chunk, after the 8-byte signature.
    const struct
    {
        const char *name;
        Bytes bytes;
        DRImageSourceStatus status;
    } cases[] = {
        {"cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)), kDRImageStatusUnexpectedEOF},
        {"header-only.png", Bytes(png.begin(), png.begin() + 20), kDRImageStatusUnexpectedEOF},
        {"corrupt.png", corrupt_png, kDRImageStatusInvalidData},
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), kDRImageStatusUnexpectedEOF},
        {"header-only.jpg", Bytes(jpeg.begin(), jpeg.begin() + 40), kDRImageStatusUnexpectedEOF},
        {"corrupt.jpg", corrupt_jpeg, kDRImageStatusInvalidData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OBURLRef url = write(c.name, c.bytes);
        DRImageSourceRef source = DRImageSourceCreateWithURL(url, nullptr);
        // A damaged file still yields a source. The failure appears when an image is asked for, so
        // status and message are read after that attempt.
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(DRImageSourceCreateImageAtIndex(source, 0, nullptr), nullptr);
        EXPECT_EQ(DRImageSourceGetStatus(source), c.status);
        ASSERT_NE(DRImageSourceGetErrorMessage(source), nullptr);
        EXPECT_GT(std::strlen(DRImageSourceGetErrorMessage(source)), 5u);
        DRImageSourceRelease(source);
        OBRelease(url);
    }

    // A readable file of no known format gives a source with no images, whereas a missing file or
    // a null URL gives no source at all.
    OBURLRef text = write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    DRImageSourceRef foreign = DRImageSourceCreateWithURL(text, nullptr);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(DRImageSourceGetCount(foreign), 0u);
    EXPECT_EQ(DRImageSourceGetStatus(foreign), kDRImageStatusUnknownType);
    EXPECT_EQ(DRImageSourceCreateImageAtIndex(foreign, 0, nullptr), nullptr);
    DRImageSourceRelease(foreign);
    OBRelease(text);

    OBURLRef missing = url_of(dir + "/missing.png");
    EXPECT_EQ(DRImageSourceCreateWithURL(missing, nullptr), nullptr);
    EXPECT_EQ(DRImageSourceCreateWithURL(nullptr, nullptr), nullptr);
    OBRelease(missing);
}

// Damaged files of every sort (bytes changed, cut, grown): each decodes to a whole picture of a size the
// decoder allows, or gives no picture with a failure status and a message. A run under the address
// sanitizer also proves that no damage makes the decoders read or write outside their buffers.
TEST_F(DraviaImageSource, DamagedFilesGiveAPictureOrAFailure)
{
    const Bytes fixtures[] = {png_fixture(), jpeg_fixture()};
    // The fixed seed makes every run draw the same damage. A round depends on all the draws before
    // it, so a failing one is reproduced by running from round 0.
    std::mt19937 random(20261212);
    for (int round = 0; round < 600; ++round) {
        Bytes bytes = fixtures[round % 2];
        for (int change = 1 + int(random() % 6); change > 0; --change) {
            // bytes never becomes empty, so the modulo is valid: the cut below keeps at + 1 bytes,
            // at least one, and the other changes don't shrink the data.
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: bytes.resize(at + 1); break;
            default: bytes.insert(bytes.begin() + long(at), random() % 16, uint8_t(random())); break;
            }
        }
        SCOPED_TRACE(round);
        OBURLRef url = write(round % 2 ? "damaged.jpg" : "damaged.png", bytes);
        DRImageSourceRef source = DRImageSourceCreateWithURL(url, nullptr);
        ASSERT_NE(source, nullptr);
        // Either outcome is fine, but the status must agree with it: complete with an image,
        // something else without one.
        if (DRImageRef image = DRImageSourceCreateImageAtIndex(source, 0, nullptr)) {
            EXPECT_EQ(DRImageSourceGetStatus(source), kDRImageStatusComplete);
            EXPECT_GE(DRImageGetBytesPerRow(image), DRImageGetWidth(image) * 4);
            EXPECT_LE(DRImageGetWidth(image), 32767u);
            EXPECT_NE(DRDataProviderGetBytePointer(DRImageGetDataProvider(image)), nullptr);
            DRImageRelease(image);
        } else {
            EXPECT_NE(DRImageSourceGetStatus(source), kDRImageStatusComplete);
            EXPECT_NE(DRImageSourceGetErrorMessage(source), nullptr);
        }
        DRImageSourceRelease(source);
        OBRelease(url);
    }
}

TEST_F(DraviaImageSource, PdfDocumentsNeedHeaderAndEnd)
{
    // The smallest text accepted here: header, catalog, trailer and end mark, with no
    // cross-reference table.
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    OBURLRef good = write("doc.pdf", Bytes(pdf.begin(), pdf.end()));
    DRPDFDocumentRef document = DRPDFDocumentCreateWithURL(good);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(OBGetTypeID(document), DRPDFDocumentGetTypeID());
    DRPDFDocumentRelease(document);
    // Thirty bytes keep the header line but lose the end mark, which is enough for a refusal.
    OBURLRef cut = write("cut.pdf", Bytes(pdf.begin(), pdf.begin() + 30));
    EXPECT_EQ(DRPDFDocumentCreateWithURL(cut), nullptr);
    OBURLRef missing = url_of(dir + "/missing.pdf");
    EXPECT_EQ(DRPDFDocumentCreateWithURL(missing), nullptr);
    OBRelease(good);
    OBRelease(cut);
    OBRelease(missing);
}

} // namespace
