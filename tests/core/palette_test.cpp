/*
 * Checks which palette index a subject gets: a valid stored index is kept, and the others receive
 * free indices in creation order. Tests that need records fill a store of their own, then compare
 * single lookups, the bulk map and the stored records, which have to agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store.h"
#include "core/subjects.h"

namespace {

// Subjects created one millisecond apart in the order given; "color" when given.
std::vector<std::string> add_subjects(Store& store, const std::vector<json>& colors) {
  std::vector<std::string> ids;
  for (const json& color : colors) {
    json r = {{"name", "S"}, {"created_at", 1000 + static_cast<int64_t>(ids.size())}};
    if (!color.is_null()) r["color"] = color;
    // `r` carries no id, so it is read from the record that the store hands back.
    ids.push_back(json_get_string(store_put(store, "subjects", r), "id"));
  }
  return ids;
}

TEST(Palette, TableAndOwnIndex) {
  const std::vector<PaletteEntry>& p = subject_palette();
  ASSERT_EQ(p.size(), 12u);
  EXPECT_STREQ(p[0].name, "blue");
  EXPECT_STREQ(p[0].strong, "#1F63C6");
  EXPECT_STREQ(p[11].name, "gold");
  EXPECT_STREQ(p[11].light, "#F2C94C");
  // -1 means no colour of its own. A fraction is cut, so 2.5 counts as 2, but the text "2" is
  // refused.
  const struct {
    json record;
    int index;
  } cases[] = {
      {{{"color", 0}}, 0},  {{{"color", 11}}, 11},  {{{"color", 12}}, -1}, {{{"color", -3}}, -1},
      {{{"color", "2"}}, -1}, {{{"color", 2.5}}, 2}, {json::object(), -1}, {{{"color", nullptr}}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(subject_color_index(c.record), c.index) << c.record.dump();
}

TEST(Palette, AutomaticColoursFollowCreationOrder) {
  Store store;
  // Out-of-range and wrongly typed colours count as automatic.
  const auto ids = add_subjects(store, {json(), 0, json(), 12, "2", -3});
  // The second subject owns 0, so the first gets 1 although it is older; the automatic ones after
  // it go on with 2 to 5.
  EXPECT_EQ(subject_pick_color(store, ids[0]), 1);
  EXPECT_EQ(subject_pick_color(store, ids[1]), 0);
  EXPECT_EQ(subject_pick_color(store, ids[2]), 2);
  EXPECT_EQ(subject_pick_color(store, ids[3]), 3);
  EXPECT_EQ(subject_pick_color(store, ids[4]), 4);
  EXPECT_EQ(subject_pick_color(store, ids[5]), 5);
  EXPECT_EQ(subject_pick_color(store, ""), -1);
  // All at once, as one at a time.
  std::map<std::string, int, std::less<>> all = subject_pick_colors(store);
  ASSERT_EQ(all.size(), ids.size());
  for (const std::string& id : ids) EXPECT_EQ(all[id], subject_pick_color(store, id)) << id;
  store_remove(store, "subjects", ids[2]);
  EXPECT_EQ(subject_pick_color(store, ids[2]), -1);
  all = subject_pick_colors(store);
  // Uses contains(), since operator[] would insert the missing id.
  EXPECT_FALSE(all.contains(ids[2]));
  EXPECT_EQ(all[ids[5]], subject_pick_color(store, ids[5]));
}

TEST(Palette, EqualCreationTimesAreOrderedById) {
  Store store;
  // "b" is stored first, so insertion order alone would give it index 0.
  json b = {{"id", "b"}, {"created_at", 5}};
  json a = {{"id", "a"}, {"created_at", 5}};
  store_put(store, "subjects", b);
  store_put(store, "subjects", a);
  EXPECT_EQ(subject_pick_color(store, "a"), 0);
  EXPECT_EQ(subject_pick_color(store, "b"), 1);
  const std::vector<json*> sorted = subjects_sorted(store);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(json_get_string(*sorted[0], "id"), "a");
}

TEST(Palette, SetClampsAndFillStoresTheShownColours) {
  Store store;
  const auto ids = add_subjects(store, std::vector<json>(14, json()));
  std::vector<int> shown;
  for (const std::string& id : ids) shown.push_back(subject_pick_color(store, id));
  // With all twelve indices given out, the thirteenth subject starts again at 0.
  EXPECT_EQ(shown, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));

  EXPECT_EQ(subjects_fill_colors(store), 14);
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(json_get_int(*store_get(store, "subjects", ids[i]), "color", -7), shown[i]);
  // The first fill stored every colour, so a second one finds nothing to change.
  EXPECT_EQ(subjects_fill_colors(store), 0);

  const int64_t gen = store.generation;
  // Cleared so that the check below sees only the mark left by setting the colour.
  store.dirty.clear();
  subject_set_color(store, ids[0], 40);
  EXPECT_EQ(json_get_int(*store_get(store, "subjects", ids[0]), "color", 0), 11);
  EXPECT_NE(store.generation, gen);
  EXPECT_TRUE(store.dirty.count(store_record_key("subjects", ids[0])));
  // Below the range the value becomes -1, the automatic colour, and not index 0.
  subject_set_color(store, ids[0], -9);
  EXPECT_EQ(json_get_int(*store_get(store, "subjects", ids[0]), "color", 0), -1);
  subject_set_color(store, "missing", 3);
  EXPECT_EQ(store_get(store, "subjects", "missing"), nullptr);
}

}  // namespace
