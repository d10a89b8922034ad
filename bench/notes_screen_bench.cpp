// Notes screen, 5,000 notes of 2 KB: list frame under 1 ms, keystroke frame under 8 ms, sorts under 1 ms, autosave under 1 ms.
// Wide, a note open; each order's steady frame and the frame that re-sorts
// after switching to it; the autosave is notes_save after an edit.
// Beside them: an empty frame (the UI library's share), a memchr and a
// Horspool scan over the same 10 MB of bodies (what a search can't beat), a
// plain std::sort of 5,000 pointers, and the store's own stamp of a change.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "core/json_util.h"
#include "core/records.h"
#include "core/text.h"
#include "docs/screens/notes_screen.h"

namespace {

constexpr ImVec2 kSize(1280, 820);
constexpr int kNotes = 5000;
constexpr size_t kBodyBytes = 2000;

// Words of study notes, the common ones first: picked with a skew toward the
// front, as words of a text are.
const char* const kWords[] = {
    "the", "of", "and", "a", "to", "in", "is", "that", "for", "by", "with", "as", "are", "on", "from", "which",
    "be", "this", "it", "at", "or", "an", "its", "into", "not", "when", "each", "than", "more", "can", "two",
    "cell", "membrane", "protein", "enzyme", "energy", "acid", "water", "rate", "model", "system", "function",
    "structure", "process", "example", "pressure", "change", "level", "blood", "heart", "valve", "kidney",
    "nephron", "glucose", "insulin", "neuron", "synapse", "receptor", "hormone", "gene", "mitochondria",
    "ribosome", "nucleus", "chromosome", "mitosis", "meiosis", "osmosis", "diffusion", "gradient", "equilibrium",
    "reaction", "catalyst", "oxidation", "reduction", "bond", "molecule", "atom", "electron", "orbital",
    "entropy", "enthalpy", "velocity", "momentum", "force", "field", "charge", "current", "voltage", "circuit",
    "wave", "frequency", "integral", "derivative", "limit", "matrix", "vector", "theorem", "proof", "lemma",
    "revolution", "treaty", "empire", "parliament", "economy", "market", "supply", "demand", "inflation",
    "contract", "liability", "statute", "tort", "precedent", "syntax", "semantics", "morphology", "phoneme",
    "algorithm", "complexity", "recursion", "pointer", "compiler", "network", "protocol", "latency",
    "photosynthesis", "chlorophyll", "respiration", "glycolysis", "ventricle", "artery", "capillary", "plasma",
    "antibody", "antigen", "pathogen", "vaccine", "inflammation", "tissue", "organ", "skeleton", "cartilage",
    "ligament", "tendon", "cortex", "hypothalamus", "pituitary", "thyroid", "adrenal", "pancreas", "liver"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
const char* const kCourses[] = {"Biology 101", "Organic chemistry", "Physics II", "Calculus", "Modern history",
                                "Microeconomics", "Contract law", "Linguistics"};

std::string note_body(std::mt19937& rng) {
  auto word = [&] {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return kWords[static_cast<int>(u * u * kWordCount) % kWordCount];
  };
  std::string body;
  while (body.size() < kBodyBytes) {
    switch (rng() % 10) {
      case 0: body += "## "; break;
      case 1:
      case 2: body += "- "; break;
      case 3:
        body += word();
        body += " :: ";
        break;
      default: break;
    }
    const int words = 4 + static_cast<int>(rng() % 18);
    for (int i = 0; i < words; ++i) {
      if (i > 0) body += ' ';
      body += word();
    }
    body += rng() % 4 == 0 ? ".\n\n" : ".\n";
  }
  return body;
}

struct Fixture {
  App app;
  NotesState* s = nullptr;
  std::vector<std::string> ids;

  Fixture() {
    bench_ui_context_create(kSize, 16);
    app.read_only = true;
    auto screen = std::make_unique<NotesScreen>("materials", "Notes", true);
    s = &screen->state;
    app.screens.push_back(std::move(screen));
    std::vector<std::string> courses;
    for (const char* name : kCourses) courses.push_back(json_get_string(records_add_subject(app.store, name, 0), "id"));
    std::mt19937 rng(48);
    for (int i = 0; i < kNotes; ++i) {
      const std::string subject = rng() % 5 < 3 ? courses[rng() % courses.size()] : std::string();
      const std::string title = "Lecture " + std::to_string(i % 40 + 1) + " - " + kWords[31 + rng() % (kWordCount - 31)] +
                                " and " + kWords[31 + rng() % (kWordCount - 31)];
      json note = {{"title", title}, {"body", note_body(rng)}, {"subject_id", subject}};
      ids.push_back(json_get_string(store_put(app.store, "notes", note), "id"));
    }
    // Older notes edited again since, in no order: "Recent" is not the
    // order the notes were made in.
    std::vector<std::string> edited = ids;
    std::shuffle(edited.begin(), edited.end(), rng);
    edited.resize(edited.size() / 2);
    for (const std::string& id : edited) store_touch(app.store, "notes", id);
    notes_open_note(app, *s, store_get(app.store, "notes", ids[1234]));
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // What the main loop does for the screen in one frame: its tick, then its draw.
  void frame() {
    notes_screen_tick(app, *s);
    bench_ui_frame(kSize, [&] { notes_screen_draw(app, *s); });
  }
  void list_frame() {
    bench_ui_frame(kSize, [&] { notes_list_pane(app, *s); });
  }
  void reset() {
    s->search.clear();
    s->sort = kNotesRecent;
    s->course_filter = kNotesEveryCourse;
    s->reading = true;
    frame();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::vector<std::string_view> bodies() {
  std::vector<std::string_view> out;
  for (const json* note : store_list(fixture().app.store, "notes")) out.push_back(notes_field(*note, "body"));
  return out;
}

void BM_EmptyFrame(benchmark::State& state) {
  fixture();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// The list pane alone, nothing changed.
void BM_ListPaneFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.reset();
  for (auto _ : state) f.list_frame();
}
BENCHMARK(BM_ListPaneFrame)->Unit(benchmark::kMillisecond);

// The whole screen, nothing changed: with the note in the read view (0) or
// the editor (1).
void BM_ScreenFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.reset();
  f.s->reading = state.range(0) == 0;
  for (auto _ : state) f.frame();
  f.reset();
}
BENCHMARK(BM_ScreenFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A letter typed or taken back before each frame. The word is in no note
// (0: every body read to its end, the worst keystroke) or starts a word of
// many (1: most notes match early).
const char* const kTyped[2][2] = {{"zygomorp", "zygomorph"}, {"membr", "membra"}};

void BM_FrameAfterSearchKeystroke(benchmark::State& state) {
  Fixture& f = fixture();
  f.reset();
  const char* const* typed = kTyped[state.range(0)];
  bool longer = false;
  for (auto _ : state) {
    f.s->search = typed[longer ? 1 : 0];
    longer = !longer;
    f.frame();
  }
  state.counters["rows"] = static_cast<double>(f.s->rows.rows.size());
  f.reset();
}
BENCHMARK(BM_FrameAfterSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every byte of every body looked at once: memchr for a byte no note holds.
void BM_MemchrFloor(benchmark::State& state) {
  const std::vector<std::string_view> all = bodies();
  size_t bytes = 0;
  for (const std::string_view b : all) bytes += b.size();
  for (auto _ : state) {
    size_t found = 0;
    for (const std::string_view b : all) found += std::memchr(b.data(), '\x01', b.size()) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_MemchrFloor)->Unit(benchmark::kMillisecond);

// The search's own scan (Horspool, ASCII case folded) over the bodies in
// place, without the store, the list or the frame.
void BM_HorspoolFloor(benchmark::State& state) {
  const std::vector<std::string_view> all = bodies();
  const char* const word = kTyped[state.range(0)][1];
  for (auto _ : state) {
    size_t found = 0;
    for (const std::string_view b : all) found += text_contains_nocase(b, word);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_HorspoolFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Steady frames in each order: "Recent" (0), "A-Z" (1), "Longest" (2).
void BM_SortFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.reset();
  f.s->sort = static_cast<int>(state.range(0));
  f.frame();
  for (auto _ : state) f.frame();
  f.reset();
}
BENCHMARK(BM_SortFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The frame right after the order was switched to this one: the rows are
// sorted again.
void BM_FrameAfterSortSwitch(benchmark::State& state) {
  Fixture& f = fixture();
  f.reset();
  const int sort = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    f.s->sort = (sort + 1) % 3;
    f.frame();
    f.s->sort = sort;
    state.ResumeTiming();
    f.frame();
  }
  f.reset();
}
BENCHMARK(BM_FrameAfterSortSwitch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A plain std::sort of 5,000 pointers by a key ready beside them: a number
// (0, as "Recent" and "Longest") or a lower-cased title (1, as "A-Z").
void BM_PlainSort(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<int64_t> numbers;
  std::vector<std::string> titles;
  for (const json* note : store_list(f.app.store, "notes")) {
    numbers.push_back(json_get_int64(*note, "updated_at", 0));
    titles.push_back(text_lower(json_get_string(*note, "title")));
  }
  std::vector<const int64_t*> by_number;
  std::vector<const std::string*> by_title;
  for (size_t i = 0; i < numbers.size(); ++i) {
    by_number.push_back(&numbers[i]);
    by_title.push_back(&titles[i]);
  }
  std::mt19937 rng(1);
  std::shuffle(by_number.begin(), by_number.end(), rng);
  std::shuffle(by_title.begin(), by_title.end(), rng);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      std::vector<const int64_t*> v = by_number;
      std::sort(v.begin(), v.end(), [](const int64_t* a, const int64_t* b) { return *a > *b; });
      benchmark::DoNotOptimize(v.data());
    } else {
      std::vector<const std::string*> v = by_title;
      std::sort(v.begin(), v.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
      benchmark::DoNotOptimize(v.data());
    }
  }
}
BENCHMARK(BM_PlainSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A letter typed into the open note's body (or taken back, so the note stays
// 2 KB), then the autosave's notes_save (the merge against the stored note):
// the save's time (0), or the time of the frame after it (1), where the store
// has changed and the list is read again.
void BM_Autosave(benchmark::State& state) {
  Fixture& f = fixture();
  f.reset();
  f.s->reading = false;
  const bool frame_after = state.range(0) == 1;
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (typed)
      f.s->body.pop_back();
    else
      f.s->body += 'x';
    typed = !typed;
    notes_mark_edited(f.app, *f.s);
    if (frame_after) notes_save(f.app, *f.s);
    state.ResumeTiming();
    if (frame_after)
      f.frame();
    else
      notes_save(f.app, *f.s);
  }
  f.reset();
}
BENCHMARK(BM_Autosave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What any save of the note costs the store: the stamp of the change alone.
void BM_StoreTouchFloor(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = f.ids[4321];  // not the open note, of 2 KB too
  for (auto _ : state) store_touch(f.app.store, "notes", id);
}
BENCHMARK(BM_StoreTouchFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
