// Strict readers of stored rectangle lists, drawing points and import payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "db/inputs.hpp"
#include "db/json_writer.hpp"
#include "db/readers.hpp"

namespace torvane {
namespace {

// Reduces a read to one comparable string: "ok" on success, otherwise the reader's error text with
// its line and column, so a case table can hold both outcomes.
std::string payload_error(const std::string& text) {
  auto r = read_materialize_payload(text);
  return r ? std::string("ok") : r.error();
}
std::string rects_error(const std::string& text) {
  auto r = read_hl_rects(text);
  return r ? std::string("ok") : r.error();
}
std::string points_error(const std::string& text) {
  auto r = read_export_draw_points(text);
  return r ? std::string("ok") : r.error();
}

// The fields a highlight needs before its optional ones. Tests splice this text into objects, or
// cut it before "position_x" so that a single field can be varied.
const std::string kHl =
    R"("id":"h","page":3,"color":"pink","selected_text":"t","position_x":1,"position_y":2,"position_w":3,"position_h":4)";

TEST(Readers, PayloadShapes) {
  // Each of these reads as an empty payload, because every list defaults to empty when absent: an
  // empty object, an empty top-level array, surrounding whitespace, a three-element array standing
  // for the three lists, and an object holding one empty list.
  for (const char* text : {"{}", "[]", " {} \n", "[[],[],[]]", "{\"highlights\":[]}"}) {
    auto p = read_materialize_payload(text);
    ASSERT_TRUE(p) << text << ": " << p.error();
    EXPECT_TRUE(p->highlights.empty() && p->notes.empty() && p->flashcards.empty());
  }
  // Unknown fields such as "extra" are skipped whatever their nesting, and an explicit null for an
  // optional field reads as absent.
  auto p = read_materialize_payload("{\"highlights\":[{" + kHl +
                                    R"(,"sync_version":4,"extra":{"a":[1,{"b":null}]},"note":null,"rects_json":"[]"}],)"
                                    R"("notes":[{"id":"n","tags":"[\"a\"]"},{"id":"m","tags":null},{"id":"o"}],)"
                                    R"("flashcards":[{"id":"f","source_highlight_id":"h","page":1,"front":"q","back":"a"}]})");
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->highlights.size(), 1u);
  const auto& h = p->highlights[0];
  EXPECT_EQ(h.id, "h");
  EXPECT_EQ(h.page, 3);
  EXPECT_EQ(h.position_x, 1.0);
  EXPECT_EQ(h.rects_json, std::optional<std::string>("[]"));
  EXPECT_FALSE(h.note);
  ASSERT_EQ(p->notes.size(), 3u);
  ASSERT_TRUE(p->notes[0].tags);
  // Tags arrive as a JSON string holding a list and are kept as that string value; they are not
  // parsed at this step.
  EXPECT_EQ(*p->notes[0].tags, nlohmann::json("[\"a\"]"));
  // A null tags value and a missing one both leave the optional empty.
  EXPECT_FALSE(p->notes[1].tags);
  EXPECT_FALSE(p->notes[2].tags || p->notes[2].title || p->notes[2].updated_at);
  ASSERT_EQ(p->flashcards.size(), 1u);
  // A flashcard without confidence_level gets 0, while an explicit null is rejected in the error
  // table below.
  EXPECT_EQ(p->flashcards[0].confidence_level, 0);
}

