/*
 * Turns SVG or DXF bytes into a Drawing, which is a set of polylines and placed texts inside a
 * bounding box, and draws that as rows of characters. Both readers feed one DrawBuild through
 * build_begin, build_point and build_text, which enforce the caps, and build_finish hands over the
 * result. SVG is walked as an XML tree with a stack of matrices, so its points are mapped before
 * they are stored. DXF is first reduced to the wanted records and then parsed by dxflib, which
 * calls back into DxfReader. drawing_read picks the reader, renders the preview and fills the
 * Document, or sets its error when nothing drawable came out.
 */
#include "docs/drawing.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "docs/package.h"

// [SECTION] Shared: caps, points, bounding box
// [SECTION] SVG: numbers, transforms, paths, shapes and texts
// [SECTION] DXF: the entity filter and dxflib's callbacks
// [SECTION] Preview and the drawing as a Document

namespace {

// What one drawing keeps at most.
constexpr size_t kPointCap = 2000000;
constexpr size_t kTextCap = 100000;
// Counted in bytes after sanitizing and trimming, over the texts of one drawing together.
constexpr size_t kTextBytesCap = size_t{16} << 20;
// Chords in a full turn, 11.25 degrees each. DXF arcs take a proportional share of them.
constexpr int kCircleSegments = 32;
// Chords for one Bézier segment, whatever its size.
constexpr int kCurveSegments = 8;
constexpr double kPi = 3.14159265358979323846;

// A drawing as it is built, with what was left out at the caps.
struct DrawBuild {
  Drawing d;
  // Points held in the polylines. build_begin takes some back when it reuses a stub, so the count
  // must change together with the vectors.
  size_t points = 0;
  size_t text_bytes = 0;
  // Set once a polyline, point or text is refused at a cap, and not cleared again. Points dropped
  // for not being finite don't set it.
  bool cut = false;
};

// Starts a polyline; false at the point cap.
bool build_begin(DrawBuild& b) {
  // Tested before a polyline is added, so empty polylines can't pile up once the points are used
  // up.
  if (b.points >= kPointCap) {
    b.cut = true;
    return false;
  }
  // A last polyline with no point or only one draws nothing, so it is emptied and reused. This
  // leaves at most one such stub, the last one, which is all that build_finish has to look for.
  // "M0 0 M5 5 L9 9" thus gives a single polyline, from (5, 5) to (9, 9).
  if (!b.d.polylines.empty() && b.d.polylines.back().size() < 2) {
    b.points -= b.d.polylines.back().size();
    b.d.polylines.back().clear();
  } else {
    b.d.polylines.emplace_back();
  }
  return true;
}

// Appends to the last polyline. A NaN or infinite coordinate is dropped here, because one such
// value would spoil the bounding box and the preview's scale. The test for no polylines keeps
// back() valid.
void build_point(DrawBuild& b, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || b.d.polylines.empty()) return;
  if (b.points >= kPointCap) {
    b.cut = true;
    return;
  }
  ++b.points;
  b.d.polylines.back().push_back({x, y});
}

