// Finding the engine module, resolving its entry points, the render worker's
// start and the engine's shutdown; the PDF tools' table of entry points.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <iterator>

#include "pdf/engine.h"

namespace {

// The first table's names bound to their fields, in the table's order.
struct EntryName {
  // Made from the same token as the field, so name and slot can't drift apart.
  const char* name;
  // Points into the caller's PdfEntryPoints, which must outlive the list.
  void** slot;
  // A missing required name ends the loading; an optional one stays null and is tested before use.
  bool required;
};

// Views a function pointer field as a void* slot, so one loop can store dlsym's results in fields
// of different types.
template <class F>
void** slot_of(F& field) {
  static_assert(sizeof(F) == sizeof(void*));
  return reinterpret_cast<void**>(&field);
}

std::vector<EntryName> entry_names(PdfEntryPoints& fn) {
#define VD_REQ(name) {#name, slot_of(fn.name), true}
#define VD_OPT(name) {#name, slot_of(fn.name), false}
  return {
      VD_REQ(FPDF_InitLibrary),
      VD_REQ(FPDF_DestroyLibrary),
      VD_REQ(FPDF_LoadMemDocument64),
      VD_REQ(FPDF_CloseDocument),
      VD_REQ(FPDF_GetLastError),
      VD_REQ(FPDF_GetPageCount),
      VD_REQ(FPDF_GetPageSizeByIndexF),
      VD_REQ(FPDF_LoadPage),
      VD_REQ(FPDF_ClosePage),
      VD_REQ(FPDF_RenderPageBitmap),
      VD_REQ(FPDFBitmap_CreateEx),
      VD_REQ(FPDFBitmap_FillRect),
      VD_REQ(FPDFBitmap_Destroy),
      VD_REQ(FPDFBitmap_GetBuffer),
      VD_REQ(FPDFBitmap_GetStride),
      VD_REQ(FPDFText_LoadPage),
      VD_REQ(FPDFText_ClosePage),
      VD_REQ(FPDFText_FindStart),
      VD_REQ(FPDFText_FindNext),
      VD_REQ(FPDFText_FindClose),
      VD_REQ(FPDFText_GetSchResultIndex),
      VD_REQ(FPDFText_GetSchCount),
      VD_REQ(FPDFText_CountRects),
      VD_REQ(FPDFText_GetRect),
      VD_REQ(FPDFText_CountChars),
      VD_REQ(FPDFText_GetCharBox),
      VD_REQ(FPDFText_GetUnicode),
      VD_OPT(FPDFDOC_InitFormFillEnvironment),
      VD_OPT(FPDFDOC_ExitFormFillEnvironment),
      VD_OPT(FORM_OnAfterLoadPage),
      VD_OPT(FORM_OnBeforeClosePage),
      VD_OPT(FPDF_FFLDraw),
      VD_OPT(FPDF_GetDocPermissions),
  };
#undef VD_REQ
#undef VD_OPT
}

// The PDF tools' table, in order.
constexpr const char* kEditNames[] = {
#define VD_EDIT_NAME(name) #name,
    VD_PDF_EDIT_NAMES(VD_EDIT_NAME)
#undef VD_EDIT_NAME
};
// Names and PdfEditIndex come from the same list, so kEdit_X is the position of X. Adding a name
// means changing this count and the one in engine.h.
static_assert(sizeof(kEditNames) / sizeof(kEditNames[0]) == 71);

// The process's engine. At exit the worker is stopped and the containers go
// without a call into the module (the window and its textures are gone).
struct EngineHolder {
  PdfEngine engine;
  ~EngineHolder() {
    // Destroying a std::thread that is still joinable ends the program, hence the join below;
    // after pdf_engine_shutdown there is nothing left to join.
    if (!engine.worker.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(engine.jobs_lock);
      engine.stop.exchange(true);
      engine.jobs.clear();
    }
    // Called with jobs_lock released, so the worker can take it to wake up and finish.
    engine.jobs_cv.notify_all();
    engine.worker.join();
  }
};

}  // namespace

PdfEngine& pdf_engine() {
  static EngineHolder holder;
  return holder.engine;
}

void pdf_engine_load(PdfEngine& engine, const std::string& program_folder) {
  // An empty folder means the current one, which also keeps back() off an empty string. "/opt/app"
  // becomes "/opt/app/libvdpdf.so".
  std::string path = program_folder.empty() ? std::string(".") : program_folder;
  if (path.back() != '/') path += '/';
  path += kPdfModuleName;
  pdf_engine_load_module(engine, path);
}

