// The protected-copy writer: every object of the file written again with its
// strings and streams encrypted, then the encryption dictionary, a classic
// cross-reference table and the trailer.
#include "pdf/protect.h"

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The highest generation a cross-reference entry can carry; objects above it
// are left out of the copy.
constexpr int32_t kMaxGeneration = 65535;

PdfEditResult failure(const char* message) {
  PdfEditResult r;
  r.error = message;
  return r;
}

// Other bytes may stand before the marker, which can begin at offset 1024 at the latest; the extra
// five bytes let a marker starting there fit in the window.
bool starts_as_pdf(std::string_view pdf) {
  size_t at = pdf.substr(0, 1024 + 5).find("%PDF-");
  return at != std::string_view::npos && at <= 1024;
}

// Both identifier strings of the copy.
std::pair<std::string, std::string> file_identifiers(const PdfValue& trailer, std::string_view pdf) {
  PdfValuePtr id = pdfw_dict_get(trailer, "/ID");
  if (id && id->kind == kPdfArray && id->items.size() == 2 && id->items[0]->kind == kPdfString &&
      !id->items[0]->text.empty()) {
    const std::string& first = id->items[0]->text;
    const PdfValuePtr& second = id->items[1];
    // A second identifier that isn't a string is replaced by the first, so the copy gets two
    // strings in either case.
    return {first, second->kind == kPdfString ? second->text : first};
  }
  // Without a usable /ID, one is made from the start of the file and fresh bytes from
  // pdfw_random16, and serves as both identifiers.
  std::string seed(pdf.substr(0, 4096));
  seed += pdfw_random16();
  std::string digest = pdfw_md5(seed);
  return {digest, digest};
}

void append_number(std::string& out, int64_t n) {
  // The longest 64-bit number takes 20 characters with its sign, plus the terminating zero.
  char buf[24];
  int len = std::snprintf(buf, sizeof buf, "%" PRId64, n);
  out.append(buf, len);
}

}  // namespace

// Writes the value recursively. An empty object_key means strings are written unencrypted;
// otherwise each string at any depth is encrypted with that key. The recursion is bounded by the
// depth limit the parser applied.
void pdfw_write_object(std::string& out, const PdfValuePtr& value, std::string_view object_key) {
  if (!value) {
    out += "null";
    return;
  }
  switch (value->kind) {
    case kPdfNull:
      out += "null";
      return;
    case kPdfAtom:
    case kPdfName:
      out += value->text;
      return;
    case kPdfString:
      out += '<';
      // Hex form needs no escaping, whatever bytes the encryption yields.
      out += pdfw_hex(object_key.empty() ? value->text : pdfw_encrypt_data(object_key, value->text));
      out += '>';
      return;
    case kPdfArray:
      out += '[';
      for (size_t i = 0; i < value->items.size(); i++) {
        if (i) out += ' ';
        pdfw_write_object(out, value->items[i], object_key);
      }
      out += ']';
      return;
    case kPdfDict:
      out += "<<";
      for (const auto& [key, v] : value->entries) {
        out += key;
        out += ' ';
        pdfw_write_object(out, v, object_key);
        out += ' ';
      }
      out += ">>";
      return;
    case kPdfRef:
      // References go out unchanged, which works because the copy keeps the number and generation
      // of each object it writes.
      append_number(out, value->ref_num);
      out += ' ';
      append_number(out, value->ref_gen);
      out += " R";
      return;
  }
  out += "null";
}

