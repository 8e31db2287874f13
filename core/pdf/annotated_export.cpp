#include "pdf/annotated_export.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <set>

#include "db/readers.hpp"
#include "src/lib/atomic_file.hpp"

namespace torvane::pdf {

namespace {

using QPDFOH = QPDFObjectHandle;

// ---- numbers ------------------------------------------------------------------------------

// Coordinates are worked out in doubles and only the result is stored as a 32-bit real.
bool fits_real(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

// The shortest fixed-point text that reads back as the same 32-bit float, always with a point
// so it stays a real ("0.839", "90.0").
std::string real_text(double v) {
  const float f = static_cast<float>(v);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
  if (s == "-0") s = "0";
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

QPDFOH real(double v) { return QPDFOH::newReal(real_text(v)); }

QPDFOH reals(const std::vector<double>& values) {
  std::vector<QPDFOH> items;
  items.reserve(values.size());
  for (double v : values) items.push_back(real(v));
  return QPDFOH::newArray(items);
}

bool all_fit(const std::vector<double>& values) { return std::all_of(values.begin(), values.end(), fits_real); }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two bytes as an unsigned 8-bit base-16 number: two digits, or "+" and one digit; else 255.
int hex_pair(unsigned char a, unsigned char b) {
  if (a == '+') {
    const int d = hex_digit(b);
    return d < 0 ? 255 : d;
  }
  const int hi = hex_digit(a), lo = hex_digit(b);
  return hi < 0 || lo < 0 ? 255 : hi * 16 + lo;
}

// ---- the displayed page -------------------------------------------------------------------

// The nearest value of an inheritable page attribute, walking up /Parent (cycles end the walk).
QPDFOH inherited(QPDFOH node, const std::string& key) {
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < 256 && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    if (node.hasKey(key)) return node.getKey(key);
    node = node.getKey("/Parent");
  }
  return QPDFOH::newNull();
}

// A box entry normalised to [llx lly urx ury], or nothing when it is not four numbers
// enclosing an area.
std::optional<std::array<double, 4>> box_of(QPDFOH box) {
  if (!box.isArray() || box.getArrayNItems() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (int i = 0; i < 4; ++i) {
    QPDFOH item = box.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    v[static_cast<std::size_t>(i)] = item.getNumericValue();
  }
  std::array<double, 4> n{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  if (!(n[2] - n[0] > 0) || !(n[3] - n[1] > 0)) return std::nullopt;
  return n;
}

// What the viewer shows of a page: the crop box clipped to the media box (the media box when the
// crop box is missing, invalid or clips to nothing; US Letter when the media box is unusable),
// turned by /Rotate when that is a multiple of 90.
PageFrame frame_of(QPDFOH page) {
  const std::array<double, 4> letter{0, 0, 612, 792};
  const auto media = box_of(inherited(page, "/MediaBox")).value_or(letter);
  auto view = media;
  if (auto crop = box_of(inherited(page, "/CropBox")); crop && *crop != media) {
    const std::array<double, 4> clipped{std::max((*crop)[0], media[0]), std::max((*crop)[1], media[1]),
                                        std::min((*crop)[2], media[2]), std::min((*crop)[3], media[3])};
    if (clipped[2] - clipped[0] > 0 && clipped[3] - clipped[1] > 0) view = clipped;
  }
  PageFrame f{view[0], view[1], view[2], view[3], 0, 1.0};
  if (page.isDictionary()) {
    QPDFOH unit = page.getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0 && std::isfinite(unit.getNumericValue())) {
      f.unit = unit.getNumericValue();
    }
  }
  QPDFOH rotate = inherited(page, "/Rotate");
  if (rotate.isNumber()) {
    const double r = rotate.getNumericValue();
    if (std::isfinite(r) && std::fmod(r, 90.0) == 0.0) {
      const long long turns = static_cast<long long>(r / 90.0);
      f.rotate = static_cast<int>(((turns % 4) + 4) % 4) * 90;
    }
  }
  return f;
}

// ---- annotations --------------------------------------------------------------------------

struct Box {
  double x0, y0, x1, y1;
};

// A displayed box as a user-space rectangle [llx lly urx ury].
std::vector<double> user_rect(const PageFrame& f, const Box& b) {
  auto [ax, ay] = f.to_user(b.x0, b.y0);
  auto [bx, by] = f.to_user(b.x1, b.y1);
  if (f.is_identity()) return {ax, ay, bx, by};
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

void push_point(std::vector<double>& out, const PageFrame& f, double x, double y) {
  auto [ux, uy] = f.to_user(x, y);
  out.push_back(ux);
  out.push_back(uy);
}

Rgb highlight_color(const std::string& name) {
  if (name == "yellow") return {1.0, 0.839, 0.039};
  if (name == "green") return {0.204, 0.78, 0.349};
  if (name == "blue") return {0.302, 0.651, 1.0};
  if (name == "pink") return {1.0, 0.42, 0.616};
  return {1.0, 1.0, 0.0};
}

std::optional<QPDFOH> highlight_annotation(const Highlight& h, const PageFrame& f) {
  std::vector<HlRect> rects;
  if (h.rects && !h.rects->empty()) {
    rects = *h.rects;
  } else {
    rects.push_back({h.position_x, h.position_y, h.position_w, h.position_h});
  }
  Box bounds{rects[0].x, rects[0].y, rects[0].x + rects[0].w, rects[0].y + rects[0].h};
  std::vector<double> quads;
  quads.reserve(rects.size() * 8);
  for (const HlRect& r : rects) {
    bounds.x0 = std::min(bounds.x0, r.x);
    bounds.y0 = std::min(bounds.y0, r.y);
    bounds.x1 = std::max(bounds.x1, r.x + r.w);
    bounds.y1 = std::max(bounds.y1, r.y + r.h);
    // Upper left, upper right, lower left, lower right, as the text reads on the shown page.
    push_point(quads, f, r.x, r.y + r.h);
    push_point(quads, f, r.x + r.w, r.y + r.h);
    push_point(quads, f, r.x, r.y);
    push_point(quads, f, r.x + r.w, r.y);
  }
  const auto rect = user_rect(f, bounds);
  if (!all_fit(rect) || !all_fit(quads)) return std::nullopt;
  const Rgb c = highlight_color(h.color);

  QPDFOH a = QPDFOH::newDictionary();
  a.replaceKey("/Type", QPDFOH::newName("/Annot"));
  a.replaceKey("/Subtype", QPDFOH::newName("/Highlight"));
  a.replaceKey("/Rect", reals(rect));
  a.replaceKey("/QuadPoints", reals(quads));
  a.replaceKey("/C", reals({c.r, c.g, c.b}));
  a.replaceKey("/CA", real(0.4));
  a.replaceKey("/F", QPDFOH::newInteger(4));
  return a;
}

std::optional<QPDFOH> drawing_annotation(const Drawing& d, const PageFrame& f) {
  auto points = read_export_draw_points(d.points);
  if (!points || points->empty()) return std::nullopt;
  const ExportDrawPoint p0 = points->front();
  const ExportDrawPoint pn = points->back();
  const Box ends{std::min(p0.x, pn.x), std::min(p0.y, pn.y), std::max(p0.x, pn.x), std::max(p0.y, pn.y)};
  const double sw = d.stroke_width;

  const char* subtype = nullptr;
  std::vector<double> rect;
  std::vector<std::pair<std::string, QPDFOH>> extra;
  std::vector<double> checked;
  if (d.tool_type == "circle" || d.tool_type == "rectangle") {
    subtype = d.tool_type == "circle" ? "/Circle" : "/Square";
    rect = user_rect(f, ends);
  } else if (d.tool_type == "arrow") {
    subtype = "/Line";
    const double w = 5.0 * sw;
    rect = user_rect(f, {ends.x0 - w, ends.y0 - w, ends.x1 + w, ends.y1 + w});
    std::vector<double> line;
    push_point(line, f, p0.x, p0.y);
    push_point(line, f, pn.x, pn.y);
    checked = line;
    extra.emplace_back("/L", reals(line));
    extra.emplace_back("/LE", QPDFOH::newArray({QPDFOH::newName("/None"), QPDFOH::newName("/OpenArrow")}));
  } else if (d.tool_type == "pen") {
    subtype = "/Ink";
    Box all{p0.x, p0.y, p0.x, p0.y};
    std::vector<double> ink;
    ink.reserve(points->size() * 2);
    for (const ExportDrawPoint& p : *points) {
      all = {std::min(all.x0, p.x), std::min(all.y0, p.y), std::max(all.x1, p.x), std::max(all.y1, p.y)};
      push_point(ink, f, p.x, p.y);
    }
    rect = user_rect(f, {all.x0 - sw, all.y0 - sw, all.x1 + sw, all.y1 + sw});
    checked = ink;
    extra.emplace_back("/InkList", QPDFOH::newArray({reals(ink)}));
  } else {
    return std::nullopt;
  }
  if (!all_fit(rect) || !all_fit(checked) || !fits_real(f.length(sw))) return std::nullopt;
  const Rgb c = parse_hex_color(d.color);

  QPDFOH bs = QPDFOH::newDictionary();
  bs.replaceKey("/Type", QPDFOH::newName("/Border"));
  bs.replaceKey("/S", QPDFOH::newName("/S"));
  bs.replaceKey("/W", real(f.length(sw)));

  QPDFOH a = QPDFOH::newDictionary();
  a.replaceKey("/Type", QPDFOH::newName("/Annot"));
  a.replaceKey("/Subtype", QPDFOH::newName(subtype));
  a.replaceKey("/Rect", reals(rect));
  for (auto& [key, value] : extra) a.replaceKey(key, value);
  a.replaceKey("/C", reals({c.r, c.g, c.b}));
  a.replaceKey("/BS", bs);
  a.replaceKey("/F", QPDFOH::newInteger(4));
  return a;
}

// The page's /Annots items (a direct array, or one it refers to) followed by the new ones, set
// back as a direct array.
void merge_annotations(QPDFOH page, const std::vector<QPDFOH>& added) {
  if (!page.isDictionary()) return;
  std::vector<QPDFOH> items;
  QPDFOH annots = page.getKey("/Annots");
  if (annots.isArray()) items = annots.getArrayAsVector();
  items.insert(items.end(), added.begin(), added.end());
  page.replaceKey("/Annots", QPDFOH::newArray(items));
}

// ---- text boxes as page content -----------------------------------------------------------

// The page's resources as a direct copy to change: its own, else the nearest ancestor's.
QPDFOH resources_copy(QPDFOH node) {
  std::set<QPDFObjGen> seen;
  while (node.isDictionary()) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    QPDFOH res = node.getKey("/Resources");
    if (res.isDictionary()) return res.unsafeShallowCopy();
    QPDFOH parent = node.getKey("/Parent");
    if (!parent.isIndirect()) break;
    node = parent;
  }
  return QPDFOH::newDictionary();
}

QPDFOH helvetica() {
  QPDFOH font = QPDFOH::newDictionary();
  font.replaceKey("/Type", QPDFOH::newName("/Font"));
  font.replaceKey("/Subtype", QPDFOH::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFOH::newName("/Helvetica"));
  font.replaceKey("/Encoding", QPDFOH::newName("/WinAnsiEncoding"));
  return font;
}

// How deep the existing content leaves the graphics-state stack, and how far below its start a
// stray Q takes it.
struct StackDepth {
  int end = 0;
  int lowest = 0;
};

class DepthCounter : public QPDFOH::ParserCallbacks {
 public:
  void handleObject(QPDFOH obj) override {
    if (!obj.isOperator()) return;
    const std::string& op = obj.getOperatorValue();
    if (op == "q") {
      ++depth.end;
    } else if (op == "Q") {
      --depth.end;
      depth.lowest = std::min(depth.lowest, depth.end);
    }
  }
  void handleEOF() override {}
  StackDepth depth;
};

StackDepth content_depth(QPDFOH page) {
  DepthCounter counter;
  try {
    QPDFPageObjectHelper(page).parseContents(&counter);
  } catch (const std::exception&) {
    return {};  // unreadable content: nothing to balance against
  }
  return counter.depth;
}

void add_text_boxes(QPDF& doc, QPDFOH page, const std::vector<const TextBox*>& boxes, const PageFrame& frame) {
  std::string text = text_box_content(boxes, frame);
  if (text.empty()) return;

  QPDFOH res = resources_copy(page);
  QPDFOH fonts = res.getKey("/Font");
  fonts = fonts.isDictionary() ? fonts.unsafeShallowCopy() : QPDFOH::newDictionary();
  fonts.replaceKey("/Helv", helvetica());
  res.replaceKey("/Font", fonts);

  std::vector<QPDFOH> items;
  if (page.isDictionary()) {
    QPDFOH contents = page.getKey("/Contents");
    if (contents.isArray()) {
      items = contents.getArrayAsVector();
    } else if (contents.isStream()) {
      items.push_back(contents);
    }
  }
  // The existing content runs inside its own q ... Q, so whatever state it leaves (a transform,
  // a clip, invisible text) does not reach the boxes. Content that already restores more than it
  // saves is left exactly as it was: wrapping it would change how it draws.
  if (!items.empty() && page.isDictionary()) {
    const StackDepth depth = content_depth(page);
    if (depth.lowest == 0) {
      items.insert(items.begin(), doc.newStream(std::string("q\n")));
      std::string restore;
      for (int i = 0; i < depth.end + 1; ++i) restore += "Q\n";
      text.insert(0, restore);
    }
  }
  QPDFOH stream = doc.newStream(text);
  if (!page.isDictionary()) return;
  items.push_back(stream);
  page.replaceKey("/Resources", res);
  page.replaceKey("/Contents", QPDFOH::newArray(items));
}

// WinAnsiEncoding's bytes 0x80..0x9F by the characters they show.
int win_ansi_high(char32_t c) {
  switch (c) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return -1;
  }
}

void append_octal(std::string& out, int byte) {
  out.push_back('\\');
  out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
  out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  out.push_back(static_cast<char>('0' + (byte & 7)));
}

// The next code point of valid UTF-8 (the database hands out nothing else); a stray byte reads
// as U+FFFD and is dropped by the caller.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

}  // namespace

// ---- public helpers -----------------------------------------------------------------------

Rgb parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return {};
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  return {hex_pair(at(0), at(1)) / 255.0, hex_pair(at(2), at(3)) / 255.0, hex_pair(at(4), at(5)) / 255.0};
}

std::pair<double, double> PageFrame::to_user(double x, double y) const {
  if (unit != 1.0) {
    x /= unit;
    y /= unit;
  }
  switch (rotate) {
    case 90: return {x1 - y, y0 + x};
    case 180: return {x1 - x, y1 - y};
    case 270: return {x0 + y, y1 - x};
    default: return {x0 + x, y0 + y};
  }
}

std::string fixed_number(double value, int decimals) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // "-0.0000" reads as zero anyway; write it plainly.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string text_line_literal(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = next_code_point(utf8, i);
    if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xA0 && c <= 0xFF) {
      append_octal(out, static_cast<int>(c));
    } else if (const int b = win_ansi_high(c); b >= 0) {
      append_octal(out, b);
    }
    // Anything else (controls, characters outside the encoding) cannot be shown: dropped.
  }
  return out;
}

