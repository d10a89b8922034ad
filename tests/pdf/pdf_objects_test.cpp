// The PDF object reader: values, object headers, streams, trailers and object
// streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf/objects.h"

namespace {

// Feeds small hand-written PDF fragments and files to the object reader and compares what comes
// back. Single values go through a cursor and are turned into compact text, so one string
// comparison covers a whole tree. Whole files go through pdfw_read_pdf, whose result holds the
// objects by number, a merged trailer and an error text that is empty on success. The files carry
// no cross-reference table with offsets, so objects have to be found by scanning for their
// headers.
PdfValuePtr parse(std::string_view text) {
  PdfCursor c{text, 0};
  return pdfw_parse_object(c, 0);
}

// A compact text of a value, to compare whole trees.
std::string show(const PdfValuePtr& v) {
  // A missing value, the sign of a failed parse, must stay distinct from the PDF object null,
  // which is a value of its own and prints as "null".
  if (!v) return "<none>";
  switch (v->kind) {
    case kPdfNull: return "null";
    case kPdfAtom: return "atom:" + v->text;
    case kPdfName: return "name:" + v->text;
    case kPdfString: return "str:" + v->text;
    case kPdfRef: return "ref:" + std::to_string(v->ref_num) + "," + std::to_string(v->ref_gen);
    case kPdfArray: {
      std::string s = "[";
      // A space follows every item, the last one too, which is why expected texts read "[ref:5,0
      // ]".
      for (auto& i : v->items) s += show(i) + " ";
      return s + "]";
    }
    case kPdfDict: {
      std::string s = "{";
      // Entries print in stored order with repeated keys kept, so a comparison also checks order
      // and duplicates.
      for (auto& [k, i] : v->entries) s += k + "=" + show(i) + " ";
      return s + "}";
    }
  }
  return "?";
}

std::string deflate(const std::string& data) {
  // compressBound gives the largest size the output can need. compress2 then replaces size with
  // the length really written, and the string is cut to it.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

// The least a file needs to be read: a trailer with a /Root. Some tests make object 1 a plain
// string, so the reader doesn't insist on a catalog there.
const char* kTrailer = "trailer\n<< /Root 1 0 R >>\n";

TEST(PdfObjects, ValuesParseAsWritten) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"(a\\)b)", "str:a)b"},
      {"(\\101)", "str:A"},
      {"(\\0411)", "str:!1"},
      {"(a(b)c)", "str:a(b)c"},
      {"(line\\\r\nnext\\n)", "str:linenext\n"},
      {"(\\q\\\\)", "str:q\\"},
      {"(open to the end", "str:open to the end"},
      {"(ends in \\", "str:ends in \\"},
      {"<41 4>", std::string("str:A") + char(0x40)},
      {"<>", "str:"},
      {"<4x1>", "str:A"},
      {"/Name#20x", "name:/Name#20x"},
      {"/", "name:/"},
      {"[5 0 R]", "[ref:5,0 ]"},
      {"[5 0 Rx]", "[atom:5 atom:0 atom:Rx ]"},
      {"[5 %c\n 0 R]", "[ref:5,0 ]"},
      {"[1 2 3]", "[atom:1 atom:2 atom:3 ]"},
      {"[-3.5 true null]", "[atom:-3.5 atom:true null ]"},
      {"<</A 1 /A 2 /B[/C]>>", "{/A=atom:1 /A=atom:2 /B=[name:/C ] }"},
      {"<<>>", "{}"},
      {"<</A 1 2 /B>>", "<none>"},   // a key that is no name
      {"<</A [1 2>>", "<none>"},     // left open
      {"[1 2", "<none>"},
      {")", "<none>"},
      {"{", "<none>"},
      {"", "<none>"},
      {"% only a comment", "<none>"},
      {"null", "null"},
  };
  // Some rules the table fixes: an octal escape takes three digits at most, so \0411 is "!"
  // followed by "1". An odd last hex digit is filled with 0, making 4 into 0x40, and characters
  // that aren't hex are skipped. Names keep their slash and their #20 undecoded. Two integers and
  // an R form a reference only if the R ends there, so "5 0 Rx" stays three atoms. An unclosed
  // literal string is accepted, an unclosed array or dictionary isn't.
  for (const Case& c : cases) EXPECT_EQ(show(parse(c.text)), c.want) << c.text;
}

