// Page pictures: the keys, the job queue, the render worker and the frame
// step that turns finished renders into textures and keeps the budget.
#include <algorithm>
#include <climits>
#include <cstring>

#include "pdf/engine.h"
#include "pdf/render_bytes.h"

namespace {

constexpr size_t kMaxWaitingJobs = 48;  // before a new one is added
// The reversed byte order makes PDFium write red first, so the pixels go to texture_create as
// RGBA.
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Every texture not handed out in this frame or the last goes, least recently
// drawn first, until the budget holds; the only picture always stays.
void evict_over_budget(PdfEngine& engine) {
  while (engine.texture_bytes > engine.texture_budget && engine.textures.size() >= 2) {
    auto victim = engine.textures.end();
    for (auto it = engine.textures.begin(); it != engine.textures.end(); ++it) {
      // At frame 10 a picture last used in frame 9 or 10 is kept; one from frame 8 may go.
      if (it->second.last_used + 1 >= engine.frame) continue;
      if (victim == engine.textures.end() || it->second.last_used < victim->second.last_used) victim = it;
    }
    // Everything left is in use, so the cache stays over budget until a later frame.
    if (victim == engine.textures.end()) return;
    pdf_forget_texture_bytes(engine, victim->second.texture);
    if (engine.texture_release) engine.texture_release(victim->second.texture);
    engine.textures.erase(victim);
  }
}

void file_picture(PdfEngine& engine, PdfJobResult& result) {
  // A render that failed comes back without pixels and ends here; the cache keeps what it had.
  if (result.pixels.empty() || result.width <= 0 || result.height <= 0) return;
  if (result.pixels.size() != static_cast<size_t>(result.width) * static_cast<size_t>(result.height) * 4) return;
  if (!engine.texture_create) return;
  PdfTexture texture = engine.texture_create(reinterpret_cast<const unsigned char*>(result.pixels.data()),
                                             result.width, result.height, result.width * 4);
  if (texture.id == 0) return;
  auto it = engine.textures.find(result.key);
  if (it != engine.textures.end()) {
    pdf_forget_texture_bytes(engine, it->second.texture);
    if (engine.texture_release) engine.texture_release(it->second.texture);
  }
  // The entry is stamped with this frame, which keeps it from eviction at the end of the same
  // pdf_pump.
  engine.texture_bytes += pdf_texture_bytes(texture);
  engine.textures[result.key] = PdfCachedTexture{texture, engine.frame};
}

}  // namespace

// Steps of 64 let nearby widths share one picture and key: 601 and 640 both give 640, 641 gives
// 704. The sum is made in 64 bits and capped at the highest multiple of 64 that fits.
int32_t pdf_quantise_width(int32_t width) {
  if (width <= 0) return 32;
  const int64_t rounded = (static_cast<int64_t>(width) + 63) / 64 * 64;
  return static_cast<int32_t>(std::min<int64_t>(rounded, INT32_MAX / 64 * 64));
}

std::string pdf_picture_key(int32_t doc, int32_t page, int32_t width) {
  return std::to_string(doc) + ":" + std::to_string(page) + ":" + std::to_string(pdf_quantise_width(width));
}

// A page of 595 by 842 points at width 640 gives 842 / 595 * 640 + 0.5 = 906.2, so 906 rows. The
// limits on both sides bound the bitmap's memory.
void pdf_render_size(float page_w, float page_h, int32_t width, int32_t& out_w, int32_t& out_h) {
  out_w = std::clamp<int32_t>(width, 16, 4096);
  const double h = static_cast<double>(page_h) / std::max(static_cast<double>(page_w), 1.0) * out_w + 0.5;
  // Compared before the cut to an integer, so a huge or odd ratio can't overflow.
  if (!(h > 16)) {
    // Also taken when h is not a number, as the negated test is true for it.
    out_h = 16;
  } else if (h > 8192) {
    out_h = 8192;
  } else {
    out_h = static_cast<int32_t>(h);
  }
}

// Never waits for a render: a missing picture is queued, and until pdf_pump files it the caller
// gets another width of the page or null. The pointer leads into the cache, where pdf_pump can
// replace or erase the entry, so fetch it again each frame.
const PdfTexture* pdf_page_texture(PdfEngine& engine, int32_t doc, int32_t page, int32_t width) {
  if (!engine.loaded) return nullptr;
  const int32_t quantised = pdf_quantise_width(width);
  const std::string key = pdf_picture_key(doc, page, width);
  auto it = engine.textures.find(key);
  if (it != engine.textures.end()) {
    it->second.last_used = engine.frame;
    return &it->second.texture;
  }
  pdf_queue_job(engine, PdfRenderJob{doc, page, quantised, {}, key});

  // Meanwhile the widest other picture of the page.
  const std::string prefix = std::to_string(doc) + ":" + std::to_string(page) + ":";
  PdfCachedTexture* best = nullptr;
  for (auto& [other_key, cached] : engine.textures) {
    // The closing colon keeps page 2 from matching page 23: "1:2:" does not begin "1:23:640".
    if (!starts_with(other_key, prefix)) continue;
    if (!best || cached.texture.width > best->texture.width) best = &cached;
  }
  if (!best) return nullptr;
  // Counts as used, or this picture could be evicted while the wanted width is still rendering.
  best->last_used = engine.frame;
  return &best->texture;
}