// Sanitizes before trimming, and ignores a text that ends up empty without counting it as cut. A
// text that would exceed the byte budget is left out whole, not shortened.
void build_text(DrawBuild& b, std::string text, double x, double y) {
  text = text_trim(utf8_sanitize(text));
  if (text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
  if (b.d.texts.size() >= kTextCap || b.text_bytes + text.size() > kTextBytesCap) {
    b.cut = true;
    return;
  }
  b.text_bytes += text.size();
  b.d.texts.push_back({std::move(text), {x, y}});
}

// Drops a last polyline of fewer than two points and sets the bounding box.
Drawing build_finish(DrawBuild& b) {
  // Done before measuring, so that a lone "move to" doesn't stretch the box.
  if (!b.d.polylines.empty() && b.d.polylines.back().size() < 2) b.d.polylines.pop_back();
  // The first point sets all four bounds. Starting from zero instead would pull the origin into
  // the box of a drawing that lies far from it.
  bool any = false;
  auto add = [&](const DrawPoint& p) {
    if (!any) {
      b.d.min_x = b.d.max_x = p.x;
      b.d.min_y = b.d.max_y = p.y;
      any = true;
      return;
    }
    b.d.min_x = std::min(b.d.min_x, p.x);
    b.d.max_x = std::max(b.d.max_x, p.x);
    b.d.min_y = std::min(b.d.min_y, p.y);
    b.d.max_y = std::max(b.d.max_y, p.y);
  };
  for (const std::vector<DrawPoint>& line : b.d.polylines) {
    for (const DrawPoint& p : line) add(p);
  }
  // A text counts with its anchor point only, as its extent isn't known here.
  for (const DrawText& t : b.d.texts) add(t.at);
  // Moves the drawing out, so b can't be built on afterwards.
  return std::move(b.d);
}

// ---------------------------------------------------------------------------
// [SECTION] SVG

// x' = a x + c y + e, y' = b x + d y + f
struct Matrix {
  // The defaults are the identity, which parse_transform and svg_viewport rely on when they have
  // nothing to apply.
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The product applies n first and then m. With m a translation by (10, 0) and n a scaling by 2,
// the point (1, 1) goes to (12, 2); the other order would give (22, 2).
Matrix multiply(const Matrix& m, const Matrix& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

DrawPoint apply(const Matrix& m, double x, double y) { return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f}; }

// Numbers in SVG's grammar, read whatever the process locale.
struct Numbers {
  // The view isn't owned, so the text must outlive the reader.
  std::string_view s;
  size_t at = 0;

  void skip_separators() {
    while (at < s.size() && (s[at] == ' ' || s[at] == ',' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }

  // Reads one number and moves past it. It ends where the grammar ends, not at a separator:
  // "10-20" gives 10 and -20, and "1.5.5" gives 1.5 and .5. Without a digit it returns false and
  // stays at the offending character, so a caller can look at what stands there.
  bool next(double& out) {
    skip_separators();
    size_t end = at;
    if (end < s.size() && (s[end] == '+' || s[end] == '-')) ++end;
    const size_t digits_at = end;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    if (end < s.size() && s[end] == '.') {
      ++end;
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    }
    // A bare sign or a lone point is no number, while "5." and ".5" are.
    if (end == digits_at || (end == digits_at + 1 && s[digits_at] == '.')) return false;
    // The exponent is taken only if a digit follows. In "2em" the number is 2 and reading stops at
    // the "e", which lets svg_length see the unit.
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
      size_t e = end + 1;
      if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
      if (e < s.size() && s[e] >= '0' && s[e] <= '9') {
        while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
        end = e;
      }
    }
    // The view isn't null-terminated, so the digits are copied for the conversion. A longer number
    // is converted from its first 63 characters but skipped in full.
    char buf[64];
    const size_t n = std::min(end - at, sizeof buf - 1);
    std::memcpy(buf, s.data() + at, n);
    buf[n] = '\0';
    out = text_strtod_c(buf, nullptr);
    at = end;
    // A number such as 1e999 overflows to infinity and is refused, though it has already been
    // stepped over and written to out.
    return std::isfinite(out);
  }

  // An arc flag: a single '0' or '1', which may touch the next number.
  bool flag(bool& out) {
    // Flags can't go through next(): in "a5 5 0 0110 10" it would read 0110 as one number, where
    // the flags are 0 and 1 and the end point is (10, 10).
    skip_separators();
    if (at >= s.size() || (s[at] != '0' && s[at] != '1')) return false;
    out = s[at++] == '1';
    return true;
  }
};

// Takes the leading number and ignores what follows it, so "210mm" gives 210. A missing or
// unreadable attribute gives def.
double number_attr(const pugi::xml_node& n, const char* name, double def) {
  Numbers p{doc_xml_attr(n, name)};
  double v = 0;
  return p.next(v) ? v : def;
}

// "matrix(...) translate(...) scale(...) rotate(...) skewX(...) skewY(...)".
Matrix parse_transform(std::string_view s) {
  // Functions are multiplied in from left to right, so the rightmost one acts on a point first, as
  // SVG asks. An unknown name or too few arguments leaves t as the identity, and the rest of the
  // list still counts.
  Matrix m;
  size_t at = 0;
  while (at < s.size()) {
    const size_t open = s.find('(', at);
    if (open == std::string_view::npos) break;
    const size_t close = s.find(')', open);
    if (close == std::string_view::npos) break;
    // This is everything since the last closing bracket, possibly with a leading comma as in ",
    // scale". The names are therefore compared by their ending.
    const std::string name = text_trim(s.substr(at, open - at));
    Numbers p{s.substr(open + 1, close - open - 1)};
    double v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    while (count < 6 && p.next(v[count])) ++count;
    Matrix t;
    const double rad = v[0] * kPi / 180;
    if (name.ends_with("matrix") && count == 6) {
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name.ends_with("translate") && count >= 1) {
      t.e = v[0];
      t.f = count >= 2 ? v[1] : 0;
    } else if (name.ends_with("scale") && count >= 1) {
      t.a = v[0];
      // One argument scales both axes alike, whereas translate takes a missing second one as 0.
      t.d = count >= 2 ? v[1] : v[0];
    } else if (name.ends_with("rotate") && count >= 1) {
      const Matrix r = {std::cos(rad), std::sin(rad), -std::sin(rad), std::cos(rad), 0, 0};
      if (count >= 3) {
        // Moves the centre to the origin, turns, and moves back. rotate(90 10 10) takes (20, 10)
        // to (10, 0), then to (0, 10) and finally to (10, 20).
        t = multiply(multiply(Matrix{1, 0, 0, 1, v[1], v[2]}, r), Matrix{1, 0, 0, 1, -v[1], -v[2]});
      } else {
        t = r;
      }
    } else if (name.ends_with("skewX") && count >= 1) {
      t.c = std::tan(rad);
    } else if (name.ends_with("skewY") && count >= 1) {
      t.b = std::tan(rad);
    }
    m = multiply(m, t);
    at = close + 1;
  }
  return m;
}

// The shape functions write user-space coordinates through svg_point, which applies m. The walk
// must therefore set m before it reads an element's shape.
struct SvgBuild {
  DrawBuild b;
  Matrix m;  // of the element being read
};

// Curves are flattened in user space and mapped point by point. An affine map keeps points on a
// curve in their place along it, so the result is the same as flattening the mapped curve.
void svg_point(SvgBuild& s, double x, double y) {
  const DrawPoint p = apply(s.m, x, y);
  build_point(s.b, p.x, p.y);
}

void svg_ellipse(SvgBuild& s, double cx, double cy, double rx, double ry) {
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones.
  if (!(rx > 0) || !(ry > 0) || !build_begin(s.b)) return;
  // Runs to 32 inclusive, giving 33 points, the last of which falls on the first and closes the
  // outline.
  for (int i = 0; i <= kCircleSegments; ++i) {
    const double t = 2 * kPi * i / kCircleSegments;
    svg_point(s, cx + rx * std::cos(t), cy + ry * std::sin(t));
  }
}

// The arc from (x1, y1) to (x2, y2) by the endpoint-to-centre conversion.
void svg_arc(SvgBuild& s, double x1, double y1, double rx, double ry, double angle, bool large, bool sweep, double x2,
             double y2) {
  // The start point isn't written, since the caller's polyline already ends there.
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Without a radius, or with both ends in one place, no ellipse is defined, and the divisions
  // below would fail. The arc becomes a straight line to its end.
  if (rx == 0 || ry == 0 || (x1 == x2 && y1 == y2)) {
    svg_point(s, x2, y2);
    return;
  }
  const double phi = angle * kPi / 180, cp = std::cos(phi), sp = std::sin(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  // Half the chord, turned into the ellipse's own axes.
  const double x1p = cp * dx + sp * dy, y1p = -sp * dx + cp * dy;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Radii too short to span the ends are enlarged until they just do. From (0, 0) to (4, 0) with
  // radii of 1, lambda is 4 and the radii become 2, a half circle.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // After the enlargement the numerator should be zero but may round to slightly below it, and the
  // square root would then be NaN.
  double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses of this size pass through both ends. The sign picks the centre whose arc fits the
  // two flags.
  if (large == sweep) k = -k;
  const double cxp = k * rx * y1p / ry, cyp = -k * ry * x1p / rx;
  const double cx = cp * cxp - sp * cyp + (x1 + x2) / 2, cy = sp * cxp + cp * cyp + (y1 + y2) / 2;
  const double t1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
  double dt = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx) - t1;
  // The difference of two atan2 results may run the wrong way round. A sweep must go through
  // rising angles and its opposite through falling ones, so a full turn is added or taken away.
  if (sweep && dt < 0) dt += 2 * kPi;
  if (!sweep && dt > 0) dt -= 2 * kPi;
  // Steps of at most 22.5 degrees: a half circle takes about 8 chords, a full turn 16.
  const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(dt) / (kPi / 8))), 1, 16);
  for (int i = 1; i <= n; ++i) {
    const double t = t1 + dt * i / n;
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    svg_point(s, cp * ex - sp * ey + cx, sp * ex + cp * ey + cy);
  }
}