TEST(PdfObjects, DepthIsHeldAt200) {
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_NE(parse(nested(201)), nullptr);  // depths 0 to 200
  EXPECT_EQ(parse(nested(202)), nullptr);
  // A long run of opening brackets must be turned away at the limit too, rather than going one
  // level deeper for every bracket.
  EXPECT_EQ(parse(std::string(10000, '[')), nullptr);
}

TEST(PdfObjects, IntegersAndKeywords) {
  int32_t n = 0;
  auto atom = [](std::string text) {
    auto v = std::make_shared<PdfValue>();
    v->kind = kPdfAtom;
    v->text = std::move(text);
    return v;
  };
  EXPECT_TRUE(pdfw_atom_int(atom("-12"), n));
  EXPECT_EQ(n, -12);
  // Values beyond 32 bits are held at the nearest end of the range and still count as integers,
  // while a fraction, a lone sign or empty text is refused.
  EXPECT_TRUE(pdfw_atom_int(atom("+99999999999"), n));
  EXPECT_EQ(n, INT32_MAX);
  EXPECT_TRUE(pdfw_atom_int(atom("-99999999999"), n));
  EXPECT_EQ(n, INT32_MIN);
  EXPECT_FALSE(pdfw_atom_int(atom("12.5"), n));
  EXPECT_FALSE(pdfw_atom_int(atom(""), n));
  EXPECT_FALSE(pdfw_atom_int(atom("-"), n));
  EXPECT_TRUE(pdfw_keyword_at("endobj", 0, "endobj"));
  // A keyword has to be followed by a delimiter, white space or the end of the text. "<" is a
  // delimiter, so this one counts, whereas the "x" in the next makes it a longer word.
  EXPECT_TRUE(pdfw_keyword_at("endobj<<", 0, "endobj"));
  EXPECT_FALSE(pdfw_keyword_at("endobjx", 0, "endobj"));
  EXPECT_FALSE(pdfw_keyword_at("endo", 0, "endobj"));
  // Two comments with different line ends are passed over along with the white space. The control
  // byte is the eleventh character, hence position 10.
  PdfCursor c{" \t%x\r\n% y\n\x01", 0};
  pdfw_skip_space_and_comments(c);
  EXPECT_EQ(c.pos, 10u);  // stops at the control byte, an ordinary character
}

TEST(PdfObjects, HeadersAreFoundByTheirShape) {
  std::string pdf =
      "%PDF-1.4\n1 0obj (one) endobj\nx2 0 obj (two) endobj\n0 0 obj (zero) endobj\n"
      "8000001 0 obj (big) endobj\n8000000 0 obj (max) endobj\n3 1 obj\n(three)\nendobj\n"
      "4 0 obj (no end)\n/5 0 obj (after a delimiter) endobj\n" +
      std::string(kTrailer);
  // The space before "obj" may be missing, but the number must begin a token, so "x2" is no header
  // while "/5" is, as the slash is a delimiter. Number 0 and numbers above 8000000 are left out,
  // and so is object 4, which has no endobj before the next header.
  PdfFile f = pdfw_read_pdf(pdf);
  ASSERT_EQ(f.error, "");
  std::string numbers;
  // The objects are walked in rising order of number, which makes the joined text predictable.
  for (auto& [n, o] : f.objects) numbers += std::to_string(n) + ":" + o.value->text + " ";
  EXPECT_EQ(numbers, "1:one 3:three 5:after a delimiter 8000000:max ");
  EXPECT_EQ(f.objects[3].generation, 1);
}

