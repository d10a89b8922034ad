// Opening and closing documents; the page count and sizes read at opening.
#include <algorithm>

#include "pdf/engine.h"
#include "pdf/render_bytes.h"

namespace {

// Opens a PDF from memory, answers questions about its pages and closes it again. pdf_open copies
// the bytes, loads them, reads each page's size and files the entry in engine.docs under a new id.
// pdf_page_count and pdf_page_size then answer from those stored sizes without calling the
// library. pdf_close undoes the opening and drops the cached textures and text rectangles whose
// keys carry the id. The docs map and the library calls are used under docs_lock.
const char* open_failure_message(unsigned long error, bool password_given) {
  switch (error) {
    case FPDF_ERR_PASSWORD:
      return password_given ? "That password isn't right." : "This PDF has a password.";
    case FPDF_ERR_FORMAT:
      return "The file isn't a PDF or it's damaged.";
    case FPDF_ERR_SECURITY:
      return "This PDF's protection isn't supported.";
    default:
      return "The PDF couldn't be opened.";
  }
}

// A string shorter than the prefix simply doesn't match; compare doesn't throw at position 0.
bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

int32_t pdf_open(PdfEngine& engine, std::string_view bytes, const std::string& password, bool* needs_password,
                 std::string* message, PdfPageSizes* sizes) {
  if (needs_password) *needs_password = false;
  if (sizes) sizes->pages.clear();
  auto entry = std::make_unique<PdfDocEntry>();
  // The library reads from this buffer for as long as the document is open, so the entry keeps its
  // own copy.
  entry->bytes.assign(bytes.data(), bytes.size());

  std::lock_guard<std::mutex> lock(engine.docs_lock);
  // Looked at under the lock: a shutdown on the main thread clears it there,
  // and a document read on another thread must not reach a library that is gone.
  if (!engine.loaded) {
    if (message) *message = engine.status;
    return 0;
  }
  const PdfEntryPoints& fn = engine.fn;
  entry->document = fn.FPDF_LoadMemDocument64(entry->bytes.data(), entry->bytes.size(),
                                               password.empty() ? nullptr : password.c_str());
  if (!entry->document) {
    // Read straight after the failed load, before another library call can replace the error.
    const unsigned long error = fn.FPDF_GetLastError();
    if (needs_password) *needs_password = error == FPDF_ERR_PASSWORD;
    if (message) *message = open_failure_message(error, !password.empty());
    return 0;
  }
  if (fn.FPDFDOC_InitFormFillEnvironment && fn.FPDFDOC_ExitFormFillEnvironment) {
    // The library keeps the pointer to form_info, so it lives in the heap entry, whose address
    // stays the same when the unique_ptr moves into the map.
    entry->form_info = FPDF_FORMFILLINFO{};
    entry->form_info.version = 1;
    entry->form = fn.FPDFDOC_InitFormFillEnvironment(entry->document, &entry->form_info);
  }
  const int count = std::max(0, fn.FPDF_GetPageCount(entry->document));
  entry->page_sizes.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float size[2] = {0, 0};
    PdfPageSize page;
    // Also catches a size that isn't a number.
    if (fn.FPDF_GetPageSizeByIndexF(entry->document, i, size) && size[0] > 1 && size[1] > 1) {
      page.width = size[0];
      page.height = size[1];
    }
    // A page without a usable size still gets an entry with the defaults, so the index stays equal
    // to the page number.
    entry->page_sizes.push_back(page);
  }
  if (sizes) {
    sizes->pages = entry->page_sizes;
    if (fn.FPDF_GetDocPermissions)
      sizes->permissions = static_cast<uint32_t>(fn.FPDF_GetDocPermissions(entry->document));
  }
  const int32_t id = engine.next_id++;
  engine.docs[id] = std::move(entry);
  return id;
}

void pdf_close(PdfEngine& engine, int32_t id) {
  {
    std::lock_guard<std::mutex> lock(engine.docs_lock);
    auto it = engine.docs.find(id);
    // Leaves the whole function, so an unknown id touches no textures or text rectangles either.
    if (it == engine.docs.end()) return;
    PdfDocEntry& entry = *it->second;
    // The form environment refers to the document and has to end before it closes.
    if (entry.form && engine.fn.FPDFDOC_ExitFormFillEnvironment) engine.fn.FPDFDOC_ExitFormFillEnvironment(entry.form);
    if (entry.document) engine.fn.FPDF_CloseDocument(entry.document);
    engine.docs.erase(it);
  }
  // The colon keeps document 11's entries when 1 closes.
  const std::string prefix = std::to_string(id) + ":";
  for (auto it = engine.textures.begin(); it != engine.textures.end();) {
    if (!starts_with(it->first, prefix)) {
      ++it;
      continue;
    }
    // A reference into the map entry, so both calls below must come before the erase.
    PdfTexture& texture = it->second.texture;
    pdf_forget_texture_bytes(engine, texture);
    if (engine.texture_release) engine.texture_release(texture);
    it = engine.textures.erase(it);
  }
  const std::string text_prefix = "f" + prefix;
  for (auto it = engine.text_rects.begin(); it != engine.text_rects.end();) {
    if (starts_with(it->first, text_prefix)) {
      it = engine.text_rects.erase(it);
    } else {
      ++it;
    }
  }
}

int32_t pdf_page_count(PdfEngine& engine, int32_t id) {
  std::lock_guard<std::mutex> lock(engine.docs_lock);
  auto it = engine.docs.find(id);
  return it == engine.docs.end() ? 0 : static_cast<int32_t>(it->second->page_sizes.size());
}

PdfPageSize pdf_page_size(PdfEngine& engine, int32_t id, int32_t page) {
  std::lock_guard<std::mutex> lock(engine.docs_lock);
  auto it = engine.docs.find(id);
  // The negative test comes first: cast to size_t, -1 would be a huge number.
  if (it == engine.docs.end() || page < 0 || static_cast<size_t>(page) >= it->second->page_sizes.size()) return {};
  return it->second->page_sizes[static_cast<size_t>(page)];
}
