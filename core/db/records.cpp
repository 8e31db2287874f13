/*
 * Writes each stored record as one JSON object and turns database rows into records. Every
 * serializer chains db::ObjectWriter field calls, so the order of the chain is the key order of
 * the written object. Each row mapper reads columns by index through the Fields helper, which
 * keeps only the first failure in call order. A highlight's rects and a note's tags come from the
 * row as JSON text and are parsed by the strict readers only after every column has read. A text
 * that does not parse never fails the row.
 */
#include "db/records.hpp"

#include "db/readers.hpp"

namespace torvane {

// ---- writers --------------------------------------------------------------------------------

void serialize_pdf(std::string& out, const Pdf& r) {
  // Each .field call appends one key, so reordering these lines reorders the keys in the output
  // text.
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("filename", r.filename)
      .field("filepath", r.filepath)
      .field("folder_id", r.folder_id)
      .field("page_count", r.page_count)
      .field("pages_read", r.pages_read)
      .field("chunk_count", r.chunk_count)
      .field("ingested_at", r.ingested_at)
      .field("last_opened", r.last_opened)
      .field("content_hash", r.content_hash)
      .field("is_pinned", r.is_pinned)
      .field("deleted_at", r.deleted_at)
      .field("last_page", r.last_page)
      .end();
}

void serialize_folder(std::string& out, const Folder& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("name", r.name)
      .field("parent_id", r.parent_id)
      .field("order_index", r.order_index)
      .field("created_at", r.created_at)
      .field("is_pinned", r.is_pinned)
      .end();
}

void serialize_outline_item(std::string& out, const OutlineItem& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("pdf_id", r.pdf_id)
      .field("parent_id", r.parent_id)
      .field("title", r.title)
      .field("page", r.page)
      .field("order_index", r.order_index)
      .field("source", r.source)
      .field("created_at", r.created_at)
      .end();
}

// Also reached through the HlRect write_json overload when a highlight's rects list is written.
void serialize_hl_rect(std::string& out, const HlRect& r) {
  db::ObjectWriter(out).field("x", r.x).field("y", r.y).field("w", r.w).field("h", r.h).end();
}

// rects is written from the parsed list of rect objects, not from the stored column text.
void serialize_highlight(std::string& out, const Highlight& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("pdf_id", r.pdf_id)
      .field("page", r.page)
      .field("color", r.color)
      .field("selected_text", r.selected_text)
      .field("position_x", r.position_x)
      .field("position_y", r.position_y)
      .field("position_w", r.position_w)
      .field("position_h", r.position_h)
      .field("rects", r.rects)
      .field("note", r.note)
      .field("created_at", r.created_at)
      .field("updated_at", r.updated_at)
      .field("deleted_at", r.deleted_at)
      .end();
}

// tags is written as the parsed list of texts, while sketch_data goes out as the stored text.
void serialize_note(std::string& out, const Note& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("title", r.title)
      .field("content_markdown", r.content_markdown)
      .field("folder_id", r.folder_id)
      .field("source_pdf_id", r.source_pdf_id)
      .field("source_page", r.source_page)
      .field("tags", r.tags)
      .field("created_at", r.created_at)
      .field("updated_at", r.updated_at)
      .field("deleted_at", r.deleted_at)
      .field("sketch_data", r.sketch_data)
      .end();
}

void serialize_flashcard(std::string& out, const Flashcard& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("source_highlight_id", r.source_highlight_id)
      .field("pdf_id", r.pdf_id)
      .field("page", r.page)
      .field("front", r.front)
      .field("back", r.back)
      .field("deck_id", r.deck_id)
      .field("confidence_level", r.confidence_level)
      .field("last_reviewed_at", r.last_reviewed_at)
      .field("created_at", r.created_at)
      .field("updated_at", r.updated_at)
      .field("deleted_at", r.deleted_at)
      .end();
}

void serialize_deck(std::string& out, const Deck& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("name", r.name)
      .field("created_at", r.created_at)
      .field("updated_at", r.updated_at)
      .end();
}

// points is written as a plain JSON string holding the stored text, not as a nested array.
void serialize_drawing(std::string& out, const Drawing& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("pdf_id", r.pdf_id)
      .field("page", r.page)
      .field("tool_type", r.tool_type)
      .field("color", r.color)
      .field("stroke_width", r.stroke_width)
      .field("points", r.points)
      .field("created_at", r.created_at)
      .end();
}

void serialize_text_box(std::string& out, const TextBox& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("pdf_id", r.pdf_id)
      .field("page", r.page)
      .field("content", r.content)
      .field("position_x", r.position_x)
      .field("position_y", r.position_y)
      .field("width", r.width)
      .field("height", r.height)
      .field("font_size", r.font_size)
      .field("color", r.color)
      .field("created_at", r.created_at)
      .field("updated_at", r.updated_at)
      .end();
}

void serialize_chat_message(std::string& out, const ChatMessage& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("pdf_id", r.pdf_id)
      .field("role", r.role)
      .field("content", r.content)
      .field("created_at", r.created_at)
      .end();
}

void serialize_chunk_text(std::string& out, const ChunkText& r) {
  db::ObjectWriter(out).field("chunk_index", r.chunk_index).field("page", r.page).field("content", r.content).end();
}

void serialize_chunk(std::string& out, const Chunk& r) {
  db::ObjectWriter(out)
      .field("id", r.id)
      .field("source_id", r.source_id)
      .field("page", r.page)
      .field("content", r.content)
      .field("embedding", r.embedding)
      .end();
}

void serialize_page_text(std::string& out, const PageText& r) {
  db::ObjectWriter(out).field("page", r.page).field("text", r.text).end();
}

void serialize_pending_annotation(std::string& out, const PendingAnnotation& r) {
  db::ObjectWriter(out)
      .field("content_hash", r.content_hash)
      .field("pdf_display_name", r.pdf_display_name)
      .field("highlight_count", r.highlight_count)
      .field("note_count", r.note_count)
      .field("flashcard_count", r.flashcard_count)
      .field("fetched_at", r.fetched_at)
      .field("payload_json", r.payload_json)
      .end();
}

// skipped_flashcards is a count beside the three record lists, not a list.
void serialize_materialize_result(std::string& out, const MaterializeResult& r) {
  db::ObjectWriter(out)
      .field("highlights", r.highlights)
      .field("notes", r.notes)
      .field("flashcards", r.flashcards)
      .field("skipped_flashcards", r.skipped_flashcards)
      .end();
}

// Each builds a fresh string through the write_json overload of its record type.
std::string highlight_to_json(const Highlight& r) { return db::to_json(r); }
std::string note_to_json(const Note& r) { return db::to_json(r); }
std::string flashcard_to_json(const Flashcard& r) { return db::to_json(r); }
std::string materialize_result_to_json(const MaterializeResult& r) { return db::to_json(r); }

// ---- row mappings ---------------------------------------------------------------------------

namespace {

// Reads columns into fields until the first one fails; that one decides the error.
class Fields {
 public:
  // Holds only a reference to the row, so a Fields must not outlive the row it reads.
  explicit Fields(const db::Row& row) : row_(row) {}

