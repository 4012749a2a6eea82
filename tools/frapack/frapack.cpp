// frapack - packs a folder into an FRA archive, or lists an archive.
//
//   frapack DIR OUT.FRA    pack DIR's contents (DIR itself is not a part of
//                          the member paths: DIR/img/a.png is img\a.png)
//   frapack -l ARCHIVE     list the members
//
// A game ships its dat folder as dat.FRA beside it: `frapack dat dat.FRA`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Reads a folder into a tree, entries sorted by name so the archive does not
// depend on the folder's order.
bool AddFolder(const fs::path &dir, PackNode *node, int *files, int *folders) {
  std::vector<fs::directory_entry> items;
  std::error_code ec;
  for (const auto &item : fs::directory_iterator(dir, ec)) items.push_back(item);
  if (ec) {
    fprintf(stderr, "frapack: cannot read %s\n", dir.c_str());
    return false;
  }
  std::sort(items.begin(), items.end(),
            [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
  for (const auto &item : items) {
    PackNode child;
    child.name = ferro::plat::Utf8ToCp932(item.path().filename().c_str());
    child.write_time = WriteTime(item.path());
    if (item.is_directory()) {
      child.folder = true;
      (*folders)++;
      if (!AddFolder(item.path(), &child, files, folders)) return false;
    } else if (item.is_regular_file()) {
      (*files)++;
      if (!ReadWhole(item.path(), &child.data)) {
        fprintf(stderr, "frapack: cannot read %s\n", item.path().c_str());
        return false;
      }
    } else {
      continue;
    }
    node->children.push_back(std::move(child));
  }
  return true;
}

int Pack(const char *dir, const char *out_path) {
  if (!fs::is_directory(dir)) {
    fprintf(stderr, "frapack: %s is not a folder\n", dir);
    return 1;
  }
  PackNode root;
  root.folder = true;
  int files = 0, folders = 0;
  if (!AddFolder(dir, &root, &files, &folders)) return 1;
  const std::vector<uint8_t> image = ferro::fra::BuildArchive(root);
  if (image.empty()) {
    fprintf(stderr, "frapack: %s is too large for an archive\n", dir);
    return 1;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    fprintf(stderr, "frapack: cannot write %s\n", out_path);
    return 1;
  }
  printf("%s: %d files, %d folders, %zu bytes\n", out_path, files, folders, image.size());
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
  if (argc == 3 && strcmp(argv[1], "-l") == 0) return List(argv[2]);
  if (argc == 3 && argv[1][0] != '-') return Pack(argv[1], argv[2]);
  fprintf(stderr, "usage: frapack DIR OUT.FRA\n       frapack -l ARCHIVE\n");
  return 2;
}
