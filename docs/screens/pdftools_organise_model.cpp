/*
 * Edits the organise view's page list, lays out its thumbnails and builds the jobs that write the
 * result as new PDFs. Every page entry holds an index into the source list, so sources, document
 * ids, names and sizes are parallel lists that must grow and empty together. Opening fills entry 0
 * from the document in the reader, and adding a PDF appends one entry to each list. On saving, the
 * page list becomes picks, which a job passes to the engine whole or cut into runs. The jobs hold
 * copies, so later edits of the lists don't reach them.
 */
#include "docs/screens/pdftools_organise_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/app.h"
#include "core/files.h"
#include "core/text.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"

int32_t organise_picked_count(const std::vector<OrganisePage>& pages) {
  int32_t n = 0;
  for (const OrganisePage& p : pages) n += p.picked ? 1 : 0;
  return n;
}

void organise_turn(std::vector<OrganisePage>& pages, bool right) {
  const bool every = organise_picked_count(pages) == 0;
  // A left turn is three right turns, which keeps turn in 0..3 with no negative remainder: a left
  // turn from 0 gives 3, and a right turn from 3 gives 0.
  for (OrganisePage& p : pages)
    if (every || p.picked) p.turn = (p.turn + (right ? 1 : 3)) % 4;
}

const char* organise_turn_tooltip(bool right, int32_t picked) {
  if (right) return picked > 0 ? "Turn the picked pages right" : "Turn every page right";
  return picked > 0 ? "Turn the picked pages left" : "Turn every page left";
}

void organise_move_earlier(std::vector<OrganisePage>& pages) {
  // Going front to back carries a whole block along: with B and C picked, "a B C" becomes "B a C"
  // and then "B C a". Picked pages never swap with each other, so their order holds.
  for (size_t i = 1; i < pages.size(); ++i)
    if (pages[i].picked && !pages[i - 1].picked) std::swap(pages[i], pages[i - 1]);
}

void organise_move_later(std::vector<OrganisePage>& pages) {
  // The mirror of organise_move_earlier, so it runs back to front. The first i is size - 2, which
  // keeps i + 1 inside the list; starting from 0 for fewer than two pages skips the loop and
  // avoids wrapping below zero.
  for (size_t i = pages.size() < 2 ? 0 : pages.size() - 1; i-- > 0;)
    if (pages[i].picked && !pages[i + 1].picked) std::swap(pages[i], pages[i + 1]);
}

void organise_take_out(std::vector<OrganisePage>& pages) {
  std::erase_if(pages, [](const OrganisePage& p) { return p.picked; });
}

const char* organise_pick_label(const std::vector<OrganisePage>& pages) {
  return organise_picked_count(pages) == static_cast<int32_t>(pages.size()) ? "Pick none" : "Pick all";
}

void organise_pick_all_or_none(std::vector<OrganisePage>& pages) {
  const bool pick = organise_picked_count(pages) != static_cast<int32_t>(pages.size());
  for (OrganisePage& p : pages) p.picked = pick;
}

bool organise_drag_move(std::vector<OrganisePage>& pages, int32_t from, int32_t to) {
  const int32_t n = static_cast<int32_t>(pages.size());
  if (from == to || from < 0 || to < 0 || from >= n || to >= n) return false;
  // Copied out first because the erase destroys the entry. `to` counts positions in the finished
  // list: dragging 0 to 2 in "A B C D" leaves "B C D", and the insert at 2 gives "B C A D". After
  // the erase, the largest `to`, n - 1, is the end of the list, still a valid place to insert.
  const OrganisePage moved = pages[static_cast<size_t>(from)];
  pages.erase(pages.begin() + from);
  pages.insert(pages.begin() + to, moved);
  return true;
}

int32_t organise_clamp_every(int32_t value) { return std::clamp(value, 1, 9999); }

std::string organise_typed_path(std::string_view typed) {
  std::string path = text_trim(typed);
  // The length test keeps a lone quote, which is both front and back, from being taken as a pair.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  return path;
}

std::string organise_summary(int32_t pages, int32_t sources, int32_t picked) {
  char out[256];
  const bool one = sources == 1;
  if (picked > 0)
    std::snprintf(out, sizeof out,
                  one ? "%d pages from %d file, %d picked. Click pages to pick them; drag one to move it."
                      : "%d pages from %d files, %d picked. Click pages to pick them; drag one to move it.",
                  pages, sources, picked);
  else
    std::snprintf(out, sizeof out,
                  one ? "%d pages from %d file. Click pages to pick them; drag one to move it."
                      : "%d pages from %d files. Click pages to pick them; drag one to move it.",
                  pages, sources);
  return out;
}

