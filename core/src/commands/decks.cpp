// Decks: named groups of cards. Deleting one keeps its cards, out of any deck.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

Result<std::string> create_deck(App& app, std::string name) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Deck deck;
  deck.id = db::new_id();
  deck.name = std::move(name);
  deck.created_at = db::now();
  deck.updated_at = deck.created_at;
  auto r = db->execute("INSERT INTO decks (id, name, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)", deck.id,
                       deck.name, deck.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(deck);
}

Result<std::string> get_decks(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<Deck>(*db, "ORDER BY created_at ASC");
}

Result<std::string> rename_deck(App& app, std::string id, std::string name) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto r = db->execute("UPDATE decks SET name = ?1, updated_at = ?2 WHERE id = ?3", name, db::now(), id);
  if (!r) return std::move(r).take_error();
  auto deck = db::one<Deck>(*db, "WHERE id = ?1", id);
  if (!deck) return std::move(deck).take_error();
  return db::to_json(*deck);
}

Result<Unit> delete_deck(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Cards first: the deck row cannot go while any card, deleted ones included, still names it.
  // Their updated_at stays, since sync does not carry the deck.
  auto r = db->execute("UPDATE flashcards SET deck_id = NULL WHERE deck_id = ?1", id);
  if (!r) return r;
  return db->execute("DELETE FROM decks WHERE id = ?1", id);
}

}  // namespace torvane::commands
