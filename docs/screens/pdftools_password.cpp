// The "Password" dialog: copies of the open PDF without its password or
// with a new one.
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "app/app.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools_password_model.h"
#include "docs/screens/pdftools.h"
#include "pdf/protect.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Both the popup's id and its title, so OpenPopup and ui_begin_modal have to be given the same
// string.
constexpr const char* kTitle = "Password";

// Closing empties the typed passwords; the permission switches stay.
void close_dialog(DocsScreenState& s) {
  s.password_new.clear();
  s.password_again.clear();
  s.password_owner.clear();
  ImGui::CloseCurrentPopup();
}

void hidden_field(const char* id, const char* hint, std::string& text) {
  // A negative width aligns the field to the right edge, so it fills the line.
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string(id, hint, text, ImGuiInputTextFlags_Password);
}

}  // namespace

void pdftools_password_page(App& app, DocsScreenState& s) {
  // The menu only sets a flag, and the popup is opened here, because ImGui ties a popup's id to
  // the id stack where OpenPopup is called. Clearing the flag makes one request open it once.
  if (s.password_open_request) {
    s.password_open_request = false;
    ImGui::OpenPopup(kTitle);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The dialog is 28 em wide, or the work area less one em when that is smaller; a height of 0
  // leaves it to fit its content.
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(28), vp->WorkSize.x - ui_em(1)), 0));
  bool open = true;
  const bool shown = ui_begin_modal(kTitle, &open, ImGuiWindowFlags_AlwaysAutoResize);
  if (!open) {
    // Escape, or the title bar's close button.
    s.password_new.clear();
    s.password_again.clear();
    s.password_owner.clear();
  }
  // Tested after the wipe above, so the typed passwords are emptied whether or not the modal is
  // drawn in this frame. EndPopup belongs only to a modal that was shown.
  if (!shown) return;
  if (!open) {
    ImGui::EndPopup();
    return;
  }

  char label[160];
  if (!s.pdf_password.empty()) {
    ui_textf_wrapped("%s  %s", icon(Icon::pdf_password), "This PDF has a password (you opened it with it).");
    const bool allowed = pdf_permits(s.pdf_pages.permissions, PdfRight::remove_password);
    ImGui::BeginDisabled(!allowed);
    const bool remove = ui_secondary_button(icon_text(label, Icon::pdf_no_password, "A copy without the password"));
    ImGui::EndDisabled();
    // ImGui doesn't report a disabled item as hovered without this flag, and the disabled button
    // is the one that needs explaining.
    if (!allowed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kPdfNotAllowed);
    if (remove) {
      PdfSource source = reader_document_ref(s);
      pdftools_start_job(app, s, "Taking the password off", "no password",
                         [source = std::move(source)] { return pdf_remove_password(pdf_engine(), source); });
      close_dialog(s);
      ImGui::EndPopup();
      // The dialog is closed and its fields are emptied, so the rest isn't drawn for this frame.
      return;
    }
    ImGui::Spacing();
    ui_muted_textf("%s", "Or give the copy a new password:");
  } else {
    ui_textf_wrapped("%s",
                     "A copy of this PDF that asks for a password before it opens. Any PDF reader can open it with "
                     "the password (AES-128). The original stays as it is.");
  }

  ImGui::Spacing();
  hidden_field("##pw1", "Password to open it", s.password_new);
  hidden_field("##pw2", "The same again", s.password_again);

  if (ImGui::TreeNode("Permissions and an owner password")) {
    // A reference into the screen's state: the ticks are kept there at once and are still set when
    // the dialog opens again.
    PdfPermissions& p = s.password_permissions;
    ui_checkbox("Printing", &p.print);
    ui_checkbox("Copying the text", &p.copy_text);
    ui_checkbox("Adding notes", &p.add_notes);
    ui_checkbox("Filling in forms", &p.fill_forms);
    ui_checkbox("Changing it", &p.change);
    ui_checkbox("Adding, removing and turning pages", &p.arrange_pages);
    hidden_field("##own", "Owner password (to change these later; optional)", s.password_owner);
    ui_muted_textf("%s", "Readers are asked to keep to these; the password itself is what really protects the file.");
    ImGui::TreePop();
  }

  // An empty message means either that the pair is fine or that the first field is still empty,
  // which is why the button below tests for an empty password as well. "abc" typed twice gives the
  // length message.
  const char* message = password_check_message(s.password_new, s.password_again);
  if (*message) ui_text_wrapped_colored(ui_warning_color(), message);

  ImGui::Spacing();
  ImGui::BeginDisabled(s.password_new.empty() || *message || s.tool_job.valid());
  const bool protect = ui_primary_button(icon_text(label, Icon::pdf_password, "Make the protected copy"));
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ui_button("Cancel");
  if (protect) {
    PdfSource source = reader_document_ref(s);
    // The passwords and permissions are captured by value, because close_dialog empties the fields
    // straight after the job is started.
    pdftools_start_job(app, s, "Protecting", "protected",
                       [source = std::move(source), user = s.password_new, owner = s.password_owner,
                        permissions = s.password_permissions] {
                         // Protection is put on the bytes of a copy without a password, so one
                         // path serves documents with and without one. If that first step fails,
                         // its result is returned and its error reaches the user.
                         PdfEditResult clean = pdf_remove_password(pdf_engine(), source);
                         if (!clean.ok) return clean;
                         return pdfw_write_protected_copy(clean.bytes, user, owner, permissions);
                       });
    close_dialog(s);
  } else if (cancel) {
    close_dialog(s);
  }
  ImGui::EndPopup();
}