  // Once an error is held, every later get returns at once and leaves its destination at the
  // record's default. So the first failing get in call order decides the error, not the lowest
  // column index.
  template <class T>
  Fields& get(int i, T& dst) {
    if (error_) return *this;
    auto v = read<T>(i);
    // On failure the destination keeps its prior value. The record is later dropped by done
    // anyway.
    if (!v) error_ = std::move(v).take_error();
    else dst = std::move(*v);
    return *this;
  }

  // Gives the held error in place of the partly filled record. Mappers call it last, after every
  // get.
  template <class Rec>
  Result<Rec> done(Rec&& rec) {
    if (error_) return std::move(*error_);
    return std::move(rec);
  }

  // Lets a mapper skip parsing stored JSON text when a column has already failed.
  bool failed() const { return error_.has_value(); }

 private:
  // Chooses the column reader from the field type at compile time. A field type not listed here
  // stops the build at the static_assert.
  template <class T>
  Result<T> read(int i) const {
    if constexpr (std::is_same_v<T, std::string>) return row_.text(i);
    else if constexpr (std::is_same_v<T, OptText>) return row_.opt_text(i);
    else if constexpr (std::is_same_v<T, bool>) return row_.flag(i);
    else if constexpr (std::is_same_v<T, std::int64_t>) return row_.integer(i);
    else if constexpr (std::is_same_v<T, OptInt>) return row_.opt_integer(i);
    else if constexpr (std::is_same_v<T, double>) return row_.real(i);
    else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) return row_.blob_or_empty(i);
    else static_assert(sizeof(T) == 0, "no column reader for this field type");
  }

