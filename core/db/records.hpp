// The records commands answer with: their fields in JSON key order, the row mapping of each
// (select list below, columns by index) and the writer of each. Written by db/json_writer.hpp.
//
// Reading rows: db::list<Deck>(conn, "ORDER BY created_at ASC") runs
// "SELECT <Deck columns> FROM decks ORDER BY created_at ASC"; db::one<Flashcard>(conn,
// "WHERE id = ?1", id) reads back one record ("Query returned no rows" when none).
// list_json<Rec>(...) writes the list's JSON text straight away.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"
#include "db/json_writer.hpp"
#include "db/sqlite.hpp"

namespace torvane {

using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

struct Pdf {
  std::string id;
  std::string filename;
  std::string filepath;
  OptText folder_id;
  OptInt page_count;
  std::int64_t pages_read = 0;
  OptInt chunk_count;
  OptText ingested_at;
  OptText last_opened;
  OptText content_hash;
  bool is_pinned = false;
  OptText deleted_at;
  std::int64_t last_page = 1;
};

struct Folder {
  std::string id;
  std::string name;
  OptText parent_id;
  std::int64_t order_index = 0;
  std::string created_at;
  bool is_pinned = false;
};

struct OutlineItem {
  std::string id;
  std::string pdf_id;
  OptText parent_id;
  std::string title;
  std::int64_t page = 0;
  std::int64_t order_index = 0;
  std::string source;
  std::string created_at;
};

struct HlRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Highlight {
  std::string id;
  std::string pdf_id;
  std::int64_t page = 0;
  std::string color;
  std::string selected_text;
  double position_x = 0, position_y = 0, position_w = 0, position_h = 0;
  std::optional<std::vector<HlRect>> rects;
  OptText note;
  std::string created_at;
  OptText updated_at;
  OptText deleted_at;
};

struct Note {
  std::string id;
  std::string title;
  std::string content_markdown;
  OptText folder_id;
  OptText source_pdf_id;
  OptInt source_page;
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  OptText deleted_at;
  OptText sketch_data;
};

struct Flashcard {
  std::string id;
  OptText source_highlight_id;
  OptText pdf_id;
  OptInt page;
  std::string front;
  std::string back;
  OptText deck_id;
  std::int64_t confidence_level = 0;
  OptText last_reviewed_at;
  std::string created_at;
  std::string updated_at;
  OptText deleted_at;
};

struct Deck {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
};

struct Drawing {
  std::string id;
  std::string pdf_id;
  std::int64_t page = 0;
  std::string tool_type;
  std::string color;
  double stroke_width = 0;
  std::string points;  // stored JSON text, handed on unparsed
  std::string created_at;
};

struct TextBox {
  std::string id;
  std::string pdf_id;
  std::int64_t page = 0;
  std::string content;
  double position_x = 0, position_y = 0, width = 0, height = 0;
  double font_size = 0;
  std::string color;
  std::string created_at;
  std::string updated_at;
};

struct ChatMessage {
  std::string id;
  std::string pdf_id;
  std::string role;
  std::string content;
  std::string created_at;
};

struct ChunkText {
  std::int64_t chunk_index = 0;
  std::int64_t page = 0;
  std::string content;
};

struct Chunk {
  std::string id;
  std::string source_id;
  std::int64_t page = 0;
  std::string content;
  std::vector<std::uint8_t> embedding;  // stored bytes, written as numbers 0..255
};

struct PageText {
  std::int64_t page = 0;
  std::string text;
};

struct PendingAnnotation {
  std::string content_hash;
  std::string pdf_display_name;
  std::int64_t highlight_count = 0;
  std::int64_t note_count = 0;
  std::int64_t flashcard_count = 0;
  std::string fetched_at;
  OptText payload_json;  // stored JSON text, handed on unparsed
};

struct MaterializeResult {
  std::vector<Highlight> highlights;
  std::vector<Note> notes;
  std::vector<Flashcard> flashcards;
  // Cards of the set left out because their source highlight is neither in the set nor stored.
  std::int64_t skipped_flashcards = 0;
};

// ---- writers: each appends one record as a JSON object --------------------------------------

void serialize_pdf(std::string& out, const Pdf& r);
void serialize_folder(std::string& out, const Folder& r);
void serialize_outline_item(std::string& out, const OutlineItem& r);
void serialize_hl_rect(std::string& out, const HlRect& r);
void serialize_highlight(std::string& out, const Highlight& r);
void serialize_note(std::string& out, const Note& r);
void serialize_flashcard(std::string& out, const Flashcard& r);
void serialize_deck(std::string& out, const Deck& r);
void serialize_drawing(std::string& out, const Drawing& r);
void serialize_text_box(std::string& out, const TextBox& r);
void serialize_chat_message(std::string& out, const ChatMessage& r);
void serialize_chunk_text(std::string& out, const ChunkText& r);
void serialize_chunk(std::string& out, const Chunk& r);
void serialize_page_text(std::string& out, const PageText& r);
void serialize_pending_annotation(std::string& out, const PendingAnnotation& r);
void serialize_materialize_result(std::string& out, const MaterializeResult& r);

// The same writers under one name, so db::write_value / db::to_json take any record or list.
inline void write_json(std::string& o, const Pdf& r) { serialize_pdf(o, r); }
inline void write_json(std::string& o, const Folder& r) { serialize_folder(o, r); }
inline void write_json(std::string& o, const OutlineItem& r) { serialize_outline_item(o, r); }
inline void write_json(std::string& o, const HlRect& r) { serialize_hl_rect(o, r); }
inline void write_json(std::string& o, const Highlight& r) { serialize_highlight(o, r); }
inline void write_json(std::string& o, const Note& r) { serialize_note(o, r); }
inline void write_json(std::string& o, const Flashcard& r) { serialize_flashcard(o, r); }
inline void write_json(std::string& o, const Deck& r) { serialize_deck(o, r); }
inline void write_json(std::string& o, const Drawing& r) { serialize_drawing(o, r); }
inline void write_json(std::string& o, const TextBox& r) { serialize_text_box(o, r); }
inline void write_json(std::string& o, const ChatMessage& r) { serialize_chat_message(o, r); }
inline void write_json(std::string& o, const ChunkText& r) { serialize_chunk_text(o, r); }
inline void write_json(std::string& o, const Chunk& r) { serialize_chunk(o, r); }
inline void write_json(std::string& o, const PageText& r) { serialize_page_text(o, r); }
inline void write_json(std::string& o, const PendingAnnotation& r) { serialize_pending_annotation(o, r); }
inline void write_json(std::string& o, const MaterializeResult& r) { serialize_materialize_result(o, r); }

std::string highlight_to_json(const Highlight& r);
std::string note_to_json(const Note& r);
std::string flashcard_to_json(const Flashcard& r);
std::string materialize_result_to_json(const MaterializeResult& r);

// ---- row mappings -------------------------------------------------------------------------
// Each takes a row of its record's select list (RecordTable<Rec>::select) and gives the
// record, or the mapping failure ("Invalid column type Null at index: 9, name: updated_at").

Result<Pdf> map_pdf_row(const db::Row& row);
Result<Folder> map_folder_row(const db::Row& row);
Result<OutlineItem> map_outline_item_row(const db::Row& row);
Result<Highlight> map_highlight_row(const db::Row& row);
Result<Note> map_note_row(const db::Row& row);
Result<Flashcard> map_flashcard_row(const db::Row& row);
Result<Deck> map_deck_row(const db::Row& row);
Result<Drawing> map_drawing_row(const db::Row& row);
Result<TextBox> map_text_box_row(const db::Row& row);
Result<ChatMessage> map_chat_message_row(const db::Row& row);
Result<ChunkText> map_chunk_text_row(const db::Row& row);
Result<Chunk> map_chunk_embedding_row(const db::Row& row);
Result<PendingAnnotation> map_pending_annotation_row(const db::Row& row);

// The stored rects text of a highlight as its list; nothing when it does not read as one.
std::optional<std::vector<HlRect>> parse_highlight_rects(std::string_view text);
// The stored tags text of a note; an empty list when it is not a JSON array of texts.
std::vector<std::string> parse_note_tags(std::string_view text);

// ---- select lists -------------------------------------------------------------------------

template <class Rec>
struct RecordTable;

#define TORVANE_RECORD_TABLE(Rec, sel, mapper) \
  template <>                                  \
  struct RecordTable<Rec> {                    \
    static constexpr std::string_view select = sel; \
    static constexpr db::RowMapper<Rec> map = mapper; \
  };

TORVANE_RECORD_TABLE(Pdf,
                     "SELECT id, filename, filepath, folder_id, page_count, pages_read, chunk_count, ingested_at, "
                     "last_opened, content_hash, is_pinned, deleted_at, last_page FROM pdfs",
                     map_pdf_row)
TORVANE_RECORD_TABLE(Folder, "SELECT id, name, parent_id, order_index, created_at, is_pinned FROM folders",
                     map_folder_row)
TORVANE_RECORD_TABLE(OutlineItem,
                     "SELECT id, pdf_id, parent_id, title, page, order_index, source, created_at FROM outline_items",
                     map_outline_item_row)
TORVANE_RECORD_TABLE(Highlight,
                     "SELECT id, pdf_id, page, color, selected_text, position_x, position_y, position_w, position_h, "
                     "note, created_at, rects, updated_at, deleted_at FROM highlights",
                     map_highlight_row)
TORVANE_RECORD_TABLE(Note,
                     "SELECT id, title, content_markdown, folder_id, source_pdf_id, source_page, tags, created_at, "
                     "updated_at, deleted_at, sketch_data FROM notes",
                     map_note_row)
TORVANE_RECORD_TABLE(Flashcard,
                     "SELECT id, source_highlight_id, pdf_id, page, front, back, confidence_level, last_reviewed_at, "
                     "created_at, updated_at, deleted_at, deck_id FROM flashcards",
                     map_flashcard_row)
TORVANE_RECORD_TABLE(Deck, "SELECT id, name, created_at, updated_at FROM decks", map_deck_row)
TORVANE_RECORD_TABLE(Drawing,
                     "SELECT id, pdf_id, page, tool_type, color, stroke_width, points, created_at FROM drawings",
                     map_drawing_row)
TORVANE_RECORD_TABLE(TextBox,
                     "SELECT id, pdf_id, page, content, position_x, position_y, width, height, font_size, color, "
                     "created_at, updated_at FROM text_boxes",
                     map_text_box_row)
TORVANE_RECORD_TABLE(ChatMessage, "SELECT id, pdf_id, role, content, created_at FROM chat_messages",
                     map_chat_message_row)
TORVANE_RECORD_TABLE(ChunkText, "SELECT chunk_index, page, content FROM chunks", map_chunk_text_row)
TORVANE_RECORD_TABLE(Chunk, "SELECT id, source_id, page, content, embedding FROM chunks", map_chunk_embedding_row)
TORVANE_RECORD_TABLE(PendingAnnotation,
                     "SELECT content_hash, pdf_display_name, highlight_count, note_count, flashcard_count, fetched_at, "
                     "payload_json FROM pending_pdf_annotations",
                     map_pending_annotation_row)

#undef TORVANE_RECORD_TABLE

namespace db {

// "SELECT <columns> FROM <table> " + tail, e.g. tail "WHERE pdf_id = ?1 ORDER BY created_at ASC".
template <class Rec>
std::string select_sql(std::string_view tail) {
  std::string sql(RecordTable<Rec>::select);
  if (!tail.empty()) {
    sql.push_back(' ');
    sql.append(tail);
  }
  return sql;
}

// Every row that maps, in order (rows that do not map are left out).
template <class Rec, class... A>
Result<std::vector<Rec>> list(Connection& conn, std::string_view tail, const A&... args) {
  return conn.query_list<Rec>(select_sql<Rec>(tail), RecordTable<Rec>::map, args...);
}

// The same list written as JSON text, without keeping the records.
template <class Rec, class... A>
Result<std::string> list_json(Connection& conn, std::string_view tail, const A&... args) {
  std::string out = "[";
  bool first = true;
  auto r = conn.for_each_row(select_sql<Rec>(tail), [&](const Row& row) {
    auto rec = RecordTable<Rec>::map(row);
    if (!rec) return;
    if (!first) out.push_back(',');
    first = false;
    write_json(out, *rec);
  }, args...);
  if (!r) return std::move(r).take_error();
  out.push_back(']');
  return out;
}

// The first row as a record: "Query returned no rows" when there is none, the mapping
// failure when it does not map.
template <class Rec, class... A>
Result<Rec> one(Connection& conn, std::string_view tail, const A&... args) {
  return conn.query_one<Rec>(select_sql<Rec>(tail), RecordTable<Rec>::map, args...);
}

// As one(), but no row gives an empty optional.
template <class Rec, class... A>
Result<std::optional<Rec>> maybe_one(Connection& conn, std::string_view tail, const A&... args) {
  return conn.query_optional<Rec>(select_sql<Rec>(tail), RecordTable<Rec>::map, args...);
}

}  // namespace db
}  // namespace torvane