TEST(PdfObjects, IncrementalUpdatesTakeTheLastDefinitionAndTrailerEntries) {
  std::string pdf =
      "%PDF-1.4\n1 0 obj <</Type /Catalog>> endobj\n2 0 obj (first) endobj\n"
      "trailer\n<< /Root 1 0 R /Info 2 0 R /ID [<01><02>] /Size 3 >>\n"
      "2 0 obj (second) endobj\n3 0 obj <</Type /Catalog /Version /1.7>> endobj\n"
      "trailer\n<< /Root 3 0 R /Prev 10 >>\n";
  PdfFile f = pdfw_read_pdf(pdf);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.objects[2].value->text, "second");
  // The later /Root replaces the earlier one, while /Info and /ID, absent from the second trailer,
  // are kept from the first. /Size and /Prev describe the old file's layout and are dropped.
  EXPECT_EQ(show(f.trailer), "{/Root=ref:3,0 /Info=ref:2,0 /ID=[str:\x01 str:\x02 ] }");
}

TEST(PdfObjects, StreamExtents) {
  // The length's object has two headers: the later one counts.
  std::string data = "BT (1 0 obj) Tj ET endobj";
  std::string pdf = "%PDF-1.4\n9 0 obj 3 endobj\n1 0 obj <</Length 9 0 R>>\nstream\r\n" + data +
                    "\nendstream\nendobj\n9 0 obj " + std::to_string(data.size()) + " endobj\n" + kTrailer;
  // The data holds text shaped like an object header and an "endobj", so a scan that went into it
  // would cut the stream short or find a false object. The length, 25, must come from the second
  // definition of object 9, since the first says 3.
  PdfFile f = pdfw_read_pdf(pdf);
  ASSERT_EQ(f.error, "");
  EXPECT_TRUE(f.objects[1].has_stream);
  EXPECT_EQ(f.objects[1].stream, data);
  EXPECT_EQ(f.objects.size(), 2u);  // nothing from inside the data

  // A wrong length reads up to "endstream", less the line end before it.
  pdf = "%PDF-1.4\n1 0 obj <</Length 3>> stream\nabcdef\r\nendstream endobj\n" + std::string(kTrailer);
  // Three bytes in, no "endstream" follows, so the stated length is rejected. The CR and LF before
  // the keyword both belong to the line end, not to the data.
  f = pdfw_read_pdf(pdf);
  EXPECT_EQ(f.objects[1].stream, "abcdef");

  // No length: the same; a stream with no "endstream" after it is dropped.
  pdf = "%PDF-1.4\n1 0 obj <<>> stream\nxy\nendstream endobj\n2 0 obj <</Length 2>> stream\nzz endobj\n" +
        std::string(kTrailer);
  f = pdfw_read_pdf(pdf);
  EXPECT_EQ(f.objects[1].stream, "xy");
  // The whole object goes, not just its data, even though its stated length fits the two bytes.
  EXPECT_EQ(f.objects.count(2), 0u);
}

TEST(PdfObjects, CrossReferenceStreamsWinOverClassicTrailers) {
  std::string pdf =
      "%PDF-1.5\n1 0 obj <</Type /Catalog>> endobj\n2 0 obj <</Type /Catalog>> endobj\n"
      "trailer\n<< /Root 1 0 R /Info 7 0 R >>\n"
      "5 0 obj <</Type /XRef /Root 2 0 R /Length 4>> stream\nabcd\nendstream endobj\n";
  PdfFile f = pdfw_read_pdf(pdf);
  ASSERT_EQ(f.error, "");
  // /Root comes from the cross-reference stream and /Info, which that lacks, from the classic
  // trailer. The stream's own /Type and /Length don't enter the merged trailer.
  EXPECT_EQ(show(f.trailer), "{/Root=ref:2,0 /Info=ref:7,0 }");
  EXPECT_EQ(f.objects.count(5), 0u);  // the cross-reference stream itself is gone
}

// The data starts with n pairs of object number and offset, and first is where the objects begin
// once decoded. Offsets count from there. /Length is that of the data as given, so compressed data
// is passed in already compressed.
std::string object_stream_pdf(const std::string& dict_extra, const std::string& data, int n, int first) {
  return "%PDF-1.5\n1 0 obj <</Type /Catalog>> endobj\n4 0 obj (direct) endobj\n"
         "10 0 obj <</Type /ObjStm /N " +
         std::to_string(n) + " /First " + std::to_string(first) + " " + dict_extra +
         " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream\nendobj\n" + kTrailer;
}