  const db::Row& row_;
  std::optional<Error> error_;
};

}  // namespace

// Column indices follow RecordTable<Pdf>::select, from id at 0 to last_page at 12. A change to the
// select list needs the same change here.
Result<Pdf> map_pdf_row(const db::Row& row) {
  Pdf r;
  Fields f(row);
  // If folder_id at 3 fails, gets 4 through 12 do nothing and the result is the folder_id error.
  f.get(0, r.id).get(1, r.filename).get(2, r.filepath).get(3, r.folder_id).get(4, r.page_count);
  f.get(5, r.pages_read).get(6, r.chunk_count).get(7, r.ingested_at).get(8, r.last_opened);
  f.get(9, r.content_hash).get(10, r.is_pinned).get(11, r.deleted_at).get(12, r.last_page);
  return f.done(std::move(r));
}

Result<Folder> map_folder_row(const db::Row& row) {
  Folder r;
  Fields f(row);
  f.get(0, r.id).get(1, r.name).get(2, r.parent_id).get(3, r.order_index).get(4, r.created_at).get(5, r.is_pinned);
  return f.done(std::move(r));
}

Result<OutlineItem> map_outline_item_row(const db::Row& row) {
  OutlineItem r;
  Fields f(row);
  f.get(0, r.id).get(1, r.pdf_id).get(2, r.parent_id).get(3, r.title).get(4, r.page).get(5, r.order_index);
  f.get(6, r.source).get(7, r.created_at);
  return f.done(std::move(r));
}

// The select list puts rects at 11, between created_at at 10 and updated_at at 12, so the main
// chain skips index 11.
Result<Highlight> map_highlight_row(const db::Row& row) {
  Highlight r;
  Fields f(row);
  OptText rects;
  f.get(11, rects);  // read first: a bad rects column decides the error
  f.get(0, r.id).get(1, r.pdf_id).get(2, r.page).get(3, r.color).get(4, r.selected_text);
  f.get(5, r.position_x).get(6, r.position_y).get(7, r.position_w).get(8, r.position_h);
  f.get(9, r.note).get(10, r.created_at).get(12, r.updated_at).get(13, r.deleted_at);
  // A NULL rects column leaves rects empty. Text that is not a list of rects also gives nullopt
  // through parse_highlight_rects, so bad stored JSON never fails the row.
  if (!f.failed() && rects) r.rects = parse_highlight_rects(*rects);
  return f.done(std::move(r));
}

// tags is read as required text, not OptText, unlike the optional columns around it.
Result<Note> map_note_row(const db::Row& row) {
  Note r;
  Fields f(row);
  std::string tags;
  f.get(6, tags);  // read first, like rects of a highlight
  f.get(0, r.id).get(1, r.title).get(2, r.content_markdown).get(3, r.folder_id).get(4, r.source_pdf_id);
  f.get(5, r.source_page).get(7, r.created_at).get(8, r.updated_at).get(9, r.deleted_at).get(10, r.sketch_data);
  // Malformed tags text yields an empty list here, not a row error.
  if (!f.failed()) r.tags = parse_note_tags(tags);
  return f.done(std::move(r));
}

