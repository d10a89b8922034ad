// Arabic shaping and bidirectional reordering of one line of text.
#include "ui/rtl_shape.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace {

// Turns one line of logical-order text into the order and letter forms in which it can be drawn
// from left to right. rtl_shape_line decodes the UTF-8, finds the base direction, shapes the
// letters, reorders the result and encodes it again, with a cache in front. Shaping has to come
// before reordering, because it picks each form from the logical neighbours. The shaped forms
// still count as right-to-left letters, so the reordering treats them like the originals. Its
// joiner and direction controls are dropped once they have had their effect.
enum : uint8_t { kL = 0, kR = 1, kD = 2, kN = 3 };


std::vector<uint32_t> decode_all(const char* begin, const char* end) {
    std::vector<uint32_t> out;
    if (!begin || end <= begin) return out;
    out.reserve(static_cast<size_t>(end - begin));
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) out.push_back(rtl_decode_utf8(p, e));
    return out;
}

bool is_icon(uint32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

uint8_t direction_class(uint32_t c) {
    // Has to come first: the private-use icons lie inside the wide left-to-right range below and
    // would otherwise act as letters.
    if (is_icon(c)) return kN;
    if ((c >= 0x0590 && c <= 0x065F) || (c >= 0x066A && c <= 0x06EF) || (c >= 0x06FA && c <= 0x08FF) ||
        (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F)
        return kR;
    if ((c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return kD;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x00C0 && c <= 0x024F) ||
        (c >= 0x0370 && c <= 0x058F) || (c >= 0x0900 && c <= 0x1FFF) || (c >= 0x2C00 && c <= 0xFB1C) ||
        c > 0xFFFF || c == 0x200E)
        return kL;
    return kN;
}

// Letter, isolated, final, initial, medial.
constexpr JoiningForms kJoiningTable[] = {
    {0x0621, 0xFE80, 0x0000, 0x0000, 0x0000},  // hamza
    {0x0622, 0xFE81, 0xFE82, 0x0000, 0x0000},  // alef with madda above
    {0x0623, 0xFE83, 0xFE84, 0x0000, 0x0000},  // alef with hamza above
    {0x0624, 0xFE85, 0xFE86, 0x0000, 0x0000},  // waw with hamza above
    {0x0625, 0xFE87, 0xFE88, 0x0000, 0x0000},  // alef with hamza below
    {0x0626, 0xFE89, 0xFE8A, 0xFE8B, 0xFE8C},  // yeh with hamza above
    {0x0627, 0xFE8D, 0xFE8E, 0x0000, 0x0000},  // alef
    {0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92},  // beh
    {0x0629, 0xFE93, 0xFE94, 0x0000, 0x0000},  // teh marbuta
    {0x062A, 0xFE95, 0xFE96, 0xFE97, 0xFE98},  // teh
    {0x062B, 0xFE99, 0xFE9A, 0xFE9B, 0xFE9C},  // theh
    {0x062C, 0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0},  // jeem
    {0x062D, 0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4},  // hah
    {0x062E, 0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8},  // khah
    {0x062F, 0xFEA9, 0xFEAA, 0x0000, 0x0000},  // dal
    {0x0630, 0xFEAB, 0xFEAC, 0x0000, 0x0000},  // thal
    {0x0631, 0xFEAD, 0xFEAE, 0x0000, 0x0000},  // reh
    {0x0632, 0xFEAF, 0xFEB0, 0x0000, 0x0000},  // zain
    {0x0633, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4},  // seen
    {0x0634, 0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8},  // sheen
    {0x0635, 0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},  // sad
    {0x0636, 0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0},  // dad
    {0x0637, 0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4},  // tah
    {0x0638, 0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8},  // zah
    {0x0639, 0xFEC9, 0xFECA, 0xFECB, 0xFECC},  // ain
    {0x063A, 0xFECD, 0xFECE, 0xFECF, 0xFED0},  // ghain
    {0x0641, 0xFED1, 0xFED2, 0xFED3, 0xFED4},  // feh
    {0x0642, 0xFED5, 0xFED6, 0xFED7, 0xFED8},  // qaf
    {0x0643, 0xFED9, 0xFEDA, 0xFEDB, 0xFEDC},  // kaf
    {0x0644, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0},  // lam
    {0x0645, 0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4},  // meem
    {0x0646, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8},  // noon
    {0x0647, 0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},  // heh
    {0x0648, 0xFEED, 0xFEEE, 0x0000, 0x0000},  // waw
    {0x0649, 0xFEEF, 0xFEF0, 0x0000, 0x0000},  // alef maksura: joins only to the letter before
    {0x064A, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4},  // yeh
    {0x0671, 0xFB50, 0xFB51, 0x0000, 0x0000},  // alef wasla
    {0x067E, 0xFB56, 0xFB57, 0xFB58, 0xFB59},  // peh
    {0x0686, 0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D},  // tcheh
    {0x0698, 0xFB8A, 0xFB8B, 0x0000, 0x0000},  // jeh
    {0x06A4, 0xFB6A, 0xFB6B, 0xFB6C, 0xFB6D},  // veh
    {0x06A9, 0xFB8E, 0xFB8F, 0xFB90, 0xFB91},  // keheh
    {0x06AF, 0xFB92, 0xFB93, 0xFB94, 0xFB95},  // gaf
    {0x06BE, 0xFBAA, 0xFBAB, 0xFBAC, 0xFBAD},  // heh doachashmee
    {0x06C1, 0xFBA6, 0xFBA7, 0xFBA8, 0xFBA9},  // heh goal
    {0x06CC, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF},  // farsi yeh
    {0x06D2, 0xFBAE, 0xFBAF, 0x0000, 0x0000},  // yeh barree
    {0x06BA, 0xFB9E, 0xFB9F, 0x0000, 0x0000},  // noon ghunna
    {0x0679, 0xFB66, 0xFB67, 0xFB68, 0xFB69},  // tteh
    {0x0688, 0xFB88, 0xFB89, 0x0000, 0x0000},  // ddal
    {0x0691, 0xFB8C, 0xFB8D, 0x0000, 0x0000},  // rreh
};

const std::unordered_map<uint32_t, const JoiningForms*>& joining_map() {
    // Built on first use. The values point into the constant table, so they stay valid for the
    // life of the program.
    static const std::unordered_map<uint32_t, const JoiningForms*> map = [] {
        std::unordered_map<uint32_t, const JoiningForms*> m;
        for (const JoiningForms& row : kJoiningTable) m.emplace(row.letter, &row);
        return m;
    }();
    return map;
}

constexpr uint32_t kTatweel = 0x0640;
constexpr uint32_t kZwj = 0x200D;
constexpr uint32_t kZwnj = 0x200C;

// Tells whether the character reaches out to the letter after it, which a letter does when it has
// an initial form. Beh does, alef does not, and a zero-width non-joiner has no row and so breaks
// the join.
bool connects_forward(uint32_t c) {
    if (c == kTatweel || c == kZwj) return true;
    const JoiningForms* f = rtl_joining_forms(c);
    return f && f->initial != 0;
}

// The counterpart for the letter before, read from the final form: alef joins backwards, hamza
// does not.
bool connects_backward(uint32_t c) {
    if (c == kTatweel || c == kZwj) return true;
    const JoiningForms* f = rtl_joining_forms(c);
    return f && f->final != 0;
}

// Returns the isolated ligature of lam with this alef, or 0 if there is none. The final form is
// the next code point, which rtl_shape_arabic relies on.
uint32_t lam_alef_ligature(uint32_t alef) {
    switch (alef) {
        case 0x0622: return 0xFEF5;
        case 0x0623: return 0xFEF7;
        case 0x0625: return 0xFEF9;
        case 0x0627: return 0xFEFB;
        default: return 0;
    }
}

bool is_digit_separator(uint32_t c) {
    switch (c) {
        case 0x002B: case 0x002C: case 0x002D: case 0x002E: case 0x002F: case 0x003A:
        case 0x066B: case 0x066C: return true;
        default: return false;
    }
}

bool is_digit_sign(uint32_t c) {
    switch (c) {
        case 0x0024: case 0x0025: case 0x00A3: case 0x00B0: case 0x066A: case 0x20AC: return true;
        default: return false;
    }
}

// Swaps brackets for their partners. In right-to-left text the opening bracket ends up on the
// right, where it has to face the other way.
uint32_t mirrored(uint32_t c) {
    switch (c) {
        case 0x0028: return 0x0029;
        case 0x0029: return 0x0028;
        case 0x003C: return 0x003E;
        case 0x003E: return 0x003C;
        case 0x005B: return 0x005D;
        case 0x005D: return 0x005B;
        case 0x007B: return 0x007D;
        case 0x007D: return 0x007B;
        case 0x00AB: return 0x00BB;
        case 0x00BB: return 0x00AB;
        default: return c;
    }
}

}  // namespace

bool rtl_has_rtl_letters(const char* begin, const char* end) {
    if (!begin || end <= begin) return false;
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    // Steps byte by byte without decoding. Continuation bytes are 80 to BF, so they cannot be
    // taken for one of the lead bytes tested here.
    for (; p < e; ++p) {
        const unsigned char b = *p;
        if (b >= 0xD6 && b <= 0xDF) return true;
        if (b == 0xE0 && p + 1 < e && p[1] < 0xA4) return true;
        if (b == 0xEF && p + 1 < e) {
            const unsigned char n = p[1];
            if ((n >= 0xAC && n <= 0xB7) || (n >= 0xB9 && n <= 0xBB)) return true;
        }
    }
    return false;
}

uint8_t rtl_base_direction(const char* begin, const char* end) {
    if (!begin || end <= begin) return 0;
    auto p = reinterpret_cast<const unsigned char*>(begin);
    auto e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        const uint32_t c = rtl_decode_utf8(p, e);
        if (is_icon(c)) continue;
        // The first strong letter decides. Digits and neutrals are passed over, so "12 " before an
        // Arabic word still gives 1, and a line with no strong letter gives 0.
        const uint8_t cls = direction_class(c);
        if (cls == kR) return 1;
        if (cls == kL) return 0;
    }
    return 0;
}

