/*
 * Checks the hooks that translate, shape, place and measure text by comparing the vertices they
 * append with those of ImGui's own font calls on the expected text. The base fixture opens a
 * context, a frame and a window, and its teardown closes them, so a test that ends the frame
 * itself has to open another before it returns. Language, direction, installed hooks and captured
 * text are global and are reset around each fixture test. Later tests install the hooks and run
 * whole frames of widgets, to compare full draw data, field nesting, cut texts and text search.
 */
#include "ui/rtl_hooks.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "support/ui_fixture.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_shape.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"

namespace {

// What one call appended to a draw list; indices relative to its first vertex.
struct Drawn {
  std::vector<ImDrawVert> vtx;
  std::vector<unsigned> idx;
  // Compares vertices byte for byte, so position, texture coordinates and colour must match
  // exactly, with no rounding allowed. The check for empty keeps memcmp away from the null data of
  // an empty vector.
  bool operator==(const Drawn& o) const {
    return idx == o.idx && vtx.size() == o.vtx.size() &&
           (vtx.empty() || std::memcmp(vtx.data(), o.vtx.data(), vtx.size() * sizeof(ImDrawVert)) == 0);
  }
};

// Notes the buffer sizes, runs the call and copies what was added. Subtracting the first vertex
// index makes calls at different places in the list comparable: with a base of 40, the indices 40,
// 41, 42 become 0, 1, 2. The data pointers are taken after the call, because growing buffers may
// move.
template <class F>
Drawn drawn_by(ImDrawList* dl, F&& draw) {
  const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
  const unsigned base = dl->_VtxCurrentIdx;
  draw();
  Drawn d;
  d.vtx.assign(dl->VtxBuffer.Data + v0, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
  for (int i = i0; i < dl->IdxBuffer.Size; ++i) d.idx.push_back(dl->IdxBuffer[i] - base);
  return d;
}

// Global because the capture function has no object to write to. It copies each text, so the
// entries stay valid after the caller's buffer is gone.
std::vector<std::string> g_captured;
void capture(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_captured.emplace_back(begin, end);
}

// The expected drawings use the same shaping function as the hook is meant to, so the tests here
// check choice, placing and measuring of text, not the shaping itself.
std::string shaped(const std::string& s) { return rtl_shape_line(s.data(), s.data() + s.size()); }

const ImU32 kWhite = IM_COL32_WHITE;

class RtlHooks : public ::testing::Test {
 protected:
  // Asked in SetUp before the first frame begins, so a derived fixture can pick the direction that
  // the whole frame is laid out in.
  virtual bool mirrored() const { return false; }
  void SetUp() override {
    font_ = ui_test_context_create(ImVec2(800, 600));
    // A blinking cursor would make otherwise equal frames differ with time.
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    rtl_set_direction(mirrored());
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 500));
    ImGui::Begin("w", nullptr, kFixed);
    dl_ = ImGui::GetWindowDrawList();
    size_ = ImGui::GetFontSize();
    g_captured.clear();
  }
  // The window and frame are closed first, and the hooks go while the context still exists.
  void TearDown() override {
    ImGui::End();
    ImGui::Render();
    rtl_test_remove_hooks();
    ImGui::DestroyContext();
    tr_set_language("en");  // also turns mirroring off at once: there is no context now
  }

