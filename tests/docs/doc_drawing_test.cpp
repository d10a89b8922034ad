/*
 * Checks the reading of SVG and DXF drawings into polylines, placed texts and a bounding box, and
 * the character preview drawn from them. svg_read and dxf_read are called directly for geometry,
 * and drawing_read for what ends up in a Document: size, title, page text, preview and error. The
 * two formats differ in the direction of y, which the y_up flag carries to the preview. Small
 * helpers wrap SVG bodies and DXF entities so that each case shows just the part under test.
 */
#include "docs/drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"

namespace {

// The attributes are pasted right behind the namespace's closing quote, so a non-empty attrs must
// begin with a space.
std::string svg(const std::string& body, const std::string& attrs = "") {
  return "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"" + attrs + ">" + body + "</svg>";
}

// Uses EXPECT because a gtest ASSERT returns without a value and can't stand in a function that
// returns a string. If the fixture can't be read, the calling test goes on and fails at its own
// checks.
std::string plan_dxf() {
  std::string bytes;
  EXPECT_TRUE(file_read_all(VD_TEST_DIR "/fixtures/plan.dxf", bytes));
  return bytes;
}

TEST(DocDrawing, SvgShapesGiveTheirLinesAndBox) {
  // Boxes are in SVG's own direction, y growing down, after transforms. In the nested case x runs
  // from 1*2+100 = 102 to 5*2+100 = 110, and y from 52 to 56. In the curves case the first cubic
  // reaches 3/4 of its control height, 7.5, and S mirrors the control point, giving -7.5. The
  // viewBox case scales by 100/10.
  const struct {
    const char* name;
    std::string bytes;
    // Counts polylines alone. A text adds none, yet its anchor still widens the box, as the label
    // at y = 30 shows.
    size_t lines;
    double min_x, min_y, max_x, max_y;
  } cases[] = {
      {"rect", svg("<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>"), 1, 10, 20, 40, 60},
      {"line and polygon", svg("<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"-5\"/><polygon points=\"1,1 9,1 9,9\"/>"), 2, 0, -5, 9, 9},
      {"circle and ellipse", svg("<circle cx=\"50\" cy=\"50\" r=\"10\"/><ellipse cx=\"0\" cy=\"0\" rx=\"4\" ry=\"2\"/>"), 2, -4, -2, 60, 60},
      {"path with two subpaths", svg("<path d=\"M0,0 L10,0 l0,10 H0 V5 z M20 20 h5\"/>"), 2, 0, 0, 25, 20},
      // A half circle of radius 10 from (0,0) to (20,0), bulging down (y grows down).
      {"path arc", svg("<path d=\"M0 0 A10 10 0 0 0 20 0\"/>"), 1, 0, 0, 20, 10},
      {"path curves", svg("<path d=\"M0 0 C0 10 10 10 10 0 S20 -10 20 0 Q25 5 30 0 T40 0\"/>"), 1, 0, -7.5, 40, 7.5},
      {"translate and scale compose down the tree",
       svg("<g transform=\"translate(100 50)\"><g transform=\"scale(2)\"><rect x=\"1\" y=\"1\" width=\"4\" height=\"2\"/></g></g>"),
       1, 102, 52, 110, 56},
      {"rotate about a point", svg("<line x1=\"10\" y1=\"0\" x2=\"20\" y2=\"0\" transform=\"rotate(90, 10, 0)\"/>"), 1, 10, 0, 10, 10},
      {"matrix", svg("<line x1=\"1\" y1=\"1\" x2=\"2\" y2=\"2\" transform=\"matrix(1 0 0 1 5 6)\"/>"), 1, 6, 7, 7, 8},
      {"viewBox scaled to the size", svg("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>", " viewBox=\"0 0 10 10\" width=\"100\" height=\"100\""), 1, 0, 0, 100, 100},
      {"text anchors count", svg("<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\"/><text x=\"5\" y=\"30\">Label</text>"), 1, 0, 0, 10, 30},
      {"defs and use left out", svg("<defs><rect id=\"r\" width=\"500\" height=\"500\"/></defs><use href=\"#r\"/><rect width=\"1\" height=\"1\"/>"), 1, 0, 0, 1, 1},
      {"bad numbers stop the path", svg("<path d=\"M0 0 L 10 10 L nan 4 L 50 50\"/>"), 1, 0, 0, 10, 10},
  };
  for (const auto& c : cases) {
    const Drawing d = svg_read(c.bytes);
    EXPECT_FALSE(d.y_up) << c.name;
    EXPECT_EQ(d.polylines.size(), c.lines) << c.name;
    // A tolerance is needed because rotation and arcs go through sines and cosines. It is still
    // tight enough that a curve's box has to reach the crest of the curve.
    EXPECT_NEAR(d.min_x, c.min_x, 1e-6) << c.name;
    EXPECT_NEAR(d.min_y, c.min_y, 1e-6) << c.name;
    EXPECT_NEAR(d.max_x, c.max_x, 1e-6) << c.name;
    EXPECT_NEAR(d.max_y, c.max_y, 1e-6) << c.name;
  }
}

TEST(DocDrawing, SvgTextsKeepTheirAnchors) {
  // The tspan gives no x of its own, so it takes the 1 of its parent and, moved by 10, lands at
  // 11, while its y of 9 replaces the 2. Line breaks and runs of blanks shrink to one space, and
  // the blank text gives no entry, which leaves two.
  const Drawing d = svg_read(svg(
      "<g transform=\"translate(10,0)\"><text x=\"1\" y=\"2\">Cell\n  wall<tspan y=\"9\">Nucleus</tspan></text></g>"
      "<text>  </text>"));
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].text, "Cell wall");
  EXPECT_DOUBLE_EQ(d.texts[0].at.x, 11);
  EXPECT_DOUBLE_EQ(d.texts[0].at.y, 2);
  EXPECT_EQ(d.texts[1].text, "Nucleus");
  EXPECT_DOUBLE_EQ(d.texts[1].at.x, 11);
  EXPECT_DOUBLE_EQ(d.texts[1].at.y, 9);
}

