// file_pack.cpp - building, listing and extracting FRA archive images.
#include "core/file_pack.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace ferro::fra {
namespace {

// Unpack adds 4 to every copy length, so no shorter copy can be coded.
constexpr int kMinMatch = 4;
// Unpack rejects a fourth distance byte, and back is distance + 1, so the largest back is 1 << 24,
// whose distance 0xFFFFFF still fits three bytes.
constexpr size_t kMaxDistance = size_t{1} << 24;  // three distance bytes
constexpr int kHashBits = 16;
constexpr int kChainDepth = 48;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpoch = 116444736000000000LL;

// Little-endian writers that mirror the Le16, Le32 and Le64 readers in file_archive.cpp.
void Put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void Put64(std::vector<uint8_t> &v, uint64_t x) {
  Put32(v, static_cast<uint32_t>(x));
  Put32(v, static_cast<uint32_t>(x >> 32));
}
// Overwrites four bytes already in place, so `at` + 3 must be inside v.
void Set32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Reads four bytes through memcpy, so callers hash only positions with at least kMinMatch bytes
// left; the top kHashBits bits index `head`.
uint32_t Hash4(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Bytes one copy code takes.
int CopyCost(size_t length, size_t back) {
  const size_t distance = back - 1;
  const int distance_bytes = distance < 0x100 ? 1 : distance < 0x10000 ? 2 : 3;
  // length is at least kMinMatch here, so length - 4 does not wrap. For length 40 and back 300:
  // distance 299 needs 2 bytes and extra 36 needs its high byte, so the cost is 2 + 1 + 2 = 5.
  return 2 + (length - 4 >= 32 ? 1 : 0) + distance_bytes;
}

// The code byte holds the low five bits of extra in bits 3 to 7, bit 2 when a high extra byte
// follows, and the distance byte count minus one in bits 0 and 1. Length 40 and back 300 give 4 <<
// 3 | 4 | 1 = 37, then byte 1, then distance bytes 0x2B and 0x01.
void EmitCopy(std::vector<uint8_t> &out, uint8_t escape, size_t length, size_t back) {
  const size_t distance = back - 1;
  const int code = distance < 0x100 ? 0 : distance < 0x10000 ? 1 : 2;
  const size_t extra = length - 4;
  unsigned c = extra < 32 ? static_cast<unsigned>(extra << 3 | code)
                          : static_cast<unsigned>((extra & 31) << 3 | 4 | code);
  // The escape byte itself means a literal escape, so codes from it upwards
  // are stored one higher.
  if (c >= escape) c++;
  out.push_back(escape);
  out.push_back(static_cast<uint8_t>(c));
  if (extra >= 32) out.push_back(static_cast<uint8_t>(extra >> 5));
  for (int i = 0; i <= code; i++) out.push_back(static_cast<uint8_t>(distance >> (8 * i)));
}

// The key form comes first and the stored name follows at the same padded size, which is where
// EntryName looks (name_offset + 4 + units x 4).
void EmitName(std::vector<uint8_t> &names, const std::string &name) {
  std::vector<uint8_t> padded((name.size() / 4 + 1) * 4);
  uint16_t checksum;
  const int units = MakeNameKey(name.data(), name.size(), padded.data(), &checksum);
  Put16(names, static_cast<uint32_t>(units));
  Put16(names, checksum);
  names.insert(names.end(), padded.begin(), padded.end());
  std::vector<uint8_t> stored(padded.size(), 0);
  memcpy(stored.data(), name.data(), name.size());
  names.insert(names.end(), stored.begin(), stored.end());
}

// Filled over several passes: the name offset comes with the name table, and a file's data offset
// and compressed size come when its data is placed.
struct EntryRecord {
  const PackNode *node;
  uint32_t name_offset;
  uint32_t data_offset;  // a folder's: its folder entry
  int32_t packed_size;
};
struct FolderRecord {
  const PackNode *node;
  int32_t self;    // its file entry
  int32_t parent;  // its parent's folder entry, -1 for the root
  int32_t first;
  int32_t count;
};

// A copy of the image with the key undone, its header and directory.
struct OpenImage {
  std::vector<uint8_t> bytes;
  Header header;
  Directory dir;
};

// The key is undone over the whole copy from offset 0, because ApplyKey indexes by absolute
// offset; dir points into `bytes`.
bool OpenArchiveImage(const uint8_t *image, size_t size, OpenImage *out) {
  Key key;
  if (size < static_cast<size_t>(kHeaderSize) || !DetectHeader(image, static_cast<int64_t>(size), &key, &out->header)) {
    return false;
  }
  out->bytes.assign(image, image + size);
  ApplyKey(key, 0, out->bytes.data(), size);
  const Header &h = out->header;
  out->dir = {out->bytes.data() + h.directory_offset, static_cast<size_t>(h.directory_size), h.version, h.file_table,
              h.folder_table};
  return true;
}

}  // namespace

// Greedy hash-chain matching. Returns an empty vector for no data, data over 0x7FFFFFF0 bytes, or
// output no smaller than the input, and the caller then stores the data as it is.
std::vector<uint8_t> Pack(const uint8_t *data, size_t size) {
  if (size == 0 || size > 0x7FFFFFF0u) return {};
  size_t frequency[256] = {};
  for (size_t i = 0; i < size; i++) frequency[data[i]]++;
  // The least frequent byte becomes the escape, so the fewest literals need doubling; min_element
  // picks the lowest such byte on a tie.
  const uint8_t escape = static_cast<uint8_t>(std::min_element(frequency, frequency + 256) - frequency);

  std::vector<uint8_t> out(kPackedHeaderSize, 0);
  out[8] = escape;
  out.reserve(size / 2 + 64);
  // head holds the newest position for each hash and previous links each position to the one
  // before it with the same hash.
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  std::vector<int32_t> previous(size, -1);
  auto insert = [&](size_t i) {
    if (i + kMinMatch > size) return;
    const uint32_t h = Hash4(data + i);
    previous[i] = head[h];
    head[h] = static_cast<int32_t>(i);
  };

  size_t i = 0;
  while (i < size) {
    size_t best_length = 0, best_back = 0;
    if (i + kMinMatch <= size) {
      // No copy may exceed what one code can express or run past the input.
      const size_t limit = std::min(size - i, static_cast<size_t>(kMaxCopyLength));
      int32_t candidate = head[Hash4(data + i)];
      for (int depth = 0; candidate >= 0 && depth < kChainDepth; depth++, candidate = previous[candidate]) {
        const size_t back = i - static_cast<size_t>(candidate);
        // The chain runs from newest to oldest, so once a candidate is too far, every later one is
        // as well.
        if (back > kMaxDistance) break;
        size_t n = 0;
        while (n < limit && data[candidate + n] == data[i + n]) n++;
        if (n > best_length) {
          best_length = n;
          best_back = back;
          if (n == limit) break;
        }
      }
    }
    // A copy is used only when it is strictly shorter than its literals: length 4 at back 10 costs
    // 3 bytes and is used, while length 4 at back 70000 costs 5 and is written as literals.
    if (best_length >= static_cast<size_t>(kMinMatch) &&
        CopyCost(best_length, best_back) < static_cast<int>(best_length)) {
      EmitCopy(out, escape, best_length, best_back);
      // Every copied position is hashed too, so later matches can reach into it.
      for (size_t k = 0; k < best_length; k++) insert(i + k);
      i += best_length;
    } else {
      out.push_back(data[i]);
      // Unpack reads escape, escape as one literal escape.
      if (data[i] == escape) out.push_back(escape);
      insert(i);
      i++;
    }
    if (out.size() >= size) return {};  // no saving: store it
  }
  // The packed size counts the 9-byte header, as Unpack treats it as the end offset from the block
  // start.
  Set32(out, 0, static_cast<uint32_t>(size));
  Set32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> BuildArchive(const PackNode &root, const PackOptions &options) {
  const int version = 3;
  const int entry_size = FileEntrySize(version);
  // Entry 0 and folder 0 are the root; each folder is appended as its parent is visited, so the
  // loop reaches it in turn.
  std::vector<EntryRecord> entries{{&root, 0, 0, -1}};
  std::vector<FolderRecord> folders{{&root, 0, -1, 0, 0}};
  // Breadth first, so every folder's entries sit together in the file table.
  for (size_t f = 0; f < folders.size(); f++) {
    const PackNode *node = folders[f].node;
    // first is a byte offset into the file table, which is where ReadFolderEntry expects it.
    folders[f].first = static_cast<int32_t>(entries.size() * entry_size);
    folders[f].count = static_cast<int32_t>(node->children.size());
    for (const PackNode &child : node->children) {
      EntryRecord e{&child, 0, 0, -1};
      if (child.folder) {
        // A folder entry's data offset is its folder record's byte offset in the folder table.
        e.data_offset = static_cast<uint32_t>(folders.size() * kFolderEntrySize);
        folders.push_back({&child, static_cast<int32_t>(entries.size() * entry_size),
                           static_cast<int32_t>(f * kFolderEntrySize), 0, 0});
      }
      entries.push_back(e);
    }
  }

  std::vector<uint8_t> names;
  for (EntryRecord &e : entries) {
    e.name_offset = static_cast<uint32_t>(names.size());
    EmitName(names, e.node == &root ? std::string() : e.node->name);
  }

  // The header is filled in last; data starts right after it, and data offsets are relative to
  // that point.
  std::vector<uint8_t> image(kHeaderSize, 0);
  for (EntryRecord &e : entries) {
    if (e.node->folder || e.node == &root) continue;
    const std::vector<uint8_t> &data = e.node->data;
    std::vector<uint8_t> packed = options.compress ? Pack(data.data(), data.size()) : std::vector<uint8_t>();
    const std::vector<uint8_t> &stored = packed.empty() ? data : packed;
    // Keeps every offset inside the signed 32-bit fields that ParseHeader reads.
    if (image.size() + stored.size() > 0x7FFFFFFFu) return {};
    e.data_offset = static_cast<uint32_t>(image.size() - kHeaderSize);
    e.packed_size = packed.empty() ? -1 : static_cast<int32_t>(packed.size());
    image.insert(image.end(), stored.begin(), stored.end());
  }

  std::vector<uint8_t> dir = names;
  const size_t file_table = dir.size();
  for (const EntryRecord &e : entries) {
    const bool is_folder = e.node->folder || e.node == &root;
    // Seconds since 1970 become 100 ns ticks since 1601: 0 becomes kFileTimeEpoch. All three times
    // get the same value.
    const uint64_t time = static_cast<uint64_t>(e.node->write_time * 10000000 + kFileTimeEpoch);
    Put32(dir, e.name_offset);
    Put32(dir, is_folder ? kFolderAttribute : 0x20);
    for (int t = 0; t < 3; t++) Put64(dir, time);
    Put32(dir, e.data_offset);
    Put32(dir, is_folder ? 0 : static_cast<uint32_t>(e.node->data.size()));
    // -1 marks folders and stored files, which IsPacked reads as not compressed.
    Put32(dir, static_cast<uint32_t>(e.packed_size));
  }
  const size_t folder_table = dir.size();
  for (const FolderRecord &f : folders) {
    Put32(dir, static_cast<uint32_t>(f.self));
    Put32(dir, static_cast<uint32_t>(f.parent));
    Put32(dir, static_cast<uint32_t>(f.count));
    Put32(dir, static_cast<uint32_t>(f.first));
  }
  if (image.size() + dir.size() > 0x7FFFFFFFu) return {};

  const size_t directory_offset = image.size();
  image.insert(image.end(), dir.begin(), dir.end());
  image[0] = 'F';
  image[1] = 'R';
  // The version is a 16-bit field, so the high byte is 0.
  image[2] = static_cast<uint8_t>(version);
  image[3] = 0;
  Set32(image, 4, static_cast<uint32_t>(dir.size()));
  Set32(image, 8, kHeaderSize);
  Set32(image, 12, static_cast<uint32_t>(directory_offset));
  Set32(image, 16, static_cast<uint32_t>(file_table));
  Set32(image, 20, static_cast<uint32_t>(folder_table));
  ApplyKey(options.use_key ? DefaultKey() : RetryKey(), 0, image.data(), image.size());
  return image;
}

// Walks folders from a stack with depth first; `visited` keeps a damaged folder offset from being
// listed again or looping. Unreadable names show as "?".
bool ListArchive(const uint8_t *image, size_t size, std::vector<ListedEntry> *out) {
  OpenImage a;
  if (!OpenArchiveImage(image, size, &a)) return false;
  const int entry_size = FileEntrySize(a.dir.version);
  std::set<int32_t> visited{0};
  struct Pending {
    int32_t folder;
    std::string prefix;
  };
  std::vector<Pending> stack{{0, ""}};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    FolderEntry folder;
    if (!ReadFolderEntry(a.dir, p.folder, &folder)) continue;
    for (int32_t i = 0; i < folder.count; i++) {
      FileEntry e;
      // The rest of this folder is skipped once an entry falls outside the directory.
      if (!ReadFileEntry(a.dir, static_cast<int64_t>(folder.first) + static_cast<int64_t>(i) * entry_size, &e)) break;
      size_t length = 0;
      const char *name = EntryName(a.dir, e, &length);
      const std::string path = p.prefix + (name ? std::string(name, length) : std::string("?"));
      out->push_back({path, e.IsFolder(), e.data_size, e.IsFolder() ? -1 : e.packed_size});
      if (e.IsFolder() && visited.insert(e.data_offset).second) stack.push_back({e.data_offset, path + "\\"});
    }
  }
  return true;
}

// start is absolute, so it indexes the decoded copy directly; a compressed member is unpacked into
// exactly its recorded size.
bool ExtractMember(const uint8_t *image, size_t size, const char *path, std::vector<uint8_t> *data) {
  OpenImage a;
  FileEntry e;
  if (!OpenArchiveImage(image, size, &a) || FindMember(a.dir, path, &e) != 0) return false;
  int64_t start, length;
  if (!MemberSpan(a.header, e, static_cast<int64_t>(size), &start, &length)) return false;
  const uint8_t *stored = a.bytes.data() + start;
  if (a.header.version >= 2 && e.IsPacked()) {
    data->resize(static_cast<size_t>(e.data_size));
    return Unpack(stored, static_cast<size_t>(length), data->data(), data->size());
  }
  data->assign(stored, stored + length);
  return true;
}

}  // namespace ferro::fra