  Drawn library(const ImVec2& pos, const std::string& text, float wrap = 0, ImVec4 clip = ImVec4(0, 0, 800, 600),
                bool fine = false) {
    // Goes straight to the font with the text as given, into the same draw list as the hook, so
    // equal output means equal vertices.
    return drawn_by(dl_, [&] {
      font_->RenderText(dl_, size_, pos, kWhite, clip, text.data(), text.data() + text.size(), wrap, fine);
    });
  }
  Drawn hook(const ImVec2& pos, const char* begin, const char* end, float wrap = 0,
             ImVec4 clip = ImVec4(0, 0, 800, 600), bool fine = false) {
    // A null end is passed on as it is, which lets a test check zero-terminated text as well.
    return drawn_by(dl_, [&] { rtl_render_text_hook(font_, dl_, size_, pos, kWhite, clip, begin, end, wrap, fine); });
  }
  Drawn hook(const ImVec2& pos, const std::string& text, float wrap = 0, ImVec4 clip = ImVec4(0, 0, 800, 600)) {
    return hook(pos, text.data(), text.data() + text.size(), wrap, clip);
  }
  float width(const std::string& text) {
    // The library's width of exactly this text. The measure helper below goes through the hook,
    // which may translate and shape first, so expected values are written as the width of the
    // shaped text.
    return font_->CalcTextSizeA(size_, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
  }
  ImVec2 measure(const std::string& text, float wrap = 0) {
    return rtl_calc_text_size_hook(font_, size_, FLT_MAX, wrap, text.data(), text.data() + text.size(), nullptr);
  }

  ImFont* font_ = nullptr;
  ImDrawList* dl_ = nullptr;
  float size_ = 0;
};

// Text without right-to-left letters must come out as if the hook were not there, with wrapping,
// fine clipping, an icon glyph and accented letters included.
TEST_F(RtlHooks, LatinTextIsDrawnAndMeasuredExactlyAsByTheLibrary) {
  struct Case {
    std::string text;
    float wrap;
    ImVec4 clip;
    bool fine;
  };
  const std::string long_text = "The quick brown fox jumps over the lazy dog, twice.";
  const Case cases[] = {
      {"Hello, world", 0, ImVec4(0, 0, 800, 600), false},
      {"Two\nlines\n", 0, ImVec4(0, 0, 800, 600), false},
      {long_text, 80, ImVec4(0, 0, 800, 600), false},
      {long_text, 0, ImVec4(20, 12, 90, 30), true},
      {"\xEE\x80\x80  Settings", 0, ImVec4(0, 0, 800, 600), false},  // an icon glyph first
      {"caf\xC3\xA9 \xC2\xA9", 0, ImVec4(0, 0, 800, 600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ImVec2 pos(10, 15);
    const Drawn expected = library(pos, c.text, c.wrap, c.clip, c.fine);
    // Without this, two empty drawings would compare equal and the case would prove nothing.
    EXPECT_FALSE(expected.vtx.empty());
    EXPECT_TRUE(hook(pos, c.text.data(), c.text.data() + c.text.size(), c.wrap, c.clip, c.fine) == expected);
    EXPECT_TRUE(hook(pos, c.text.c_str(), nullptr, c.wrap, c.clip, c.fine) == expected);  // null end

    // FLT_MAX sets no limit; 40 pixels can stop the measuring early, which exercises the pointer
    // to the remaining text.
    for (float max_width : {FLT_MAX, 40.0f}) {
      const char* lib_rest = nullptr;
      const char* hook_rest = nullptr;
      const char* b = c.text.data();
      const char* e = b + c.text.size();
      // Both calls get the same buffer, so the two rest pointers can be compared directly and not
      // just the text they point to.
      const ImVec2 lib = font_->CalcTextSizeA(size_, max_width, c.wrap, b, e, &lib_rest);
      const ImVec2 got = rtl_calc_text_size_hook(font_, size_, max_width, c.wrap, b, e, &hook_rest);
      EXPECT_EQ(got.x, lib.x);
      EXPECT_EQ(got.y, lib.y);
      EXPECT_EQ(hook_rest, lib_rest);
      const ImVec2 lib_plain = font_->CalcTextSizeA(size_, max_width, c.wrap, b, e, nullptr);
      // The hook gets a null end here while the library gets the real one; the sizes must still
      // agree.
      const ImVec2 got_plain = rtl_calc_text_size_hook(font_, size_, max_width, c.wrap, b, nullptr, nullptr);
      EXPECT_EQ(got_plain.x, lib_plain.x);
      EXPECT_EQ(got_plain.y, lib_plain.y);
    }
  }
}

// The wrap box starts at x = 30 and is 200 wide, so its right edge is 230 and a line of width w
// must start at 230 - w. The expected drawing is put together line by line, each one font size
// lower than the one before.
TEST_F(RtlHooks, ArabicLinesAreShapedAndRightAlignedInTheirWrapBox) {
  const std::string l1 = "مرحبا بك", l2 = "في البيت", l3 = "الكبير 2024";
  const std::string text = l1 + "\n" + l2 + "\n" + l3;
  const ImVec2 pos(30, 40);
  Drawn expected;
  float widest = 0;
  for (int i = 0; const std::string& line : {l1, l2, l3}) {
    const std::string s = shaped(line);
    const float w = width(s);
    widest = std::max(widest, w);
    // Each line has to fit in the box; a wrapped one would break the line by line expectation.
    ASSERT_LT(w, 200);
    Drawn d = library(ImVec2(pos.x + 200 - w, pos.y + size_ * i++), s);
    // Each line's indices start again at 0, so they are raised by the number of vertices gathered
    // so far; if the first line left 32, index 0 of the second becomes 32. This has to happen
    // before the new vertices are appended.
    for (unsigned& k : d.idx) k += static_cast<unsigned>(expected.vtx.size());
    expected.vtx.insert(expected.vtx.end(), d.vtx.begin(), d.vtx.end());
    expected.idx.insert(expected.idx.end(), d.idx.begin(), d.idx.end());
  }
  EXPECT_TRUE(hook(pos, text, 200) == expected);

  const ImVec2 m = measure(text, 200);
  EXPECT_EQ(m.x, widest);
  EXPECT_EQ(m.y, 3 * size_);
  EXPECT_EQ(measure(text + "\n", 200).y, 4 * size_);  // a final line feed adds an empty line

  // Without a wrap box the lines start at the position.
  const std::string s1 = shaped(l1);
  EXPECT_TRUE(hook(pos, l1) == library(pos, s1));
}

TEST_F(RtlHooks, OnlyLinesInsideTheClipRectangleAreDrawn) {
  const std::string l1 = "واحد", l2 = "اثنان", l3 = "ثلاثة";
  const std::string text = l1 + "\n" + l2 + "\n" + l3;
  const ImVec2 pos(10, 100);
  // The clip rectangle holds only the second line.
  const ImVec4 clip(0, pos.y + size_ + 1, 800, pos.y + 2 * size_ - 1);
  EXPECT_TRUE(hook(pos, text, 0, clip) == library(ImVec2(pos.x, pos.y + size_), shaped(l2), 0, clip));
  // A text starting below the clip rectangle draws nothing.
  EXPECT_TRUE(hook(ImVec2(10, 400), text, 0, ImVec4(0, 0, 800, 300)).vtx.empty());
}

// A line feed ends a line and belongs to none, so text ending in one has a last empty line.
// Direction 1 is right to left and 0 left to right; an empty line gets 0, and leading digits do
// not settle it: "123 مرحبا" is 1.
TEST_F(RtlHooks, SplitLinesFollowsLineFeedsAndTheLibrarysWrapPoints) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, int>> lines;
  };
  const Case cases[] = {
      {"", {{"", 0}}},
      {"Hello\nمرحبا\n", {{"Hello", 0}, {"مرحبا", 1}, {"", 0}}},
      {"\n\nabc", {{"", 0}, {"", 0}, {"abc", 0}}},
      {"123 مرحبا", {{"123 مرحبا", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A wrap width of 0 leaves line feeds as the only breaks.
    const auto lines = rtl_split_lines(font_, size_, c.text.data(), c.text.data() + c.text.size(), 0, 0);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(std::string(lines[i].begin, lines[i].end), c.lines[i].first);
      EXPECT_EQ(lines[i].direction, c.lines[i].second);
    }
  }

  // A wrapped paragraph: lines in order, separated only by the skipped blanks,
  // each within the wrap width, all taking the paragraph's direction.
  const std::string para = "هذا نص طويل   يلتف على عدة أسطر داخل مربع ضيق";
  const char* b = para.data();
  const char* e = b + para.size();
  const float wrap = 60;
  const auto lines = rtl_split_lines(font_, size_, b, e, wrap, 0);
  ASSERT_GT(lines.size(), 3u);
  // Marks the end of the previous line. Everything between it and the next line's start has to be
  // a blank, so together with the check after the loop no text can be lost or given twice.
  const char* at = b;
  for (const TextLine& line : lines) {
    EXPECT_EQ(line.direction, 1);
    ASSERT_GE(line.begin, at);
    for (const char* s = at; s < line.begin; ++s) EXPECT_EQ(*s, ' ');
    EXPECT_LT(line.begin, line.end);
    EXPECT_NE(line.begin[0], ' ');
    EXPECT_LE(font_->CalcTextSizeA(size_, FLT_MAX, 0, line.begin, line.end).x, wrap);
    at = line.end;
  }
  EXPECT_EQ(at, e);
  // Measured and drawn height follow the wrapped lines.
  EXPECT_EQ(measure(para, wrap).y, size_ * lines.size());

  // With the keep-blanks flag the lines follow each other without gaps.
  const auto kept = rtl_split_lines(font_, size_, b, e, wrap, kRtlTextWrapKeepBlanks);
  // Begins again from the start; now each line must begin exactly where the one before ended, with
  // no gap for blanks.
  at = b;
  for (const TextLine& line : kept) {
    EXPECT_EQ(line.begin, at);
    at = line.end;
  }
  EXPECT_EQ(at, e);
  EXPECT_GT(kept.size(), 1u);
}

TEST_F(RtlHooks, TranslatesWhatItDrawsAndMeasuresInArabic) {
  rtl_capture_hook = capture;
  const std::string save = "Save";
  const ImVec2 pos(10, 10);
  // English: untouched, and the capture sees the source text.
  EXPECT_TRUE(hook(pos, save) == library(pos, save));
  EXPECT_EQ(measure(save).x, width(save));

  tr_set_language("ar");
  // Setting the language also affects mirroring, so it is turned off here to compare plain,
  // unmirrored positions.
  rtl_set_direction(false);
  const std::string ar = tr_string(save);
  // If the word had no translation of its own, the checks below would pass without showing
  // anything.
  ASSERT_NE(ar, save);
  EXPECT_TRUE(hook(pos, save) == library(pos, shaped(ar)));
  EXPECT_EQ(measure(save).x, width(shaped(ar)));
  EXPECT_EQ(measure(save).y, size_);
  // Only the two drawing calls are captured; the measuring calls in between add nothing. The
  // captured Arabic is the translation before shaping.
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0], save);
  EXPECT_EQ(g_captured[1], ar);

  // Asking for the remaining text gets the measure of the untranslated text.
  const char* rest = nullptr;
  // The rest pointer has to point into the caller's own text, where a position in the translation
  // would have no meaning.
  const ImVec2 m = rtl_calc_text_size_hook(font_, size_, FLT_MAX, 0, save.data(), save.data() + save.size(), &rest);
  EXPECT_EQ(m.x, width(save));
  EXPECT_EQ(rest, save.data() + save.size());
}

// Inside a field the hook tells the label from typed text by its address, not its content: both
// buffers hold "Save", yet only the label's is translated. Once the field has ended, the typed
// buffer is translated like other text.
TEST_F(RtlHooks, FieldHooksKeepTypedTextUntranslatedAndAlignArabicLinesRight) {
  tr_set_language("ar");
  rtl_set_direction(false);
  rtl_capture_hook = capture;
  const char* label = "Save";
  char typed[] = "Save";  // what the student typed: another buffer than the label

  EXPECT_FALSE(rtl_in_text_field());
  rtl_text_field_begin(label, nullptr);
  EXPECT_TRUE(rtl_in_text_field());
  hook(ImVec2(0, 0), typed, nullptr);
  hook(ImVec2(0, 0), label, nullptr);
  rtl_text_field_end(ImVec2(0, 0), ImVec2(100, 20));
  EXPECT_FALSE(rtl_in_text_field());
  hook(ImVec2(0, 0), typed, nullptr);
  ASSERT_EQ(g_captured.size(), 3u);
  EXPECT_EQ(g_captured[0], "Save");
  EXPECT_EQ(g_captured[1], tr_string("Save"));
  EXPECT_EQ(g_captured[2], tr_string("Save"));

  // Inside a field: an Arabic line flush with the field's right edge, a Latin line flush left.
  rtl_field_text_width = 150;
  const std::string arabic = "مرحبا", latin = "abc";
  const ImVec2 pos(20, 30);
  rtl_text_field_begin("##f", nullptr);
  const Drawn both = hook(pos, latin + "\n" + arabic);
  rtl_text_field_end(ImVec2(0, 0), ImVec2(0, 0));
  Drawn expected = library(pos, latin);
  // The field's text area runs from x = 20 to 170, so the Arabic line starts at 170 less its
  // shaped width, one line below the Latin one.
  Drawn second = library(ImVec2(pos.x + 150 - width(shaped(arabic)), pos.y + size_), shaped(arabic));
  for (unsigned& k : second.idx) k += static_cast<unsigned>(expected.vtx.size());
  expected.vtx.insert(expected.vtx.end(), second.vtx.begin(), second.vtx.end());
  expected.idx.insert(expected.idx.end(), second.idx.begin(), second.idx.end());
  EXPECT_TRUE(both == expected);

  // Unbalanced ends never take the nesting below zero.
  rtl_text_field_end(ImVec2(0, 0), ImVec2(0, 0));
  // The surplus end before this must have left the depth at 0. Had it gone to -1, two begins would
  // give 1 and the next end 0, and the check that a field is still open would fail.
  rtl_text_field_begin("a", nullptr);
  rtl_text_field_begin("b", nullptr);
  rtl_text_field_end(ImVec2(0, 0), ImVec2(0, 0));
  EXPECT_TRUE(rtl_in_text_field());
  rtl_text_field_end(ImVec2(0, 0), ImVec2(0, 0));
  EXPECT_FALSE(rtl_in_text_field());
}

class RtlHooksMirrored : public RtlHooks {
 protected:
  // SetUp reads this through the virtual call, so the frame starts mirrored and these tests need
  // no setup of their own.
  bool mirrored() const override { return true; }
};

TEST_F(RtlHooksMirrored, WideArabicLabelAtTheClipsLeftEdgeKeepsItsStartVisible) {
  ASSERT_TRUE(rtl_is_mirroring());
  const std::string label = "هذا عنوان طويل جدا لا يتسع";
  const std::string s = shaped(label);
  const float w = width(s);
  // Only 60 pixels wide, and the label is checked to be wider. An Arabic line starts at its right
  // end, so the hook draws it from 160 - w: the start stays in view and the end runs out on the
  // left.
  const ImVec4 clip(100, 0, 160, 600);
  ASSERT_GT(w, clip.z - clip.x);
  EXPECT_TRUE(hook(ImVec2(100, 10), label, 0, clip) == library(ImVec2(clip.z - w, 10), s, 0, clip));
  // Starting further right than one font size from the edge: unchanged.
  EXPECT_TRUE(hook(ImVec2(100 + size_ + 1, 10), label, 0, clip) == library(ImVec2(100 + size_ + 1, 10), s, 0, clip));
  // Mirrored, a wrap box does not right-align: the mirroring does.
  const std::string word = "مرحبا";
  EXPECT_TRUE(hook(ImVec2(10, 10), word, 200) == library(ImVec2(10, 10), shaped(word)));
}

TEST_F(RtlHooksMirrored, LatinTextIsMovedAsOneRunAndStillReadsLeftToRight) {
  // Vertex positions change only when the finished draw data is mirrored, so the range and its x
  // positions are noted before the frame is rendered.
  const int first = dl_->VtxBuffer.Size;
  hook(ImVec2(10, 10), std::string("Hello"));
  const int end = dl_->VtxBuffer.Size;
  ASSERT_GT(end, first);
  std::vector<float> before;
  for (int i = first; i < end; ++i) before.push_back(dl_->VtxBuffer[i].pos.x);
  ImGui::End();
  ImGui::Render();
  rtl_mirror_draw_data(ImGui::GetDrawData());
  const float shift = dl_->VtxBuffer[first].pos.x - before[0];
  EXPECT_GT(shift, 400);  // to the mirrored place on the right
  // One shift for all vertices keeps the letters in order; mirroring each x on its own would turn
  // the word around.
  for (int i = first; i < end; ++i) EXPECT_FLOAT_EQ(dl_->VtxBuffer[i].pos.x, before[i - first] + shift);
  // The test closed the frame itself, so it opens a new one for TearDown to close.
  ImGui::NewFrame();
  ImGui::Begin("w");
}


// Everything one frame drew, with clip rectangles.
std::vector<float> frame_snapshot() {
  // One flat list lets a single comparison cover a whole frame. The draw data belongs to the last
  // rendered frame, so this is called after Render and before the next NewFrame.
  std::vector<float> out;
  ImDrawData* data = ImGui::GetDrawData();
  for (ImDrawList* dl : data->CmdLists) {
    for (const ImDrawVert& v : dl->VtxBuffer) {
      out.insert(out.end(), {v.pos.x, v.pos.y, v.uv.x, v.uv.y, static_cast<float>(v.col)});
    }
    for (ImDrawIdx i : dl->IdxBuffer) out.push_back(i);
    for (const ImDrawCmd& c : dl->CmdBuffer) out.insert(out.end(), {c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w});
  }
  return out;
}

class RtlHooksLibrary : public RtlHooks {
 protected:
  void SetUp() override {
    // The base fixture leaves a frame open; it is closed at once because these tests run frames of
    // their own.
    RtlHooks::SetUp();
    ImGui::End();
    ImGui::Render();
  }
  void TearDown() override {
    // Opens the frame and window that the base TearDown expects to close.
    ImGui::NewFrame();
    ImGui::Begin("w");
    RtlHooks::TearDown();
  }
  // A frame with a titled window of widgets; the mouse at `mouse`, pressed when `down`.
  void frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    // Mouse events are queued before NewFrame, so this same frame already sees them.
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(mouse.x, mouse.y);
    io.AddMouseButtonEvent(0, down);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 560));
    ImGui::Begin("Widgets and a title", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("Plain text %d", 42);
    ImGui::TextWrapped("A wrapped paragraph that runs over more than one line of this window, twice over.");
    ImGui::Button("Button");
    ImGui::InputText("Name", name_, sizeof name_);
    ImGui::InputTextWithHint("##search", "Search", empty_, sizeof empty_);
    ImGui::InputTextMultiline("Notes", notes_, sizeof notes_, ImVec2(300, 60));
    ImGui::InputInt("Count", &count_);
    // Remembered for the test that clicks into the number field, so it need not know the layout.
    number_pos_ = ImGui::GetItemRectMin();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(at.x + 60, at.y + 20), at.x + 70,
                              "An ellipsis over a long label", nullptr, nullptr);
    ImGui::End();
    ImGui::Render();
  }
  // The widgets edit these buffers across frames; left alone, they give each frame the same
  // content to draw.
  char name_[64] = "Ada Lovelace";
  char empty_[64] = "";
  char notes_[128] = "first line\nsecond line";
  int count_ = 7;
  ImVec2 number_pos_;
};

