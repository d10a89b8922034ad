/*
 * Holds the XML reader and the WebDAV helpers on top of it to their exact results. xml_parse turns
 * text into a tree under a root without a name, and on broken input gives what it could read
 * instead of an error. The find functions search that tree, and dav_multistatus and
 * dav_is_calendar pick a server's answers out of it. Their results include pointers to nodes, so
 * the tests keep the parsed root in a variable for as long as they look at them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan/calexchange/dav_xml.h"

namespace {

// The tree as one line: name[text]{children}, text only when not empty.
std::string shape(const XmlNode& n) {
  // The root has no name, so an empty document gives an empty line and everything else starts with
  // "{". An element's text is written in one piece before its children, so where it stood between
  // them isn't shown.
  std::string s = n.name;
  if (!n.text.empty()) s += "[" + n.text + "]";
  if (!n.children.empty()) {
    s += "{";
    for (size_t i = 0; i < n.children.size(); ++i) s += (i ? "," : "") + shape(n.children[i]);
    s += "}";
  }
  return s;
}

TEST(XmlParse, Trees) {
  struct Case {
    const char* xml;
    const char* tree;
  };
  // Only the first prefix is cut from a name, so a:b:c becomes b:c. In the case with crossed tags,
  // </a> closes b, so the 2 goes to a; then </b> closes a, and the 3 ends up on the root.
  const Case cases[] = {
      {"", ""},
      {"<d:multistatus xmlns:d=\"DAV:\"><cal:calendar-data/></d:multistatus>",
       "{multistatus{calendar-data}}"},
      {"<?xml version=\"1.0\"?><!DOCTYPE x><a\tb=\"1\"><b />t</a>", "{a[t]{b}}"},
      {"<D:href>x</D:href><href>y</href><a:b:c>z</a:b:c>", "{href[x],href[y],b:c[z]}"},
      // Closing names are not compared; a stray top-level closing tag is ignored.
      {"</x><a><b>1</a>2</b>3", "[3]{a[2]{b[1]}}"},
      {"<a> x <!-- <b> --> y </a>", "{a[ x  y ]}"},
      {"<a><![CDATA[<b>&amp;]]>&lt;</a>", "{a[<b>&amp;<]}"},
      {"<a><>1</a>", "{a[1]}"},
      // Unterminated pieces end the reading; what was read stays.
      {"<a>1<!-- never", "{a[1]}"},
      {"<a>1<b x=\"", "{a[1]}"},
      {"<a>1<![CDATA[tail", "{a[1tail]}"},
      {"<a>unclosed", "{a[unclosed]}"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(xml_parse(c.xml)), c.tree) << c.xml;
}

// What can't be decoded is expected back exactly as written, so that no text is lost to a stray
// "&".
TEST(XmlParse, Entities) {
  struct Case {
    const char* data;
    const char* text;
  };
  // The numbers are code points and come out as UTF-8: 233 and its hexadecimal form E9 both give
  // the two bytes C3 A9, and 1F600 needs four. D800 is a surrogate, and 110000 is one past the
  // last code point, 10FFFF.
  const Case cases[] = {
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#233;&#xE9;&#Xe9;", "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"&#65;&#x20AC;&#x1F600;", "A\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a&nbsp;b", "a&nbsp;b"},
      {"&abcdefghi;", "&abcdefghi;"},        // ";" ten characters on: an (unknown) entity
      {"&abcdefghij;", "&abcdefghij;"},      // eleven: a literal "&"
      {"&abcdefghij&lt;", "&abcdefghij<"},   // the literal "&" doesn't hide what follows
      {"R&D", "R&D"},
      {"&;&#;&#x;&#12a;", "&;&#;&#x;&#12a;"},
      // Code points UTF-8 can't hold stay as written.
      {"&#0;&#xD800;&#x110000;&#99999999;", "&#0;&#xD800;&#x110000;&#99999999;"},
  };
  for (const Case& c : cases) {
    const XmlNode root = xml_parse(std::string("<a>") + c.data + "</a>");
    ASSERT_EQ(root.children.size(), 1u) << c.data;
    EXPECT_EQ(root.children[0].text, c.text) << c.data;
  }
}

// The root counts as the first level, so e63 is the 64th and the deepest element that is entered.
// Those nested further are kept, but side by side as empty children of e63, and the text inside
// them goes to e63 as well.
TEST(XmlParse, DepthIsCappedAt64) {
  std::string xml;
  for (int i = 1; i <= 70; ++i) xml += "<e" + std::to_string(i) + ">";
  xml += "deep";
  for (int i = 70; i >= 1; --i) xml += "</e" + std::to_string(i) + ">";
  xml += "after";
  const XmlNode root = xml_parse(xml);
  const XmlNode* n = &root;
  for (int i = 1; i <= 63; ++i) {
    // Checked before the step down, as the next line takes the first child without asking whether
    // there is one.
    ASSERT_EQ(n->children.size(), 1u) << i;
    n = &n->children[0];
    EXPECT_EQ(n->name, "e" + std::to_string(i));
  }
  // e63 holds e64..e70 as flat children, none entered; e64's closing tag
  // closes e63, the rest climb to the root and the last ones are ignored.
  ASSERT_EQ(n->children.size(), 7u);
  EXPECT_EQ(n->children[0].name, "e64");
  EXPECT_EQ(n->children[6].name, "e70");
  for (const XmlNode& c : n->children) EXPECT_TRUE(c.children.empty() && c.text.empty());
  EXPECT_EQ(n->text, "deep");
  // The text after the last closing tag belongs to the root, which shows that the reading found
  // its way back up despite the levels it didn't enter.
  EXPECT_EQ(root.text, "after");
}

TEST(XmlParse, ElementCountIsCapped) {
  std::string xml;
  for (size_t i = 0; i < xml_max_elements; ++i) xml += "<a/>";
  // The limit is already used up by the elements before. The text up to <b/> is still read; that
  // element is one too many and ends the reading, so "lost" isn't.
  xml += "kept<b/>lost";
  const XmlNode root = xml_parse(xml);
  EXPECT_EQ(root.children.size(), xml_max_elements);
  EXPECT_EQ(root.children.back().name, "a");
  EXPECT_EQ(root.text, "kept");
}

// A match inside another match is found too, right after the one that holds it. The second b's own
// text is only "2", because the "3" belongs to its child, so the joined texts read 1, 2, 3, 4.
TEST(XmlFind, DepthFirstInDocumentOrder) {
  const XmlNode root = xml_parse("<x><a><b>1</b></a><b>2<b>3</b></b></x><b>4</b>");
  const XmlNode& x = root.children[0];
  ASSERT_NE(xml_find(root, "b"), nullptr);
  EXPECT_EQ(xml_find(root, "b")->text, "1");
  EXPECT_EQ(xml_find(x, "x"), nullptr);  // the element itself isn't tested
  EXPECT_EQ(xml_find(root, "none"), nullptr);
  std::string texts;
  for (const XmlNode* b : xml_find_all(root, "b")) texts += b->text;
  EXPECT_EQ(texts, "1234");
  // This node is itself a b but has none below it.
  EXPECT_TRUE(xml_find_all(x.children[0].children[0], "b").empty());
}

// Five responses in the shapes that servers send: spaces around the href, data in CDATA, several
// propstats with different statuses, names without a prefix, and parts left out.
const char* const kReport = R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:" xmlns:cal="urn:ietf:params:xml:ns:caldav">
  <d:response>
    <d:href> /cal/work/a.ics </d:href>
    <d:propstat>
      <d:prop><d:getetag>"e1"</d:getetag><cal:calendar-data><![CDATA[BEGIN:VCALENDAR
END:VCALENDAR
]]></cal:calendar-data></d:prop>
      <d:status>HTTP/1.1 200 OK</d:status>
    </d:propstat>
  </d:response>
  <d:response>
    <d:href>/cal/work/gone.ics</d:href>
    <d:propstat><d:prop><d:getetag/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
  </d:response>
  <d:response>
    <d:href>/cal/work/b.ics</d:href>
    <d:propstat><d:prop><d:displayname/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
    <d:propstat><d:prop><d:getetag>"e2"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  </d:response>
  <response xmlns="DAV:"><propstat><prop><getetag>"e3"</getetag></prop></propstat></response>
  <d:response><d:propstat><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
</d:multistatus>)";

// Looks at direct children only, unlike xml_find, so the tests notice if prop points to the wrong
// level of the tree.
const XmlNode* child(const XmlNode* n, const char* name) {
  for (const XmlNode& c : n->children)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(DavMultistatus, ResponsesAndTheirProps) {
  const XmlNode root = xml_parse(kReport);
  const std::vector<DavResponse> rs = dav_multistatus(root);
  // One entry for each response, in document order, including those without a usable prop; the
  // checks below go by position.
  ASSERT_EQ(rs.size(), 5u);
  // The spaces around the path are gone, while the line break at the end of the calendar data two
  // checks below must stay.
  EXPECT_EQ(rs[0].href, "/cal/work/a.ics");
  ASSERT_NE(rs[0].prop, nullptr);
  EXPECT_EQ(child(rs[0].prop, "getetag")->text, "\"e1\"");
  EXPECT_EQ(child(rs[0].prop, "calendar-data")->text, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
  // Only a 404 propstat: the entry is kept, without a prop.
  EXPECT_EQ(rs[1].href, "/cal/work/gone.ics");
  EXPECT_EQ(rs[1].prop, nullptr);
  // 404 then 200: the second propstat's prop.
  ASSERT_NE(rs[2].prop, nullptr);
  EXPECT_EQ(child(rs[2].prop, "getetag")->text, "\"e2\"");
  // No status counts as successful; no href gives an empty one.
  EXPECT_EQ(rs[3].href, "");
  ASSERT_NE(rs[3].prop, nullptr);
  EXPECT_EQ(child(rs[3].prop, "getetag")->text, "\"e3\"");
  // A successful propstat without prop ends the search with none.
  EXPECT_EQ(rs[4].prop, nullptr);
}

TEST(DavMultistatus, NotXmlGivesNoResponses) {
  EXPECT_TRUE(dav_multistatus(xml_parse("")).empty());
  EXPECT_TRUE(dav_multistatus(xml_parse("<html><body>Bad gateway</body></html>")).empty());
  // The length is given because the text starts with a zero byte; without it the text would end
  // there and only the empty case would be tested again.
  EXPECT_TRUE(dav_multistatus(xml_parse(std::string_view("\x00\xff<<<>>>&&&", 11))).empty());
}

TEST(DavIsCalendar, ResourceTypes) {
  struct Case {
    const char* prop;
    bool calendar;
  };
  // The calendar element has to be a direct child of the first resourcetype. One in a second
  // resourcetype or a level deeper doesn't count. The prefixes are never declared, which is no
  // hindrance since they are simply cut off.
  const Case cases[] = {
      {"<d:prop><d:resourcetype><d:collection/><c:calendar/></d:resourcetype></d:prop>", true},
      {"<d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>", false},
      {"<d:prop><d:displayname>x</d:displayname></d:prop>", false},
      {"<d:prop><d:resourcetype/><d:resourcetype><c:calendar/></d:resourcetype></d:prop>", false},
      {"<d:prop><d:resourcetype><x><c:calendar/></x></d:resourcetype></d:prop>", false},
  };
  for (const Case& c : cases) {
    const XmlNode root = xml_parse(c.prop);
    EXPECT_EQ(dav_is_calendar(&root.children[0]), c.calendar) << c.prop;
  }
  // dav_multistatus leaves prop null for a response without a successful one, so such a prop can
  // be passed on without a check.
  EXPECT_FALSE(dav_is_calendar(nullptr));
}

}  // namespace
