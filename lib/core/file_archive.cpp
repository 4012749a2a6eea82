// file_archive.cpp - reading FRA archives: key, header, directory, member
// lookup, unpacking, and members read through a plain file.
#include "core/file_archive.h"

#include <algorithm>
#include <cstring>

#include "core/file_plain.h"
#include "core/memory.h"
#include "platform/text.h"

namespace ferro::fra {
namespace {

// Our own key constants: the byte every key byte starts from, and the byte
// of the retry key (zero, so an archive written without a key reads too).
constexpr uint8_t kKeyFill = 0xA7;
constexpr uint8_t kRetryByte = 0x00;

uint8_t Rotl(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
uint8_t Rotr(uint8_t v, int n) { return static_cast<uint8_t>((v >> n) | (v << (8 - n))); }

int32_t Le32(const uint8_t *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int64_t Le64(const uint8_t *p) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(Le32(p))) |
                              static_cast<uint64_t>(static_cast<uint32_t>(Le32(p + 4))) << 32);
}

uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether [start, start + size) lies inside [0, limit).
bool Inside(int64_t start, int64_t size, int64_t limit) {
  return start >= 0 && size >= 0 && start <= limit && size <= limit - start;
}

// The first entry of `folder` that is (or is not) a folder and whose name
// matches the query.
bool FindInFolder(const Directory &dir, const FolderEntry &folder, bool want_folder, const uint8_t *padded,
                  int units, uint16_t checksum, FileEntry *out) {
  const int size = FileEntrySize(dir.version);
  for (int32_t i = 0; i < folder.count; i++) {
    FileEntry e;
    if (!ReadFileEntry(dir, static_cast<int64_t>(folder.first) + static_cast<int64_t>(i) * size, &e)) return false;
    if (e.IsFolder() != want_folder) continue;
    if (!Inside(e.name_offset, 4, static_cast<int64_t>(dir.size))) continue;
    const uint8_t *name = dir.block + e.name_offset;
    if (Le16(name) != units || Le16(name + 2) != checksum) continue;
    if (!Inside(e.name_offset + 4, static_cast<int64_t>(units) * 4, static_cast<int64_t>(dir.size))) continue;
    if (memcmp(name + 4, padded, static_cast<size_t>(units) * 4) != 0) continue;
    *out = e;
    return true;
  }
  return false;
}

}  // namespace

Key DefaultKey() {
  Key k;
  memset(k.bytes, kKeyFill, sizeof k.bytes);
  uint8_t *b = k.bytes;
  b[0] = static_cast<uint8_t>(~b[0]);
  b[1] = Rotl(b[1], 4);
  b[2] ^= 0x8A;
  b[3] = static_cast<uint8_t>(~Rotl(b[3], 4));
  b[4] = static_cast<uint8_t>(~b[4]);
  b[5] ^= 0xAC;
  b[6] = static_cast<uint8_t>(~b[6]);
  b[7] = static_cast<uint8_t>(~Rotr(b[7], 3));
  b[8] = Rotl(b[8], 3);
  b[9] ^= 0x7F;
  b[10] = Rotl(b[10], 4) ^ 0xD6;
  b[11] ^= 0xCC;
  return k;
}

Key RetryKey() {
  Key k;
  memset(k.bytes, kRetryByte, sizeof k.bytes);
  return k;
}

void ApplyKey(const Key &key, int64_t offset, void *data, size_t size) {
  uint8_t *p = static_cast<uint8_t *>(data);
  int k = static_cast<int>(offset % kKeySize);
  for (size_t i = 0; i < size; i++) {
    p[i] ^= key.bytes[k];
    if (++k == kKeySize) k = 0;
  }
}

