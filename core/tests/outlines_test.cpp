// Stored outlines: replaced as a whole in one transaction, read back in position order.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

// Tests store and read PDF outlines through commands::store_outline and commands::get_outline, and
// once through the bridge dispatcher. The fixture runs app setup and keeps a direct database
// connection for raw SQL. It also adds two PDFs whose ids every test reuses. Each store call
// replaces the entries of the PDF it names in one transaction. The tests check that entries come
// back sorted by order_index, that other PDFs are untouched, that one failing item rolls back the
// whole call, and that rows which cannot be mapped are dropped on read instead of failing it.
class OutlinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    // The connection sits in an optional so the fixture can exist before db::open runs. It is only
    // used to write rows directly, going around the commands.
    conn.emplace(std::move(*c));
    // add_pdf answers JSON whose id field becomes a or b. The dereference assumes the add
    // succeeded.
    a = json::parse(*commands::add_pdf(app, "/a.pdf"))["id"];
    b = json::parse(*commands::add_pdf(app, "/b.pdf"))["id"];
  }

  // Fields are passed in struct order. source defaults to "embedded", so only a case that needs
  // another source names one.
  static OutlineItemInput item(std::string id, std::string pdf, std::optional<std::string> parent, std::string title,
                               std::int64_t page, std::int64_t order, std::string source = "embedded") {
    return OutlineItemInput{std::move(id), std::move(pdf), std::move(parent), std::move(title), page, order,
                            std::move(source)};
  }
  // A failed read is recorded with EXPECT, so it does not stop the test at this point.
  json outline(const std::string& pdf) {
    auto r = commands::get_outline(app, pdf);
    EXPECT_TRUE(r) << r.error();
    return json::parse(*r);
  }
  // Ids keep the order get_outline returned, which is what the ordering checks compare.
  std::vector<std::string> ids(const std::string& pdf) {
    std::vector<std::string> out;
    for (const auto& e : outline(pdf)) out.push_back(e["id"]);
    return out;
  }

  test::TestApp app;
  std::optional<db::Connection> conn;
  std::string a, b;
};

TEST_F(OutlinesTest, StoredEntriesComeBackInPositionOrderWithOneTime) {
  // A PDF with no entries answers an empty JSON array, not null.
  EXPECT_EQ(*commands::get_outline(app, a), "[]");
  // Items are given with order_index 2, 0, 1. The read returns e1, e2, e3, so sorting follows
  // order_index, not input order or page.
  ASSERT_TRUE(commands::store_outline(app, a,
                                      {item("e3", a, std::nullopt, "Third", 9, 2, "ai-generated"),
                                       item("e1", a, std::nullopt, "First", 1, 0),
                                       item("e2", a, std::string("e1"), "Child", 3, 1)}));
  const json list = outline(a);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(ids(a), (std::vector<std::string>{"e1", "e2", "e3"}));
  // Every entry carries the same created_at with a +00:00 offset, so one stamp is taken per store
  // call.
  const std::string at = list[0]["created_at"];
  EXPECT_TRUE(at.ends_with("+00:00"));
  for (const auto& e : list) EXPECT_EQ(e["created_at"], at);
  const std::string text = *commands::get_outline(app, a);
  // This is the exact serialization of e2, with fixed key order and parent_id as a string. Finding
  // it between "}," and "," proves it is the middle element.
  const std::string e2 = R"({"id":"e2","pdf_id":")" + a +
                         R"(","parent_id":"e1","title":"Child","page":3,"order_index":1,"source":"embedded","created_at":")" +
                         at + R"("})";
  EXPECT_NE(text.find("}," + e2 + ","), std::string::npos) << text;
  EXPECT_TRUE(list[0]["parent_id"].is_null());
  EXPECT_EQ(list[2]["source"], "ai-generated");
}

TEST_F(OutlinesTest, OrderIsByPositionOverTheWholePdf) {
  // order_index is compared across the whole PDF, not within each parent. top0 and child0 both
  // have 0 and top1 has 1, so top1 comes last. The order of the two 0 entries is not fixed, so
  // they are compared as a set.
  ASSERT_TRUE(commands::store_outline(app, a,
                                      {item("top1", a, std::nullopt, "T1", 1, 1), item("top0", a, std::nullopt, "T0", 1, 0),
                                       item("child0", a, std::string("top0"), "C0", 2, 0)}));
  const auto got = ids(a);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], "top1");
  EXPECT_EQ(std::set<std::string>(got.begin(), got.begin() + 2), (std::set<std::string>{"top0", "child0"}));
}