TEST(DocDrawing, HostileSvgIsReadSafely) {
  // Each entity repeats the one before it ten times, so d stands for 1000 copies of "lol". Finding
  // two copies side by side would prove that the nested entities were expanded.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"0\" y=\"0\">&d;</text><rect width=\"2\" height=\"2\"/></svg>";
  const Drawing laughed = svg_read(laughs);
  for (const DrawText& t : laughed.texts) EXPECT_EQ(t.text.find("lollol"), std::string::npos);

  std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"3\" height=\"3\"/>";
  // A million open groups would exhaust the stack of a reader that recursed without a limit. The
  // first rect comes before them and must survive.
  for (int i = 0; i < 1000000; ++i) deep += "<g>";
  deep += "<rect width=\"900\" height=\"900\"/>";
  for (int i = 0; i < 1000000; ++i) deep += "</g>";
  deep += "</svg>";
  const Drawing d = svg_read(deep);
  ASSERT_EQ(d.polylines.size(), 1u);  // the rect below the depth cap is left out
  EXPECT_DOUBLE_EQ(d.max_x, 3);

  // Covers input with no svg at all and shapes with unusable numbers: 1e400 is beyond a double, so
  // the path has no valid start, and a circle can't have a negative radius.
  for (const std::string& bad : {std::string(), std::string("junk"), std::string("<html><p>x</p></html>"),
                                 svg("<path d=\"M 1e400 0 L 5 5\"/><circle r=\"-4\"/>")}) {
    const Drawing none = svg_read(bad);
    EXPECT_TRUE(none.polylines.empty()) << bad;
  }

  Document doc;
  // In these tests the third argument is false for SVG and true for DXF, and the last is the
  // preview width in columns. Failure is reported through doc.error.
  drawing_read(doc, "not a drawing", false, 72);
  EXPECT_EQ(doc.error, "This drawing couldn't be read.");
}