std::string organise_added_text(int32_t count, const std::string& name) {
  return "Added " + std::to_string(count) + (count == 1 ? " page from " : " pages from ") + name;
}

std::string organise_cell_label(int32_t index, size_t sources, const std::string& name, int32_t page) {
  std::string label = std::to_string(index + 1);
  if (sources < 2) return label;
  label += "  (" + text_one_line(name, 10) + " " + std::to_string(page + 1) + ")";
  return label;
}

const char* organise_save_suffix(size_t sources) { return sources > 1 ? "merged" : "pages"; }

std::vector<PdfPagePick> organise_picks(const std::vector<OrganisePage>& pages, bool only_picked) {
  std::vector<PdfPagePick> picks;
  picks.reserve(pages.size());
  for (const OrganisePage& p : pages)
    if (!only_picked || p.picked) picks.push_back({p.source, p.page, p.turn});
  return picks;
}

OrganiseSplit organise_split(const std::vector<PdfPagePick>& picks, int32_t every) {
  OrganiseSplit split;
  // The clamp makes k at least 1, so each round moves s forward and the loop ends. Seven picks
  // with every = 3 give runs of 3, 3 and 1.
  const size_t k = static_cast<size_t>(organise_clamp_every(every));
  size_t s = 0;
  while (s < picks.size() && split.runs.size() < static_cast<size_t>(kOrganiseMaxFiles)) {
    const size_t end = std::min(s + k, picks.size());
    split.runs.emplace_back(picks.begin() + static_cast<std::ptrdiff_t>(s),
                            picks.begin() + static_cast<std::ptrdiff_t>(end));
    s = end;
  }
  // Only the file limit can leave s short of the end. With 502 picks and every = 1, s stops at
  // 500, which organise_split_cut_text shows as page 501.
  if (s < picks.size()) split.first_left_out = static_cast<int32_t>(s);
  return split;
}

std::string organise_split_cut_text(int32_t first_left_out) {
  char out[160];
  std::snprintf(out, sizeof out, "Only the first 500 files were made; the pages from page %d on weren't split.",
                first_left_out + 1);
  return out;
}

OrganiseGrid organise_grid(float avail_width, bool narrow, float em, float font_size) {
  OrganiseGrid g;
  // The narrow layout aims at three cells with two gaps of 8 between them: a width of 316 gives
  // cells of 100.
  g.cell_width = narrow ? (avail_width - 16) / 3 : 8.5f * em;
  // Very small widths would give a zero or negative cell, and the division below needs a positive
  // divisor.
  if (g.cell_width < 1) g.cell_width = 1;
  // The last cell has no gap after it, so one gap is added to the width before dividing: (316 + 8)
  // / (100 + 8) = 3.
  g.columns = std::max(1, static_cast<int32_t>((avail_width + 8) / (g.cell_width + 8)));
  g.cell_height = 1.35f * g.cell_width + font_size + 4;
  return g;
}

OrganiseBox organise_picture_box(float cell_width, float page_w, float page_h, int32_t turn) {
  if ((turn & 1) != 0) std::swap(page_w, page_h);
  // Without a usable size the box takes a 612 by 792 shape. This comes after the swap, so such a
  // page stays upright whatever its turn.
  if (page_w <= 0 || page_h <= 0) {
    page_w = 612;
    page_h = 792;
  }
  const float max_h = 1.35f * cell_width - 8;
  OrganiseBox box{cell_width - 10, (cell_width - 10) * page_h / page_w};
  // The box is fitted to the width first and shrunk only when too tall. In a cell of 110 the
  // limits are 100 by 140.5: a 600 by 1200 page would be 200 high, so it becomes 70.25 by 140.5.
  if (box.height > max_h) {
    box.height = max_h;
    box.width = page_w * max_h / page_h;
  }
  return box;
}

// C++ gives a negative remainder for a negative left side, hence the added 4. For corner 0 and
// turn 1, -1 becomes 3: the page's bottom-left corner shows at the top left.
int32_t organise_texture_corner(int32_t corner, int32_t turn) { return (((corner - turn) % 4) + 4) % 4; }

namespace {

PdfEditResult refused() {
  PdfEditResult r;
  r.error = kPdfNotAllowed;
  return r;
}

}  // namespace

