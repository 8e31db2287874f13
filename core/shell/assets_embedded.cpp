// The asset blob linked into this executable (see assets_blob.S).
#include <cstdio>
#include <cstdlib>

#include "shell/assets.hpp"

// Symbols that bracket the linked blob; their difference is its length in bytes.
extern "C" const std::uint8_t torvane_assets_begin[];
extern "C" const std::uint8_t torvane_assets_end[];

namespace torvane {

// Built once, on the first call; a damaged blob prints the reason and aborts the process.
const AssetTable& AssetTable::embedded() {
  static const AssetTable table = [] {
    auto t = from_blob({torvane_assets_begin, static_cast<std::size_t>(torvane_assets_end - torvane_assets_begin)});
    if (!t) {
      std::fprintf(stderr, "%s\n", t.error().c_str());
      std::abort();
    }
    return std::move(*t);
  }();
  return table;
}

}  // namespace torvane
