// The library's hot paths:
//  - update_pdf_content_hash of a 512 MB file, against `openssl dgst -sha256` on the same file in
//    the same run (both from the page cache; the ratio is printed at the end);
//  - get_pdfs over a library of 10,000 PDFs, the whole command body (open, query, map, write).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "src/lib/app.hpp"

extern char** environ;

namespace {

using namespace torvane;
namespace fs = std::filesystem;

constexpr std::size_t kHashFileBytes = std::size_t{512} << 20;
constexpr int kLibraryPdfs = 10000;

class BenchApp : public App {
 public:
  BenchApp() {
    std::string tmpl = (fs::temp_directory_path() / "torvane-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root_ = tmpl;
    fs::create_directories(root_ / "com.torvane.app");
    if (!app_setup(*this)) std::abort();
  }
  ~BenchApp() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Result<fs::path> app_data_dir() const override { return root_ / "com.torvane.app"; }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// One library holding the big file, made on first use and kept for the whole run.
struct HashFixture {
  BenchApp app;
  fs::path file;
  std::string id;

  HashFixture() {
    file = app.root() / "big.pdf";
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::size_t written = 0; written < kHashFileBytes; written += block.size() * 8) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    out.close();
    auto added = commands::add_pdf(app, file.string());
    if (!added) std::abort();
    id = added->substr(7, 36);  // {"id":"<36 characters>",...
  }
};

HashFixture& hash_fixture() {
  static HashFixture f;
  return f;
}

void BM_update_pdf_content_hash_512MB(benchmark::State& state) {
  auto& f = hash_fixture();
  for (auto _ : state) {
    auto r = commands::update_pdf_content_hash(f.app, f.id, f.file.string());
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashFileBytes));
}

// The peer: the system's openssl, output discarded; the process start is part of its figure.
void BM_openssl_dgst_sha256_512MB(benchmark::State& state) {
  auto& f = hash_fixture();
  const std::string path = f.file.string();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("openssl"), const_cast<char*>("dgst"), const_cast<char*>("-sha256"),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("openssl dgst failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashFileBytes));
}

// A library filled over time, one PDF a minute. `reindexed`: every 20th PDF was indexed again
// later, which moves it to the top and leaves the table out of the answer's order.
BenchApp* make_library(bool reindexed) {
  {
    auto* a = new BenchApp();  // lives for the whole run
    auto db = db::open(*a);
    if (!db) std::abort();
    auto tx = db->begin();
    auto st = db->prepare(
        "INSERT INTO pdfs (id, filename, filepath, folder_id, page_count, pages_read, chunk_count, ingested_at, "
        "last_opened, content_hash, is_pinned, last_page) VALUES (?1, ?2, ?3, NULL, ?4, 0, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!tx || !st) std::abort();
    for (int i = 0; i < kLibraryPdfs; ++i) {
      char id[40], at[48], hash[65];
      std::snprintf(id, sizeof id, "3f1c2a9e-7b4d-4c1a-9e2f-%012d", i);
      const int day = reindexed && i % 20 == 0 ? 20 + i % 7 : 1 + i / 1440;
      std::snprintf(at, sizeof at, "2025-01-%02dT%02d:%02d:00.%09d+00:00", day, i / 60 % 24, i % 60, i);
      std::snprintf(hash, sizeof hash, "%064x", i * 2654435761u);
      const std::string name = "Lecture notes on thermodynamics, part " + std::to_string(i) + ".pdf";
      st->reset();
      if (!st->bind_all(std::string(id), name, "/home/student/Documents/Courses/Physics/" + name,
                        static_cast<std::int64_t>(10 + i % 400), static_cast<std::int64_t>(i % 90), std::string(at),
                        std::string(at), std::string(hash), static_cast<std::int64_t>(i % 17 == 0),
                        static_cast<std::int64_t>(1 + i % 50)) ||
          !st->run()) {
        std::abort();
      }
    }
    st = db::Statement();
    if (!tx->commit()) std::abort();
    return a;
  }
}

BenchApp& library_fixture() {
  static BenchApp* app = make_library(false);
  return *app;
}

BenchApp& reindexed_library_fixture() {
  static BenchApp* app = make_library(true);
  return *app;
}

void run_get_pdfs(benchmark::State& state, App& app) {
  std::size_t size = 0;
  for (auto _ : state) {
    auto r = commands::get_pdfs(app);
    if (!r) state.SkipWithError(r.error().c_str());
    size = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["answer_bytes"] = static_cast<double>(size);
}

void BM_get_pdfs_10000(benchmark::State& state) { run_get_pdfs(state, library_fixture()); }
void BM_get_pdfs_10000_reindexed(benchmark::State& state) { run_get_pdfs(state, reindexed_library_fixture()); }

// The same answer through the generic path: ORDER BY in SQL, each row mapped into a Pdf record,
// then written.
void BM_get_pdfs_10000_via_records(benchmark::State& state) {
  auto& app = reindexed_library_fixture();
  for (auto _ : state) {
    auto db = db::open(app);
    auto r = db::list_json<Pdf>(*db, "WHERE deleted_at IS NULL ORDER BY ingested_at DESC");
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_update_pdf_content_hash_512MB)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(3)->UseRealTime();
BENCHMARK(BM_openssl_dgst_sha256_512MB)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(3)->UseRealTime();
// The machine is shared, so the list figures are the least disturbed of several repetitions.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_get_pdfs_10000)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ComputeStatistics("min", fastest);
BENCHMARK(BM_get_pdfs_10000_reindexed)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_get_pdfs_10000_via_records)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

// Console output as usual, plus the runs kept for the ratio printed at the end.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // A single run's figure, or the "min" of repeated runs.
      if ((r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
          (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")) {
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;  // per iteration, in the benchmark's unit
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& s = reporter.seconds;
  auto ours = s.find("BM_update_pdf_content_hash_512MB"), peer = s.find("BM_openssl_dgst_sha256_512MB");
  if (ours != s.end() && peer != s.end() && ours->second > 0) {
    const double mb = static_cast<double>(kHashFileBytes) / (1 << 20);
    std::printf("\ncontent hash: %.0f MiB/s, openssl dgst -sha256: %.0f MiB/s, throughput ratio %.2f (target >= 0.80)\n",
                mb / (ours->second / 1e3), mb / (peer->second / 1e3), peer->second / ours->second);
  }
  auto g = s.find("BM_get_pdfs_10000"), re = s.find("BM_get_pdfs_10000_reindexed"),
       via = s.find("BM_get_pdfs_10000_via_records");
  if (g != s.end() && re != s.end()) {
    std::printf("get_pdfs over %d PDFs (fastest of 5): %.2f ms in adding order, %.2f ms with 5%% re-indexed "
                "(target < 20 ms)",
                kLibraryPdfs, g->second, re->second);
    if (via != s.end()) {
      std::printf("; ORDER BY and mapped records: %.2f ms, %.2fx the re-indexed figure", via->second,
                  via->second / re->second);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