TEST_F(OutlinesTest, StoringReplacesOnlyThisPdfsEntries) {
  ASSERT_TRUE(commands::store_outline(app, a, {item("a1", a, std::nullopt, "A", 1, 0), item("a2", a, std::nullopt, "A2", 2, 1)}));
  ASSERT_TRUE(commands::store_outline(app, b, {item("b1", b, std::nullopt, "B", 1, 0)}));
  // The third call replaces both of a's entries and leaves b's single entry alone.
  ASSERT_TRUE(commands::store_outline(app, a, {item("a3", a, std::nullopt, "New", 5, 0)}));
  EXPECT_EQ(ids(a), (std::vector<std::string>{"a3"}));
  EXPECT_EQ(ids(b), (std::vector<std::string>{"b1"}));

  // An entry carrying another PDF's id is stored under it, and that PDF is not cleared first.
  ASSERT_TRUE(commands::store_outline(app, a, {item("x", b, std::nullopt, "For B", 1, 1)}));
  // a is still cleared because the delete follows the pdf argument, not the items' pdf_id.
  EXPECT_TRUE(ids(a).empty());
  EXPECT_EQ(ids(b), (std::vector<std::string>{"b1", "x"}));

  // An empty list clears.
  ASSERT_TRUE(commands::store_outline(app, b, {}));
  EXPECT_TRUE(ids(b).empty());
}

TEST_F(OutlinesTest, AFailedItemUndoesTheWholeCall) {
  // One entry per PDF lets each failing case show that neither PDF changed. "taken" is there to
  // collide with.
  ASSERT_TRUE(commands::store_outline(app, a, {item("old", a, std::nullopt, "Old", 1, 0)}));
  ASSERT_TRUE(commands::store_outline(app, b, {item("taken", b, std::nullopt, "B", 1, 0)}));
  struct Case {
    const char* what;
    std::vector<OutlineItemInput> items;
    const char* error;
  };
  // Each case starts with a valid item, so its insert must also be undone. The second case
  // collides with b's row, which deleting a's rows does not remove.
  const Case cases[] = {
      {"repeated id in the list",
       {item("n1", a, std::nullopt, "1", 1, 0), item("n2", a, std::nullopt, "2", 2, 1), item("n1", a, std::nullopt, "3", 3, 2)},
       "UNIQUE constraint failed: outline_items.id"},
      {"id of another PDF's entry", {item("n1", a, std::nullopt, "1", 1, 0), item("taken", a, std::nullopt, "2", 2, 1)},
       "UNIQUE constraint failed: outline_items.id"},
      {"unknown PDF", {item("n1", a, std::nullopt, "1", 1, 0), item("n2", "ghost", std::nullopt, "2", 2, 1)},
       "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    auto r = commands::store_outline(app, a, c.items);
    ASSERT_FALSE(r) << c.what;
    // The error text is the SQLite constraint message, passed through unchanged.
    EXPECT_EQ(r.error(), c.error) << c.what;
    // a still holds "old", so the delete of a's rows was rolled back along with the inserts.
    EXPECT_EQ(ids(a), (std::vector<std::string>{"old"})) << c.what;
    EXPECT_EQ(ids(b), (std::vector<std::string>{"taken"})) << c.what;
  }
  // Nothing is left open: the next call writes normally.
  ASSERT_TRUE(commands::store_outline(app, a, {item("n1", a, std::nullopt, "1", 1, 0)}));
  EXPECT_EQ(ids(a), (std::vector<std::string>{"n1"}));
}

TEST_F(OutlinesTest, ThroughTheBridgeItemsDecodeAndAbsentParentIsTopLevel) {
  // w1 omits parent_id and w2 sends null. Both must decode as top-level entries.
  const std::string args = R"({"pdfId":")" + a + R"(","items":[{"id":"w1","pdf_id":")" + a +
                           R"(","title":"W","page":4,"order_index":0,"source":"embedded"},{"id":"w2","pdf_id":")" + a +
                           R"(","parent_id":null,"title":"V","page":5,"order_index":1,"source":"embedded"}]})";
  const Reply r = dispatch(app, "store_outline", *parse_payload(args, false));
  ASSERT_TRUE(r.ok) << r.body;
  const json list = outline(a);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0]["parent_id"].is_null());
  EXPECT_TRUE(list[1]["parent_id"].is_null());

  // A list that does not decode deletes nothing.
  const std::string bad = R"({"pdfId":")" + a + R"(","items":[{"id":"w3","pdf_id":")" + a + R"("}]})";
  EXPECT_FALSE(dispatch(app, "store_outline", *parse_payload(bad, false)).ok);
  EXPECT_EQ(outline(a).size(), 2u);
}

TEST_F(OutlinesTest, RowsThatDoNotMapAreLeftOut) {
  ASSERT_TRUE(commands::store_outline(app, a, {item("good", a, std::nullopt, "G", 1, 0), item("bad", a, std::nullopt, "B", 1, 1)}));
  // Writing text into page makes the row unreadable as an integer. get_outline then skips it
  // instead of failing the whole read.
  ASSERT_TRUE(conn->execute("UPDATE outline_items SET page = 'x' WHERE id = 'bad'"));
  EXPECT_EQ(ids(a), (std::vector<std::string>{"good"}));
}

}  // namespace
}  // namespace torvane