TEST(PdfObjects, ObjectStreamsAreUnpacked) {
  // Objects 3 and 4 and a pair beyond the bound; the direct 4 wins.
  std::string body = "3 0 4 9 2147483000 16 (packed) (lost) (huge)";
  // The three pairs take 22 characters, so first is 22. From there (packed) is at 0, (lost) at 9
  // and (huge) at 16.
  std::string pdf = object_stream_pdf("", body, 3, 22);
  PdfFile f = pdfw_read_pdf(pdf);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.objects.count(10), 0u);
  EXPECT_EQ(f.objects[3].value->text, "packed");
  EXPECT_EQ(f.objects[3].generation, 0);
  EXPECT_EQ(f.objects[4].value->text, "direct");
  // The highest number left is 4, so the pair with the huge number was dropped without failing the
  // file.
  EXPECT_EQ(f.objects.rbegin()->first, 4);

  // Flate with PNG rows of None and Up.
  std::string packed = "3 0 (flated)";
  std::string rows;
  const int columns = 4;
  std::string prev(columns, '\0');
  // The 12 characters make three rows of four, tagged None, Up, None. An Up row stores the
  // difference from the plain row above, byte by byte and modulo 256: "(" under "3" is 40 - 51 =
  // -11, stored as 245.
  for (size_t at = 0; at < packed.size(); at += columns) {
    std::string row = packed.substr(at, columns);
    row.resize(columns, ' ');
    bool up = (at / columns) % 2 == 1;
    rows += char(up ? 2 : 0);
    for (int j = 0; j < columns; j++) rows += up ? char(row[j] - prev[j]) : row[j];
    // The next row is measured against the plain characters, not the encoded ones, so prev takes
    // the row before encoding.
    prev = row;
  }
  // Each row's own tag decides how it is undone, so both kinds are read under the one /Predictor
  // value. The pair "3 0 " takes four characters, hence first is 4.
  pdf = object_stream_pdf("/Filter [/FlateDecode] /DecodeParms <</Predictor 12 /Columns 4>>", deflate(rows), 1, 4);
  f = pdfw_read_pdf(pdf);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.objects[3].value->text, "flated");

  // A Paeth row, a second filter or another filter can't be read.
  std::string paeth = rows;
  // The first byte of the rows is the first row's tag, and 4 marks it as Paeth.
  paeth[0] = 4;
  for (const std::string& bad : {object_stream_pdf("/Filter /FlateDecode /DecodeParms [<</Predictor 12 /Columns 4>>]",
                                                   deflate(paeth), 1, 4),
                                 object_stream_pdf("/Filter [/FlateDecode /ASCIIHexDecode]", deflate(packed), 1, 4),
                                 object_stream_pdf("/Filter /LZWDecode", packed, 1, 4),
                                 object_stream_pdf("/Filter /FlateDecode", "not deflated", 1, 4)}) {
    f = pdfw_read_pdf(bad);
    EXPECT_EQ(f.error, "This PDF packs its objects in a way that can't be read here.");
    // One object stream that can't be read fails the whole file: even the directly written objects
    // 1 and 4 aren't handed out, so a caller never gets a file with objects silently missing.
    EXPECT_TRUE(f.objects.empty());
  }
}

TEST(PdfObjects, AFileWithoutATrailerCantBeRead) {
  // A trailer counts only if its dictionary is complete and has a /Root: one of these has just a
  // /Size, and another breaks off before it closes.
  for (const char* pdf : {"%PDF-1.4\n1 0 obj (x) endobj\n", "%PDF-1.4\n1 0 obj (x) endobj\ntrailer << /Size 2 >>\n",
                          "", "trailer <</Root 1 0 R"}) {
    EXPECT_EQ(pdfw_read_pdf(pdf).error, "This file doesn't look like a PDF that can be read.") << pdf;
  }
  // A value open to the end of the file is left out and the rest is read.
  PdfFile f = pdfw_read_pdf(std::string("%PDF-1.4\n1 0 obj (x) endobj\n") + kTrailer + "2 0 obj <4142");
  EXPECT_EQ(f.error, "");
  // Only object 1 remains. The unfinished object 2 stands after the trailer and does no harm to
  // what was read before it.
  EXPECT_EQ(f.objects.size(), 1u);
}

}  // namespace