TEST_F(RtlHooksLibrary, EnglishFrameIsIdenticalWithTheHooksInstalled) {
  // Two frames run before the snapshot, so that what ImGui only knows after a window's first frame
  // has settled.
  frame();
  frame();
  const std::vector<float> plain = frame_snapshot();
  rtl_install_hooks();
  rtl_capture_hook = capture;
  frame();
  EXPECT_EQ(frame_snapshot(), plain);
  EXPECT_FALSE(g_captured.empty());
  // Every field begun in the frame must also have ended, or text drawn later would be taken for
  // typed text.
  EXPECT_EQ(rtl_pending_field_ends, 0);
  EXPECT_FALSE(rtl_in_text_field());

  // An active field with its whole text selected (the number field selects all on click).
  rtl_test_remove_hooks();
  const ImVec2 field(number_pos_.x + 10, number_pos_.y + 5);
  // The pointer arrives, presses and releases in separate frames, and a last frame settles the
  // field before the snapshot.
  frame(field);
  frame(field, true);
  frame(field, false);
  frame(field);
  const std::vector<float> active = frame_snapshot();
  ImGuiInputTextState* state = &ImGui::GetCurrentContext()->InputTextState;
  // Makes sure the click did activate a field and select its text; otherwise the comparison would
  // only repeat the idle one.
  ASSERT_EQ(ImGui::GetActiveID(), state->ID);
  ASSERT_TRUE(state->HasSelection());
  rtl_install_hooks();
  frame(field);
  EXPECT_EQ(frame_snapshot(), active);
}

