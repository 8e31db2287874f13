// Encoding 10,000 chunk records with 384-float embeddings as the bridge sends them: the list's
// JSON text, then that text as one JSON string. Compared with nlohmann-json building the same
// list and calling dump() twice, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/json_text.hpp"
#include "db/records.hpp"

namespace {

using torvane::Chunk;

// Builds 10,000 chunks from a fixed seed. Each embedding's 384 floats are copied as raw bytes in
// host byte order, 1,536 bytes per chunk.
std::vector<Chunk> make_chunks() {
  std::mt19937 rng(7);
  std::normal_distribution<float> dist(0.0f, 0.05f);
  std::vector<Chunk> chunks(10000);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    auto& c = chunks[i];
    // Adding 100000000000 keeps every id suffix at 12 digits.
    c.id = "3f1c2a9e-7b4d-4c1a-9e2f-" + std::to_string(100000000000 + i);
    c.source_id = "a5d0c6e4-1f2b-4e3d-8c7a-0b9e8d7c6f5a";
    // Twelve chunks share each page.
    c.page = static_cast<std::int64_t>(i / 12 + 1);
    c.content = "The mitochondrion is the powerhouse of the cell; it makes \"ATP\" through oxidative phosphorylation.";
    std::vector<float> e(384);
    for (auto& x : e) x = dist(rng);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(e.data());
    c.embedding.assign(raw, raw + e.size() * sizeof(float));
  }
  return chunks;
}

std::string ours(const std::vector<Chunk>& chunks) {
  const std::string text = torvane::db::to_json(chunks);
  std::string wire;
  // The reserve leaves one eighth extra for escapes, plus 2 for the quotes. An 8,000,000-byte list
  // reserves 9,000,002.
  wire.reserve(text.size() + text.size() / 8 + 2);
  torvane::json::append_quoted(wire, text);
  return wire;
}

std::string peer(const std::vector<Chunk>& chunks) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : chunks) {
    nlohmann::json o;  // nlohmann keeps keys sorted; the byte count is what matters here
    o["id"] = c.id;
    o["source_id"] = c.source_id;
    o["page"] = c.page;
    o["content"] = c.content;
    // The byte vector becomes an array of numbers, one for each byte.
    o["embedding"] = c.embedding;
    list.push_back(std::move(o));
  }
  // Wrapping the dump in a JSON string and dumping it again gives the quoted, escaped form that
  // ours produces.
  return nlohmann::json(list.dump()).dump();
}

template <class F>
double best_seconds(F&& f, std::size_t& bytes) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = f();
    const auto t1 = std::chrono::steady_clock::now();
    bytes = out.size();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const auto chunks = make_chunks();
  std::size_t ours_bytes = 0, peer_bytes = 0;
  const double t_ours = best_seconds([&] { return ours(chunks); }, ours_bytes);
  const double t_peer = best_seconds([&] { return peer(chunks); }, peer_bytes);
  // MB here means 10^6 bytes.
  const double mb_ours = static_cast<double>(ours_bytes) / 1e6 / t_ours;
  const double mb_peer = static_cast<double>(peer_bytes) / 1e6 / t_peer;
  std::printf("10000 chunk records, 384-float embeddings, JSON text inside a JSON string\n");
  std::printf("  record writer:      %8.1f MB/s (%zu bytes in %.3f s)\n", mb_ours, ours_bytes, t_ours);
  std::printf("  nlohmann-json dump: %8.1f MB/s (%zu bytes in %.3f s)\n", mb_peer, peer_bytes, t_peer);
  std::printf("  ratio (time): %.2fx faster\n", t_peer / t_ours);
  return 0;
}
