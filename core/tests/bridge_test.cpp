// The command bridge: name matching, argument decoding by kind with its exact texts, and answers.
#include <gtest/gtest.h>

#include <set>

#include "bridge/dispatcher.hpp"
#include "bridge/json_text.hpp"
#include "bridge/wrapper.hpp"
#include "support/test_support.hpp"

using namespace torvane;
using nlohmann::json;

namespace {

// Parses JSON text with the same second argument as every parse call in these tests; a parse
// failure is recorded with the parser's own text, and an empty Payload is returned so the case
// still runs and fails on its own check. error() is only called when parsing failed.
Payload args(const char* text) {
  auto p = parse_payload(text, false);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  return p.ok() ? std::move(*p) : Payload{};
}

// Test bodies: each echoes what it received as JSON text, so decoding can be checked exactly.
std::string last_seen;

// The assignment yields the stored string, so the body both records what it saw and returns it as
// the Text answer.
Result<std::string> echo_text(App&, std::string s) { return last_seen = "text:" + s; }
// A missing key and an explicit null both reach the body as an empty optional, and both record
// "absent".
Result<Unit> echo_opt_text(App&, std::optional<std::string> s) {
  last_seen = s ? "some:" + *s : "absent";
  return Unit{};
}
Result<Unit> echo_int(App&, std::int64_t v) {
  last_seen = "int:" + std::to_string(v);
  return Unit{};
}
// "int:" is shared with echo_int, so the set case for the optional integer compares against the
// same text, for example "int:7".
Result<Unit> echo_opt_int(App&, std::optional<std::int64_t> v) {
  last_seen = v ? "int:" + std::to_string(*v) : "absent";
  return Unit{};
}
// float_text is used so that an integer argument shows as converted: a payload value of 3 records
// "float:3.0".
Result<Unit> echo_float(App&, double v) {
  last_seen = "float:" + json::float_text(v);
  return Unit{};
}
Result<Unit> echo_bool(App&, bool v) {
  last_seen = v ? "bool:true" : "bool:false";
  return Unit{};
}
Result<Unit> echo_opt_bool(App&, std::optional<bool> v) {
  last_seen = v ? (*v ? "bool:true" : "bool:false") : "absent";
  return Unit{};
}
// The list, byte and chunk bodies record only the element count, because these cases check
// decoding, not element contents.
Result<Unit> echo_list(App&, std::vector<std::string> v) {
  last_seen = "list:" + std::to_string(v.size());
  return Unit{};
}
Result<Unit> echo_opt_list(App&, std::optional<std::vector<std::string>> v) {
  last_seen = v ? "list:" + std::to_string(v->size()) : "absent";
  return Unit{};
}
Result<Unit> echo_bytes(App&, std::vector<std::uint8_t> v) {
  last_seen = "bytes:" + std::to_string(v.size());
  return Unit{};
}
Result<Unit> echo_chunks(App&, std::vector<ChunkInput> v) {
  last_seen = "chunks:" + std::to_string(v.size());
  return Unit{};
}
// ":top" is added only when the list has items and the first one has no parent_id; an empty list
// records just "outline:0".
Result<Unit> echo_outline(App&, std::vector<OutlineItemInput> v) {
  last_seen = "outline:" + std::to_string(v.size()) + (v.empty() || v[0].parent_id ? "" : ":top");
  return Unit{};
}
// Joins both values with nothing between them, so id "a" and page 1 record "a1".
Result<Unit> two_args(App&, std::string a, std::int64_t b) {
  last_seen = a + std::to_string(b);
  return Unit{};
}
// Takes only the App, so its wrapper reads no key at all, and even an empty payload is accepted.
Result<Unit> handle_only(App&) {
  last_seen = "handle";
  return Unit{};
}
// Fails without touching last_seen, so the test can show that a body's error text reaches the
// reply exactly as returned.
Result<Unit> failing(App&, std::string) { return Error{"UNIQUE constraint failed: pdfs.filepath"}; }

using bridge::Wrapper;
// Short alias so each table row can list its argument kinds and keys inline.
template <Kind K, FixedString Key>
using A = ArgDef<K, Key>;

struct Case {
  const char* label;
  // The same shape as Wrapper::run: command name, app and decoded payload in, Reply out.
  Reply (*run)(std::string_view, App&, const Payload&);
  const char* payload;
  // The Reply::ok value the case must produce.
  bool ok;
  const char* expect;  // what the body saw, or the rejection text
};

// Expands to the address of a Wrapper's run for one answer kind, body and argument list. Every
// row's first ArgDef is the Handle "app", which binds the App rather than reading a payload key.
#define W(ans, body, ...) &Wrapper<Answer::ans, &body, __VA_ARGS__>::run
// Rejection texts all have the form "invalid args `key` for command `cmd`: detail". Numbers keep
// their JSON kind. 1e2 is a floating point value shown as `100.0`. 2^63 is still an integer, so it
// fails as an "invalid value". A number above the u64 range is read as floating point
// 1.8446744073709552e+19 and fails as an "invalid type". Chunks can be given as an object, where a
// missing field is named, or as a six-element array, where any other length is refused.
const Case kCases[] = {
    // text
    {"text", W(Text, echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">), R"({"filepath":"/a b.pdf"})", true, "text:/a b.pdf"},
    {"text missing", W(Text, echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">), "{}", false,
     "invalid args `filepath` for command `cmd`: command cmd missing required key filepath"},
    {"text null", W(Text, echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">), R"({"filepath":null})", false,
     "invalid args `filepath` for command `cmd`: invalid type: null, expected a string"},
    {"text number", W(Text, echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">), R"({"filepath":5})", false,
     "invalid args `filepath` for command `cmd`: invalid type: integer `5`, expected a string"},
    {"keys are case-sensitive", W(Text, echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">), R"({"filePath":"x"})", false,
     "invalid args `filepath` for command `cmd`: command cmd missing required key filepath"},
    {"not an object has no keys", W(Text, echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">), R"(["x"])", false,
     "invalid args `filepath` for command `cmd`: command cmd missing required key filepath"},
    // optional text
    {"opt text missing", W(Null, echo_opt_text, A<Kind::Handle, "app">, A<Kind::OptText, "folderId">), R"({"pdfId":"p"})", true, "absent"},
    {"opt text null", W(Null, echo_opt_text, A<Kind::Handle, "app">, A<Kind::OptText, "folderId">), R"({"folderId":null})", true, "absent"},
    {"opt text set", W(Null, echo_opt_text, A<Kind::Handle, "app">, A<Kind::OptText, "folderId">), R"({"folderId":"f"})", true, "some:f"},
    {"opt text wrong type", W(Null, echo_opt_text, A<Kind::Handle, "app">, A<Kind::OptText, "folderId">), R"({"folderId":true})", false,
     "invalid args `folderId` for command `cmd`: invalid type: boolean `true`, expected a string"},
    // integer
    {"int", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":3})", true, "int:3"},
    {"int negative", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":-9223372036854775808})", true, "int:-9223372036854775808"},
    {"int fraction", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":2.5})", false,
     "invalid args `page` for command `cmd`: invalid type: floating point `2.5`, expected i64"},
    {"int written 2.0", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":2.0})", false,
     "invalid args `page` for command `cmd`: invalid type: floating point `2.0`, expected i64"},
    {"int exponent", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":1e2})", false,
     "invalid args `page` for command `cmd`: invalid type: floating point `100.0`, expected i64"},
    {"int 2^63", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":9223372036854775808})", false,
     "invalid args `page` for command `cmd`: invalid value: integer `9223372036854775808`, expected i64"},
    {"int beyond u64", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":18446744073709551616})", false,
     "invalid args `page` for command `cmd`: invalid type: floating point `1.8446744073709552e+19`, expected i64"},
    {"int string", W(Null, echo_int, A<Kind::Handle, "app">, A<Kind::Int, "page">), R"({"page":"3"})", false,
     "invalid args `page` for command `cmd`: invalid type: string \"3\", expected i64"},
    {"opt int null", W(Null, echo_opt_int, A<Kind::Handle, "app">, A<Kind::OptInt, "sourcePage">), R"({"sourcePage":null})", true, "absent"},
    {"opt int set", W(Null, echo_opt_int, A<Kind::Handle, "app">, A<Kind::OptInt, "sourcePage">), R"({"sourcePage":7})", true, "int:7"},
    // float
    {"float from integer", W(Null, echo_float, A<Kind::Handle, "app">, A<Kind::Float, "x">), R"({"x":3})", true, "float:3.0"},
    {"float", W(Null, echo_float, A<Kind::Handle, "app">, A<Kind::Float, "x">), R"({"x":-0.25})", true, "float:-0.25"},
    {"float string", W(Null, echo_float, A<Kind::Handle, "app">, A<Kind::Float, "x">), R"({"x":"1"})", false,
     "invalid args `x` for command `cmd`: invalid type: string \"1\", expected f64"},
    // boolean
    {"bool", W(Null, echo_bool, A<Kind::Handle, "app">, A<Kind::Bool, "pinned">), R"({"pinned":true})", true, "bool:true"},
    {"bool as 1", W(Null, echo_bool, A<Kind::Handle, "app">, A<Kind::Bool, "pinned">), R"({"pinned":1})", false,
     "invalid args `pinned` for command `cmd`: invalid type: integer `1`, expected a boolean"},
    {"opt bool missing", W(Null, echo_opt_bool, A<Kind::Handle, "app">, A<Kind::OptBool, "includeDeleted">), "{}", true, "absent"},
    // lists
    {"text list", W(Null, echo_list, A<Kind::Handle, "app">, A<Kind::TextList, "orderedIds">), R"({"orderedIds":["a","b"]})", true, "list:2"},
    {"text list bad element", W(Null, echo_list, A<Kind::Handle, "app">, A<Kind::TextList, "orderedIds">), R"({"orderedIds":["a",1]})", false,
     "invalid args `orderedIds` for command `cmd`: invalid type: integer `1`, expected a string"},
    {"text list not array", W(Null, echo_list, A<Kind::Handle, "app">, A<Kind::TextList, "orderedIds">), R"({"orderedIds":{}})", false,
     "invalid args `orderedIds` for command `cmd`: invalid type: map, expected a sequence"},
    {"text list null", W(Null, echo_list, A<Kind::Handle, "app">, A<Kind::TextList, "orderedIds">), R"({"orderedIds":null})", false,
     "invalid args `orderedIds` for command `cmd`: invalid type: null, expected a sequence"},
    {"opt text list null", W(Null, echo_opt_list, A<Kind::Handle, "app">, A<Kind::OptTextList, "tags">), R"({"tags":null})", true, "absent"},
    {"byte list", W(Null, echo_bytes, A<Kind::Handle, "app">, A<Kind::ByteList, "bytes">), R"({"bytes":[0,255,37]})", true, "bytes:3"},
    {"byte list 256", W(Null, echo_bytes, A<Kind::Handle, "app">, A<Kind::ByteList, "bytes">), R"({"bytes":[256]})", false,
     "invalid args `bytes` for command `cmd`: invalid value: integer `256`, expected u8"},
    {"byte list negative", W(Null, echo_bytes, A<Kind::Handle, "app">, A<Kind::ByteList, "bytes">), R"({"bytes":[-1]})", false,
     "invalid args `bytes` for command `cmd`: invalid value: integer `-1`, expected u8"},
    {"chunks", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">),
     R"({"chunks":[{"id":"c","source_id":"p","chunk_index":0,"page":1,"content":"t","embedding":[0.5],"score":1},["c","p",1,1,"t",[]]]})", true, "chunks:2"},
    {"chunks null element", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">), R"({"chunks":[null]})", false,
     "invalid args `chunks` for command `cmd`: invalid type: null, expected struct ChunkInput"},
    {"chunks missing field", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">),
     R"({"chunks":[{"source_id":"p","chunk_index":0,"content":"t","embedding":[]}]})", false,
     "invalid args `chunks` for command `cmd`: missing field `id`"},
    {"chunks key order decides", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">),
     R"({"chunks":[{"id":5,"chunk_index":"1"}]})", false,
     "invalid args `chunks` for command `cmd`: invalid type: string \"1\", expected i64"},
    {"chunks short array", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">), R"({"chunks":[["c","p",1,1,"t"]]})", false,
     "invalid args `chunks` for command `cmd`: invalid length 5, expected struct ChunkInput with 6 elements"},
    {"chunks long array", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">), R"({"chunks":[["c","p",1,1,"t",[],0]]})", false,
     "invalid args `chunks` for command `cmd`: invalid length 7, expected fewer elements in array"},
    {"chunks embedding element", W(Null, echo_chunks, A<Kind::Handle, "app">, A<Kind::Chunks, "chunks">), R"({"chunks":[["c","p",1,1,"t",[1,"x"]]]})", false,
     "invalid args `chunks` for command `cmd`: invalid type: string \"x\", expected f32"},
    {"outline top level", W(Null, echo_outline, A<Kind::Handle, "app">, A<Kind::OutlineItems, "items">),
     R"({"items":[{"id":"o","pdf_id":"p","title":"T","page":1,"order_index":0,"source":"pdf"}]})", true, "outline:1:top"},
    {"outline parent wrong type", W(Null, echo_outline, A<Kind::Handle, "app">, A<Kind::OutlineItems, "items">),
     R"({"items":[{"id":"o","pdf_id":"p","parent_id":7,"title":"T","page":1,"order_index":0,"source":"pdf"}]})", false,
     "invalid args `items` for command `cmd`: invalid type: integer `7`, expected a string"},
    {"outline missing title and source", W(Null, echo_outline, A<Kind::Handle, "app">, A<Kind::OutlineItems, "items">),
     R"({"items":[{"id":"o","pdf_id":"p","page":1,"order_index":0}]})", false,
     "invalid args `items` for command `cmd`: missing field `title`"},
    // order and handles
    {"first failure wins", W(Null, two_args, A<Kind::Handle, "app">, A<Kind::Text, "id">, A<Kind::Int, "page">), R"({"page":"x"})", false,
     "invalid args `id` for command `cmd`: command cmd missing required key id"},
    {"extra keys ignored", W(Null, two_args, A<Kind::Handle, "app">, A<Kind::Text, "id">, A<Kind::Int, "page">), R"({"id":"a","page":1,"zzz":[1]})", true, "a1"},
    {"handle only reads nothing", W(Null, handle_only, A<Kind::Handle, "app">), "", true, "handle"},
    {"body error passes unchanged", W(Null, failing, A<Kind::Handle, "app">, A<Kind::Text, "id">), R"({"id":"a"})", false,
     "UNIQUE constraint failed: pdfs.filepath"},
};
#undef W

// Runs every table row against one TestApp under the command name "cmd". For a rejected row it
// also checks that the body never ran.
TEST(Bridge, DecodesEveryArgumentKindWithExactTexts) {
  test::TestApp app;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Cleared first so an empty value afterwards proves the wrapper refused before calling the
    // body.
    last_seen.clear();
    // "cmd" is the command name that every expected rejection text quotes.
    Reply r = c.run("cmd", app, args(c.payload));
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(last_seen, c.expect);
    } else {
      EXPECT_EQ(r.body, c.expect);
      // This row fails inside the body rather than during decoding, so it is exempt from the
      // did-not-run check.
      if (std::string_view(c.label) != "body error passes unchanged") {
        EXPECT_EQ(last_seen, "") << "body ran";
      }
    }
  }
}

// A payload built as a bytes payload cannot supply a keyed argument. A wrapper whose only argument
// is the handle still succeeds, because it asks for no key.
TEST(Bridge, BytesPayloadRefusesKeyedArguments) {
  test::TestApp app;
  Payload bytes{true, nullptr, "\x01\x02"};
  // The command name passed to run, "add_pdf", is what appears twice in the rejection text.
  auto r = Wrapper<Answer::Text, &echo_text, A<Kind::Handle, "app">, A<Kind::Text, "filepath">>::run("add_pdf", app, bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `filepath` for command `add_pdf`: command add_pdf expected a value for key filepath but the IPC "
            "call used a bytes payload");
  auto h = Wrapper<Answer::Null, &handle_only, A<Kind::Handle, "app">>::run("get_pdfs", app, bytes);
  EXPECT_TRUE(h.ok);
}

// Each answer kind has its own encoding. JsonText is quoted as a JSON string rather than embedded,
// so [{"a":1}] comes back as "[{\"a\":1}]". Unit becomes null, and a path list becomes a JSON
// array with escaping.
TEST(Bridge, EncodesEachAnswerKind) {
  using bridge::encode;
  EXPECT_EQ(encode<Answer::JsonText>(std::string(R"([{"a":1}])")).body, R"("[{\"a\":1}]")");
  EXPECT_EQ(encode<Answer::Text>(std::string("")).body, R"("")");
  EXPECT_EQ(encode<Answer::Null>(Unit{}).body, "null");
  EXPECT_EQ(encode<Answer::Bool>(false).body, "false");
  EXPECT_EQ(encode<Answer::Paths>(std::vector<std::string>{}).body, "[]");
  EXPECT_EQ(encode<Answer::Paths>(std::vector<std::string>{"/a", "/b\"c"}).body, R"(["/a","/b\"c"])");
  // Bytes answers are raw rather than JSON and are marked with ReplyKind::Bytes.
  auto bytes = encode<Answer::Bytes>(std::vector<std::uint8_t>{0, 1, 255});
  EXPECT_EQ(bytes.kind, ReplyKind::Bytes);
  // The explicit length 3 is needed because the expected text starts with a zero byte.
  EXPECT_EQ(bytes.body, std::string("\x00\x01\xff", 3));
}

// Lookup is exact and case-sensitive. A prefix, an added trailing blank, a changed letter case and
// the empty name all miss. The 36-character name is one longer than the table test allows, and the
// 22-character one lies inside the allowed range. "materialize_pending_pdf_annotations" has
// exactly 35 characters.
TEST(Dispatcher, MatchesExactNamesOnly) {
  test::TestApp app;
  struct NameCase {
    std::string name;
    bool found;
  };
  const NameCase names[] = {
      {"get_pdf", false}, {"Get_pdfs", false}, {"get_pdfs ", false}, {"get_pdfs", true},
      {"add_pd", false}, {std::string(36, 'a'), false}, {std::string(22, 'a'), false},
      {"materialize_pending_pdf_annotations", true}, {"", false},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    Reply out;
    // Preset so a miss can be shown to leave the caller's reply untouched.
    out.body = "untouched";
    // command_dispatcher reports whether the name matched; dispatch turns a miss into a reply of
    // its own.
    EXPECT_EQ(command_dispatcher(app, n.name, args("{}"), out), n.found);
    if (!n.found) {
      EXPECT_EQ(out.body, "untouched");
      // For the empty name this expects "Command  not found", with two blanks.
      EXPECT_EQ(dispatch(app, n.name, args("{}")).body, "Command " + n.name + " not found");
    }
  }
}

// Walks the whole command table. Names must be unique and 7 to 35 characters long. Any command
// with a required argument must refuse an empty object and name that argument's key.
TEST(Dispatcher, EveryTableCommandIsReachableAndDecodesFirstKey) {
  test::TestApp app;
  const auto& table = command_table();
  // The count is pinned, so adding or removing a command fails here until the test is updated.
  ASSERT_EQ(table.size(), 80u);
  std::set<std::string_view> seen;
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.name));
    // insert reports false on a repeat, which marks a name declared twice.
    EXPECT_TRUE(seen.insert(c.name).second) << "declared twice";
    EXPECT_GE(c.name.size(), 7u);
    EXPECT_LE(c.name.size(), 35u);
    // The kinds listed are the ones a missing key rejects. Optional kinds and Handle are passed
    // over, so the first remaining argument is the one the rejection must name.
    const ArgInfo* first_required = nullptr;
    for (const auto& a : c.args) {
      if (a.kind == Kind::Text || a.kind == Kind::Int || a.kind == Kind::Float || a.kind == Kind::Bool ||
          a.kind == Kind::TextList || a.kind == Kind::OutlineItems || a.kind == Kind::Chunks || a.kind == Kind::ByteList) {
        first_required = &a;
        break;
      }
    }
    if (first_required == nullptr) continue;  // nothing to refuse without running the body
    // An empty object lacks every key. Decoding stops at the first failure, so the reply names
    // first_required and nothing later.
    Reply r = dispatch(app, c.name, args("{}"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "invalid args `" + std::string(first_required->key) + "` for command `" + std::string(c.name) +
                          "`: command " + std::string(c.name) + " missing required key " + std::string(first_required->key));
  }
}

// Nesting is limited to 128 levels: 128 opening brackets parse and 129 are refused with a fixed
// text. The empty string is accepted as a payload.
TEST(Payload, RefusesMalformedAndTooDeepArguments) {
  EXPECT_TRUE(parse_payload("", false).ok());
  EXPECT_TRUE(parse_payload(std::string(128, '[') + std::string(128, ']'), false).ok());
  auto deep = parse_payload(std::string(129, '[') + std::string(129, ']'), false);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "the command's arguments are nested deeper than 128 levels");
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_payload("{\"a\":\"" + std::string(500, '[') + "\"}", false).ok());
  auto bad = parse_payload("{\"a\":", false);
  ASSERT_FALSE(bad.ok());
  // Only "parse error" is required in the text, so the test does not depend on the parser's exact
  // wording after it.
  EXPECT_NE(bad.error().find("parse error"), std::string::npos);
}

// float_text gives the shortest text that round-trips, with ".0" on integral values. Plain
// notation holds from 1e-5 up to 1e15, and 1e16 and 1.5e-6 switch to exponents. Infinity and NaN
// become null, and -0.0 keeps its sign.
TEST(JsonText, FloatsAndQuoting) {
  struct F {
    double v;
    const char* text;
  };
  const F floats[] = {
      {0.0, "0.0"}, {-0.0, "-0.0"}, {1.0, "1.0"}, {100000.0, "100000.0"}, {1e15, "1000000000000000.0"},
      {1e16, "1e+16"}, {0.00001, "0.00001"}, {0.0000015, "1.5e-6"}, {0.000001, "1e-6"}, {2.5e20, "2.5e+20"},
      {123.45, "123.45"}, {0.25, "0.25"}, {-3.5, "-3.5"}, {1e20, "1e+20"}, {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"},
  };
  for (const auto& f : floats) EXPECT_EQ(json::float_text(f.v), f.text) << f.text;
  EXPECT_EQ(json::quoted("a\"b\\c/\x7f\x1b\b\t\n\f\r é"), "\"a\\\"b\\\\c/\x7f\\u001b\\b\\t\\n\\f\\r é\"");
}

}  // namespace
