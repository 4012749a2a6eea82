// image_write.cpp - the "BGRA" and PNG writers.
//
// Both write beside the destination and put the file in its place only when
// every byte is written, so a failed save leaves an earlier file as it was.
// libpng leaves a failed write by longjmp; the file and the row buffer live
// in one heap block so the jump target can release them, and nothing with a
// destructor is alive across it.
#include "graphics/image_write.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "ferro.h"
#include "graphics/draw_queue.h"
#include "graphics/graph_color.h"
#include "graphics/memimg.h"
#include "platform/platform_file.h"

namespace ferro {

namespace {

// Unlike graph_image.cpp's check, this one takes a reference and does not test the size limit.
bool ImageUsable(const GraphImage &image) {
  const int bytes = image.ColorData.PixelByte;
  return image.GraphData && image.Width > 0 && image.Height > 0 && bytes >= 1 && bytes <= 4 &&
         image.Pitch >= image.Width * bytes;
}


// One row as bytes r, g, b (and a).
void ConvertRow(const GraphImage &image, int y, bool with_alpha, uint8_t *dst) {
  // Writes 3 or 4 bytes per pixel, so the row buffer must hold Width x 4 bytes.
  for (int x = 0; x < image.Width; ++x) {
    const uint32_t argb = ImagePixelArgb(image, x, y);
    *dst++ = static_cast<uint8_t>(argb >> 16);
    *dst++ = static_cast<uint8_t>(argb >> 8);
    *dst++ = static_cast<uint8_t>(argb);
    if (with_alpha) *dst++ = static_cast<uint8_t>(argb >> 24);
  }
}

// The job is allocated zeroed on the heap. Its pointers therefore outlive the longjmp from
// PngError, and any left unset stay null for the cleanup.
struct PngWriteJob {
  png_structp png;
  png_infop info;
  plat::FileReplacement *file;
  uint8_t *row;
};

void PngError(png_structp png, png_const_charp message) {
  WriteLogLine("PNG: %s", message);
  // libpng requires that an error handler not return. This jumps to the setjmp in SaveImagePng.
  png_longjmp(png, 1);
}

// Warnings are dropped.
void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto *job = static_cast<PngWriteJob *>(png_get_io_ptr(png));
  // A failed write becomes a libpng error and so leaves through the same jump.
  if (!plat::ReplacementWrite(job->file, data, length)) png_error(png, "write error");
}

// Flushing does nothing; the file is only put in place by the commit.
void PngFlush(png_structp) {}

void WriteRows(PngWriteJob *job, const GraphImage &image, bool with_alpha) {
  // The job becomes libpng's io pointer, which is how PngWrite finds the file.
  png_set_write_fn(job->png, job, PngWrite, PngFlush);
  png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
               with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  // Rows are converted one at a time, so a single row buffer serves the whole picture.
  for (int y = 0; y < image.Height; ++y) {
    ConvertRow(image, y, with_alpha, job->row);
    png_write_row(job->png, job->row);
  }
  png_write_end(job->png, job->info);
}

}  // namespace