bool rtl_is_transparent_mark(uint32_t c) {
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 ||
           (c >= 0x06EA && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08FF);
}

const JoiningForms* rtl_joining_forms(uint32_t code_point) {
    const auto& map = joining_map();
    auto it = map.find(code_point);
    return it == map.end() ? nullptr : it->second;
}

std::vector<uint32_t> rtl_shape_arabic(const std::vector<uint32_t>& cps, std::vector<int>* source_index) {
    // Each letter's form depends on whether it joins the character before and the one after, with
    // marks skipped on both sides. Beh, alef, beh becomes FE91, FE8E, FE8F: the first beh is
    // initial, alef is final, and the last beh is isolated because alef does not join onwards.
    std::vector<uint32_t> out;
    out.reserve(cps.size());
    if (source_index) {
        source_index->clear();
        source_index->reserve(cps.size());
    }
    auto emit = [&](uint32_t c, size_t i) {
        out.push_back(c);
        if (source_index) source_index->push_back(static_cast<int>(i));
    };
    const size_t n = cps.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = cps[i];
        const JoiningForms* f = rtl_joining_forms(c);
        if (!f) {
            // The joiner has done its work through the neighbour tests, which read the input. The
            // non-joiner is passed on, and rtl_reorder removes it.
            if (c != kZwj) emit(c, i);
            continue;
        }
        size_t b = i;
        while (b > 0 && rtl_is_transparent_mark(cps[b - 1])) --b;
        // Looks at the input and not at the output, so after a lam-alef ligature the neighbour is
        // still the alef, and the next letter rightly does not join to it.
        const bool joins_before = b > 0 && cps[b - 1] != 0 && connects_forward(cps[b - 1]) && f->final != 0;

        size_t j = i + 1;
        while (j < n && rtl_is_transparent_mark(cps[j])) ++j;
        const bool has_next = j < n;
        const uint32_t next = has_next ? cps[j] : 0;

        const uint32_t lig = c == 0x0644 && has_next ? lam_alef_ligature(next) : 0;
        if (lig != 0) {
            // Beh, lam, alef gives FE91 and then FEFC, the final form of FEFB. The ligature takes
            // lam's source index.
            emit(joins_before ? lig + 1 : lig, i);
            // Marks between lam and alef would be lost with the jump below, so they are sent out
            // after the ligature.
            for (size_t k = i + 1; k < j; ++k) emit(cps[k], k);
            // The loop's own increment then steps past the alef.
            i = j;  // the alef is consumed
            continue;
        }

        // Both sides must agree: this letter needs an initial form and the next one a final form.
        const bool joins_after = has_next && next != 0 && f->initial != 0 && connects_backward(next);
        uint32_t form;
        if (joins_before && joins_after) form = f->medial;
        else if (joins_after) form = f->initial;
        else if (joins_before) form = f->final;
        else form = f->isolated;
        if (form == 0) form = f->isolated;
        emit(form, i);
    }
    return out;
}

