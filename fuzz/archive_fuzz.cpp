// Fuzzes the FRA archive reader and the decompressor. The input is taken
// both as a whole archive file (as stored, so with its key) and as one
// compressed block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/file_pack.h"

namespace fra = ferro::fra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<fra::ListedEntry> entries;
  if (fra::ListArchive(data, size, &entries)) {
    std::vector<uint8_t> member;
    int tried = 0;
    for (const fra::ListedEntry &e : entries) {
      if (e.folder) continue;
      fra::ExtractMember(data, size, e.path.c_str(), &member);
      if (++tried == 64) break;
    }
    for (const char *path : {"a", "A\\B", "sub/../a", "..\\x", "\\a", "a\\", "."}) {
      fra::ExtractMember(data, size, path, &member);
    }
  }
  int32_t unpacked, packed;
  if (fra::PackedSizes(data, size, &unpacked, &packed) && unpacked <= (1 << 20)) {
    std::vector<uint8_t> out(static_cast<size_t>(unpacked));
    fra::Unpack(data, size, out.data(), out.size());
  }
  return 0;
}
