// Flashcards: made from a highlight or by hand, graded in review, edited, moved between decks and
// soft-deleted. updated_at moves with every change sync must carry; a deck move is not one.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

namespace {

// After a change, answer the card as stored; an unknown id fails here with "Query returned no rows".
Result<std::string> read_back(db::Connection& db, const std::string& id) {
  auto card = db::one<Flashcard>(db, "WHERE id = ?1", id);
  if (!card) return std::move(card).take_error();
  return db::to_json(*card);
}

}  // namespace

// A card made from a highlight keeps the highlight's id, its PDF and its page, and the insert
// names no deck. The answer is serialized from the record built here, not read back, so the
// confidence_level 0 and empty review time written by the SQL reach it only as the record's own
// initial values.
Result<std::string> add_flashcard(App& app, std::string source_highlight_id, std::string pdf_id, std::int64_t page,
                                  std::string front, std::string back) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Flashcard card;
  card.id = db::new_id();
  card.source_highlight_id = std::move(source_highlight_id);
  card.pdf_id = std::move(pdf_id);
  card.page = page;
  card.front = std::move(front);
  card.back = std::move(back);
  card.created_at = db::now();
  card.updated_at = card.created_at;
  // ?7 is bound once for both created_at and updated_at, so a new card's two times are equal.
  auto r = db->execute(
      "INSERT INTO flashcards (id, source_highlight_id, pdf_id, page, front, back, confidence_level, "
      "last_reviewed_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, NULL, ?7, ?7)",
      card.id, card.source_highlight_id, card.pdf_id, card.page, card.front, card.back, card.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(card);
}

// A hand-made card has no highlight, PDF or page. With pdf_id NULL it never matches get_flashcards
// and is listed only by get_all_flashcards.
Result<std::string> add_custom_flashcard(App& app, std::string front, std::string back,
                                         std::optional<std::string> deck_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Flashcard card;
  card.id = db::new_id();
  card.front = std::move(front);
  card.back = std::move(back);
  card.deck_id = std::move(deck_id);
  card.created_at = db::now();
  card.updated_at = card.created_at;
  auto r = db->execute(
      "INSERT INTO flashcards (id, source_highlight_id, pdf_id, page, front, back, deck_id, confidence_level, "
      "last_reviewed_at, created_at, updated_at) VALUES (?1, NULL, NULL, NULL, ?2, ?3, ?4, 0, NULL, ?5, ?5)",
      card.id, card.front, card.back, card.deck_id, card.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(card);
}

Result<std::string> get_flashcards(App& app, std::string pdf_id, std::optional<bool> include_deleted) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // An absent include_deleted counts as false, so soft-deleted cards stay hidden unless asked for.
  const char* tail = include_deleted.value_or(false)
                         ? "WHERE pdf_id = ?1 ORDER BY page ASC, created_at ASC"
                         : "WHERE pdf_id = ?1 AND deleted_at IS NULL ORDER BY page ASC, created_at ASC";
  return db::list_json<Flashcard>(*db, tail, pdf_id);
}

Result<std::string> get_all_flashcards(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Review order across every PDF and the hand-made cards: lowest confidence first, and among
  // equal levels the oldest card first.
  return db::list_json<Flashcard>(*db, "WHERE deleted_at IS NULL ORDER BY confidence_level ASC, created_at ASC");
}

Result<Unit> delete_flashcard(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // A soft delete: the row stays, with deleted_at and updated_at set to one timestamp, so sync can
  // carry the removal. An unknown id changes no row and still succeeds.
  return db->execute("UPDATE flashcards SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2", db::now(), id);
}

Result<std::string> update_flashcard_review(App& app, std::string id, std::int64_t confidence_level) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // The level is stored as given, with no range check, and the review time and updated_at share
  // one timestamp.
  auto r = db->execute(
      "UPDATE flashcards SET confidence_level = ?1, last_reviewed_at = ?2, updated_at = ?2 WHERE id = ?3",
      confidence_level, db::now(), id);
  if (!r) return std::move(r).take_error();
  // The UPDATE succeeds on an unknown id, so that case surfaces only here, when the card is read
  // back.
  return read_back(*db, id);
}

Result<std::string> update_flashcard_fields(App& app, std::string id, std::optional<std::string> front,
                                            std::optional<std::string> back) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // COALESCE keeps a field whose argument is absent, so passing only front leaves back as it was.
  // updated_at moves even when both are absent, and neither field can be cleared to NULL this way.
  auto r = db->execute(
      "UPDATE flashcards SET front = COALESCE(?1, front), back = COALESCE(?2, back), updated_at = ?3 WHERE id = ?4",
      front, back, db::now(), id);
  if (!r) return std::move(r).take_error();
  return read_back(*db, id);
}

Result<std::string> assign_flashcard_deck(App& app, std::string id, std::optional<std::string> deck_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // The deck is not part of what sync carries, so the move leaves updated_at alone.
  auto r = db->execute("UPDATE flashcards SET deck_id = ?1 WHERE id = ?2", deck_id, id);
  if (!r) return std::move(r).take_error();
  return read_back(*db, id);
}

}  // namespace torvane::commands