std::vector<uint32_t> rtl_reorder(const std::vector<uint32_t>& cps, uint8_t base_direction, std::vector<int>* index,
                                  std::vector<uint8_t>* rtl_flags) {
    // Gives every cluster a level, even for left-to-right and odd for right-to-left, and then
    // reverses runs by level. With a right-to-left base, left-to-right text sits at 2; with a
    // left-to-right base, at 0.
    const int b = base_direction ? 1 : 0;
    const size_t n = cps.size();

    // 1. Clusters: a base code point and the transparent marks after it.
    std::vector<BidiCluster> cl;
    cl.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A mark at the very start has no base to follow and becomes a cluster of its own.
        if (!cl.empty() && rtl_is_transparent_mark(cps[i])) {
            cl.back().end = i + 1;
            continue;
        }
        BidiCluster c;
        c.start = i;
        c.end = i + 1;
        c.cls = direction_class(cps[i]);
        cl.push_back(c);
    }
    const size_t m = cl.size();
    auto base = [&](size_t k) { return cps[cl[k].start]; };

    // 2. Separators between digits.
    if (m >= 3) {
        for (size_t k = 1; k + 1 < m; ++k) {
            // Only a single separator with a digit on each side joins the number: "12:30" stays
            // one unit, while the comma in "1, 2" stays neutral.
            if (cl[k].cls == kN && is_digit_separator(base(k)) && cl[k - 1].cls == kD && cl[k + 1].cls == kD)
                cl[k].cls = kD;
        }
    }
    // 3. Signs next to digits.
    for (size_t k = 0; k < m; ++k) {
        // Runs after the separators, so that "1.5%" is already all digits up to the sign, which
        // then joins them.
        if (cl[k].cls != kN || !is_digit_sign(base(k))) continue;
        if ((k > 0 && cl[k - 1].cls == kD) || (k + 1 < m && cl[k + 1].cls == kD)) cl[k].cls = kD;
    }
    // 4. Levels of strong classes and digits.
    uint8_t last_strong = b ? kR : kL;
    for (BidiCluster& c : cl) {
        switch (c.cls) {
            case kL:
                c.level = 2 * b;
                last_strong = kL;
                break;
            case kR:
                c.level = 1;
                last_strong = kR;
                break;
            case kD:
                // Digits read left to right even within right-to-left text, so there they get
                // level 2 and are turned back into order. Level 0 is left for digits after
                // left-to-right text in a left-to-right line.
                c.level = (b == 1 || last_strong == kR) ? 2 : 0;
                c.digit_context = last_strong == kL ? 1 : 0;
                break;
            default:
                c.level = -1;
                break;
        }
    }
    // 5. Neutrals take the direction their neighbours agree on, else the base.
    auto side_is_rtl = [&](size_t k) {
        const BidiCluster& c = cl[k];
        if (c.level == 1) return true;
        if (c.level == 2) return c.cls == kD && c.digit_context == 0;
        return false;
    };
    for (size_t k = 0; k < m;) {
        if (cl[k].level != -1) {
            ++k;
            continue;
        }
        size_t e = k;
        while (e < m && cl[e].level == -1) ++e;
        // At either end of the line the base direction acts as the missing neighbour.
        const bool before = k == 0 ? b == 1 : side_is_rtl(k - 1);
        const bool after = e == m ? b == 1 : side_is_rtl(e);
        // In a right-to-left line the space in "A B" has left-to-right text on both sides and gets
        // level 2, which keeps the two words in order. Between an Arabic word and "A" the sides
        // differ, so it gets the base level 1.
        const int level = before != after ? b : (before ? 1 : 2 * b);
        for (size_t q = k; q < e; ++q) cl[q].level = level;
        k = e;
    }
    // 6. Trailing blanks take the base level.
    for (size_t k = m; k > 0; --k) {
        const uint32_t c = base(k - 1);
        if (c != 0x0020 && c != 0x0009) break;
        cl[k - 1].level = b;
    }
    // 7. Visual order.
    std::vector<size_t> order(m);
    for (size_t k = 0; k < m; ++k) order[k] = k;
    int top = 0;
    for (const BidiCluster& c : cl) top = std::max(top, static_cast<int>(c.level));
    // Goes from the highest level down, reversing each stretch at or above the current one. Two
    // Arabic letters, a space and "12" have levels 1 1 1 2 2: level 2 gives the order 0 1 2 4 3,
    // and level 1 turns that into 3 4 2 1 0, so the number reads correctly at the left.
    for (int level = top; level >= 1; --level) {
        for (size_t k = 0; k < m;) {
            if (cl[order[k]].level < level) {
                ++k;
                continue;
            }
            size_t e = k;
            while (e < m && cl[order[e]].level >= level) ++e;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k), order.begin() + static_cast<std::ptrdiff_t>(e));
            k = e;
        }
    }
    // 8. Output.
    std::vector<int> values;
    // The vector is both input and output, so its old values are moved aside before it is filled
    // again. Where it holds too few values, value_of falls back to the code point's own position.
    if (index) values.swap(*index);
    auto value_of = [&](size_t i) { return i < values.size() ? values[i] : static_cast<int>(i); };
    if (rtl_flags) {
        rtl_flags->clear();
        rtl_flags->reserve(n);
    }
    if (index) index->reserve(n);
    std::vector<uint32_t> out;
    out.reserve(n);
    auto emit = [&](uint32_t c, size_t i, uint8_t rtl) {
        out.push_back(c);
        if (index) index->push_back(value_of(i));
        if (rtl_flags) rtl_flags->push_back(rtl);
    };
    for (size_t k : order) {
        const BidiCluster& c = cl[k];
        const uint8_t rtl = (c.level & 1) ? 1 : 0;
        // The marks go out before their base, in their own logical order, and also when the base
        // itself is dropped below.
        for (size_t i = c.start + 1; i < c.end; ++i) emit(cps[i], i, rtl);
        const uint32_t cp = cps[c.start];
        // The non-joiner and the two direction marks have no shape to draw, and their effect on
        // joining and levels is already settled.
        if (cp == kZwnj || cp == 0x200E || cp == 0x200F) continue;
        emit(rtl ? mirrored(cp) : cp, c.start, rtl);
    }
    return out;
}