TEST_F(RtlHooksLibrary, FieldsCallBeginAndEndInPairsEvenWhenClippedAway) {
  rtl_install_hooks();
  tr_set_language("ar");
  rtl_capture_hook = capture;
  // The same word as the first field's label, so the capture must end up with both the typed and
  // the translated form.
  char typed[32] = "Save";
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("f", nullptr, kFixed);
  ImGui::SetNextItemWidth(200);
  ImGui::InputText("Save", typed, sizeof typed);
  EXPECT_FALSE(rtl_in_text_field());
  // The text area is the item width less the padding on both sides, not the full 200.
  EXPECT_EQ(rtl_field_text_width, 200 - 2 * ImGui::GetStyle().FramePadding.x);
  ImGui::SetCursorPosY(5000);  // below the window: the fields return early
  ImGui::InputText("Clipped", typed, sizeof typed);
  ImGui::InputTextMultiline("Clipped too", typed, sizeof typed);
  EXPECT_FALSE(rtl_in_text_field());
  // A field that returns early draws no text, so its end must not be left waiting for a later draw
  // call.
  EXPECT_EQ(rtl_pending_field_ends, 0);
  ImGui::End();
  ImGui::Render();
  // The typed text stays as typed; the label beside the field is translated.
  EXPECT_NE(std::find(g_captured.begin(), g_captured.end(), "Save"), g_captured.end());
  EXPECT_NE(std::find(g_captured.begin(), g_captured.end(), tr_string("Save")), g_captured.end());
}


}  // namespace

