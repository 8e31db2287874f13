// Chunk storage for retrieval: the page hands us chunks with their embeddings; every search and
// chat reads all of them back, so get_all_chunks is the largest answer the program writes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/utf8.hpp"
#include "pdf/text_extract.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

namespace {

// Stored embedding bytes as they appear in a Chunk record: a JSON list of numbers 0..255.
struct EmbeddingBytes {
  std::span<const std::uint8_t> bytes;
};

void write_json(std::string& out, const EmbeddingBytes& e) { db::write_byte_list(out, e.bytes); }

// A text column as the record mapping reads it: TEXT holding valid UTF-8.
bool readable_text(const db::Row& row, int i) {
  return row.type(i) == SQLITE_TEXT && !db::utf8_fault(row.text_view(i));
}

}  // namespace

Result<Unit> store_chunks(App& app, std::vector<ChunkInput> chunks) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  const std::string created_at = db::now();  // one time for the whole batch
  auto tx = db->begin();
  if (!tx) return std::move(tx).take_error();
  auto st = db->prepare(
      "INSERT OR REPLACE INTO chunks (id, source_type, source_id, chunk_index, page, content, embedding, "
      "created_at) VALUES (?1, 'pdf', ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!st) return std::move(st).take_error();  // the transaction rolls back as it goes
  for (const ChunkInput& c : chunks) {
    st->reset();
    auto r = st->bind_all(c.id, c.source_id, c.chunk_index, c.page, c.content, db::float_blob(c.embedding),
                          created_at);
    if (r) r = st->run();
    if (!r) return std::move(r).take_error();
  }
  st = db::Statement{};  // finalise before COMMIT
  if (auto r = tx->commit(); !r) return std::move(r).take_error();
  return Unit{};
}

Result<Unit> delete_chunks_for_pdf(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("DELETE FROM chunks WHERE source_id = ?1", pdf_id);
}

Result<Unit> update_pdf_ingestion_status(App& app, std::string pdf_id, std::int64_t chunk_count) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET chunk_count = ?1, ingested_at = ?2 WHERE id = ?3", chunk_count, db::now(),
                     pdf_id);
}

Result<std::string> get_chunks_for_pdf(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<ChunkText>(*db, "WHERE source_id = ?1 ORDER BY chunk_index", pdf_id);
}

// Written row by row from SQLite's own buffers into the answer: with tens of thousands of
// embeddings no record copy or JSON tree is kept on the way.
Result<std::string> get_all_chunks(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  std::string out = "[";
  bool first = true;
  auto r = db->for_each_row(
      std::string(RecordTable<Chunk>::select) + " ORDER BY source_id, chunk_index", [&](const db::Row& row) {
        // Rows the Chunk mapping would refuse are left out, as in every list.
        const int emb_type = row.type(4);
        if (!readable_text(row, 0) || !readable_text(row, 1) || row.type(2) != SQLITE_INTEGER ||
            !readable_text(row, 3) || (emb_type != SQLITE_BLOB && emb_type != SQLITE_NULL)) {
          return;
        }
        if (!first) out.push_back(',');
        first = false;
        db::ObjectWriter(out)
            .field("id", row.text_view(0))
            .field("source_id", row.text_view(1))
            .field("page", *row.integer(2))
            .field("content", row.text_view(3))
            .field("embedding", EmbeddingBytes{emb_type == SQLITE_BLOB ? row.blob_view(4)
                                                                       : std::span<const std::uint8_t>{}})
            .end();
      });
  if (!r) return std::move(r).take_error();
  out.push_back(']');
  return out;
}

Result<std::string> extract_pdf_text(std::string filepath) {
  auto pages = pdf::extract_page_texts(filepath);
  if (!pages) return std::move(pages).take_error();
  return db::to_json(*pages);
}

}  // namespace torvane::commands
