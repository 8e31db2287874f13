// The chunk commands on a library of 50,000 chunks with 384-float embeddings:
//  - get_all_chunks from the command body to the finished answer text, against building the
//    same answer as an nlohmann-json tree from the same rows and dumping it, in the same run;
//  - store_chunks of one ingestion batch (five chunks) into that library.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "src/lib/app.hpp"

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;

class BenchApp : public App {
 public:
  BenchApp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "torvane-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root_ = tmpl;
    std::filesystem::create_directories(root_ / "com.torvane.app");
  }
  ~BenchApp() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Result<std::filesystem::path> app_data_dir() const override { return root_ / "com.torvane.app"; }

 private:
  std::filesystem::path root_;
};

constexpr int kChunks = 50000;
constexpr int kDims = 384;
constexpr int kPdfs = 100;

std::string uuid_like(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "3f1c2a9e-7b4d-4c1a-9e2f-%012d", i);
  return buf;
}

ChunkInput make_chunk(int i, std::mt19937& rng) {
  std::normal_distribution<float> dist(0.0f, 0.05f);
  ChunkInput c;
  c.id = uuid_like(i);
  c.source_id = uuid_like(1000000 + i % kPdfs);
  c.chunk_index = i / kPdfs;
  c.page = c.chunk_index / 4 + 1;
  // About the size ingestion cuts: a few hundred characters of running text.
  c.content.reserve(600);
  while (c.content.size() < 560) {
    c.content += "The mitochondrion makes \"ATP\" through oxidative phosphorylation; chunk ";
    c.content += std::to_string(i);
    c.content += ". ";
  }
  c.embedding.resize(kDims);
  for (auto& x : c.embedding) x = dist(rng);
  return c;
}

// The peer: the same rows read into a JSON tree, then dumped.
std::string tree_answer(App& app) {
  auto db = db::open(app);
  nlohmann::json list = nlohmann::json::array();
  (void)db->for_each_row("SELECT id, source_id, page, content, embedding FROM chunks ORDER BY source_id, chunk_index",
                         [&](const db::Row& row) {
                           nlohmann::json o;
                           o["id"] = *row.text(0);
                           o["source_id"] = *row.text(1);
                           o["page"] = *row.integer(2);
                           o["content"] = *row.text(3);
                           const auto bytes = row.blob_view(4);
                           o["embedding"] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
                           list.push_back(std::move(o));
                         });
  return list.dump();
}

// Stepping through the same rows and touching their bytes, writing nothing: the floor under
// any answer.
std::string rows_only(App& app) {
  auto db = db::open(app);
  std::size_t n = 0;
  (void)db->for_each_row("SELECT id, source_id, page, content, embedding FROM chunks ORDER BY source_id, chunk_index",
                         [&](const db::Row& row) {
                           n += row.text_view(0).size() + row.text_view(3).size() + row.blob_view(4).size();
                         });
  return std::string(n % 7, 'x');
}

template <class F>
double best_seconds(int runs, F&& f, std::size_t& bytes) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    const std::string out = f();
    const auto t1 = Clock::now();
    bytes = out.size();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  BenchApp app;
  if (!app_setup(app).ok()) return 1;
  std::mt19937 rng(11);
  for (int start = 0; start < kChunks; start += 1000) {
    std::vector<ChunkInput> batch;
    for (int i = start; i < start + 1000; ++i) batch.push_back(make_chunk(i, rng));
    if (auto r = commands::store_chunks(app, std::move(batch)); !r) {
      std::fprintf(stderr, "filling the library failed: %s\n", r.error().c_str());
      return 1;
    }
  }

  std::size_t ours_bytes = 0, tree_bytes = 0, ignored = 0;
  const double t_rows = best_seconds(5, [&] { return rows_only(app); }, ignored);
  const double t_ours = best_seconds(5, [&] { return std::move(*commands::get_all_chunks(app)); }, ours_bytes);
  const double t_tree = best_seconds(3, [&] { return tree_answer(app); }, tree_bytes);
  std::printf("get_all_chunks: %d chunks, %d-float embeddings, %d PDFs (best of runs)\n", kChunks, kDims, kPdfs);
  std::printf("  command body:          %.3f s, %8.1f MB/s (%zu bytes of answer)\n", t_ours,
              static_cast<double>(ours_bytes) / 1e6 / t_ours, ours_bytes);
  std::printf("  nlohmann-json tree:    %.3f s, %8.1f MB/s (%zu bytes)\n", t_tree,
              static_cast<double>(tree_bytes) / 1e6 / t_tree, tree_bytes);
  std::printf("  reading the rows alone: %.3f s\n", t_rows);
  std::printf("  ratio (time): %.2fx faster than the tree\n", t_tree / t_ours);

  // One ingestion batch at a time, as the page sends them, into the full library.
  constexpr int kBatches = 100;
  std::vector<double> ms;
  int next = kChunks;
  for (int b = 0; b < kBatches; ++b) {
    std::vector<ChunkInput> five;
    for (int i = 0; i < 5; ++i) five.push_back(make_chunk(next++, rng));
    const auto t0 = Clock::now();
    if (auto r = commands::store_chunks(app, std::move(five)); !r) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("store_chunks, batches of 5 chunks into %d stored: median %.2f ms, p90 %.2f ms, min %.2f ms\n", kChunks,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front());
  return 0;
}