// Path data: every subpath becomes a polyline, curves flattened.
void svg_path(SvgBuild& s, std::string_view d) {
  // Path data is read up to the first thing that makes no sense; what was drawn until then is
  // kept.
  Numbers p{d};
  double x = 0, y = 0, sx = 0, sy = 0;    // current point, subpath start
  double qx = 0, qy = 0;                  // last control point, for S and T
  char cmd = 0, last = 0;
  // Besides adding the point, it moves the current point, on which relative coordinates and the
  // next curve depend.
  auto line_to = [&](double nx, double ny) {
    if (s.b.d.polylines.empty()) build_begin(s.b), svg_point(s, x, y);
    svg_point(s, nx, ny);
    x = nx;
    y = ny;
  };
  auto cubic = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    // The start must be copied, because line_to changes x and y at each step while the formula
    // needs the original start.
    const double x0 = x, y0 = y;
    // Starts at 1, as the curve's start is already the current point.
    for (int i = 1; i <= kCurveSegments; ++i) {
      const double t = static_cast<double>(i) / kCurveSegments, u = 1 - t;
      line_to(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
              u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
    }
    qx = x2;
    qy = y2;
  };
  auto quad = [&](double x1, double y1, double x2, double y2) {
    const double x0 = x, y0 = y;
    for (int i = 1; i <= kCurveSegments; ++i) {
      const double t = static_cast<double>(i) / kCurveSegments, u = 1 - t;
      line_to(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    // For T this is the quadratic's single control point. A chain of T commands reflects each
    // computed control point in turn.
    qx = x1;
    qy = y1;
  };
  while (!s.b.cut) {
    p.skip_separators();
    if (p.at >= d.size()) break;
    // A letter sets a new command; anything else repeats the last one, so "L1 1 2 2" draws two
    // lines. Each turn of the loop consumes at least one character or leaves, which guarantees an
    // end.
    const char c = d[p.at];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      cmd = c;
      ++p.at;
      if (cmd == 'Z' || cmd == 'z') {
        // Closing returns to the subpath's start. If more commands follow without a new M, they
        // continue in the same polyline from that point.
        if (!s.b.d.polylines.empty() && !s.b.d.polylines.back().empty()) line_to(sx, sy);
        x = sx;
        y = sy;
        last = cmd;
        continue;
      }
    } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
      // Numbers before any command, or right after a Z, belong to nothing and end the path.
      break;
    }
    const bool rel = cmd >= 'a';
    // The offset is fixed once per command, so the three pairs of a relative "c" are all measured
    // from the curve's start, not from each other.
    const double ox = rel ? x : 0, oy = rel ? y : 0;
    double v[6];
    bool large = false, sweep = false;
    // Setting this bit lowers the case of a letter; rel has already kept the difference.
    switch (cmd | 0x20) {
      case 'm':
        if (!p.next(v[0]) || !p.next(v[1])) return;
        x = sx = ox + v[0];
        y = sy = oy + v[1];
        // svg_drawing has already started a polyline for the path. It is still empty at the first
        // M, so this call reuses it.
        if (!build_begin(s.b)) return;
        svg_point(s, x, y);
        cmd = rel ? 'l' : 'L';  // further pairs are line-tos
        break;
      case 'l':
        if (!p.next(v[0]) || !p.next(v[1])) return;
        line_to(ox + v[0], oy + v[1]);
        break;
      case 'h':
        if (!p.next(v[0])) return;
        line_to(ox + v[0], y);
        break;
      case 'v':
        if (!p.next(v[0])) return;
        line_to(x, oy + v[0]);
        break;
      case 'c':
        for (double& n : v) {
          if (!p.next(n)) return;
        }
        cubic(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
        break;
      case 's': {
        for (int i = 0; i < 4; ++i) {
          if (!p.next(v[i])) return;
        }
        // S continues smoothly only after C or S; otherwise the first control point is the current
        // point. With the current point (10, 0) and the last control point (8, 5), the reflected
        // one is (12, -5).
        const bool follows = (last | 0x20) == 'c' || (last | 0x20) == 's';
        cubic(follows ? 2 * x - qx : x, follows ? 2 * y - qy : y, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        break;
      }
      case 'q':
        for (int i = 0; i < 4; ++i) {
          if (!p.next(v[i])) return;
        }
        quad(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        break;
      case 't': {
        if (!p.next(v[0]) || !p.next(v[1])) return;
        const bool follows = (last | 0x20) == 'q' || (last | 0x20) == 't';
        quad(follows ? 2 * x - qx : x, follows ? 2 * y - qy : y, ox + v[0], oy + v[1]);
        break;
      }
      case 'a': {
        if (!p.next(v[0]) || !p.next(v[1]) || !p.next(v[2]) || !p.flag(large) || !p.flag(sweep) || !p.next(v[3]) ||
            !p.next(v[4]))
          return;
        const double x0 = x, y0 = y;
        if (s.b.d.polylines.empty()) build_begin(s.b), svg_point(s, x, y);
        // The current point is set to the end given in the data, not to the arc's last computed
        // point, so rounding doesn't carry into later relative commands.
        x = ox + v[3];
        y = oy + v[4];
        svg_arc(s, x0, y0, v[0], v[1], v[2], large, sweep, x, y);
        break;
      }
      default:
        return;
    }
    last = cmd;
  }
}

// A polyline is started only once a full first pair is read. An odd number at the end is ignored:
// "0,0 10,0 10" gives two points.
void svg_points(SvgBuild& s, std::string_view list, bool close) {
  Numbers p{list};
  double x = 0, y = 0, fx = 0, fy = 0;
  if (!p.next(fx) || !p.next(fy) || !build_begin(s.b)) return;
  svg_point(s, fx, fy);
  while (p.next(x) && p.next(y)) svg_point(s, x, y);
  if (close) svg_point(s, fx, fy);
}

// Elements that hold no drawing of their own or are drawn only by reference.
bool svg_skipped(std::string_view local) {
  // For "use" the element it refers to isn't looked up, so referenced shapes don't appear.
  return local == "defs" || local == "symbol" || local == "clipPath" || local == "mask" || local == "marker" ||
         local == "pattern" || local == "style" || local == "script" || local == "metadata" || local == "title" ||
         local == "desc" || local == "use" || local == "linearGradient" || local == "radialGradient" ||
         local == "filter" || local == "foreignObject";
}

// The element's own text (not that of its children), white space collapsed.
std::string own_text(const pugi::xml_node& n) {
  std::string out;
  for (const pugi::xml_node& c : n.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  // Leading blanks vanish, but one trailing blank can remain: "  a   b " becomes "a b ". Both
  // callers trim it.
  std::string collapsed;
  for (const char ch : out) {
    const bool blank = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
    if (!blank) {
      collapsed += ch;
    } else if (!collapsed.empty() && collapsed.back() != ' ') {
      collapsed += ' ';
    }
  }
  return collapsed;
}

// The viewport of the root: the viewBox scaled into width and height
// (uniformly, centred), else the user space as it is.
Matrix svg_viewport(const pugi::xml_node& root) {
  Numbers p{doc_xml_attr(root, "viewBox")};
  double v[4];
  for (double& n : v) {
    // With a viewBox that is missing, incomplete or without area, the identity is used.
    if (!p.next(n)) return {};
  }
  if (!(v[2] > 0) || !(v[3] > 0)) return {};
  const std::string_view w = doc_xml_attr(root, "width"), h = doc_xml_attr(root, "height");
  double width = number_attr(root, "width", v[2]), height = number_attr(root, "height", v[3]);
  // A percentage or a useless size falls back to the viewBox's own, which asks for a scale of 1 on
  // that axis.
  if (w.find('%') != std::string_view::npos || !(width > 0)) width = v[2];
  if (h.find('%') != std::string_view::npos || !(height > 0)) height = v[3];
  // The smaller scale makes both sides fit. With viewBox "0 0 100 50" and a size of 200 by 200,
  // the candidates are 2 and 4; 2 is taken, the content is 100 high, and it is moved down by 50 to
  // the centre.
  const double k = std::min(width / v[2], height / v[3]);
  return {k, 0, 0, k, (width - v[2] * k) / 2 - v[0] * k, (height - v[3] * k) / 2 - v[1] * k};
}

// What the file says of itself: its title and its size. A size given with a
// unit other than pixels keeps it ("210mm"); a bare or pixel size is a
// number. json() when it says nothing.
struct SvgFacts {
  std::string title;
  // Either a number or a string with its unit; null means unknown, which drawing_read tests for.
  json width, height;
};

// A width or height: a positive number and an absolute unit (or none); a
// percentage, which depends on the window, and anything else give false.
bool svg_length(std::string_view text, double& value, std::string& unit) {
  Numbers p{text};
  if (!p.next(value) || !(value > 0)) return false;
  // Number reading stopped at p.at, so the rest is the unit, in any case and with blanks around
  // it.
  unit = text_lower(text_trim(text.substr(p.at)));
  static const char* const kUnits[] = {"", "px", "mm", "cm", "in", "pt", "pc", "em", "ex"};
  if (std::find_if(std::begin(kUnits), std::end(kUnits), [&](const char* u) { return unit == u; }) == std::end(kUnits))
    return false;
  // Pixels and no unit become the same empty string, which svg_size_value turns into a plain
  // number.
  if (unit == "px") unit.clear();
  return true;
}

json svg_size_value(double value, const std::string& unit) {
  // A size derived from the viewBox may overflow. It becomes null and is then left out of the
  // document's info.
  if (!std::isfinite(value)) return json();
  if (unit.empty()) return value;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", value);
  return std::string(buf) + unit;
}

// The size is the root's width and height; one of them missing (or a
// percentage) follows the viewBox's proportions in the other's unit, and
// both missing give the viewBox's own size. Without a viewBox only what is
// given is kept; with nothing at all the caller measures the shapes.
SvgFacts svg_facts(const pugi::xml_node& root) {
  SvgFacts f;
  const pugi::xml_node title = doc_xml_child(root, "title");
  if (title) f.title = text_trim(text_one_line(utf8_sanitize(own_text(title)), 300));
  double w = 0, h = 0;
  std::string wu, hu;
  const bool has_w = svg_length(doc_xml_attr(root, "width"), w, wu);
  const bool has_h = svg_length(doc_xml_attr(root, "height"), h, hu);
  Numbers p{doc_xml_attr(root, "viewBox")};
  double v[4] = {0, 0, 0, 0};
  bool box = true;
  // Stops reading at the first failure; the remaining values stay 0.
  for (double& n : v) box = box && p.next(n);
  // Both ratios must be finite, because either side may be derived from the other below.
  box = box && v[2] > 0 && v[3] > 0 && std::isfinite(v[2] / v[3]) && std::isfinite(v[3] / v[2]);
  // Width "210mm" with a viewBox of 100 by 50 gives a height of 105mm.
  if (has_w && !has_h && box) {
    h = w * v[3] / v[2];
    hu = wu;
  } else if (has_h && !has_w && box) {
    w = h * v[2] / v[3];
    wu = hu;
  } else if (!has_w && !has_h && box) {
    f.width = v[2];
    f.height = v[3];
    return f;
  }
  // A side is stored if it was given, or if it was just derived from the other one.
  if (has_w || (has_h && box)) f.width = svg_size_value(w, wu);
  if (has_h || (has_w && box)) f.height = svg_size_value(h, hu);
  return f;
}

// ---------------------------------------------------------------------------
// [SECTION] DXF

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The DXF as group pairs, kept only for what is drawn: the HEADER (for the
// version) and the ENTITIES section's lines, polylines, circles, arcs,
// ellipses, splines and texts. Lines are cut to fit dxflib's line buffer, and
// every count that dxflib sizes an array by is set to the number of points
// that really follow, so that a made-up count can't make it allocate wildly.
std::string dxf_filter(std::string_view bytes) {
  struct Pair {
    std::string_view code, value;
  };
  std::vector<Pair> pairs;
  size_t at = 0;
  auto next_line = [&](std::string_view& line) {
    if (at >= bytes.size()) return false;
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the part kept is shortened; at already points to the next line, so codes and values
    // stay in step.
    if (line.size() > 1000) line = line.substr(0, 1000);
    return true;
  };
  if (bytes.starts_with("\xEF\xBB\xBF")) at = 3;
  // Pairs up to the end marker or the first line that is no group code.
  std::string_view code, value;
  // A group code without a value line after it is dropped, so the list holds complete pairs only.
  while (next_line(code) && next_line(value)) {
    code = trim_blanks(code);
    if (code.empty() || code.size() > 6 || code.find_first_not_of("-0123456789") != std::string_view::npos) break;
    pairs.push_back({code, value});
    if (code == "0" && trim_blanks(value) == "EOF") break;
  }
  static const char* const kKept[] = {"LINE", "LWPOLYLINE", "POLYLINE", "VERTEX", "SEQEND", "CIRCLE",
                                      "ARC",  "ELLIPSE",    "SPLINE",   "TEXT",   "MTEXT"};
  std::string out;
  std::string_view section;
  // Handles one record per turn: a 0 group and everything up to the next 0 group. HEADER variables
  // have no 0 group of their own, so they belong to the SECTION record and are kept with it. Pairs
  // ahead of the first 0 group are dropped.
  for (size_t i = 0; i < pairs.size();) {
    size_t end = i + 1;
    while (end < pairs.size() && pairs[end].code != "0") ++end;
    const std::string_view name = trim_blanks(pairs[i].value);
    bool keep = false;
    if (pairs[i].code == "0") {
      if (name == "SECTION") {
        section = end > i + 1 && pairs[i + 1].code == "2" ? trim_blanks(pairs[i + 1].value) : std::string_view();
        keep = section == "HEADER" || section == "ENTITIES";
      } else if (name == "ENDSEC") {
        // Decided before section is reset, so that a kept SECTION gets its end and a dropped one
        // leaves no stray ENDSEC.
        keep = section == "HEADER" || section == "ENTITIES";
        section = {};
      } else if (name == "EOF") {
        keep = true;
      } else if (section == "ENTITIES") {
        keep = std::find(std::begin(kKept), std::end(kKept), name) != std::end(kKept);
      }
    }
    if (keep) {
      // Counted ahead of writing, because the count groups stand before the points they announce.
      size_t count10 = 0, count11 = 0, count40 = 0;
      for (size_t k = i + 1; k < end; ++k) {
        count10 += pairs[k].code == "10";
        count11 += pairs[k].code == "11";
        count40 += pairs[k].code == "40";
      }
      const bool points = name == "LWPOLYLINE" || name == "SPLINE";
      bool seen10 = false, seen11 = false;
      for (size_t k = i; k < end; ++k) {
        const std::string_view c = pairs[k].code;
        seen10 = seen10 || c == "10";
        seen11 = seen11 || c == "11";
        // A coordinate, bulge or weight before its point's first group, and
        // spline weights, are dropped: dxflib would write them before its arrays.
        if (points && (((c == "20" || c == "30" || c == "42") && !seen10) || ((c == "21" || c == "31") && !seen11) ||
                       (name == "SPLINE" && c == "41")))
          continue;
        out.append(c).append("\n");
        // A polyline that claims 1000000 vertices but has four 10 groups is written with a count
        // of 4.
        if (name == "LWPOLYLINE" && c == "90") {
          out.append(std::to_string(count10));
        } else if (name == "SPLINE" && (c == "72" || c == "73" || c == "74")) {
          // For a spline, 72 counts the knots (40 groups), 73 the control points (10) and 74 the
          // fit points (11).
          out.append(std::to_string(c == "72" ? count40 : c == "73" ? count10 : count11));
        } else {
          out.append(pairs[k].value);
        }
        out.append("\n");
      }
    }
    i = end;
  }
  return out;
}

// MTEXT formatting codes dropped: "\P" a line break, "\~" a blank, "\S..;"
// a stacked fraction as "a/b", other "\X...;" codes and braces removed.
std::string mtext_plain(std::string_view s) {
  std::string out;
  // "{\fArial;Hello}\Pworld" comes out as "Hello", a line break and "world": the braces go, \f is
  // skipped up to its semicolon, and \P breaks the line.
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '{' || c == '}') continue;
    // A backslash at the very end introduces nothing and is kept as a character.
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    const char k = s[++i];
    if (k == 'P' || k == 'X') {
      out += '\n';
    } else if (k == '~') {
      out += ' ';
    } else if (k == '\\' || k == '{' || k == '}') {
      out += k;
    } else if (k == 'S') {
      const size_t end = s.find(';', i);
      const std::string_view frac = s.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
      for (const char f : frac) out += (f == '^' || f == '#') ? '/' : f;
      // Left on the semicolon, which the loop's increment then passes. Without a semicolon the
      // rest of the text belongs to the code.
      i = end == std::string_view::npos ? s.size() : end;
    } else if (std::strchr("fFHCcATQWpa", k)) {
      const size_t end = s.find(';', i);
      i = end == std::string_view::npos ? s.size() : end;
    }
    // \L \l \O \o \K \k and the like: toggles, dropped.
  }
  return out;
}

// Receives dxflib's callbacks in file order. Polylines and splines arrive as a start followed by
// their points, so their state lives in the fields until finish() completes them. Callbacks that
// begin another entity call finish() first, directly or through ellipse(), and dxf_drawing calls
// it once more after the last entity.
struct DxfReader : DL_CreationAdapter {
  using DL_CreationAdapter::addMTextChunk;
  DrawBuild b;
  bool open = false;     // a polyline takes vertices
  bool closed = false;   // ...and closes at its end
  bool spline = false;   // a spline collects its points
  // Points of the current spline, held back because the choice between the two sets needs both
  // complete.
  std::vector<DrawPoint> control, fit;
  std::string mtext;

  // Completes whatever is pending and does nothing if nothing is, so it may be called repeatedly.
  void finish() {
    // A closed polyline gets its first point again. With two points that would only retrace the
    // same line.
    if (open && closed && !b.d.polylines.empty() && b.d.polylines.back().size() > 2) {
      const DrawPoint first = b.d.polylines.back().front();
      build_point(b, first.x, first.y);
    }
    open = closed = false;
    if (spline) {
      spline = false;
      // Fit points lie on the curve, so they are preferred. Otherwise the control points are
      // joined by straight lines, which only approximates it.
      const std::vector<DrawPoint>& pts = fit.size() >= 2 ? fit : control;
      if (pts.size() >= 2 && build_begin(b)) {
        for (const DrawPoint& p : pts) build_point(b, p.x, p.y);
      }
      control.clear();
      fit.clear();
    }
  }

  // An arc of the ellipse with centre c, major axis end m and ratio, from
  // parameter t1 to t2 (radians, counter-clockwise).
  void ellipse(double cx, double cy, double mx, double my, double ratio, double t1, double t2) {
    finish();
    if (!std::isfinite(t1) || !std::isfinite(t2) || !build_begin(b)) return;
    // Brings the angle into one turn. From 350 to 10 degrees the difference is -340, and adding
    // 360 gives 20. A full circle, 0 to 360, leaves 0 and becomes 360; the small tolerance catches
    // rounding there.
    double sweep = std::fmod(t2 - t1, 2 * kPi);
    if (sweep <= 1e-9) sweep += 2 * kPi;
    const int n = std::max(2, static_cast<int>(std::ceil(kCircleSegments * sweep / (2 * kPi))));
    for (int i = 0; i <= n; ++i) {
      const double t = t1 + sweep * i / n;
      // The minor axis is the major one turned by 90 degrees and scaled by ratio, that is (-ratio
      // * my, ratio * mx).
      build_point(b, cx + std::cos(t) * mx - std::sin(t) * ratio * my, cy + std::cos(t) * my + std::sin(t) * ratio * mx);
    }
  }

  void addLine(const DL_LineData& d) override {
    finish();
    if (!build_begin(b)) return;
    build_point(b, d.x1, d.y1);
    build_point(b, d.x2, d.y2);
  }
  void addPolyline(const DL_PolylineData& d) override {
    finish();
    // At the cap no polyline is started, and open stays false so that its vertices don't land in
    // the previous one.
    open = build_begin(b);
    closed = (d.flags & 1) != 0;
  }
  void addVertex(const DL_VertexData& d) override {
    // Only the position is used: a bulged segment is drawn as its chord.
    if (open) build_point(b, d.x, d.y);
  }
  void endSequence() override { finish(); }
  void addCircle(const DL_CircleData& d) override {
    // A circle is an ellipse with its major axis along x and a ratio of 1.
    if (d.radius > 0) ellipse(d.cx, d.cy, d.radius, 0, 1, 0, 2 * kPi);
  }
  void addArc(const DL_ArcData& d) override {
    // Arc angles come in degrees, while those of addEllipse are passed on as radians.
    if (d.radius > 0) ellipse(d.cx, d.cy, d.radius, 0, 1, d.angle1 * kPi / 180, d.angle2 * kPi / 180);
  }
  void addEllipse(const DL_EllipseData& d) override { ellipse(d.cx, d.cy, d.mx, d.my, d.ratio, d.angle1, d.angle2); }
  void addSpline(const DL_SplineData&) override {
    finish();
    spline = true;
  }
  void addControlPoint(const DL_ControlPointData& d) override {
    // These points aren't in b.points until finish() writes them, so the list is bounded here
    // against the room left.
    if (spline && b.points + control.size() < kPointCap) control.push_back({d.x, d.y});
  }
  void addFitPoint(const DL_FitPointData& d) override {
    if (spline && b.points + fit.size() < kPointCap) fit.push_back({d.x, d.y});
  }
  void addText(const DL_TextData& d) override {
    finish();
    build_text(b, d.text, d.ipx, d.ipy);
  }
  void addMTextChunk(const std::string& text) override {
    // Long texts arrive in chunks ahead of addMText, which supplies the last part.
    if (mtext.size() < kTextBytesCap) mtext += text;
  }
  void addMText(const DL_MTextData& d) override {
    finish();
    // Codes are removed only after joining, since one may be split between two chunks.
    build_text(b, mtext_plain(mtext + d.text), d.ipx, d.ipy);
    mtext.clear();
  }
};

// ---------------------------------------------------------------------------
// [SECTION] Preview

// Characters of the preview: '-' for lines within 22.5 degrees of level, '|'
// within 22.5 of upright, '/' and '\' between, '+' where a level and an
// upright line meet (corners and crossings); rows are twice as tall as a
// character is wide.
constexpr int kPreviewMaxWidth = 1000;

char32_t stroke_char(double dx, double dy_down) {
  // Vertical distance is doubled to compare true lengths. Going 4 columns right and 2 rows up
  // gives 4 and 4, a diagonal, drawn as '/'.
  const double ax = std::fabs(dx), ay = std::fabs(dy_down) * 2;
  // 0.4142 is the tangent of 22.5 degrees. No movement at all also ends here and gives '-'.
  if (ay <= ax * 0.4142) return U'-';
  if (ax <= ay * 0.4142) return U'|';
  return (dx > 0) == (dy_down < 0) ? U'/' : U'\\';
}

// Doesn't check bounds: col and row must lie in the grid, which drawing_preview ensures by
// clamping. A '+' stays, whatever line crosses it later; in other cases the later stroke wins.
void plot(std::vector<std::u32string>& grid, int col, int row, char32_t ch) {
  char32_t& cell = grid[static_cast<size_t>(row)][static_cast<size_t>(col)];
  if (cell == U'+' || (cell == U'-' && ch == U'|') || (cell == U'|' && ch == U'-')) {
    cell = U'+';
  } else {
    cell = ch;
  }
}

// Bresenham's line in integer steps. Both end cells are drawn, so neighbouring segments share a
// cell, and this is how a rectangle's corners become '+'.
void segment(std::vector<std::u32string>& grid, int c0, int r0, int c1, int r1, char32_t ch) {
  const int dc = std::abs(c1 - c0), dr = -std::abs(r1 - r0);
  const int sc = c0 < c1 ? 1 : -1, sr = r0 < r1 ? 1 : -1;
  int err = dc + dr;
  while (true) {
    plot(grid, c0, r0, ch);
    if (c0 == c1 && r0 == r1) break;
    const int e2 = 2 * err;
    if (e2 >= dr) {
      err += dr;
      c0 += sc;
    }
    if (e2 <= dc) {
      err += dc;
      r0 += sr;
    }
  }
}

std::vector<std::u32string> text_lines_u32(std::string_view text) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    // Advances by at least one byte, so the loop ends even if nothing could be decoded.
    i += std::max<size_t>(1, utf8_decode_at(text, i, cp));
    if (cp == '\n') {
      lines.emplace_back();
    } else if (cp >= 0x20) {
      lines.back() += static_cast<char32_t>(cp);
    }
  }
  return lines;
}

std::string to_utf8(const std::u32string& s) {
  std::string out;
  for (const char32_t c : s) utf8_append_codepoint(out, static_cast<uint32_t>(c));
  return out;
}

// What a drawing left out: at the caps (cap) or too deep (depth).
struct DrawCuts {
  bool cap = false;
  bool depth = false;
};

Drawing svg_drawing(std::string_view bytes, DrawCuts& cuts, SvgFacts* facts = nullptr) {
  SvgBuild s;
  pugi::xml_document xml;
  // An unreadable file gives an empty drawing, which drawing_read reports as an error.
  if (!doc_xml_load(xml, bytes)) return {};
  const pugi::xml_node root = doc_xml_child(xml, "svg");
  if (!root) return {};
  if (facts) *facts = svg_facts(root);
  // The matrix of each open element, and the text anchor of open <text>s.
  std::vector<Matrix> matrices{svg_viewport(root)};
  std::vector<DrawPoint> anchors{{0, 0}};
  doc_xml_walk(
      root,
      [&](const pugi::xml_node& n, int) {
        const std::string_view local = doc_xml_local(n);
        // Pushed for every element walked; leave pops.
        const std::string_view transform = doc_xml_attr(n, "transform");
        // The parent's matrix stands on the left, so the element's own transform acts first and
        // those of its ancestors after it.
        s.m = transform.empty() ? matrices.back() : multiply(matrices.back(), parse_transform(transform));
        matrices.push_back(s.m);
        // Starts from the parent's anchor, so a tspan without x or y is placed where its text is.
        anchors.push_back(anchors.back());
        // Comes after the pushes, since the leave callback takes one entry off each stack.
        if (svg_skipped(local) || s.b.cut) return false;
        DrawPoint& anchor = anchors.back();
        if (local == "line") {
          if (build_begin(s.b)) {
            svg_point(s, number_attr(n, "x1", 0), number_attr(n, "y1", 0));
            svg_point(s, number_attr(n, "x2", 0), number_attr(n, "y2", 0));
          }
        } else if (local == "polyline" || local == "polygon") {
          svg_points(s, doc_xml_attr(n, "points"), local == "polygon");
        } else if (local == "rect") {
          const double x = number_attr(n, "x", 0), y = number_attr(n, "y", 0);
          const double w = number_attr(n, "width", 0), h = number_attr(n, "height", 0);
          if (w > 0 && h > 0 && build_begin(s.b)) {
            svg_point(s, x, y);
            svg_point(s, x + w, y);
            svg_point(s, x + w, y + h);
            svg_point(s, x, y + h);
            svg_point(s, x, y);
          }
        } else if (local == "circle") {
          const double r = number_attr(n, "r", 0);
          svg_ellipse(s, number_attr(n, "cx", 0), number_attr(n, "cy", 0), r, r);
        } else if (local == "ellipse") {
          svg_ellipse(s, number_attr(n, "cx", 0), number_attr(n, "cy", 0), number_attr(n, "rx", 0),
                      number_attr(n, "ry", 0));
        } else if (local == "path") {
          if (build_begin(s.b)) svg_path(s, doc_xml_attr(n, "d"));
        } else if (local == "text" || local == "tspan") {
          anchor.x = number_attr(n, "x", anchor.x);
          anchor.y = number_attr(n, "y", anchor.y);
          // The anchor itself stays in user space, as a child maps it with its own matrix.
          const DrawPoint at = apply(s.m, anchor.x, anchor.y);
          build_text(s.b, own_text(n), at.x, at.y);
        }
        return true;
      },
      [&](const pugi::xml_node&) {
        // The first entries are the viewport and the origin, and must remain for back() to be
        // valid.
        if (matrices.size() < 2) return;
        matrices.pop_back();
        anchors.pop_back();
      },
      &cuts.depth);
  cuts.cap = s.b.cut;
  return build_finish(s.b);
}

Drawing dxf_drawing(std::string_view bytes, DrawCuts& cuts) {
  // The binary form has no text lines for dxf_filter to split.
  if (bytes.substr(0, 18) == "AutoCAD Binary DXF") return {};
  const std::string filtered = dxf_filter(bytes);
  if (filtered.empty()) return {};
  DxfReader r;
  try {
    std::istringstream in(filtered);
    DL_Dxf dxf;
    dxf.in(in, &r);
  } catch (...) {
    return {};
  }
  // The last polyline or spline may still be pending, as no later entity has completed it.
  r.finish();
  cuts.cap = r.b.cut;
  Drawing d = build_finish(r.b);
  // DXF's y axis points up and SVG's down; the preview uses this to flip its rows.
  d.y_up = true;
  return d;
}

}  // namespace