std::function<PdfEditResult()> organise_save_job(PdfEngine& engine, std::vector<PdfSource> sources,
                                                 std::vector<PdfPagePick> picks, bool allowed) {
  // The engine is captured by reference and must outlive the job; the sources and picks are owned
  // by it. The picks index into the sources, so both must come from the same state of the lists.
  return [&engine, sources = std::move(sources), picks = std::move(picks), allowed] {
    if (!allowed) return refused();
    return pdf_new_from_pages(engine, sources, picks);
  };
}

std::function<std::vector<PdfEditResult>()> organise_split_job(PdfEngine& engine, std::vector<PdfSource> sources,
                                                               std::vector<PdfPagePick> picks, int32_t every,
                                                               bool allowed) {
  return [&engine, sources = std::move(sources), picks = std::move(picks), every, allowed] {
    std::vector<PdfEditResult> results;
    if (!allowed) {
      results.push_back(refused());
      return results;
    }
    const OrganiseSplit split = organise_split(picks, every);
    results.reserve(split.runs.size() + 1);
    // A run that fails doesn't stop the later ones; its result keeps its place, so results stay in
    // run order.
    for (const std::vector<PdfPagePick>& run : split.runs) results.push_back(pdf_new_from_pages(engine, sources, run));
    if (split.first_left_out >= 0) {
      PdfEditResult cut;
      cut.error = organise_split_cut_text(split.first_left_out);
      results.push_back(std::move(cut));
    }
    return results;
  };
}

bool organise_allowed(const std::vector<PdfPageSizes>& sizes) {
  for (const PdfPageSizes& s : sizes)
    if (!pdf_permits(s.permissions, PdfRight::organise)) return false;
  return true;
}

namespace {

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

}  // namespace

void organise_add_pdf(App& app, DocsScreenState& s) {
  const std::string path = organise_typed_path(s.organise_add_path);
  if (path.empty()) return;
  std::string bytes;
  if (!file_read_all(path, bytes)) {
    toast(app, "Couldn't read " + path, true);
    return;
  }
  const std::string name = std::filesystem::path(path).filename().string();
  PdfEngine& engine = pdf_engine();
  PdfSource source{std::move(bytes), "", name};
  std::string error;
  const int32_t count = pdf_file_page_count(engine, source, &error);
  // Nothing has been added to the lists up to here, so each early return leaves them as they were.
  if (count <= 0) {
    toast(app, error.empty() ? "That isn't a PDF with pages." : error, true);
    return;
  }
  // For thumbnails and page sizes only: a failure leaves white pages.
  PdfPageSizes sizes;
  const int32_t id = pdf_open(engine, source.bytes, "", nullptr, nullptr, &sizes);
  if (id == 0) sizes = PdfPageSizes{};
  // Taken before the push, so it is the new source's own position, the one its pages will carry.
  const int32_t index = static_cast<int32_t>(s.organise_sources.size());
  s.organise_sources.push_back(std::move(source));
  s.organise_doc_ids.push_back(id);
  s.organise_names.push_back(name);
  // Trims or pads the sizes to the index, so that the new entry lands beside its source.
  s.organise_sizes.resize(static_cast<size_t>(index));
  s.organise_sizes.push_back(std::move(sizes));
  for (int32_t i = 0; i < count; ++i) s.organise_pages.push_back({index, i, 0, false});
  s.organise_add_path.clear();
  toast(app, organise_added_text(count, name), false);
}

void pdftools_organise_open(App& app, DocsScreenState& s) {
  // Must come before the clears: it needs the old ids to close the added documents. It also leaves
  // the organise view, so a failed read below doesn't return to it with empty lists.
  pdftools_close_documents(s);
  s.organise_sources.clear();
  s.organise_doc_ids.clear();
  s.organise_names.clear();
  s.organise_pages.clear();
  s.organise_sizes.clear();
  std::string bytes;
  if (s.entry.path.empty() || !file_read_all(s.entry.path, bytes) || bytes.empty()) {
    toast(app, "Couldn't read the file.", true);
    return;
  }
  s.organise_sources.push_back({std::move(bytes), s.pdf_password, s.doc.name});
  // Entry 0 borrows the reader's own open document, which is why pdftools_close_documents starts
  // at index 1.
  s.organise_doc_ids.push_back(s.pdf_doc);
  s.organise_names.push_back(s.doc.name);
  s.organise_sizes.push_back(s.pdf_pages);
  const int32_t n = reader_page_count(s);
  for (int32_t i = 0; i < n; ++i) s.organise_pages.push_back({0, i, 0, false});
  // Set only once the lists are filled; 1 is the organise view's value, which
  // pdftools_close_documents sets back to 0.
  s.tool_page = 1;
  s.marks.tool = 0;
}
