/*
 * Checks the model catalogue: the built-in list, the lookup by id, the download size, the parser
 * for a catalogue file and the fallback when a named file can't be used. The list is built once
 * and then shared, so the tests of the built-in entry need a process where no catalogue file was
 * named before the first call. The parser tests hand their text straight to the parser with a
 * vector of their own, apart from that shared list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ai/local/local_ai.h"
#include "support/test_support.h"

namespace {

TEST(ModelCatalogue, TwoThreadsSeeOneList) {
  // The first use of the catalogue in this process, from two threads at once.
  const std::vector<ModelEntry>* seen[2] = {nullptr, nullptr};
  // Each thread writes a slot of its own, and the slots are read only after both joins, so the
  // test itself needs no lock.
  std::thread a([&] { seen[0] = &localai_model_catalogue(); });
  std::thread b([&] { seen[1] = &localai_model_catalogue(); });
  a.join();
  b.join();
  // Equal addresses mean that both callers got the same object, not two equal lists.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->size(), 1u);
}

TEST(ModelCatalogue, TheOneEntry) {
  ASSERT_EQ(localai_model_catalogue().size(), 1u);
  const std::optional<ModelEntry> e = localai_find_model("gemma-4-e4b");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Gemma 4 4B");
  EXPECT_EQ(e->licence, "Apache 2.0 (Google): free to use, also in a business.");
  EXPECT_EQ(e->model.file, "gemma-4-E4B-it-Q4_0.gguf");
  EXPECT_EQ(e->model.size, 4590807392u);
  EXPECT_EQ(e->projector.file, "mmproj-gemma-4-E4B-it-Q8_0.gguf");  // "Reads pictures"
  EXPECT_EQ(e->projector.size, 559874848u);
  EXPECT_EQ(e->context_length, 6144);
  // The sum is 5150682240, more than 32 bits hold, so the sizes need a 64-bit type all the way.
  EXPECT_EQ(localai_model_download_size(*e), 4590807392u + 559874848u);
  EXPECT_TRUE(localai_supported());

  // The lookup is exact: another case, a trailing space or a mere prefix of the id finds nothing.
  for (const char* id : {"GEMMA-4-E4B", "", "gemma-4-e4b ", "gemma"}) EXPECT_FALSE(localai_find_model(id)) << id;

  // Only the file name is cleared and projector.size stays 559874848, so it is the name that
  // decides whether a projector counts.
  ModelEntry no_projector = *e;
  no_projector.projector.file.clear();
  EXPECT_EQ(localai_model_download_size(no_projector), 4590807392u);
}

TEST(ModelCatalogue, ParsesACatalogueFile) {
  std::vector<ModelEntry> out;
  ASSERT_TRUE(localai_catalogue_parse(R"([
    {"id": "m1", "name": "One", "description": "d", "licence": "l",
     "model_file": "one.gguf", "model_url": "http://127.0.0.1:1/one", "model_sha256": "ab", "model_size": 6000000000,
     "projector_file": "p.gguf", "projector_url": "http://127.0.0.1:1/p", "projector_sha256": "cd",
     "projector_size": 7, "context_length": 4096},
    {"id": "m2", "model_file": "two.gguf"}])",
                                      out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "m1");
  EXPECT_EQ(out[0].name, "One");
  EXPECT_EQ(out[0].description, "d");
  EXPECT_EQ(out[0].licence, "l");
  EXPECT_EQ(out[0].model.url, "http://127.0.0.1:1/one");
  EXPECT_EQ(out[0].model.sha256, "ab");
  EXPECT_EQ(out[0].model.size, 6000000000u);
  EXPECT_EQ(out[0].projector.file, "p.gguf");
  EXPECT_EQ(out[0].projector.url, "http://127.0.0.1:1/p");
  EXPECT_EQ(out[0].projector.sha256, "cd");
  EXPECT_EQ(out[0].projector.size, 7u);
  EXPECT_EQ(out[0].context_length, 4096);
  // The second entry gives just an id and a model file, and what it leaves out stays empty or 0.
  EXPECT_TRUE(out[1].projector.file.empty());
  EXPECT_EQ(out[1].model.size, 0u);
}

TEST(ModelCatalogue, RefusesABadCatalogueFile) {
  const char* bad[] = {
      "",
      "not json",
      "{}",
      "[]",
      "[1]",
      R"([{"model_file": "a.gguf"}])",
      R"([{"id": "x"}])",
      R"([{"id": 5, "model_file": "a.gguf"}])",
      R"([{"id": "x", "model_file": "../a.gguf"}])",
      R"([{"id": "x", "model_file": "a.gguf", "projector_file": "sub/p.gguf"}])",
      R"([{"id": "x", "model_file": ".."}])",
      R"([{"id": "x", "model_file": "a.gguf", "model_size": -1}])",
      R"([{"id": "x", "model_file": "a.gguf", "model_size": 1.5}])",
      R"([{"id": "x", "model_file": "a.gguf", "context_length": "big"}])",
      R"([{"id": "x", "model_file": "a.gguf"}, "y"])",
  };
  for (const char* text : bad) {
    // The vector starts with a marked entry, so a parser that cleared it or added to it before
    // failing is caught. The last text matters most here: its first entry is good and its second
    // is not.
    std::vector<ModelEntry> out(1);
    out[0].id = "kept";
    EXPECT_FALSE(localai_catalogue_parse(text, out)) << text;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, "kept");
  }
}

// A catalogue file named by the environment that can't be used leaves the
// built-in list, with one line on stderr. Each case runs in a fresh process,
// since the list is built once.
TEST(ModelCatalogue, UnusableFileGivesTheBuiltInOne) {
  // This style starts the test binary again for the child, which therefore has no list built by an
  // earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  write_file_raw(dir.file("broken.json"), "[{\"id\": ");
  for (const std::string& path : {dir.file("missing.json"), dir.file("broken.json"), dir.path()}) {
    EXPECT_EXIT(
        {
          setenv("VIZIVUDADER_MODEL_CATALOGUE", path.c_str(), 1);
          const bool builtin = localai_model_catalogue().size() == 1 && localai_find_model("gemma-4-e4b");
          std::exit(builtin ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "can't be used")
        << path;
  }
}

}  // namespace