bool ParseHeader(const uint8_t *raw, int64_t file_size, Header *h) {
  if (raw[0] != 'F' || raw[1] != 'R') return false;
  h->version = Le16(raw + 2);
  h->directory_size = Le32(raw + 4);
  h->data_offset = Le32(raw + 8);
  h->directory_offset = Le32(raw + 12);
  h->file_table = Le32(raw + 16);
  h->folder_table = Le32(raw + 20);
  if (h->version > kMaxVersion) return false;
  if (!Inside(h->directory_offset, h->directory_size, file_size)) return false;
  if (!Inside(h->data_offset, 0, file_size)) return false;
  if (!Inside(h->file_table, 0, h->directory_size)) return false;
  // The root folder entry must be there.
  return Inside(h->folder_table, kFolderEntrySize, h->directory_size);
}

bool DetectHeader(const uint8_t *stored, int64_t file_size, Key *key, Header *header) {
  uint8_t raw[kHeaderSize];
  for (const Key &candidate : {DefaultKey(), RetryKey()}) {
    memcpy(raw, stored, kHeaderSize);
    ApplyKey(candidate, 0, raw, kHeaderSize);
    if (raw[0] != 'F' || raw[1] != 'R') continue;
    *key = candidate;
    return ParseHeader(raw, file_size, header);
  }
  return false;
}

bool MemberSpan(const Header &header, const FileEntry &e, int64_t file_size, int64_t *start, int64_t *length) {
  if (e.IsFolder() || e.data_offset < 0 || e.data_size < 0) return false;
  const bool packed = header.version >= 2 && e.IsPacked();
  *start = static_cast<int64_t>(header.data_offset) + e.data_offset;
  *length = packed ? e.packed_size : e.data_size;
  if (!Inside(*start, *length, file_size)) return false;
  // One code of at most 4 bytes yields at most kMaxCopyLength bytes, so a
  // block that claims more than that could never fill its output.
  return !packed || (e.packed_size >= kPackedHeaderSize &&
                     e.data_size <= static_cast<int64_t>(e.packed_size - kPackedHeaderSize) * (kMaxCopyLength / 4 + 1));
}

bool ReadFileEntry(const Directory &dir, int64_t offset, FileEntry *e) {
  const int size = FileEntrySize(dir.version);
  if (offset < 0 || !Inside(dir.file_table + offset, size, static_cast<int64_t>(dir.size))) return false;
  const uint8_t *p = dir.block + dir.file_table + offset;
  e->name_offset = Le32(p);
  e->attributes = Le32(p + 4);
  for (int i = 0; i < 3; i++) e->times[i] = Le64(p + 8 + 8 * i);
  e->data_offset = Le32(p + 32);
  e->data_size = Le32(p + 36);
  e->packed_size = dir.version >= 2 ? Le32(p + 40) : -1;
  return true;
}

bool ReadFolderEntry(const Directory &dir, int64_t offset, FolderEntry *f) {
  if (offset < 0 || !Inside(dir.folder_table + offset, kFolderEntrySize, static_cast<int64_t>(dir.size))) return false;
  const uint8_t *p = dir.block + dir.folder_table + offset;
  f->self = Le32(p);
  f->parent = Le32(p + 4);
  f->count = Le32(p + 8);
  f->first = Le32(p + 12);
  // All of its entries must lie in the directory, which also bounds every
  // loop over them by the directory's size.
  const int64_t span = static_cast<int64_t>(f->count) * FileEntrySize(dir.version);
  return f->count >= 0 && Inside(dir.file_table + static_cast<int64_t>(f->first), span, static_cast<int64_t>(dir.size)) &&
         f->first >= 0;
}

const char *EntryName(const Directory &dir, const FileEntry &e, size_t *length) {
  if (!Inside(e.name_offset, 4, static_cast<int64_t>(dir.size))) return nullptr;
  const int units = Le16(dir.block + e.name_offset);
  const int64_t bytes = static_cast<int64_t>(units) * 4;
  if (!Inside(e.name_offset + 4 + bytes, bytes, static_cast<int64_t>(dir.size))) return nullptr;
  const char *name = reinterpret_cast<const char *>(dir.block + e.name_offset + 4 + bytes);
  *length = strnlen(name, static_cast<size_t>(bytes));
  return name;
}