TEST(Readers, PayloadErrorTexts) {
  // A column points at the last character read when the error is noticed: in {"notes":null} the
  // 'l' that ends null is the 13th character, hence column 13. Integers are strict: 3.0 is
  // rejected even though it is integral, and 1e2 is reported as 100.0. 9223372036854775808, one
  // above the i64 maximum, fails as an integer, while 18446744073709551616 no longer fits 64
  // unsigned bits and so is read as a float.
  const std::pair<std::string, std::string> cases[] = {
      {"null", "invalid type: null, expected struct MaterializePayload at line 1 column 4"},
      {"{\"notes\":null}", "invalid type: null, expected a sequence at line 1 column 13"},
      {"{\"notes\":[],\"notes\":[]}", "duplicate field `notes` at line 1 column 19"},
      {R"({"highlights":[{"id":"h","page":3}]})", "missing field `color` at line 1 column 34"},
      {R"({"highlights":[{"id":"h"}]})", "missing field `page` at line 1 column 25"},
      {R"({"highlights":[{"id":"h","id":5}]})", "duplicate field `id` at line 1 column 29"},
      {"{\"highlights\":[{" + std::string(R"("id":"h","page":3.0,"color":"c"}]})"),
       "invalid type: floating point `3.0`, expected i64 at line 1 column 35"},
      {"{\"highlights\":[{" + std::string(R"("id":"h","page":1e2}]})"),
       "invalid type: floating point `100.0`, expected i64 at line 1 column 35"},
      {"{\"highlights\":[{" + std::string(R"("id":"h","page":9223372036854775808}]})"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 51"},
      {"{\"highlights\":[{" + std::string(R"("id":"h","page":18446744073709551616}]})"),
       "invalid type: floating point `1.8446744073709552e+19`, expected i64 at line 1 column 52"},
      {"{\"highlights\":[{" + std::string(R"("id":7}]})"), "invalid type: integer `7`, expected a string at line 1 column 22"},
      {"{\"highlights\":[{" + kHl.substr(0, kHl.find("\"position_x\"")) + R"("position_x":"1"}]})",
       "invalid type: string \"1\", expected f64 at line 1 column 85"},
      {"{\"highlights\":[{" + kHl.substr(0, kHl.find("\"position_x\"")) + R"("position_x":1e999}]})",
       "number out of range at line 1 column 87"},
      {R"({"flashcards":[{"id":"f","source_highlight_id":"h","page":1,"front":"q","back":"a","confidence_level":null}]})",
       "invalid type: null, expected i64 at line 1 column 106"},
      {R"({"flashcards":[["f","h",1,"q","a"]]})",
       "invalid length 7, expected struct MaterializeFlashcard with 9 elements at line 1 column 34"},
      {R"({"flashcards":[["f","h",1,"q","a",2,null]]})",
       "invalid length 7, expected struct MaterializeFlashcard with 9 elements at line 1 column 41"},
      {R"({"highlights":[["h",1,"c","t",1,2,3,4,null,null]]})",
       "invalid length 10, expected struct MaterializeHighlight with 12 elements at line 1 column 48"},
      {R"({"highlights":[["h",1,"c","t",1,2,3,4,null,null,null,null,null]]})", "trailing characters at line 1 column 59"},
      {R"({"highlights":[["h",1,"c","t",1,2,3,4,null,null,null,null,]]})", "trailing comma at line 1 column 59"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"{},", "trailing characters at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"notes\":[", "EOF while parsing a list at line 1 column 10"},
      {"{\"notes\":[{\"id\":\"n\"},", "EOF while parsing a value at line 1 column 21"},
      {"{\"notes\"", "EOF while parsing an object at line 1 column 8"},
      {"{\"notes\" []", "expected `:` at line 1 column 10"},
      {"{\"notes\":[{\"id\":\"n\"},]}", "trailing comma at line 1 column 22"},
      {"{\"notes\":[],}", "trailing comma at line 1 column 13"},
      {"{\"notes\":[] \"x\"}", "expected `,` or `}` at line 1 column 13"},
      {"{\"notes\":[{\"id\":\"n\"} {}]}", "expected `,` or `]` at line 1 column 22"},
      {"{\"x\":01}", "invalid number at line 1 column 7"},
      {"{\"x\":-}", "invalid number at line 1 column 7"},
      {"{\"x\":tru}", "expected ident at line 1 column 9"},
      {"{\"x\":?}", "expected value at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\n\"notes\":\n  null}", "invalid type: null, expected a sequence at line 3 column 6"},
      {"{\"x\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\"x\":\"\\q\"}", "invalid escape at line 1 column 8"},
      {"{\"x\":\"\\ud800\"}", "unexpected end of hex escape at line 1 column 13"},
      {"{\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 7"},
  };
  // Array forms are positional. Too few elements give an invalid length error; one element too
  // many gives trailing characters at the surplus element, the same error as text after the
  // top-level value.
  for (const auto& [text, error] : cases) EXPECT_EQ(payload_error(text), error) << text;
}

TEST(Readers, NotesTagsNestingLimit) {
  // Builds a payload whose tags value is levels - 3 nested empty lists. With the payload object,
  // the notes list and the note, the deepest list then sits at depth levels.
  auto nested = [](int levels) {
    return R"({"notes":[{"id":"n","tags":)" + std::string(static_cast<std::size_t>(levels - 3), '[') +
           std::string(static_cast<std::size_t>(levels - 3), ']') + "}]}";
  };
  // The payload object, the notes list and the note are three levels already.
  EXPECT_EQ(payload_error(nested(127)), "ok");
  const std::string deep = nested(128);
  // At depth 128 the reader stops at the bracket that reaches it. The prefix up to "tags": is 27
  // characters and the 125th bracket follows it, giving column 152; depth 127 still reads.
  EXPECT_EQ(payload_error(deep), "recursion limit exceeded at line 1 column " + std::to_string(27 + 125));
  // Skipped values count too.
  const std::string skipped = "{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}";
  // "x" is not a payload field, yet its value is counted while it is skipped. The object is depth
  // 1, so the 127th bracket reaches depth 128 at column 5 + 127 = 132.
  EXPECT_EQ(payload_error(skipped), "recursion limit exceeded at line 1 column 132");
}

TEST(Readers, RectsAndPoints) {
  auto one = read_hl_rects(R"([{"x":1,"y":2,"w":3,"h":4}])");
  ASSERT_TRUE(one);
  // Whole-number coordinates are written back with a fractional part because rect fields are f64.
  EXPECT_EQ(db::to_json(*one), R"([{"x":1.0,"y":2.0,"w":3.0,"h":4.0}])");
  // A rect may also be a four-element array in x, y, w, h order, and a trailing newline is
  // allowed.
  auto arr = read_hl_rects("[[1,2.5,3,4]]\n");
  ASSERT_TRUE(arr);
  EXPECT_EQ(db::to_json(*arr), R"([{"x":1.0,"y":2.5,"w":3.0,"h":4.0}])");
  EXPECT_EQ(rects_error("[]"), "ok");
  EXPECT_EQ(rects_error(R"([{"x":1,"y":2,"w":3}])"), "missing field `h` at line 1 column 20");
  EXPECT_EQ(rects_error(R"({"x":1})"), "invalid type: map, expected a sequence at line 1 column 1");
  // Every element must be a rect; null is not skipped. Column 5 is the 'l' that ends null.
  EXPECT_EQ(rects_error("[null]"), "invalid type: null, expected struct HlRect at line 1 column 5");

  // Points accept [x, y] arrays and objects with their fields in any order, and the unknown "z" is
  // ignored. 1e-400 underflows to 0 rather than failing, unlike 1e999, which is out of range. -0.0
  // keeps its sign.
  auto pts = read_export_draw_points(R"([[1,2],{"y":4,"x":3,"z":0},[-0.0,1e-400]])");
  ASSERT_TRUE(pts) << pts.error();
  ASSERT_EQ(pts->size(), 3u);
  EXPECT_EQ((*pts)[1].x, 3.0);
  EXPECT_EQ((*pts)[1].y, 4.0);
  EXPECT_TRUE(std::signbit((*pts)[2].x));
  EXPECT_EQ((*pts)[2].y, 0.0);
  EXPECT_EQ(points_error("[[1]]"), "invalid length 1, expected struct ExportDrawPoint with 2 elements at line 1 column 4");
  // A third element is rejected as trailing characters at the 3, not as a wrong length.
  EXPECT_EQ(points_error("[[1,2,3]]"), "trailing characters at line 1 column 7");
  EXPECT_EQ(points_error(R"([{"x":1,"x":2}])"), "duplicate field `x` at line 1 column 11");
  EXPECT_EQ(points_error(R"([{"x":true,"y":2}])"), "invalid type: boolean `true`, expected f64 at line 1 column 10");
}

TEST(Readers, TextListsAndImportedTags) {
  // Escapes are decoded to UTF-8, and the surrogate pair joins into one four-byte character.
  // Whitespace around the list is allowed.
  auto tags = read_text_list(" [\"a\", \"b\\u00e9\\ud83d\\ude00\"] ");
  ASSERT_TRUE(tags);
  EXPECT_EQ(*tags, (std::vector<std::string>{"a", "b\xc3\xa9\xf0\x9f\x98\x80"}));
  // Only a list of strings is accepted: a number element fails, and so does a bare string.
  EXPECT_FALSE(read_text_list("[1]"));
  EXPECT_FALSE(read_text_list("\"a\""));

  using J = nlohmann::json;
  // Tags may come as a string holding a JSON list, which is parsed, or as a list itself.
  EXPECT_EQ(materialize_note_tags(J("[\"x\",\"y\"]")), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(materialize_note_tags(J::array({"x"})), (std::vector<std::string>{"x"}));
  // Absent tags, a value that is neither string nor list, and a string that does not parse as a
  // list all yield no tags rather than an error.
  EXPECT_TRUE(materialize_note_tags(std::nullopt).empty());
  EXPECT_TRUE(materialize_note_tags(J(5)).empty());
  EXPECT_TRUE(materialize_note_tags(J("not a list")).empty());
}

TEST(Inputs, EmbeddingNumbersBecomeFloats) {
  // The array form is positional: id, source_id, chunk_index, page, content, embedding. Each
  // embedding number is narrowed to a 32-bit float, so 0.1 becomes the float nearest to it.
  auto c = chunk_input_from_json(nlohmann::json::parse(R"(["c","p",0,1,"t",[1,0.1,1e300,-1e300,-0.0,16777217]])"));
  ASSERT_TRUE(c) << c.error();
  const auto& e = c->embedding;
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0], 1.0f);
  EXPECT_EQ(e[1], 0.1f);
  // 1e300 exceeds the float range and becomes infinity with its sign kept, rather than causing a
  // failure.
  EXPECT_TRUE(std::isinf(e[2]) && e[2] > 0);
  EXPECT_TRUE(std::isinf(e[3]) && e[3] < 0);
  EXPECT_TRUE(e[4] == 0.0f && std::signbit(e[4]));
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
  EXPECT_EQ(e[5], 16777216.0f);
  auto page = chunk_input_from_json(nlohmann::json::parse(R"({"id":"c","source_id":"p","chunk_index":0,"page":3.0,"content":"t","embedding":[]})"));
  ASSERT_FALSE(page);
  // A value that is already parsed carries no text position, so these errors have no line and
  // column.
  EXPECT_EQ(page.error(), "invalid type: floating point `3.0`, expected i64");
  auto neg = chunk_input_from_json(nlohmann::json::parse(R"({"id":"c","source_id":"p","chunk_index":0,"page":-1,"content":"t","embedding":null})"));
  ASSERT_FALSE(neg);
  // A page of -1 passes; the only complaint is the null embedding, which must be a list.
  EXPECT_EQ(neg.error(), "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace torvane