std::string text_box_content(const std::vector<const TextBox*>& boxes, const PageFrame& frame) {
  std::string out;
  for (const TextBox* box : boxes) {
    if (box->content.empty()) continue;
    const Rgb c = parse_hex_color(box->color);
    const double fs = box->font_size;
    const double x = box->position_x + 2.0;
    // The first baseline sits 0.85 font sizes below the box's top edge.
    const double y = box->position_y + box->height - 0.85 * fs;
    const double step = -1.3 * fs;
    const auto [ux, uy] = frame.to_user(x, y);
    if (!std::isfinite(fs) || !std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(step)) continue;

    out += "q\nBT\n/Helv ";
    out += fixed_number(fs, 1);
    out += " Tf\n";
    // Text state is set in full: content before ours may leave invisible or spaced-out text.
    out += "0 Tr 0 Tc 0 Tw 100 Tz 0 Ts\n";
    out += fixed_number(c.r, 4) + " " + fixed_number(c.g, 4) + " " + fixed_number(c.b, 4) + " rg\n";
    if (frame.rotate == 0 && frame.unit == 1.0) {
      out += fixed_number(ux, 4) + " " + fixed_number(uy, 4) + " Td\n";
    } else {
      // Lines run along the shown page's x axis: a turned (and, with a user unit, scaled) text
      // matrix keeps them upright and at the size the user saw.
      static constexpr double kAxes[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
      const auto& m = kAxes[frame.rotate / 90];
      for (double v : m) out += fixed_number(frame.length(v), 4) + " ";
      out += fixed_number(ux, 4) + " " + fixed_number(uy, 4) + " Tm\n";
    }
    std::size_t start = 0;
    for (bool first = true;; first = false) {
      const std::size_t nl = box->content.find('\n', start);
      const std::string_view line =
          std::string_view(box->content).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!first) out += "0 " + fixed_number(step, 4) + " Td\n";
      out += "(";
      out += text_line_literal(line);
      out += ") Tj\n";
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    out += "ET\nQ\n";
  }
  return out;
}

Result<Unit> export_annotated(const std::string& source, const std::string& target, const ExportMarks& marks) {
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processFile(source.c_str());
    const std::vector<QPDFOH> pages = doc.getAllPages();
    const std::size_t count = pages.size();

    // The marks of each page, in row order; pages the document lacks get none.
    std::vector<std::vector<const Highlight*>> highlights(count);
    std::vector<std::vector<const Drawing*>> drawings(count);
    std::vector<std::vector<const TextBox*>> boxes(count);
    auto slot = [count](std::int64_t page) -> std::optional<std::size_t> {
      if (page < 1 || static_cast<std::uint64_t>(page) > count) return std::nullopt;
      return static_cast<std::size_t>(page - 1);
    };
    for (const auto& h : marks.highlights)
      if (auto i = slot(h.page)) highlights[*i].push_back(&h);
    for (const auto& d : marks.drawings)
      if (auto i = slot(d.page)) drawings[*i].push_back(&d);
    for (const auto& t : marks.text_boxes)
      if (auto i = slot(t.page)) boxes[*i].push_back(&t);

    for (std::size_t i = 0; i < count; ++i) {
      if (highlights[i].empty() && drawings[i].empty() && boxes[i].empty()) continue;
      QPDFOH page = pages[i];
      const PageFrame frame = frame_of(page);
      std::vector<QPDFOH> added;
      for (const Highlight* h : highlights[i])
        if (auto a = highlight_annotation(*h, frame)) added.push_back(doc.makeIndirectObject(*a));
      for (const Drawing* d : drawings[i])
        if (auto a = drawing_annotation(*d, frame)) added.push_back(doc.makeIndirectObject(*a));
      if (!added.empty()) merge_annotations(page, added);
      add_text_boxes(doc, page, boxes[i], frame);
    }

    return replace_file_atomically(target, [&](std::FILE* file) -> Result<Unit> {
      try {
        QPDFWriter writer(doc, target.c_str(), file, false);
        // Streams are copied as they are, and ours stay plain text.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
      } catch (const std::exception& e) {
        return Error{e.what()};
      }
      return Unit{};
    });
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace torvane::pdf