// A key stays pending from here until its result is pumped or its job is dropped, which filters
// out repeated requests. Both this and pdf_pump use pending without jobs_lock, so they must run on
// the same thread.
void pdf_queue_job(PdfEngine& engine, PdfRenderJob job) {
  if (!engine.loaded) return;
  auto it = engine.pending.find(job.key);
  if (it != engine.pending.end() && it->second) return;
  engine.pending[job.key] = true;
  {
    std::lock_guard<std::mutex> lock(engine.jobs_lock);
    while (engine.jobs.size() > kMaxWaitingJobs) {
      // A dropped job gives no result, so its key is freed here; otherwise the page could not be
      // queued again.
      engine.pending.erase(engine.jobs.front().key);
      engine.jobs.pop_front();
    }
    engine.jobs.push_back(std::move(job));
  }
  engine.jobs_cv.notify_one();
}

// Runs until stop is set and leaves waiting jobs undone. A job taken from the queue sends back a
// result even if its document is gone or the page fails to load, because pdf_pump frees the
// pending key by it. The two locks are never held together.
void pdf_render_worker(PdfEngine& engine) {
  for (;;) {
    PdfRenderJob job;
    {
      std::unique_lock<std::mutex> lock(engine.jobs_lock);
      engine.jobs_cv.wait(lock, [&] { return engine.stop.load() || !engine.jobs.empty(); });
      if (engine.stop.load()) return;
      job = std::move(engine.jobs.back());  // the newest first
      engine.jobs.pop_back();
    }
    PdfJobResult result;
    result.key = job.key;
    result.is_text = !job.words.empty();
    {
      // PDFium must not be called from several threads at once, so the lock spans the whole job;
      // pdf_text_in_rect takes the same one.
      std::lock_guard<std::mutex> lock(engine.docs_lock);
      const PdfEntryPoints& fn = engine.fn;
      auto it = engine.docs.find(job.doc);
      PdfDocEntry* entry = it == engine.docs.end() ? nullptr : it->second.get();
      if (entry && entry->document && job.page >= 0 && static_cast<size_t>(job.page) < entry->page_sizes.size()) {
        FPDF_PAGE page = fn.FPDF_LoadPage(entry->document, job.page);
        if (page) {
          // The form code has to know the page before its fields are drawn, and be told before the
          // page closes.
          if (entry->form && fn.FORM_OnAfterLoadPage) fn.FORM_OnAfterLoadPage(page, entry->form);
          const PdfPageSize size = entry->page_sizes[static_cast<size_t>(job.page)];
          if (result.is_text) {
            pdf_find_text_rects(engine, page, size, job.words, result);
          } else {
            pdf_render_page_bitmap(engine, page, size, job.width, result, entry->form);
          }
          if (entry->form && fn.FORM_OnBeforeClosePage) fn.FORM_OnBeforeClosePage(page, entry->form);
          fn.FPDF_ClosePage(page);
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(engine.jobs_lock);
      engine.results.push_back(std::move(result));
    }
    if (engine.wake) engine.wake();
  }
}

void pdf_render_page_bitmap(PdfEngine& engine, FPDF_PAGE page, PdfPageSize size, int32_t width,
                            PdfJobResult& result, FPDF_FORMHANDLE form) {
  const PdfEntryPoints& fn = engine.fn;
  int32_t w = 0, h = 0;
  pdf_render_size(size.width, size.height, width, w, h);
  FPDF_BITMAP bitmap = fn.FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
  if (!bitmap) return;
  fn.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
  fn.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, kRenderFlags);
  if (form && fn.FPDF_FFLDraw) fn.FPDF_FFLDraw(form, bitmap, page, 0, 0, w, h, 0, kRenderFlags);
  const auto* buffer = static_cast<const char*>(fn.FPDFBitmap_GetBuffer(bitmap));
  const int stride = fn.FPDFBitmap_GetStride(bitmap);
  const size_t row = static_cast<size_t>(w) * 4;
  if (buffer && stride >= static_cast<int>(row)) {
    // Bitmap rows can be longer than w * 4 bytes. Copying row by row packs them without gaps, to
    // the exact size file_picture checks for.
    result.pixels.resize(row * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(result.pixels.data() + row * static_cast<size_t>(y), buffer + static_cast<size_t>(stride) * y, row);
    }
    result.width = w;
    result.height = h;
  }
  fn.FPDFBitmap_Destroy(bitmap);
}

void pdf_pump(PdfEngine& engine) {
  if (!engine.loaded) return;
  // Eviction measures age by this counter, so pdf_pump has to be called once per frame.
  ++engine.frame;
  std::vector<PdfJobResult> done;
  {
    std::lock_guard<std::mutex> lock(engine.jobs_lock);
    // Swapped out so that the worker isn't held up while textures are made.
    done.swap(engine.results);
  }
  for (PdfJobResult& result : done) {
    engine.pending.erase(result.key);
    if (result.is_text) {
      // Emptied whole, which ends every pointer pdf_page_search_rects gave out before; pages still
      // shown ask again.
      if (engine.text_rects.size() > 600) engine.text_rects.clear();
      engine.text_rects[result.key] = std::move(result.rects);
    } else {
      file_picture(engine, result);
    }
  }
  evict_over_budget(engine);
}