Drawing svg_read(std::string_view bytes) {
  // What was cut isn't passed on here; drawing_read is the way to learn of it. The same holds for
  // dxf_read.
  DrawCuts cuts;
  return svg_drawing(bytes, cuts);
}

Drawing dxf_read(std::string_view bytes) {
  DrawCuts cuts;
  return dxf_drawing(bytes, cuts);
}

std::vector<std::string> drawing_preview(const Drawing& drawing, int width) {
  const int w = std::clamp(width, 8, kPreviewMaxWidth);
  const double bw = drawing.max_x - drawing.min_x, bh = drawing.max_y - drawing.min_y;
  std::vector<std::string> out;
  // Without a width there is no scale, as with a single text. Only the texts are listed then, each
  // line cut to w characters. A height of zero is fine and gives one row.
  if (!(bw > 0) || !(bh >= 0) || !std::isfinite(bw) || !std::isfinite(bh)) {
    for (const DrawText& t : drawing.texts) {
      for (const std::u32string& line : text_lines_u32(t.text)) out.push_back(to_utf8(line.substr(0, static_cast<size_t>(w))));
    }
    return out;
  }
  // Halved because a row is twice as tall as a column is wide: a square drawing 80 columns wide
  // gets 40 rows. There is at least one row and at most w, so a very tall drawing is compressed.
  const int h = std::clamp(static_cast<int>(std::lround(w * (bh / bw) / 2)), 1, w);
  std::vector<std::u32string> grid(static_cast<size_t>(h), std::u32string(static_cast<size_t>(w), U' '));
  // Scaled by w - 1 so that the right edge falls in the last column and not beyond it.
  auto col = [&](double x) { return std::clamp(static_cast<int>(std::lround((x - drawing.min_x) / bw * (w - 1))), 0, w - 1); };
  auto row = [&](double y) {
    const int r = bh > 0 ? static_cast<int>(std::lround((y - drawing.min_y) / bh * (h - 1))) : 0;
    return std::clamp(drawing.y_up ? h - 1 - r : r, 0, h - 1);
  };
  for (const std::vector<DrawPoint>& line : drawing.polylines) {
    for (size_t i = 1; i < line.size(); ++i) {
      const int c0 = col(line[i - 1].x), r0 = row(line[i - 1].y), c1 = col(line[i].x), r1 = row(line[i].y);
      // Tiny pieces of a longer line are skipped, or each would overwrite the cell with its own
      // direction. A two-point line still leaves a mark.
      if (c0 == c1 && r0 == r1 && line.size() > 2) continue;
      const double dx = line[i].x - line[i - 1].x, dy = line[i].y - line[i - 1].y;
      // The direction comes from the exact coordinates scaled to cells, not from the rounded
      // cells, which would distort the slope of short segments.
      segment(grid, c0, r0, c1, r1, stroke_char(dx / bw * (w - 1), (drawing.y_up ? -dy : dy) / (bh > 0 ? bh : 1) * (h - 1)));
    }
  }
  // Drawn after the lines, so that texts stay readable on top of them.
  for (const DrawText& t : drawing.texts) {
    int r = row(t.at.y);
    for (const std::u32string& line : text_lines_u32(t.text)) {
      if (r >= h) break;
      // Moved left as far as it must to fit.
      const int n = std::min(static_cast<int>(line.size()), w);
      // A text of 10 characters at column 78 of 80 starts at column 70. As n is at most w, the
      // result isn't negative.
      const int c = std::min(col(t.at.x), w - n);
      for (int i = 0; i < n; ++i) grid[static_cast<size_t>(r)][static_cast<size_t>(c + i)] = line[static_cast<size_t>(i)];
      ++r;
    }
  }
  // Trailing blanks go, but empty rows stay, so the vertical spacing is kept.
  for (std::u32string& line : grid) {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    out.push_back(to_utf8(line));
  }
  return out;
}

