// Collections: positions at the end of their level, moves that never enter their own subtree,
// and deletion of a whole subtree with its PDFs un-filed.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

class CollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    conn.emplace(std::move(*c));
  }

  json create(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    auto r = commands::create_folder(app, name, std::move(parent));
    EXPECT_TRUE(r) << r.error();
    return r ? json::parse(*r) : json();
  }
  std::string make(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    return create(name, std::move(parent))["id"];
  }
  json folders() {
    auto r = commands::get_folders(app);
    EXPECT_TRUE(r) << r.error();
    return json::parse(*r);
  }
  // name -> (parent name or "", position), from the stored rows.
  std::map<std::string, std::pair<std::string, std::int64_t>> tree() {
    std::map<std::string, std::string> names;
    for (const auto& f : folders()) names[f["id"]] = f["name"];
    std::map<std::string, std::pair<std::string, std::int64_t>> out;
    for (const auto& f : folders()) {
      out[f["name"]] = {f["parent_id"].is_null() ? "" : names[f["parent_id"]], f["order_index"]};
    }
    return out;
  }
  std::string pdf(const std::string& path, const std::optional<std::string>& folder) {
    auto r = commands::add_pdf(app, path);
    EXPECT_TRUE(r);
    const std::string id = json::parse(*r)["id"];
    EXPECT_TRUE(commands::move_pdf_to_folder(app, id, folder));
    return id;
  }
  std::optional<std::string> folder_of(const std::string& pdf_id) {
    auto r = conn->query_text("SELECT folder_id FROM pdfs WHERE id = ?1", pdf_id);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  }

  test::TestApp app;
  std::optional<db::Connection> conn;
};

TEST_F(CollectionsTest, NewFoldersGoToTheEndOfTheirLevel) {
  EXPECT_EQ(*commands::get_folders(app), "[]");
  const json a = create("A");
  const json b = create("B");
  EXPECT_EQ(a["order_index"], 0);
  EXPECT_EQ(b["order_index"], 1);
  EXPECT_EQ(create("inside", a["id"].get<std::string>())["order_index"], 0);

  // Gaps are kept: after positions 0 and 5 comes 6.
  ASSERT_TRUE(conn->execute("UPDATE folders SET order_index = 5 WHERE id = ?1", b["id"].get<std::string>()));
  EXPECT_EQ(create("C")["order_index"], 6);

  // The answer is what is stored.
  for (const auto& f : folders()) {
    if (f["id"] == a["id"]) {
      EXPECT_EQ(f, a);
    }
  }
  EXPECT_EQ(a["is_pinned"], false);
  EXPECT_TRUE(a["parent_id"].is_null());
  // Keys in record order.
  auto text = commands::create_folder(app, "D", std::nullopt);
  ASSERT_TRUE(text);
  const json d = json::parse(*text);
  EXPECT_EQ(*text, R"({"id":")" + d["id"].get<std::string>() + R"(","name":"D","parent_id":null,"order_index":7,"created_at":")" +
                       d["created_at"].get<std::string>() + R"(","is_pinned":false})");
}

TEST_F(CollectionsTest, ListComesTopLevelFirstThenGroupedByParent) {
  const std::string z = make("Z");
  const std::string y = make("Y");
  make("z1", z);
  make("y1", y);
  make("z2", z);
  ASSERT_TRUE(commands::reorder_folders(app, {y, z}));
  std::vector<std::string> order;
  for (const auto& f : folders()) order.push_back(f["name"]);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], "Y");
  EXPECT_EQ(order[1], "Z");
  // Then each parent's children together, by position, parents ordered by their id text.
  const bool y_first = y < z;
  const std::vector<std::string> rest = y_first ? std::vector<std::string>{"y1", "z1", "z2"}
                                                : std::vector<std::string>{"z1", "z2", "y1"};
  EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()), rest);
}

TEST_F(CollectionsTest, RenamePinAndReorderStoreWhatTheyAreGiven) {
  const std::string a = make("A"), b = make("B"), c = make("C");
  ASSERT_TRUE(commands::rename_folder(app, a, ""));
  ASSERT_TRUE(commands::set_folder_pinned(app, b, true));
  EXPECT_EQ(*conn->query_int("SELECT is_pinned FROM folders WHERE id = ?1", b), 1);
  for (const auto& f : folders()) {
    if (f["id"] == a) {
      EXPECT_EQ(f["name"], "");
    }
    EXPECT_EQ(f["is_pinned"], f["id"] == b);
  }
  ASSERT_TRUE(commands::set_folder_pinned(app, b, false));
  EXPECT_EQ(*conn->query_int("SELECT is_pinned FROM folders WHERE id = ?1", b), 0);

  ASSERT_TRUE(commands::reorder_folders(app, {b, a}));
  EXPECT_EQ(tree()["B"].second, 0);
  EXPECT_EQ(tree()[""].second, 1);  // A, renamed to the empty name
  EXPECT_EQ(tree()["C"].second, 2);  // not listed: kept

  // An unknown id still takes its position number.
  ASSERT_TRUE(commands::reorder_folders(app, {"ghost", c}));
  EXPECT_EQ(tree()["C"].second, 1);
  ASSERT_TRUE(commands::reorder_folders(app, {}));
  EXPECT_EQ(tree()["C"].second, 1);
}