PdfEditResult pdfw_write_protected_copy(std::string_view pdf, std::string_view user_password,
                                        std::string_view owner_password, const PdfPermissions& permissions) {
  if (!starts_as_pdf(pdf)) return failure("That isn't a PDF.");
  PdfFile file = pdfw_read_pdf(pdf);
  if (!file.error.empty()) {
    PdfEditResult r;
    r.error = std::move(file.error);
    return r;
  }
  // The reader doesn't decrypt, so an encrypted file would be encrypted a second time. The trailer
  // can be used without a check, since a read without error has one.
  if (pdfw_dict_get(*file.trailer, "/Encrypt")) return failure("This PDF already has a password - take it off first.");

  const int32_t p = pdfw_permission_value(permissions);
  const auto [first_id, second_id] = file_identifiers(*file.trailer, pdf);
  // The order matters: the file key takes in the owner entry, the permission value and the first
  // identifier, and the user entry takes in the key. The same o, p and first_id must be written
  // below, or a viewer will derive a different key.
  const std::string o = pdfw_owner_entry(owner_password, user_password);
  const std::string key = pdfw_file_key(user_password, o, p, first_id, 16, 4);
  const std::string u = pdfw_user_entry(key, first_id) + pdfw_random16();

  std::string out;
  out.reserve(pdf.size() + pdf.size() / 4 + 4096);
  out += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  // The encryption dictionary takes the number after the highest one in use. If the highest is 7,
  // e is 8, the table has entries 0 to 8 and /Size is 9.
  const int32_t e = file.objects.empty() ? 1 : file.objects.rbegin()->first + 1;
  // Offset of each object written, by number; -1 for a free number.
  std::vector<int64_t> offsets(size_t(e) + 1, -1);
  std::vector<int32_t> generations(size_t(e) + 1, 0);

  for (const auto& [number, object] : file.objects) {
    // Objects left out keep the offset -1 and appear as free entries in the table.
    if (!object.value || object.generation > kMaxGeneration) continue;
    offsets[number] = int64_t(out.size());
    generations[number] = object.generation;
    // The key depends on number and generation, so both must be the ones written in the header
    // below.
    const std::string object_key = pdfw_object_key(key, number, object.generation);
    append_number(out, number);
    out += ' ';
    append_number(out, object.generation);
    out += " obj\n";
    if (!object.has_stream) {
      pdfw_write_object(out, object.value, object_key);
    } else {
      // Encrypted before the dictionary is written, because /Length must give the size of the
      // encrypted data.
      const std::string data = pdfw_encrypt_data(object_key, object.stream);
      // A copy of the top level only. Setting /Length swaps one pointer in the copy and leaves the
      // value that was read as it is; it also replaces an indirect /Length with a plain number.
      auto dict = std::make_shared<PdfValue>(*object.value);
      auto length = std::make_shared<PdfValue>();
      length->kind = kPdfAtom;
      length->text = std::to_string(data.size());
      pdfw_dict_set(*dict, "/Length", std::move(length));
      pdfw_write_object(out, dict, object_key);
      out += "\nstream\n";
      out += data;
      // The line end before "endstream" isn't counted in /Length.
      out += "\nendstream";
    }
    out += "\nendobj\n";
  }

  // Written by hand and not through the encrypting path: a viewer needs /O and /U in the clear to
  // work out the key.
  offsets[e] = int64_t(out.size());
  append_number(out, e);
  out += " 0 obj\n<</Filter /Standard /V 4 /R 4 /Length 128 /CF <</StdCF <</AuthEvent /DocOpen /CFM /AESV2 "
         "/Length 16>>>> /StmF /StdCF /StrF /StdCF /P ";
  append_number(out, p);
  out += " /O <";
  out += pdfw_hex(o);
  out += "> /U <";
  out += pdfw_hex(u);
  out += ">>>\nendobj\n";

  // Taken before the "xref" keyword is added, since startxref must point at the keyword itself.
  const size_t xref = out.size();
  out += "xref\n0 ";
  append_number(out, int64_t(e) + 1);
  out += '\n';
  char entry[32];
  // Number 0 heads the free list, and gaps in the numbering need entries too, because a viewer
  // finds an entry by its index. Each line is 20 bytes with its CR LF. The first object follows
  // the 15 header bytes, so with generation 0 its line reads "0000000015 00000 n".
  for (int32_t n = 0; n <= e; n++) {
    int len;
    if (n == 0)
      len = std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, 65535);
    else if (offsets[n] >= 0)
      len = std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", size_t(offsets[n]), generations[n]);
    else
      len = std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, 1);
    out.append(entry, len);
  }

  out += "trailer\n<</Size ";
  append_number(out, int64_t(e) + 1);
  out += " /Root ";
  // The trailer lies outside any object and so has no object key; its values are written
  // unencrypted.
  pdfw_write_object(out, pdfw_dict_get(*file.trailer, "/Root"), {});
  if (PdfValuePtr info = pdfw_dict_get(*file.trailer, "/Info")) {
    out += " /Info ";
    pdfw_write_object(out, info, {});
  }
  out += " /Encrypt ";
  append_number(out, e);
  out += " 0 R /ID [<";
  // Must be the very bytes that went into the file key, in the clear.
  out += pdfw_hex(first_id);
  out += "> <";
  out += pdfw_hex(second_id);
  out += ">]>>\nstartxref\n";
  append_number(out, int64_t(xref));
  out += "\n%%EOF\n";

  PdfEditResult r;
  r.ok = true;
  r.bytes = std::move(out);
  return r;
}
