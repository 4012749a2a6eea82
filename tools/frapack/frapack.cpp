// frapack - packs a folder into an FRA archive, or lists an archive.
//
//   frapack DIR OUT.FRA    pack DIR's contents (DIR itself is not a part of
//                          the member paths: DIR/img/a.png is img\a.png)
//   frapack -l ARCHIVE     list the members
//
// A game ships its dat folder as dat.FRA beside it: `frapack dat dat.FRA`.
//
// Symbolic links inside DIR are not followed: they lead out of the folder
// or back into it (where a loop never ends). Names the archive cannot tell
// apart (it ignores ASCII case, and characters outside Shift-JIS all become
// "?") and names holding its separator "\" are refused, with no archive
// written, since only one of them could be read back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/file_archive.h"
#include "core/file_pack.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using ferro::fra::PackNode;

namespace {

bool ReadWhole(const fs::path &path, std::vector<uint8_t> *data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int64_t WriteTime(const fs::path &path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto system = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// The name as the archive looks it up: ASCII letters upper case, two-byte
// characters as they are.
std::string LookupForm(const std::string &sjis) {
  std::vector<uint8_t> padded((sjis.size() / 4 + 1) * 4);
  uint16_t checksum = 0;
  ferro::fra::MakeNameKey(sjis.data(), sjis.size(), padded.data(), &checksum);
  return std::string(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(sjis.size()));
}

// Whether a Shift-JIS name holds "\" as a character of its own (not as the
// second byte of a two-byte character).
bool HasBackslash(const std::string &sjis) {
  for (size_t i = 0; i < sjis.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    if (ferro::plat::IsSjisLeadByte(c) && i + 1 < sjis.size()) {
      i++;
    } else if (c == '\\') {
      return true;
    }
  }
  return false;
}

struct Walk {
  int files = 0;
  int folders = 0;
  // Names that cannot go into an archive; nothing is written when any.
  std::vector<std::string> refused;
};

// Reads a folder into a tree, entries sorted by name so the archive does not
// depend on the folder's order.
bool AddFolder(const fs::path &dir, PackNode *node, Walk *walk) {
  std::vector<fs::directory_entry> items;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
  if (ec) {
    fprintf(stderr, "frapack: cannot read %s\n", dir.c_str());
    return false;
  }
  std::sort(items.begin(), items.end(),
            [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
  // Each lookup form in this folder, for files and for folders apart (the
  // archive looks folders up among folders and files among files).
  std::map<std::pair<bool, std::string>, fs::path> seen;
  for (const auto &item : items) {
    const fs::file_status status = item.symlink_status(ec);
    if (ec) {
      fprintf(stderr, "frapack: cannot read %s\n", item.path().c_str());
      return false;
    }
    if (fs::is_symlink(status)) {
      fprintf(stderr, "frapack: %s is a symbolic link, not followed\n", item.path().c_str());
      continue;
    }
    if (!fs::is_directory(status) && !fs::is_regular_file(status)) continue;
    PackNode child;
    child.name = ferro::plat::Utf8ToCp932(item.path().filename().c_str());
    child.folder = fs::is_directory(status);
    child.write_time = WriteTime(item.path());
    if (HasBackslash(child.name)) {
      walk->refused.push_back(item.path().string() + ": \"\\\" separates names in an archive");
    }
    const auto [other, fresh] = seen.emplace(std::make_pair(child.folder, LookupForm(child.name)), item.path());
    if (!fresh) {
      walk->refused.push_back(other->second.string() + " and " + item.path().string() + " are one name in an archive (" +
                              ferro::plat::Cp932ToUtf8(other->first.second.c_str()) + ")");
    }
    if (child.folder) {
      walk->folders++;
      if (!AddFolder(item.path(), &child, walk)) return false;
    } else {
      walk->files++;
      if (!ReadWhole(item.path(), &child.data)) {
        fprintf(stderr, "frapack: cannot read %s\n", item.path().c_str());
        return false;
      }
    }
    node->children.push_back(std::move(child));
  }
  return true;
}

// Writes beside the destination and renames over it, so a failed write
// leaves no partial archive (and an earlier one as it was).
bool WriteArchive(const char *out_path, const std::vector<uint8_t> &image) {
  const std::string temp = std::string(out_path) + ".new";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  std::error_code ec;
  if (out) fs::rename(temp, out_path, ec);
  if (!out || ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

int Pack(const char *dir, const char *out_path) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fprintf(stderr, "frapack: %s is not a folder\n", dir);
    return 1;
  }
  PackNode root;
  root.folder = true;
  Walk walk;
  if (!AddFolder(dir, &root, &walk)) return 1;
  if (!walk.refused.empty()) {
    for (const std::string &line : walk.refused) fprintf(stderr, "frapack: %s\n", line.c_str());
    fprintf(stderr, "frapack: rename them; %s was not written\n", out_path);
    return 1;
  }
  const std::vector<uint8_t> image = ferro::fra::BuildArchive(root);
  if (image.empty()) {
    fprintf(stderr, "frapack: %s is too large for an archive\n", dir);
    return 1;
  }
  if (!WriteArchive(out_path, image)) {
    fprintf(stderr, "frapack: cannot write %s\n", out_path);
    return 1;
  }
  printf("%s: %d files, %d folders, %zu bytes\n", out_path, walk.files, walk.folders, image.size());
  return 0;
}

int List(const char *path) {
  std::vector<uint8_t> image;
  if (!ReadWhole(path, &image)) {
    fprintf(stderr, "frapack: cannot read %s\n", path);
    return 1;
  }
  std::vector<ferro::fra::ListedEntry> entries;
  if (!ferro::fra::ListArchive(image.data(), image.size(), &entries)) {
    fprintf(stderr, "frapack: %s is not an archive\n", path);
    return 1;
  }
  for (const auto &e : entries) {
    const std::string name = ferro::plat::Cp932ToUtf8(e.path.c_str());
    if (e.folder) {
      printf("%12s %12s  %s\\\n", "", "", name.c_str());
    } else if (e.packed_size == -1) {
      printf("%12d %12s  %s\n", e.size, "stored", name.c_str());
    } else {
      printf("%12d %12d  %s\n", e.size, e.packed_size, name.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    if (argc == 3 && strcmp(argv[1], "-l") == 0) return List(argv[2]);
    if (argc == 3 && argv[1][0] != '-') return Pack(argv[1], argv[2]);
  } catch (const std::exception &e) {
    fprintf(stderr, "frapack: %s\n", e.what());
    return 1;
  }
  fprintf(stderr, "usage: frapack DIR OUT.FRA\n       frapack -l ARCHIVE\n");
  return 2;
}