// The cut-text recorder: a text cut by its window's edge is noted; a tooltip's
// first frame, hidden while it learns its size, is not.
TEST(RtlCutTexts, HiddenFramesAreNotNoted) {
  ui_test_context_create(ImVec2(800, 600));
  rtl_install_hooks();
  rtl_watch_cut_texts(true);
  // The window is 120 pixels wide, so the long line is cut in each frame; the tooltip is drawn
  // only on request.
  auto frame = [](bool tooltip) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(120, 200));
    ImGui::Begin("narrow", nullptr, kFixed);
    ImGui::TextUnformatted("A line far too long for this narrow window");
    if (tooltip) {
      ImGui::BeginTooltip();
      ImGui::TextUnformatted("Menu");
      ImGui::EndTooltip();
    }
    ImGui::End();
    ImGui::Render();
  };
  frame(false);
  EXPECT_EQ(rtl_take_cut_texts(), std::vector<std::string>{"A line far too long for this narrow window"});
  frame(true);  // the tooltip's hidden first frame
  frame(true);
  // The long line was cut in both frames but is listed once, and "Menu" does not appear.
  EXPECT_EQ(rtl_take_cut_texts(), std::vector<std::string>{"A line far too long for this narrow window"});
  // Watching is global and would otherwise go on into later tests.
  rtl_watch_cut_texts(false);
  rtl_test_remove_hooks();
  ImGui::DestroyContext();
}

