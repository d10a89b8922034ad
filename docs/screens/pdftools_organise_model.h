// The organise view's model: edits of its page list, the texts it shows, the
// thumbnails' geometry and the save jobs. The list and text functions are
// pure (any thread); opening and adding a PDF run on the main thread; the
// jobs run on the tools' job thread with their own copies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/edit.h"

struct App;
struct DocsScreenState;
struct OrganisePage;

// At most this many files come out of one split.
inline constexpr int32_t kOrganiseMaxFiles = 500;

int32_t organise_picked_count(const std::vector<OrganisePage>& pages);
// A quarter turn (clockwise when right) of the picked pages, or of every page
// when none is picked.
void organise_turn(std::vector<OrganisePage>& pages, bool right);
const char* organise_turn_tooltip(bool right, int32_t picked);
// One pass that moves every picked block one place; a block already at its
// end stays.
void organise_move_earlier(std::vector<OrganisePage>& pages);
void organise_move_later(std::vector<OrganisePage>& pages);
void organise_take_out(std::vector<OrganisePage>& pages);
// "Pick none" when every page is picked (an empty list too), else "Pick all";
// the press picks every page or none accordingly.
const char* organise_pick_label(const std::vector<OrganisePage>& pages);
void organise_pick_all_or_none(std::vector<OrganisePage>& pages);
// The page dragged from `from` takes the place of the one at `to`; false
// (nothing moved) when they are the same or either is outside the list.
bool organise_drag_move(std::vector<OrganisePage>& pages, int32_t from, int32_t to);
// The "Split into files of" count: 1..9999.
int32_t organise_clamp_every(int32_t value);
// The typed path trimmed, without a double quote at both ends.
std::string organise_typed_path(std::string_view typed);

// "%d pages from %d file(s)[, %d picked]. Click pages to pick them; drag one to move it."
std::string organise_summary(int32_t pages, int32_t sources, int32_t picked);
// "Added 3 pages from Notes.pdf".
std::string organise_added_text(int32_t count, const std::string& name);
// The list position, and with two sources or more the short source name and
// its page: "4  (Chapter 1... 2)".
std::string organise_cell_label(int32_t index, size_t sources, const std::string& name, int32_t page);
// "pages" for one source, "merged" for more, counted by the sources listed.
const char* organise_save_suffix(size_t sources);

// The pages in list order, all or only the picked ones.
std::vector<PdfPagePick> organise_picks(const std::vector<OrganisePage>& pages, bool only_picked);
// Runs of `every` picks, at most kOrganiseMaxFiles of them; `first_left_out`
// is the position of the first pick in no run, -1 when every pick is in one.
struct OrganiseSplit {
  std::vector<std::vector<PdfPagePick>> runs;
  int32_t first_left_out = -1;
};
OrganiseSplit organise_split(const std::vector<PdfPagePick>& picks, int32_t every);
// "Only the first 500 files were made; the pages from page %d on weren't split."
std::string organise_split_cut_text(int32_t first_left_out);

// Thumbnail grid: cell width, cells per row and cell height.
struct OrganiseGrid {
  float cell_width = 0;
  int32_t columns = 1;
  float cell_height = 0;
};
OrganiseGrid organise_grid(float avail_width, bool narrow, float em, float font_size);
// The picture box of a page of w x h points turned by `turn` in a cell of
// width `cell_width` (the size swapped for odd turns).
struct OrganiseBox {
  float width = 0, height = 0;
};
OrganiseBox organise_picture_box(float cell_width, float page_w, float page_h, int32_t turn);
// The texture corner (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left)
// shown at box corner `corner` for a page turned clockwise by `turn`.
int32_t organise_texture_corner(int32_t corner, int32_t turn);

// The save jobs, over their own copies. `allowed` is false when the owner of
// a source refuses page changes: the job then answers kPdfNotAllowed.
std::function<PdfEditResult()> organise_save_job(PdfEngine& engine, std::vector<PdfSource> sources,
                                                 std::vector<PdfPagePick> picks, bool allowed);
// One PDF per run; past the last file made a failed result tells where the
// split stopped.
std::function<std::vector<PdfEditResult>()> organise_split_job(PdfEngine& engine, std::vector<PdfSource> sources,
                                                               std::vector<PdfPagePick> picks, int32_t every,
                                                               bool allowed);

// Every source's owner allows changing its pages (the /P bits read when it
// was opened).
bool organise_allowed(const std::vector<PdfPageSizes>& sizes);
// Adds the pages of the PDF at the typed path at the end of the list, or
// tells with an error toast why it can't (the lists then stay as they were).
void organise_add_pdf(App& app, DocsScreenState& s);
