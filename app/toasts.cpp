/*
 * Keeps a list of timed notices and draws the newest as a stack growing upwards from the bottom
 * right corner. app_show_toast appends with an expiry time, and each draw first drops what has
 * expired through toasts_visible. Each text is translated, then broken into lines to fit beside
 * its icon. The line breaking takes the measuring function as a parameter, so it needs no ImGui
 * itself.
 */
#include "app/toasts.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"

namespace {
constexpr size_t kMaxShown = 4;
// The longest start of a word (at a character boundary, at least one
// character) no wider than max_width; in a path, up to its last folder
// separator that fits, so the file name stays whole.
size_t word_cut(std::string_view word, float max_width, const std::function<float(std::string_view)>& width) {
  size_t cut = 0;
  for (size_t i = 1; i <= word.size(); ++i) {
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would split the
    // character.
    if (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) continue;
    // The check on cut lets the first character through even when it is too wide, so the caller
    // always moves forward.
    if (cut > 0 && width(word.substr(0, i)) > max_width) break;
    cut = i;
  }
  const size_t separator = word.substr(0, cut).find_last_of("/\\");
  // The separator stays on the upper line: if "/docs/repo" is what fits of "/docs/report.pdf", the
  // cut moves back from 10 to 6 and "report.pdf" goes below. A separator at position 0 doesn't
  // count, or a lone slash would get its own line.
  if (separator != std::string_view::npos && separator > 0) cut = separator + 1;
  return cut;
}
}  // namespace

std::string toast_break_lines(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width) {
  std::string out;
  size_t para_start = 0;
  // With <= an empty last paragraph still gets its turn, so a line feed at the end of the text is
  // kept.
  while (para_start <= text.size()) {
    const size_t feed = text.find('\n', para_start);
    const std::string_view para =
        text.substr(para_start, feed == std::string_view::npos ? std::string_view::npos : feed - para_start);
    if (para_start > 0) out += '\n';
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      const size_t blank = para.find(' ', i);
      std::string_view word = para.substr(i, blank == std::string_view::npos ? std::string_view::npos : blank - i);
      i = blank == std::string_view::npos ? para.size() : blank + 1;
      // Two blanks in a row give an empty word; skipping it reduces them to one blank.
      if (word.empty()) continue;
      if (!line.empty()) {
        const std::string joined = line + ' ' + std::string(word);
        if (width(joined) <= max_width) {
          line = joined;
          continue;
        }
        out += line + '\n';
        line.clear();
      }
      // A word wider than a whole line is cut where it reaches the edge (or
      // after the last folder separator before it).
      while (width(word) > max_width) {
        const size_t cut = word_cut(word, max_width, width);
        // Reached when a single character is wider than the line: it is kept whole, and the loop
        // ends.
        if (cut >= word.size()) break;
        out.append(word.data(), cut);
        out += '\n';
        word.remove_prefix(cut);
      }
      // The rest of a cut word opens the line, so the next word may still join it.
      line = std::string(word);
    }
    out += line;
    if (feed == std::string_view::npos) break;
    para_start = feed + 1;
  }
  return out;
}

void app_show_toast(Toasts& toasts, const std::string& text, bool error, double now) {
  toasts.items.push_back(Toast{text, now + (error ? 6.0 : 3.5), error});
}

std::vector<const Toast*> toasts_visible(Toasts& toasts, double now) {
  // The pointers returned point into this vector, so they hold only until a toast is added or
  // removed.
  auto& items = toasts.items;
  items.erase(std::remove_if(items.begin(), items.end(), [now](const Toast& t) { return now > t.expires; }),
              items.end());
  std::vector<const Toast*> shown;
  // Of six toasts this takes items 5, 4, 3 and 2. The older two stay in the list and appear if
  // they outlast newer ones.
  for (size_t i = items.size(); i > 0 && shown.size() < kMaxShown; --i) shown.push_back(&items[i - 1]);
  return shown;
}

void toasts_draw(Toasts& toasts, double now) {
  std::vector<const Toast*> shown = toasts_visible(toasts, now);
  if (shown.empty()) return;
  const ThemeColors& theme = ui_theme();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float em = ui_em(1.0f);
  const float right = vp->WorkPos.x + vp->WorkSize.x - em;
  // A work area 20 em wide gives 18 em; one of 60 em stops at 26.
  const float maxw = std::min(vp->WorkSize.x - 2 * em, 26 * em);
  float y = vp->WorkPos.y + vp->WorkSize.y - em - toasts.bottom_offset;

  for (size_t i = 0; i < shown.size(); ++i) {
    const Toast& toast = *shown[i];
    // The pivot (1, 1) makes this point the window's bottom right corner, so y is the bottom edge
    // of each toast.
    ImGui::SetNextWindowPos(ImVec2(right, y), ImGuiCond_Always, ImVec2(1, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(maxw, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.7f * em);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(1.0f * em, 0.75f * em));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme.surface_raised);
    ImGui::PushStyleColor(ImGuiCol_Border, theme.border_strong);
    const std::string name = std::to_string(i) + "##toast";
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    const ImVec4 c = toast.error ? theme.danger : theme.success;
    const ImVec2 p = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 4, p.y + size.y), ImGui::GetColorU32(c), 0.7f * em,
                                              ImDrawFlags_RoundCornersLeft);
    ImGui::TextColored(c, "%s", icon(toast.error ? Icon::error : Icon::done));
    ImGui::SameLine();
    // Broken at blanks here, so the library's own wrapping (which also breaks
    // after dots) never cuts a file name in two.
    const float wrap_x = maxw - 1.5f * em;
    // The pieces measured are parts of the translated text: measured as they
    // are, never looked up as texts of their own.
    const std::string translated = tr_string(toast.text);
    tr_limit_to_labels(nullptr, nullptr);
    // Measured from the cursor, which already stands right of the icon. The pixel taken off keeps
    // rounding from making ImGui wrap a line again.
    const std::string text = toast_break_lines(translated, wrap_x - ImGui::GetCursorPosX() - 1.0f,
                                               [](std::string_view s) {
                                                 return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
                                               });
    tr_unlimit();
    ImGui::PushTextWrapPos(wrap_x);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    const float h = ImGui::GetWindowHeight();
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    // The next, older toast ends half an em above this one.
    y -= h + 0.5f * em;
  }
}