// The size is the file's own, not the box of its shapes (a small rect at
// 10,10); its <title> is the document's title.
TEST(DocDrawing, SvgSizeAndTitleAreTheFilesOwn) {
  const std::string shapes = "<rect x=\"10\" y=\"10\" width=\"5\" height=\"5\"/>";
  // Plain numbers and px become numbers, while other units stay as strings. A missing side follows
  // the viewBox's shape: 8.5in * 110/85 gives 11in, and 60 * 20/30 gives 40. Without a usable size
  // or viewBox the 5 by 5 box of the shapes is used, not counting its offset of 10.
  const struct {
    const char* name;
    std::string attrs;
    json width, height;  // null: not given
  } cases[] = {
      {"pixels", " width=\"200\" height=\"100px\"", 200, 100},
      {"a unit", " width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\"", "210mm", "297mm"},
      {"viewBox alone", " viewBox=\"0 0 50 40\"", 50, 40},
      {"percentages take the viewBox", " width=\"100%\" height=\"100%\" viewBox=\"-5 -5 64 32\"", 64, 32},
      {"height from the viewBox's shape", " width=\"8.5in\" viewBox=\"0 0 85 110\"", "8.5in", "11in"},
      {"width from the viewBox's shape", " height=\"60\" viewBox=\"0 0 20 30\"", 40, 60},
      {"only what is given", " width=\"3cm\"", "3cm", nullptr},
      {"nothing given: the shapes' box", "", 5, 5},
      {"nonsense: the shapes' box", " width=\"-4\" height=\"wide\" viewBox=\"0 0 0 9\"", 5, 5},
  };
  for (const auto& c : cases) {
    Document doc;
    drawing_read(doc, svg(shapes, c.attrs), false, 72);
    ASSERT_EQ(doc.error, "") << c.name;
    // A missing key is compared as null, so the case that gives a width alone also fails if a
    // height is made up.
    EXPECT_EQ(doc.info.contains("width") ? doc.info["width"] : json(), c.width) << c.name;
    EXPECT_EQ(doc.info.contains("height") ? doc.info["height"] : json(), c.height) << c.name;
    EXPECT_FALSE(doc.info.contains("title")) << c.name;
  }

  Document titled;
  // The title inside the group belongs to that shape, so it must not replace the title that is a
  // direct child of the svg.
  drawing_read(titled, svg("<title> Plant\n  cell </title><g><title>A shape</title>" + shapes + "</g>"), false, 72);
  EXPECT_EQ(json_get_string(titled.info, "title", ""), "Plant cell");
  ASSERT_EQ(titled.pages.size(), 1u);
  EXPECT_EQ(titled.pages[0].text, "");  // titles are no texts of the drawing
}

TEST(DocDrawing, DxfPlanGivesLinesTextAndBox) {
  const Drawing d = dxf_read(plan_dxf());
  EXPECT_TRUE(d.y_up);
  // Two lines, the closed polyline, the circle.
  ASSERT_EQ(d.polylines.size(), 4u);
  // A closed polyline repeats its first point at the end, so four corners take five points. The
  // preview can then draw it like an open line.
  EXPECT_EQ(d.polylines[2].size(), 5u);
  EXPECT_DOUBLE_EQ(d.polylines[2].front().x, d.polylines[2].back().x);
  EXPECT_DOUBLE_EQ(d.polylines[2].front().y, d.polylines[2].back().y);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].text, "Lab bench");
  EXPECT_NEAR(d.texts[0].at.x, 12, 1e-9);
  EXPECT_NEAR(d.texts[0].at.y, 20, 1e-9);
  EXPECT_NEAR(d.min_x, 0, 1e-9);
  EXPECT_NEAR(d.min_y, 0, 1e-9);
  EXPECT_NEAR(d.max_x, 100, 1e-9);
  EXPECT_NEAR(d.max_y, 50, 1e-9);
  // Blank lines or junk after the end marker, a byte order mark before it.
  EXPECT_EQ(dxf_read(plan_dxf() + "\n\n\njunk").polylines.size(), 4u);
  EXPECT_EQ(dxf_read("\xEF\xBB\xBF" + plan_dxf()).polylines.size(), 4u);
}

