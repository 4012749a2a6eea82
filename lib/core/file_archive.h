// file_archive.h - the FRA archive: its key, header, directory, member
// lookup and compression, and archive and member objects over a plain file.
//
// Layout (little-endian; every byte XOR-ed with the 12-byte key at index
// absolute offset mod 12):
//   header (24 bytes): "FR", version (<= 3), directory size, data area
//     offset, directory offset, file table and folder table offsets inside
//     the directory.
//   directory: name table at offset 0, file table, folder table.
//     name:   units n (u16), checksum (u16), upper-case name and the name as
//             stored, each NUL-padded to n x 4 bytes.
//     file:   name offset, attributes (0x10 folder), 3 x 8-byte times, data
//             offset (a folder's: its folder entry), data size, and from
//             version 2 the compressed size (-1 stored). 40 or 44 bytes.
//     folder: own file entry, parent folder (-1 root), entry count, first
//             file entry. 16 bytes; the root is at offset 0.
//
// Everything read from an archive is checked against the sizes it came
// with: a damaged archive opens as no archive or fails the member open.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro {

struct PlainFile;

namespace fra {

constexpr int kHeaderSize = 24;
constexpr int kKeySize = 12;
constexpr int kFolderEntrySize = 16;
constexpr int kFolderAttribute = 0x10;
constexpr int kMaxVersion = 3;
constexpr int kPackedHeaderSize = 9;
// The longest copy one code can ask for: (31 + (255 << 5)) + 4.
constexpr int kMaxCopyLength = 8195;

struct Key {
  uint8_t bytes[kKeySize];
};
// The key every archive of ours is written with, and the one tried when the
// header does not read with it.
Key DefaultKey();
Key RetryKey();
// XORs `size` bytes that lie at absolute file offset `offset`.
void ApplyKey(const Key &key, int64_t offset, void *data, size_t size);

struct Header {
  int version;
  int32_t directory_size;
  int32_t data_offset;
  int32_t directory_offset;
  int32_t file_table;
  int32_t folder_table;
};
// `raw` has had the key undone. false unless the magic, the version and
// every offset fit an archive file of `file_size` bytes.
bool ParseHeader(const uint8_t *raw, int64_t file_size, Header *header);

// Reads the header of an archive of `file_size` bytes from its first 24
// bytes as stored: with the default key, or else the retry key. false when
// neither gives a valid header.
bool DetectHeader(const uint8_t *stored, int64_t file_size, Key *key, Header *header);

inline int FileEntrySize(int version) { return version >= 2 ? 44 : 40; }

struct Directory {
  const uint8_t *block;
  size_t size;
  int version;
  int32_t file_table;
  int32_t folder_table;
};

struct FileEntry {
  int32_t name_offset;
  int32_t attributes;
  int64_t times[3];
  int32_t data_offset;
  int32_t data_size;
  int32_t packed_size;  // -1: stored
  bool IsFolder() const { return (attributes & kFolderAttribute) != 0; }
  bool IsPacked() const { return packed_size != -1; }
};
struct FolderEntry {
  int32_t self;
  int32_t parent;
  int32_t count;
  int32_t first;
};

// Offsets are relative to the file table and the folder table. false when
// the entry does not lie inside the directory (or a folder's entries would
// not).
bool ReadFileEntry(const Directory &dir, int64_t offset, FileEntry *entry);
bool ReadFolderEntry(const Directory &dir, int64_t offset, FolderEntry *entry);
// The stored name of an entry (not NUL-terminated when damaged: at most
// *length bytes), or nullptr when it lies outside the name table.
const char *EntryName(const Directory &dir, const FileEntry &entry, size_t *length);

// Where a member's stored bytes lie in the archive file (absolute offset
// and length); false when they do not lie inside it, or when a compressed
// member claims more data than its block could ever unpack to.
bool MemberSpan(const Header &header, const FileEntry &entry, int64_t file_size, int64_t *start, int64_t *length);

// Looks a member path up from the root ("\" or "/" separators; "." and ".."
// work; names match ignoring ASCII case). 0 and the entry, or -1.
int FindMember(const Directory &dir, const char *path, FileEntry *entry);

// Name table form of a name: units, checksum, upper-case bytes padded with
// NULs to units x 4 (at least one NUL). Returns the units; `padded` must
// hold (length / 4 + 1) * 4 bytes.
int MakeNameKey(const char *name, size_t length, uint8_t *padded, uint16_t *checksum);

// Unpacks a compressed block (header included) into exactly `out_size`
// bytes. false for a block that is damaged, claims more than it holds, uses
// distance code 3, reaches back before the start, or does not fill the
// output exactly.
bool Unpack(const uint8_t *block, size_t block_size, uint8_t *out, size_t out_size);
// The sizes in a compressed block's header; false when the block is too
// short or they are negative.
bool PackedSizes(const uint8_t *block, size_t block_size, int32_t *unpacked, int32_t *packed);

//--- Archives and members over a plain file ------------------------------

struct Archive;
struct Member;

// Opens an archive file by its real path; nullptr when it is not one.
Archive *ArchiveOpen(const char *path);
void ArchiveClose(Archive *archive);
const Directory &ArchiveDirectory(const Archive *archive);

// nullptr when the member is missing or its data is damaged.
Member *MemberOpen(Archive *archive, const char *member_path, bool async);
void MemberClose(Member *member);
int64_t MemberTell(Member *member);
// origin 0 start, 1 current, 2 end; the position is clamped to the data.
int MemberSeek(Member *member, int64_t offset, int origin);
// Whole elements, as a plain file reads them.
size_t MemberRead(Member *member, void *buffer, size_t element_size, size_t count);
int MemberEof(Member *member);
int MemberIdle(Member *member);

}  // namespace fra
}  // namespace ferro
