// png_decode.cpp - PNG through libpng.
//
// libpng reports errors by longjmp to the point png_jmpbuf names; as with
// JPEG, everything the error path needs lives in one heap block (PngJob) and
// no object with a destructor is alive across the jump.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

namespace {

struct PngJob {
  png_structp png;
  png_infop info;
  const uint8_t *next;  // the file's bytes not yet handed to libpng
  size_t remaining;
  png_bytep *rows;
  GraphImage image;
};

// libpng's read function over the file in memory.
void ReadData(png_structp png, png_bytep data, png_size_t length) {
  auto *job = static_cast<PngJob *>(png_get_io_ptr(png));
  if (length > job->remaining) png_error(png, "Read Error");
  memcpy(data, job->next, length);
  job->next += length;
  job->remaining -= length;
}

// Deflate turns one byte into at most 1032; a picture whose stored rows
// (each with its filter byte) need more than the rest of the file could
// unpack to is refused before its pixels are allocated.
constexpr int64_t kMaxDeflateRatio = 1032;

bool DataCanDescribe(const PngJob &job, png_uint_32 width, png_uint_32 height, int bit_depth, int channels) {
  const int64_t row = (int64_t{width} * bit_depth * channels + 7) / 8 + 1;
  return row * height <= static_cast<int64_t>(job.remaining) * kMaxDeflateRatio + 1024;
}

void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warning(png_structp, png_const_charp) {}

// The part of decoding that libpng may leave by longjmp. false when the
// picture is refused for a reason of our own.
bool ReadPicture(PngJob *job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, job, ReadData);
  png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
  if (!decode::SizeAllowed(width, height)) return false;
  if (!DataCanDescribe(*job, width, height, bit_depth, png_get_channels(png, info))) return false;

  if (bit_depth == 16) png_set_strip_16(png);
  if (bit_depth < 8) {
    png_set_packing(png);
    png_set_packswap(png);
  }
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool grey = (color_type & PNG_COLOR_MASK_COLOR) == 0;
  const bool expanded = has_trns;
  if ((grey && bit_depth <= 8) || has_trns) png_set_expand(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const size_t row_bytes = png_get_rowbytes(png, info);
  const int channels = png_get_channels(png, info);
  if (row_bytes < static_cast<size_t>(width) * channels || row_bytes > static_cast<size_t>(width) * 8) return false;

  ColorData *c = &job->image.ColorData;
  int pixel_bytes;
  if (color_type == PNG_COLOR_TYPE_PALETTE && !expanded) {
    pixel_bytes = 1;
  } else if (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGB_ALPHA ||
             color_type == PNG_COLOR_TYPE_PALETTE) {
    pixel_bytes = channels == 4 ? 4 : 3;
  } else {
    pixel_bytes = row_bytes / 2 < width ? 1 : 2;  // grey, or grey with alpha
  }
  if (channels != pixel_bytes && !(pixel_bytes == 2 && channels == 2)) return false;
  if (!decode::AllocImage(&job->image, width, height, static_cast<int64_t>(row_bytes), pixel_bytes, false)) {
    return false;
  }

  if (color_type == PNG_COLOR_TYPE_PALETTE && !expanded) {
    ColorDataPalette8(c);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && palette) {
      if (count > 256) count = 256;
      for (int i = 0; i < count; ++i) {
        c->Palette[i][0] = palette[i].blue;
        c->Palette[i][1] = palette[i].green;
        c->Palette[i][2] = palette[i].red;
      }
    }
  } else if (pixel_bytes == 4) {
    ColorDataArgb32(c);
  } else if (pixel_bytes == 3) {
    ColorDataRgb24(c);
  } else if (pixel_bytes == 1) {
    ColorDataGrey8(c);
  } else {
    // Grey with alpha: grey in the low byte of each 16-bit pixel; the alpha
    // byte belongs to no channel.
    ColorDataFromMasks(c, 16, 0x00FF, 0x00FF, 0x00FF, 0);
  }

  job->rows = static_cast<png_bytep *>(FERRO_ALLOC(sizeof(png_bytep) * height));
  if (!job->rows) return false;
  auto *pixels = static_cast<png_bytep>(job->image.GraphData);
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = pixels + static_cast<size_t>(y) * row_bytes;
  png_read_image(png, job->rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

int DecodePng(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  const uint8_t *signature = bytes.At(0, 8);
  if (!signature || png_sig_cmp(signature, 0, 8) != 0) return -1;

  auto *job = static_cast<PngJob *>(FERRO_ALLOC_ZERO(sizeof(PngJob)));
  if (!job) return -1;
  job->next = bytes.data;
  job->remaining = bytes.size;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (job->png) job->info = png_create_info_struct(job->png);
  if (!job->png || !job->info) {
    png_destroy_read_struct(&job->png, nullptr, nullptr);
    FERRO_FREE(job);
    return -1;
  }

  volatile bool ok = false;
  if (setjmp(png_jmpbuf(job->png)) == 0) ok = ReadPicture(job);
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  FERRO_FREE(job->rows);
  const int result = decode::HandOverImage(ok, &job->image, out);
  FERRO_FREE(job);
  return result;
}

}  // namespace ferro
