// Document chat history: one row per message, keyed by the PDF the conversation is about.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

Result<std::string> add_chat_message(App& app, std::string pdf_id, std::string id, std::string role,
                                     std::string content) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  ChatMessage m{std::move(id), std::move(pdf_id), std::move(role), std::move(content), db::now()};
  auto r = db->execute("INSERT INTO chat_messages (id, pdf_id, role, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                       m.id, m.pdf_id, m.role, m.content, m.created_at);
  if (!r) return std::move(r).take_error();
  // Messages never change once stored, so the values we wrote are the row.
  return db::to_json(m);
}

Result<std::string> get_chat_messages(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<ChatMessage>(*db, "WHERE pdf_id = ?1 ORDER BY created_at ASC", pdf_id);
}

Result<Unit> clear_chat_messages(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("DELETE FROM chat_messages WHERE pdf_id = ?1", pdf_id);
}

}  // namespace torvane::commands