std::string rtl_shape_line(const char* begin, const char* end) {
    // Shared by all calls and not locked, so calls from different threads must not overlap.
    static std::unordered_map<std::string, std::string> cache;
    const size_t len = begin && end > begin ? static_cast<size_t>(end - begin) : 0;
    // A null or empty range becomes an empty key; a string must not be built from a null pointer.
    std::string key(len ? begin : "", len);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Drops everything at once when more than 20000 lines are held. Results are returned as
    // copies, so no caller is left with a dangling reference.
    if (cache.size() > 20000) cache.clear();

    const std::vector<uint32_t> cps = decode_all(begin, end);
    const uint8_t dir = rtl_base_direction(begin, end);
    const std::vector<uint32_t> visual = rtl_reorder(rtl_shape_arabic(cps), dir);
    std::string out;
    out.reserve(len + 8);
    for (uint32_t c : visual) rtl_append_utf8(out, c);
    // Longer lines are shaped anew on every call, which bounds the memory one entry can take.
    if (len <= 1024) cache.emplace(std::move(key), out);
    return out;
}

// Each byte after the first carries six bits: U+0628 becomes D8 A8, and U+FE91 becomes EF BA 91.
void rtl_append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

uint32_t rtl_decode_utf8(const unsigned char*& p, const unsigned char* end) {
    // The caller must make sure that p is before end, since this byte is read unchecked. At least
    // one byte is then used up, so the loops that decode a whole line come to an end.
    const unsigned char lead = *p;
    size_t len = 1;
    if (lead >= 0xC0 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
    else if (lead >= 0xF0 && lead <= 0xF7) len = 4;
    len = std::min(len, static_cast<size_t>(end - p));
    uint32_t cp;
    switch (len) {
        case 2: cp = lead & 0x1Fu; break;
        case 3: cp = lead & 0x0Fu; break;
        case 4: cp = lead & 0x07u; break;
        default: cp = lead < 0x80 ? lead : 0xFFFDu; break;
    }
    // Adds six bits per byte: EF BA 91 starts as F, becomes 3FA and ends as FE91. The following
    // bytes are not checked to be continuation bytes.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3Fu);
    p += len;
    return cp;
}