int MakeNameKey(const char *name, size_t length, uint8_t *padded, uint16_t *checksum) {
  const int units = static_cast<int>(length / 4 + 1);
  memset(padded, 0, static_cast<size_t>(units) * 4);
  uint16_t sum = 0;
  for (size_t i = 0; i < length; i++) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    if (plat::IsSjisLeadByte(c) && i + 1 < length) {
      // Two-byte characters stay as they are, second byte included.
      padded[i] = c;
      padded[i + 1] = static_cast<uint8_t>(name[i + 1]);
      sum = static_cast<uint16_t>(sum + c + padded[i + 1]);
      i++;
      continue;
    }
    c = UpperAscii(c);
    padded[i] = c;
    sum = static_cast<uint16_t>(sum + c);
  }
  *checksum = sum;
  return units;
}

int FindMember(const Directory &dir, const char *path, FileEntry *out) {
  FolderEntry folder;
  if (!path || !ReadFolderEntry(dir, 0, &folder)) return -1;
  const char *p = path;
  for (;;) {
    while (IsSeparator(*p)) p++;  // a leading separator means the root, where we are
    const char *start = p;
    while (*p && !IsSeparator(*p)) {
      p += plat::IsSjisLeadByte(static_cast<uint8_t>(*p)) && p[1] ? 2 : 1;
    }
    const size_t length = static_cast<size_t>(p - start);
    const bool last = *p == 0;
    if (length == 0) return -1;  // the path ends in a separator
    if (last) {
      if ((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.')) return -1;
    } else if (length == 1 && start[0] == '.') {
      continue;
    } else if (length == 2 && start[0] == '.' && start[1] == '.') {
      if (folder.parent == -1 || !ReadFolderEntry(dir, folder.parent, &folder)) return -1;
      continue;
    }
    uint8_t padded[(4096 / 4 + 1) * 4];
    if (length >= 4096) return -1;
    uint16_t checksum;
    const int units = MakeNameKey(start, length, padded, &checksum);
    FileEntry e;
    if (!FindInFolder(dir, folder, !last, padded, units, checksum, &e)) return -1;
    if (last) {
      *out = e;
      return 0;
    }
    if (!ReadFolderEntry(dir, e.data_offset, &folder)) return -1;
  }
}

bool PackedSizes(const uint8_t *block, size_t block_size, int32_t *unpacked, int32_t *packed) {
  if (block_size < static_cast<size_t>(kPackedHeaderSize)) return false;
  *unpacked = Le32(block);
  *packed = Le32(block + 4);
  return *unpacked >= 0 && *packed >= kPackedHeaderSize;
}

bool Unpack(const uint8_t *block, size_t block_size, uint8_t *out, size_t out_size) {
  int32_t unpacked, packed;
  if (!PackedSizes(block, block_size, &unpacked, &packed)) return false;
  if (static_cast<size_t>(unpacked) != out_size || static_cast<size_t>(packed) > block_size) return false;
  const uint8_t escape = block[8];
  const size_t end = static_cast<size_t>(packed);
  size_t in = kPackedHeaderSize;
  size_t done = 0;
  while (in < end) {
    const uint8_t b = block[in++];
    if (b != escape) {
      if (done >= out_size) return false;
      out[done++] = b;
      continue;
    }
    if (in >= end) return false;
    const uint8_t c = block[in++];
    if (c == escape) {
      if (done >= out_size) return false;
      out[done++] = escape;
      continue;
    }
    const uint8_t code = c > escape ? static_cast<uint8_t>(c - 1) : c;
    size_t length = code >> 3;
    if (code & 4) {
      if (in >= end) return false;
      length += static_cast<size_t>(block[in++]) << 5;
    }
    length += 4;
    const int distance_bytes = (code & 3) + 1;
    if (distance_bytes == 4) return false;  // no valid archive uses code 3
    if (end - in < static_cast<size_t>(distance_bytes)) return false;
    size_t distance = 0;
    for (int i = 0; i < distance_bytes; i++) distance |= static_cast<size_t>(block[in + i]) << (8 * i);
    in += distance_bytes;
    const size_t back = distance + 1;
    if (back > done || length > out_size - done) return false;
    // A copy longer than its distance repeats the pattern. Copy in blocks
    // that never overlap, doubling as the repeated run grows.
    uint8_t *dst = out + done;
    const uint8_t *src = dst - back;
    size_t copied = 0;
    while (copied < length) {
      size_t n = back + copied;
      if (n > length - copied) n = length - copied;
      memcpy(dst + copied, src, n);
      copied += n;
    }
    done += length;
  }
  return done == out_size;
}

//--- Archives and members ----------------------------------------------------

struct Archive {
  PlainFile *file;
  Key key;
  Header header;
  uint8_t *block;
  int64_t file_size;
  Directory dir;
  // The member whose asynchronous read the file is still doing; it is
  // finished before anyone else uses the file, so that its result is its own.
  Member *busy;
};

struct Member {
  Archive *archive;
  FileEntry entry;
  int64_t start;  // absolute offset of the data in the archive file
  int64_t position;
  int end;
  bool async;
  uint8_t *data;  // the unpacked bytes of a compressed member
  // An asynchronous read whose key is undone at the next operation.
  uint8_t *pending;
  int64_t pending_offset;
  size_t pending_size;
};

namespace {

// Reads `size` bytes at `offset` of the (threaded) archive file and waits.
bool ReadExact(PlainFile *file, int64_t offset, void *buffer, size_t size) {
  if (size == 0) return true;
  if (PlainSeek(file, offset, 0) != 0) return false;
  if (PlainRead(file, buffer, 1, size) != size) return false;
  return PlainWait(file) == static_cast<int64_t>(size);
}

// Completes an asynchronous read. When the archive file gave fewer bytes
// than asked (it shrank or failed), the member stops after the last byte
// that arrived and is at its end.
void FinishPending(Member *m) {
  if (!m->pending) return;
  const int64_t got = PlainWait(m->archive->file);
  const size_t n = got < 0 ? 0 : std::min(static_cast<size_t>(got), m->pending_size);
  ApplyKey(m->archive->key, m->pending_offset, m->pending, n);
  if (n < m->pending_size) {
    m->position = m->pending_offset - m->start + static_cast<int64_t>(n);
    m->end = 1;
  }
  m->pending = nullptr;
  m->archive->busy = nullptr;
}

void FinishOthersRead(Archive *a) {
  if (a->busy) FinishPending(a->busy);
}

}  // namespace

Archive *ArchiveOpen(const char *path) {
  PlainFile *file = PlainOpen(path, true);
  if (!file) return nullptr;
  const int64_t file_size = PlainSize(file);
  uint8_t raw[kHeaderSize];
  Header header;
  Key key;
  const bool ok = file_size >= kHeaderSize && ReadExact(file, 0, raw, kHeaderSize) &&
                  DetectHeader(raw, file_size, &key, &header);
  uint8_t *block = nullptr;
  bool read = false;
  if (ok) {
    block = static_cast<uint8_t *>(FERRO_ALLOC(header.directory_size > 0 ? header.directory_size : 1));
    read = block && ReadExact(file, header.directory_offset, block, header.directory_size);
  }
  auto *a = read ? static_cast<Archive *>(FERRO_ALLOC_ZERO(sizeof(Archive))) : nullptr;
  if (!a) {
    FERRO_FREE(block);
    PlainClose(file);
    return nullptr;
  }
  ApplyKey(key, header.directory_offset, block, header.directory_size);
  a->file = file;
  a->key = key;
  a->header = header;
  a->block = block;
  a->file_size = file_size;
  a->dir = {block, static_cast<size_t>(header.directory_size), header.version, header.file_table, header.folder_table};
  return a;
}

void ArchiveClose(Archive *a) {
  if (!a) return;
  PlainClose(a->file);
  FERRO_FREE(a->block);
  FERRO_FREE(a);
}

const Directory &ArchiveDirectory(const Archive *a) { return a->dir; }

Member *MemberOpen(Archive *a, const char *member_path, bool async) {
  FileEntry e;
  if (!a || FindMember(a->dir, member_path, &e) != 0) return nullptr;
  FinishOthersRead(a);
  int64_t start, length;
  if (!MemberSpan(a->header, e, a->file_size, &start, &length)) return nullptr;
  const bool packed = a->header.version >= 2 && e.IsPacked();

  uint8_t *data = nullptr;
  if (packed) {
    auto *block = static_cast<uint8_t *>(FERRO_ALLOC(e.packed_size));
    data = static_cast<uint8_t *>(FERRO_ALLOC(e.data_size > 0 ? e.data_size : 1));
    // The block is read at once, even for an asynchronous open, so that a
    // damaged block fails the open instead of a later read.
    bool ok = block && data && ReadExact(a->file, start, block, e.packed_size);
    if (ok) {
      ApplyKey(a->key, start, block, e.packed_size);
      ok = Unpack(block, e.packed_size, data, e.data_size);
    }
    FERRO_FREE(block);
    if (!ok) {
      FERRO_FREE(data);
      return nullptr;
    }
  }
  auto *m = static_cast<Member *>(FERRO_ALLOC_ZERO(sizeof(Member)));
  if (!m) {
    FERRO_FREE(data);
    return nullptr;
  }
  m->archive = a;
  m->entry = e;
  m->start = start;
  m->async = async;
  m->data = data;
  return m;
}

void MemberClose(Member *m) {
  if (!m) return;
  FinishPending(m);
  FERRO_FREE(m->data);
  FERRO_FREE(m);
}

int64_t MemberTell(Member *m) { return m->position; }

int MemberSeek(Member *m, int64_t offset, int origin) {
  FinishPending(m);
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = m->position + offset; break;
    case 2: target = m->entry.data_size + offset; break;
    default: return -1;
  }
  if (target < 0) target = 0;
  if (target > m->entry.data_size) target = m->entry.data_size;
  m->position = target;
  m->end = 0;
  return 0;
}

size_t MemberRead(Member *m, void *buffer, size_t element_size, size_t count) {
  FinishPending(m);
  if (element_size == 0 || m->end) return 0;
  const int64_t size = m->entry.data_size;
  if (m->position >= size) {
    m->end = 1;
    return 0;
  }
  const size_t remaining = static_cast<size_t>(size - m->position) / element_size;
  if (count > remaining) count = remaining;
  if (count == 0) {
    m->end = 1;
    return 0;
  }
  const size_t bytes = count * element_size;
  size_t result = count;
  if (m->data) {
    memcpy(buffer, m->data + m->position, bytes);
  } else {
    PlainFile *file = m->archive->file;
    FinishOthersRead(m->archive);
    const int64_t at = m->start + m->position;
    if (PlainTell(file) != at) PlainSeek(file, at, 0);
    PlainRead(file, buffer, 1, bytes);
    if (m->async) {
      m->pending = static_cast<uint8_t *>(buffer);
      m->pending_offset = at;
      m->pending_size = bytes;
      m->archive->busy = m;
    } else {
      const int64_t got = PlainWait(file);
      const size_t n = got < 0 ? 0 : static_cast<size_t>(got);
      ApplyKey(m->archive->key, at, buffer, n);
      result = n / element_size;
    }
  }
  m->position += static_cast<int64_t>(bytes);
  m->end = 0;
  return result;
}

int MemberEof(Member *m) { return m->end ? -1 : 0; }

int MemberIdle(Member *m) {
  if (!m->pending) return 1;
  if (!PlainIdle(m->archive->file)) return 0;
  // The data has arrived: undo the key now, so what the caller sees once
  // the file is idle is plain data.
  FinishPending(m);
  return 1;
}

}  // namespace ferro::fra
