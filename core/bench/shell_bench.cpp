// The native side of the window's hot paths: resolving the largest embedded asset (cached and
// first time), a large synthetic asset of the size the full interface carries, dispatching a
// trivial command, and a round trip through the command thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "bridge/dispatcher.hpp"
#include "shell/assets.hpp"
#include "shell/command_queue.hpp"
#include "src/lib/app.hpp"

// Start and end of the embedded asset blob; their difference gives the blob length used when a
// fresh table is parsed below.
extern "C" const std::uint8_t torvane_assets_begin[];
extern "C" const std::uint8_t torvane_assets_end[];

namespace {

using namespace torvane;
namespace fs = std::filesystem;

// Resolves every key and keeps the one with the most bytes. Keys that fail to resolve are skipped,
// ties keep the first key seen because the comparison is strict, and an empty table yields an
// empty string.
std::string largest_key(const AssetTable& table) {
  std::string best;
  std::size_t best_size = 0;
  for (const auto& key : table.keys()) {
    auto a = table.resolve(key);
    if (a && a->bytes->size() > best_size) {
      best_size = a->bytes->size();
      best = key;
    }
  }
  return best;
}

// Each iteration resolves the same key on the same table from AssetTable::embedded(), so the time
// measured is that of a repeat lookup. The result is dereferenced unchecked, which assumes the key
// resolves.
void BM_ResolveLargestEmbeddedCached(benchmark::State& state) {
  const AssetTable& table = AssetTable::embedded();
  const std::string key = largest_key(table);
  std::size_t size = 0;
  for (auto _ : state) {
    auto a = table.resolve(key);
    size = a->bytes->size();
    benchmark::DoNotOptimize(a);
  }
  // The label is set after the loop, so it reports the size seen in the last iteration.
  state.SetLabel(key + " " + std::to_string(size) + " bytes");
}
BENCHMARK(BM_ResolveLargestEmbeddedCached);

// Each iteration parses a new table from the raw blob with timing paused, so only the first
// resolve on a fresh table is measured.
void BM_ResolveLargestEmbeddedFirstTime(benchmark::State& state) {
  const std::span<const std::uint8_t> blob{torvane_assets_begin,
                                           static_cast<std::size_t>(torvane_assets_end - torvane_assets_begin)};
  // The key comes from the embedded table and is looked up in a table parsed from the same bytes.
  const std::string key = largest_key(AssetTable::embedded());
  for (auto _ : state) {
    state.PauseTiming();
    auto table = AssetTable::from_blob(blob);
    state.ResumeTiming();
    auto a = table->resolve(key);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(key);
}
BENCHMARK(BM_ResolveLargestEmbeddedFirstTime)->Unit(benchmark::kMillisecond);

// A 4 MiB module of mixed text and noise, about the size of the largest file the full interface
// embeds (the neural-network runtime's WebAssembly), packed as the build packs the interface.
const std::string& synthetic_blob() {
  // The blob is built once, on the first call, because it is a function-local static; every later
  // benchmark reuses the bytes, so packing is paid for only once. mkdtemp gives a fresh directory
  // for each run.
  static const std::string blob = [] {
    char tmpl[] = "/tmp/torvane-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "dist");
    std::ofstream(dir / "dist" / "index.html") << "<!doctype html><title>Torvane</title>";
    {
      std::ofstream out(dir / "dist" / "big.wasm", std::ios::binary);
      // Writes the eight-byte WebAssembly magic and version header; the length is given explicitly
      // because the literal begins with a NUL.
      out.write("\0asm\1\0\0\0", 8);
      // The fixed seed makes the generated content, and so the packed blob, identical on every
      // run.
      std::mt19937 rng(7);
      std::string chunk;
      // Each pass appends one line of code-like text and 16 random bytes, so the module ends just
      // past 4 MiB.
      while (chunk.size() < 4 * 1024 * 1024) {
        chunk += "export function f" + std::to_string(rng() % 5000) + "(a, b) { return a * b + " +
                 std::to_string(rng()) + "; }\n";
        for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<char>(rng()));
      }
      out << chunk;
    }
    // Runs the packer named by TORVANE_PACK_ASSETS on the dist directory, with the paths
    // single-quoted for the shell. Any nonzero exit aborts the benchmark binary.
    const std::string cmd = std::string(TORVANE_PACK_ASSETS) + " '" + (dir / "dist").string() + "' '" +
                            (dir / "assets.bin").string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream in(dir / "assets.bin", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The temporary directory is removed once its bytes have been read, so only the in-memory copy
    // remains.
    fs::remove_all(dir);
    return bytes;
  }();
  return blob;
}

// Each call parses a new table from the cached bytes and aborts if parsing fails.
AssetTable synthetic_table() {
  const std::string& blob = synthetic_blob();
  auto t = AssetTable::from_blob({reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()});
  if (!t) std::abort();
  return std::move(*t);
}

void BM_ResolveSynthetic4MiBCached(benchmark::State& state) {
  const AssetTable table = synthetic_table();
  // One resolve before the loop means every timed iteration is a repeat lookup.
  table.resolve("/big.wasm");
  for (auto _ : state) benchmark::DoNotOptimize(table.resolve("/big.wasm"));
}
BENCHMARK(BM_ResolveSynthetic4MiBCached);

void BM_ResolveSynthetic4MiBFirstTime(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Building the table is kept out of the timing, as in the embedded first-time benchmark.
    const AssetTable table = synthetic_table();
    state.ResumeTiming();
    benchmark::DoNotOptimize(table.resolve("/big.wasm"));
  }
}
BENCHMARK(BM_ResolveSynthetic4MiBFirstTime)->Unit(benchmark::kMillisecond);

class BenchApp : public App {
 public:
  // A fixed path gives the dispatched command a constant answer to return.
  Result<fs::path> app_data_dir() const override { return fs::path("/tmp/torvane-bench/com.torvane.app"); }
};

void BM_DispatchTrivialCommand(benchmark::State& state) {
  BenchApp app;
  // The empty object is parsed once, outside the loop, so only the dispatch itself is timed.
  const Payload payload = *parse_payload("{}", false);
  for (auto _ : state) benchmark::DoNotOptimize(dispatch(app, "get_app_data_dir", payload));
}
BENCHMARK(BM_DispatchTrivialCommand);

// Each iteration submits one call and blocks until its callback runs, so the time covers the full
// hop to the command thread and back.
void BM_CommandThreadRoundTrip(benchmark::State& state) {
  BenchApp app;
  CommandQueue queue(app);
  std::mutex m;
  std::condition_variable cv;
  for (auto _ : state) {
    bool done = false;
    // done is set under the mutex, and the wait predicate covers a notify that arrives before the
    // wait starts as well as spurious wakeups.
    queue.submit("get_app_data_dir", *parse_payload("{}", false), [&](Reply) {
      std::lock_guard lock(m);
      done = true;
      cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
  }
}
// Real time is used because the work happens on another thread, which this thread's CPU time would
// miss.
BENCHMARK(BM_CommandThreadRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
