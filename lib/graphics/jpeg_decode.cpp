// jpeg_decode.cpp - JPEG through libjpeg (62 API).
//
// libjpeg reports fatal errors through error_exit, which must not return:
// ours longjmps back into DecodeJpeg. Everything that must survive the jump
// lives in one heap block (JpegJob) and nothing with a destructor is alive
// between setjmp and the jump.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

namespace {

// A progressive file may hold any number of scans, each re-reading the whole
// picture; real encoders use about a dozen.
constexpr int kMaxScans = 1000;

struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  jmp_buf jump;
  jpeg_progress_mgr progress;
  GraphImage image;
};

JpegJob *JobOf(j_common_ptr cinfo) { return static_cast<JpegJob *>(cinfo->client_data); }

void ErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(JobOf(cinfo)->jump, 1);
}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  WriteLogLine("%s", text);
}

void Progress(j_common_ptr cinfo) {
  auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->is_decompressor && d->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_NOT_COMPILED);
}

// Runs between setjmp and the end of decoding; false when the picture is not
// one we take. libjpeg errors leave through the jump instead.
bool Decompress(JpegJob *job) {
  jpeg_decompress_struct *cinfo = &job->cinfo;
  jpeg_read_header(cinfo, TRUE);
  if (!decode::SizeAllowed(cinfo->image_width, cinfo->image_height)) return false;
  int components;
  if (cinfo->jpeg_color_space == JCS_GRAYSCALE) {
    cinfo->out_color_space = JCS_GRAYSCALE;
    components = 1;
  } else if (cinfo->num_components == 3) {
    cinfo->out_color_space = JCS_EXT_BGR;  // the 24-bit format's byte order
    components = 3;
  } else {
    return false;  // CMYK and the like
  }
  jpeg_start_decompress(cinfo);
  if (static_cast<int>(cinfo->output_components) != components) return false;

  const int64_t pitch = static_cast<int64_t>(cinfo->output_width) * components;
  if (!decode::AllocImage(&job->image, cinfo->output_width, cinfo->output_height, pitch, components, false)) {
    return false;
  }
  if (components == 1) {
    ColorDataGrey8(&job->image.ColorData);
  } else {
    ColorDataRgb24(&job->image.ColorData);
  }
  auto *pixels = static_cast<uint8_t *>(job->image.GraphData);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(cinfo->output_scanline) * static_cast<size_t>(pitch);
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

int DecodeJpeg(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  // A JPEG starts with a start-of-image marker; anything else is not ours,
  // and libjpeg is not asked (it would log a complaint).
  const uint8_t *magic = bytes.At(0, 3);
  if (!magic || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF) return -1;

  auto *job = static_cast<JpegJob *>(FERRO_ALLOC_ZERO(sizeof(JpegJob)));
  if (!job) return -1;
  job->cinfo.err = jpeg_std_error(&job->error);
  job->error.error_exit = ErrorExit;
  job->error.output_message = OutputMessage;
  job->cinfo.client_data = job;

  if (setjmp(job->jump)) {
    jpeg_destroy_decompress(&job->cinfo);
    decode::FreeImage(&job->image);
    FERRO_FREE(job);
    return -1;
  }
  jpeg_create_decompress(&job->cinfo);
  // libjpeg's memory source reads the whole file; past its end it warns
  // once that the data ended early and supplies end-of-image markers, so
  // a cut file gives what was decoded up to the cut.
  jpeg_mem_src(&job->cinfo, bytes.data, static_cast<unsigned long>(bytes.size));
  job->progress.progress_monitor = Progress;
  job->cinfo.progress = &job->progress;

  const bool ok = Decompress(job);
  jpeg_destroy_decompress(&job->cinfo);
  const int result = decode::HandOverImage(ok, &job->image, out);
  FERRO_FREE(job);
  return result;
}

}  // namespace ferro