void pdf_engine_load_module(PdfEngine& engine, const std::string& module_path) {
  // A file that wasn't found leaves module null, so a later call may try again.
  if (engine.loaded || engine.module) return;
  // A name without a folder would make the loader search its own folders.
  const std::string path = module_path.find('/') == std::string::npos ? "./" + module_path : module_path;
  // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call; RTLD_LOCAL
  // keeps the module's names out of other libraries' lookups.
  engine.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!engine.module) {
    struct stat st {};
    // Printed only when the file exists but won't load; the status is the same in both cases.
    if (stat(path.c_str(), &st) == 0) std::fprintf(stderr, "PDF engine: %s\n", dlerror());
    engine.status = kPdfStatusMissing;
    return;
  }
  // Filled aside, so engine.fn stays all null when a required name is missing.
  PdfEntryPoints fn;
  for (const EntryName& entry : entry_names(fn)) {
    *entry.slot = dlsym(engine.module, entry.name);
    if (!*entry.slot && entry.required) {
      // The module stays loaded and set, so no later call tries again.
      engine.status = kPdfStatusWrongVersion;
      return;
    }
  }
  engine.fn = fn;
  engine.fn.FPDF_InitLibrary();
  engine.loaded = true;
  engine.status.clear();
  engine.stop.store(false);
  // Started last, once the entry points, the library and the stop flag are set. std::ref is needed
  // because a thread copies its arguments and the engine can't be copied.
  engine.worker = std::thread(pdf_render_worker, std::ref(engine));
}

bool pdf_engine_available(const PdfEngine& engine) { return engine.loaded; }

const std::string& pdf_engine_status(const PdfEngine& engine) { return engine.status; }

// The handle of a module that failed the name check is held back here.
void* pdf_engine_module(const PdfEngine& engine) { return engine.loaded ? engine.module : nullptr; }

std::mutex& pdf_engine_lock(PdfEngine& engine) { return engine.docs_lock; }

// One table for the process, whichever engine is passed to the loader.
PdfEditFunctions& pdf_edit_functions() {
  static PdfEditFunctions table;
  return table;
}

void pdf_load_edit_functions(PdfEngine& engine) {
  PdfEditFunctions& table = pdf_edit_functions();
  if (table.tried) return;
  void* module = pdf_engine_module(engine);
  if (!module) return;  // not loaded yet: a later call tries again
  table.tried = true;
  // Sized before the search, and the loop goes on past a missing name, so those found are usable
  // while available stays false.
  table.fn.assign(std::size(kEditNames), nullptr);
  bool all = true;
  for (size_t i = 0; i < std::size(kEditNames); ++i) {
    table.fn[i] = dlsym(module, kEditNames[i]);
    if (!table.fn[i]) all = false;
  }
  table.available = all;
}

bool pdf_tools_available(PdfEngine& engine) {
  pdf_load_edit_functions(engine);
  return pdf_edit_functions().available;
}

bool pdf_edit_ready(PdfEngine& engine, std::string& error) {
  if (pdf_tools_available(engine)) return true;
  // Loading clears the status, so a loaded engine needs a message of its own.
  error = engine.loaded ? std::string(kPdfCantChange) : engine.status;
  return false;
}

// Takes things down in order of use: worker, pictures, documents, then the library.
void pdf_engine_shutdown(PdfEngine& engine) {
  if (!engine.loaded) return;
  {
    std::lock_guard<std::mutex> lock(engine.jobs_lock);
    engine.stop.exchange(true);
    engine.jobs.clear();
  }
  engine.jobs_cv.notify_all();
  // Joined before docs_lock is taken below: the worker needs that lock to render, and waiting for
  // it while holding the lock could hang.
  if (engine.worker.joinable()) engine.worker.join();

  for (auto& [key, cached] : engine.textures) {
    if (engine.texture_release) engine.texture_release(cached.texture);
  }
  engine.textures.clear();
  engine.texture_bytes = 0;

  std::lock_guard<std::mutex> lock(engine.docs_lock);
  for (auto& [id, entry] : engine.docs) {
    // The form environment was made on the document, so it goes first.
    if (entry->form && engine.fn.FPDFDOC_ExitFormFillEnvironment) {
      engine.fn.FPDFDOC_ExitFormFillEnvironment(entry->form);
    }
    if (entry->document) engine.fn.FPDF_CloseDocument(entry->document);
  }
  // Frees the PDF bytes, which the engine reads until the document is closed.
  engine.docs.clear();
  engine.fn.FPDF_DestroyLibrary();
  // The module handle stays set, so pdf_engine_load_module does nothing from now on.
  engine.loaded = false;
}
