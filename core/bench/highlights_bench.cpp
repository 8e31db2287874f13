// get_highlights for one PDF in a library of 100,000 highlights: the read every viewer pane
// makes when it opens a document. Timed from the command body's call to the finished answer text
// (opening the connection included), once more through the dispatcher as the page calls it, and
// against a peer in the same run: the same statement read with SQLite's C API into nlohmann-json
// objects (rectangles parsed by nlohmann) and dumped. Target: under 5 ms per call.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "src/lib/app.hpp"

namespace {

using namespace torvane;

constexpr int kPdfs = 200;
// Pages cycle from 1 to 250, so each page of a PDF has 2 highlights.
constexpr int kPerPdf = 500;  // 200 x 500 = 100,000 highlights
constexpr int kPages = 250;

// The data lives in a fresh mkdtemp folder that the destructor removes. The error_code keeps the
// destructor from throwing.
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

std::string pdf_id(int i) { return "pdf-" + std::to_string(i); }

// A library laid out as the interface writes it: each highlight with two line rectangles and
// an excerpt of ordinary length; every tenth one soft-deleted.
void fill_library(BenchApp& app) {
  {
    // Setup runs before the first open. All 100,200 inserts go into one transaction through two
    // prepared statements, each reset before it is bound again.
    if (!app_setup(app)) std::abort();
    auto db = db::open(app);
    if (!db) std::abort();
    auto tx = db->begin();
    auto pdf = db->prepare("INSERT INTO pdfs (id, filename, filepath) VALUES (?1, ?2, ?3)");
    auto hl = db->prepare(
        "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
        "position_h, note, created_at, rects, updated_at, deleted_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, ?10, ?11, NULL, ?12)");
    if (!tx || !pdf || !hl) std::abort();
    const char* colors[] = {"yellow", "green", "blue", "pink"};
    const std::string text =
        "The mitochondrion is the site of oxidative phosphorylation, where the electron transport chain builds "
        "the proton gradient that drives ATP synthase.";
    const std::string stamp = db::now();
    for (int p = 0; p < kPdfs; ++p) {
      const std::string id = pdf_id(p);
      pdf->reset();
      if (!pdf->bind_all(id, id + ".pdf", "/library/" + id + ".pdf") || !pdf->run()) std::abort();
      for (int i = 0; i < kPerPdf; ++i) {
        // y cycles through 40 rows 15 points apart: i = 0 gives 700 and i = 39 gives 115. The
        // second rect sits 13.5 higher at y + 13.5.
        const double y = 700.0 - (i % 40) * 15.0;
        char rects[160];
        std::snprintf(rects, sizeof rects,
                      "[{\"x\":72.5,\"y\":%.2f,\"w\":451.25,\"h\":11.5},{\"x\":72.5,\"y\":%.2f,\"w\":210.75,\"h\":11.5}]",
                      y + 13.5, y);
        hl->reset();
        // Rows with i % 10 == 9 get deleted_at = stamp, which leaves 450 live highlights per PDF.
        const bool deleted = i % 10 == 9;
        if (!hl->bind_all(db::new_id(), id, static_cast<std::int64_t>(1 + i % kPages), colors[i % 4], text, 72.5,
                          y, 451.25, 25.0, stamp, std::string(rects),
                          deleted ? std::optional<std::string>(stamp) : std::nullopt) ||
            !hl->run())
          std::abort();
      }
    }
    if (!tx->commit()) std::abort();
  }
}


// The peer: what a plain nlohmann-json body of the same command would do.
std::string peer(const App& app, const std::string& pdf) {
  // Like the command body, the peer opens a connection on each call and runs the same filter and
  // order.
  auto db = db::open(app);
  if (!db) std::abort();
  auto st = db->prepare(db::select_sql<Highlight>(
      "WHERE pdf_id = ?1 AND deleted_at IS NULL ORDER BY page ASC, position_y DESC"));
  if (!st || !st->bind(1, pdf)) std::abort();
  sqlite3_stmt* h = st->handle();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // A NULL column becomes JSON null. Any other value is copied using its byte length from
  // sqlite3_column_bytes.
  auto text = [&](int i) -> nlohmann::ordered_json {
    if (sqlite3_column_type(h, i) == SQLITE_NULL) return nullptr;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(h, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(h, i)));
  };
  while (sqlite3_step(h) == SQLITE_ROW) {
    nlohmann::ordered_json o;
    o["id"] = text(0);
    o["pdf_id"] = text(1);
    o["page"] = sqlite3_column_int64(h, 2);
    o["color"] = text(3);
    o["selected_text"] = text(4);
    o["position_x"] = sqlite3_column_double(h, 5);
    o["position_y"] = sqlite3_column_double(h, 6);
    o["position_w"] = sqlite3_column_double(h, 7);
    o["position_h"] = sqlite3_column_double(h, 8);
    auto rects = text(11);
    // Rects text that fails to parse gives a discarded value instead of throwing.
    o["rects"] = rects.is_null() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(rects.get<std::string>(), nullptr, false);
    o["note"] = text(9);
    o["created_at"] = text(10);
    o["updated_at"] = text(12);
    o["deleted_at"] = text(13);
    list.push_back(std::move(o));
  }
  return list.dump();
}

template <class F>
double median_ms(F&& f, std::size_t& bytes) {
  std::vector<double> times;
  for (int run = 0; run < 200; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = f();
    const auto t1 = std::chrono::steady_clock::now();
    bytes = out.size();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  BenchApp app;
  fill_library(app);
  // The middle PDF, pdf-100, is timed in every variant.
  const std::string pdf = pdf_id(kPdfs / 2);
  Payload payload;
  payload.args = {{"pdfId", pdf}};

  std::size_t body_bytes = 0, wire_bytes = 0, deleted_bytes = 0, peer_bytes = 0;
  // nullopt leaves out soft-deleted rows, while true keeps them, which adds the 50 deleted rows.
  // The dispatcher variant passes the same PDF as pdfId.
  const double t_body = median_ms([&] { return *commands::get_highlights(app, pdf, std::nullopt); }, body_bytes);
  const double t_wire = median_ms([&] { return dispatch(app, "get_highlights", payload).body; }, wire_bytes);
  const double t_deleted = median_ms([&] { return *commands::get_highlights(app, pdf, true); }, deleted_bytes);
  const double t_peer = median_ms([&] { return peer(app, pdf); }, peer_bytes);

  std::printf("get_highlights, one PDF of %d in a library of %d highlights (%d live on this PDF)\n", kPdfs,
              kPdfs * kPerPdf, kPerPdf - kPerPdf / 10);
  std::printf("  command body:          %7.3f ms median (%zu bytes)   target < 5 ms\n", t_body, body_bytes);
  std::printf("  through the dispatcher:%7.3f ms median (%zu bytes)\n", t_wire, wire_bytes);
  std::printf("  includeDeleted true:   %7.3f ms median (%zu bytes)\n", t_deleted, deleted_bytes);
  std::printf("  peer (nlohmann-json):  %7.3f ms median (%zu bytes)\n", t_peer, peer_bytes);
  // A ratio above 1 means the command body beat the peer.
  std::printf("  ratio (time): %.2fx faster than the peer\n", t_peer / t_body);
  return 0;
}