// DXF comes as pairs of lines, a group code and then its value. The entities given must be whole
// pairs ending in a line break, or every later code would be read as a value.
std::string dxf_entities(const std::string& entities) {
  return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

TEST(DocDrawing, DxfEntitiesAndHostileInput) {
  const Drawing arc = dxf_read(dxf_entities(
      "0\nARC\n8\n0\n10\n0\n20\n0\n40\n10\n50\n0\n51\n90\n"
      "0\nMTEXT\n8\n0\n10\n5\n20\n5\n3\nFirst \\Pline \n1\n{\\fArial|b1;bold}\\~and \\S1^2;\n"
      "0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n0\n73\n3\n74\n0\n10\n0\n20\n0\n10\n5\n20\n5\n10\n10\n20\n0\n"));
  ASSERT_EQ(arc.polylines.size(), 2u);
  // Codes 50 and 51 are the arc's angles in degrees, so from 0 to 90 at radius 10 it runs from
  // (10,0) to (0,10).
  EXPECT_NEAR(arc.polylines[0].front().x, 10, 1e-9);
  EXPECT_NEAR(arc.polylines[0].back().y, 10, 1e-9);
  // The spline declares no knots, and its three control points come out as three points.
  EXPECT_EQ(arc.polylines[1].size(), 3u);
  ASSERT_EQ(arc.texts.size(), 1u);
  // Long MTEXT is split, with code 3 holding the earlier piece and code 1 the last. In the joined
  // text \P is a line break, \~ a space and \S1^2; a stacked fraction, while the braces and the
  // font switch vanish.
  EXPECT_EQ(arc.texts[0].text, "First \nline bold and 1/2");

  // Counts that promise far more points than follow, or points before them.
  const Drawing lied = dxf_read(dxf_entities(
      "0\nLWPOLYLINE\n8\n0\n90\n2000000000\n70\n1\n20\n7\n42\n1\n10\n1\n20\n1\n10\n2\n20\n2\n10\n3\n20\n1\n"
      "0\nSPLINE\n8\n0\n72\n1000000000\n73\n-5\n74\n2000000000\n41\n3\n21\n4\n40\n0\n"));
  ASSERT_EQ(lied.polylines.size(), 1u);
  // Three vertices plus the closing point. The 20 and the bulge 42 ahead of the first 10 have no
  // vertex to belong to and must be ignored, as a bulge of 1 would turn a side into an arc with
  // more points.
  EXPECT_EQ(lied.polylines[0].size(), 4u);

  // The zero byte is added by count, because a string built from a literal ends at the first zero
  // byte.
  std::string binary = "AutoCAD Binary DXF\r\n\x1a";
  binary += std::string(1, '\0') + "junk";
  // The LINE case holds a coordinate of 5000 digits, far beyond the range of a double.
  for (const std::string& bad : {std::string(), binary, std::string("\x01\x02\xff junk\n\n\n"),
                                 std::string("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n") + std::string(5000, '9'),
                                 std::string("999\ncomment only\n")}) {
    const Drawing d = dxf_read(bad);
    EXPECT_TRUE(d.polylines.empty());
    EXPECT_TRUE(d.texts.empty());
  }
}

TEST(DocDrawing, PreviewDrawsLinesAndTexts) {
  Document doc;
  drawing_read(doc, plan_dxf(), true, 72);
  ASSERT_EQ(doc.error, "");
  ASSERT_EQ(doc.pages.size(), 1u);
  const DocPage& page = doc.pages[0];
  EXPECT_EQ(page.label, "Page 1");
  EXPECT_EQ(page.text, "Lab bench");
  EXPECT_EQ(json_get_int(doc.info, "lines", 0), 4);
  EXPECT_DOUBLE_EQ(json_get_double(doc.info, "width", 0), 100);
  EXPECT_DOUBLE_EQ(json_get_double(doc.info, "height", 0), 50);
  ASSERT_EQ(page.preview.size(), 18u);  // 72 x 50/100 / 2
  // The label's row depends on scaling, so the test asks just that some row holds it in one piece,
  // not overwritten by lines.
  bool label = false;
  for (const std::string& line : page.preview) {
    EXPECT_LE(line.size(), 72u);
    EXPECT_TRUE(line.empty() || line.back() != ' ');
    label = label || line.find("Lab bench") != std::string::npos;
  }
  EXPECT_TRUE(label);
  // North is up: the bottom line y = 0 is the last row, and the right line
  // meets it in a corner.
  EXPECT_EQ(page.preview.back(), std::string(71, '-') + "+");
  EXPECT_EQ(page.preview.front(), std::string(71, ' ') + "|");

  // SVG's y grows down: the same line at y = 0 is the first row.
  const Drawing flat = svg_read(svg("<polyline points=\"0,0 100,0 100,50\"/>"));
  // The height follows from the raised width: 8 columns * 50/100 gives 4, halved to 2 rows because
  // a character is about twice as high as it is wide.
  const std::vector<std::string> rows = drawing_preview(flat, 2);  // width raised to 8
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "-------+");
  EXPECT_EQ(rows[1], "       |");

  Drawing text_only;
  text_only.texts.push_back({"Just\nwords", {0, 0}});
  // With no lines there is nothing to scale against, so the texts are listed one line per row.
  EXPECT_EQ(drawing_preview(text_only, 72), (std::vector<std::string>{"Just", "words"}));
  EXPECT_TRUE(drawing_preview(Drawing{}, 72).empty());
}

}  // namespace