// deck_id is read from index 11, the last column of the select list, though it sits after back in
// the struct.
Result<Flashcard> map_flashcard_row(const db::Row& row) {
  Flashcard r;
  Fields f(row);
  f.get(0, r.id).get(1, r.source_highlight_id).get(2, r.pdf_id).get(3, r.page).get(4, r.front).get(5, r.back);
  f.get(6, r.confidence_level).get(7, r.last_reviewed_at).get(8, r.created_at).get(9, r.updated_at);
  f.get(10, r.deleted_at).get(11, r.deck_id);
  return f.done(std::move(r));
}

Result<Deck> map_deck_row(const db::Row& row) {
  Deck r;
  Fields f(row);
  f.get(0, r.id).get(1, r.name).get(2, r.created_at).get(3, r.updated_at);
  return f.done(std::move(r));
}

Result<Drawing> map_drawing_row(const db::Row& row) {
  Drawing r;
  Fields f(row);
  f.get(0, r.id).get(1, r.pdf_id).get(2, r.page).get(3, r.tool_type).get(4, r.color).get(5, r.stroke_width);
  f.get(6, r.points).get(7, r.created_at);
  return f.done(std::move(r));
}

Result<TextBox> map_text_box_row(const db::Row& row) {
  TextBox r;
  Fields f(row);
  f.get(0, r.id).get(1, r.pdf_id).get(2, r.page).get(3, r.content).get(4, r.position_x).get(5, r.position_y);
  f.get(6, r.width).get(7, r.height).get(8, r.font_size).get(9, r.color).get(10, r.created_at).get(11, r.updated_at);
  return f.done(std::move(r));
}

Result<ChatMessage> map_chat_message_row(const db::Row& row) {
  ChatMessage r;
  Fields f(row);
  f.get(0, r.id).get(1, r.pdf_id).get(2, r.role).get(3, r.content).get(4, r.created_at);
  return f.done(std::move(r));
}

// Reads the same chunks table as map_chunk_embedding_row, but through a three-column select list
// starting at chunk_index.
Result<ChunkText> map_chunk_text_row(const db::Row& row) {
  ChunkText r;
  Fields f(row);
  f.get(0, r.chunk_index).get(1, r.page).get(2, r.content);
  return f.done(std::move(r));
}

Result<Chunk> map_chunk_embedding_row(const db::Row& row) {
  Chunk r;
  Fields f(row);
  f.get(0, r.id).get(1, r.source_id).get(2, r.page).get(3, r.content).get(4, r.embedding);
  return f.done(std::move(r));
}

// payload_json stays the stored text. It is not parsed while the row is mapped.
Result<PendingAnnotation> map_pending_annotation_row(const db::Row& row) {
  PendingAnnotation r;
  Fields f(row);
  f.get(0, r.content_hash).get(1, r.pdf_display_name).get(2, r.highlight_count).get(3, r.note_count);
  f.get(4, r.flashcard_count).get(5, r.fetched_at).get(6, r.payload_json);
  return f.done(std::move(r));
}

// Any reader error becomes nullopt and its message is dropped. Text that reads as an empty array
// gives an engaged empty list, which callers can tell apart from nullopt.
std::optional<std::vector<HlRect>> parse_highlight_rects(std::string_view text) {
  auto rects = read_hl_rects(text);
  if (!rects) return std::nullopt;
  return std::move(*rects);
}

// A read failure collapses to an empty list, so callers cannot tell stored "[]" from text that did
// not parse.
std::vector<std::string> parse_note_tags(std::string_view text) {
  auto tags = read_text_list(text);
  if (!tags) return {};
  return std::move(*tags);
}

}  // namespace torvane