void drawing_read(Document& doc, std::string_view bytes, bool dxf, int preview_width) {
  DrawCuts cuts;
  SvgFacts facts;
  const Drawing d = dxf ? dxf_drawing(bytes, cuts) : svg_drawing(bytes, cuts, &facts);
  // A failed parse and a drawing without content look the same here. No page is added in either
  // case.
  if (d.polylines.empty() && d.texts.empty()) {
    doc.error = "This drawing couldn't be read.";
    return;
  }
  // The figures repeat kPointCap and kTextCap and must be changed with them. The byte limit on
  // texts leads to the same note.
  if (cuts.cap) doc.notes.push_back("The drawing was cut at 2000000 points or 100000 texts; the rest isn't shown.");
  if (cuts.depth) doc_note_depth_cut(doc);
  DocPage page;
  page.label = "Page 1";
  for (const DrawText& t : d.texts) {
    if (!page.text.empty()) page.text += '\n';
    page.text += t.text;
  }
  page.preview = drawing_preview(d, preview_width);
  doc.pages.push_back(std::move(page));
  // DXF leaves the facts empty, so its size is measured from the shapes, as is that of an SVG
  // which states none. If only one side is known, it is stored alone and not mixed with a measured
  // one.
  if (facts.width.is_null() && facts.height.is_null()) {
    doc.info["width"] = d.max_x - d.min_x;
    doc.info["height"] = d.max_y - d.min_y;
  } else {
    if (!facts.width.is_null()) doc.info["width"] = facts.width;
    if (!facts.height.is_null()) doc.info["height"] = facts.height;
  }
  if (!facts.title.empty()) doc.info["title"] = facts.title;
  // Counts polylines, not their segments: a rectangle is one.
  doc.info["lines"] = static_cast<int64_t>(d.polylines.size());
}
