// Build step: packs every file below a folder into one blob, each file compressed with Brotli
// on its own, behind a sorted index. The blob is linked into the program read-only.
//
//   pack_assets <folder> <output>
//
// Layout (little-endian): "TVA1", u32 count, then per entry u32 key length, key bytes ("/..."),
// u64 offset, u64 compressed size, u64 size; then the compressed data, offsets counted from its start.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string compress(const std::string& raw) {
  // The best quality for the small files the page loads at start; a faster one for the large
  // runtime files, which would otherwise dominate the build time.
  const int quality = raw.size() <= (2u << 20) ? BROTLI_MAX_QUALITY : 7;
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack_assets <folder> <output>\n";
    return 2;
  }
  const fs::path root = argv[1];
  if (!fs::is_directory(root)) {
    std::cerr << "pack_assets: not a folder: " << root << "\n";
    return 1;
  }
  struct Item {
    std::string key;
    fs::path file;
  };
  std::vector<Item> items;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    items.push_back({"/" + fs::relative(e.path(), root).generic_string(), e.path()});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  if (std::none_of(items.begin(), items.end(), [](const Item& i) { return i.key == "/index.html"; })) {
    std::cerr << "pack_assets: " << root << " has no index.html\n";
    return 1;
  }

  std::string index, data;
  put32(index, static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) {
    std::ifstream in(item.file, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string packed = compress(raw);
    put32(index, static_cast<std::uint32_t>(item.key.size()));
    index += item.key;
    put64(index, data.size());
    put64(index, packed.size());
    put64(index, raw.size());
    data += packed;
  }
  const fs::path tmp = fs::path(argv[2]).concat(".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << "TVA1" << index << data;
    if (!out) {
      std::cerr << "pack_assets: cannot write " << tmp << "\n";
      return 1;
    }
  }
  fs::rename(tmp, argv[2]);
  std::cout << "packed " << items.size() << " assets, " << data.size() << " bytes compressed\n";
  return 0;
}