// The script's text finder: the last text on show holding the target (or
// equal to it), found by its English or by its drawn (translated) form; none
// once consumed.
TEST(RtlFindText, LastMatchOnShowByEnglishOrDrawnForm) {
  ui_test_context_create(ImVec2(800, 600));
  rtl_install_hooks();
  auto frame = [] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("w", nullptr, kFixed);
    ImGui::TextUnformatted("Save");
    ImGui::Button("Save the file");
    ImGui::Button("\xee\x83\x95  Flag");
    ImGui::End();
    ImGui::Render();
  };
  ImVec2 at;
  // The target is set before the frame because the search runs on the text as it is drawn; the
  // result is asked for afterwards.
  rtl_find_text("Save");
  frame();
  ASSERT_TRUE(rtl_found_text(&at));
  EXPECT_GT(at.y, ImGui::GetFontSize());  // the button, drawn second
  // Taking the result uses it up, so a second call without a new search finds nothing.
  EXPECT_FALSE(rtl_found_text(&at));

  // A leading "=" asks for equality instead of containment, which leaves out "Save the file"
  // although it is drawn later.
  rtl_find_text("=Save");  // the whole text only: the first line
  frame();
  ASSERT_TRUE(rtl_found_text(&at));
  EXPECT_LT(at.y, ImGui::GetFontSize() * 2);

  // The icon and the blanks before the word do not count in the comparison.
  rtl_find_text("=Flag");  // after its icon
  frame();
  EXPECT_TRUE(rtl_found_text(&at));

  rtl_find_text("Nothing like it");
  frame();
  EXPECT_FALSE(rtl_found_text(&at));

  tr_set_language("ar");
  // The drawn text is now Arabic, yet the English source still finds it.
  rtl_find_text("Save");
  frame();
  EXPECT_TRUE(rtl_found_text(&at));
  // The language is global, so it is set back for the tests that follow.
  tr_set_language("en");
  rtl_test_remove_hooks();
  ImGui::DestroyContext();
}
