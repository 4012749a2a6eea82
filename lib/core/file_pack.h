// file_pack.h - FRA archives as byte images in memory: building them (with
// the compressor), listing them and taking members out. The packer tool,
// the tests and the fuzz targets use these; the library itself reads
// archives through file_archive.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_archive.h"

namespace ferro::fra {

// A file or folder to pack. Names are Shift-JIS.
struct PackNode {
  std::string name;
  bool folder = false;
  std::vector<uint8_t> data;
  int64_t write_time = 0;  // seconds since 1970-01-01 (UTC)
  std::vector<PackNode> children;
};

// Compresses a block into the archive's compressed form (9-byte header
// included). Empty when that would not be smaller than the data.
std::vector<uint8_t> Pack(const uint8_t *data, size_t size);

struct PackOptions {
  bool compress = true;
  bool use_key = true;  // false: written with the retry key
};
// The archive image of a folder tree (version 3); the root's own name is not
// stored. Empty when it would not fit the format's 32-bit offsets.
std::vector<uint8_t> BuildArchive(const PackNode &root, const PackOptions &options = {});

struct ListedEntry {
  std::string path;  // "\"-separated, as stored
  bool folder;
  int32_t size;
  int32_t packed_size;  // -1: stored
};
// Every entry reachable from the root, depth first. A folder reached twice
// (a damaged archive's loop) is listed once and not entered again. false
// when the image is not an archive.
bool ListArchive(const uint8_t *image, size_t size, std::vector<ListedEntry> *entries);
// The bytes of one member. false when it is missing or damaged.
bool ExtractMember(const uint8_t *image, size_t size, const char *path, std::vector<uint8_t> *data);

}  // namespace ferro::fra