uint32_t ImagePixelArgb(const GraphImage &image, int x, int y) {
  const ColorData &c = image.ColorData;
  const uint8_t *p = static_cast<const uint8_t *>(image.GraphData) + static_cast<size_t>(y) * image.Pitch +
                     static_cast<size_t>(x) * c.PixelByte;
  uint32_t pixel = 0;
  // Bytes are gathered little-endian, as ReadPixel does.
  for (int i = 0; i < c.PixelByte && i < 4; ++i) pixel |= static_cast<uint32_t>(p[i]) << (8 * i);
  int r, g, b, a;
  UnpackColor(c, pixel, &r, &g, &b, &a);
  // A 5-6-5 pixel 0xF800 unpacks to red 255, since 31 widens by repeating its bits, giving
  // 0xFFFF0000.
  if (c.AlphaWidth == 0) a = 255;  // palettes too: their entries carry no alpha
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

int SaveImageBgra(const char *path, const GraphImage &image) {
  if (!ImageUsable(image) || !path) return -1;
  plat::FileReplacement *file = plat::ReplacementBegin(path);
  if (!file) return WriteLogLine("BGRA: cannot create %s", path);
  // The header is "BGRA", four 8-bit depths, then width and height, each little-endian. Width 640
  // gives bytes 0x80, 0x02, 0, 0.
  uint8_t header[16] = {'B', 'G', 'R', 'A', 8, 8, 8, 8};
  for (int i = 0; i < 4; ++i) {
    header[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(image.Width) >> (8 * i));
    header[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(image.Height) >> (8 * i));
  }
  auto *row = static_cast<uint8_t *>(FERRO_ALLOC(static_cast<size_t>(image.Width) * 4));
  // ok stops the loop at the first failed write or a failed allocation.
  bool ok = row && plat::ReplacementWrite(file, header, sizeof header);
  for (int y = 0; ok && y < image.Height; ++y) {
    uint8_t *dst = row;
    for (int x = 0; x < image.Width; ++x, dst += 4) {
      const uint32_t argb = ImagePixelArgb(image, x, y);
      // Each pixel is stored as blue, green, red, alpha.
      dst[0] = static_cast<uint8_t>(argb);
      dst[1] = static_cast<uint8_t>(argb >> 8);
      dst[2] = static_cast<uint8_t>(argb >> 16);
      dst[3] = static_cast<uint8_t>(argb >> 24);
    }
    ok = plat::ReplacementWrite(file, row, static_cast<size_t>(image.Width) * 4);
  }
  FERRO_FREE(row);
  if (ok) {
    ok = plat::ReplacementCommit(file);
  } else {
    // Abandoning leaves any earlier file at path as it was.
    plat::ReplacementAbandon(file);
  }
  return ok ? 0 : -1;
}

int SaveImagePng(const char *path, const GraphImage &image, bool with_alpha) {
  if (!ImageUsable(image) || !path) return -1;
  auto *job = static_cast<PngWriteJob *>(FERRO_ALLOC_ZERO(sizeof(PngWriteJob)));
  if (!job) return -1;
  job->file = plat::ReplacementBegin(path);
  job->row = static_cast<uint8_t *>(FERRO_ALLOC(static_cast<size_t>(image.Width) * 4));
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (job->png) job->info = png_create_info_struct(job->png);
  // ok is volatile so its value stays defined after a longjmp back to the setjmp.
  volatile bool ok = false;
  // If any part is missing, nothing is written and ok stays false. Only a missing file is logged
  // here.
  if (job->file && job->row && job->png && job->info) {
    if (setjmp(png_jmpbuf(job->png)) == 0) {
      WriteRows(job, image, with_alpha);
      ok = true;
    }
  } else if (!job->file) {
    WriteLogLine("PNG: cannot create %s", path);
  }
  // libpng's structures are freed on both paths before the file is committed or abandoned.
  png_destroy_write_struct(&job->png, &job->info);
  if (job->file && ok) {
    ok = plat::ReplacementCommit(job->file);
  } else if (job->file) {
    plat::ReplacementAbandon(job->file);
  }
  FERRO_FREE(job->row);
  FERRO_FREE(job);
  return ok ? 0 : -1;
}

int SaveDrawScreenPngImpl(const char *path) {
  if (!path) return -1;
  // Pending draws are flushed first so the pixels hold everything drawn so far.
  DrawQueueFlush();
  const MemImg *target = DrawTargetImage();
  if (!target || !target->pixels || !target->format) return -1;
  // A view of the target's pixels in its own layout; the writer converts.
  GraphImage view{};
  // The view borrows the target's pixels and is never released here.
  view.ColorData = *target->format;
  view.Width = target->width;
  view.Height = target->height;
  view.Pitch = target->pitch;
  view.GraphData = target->pixels;
  // false asks for RGB without alpha.
  return SaveImagePng(path, view, false);
}

}  // namespace ferro

extern "C" int SaveDrawScreenPng(const char *path) {
  return ferro::Locked([&] { return ferro::SaveDrawScreenPngImpl(path); });
}