TEST_F(CollectionsTest, AFolderNeverMovesIntoItsOwnSubtree) {
  const std::string a = make("A");
  const std::string child = make("child", a);
  const std::string grandchild = make("grandchild", child);
  make("B");
  const auto before = tree();
  for (const std::string& target : {a, child, grandchild}) {
    auto r = commands::move_folder_to_parent(app, a, target);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "cannot move a folder into its own descendant");
  }
  EXPECT_EQ(tree(), before);
  // Through the bridge as well.
  const std::string args = R"({"folderId":")" + a + R"(","parentId":")" + grandchild + R"("})";
  const Reply r = dispatch(app, "move_folder_to_parent", *parse_payload(args, false));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "cannot move a folder into its own descendant");
}

TEST_F(CollectionsTest, MovesPutTheFolderAtTheEndOfItsNewLevel) {
  const std::string a = make("A"), b = make("B"), c = make("C");
  const std::string b1 = make("b1", b);
  make("b2", b);

  ASSERT_TRUE(commands::move_folder_to_parent(app, a, std::nullopt));  // its own level: to the end
  EXPECT_EQ(tree()["A"], (std::pair<std::string, std::int64_t>{"", 3}));

  ASSERT_TRUE(commands::move_folder_to_parent(app, c, b));
  EXPECT_EQ(tree()["C"], (std::pair<std::string, std::int64_t>{"B", 2}));

  ASSERT_TRUE(commands::move_folder_to_parent(app, b1, std::nullopt));
  EXPECT_EQ(tree()["b1"], (std::pair<std::string, std::int64_t>{"", 4}));

  // parentId absent through the bridge is the top level.
  const std::string args = R"({"folderId":")" + c + R"("})";
  ASSERT_TRUE(dispatch(app, "move_folder_to_parent", *parse_payload(args, false)).ok);
  EXPECT_EQ(tree()["C"], (std::pair<std::string, std::int64_t>{"", 5}));
}

TEST_F(CollectionsTest, MoveUnderAFolderWhoseParentIsMissingSucceeds) {
  const std::string a = make("A");
  const std::string orphan = make("orphan", std::string("no-such-folder"));
  ASSERT_TRUE(commands::move_folder_to_parent(app, a, orphan));
  EXPECT_EQ(*conn->query_text("SELECT parent_id FROM folders WHERE id = ?1", a), orphan);
}

TEST_F(CollectionsTest, ACycleInADamagedFileDoesNotHangTheWalks) {
  const std::string a = make("A"), b = make("B", a);
  ASSERT_TRUE(conn->execute("UPDATE folders SET parent_id = ?1 WHERE id = ?2", b, a));  // A <-> B
  const std::string c = make("C");
  EXPECT_TRUE(commands::move_folder_to_parent(app, c, a));
  EXPECT_FALSE(commands::move_folder_to_parent(app, a, b));
  ASSERT_TRUE(commands::delete_folder(app, a));
  EXPECT_EQ(*conn->query_int("SELECT COUNT(*) FROM folders"), 0);
}

TEST_F(CollectionsTest, DeleteRemovesTheSubtreeAndUnfilesItsPdfs) {
  const std::string top = make("top");
  const std::string l1 = make("l1", top), l1b = make("l1b", top);
  const std::string l2 = make("l2", l1);
  const std::string l3 = make("l3", l2);
  const std::string other = make("other");
  const std::string p_top = pdf("/top.pdf", top), p_l3 = pdf("/l3.pdf", l3), p_l1b = pdf("/l1b.pdf", l1b);
  const std::string p_other = pdf("/other.pdf", other), p_loose = pdf("/loose.pdf", std::nullopt);
  ASSERT_TRUE(commands::trash_pdf(app, p_l3));  // trashed PDFs are un-filed too

  ASSERT_TRUE(commands::delete_folder(app, top));

  EXPECT_EQ(tree().size(), 1u);
  EXPECT_EQ(tree().count("other"), 1u);
  for (const std::string& p : {p_top, p_l3, p_l1b, p_loose}) EXPECT_EQ(folder_of(p), std::nullopt) << p;
  EXPECT_EQ(folder_of(p_other), other);
  EXPECT_EQ(*conn->query_int("SELECT COUNT(*) FROM pdfs"), 5);
  EXPECT_EQ(*conn->query_int("SELECT COUNT(*) FROM pdfs WHERE deleted_at IS NOT NULL"), 1);

  // An unknown id changes nothing.
  ASSERT_TRUE(commands::delete_folder(app, "ghost"));
  EXPECT_EQ(tree().size(), 1u);
  EXPECT_EQ(folder_of(p_other), other);
}

TEST_F(CollectionsTest, ParentIdOfAnotherTypeIsRefusedByTheWrapper) {
  const Reply r = dispatch(app, "create_folder", *parse_payload(R"({"name":"A","parentId":5})", false));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(*conn->query_int("SELECT COUNT(*) FROM folders"), 0);
  const Reply ok = dispatch(app, "create_folder", *parse_payload(R"({"name":"A","parentId":null})", false));
  ASSERT_TRUE(ok.ok) << ok.body;
  EXPECT_TRUE(json::parse(json::parse(ok.body).get<std::string>())["parent_id"].is_null());
}

}  // namespace
}  // namespace torvane
