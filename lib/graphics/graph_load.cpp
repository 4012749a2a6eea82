// graph_load.cpp - graphs from picture files: single, divided, and the
// companion alpha picture.
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/lock.h"
#include "core/log.h"
#include "graphics/decode.h"
#include "graphics/graph.h"
#include "graphics/screen.h"
#include "platform/platform_file.h"

namespace ferro {
namespace {

// Picture files go through the installed file table, so pictures inside
// archives load as well.
bool FileExists(const char *path) {
  // A FileValue of 0 means the open failed. This only tells a missing file from one that no
  // decoder takes.
  const FileValue file = FileOpen(path);
  if (file == 0) return false;
  FileClose(file);
  return true;
}

int DecodeImageFile(const char *path, GraphImage *image) {
  memset(image, 0, sizeof(*image));
  const int result = DecodeImagePath(path, image);
  // The image is cleared again on failure, so the caller never holds a half-filled record.
  if (result != 0) memset(image, 0, sizeof(*image));
  return result;
}

// "img/a.png" -> "img/a_a.png"; a name without an extension gets "_a"
// appended. Only a point in the last path part starts an extension, so
// "./img/a" becomes "./img/a_a".
bool AlphaFileName(const char *file_name, char *out, size_t size) {
  const char *dot = strrchr(file_name, '.');
  const char *slash = strrchr(file_name, '/');
  const char *backslash = strrchr(file_name, '\\');
  // The later of the two separators marks where the last path part begins.
  if (backslash > slash) slash = backslash;
  // A dot before the last separator belongs to a folder name, so it is not an extension. For
  // example, "./img/a" has its dot at 0 and its separator at 5.
  if (dot && slash && dot < slash) dot = nullptr;
  const size_t stem = dot ? static_cast<size_t>(dot - file_name) : strlen(file_name);
  // "img/a.png" has its dot at 5, so stem 5 gives "img/a" + "_a" + ".png".
  const int n = snprintf(out, size, "%.*s_a%s", static_cast<int>(stem), file_name, dot ? dot : "");
  // Returns false when snprintf failed or cut the name, so a shortened name is never tried.
  return n > 0 && static_cast<size_t>(n) < size;
}

void StoreOrigin(int handle, const char *file_name, const char *directory) {
  GraphRecord *g = GraphRecordOf(handle);
  if (!g) return;
  // strncpy leaves the result unterminated when the name fills the field. The byte after the field
  // is therefore set to zero, which needs arrays of Bytes + 1.
  strncpy(g->file_name, file_name, kGraphFileNameBytes);
  g->file_name[kGraphFileNameBytes] = '\0';
  strncpy(g->directory, directory, kGraphDirectoryBytes);
  g->directory[kGraphDirectoryBytes] = '\0';
}

}  // namespace

bool GetCurrentFolderText(char *buffer, size_t size) { return plat::GetNativeFolder(buffer, size); }

bool SetCurrentFolderText(const char *path) { return plat::SetNativeFolder(path); }

int LoadImageWithAlpha(const char *file_name, GraphImage *image, GraphImage *alpha, bool *has_alpha) {
  *has_alpha = false;
  // alpha is cleared before anything can fail, so callers may always release it.
  memset(alpha, 0, sizeof(*alpha));
  if (!file_name || DecodeImageFile(file_name, image) != 0) return -1;
  char alpha_name[1024];
  if (AlphaFileName(file_name, alpha_name, sizeof(alpha_name)) && DecodeImageFile(alpha_name, alpha) == 0) {
    // An alpha picture smaller than the image is released rather than used, the same size rule as
    // GraphImageToMemImg.
    if (alpha->Width >= image->Width && alpha->Height >= image->Height)
      *has_alpha = true;
    else
      GraphImageRelease(alpha);
  }
  return 0;
}

int LoadGraphFileImpl(const char *file_name, int plain_flag) {
  if (!file_name || !GraphicsStarted()) return -1;
  GraphImage image, alpha;
  bool has_alpha = false;
  if (LoadImageWithAlpha(file_name, &image, &alpha, &has_alpha) != 0) {
    // A missing file and an undecodable one get separate log lines. The result of the log call is
    // returned as the handle.
    if (!FileExists(file_name)) return WriteLogLine("グラフィックファイル %s がありません", file_name);
    // No movie player: a file that no decoder takes cannot become a graph.
    return WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", file_name);
  }
  // A plain_flag of 0 passes true.
  const int handle = CreateGraphFromGraphImage(&image, has_alpha ? &alpha : nullptr, plain_flag == 0);
  if (handle >= 0) {
    char directory[kGraphDirectoryBytes + 1];
    // The current folder at load time is stored with the file name.
    GetCurrentFolderText(directory, sizeof(directory));
    StoreOrigin(handle, file_name, directory);
  }
  // Both pictures are released whether or not creation succeeded. alpha is cleared when unused, so
  // releasing it is harmless.
  GraphImageRelease(&image);
  GraphImageRelease(&alpha);
  return handle;
}

int LoadDividedGraphFileImpl(const char *file_name, int total, int columns, int rows, int cell_width,
                             int cell_height, int *handles, int plain_flag) {
  if (!file_name || !handles || !GraphicsStarted()) return -1;
  GraphImage image, alpha;
  bool has_alpha = false;
  if (LoadImageWithAlpha(file_name, &image, &alpha, &has_alpha) != 0)
    return WriteLogLine("右記のグラフィックファイルのロードに失敗しました：%s", file_name);
  const int result = CreateDivGraphFromGraphImage(&image, has_alpha ? &alpha : nullptr, total, columns, rows,
                                                  cell_width, cell_height, handles, plain_flag == 0, 0);
  if (result == 0) {
    char directory[kGraphDirectoryBytes + 1];
    GetCurrentFolderText(directory, sizeof(directory));
    // The number of handles filled is the smaller of total and columns x rows, with negative
    // counts taken as 0. The product is taken in 64 bits. For example, total 10 with 3 x 3 cells
    // names 9 handles.
    const int64_t cells = int64_t{columns > 0 ? columns : 0} * (rows > 0 ? rows : 0);
    const int made = total < cells ? total : static_cast<int>(cells);
    for (int i = 0; i < made; i++) StoreOrigin(handles[i], file_name, directory);
  }
  GraphImageRelease(&image);
  GraphImageRelease(&alpha);
  return result;
}

}  // namespace ferro

extern "C" {

int LoadGraphFile(const char *file_name, int plain_flag) {
  // The whole load runs under the library lock.
  return ferro::Locked([&] { return ferro::LoadGraphFileImpl(file_name, plain_flag); });
}

int LoadDividedGraphFile(const char *file_name, int total, int columns, int rows, int cell_width, int cell_height,
                         int *handles, int plain_flag) {
  return ferro::Locked([&] {
    return ferro::LoadDividedGraphFileImpl(file_name, total, columns, rows, cell_width, cell_height, handles,
                                           plain_flag);
  });
}

}  // extern "C"
