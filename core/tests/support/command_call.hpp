// Calls a command the way the page does (name + JSON arguments through the dispatcher) and
// unpacks the answer, so tests see argument decoding, the body and the answer's encoding.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::test {

struct Called {
  bool ok = false;
  std::string error;            // the rejection text
  std::string text;             // JSON text answers: the record text as the body wrote it
  nlohmann::ordered_json value;  // the answer parsed (records keep their key order)
};

inline Called call(App& app, std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
  Payload p;
  p.args = args;
  const Reply r = dispatch(app, name, p);
  Called a;
  a.ok = r.ok;
  if (!r.ok) {
    a.error = r.body;
    return a;
  }
  auto body = nlohmann::ordered_json::parse(r.body);
  if (r.kind == ReplyKind::Json) {
    a.text = body.get<std::string>();
    a.value = nlohmann::ordered_json::parse(a.text);
  } else {
    a.value = std::move(body);
  }
  return a;
}

// The keys of a JSON object in their order.
inline std::vector<std::string> keys_of(const nlohmann::ordered_json& obj) {
  std::vector<std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
  return out;
}

// A library row for child rows to refer to, written directly so tests need no library command.
inline void insert_pdf(db::Connection& conn, const std::string& id, bool trashed = false) {
  auto r = conn.execute("INSERT INTO pdfs (id, filename, filepath, deleted_at) VALUES (?1, ?2, ?3, ?4)", id,
                        id + ".pdf", "/library/" + id + ".pdf",
                        trashed ? std::optional<std::string>(db::now()) : std::nullopt);
  if (!r) throw std::runtime_error("insert_pdf: " + r.error());
}

}  // namespace torvane::test
