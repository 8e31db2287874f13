// Small PDFs built by the tests themselves, in the shapes real files come in, and the outside
// tools that read them back (qpdf --check, poppler's pdftotext and pdftoppm).
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace torvane::test {

// How a page's /Contents is stored: a single stream, a direct array of two streams, an indirect
// reference to an array holding one stream, or no /Contents key at all.
enum class ContentsForm { Stream, Array, RefToArray, None };
// Both stored forms hold the same two square annotations; only the way /Annots reaches the array
// differs.
enum class AnnotsForm { None, Direct, RefToArray };

// Describes one page for write_fixture_pdf. The defaults are a 612 × 792 media box, no crop box,
// no rotation, unit 1, one content stream and resources of its own. Each with_ method returns
// *this so specs chain, as in page().with_rotate(90).with_crop({...}).
struct FixturePage {
  std::array<double, 4> media{0, 0, 612, 792};
  std::optional<std::array<double, 4>> crop;
  int rotate = 0;
  double user_unit = 1.0;
  ContentsForm contents = ContentsForm::Stream;
  AnnotsForm annots = AnnotsForm::None;
  bool own_resources = true;  // else inherited from the page tree's root
  bool helv_already = false;  // its fonts already hold an entry "Helv"
  std::string extra_content;  // appended to the page's drawing

  FixturePage& with_media(std::array<double, 4> b) { media = b; return *this; }
  FixturePage& with_crop(std::array<double, 4> b) { crop = b; return *this; }
  FixturePage& with_rotate(int r) { rotate = r; return *this; }
  FixturePage& with_user_unit(double u) { user_unit = u; return *this; }
  FixturePage& with_contents(ContentsForm c) { contents = c; return *this; }
  FixturePage& with_annots(AnnotsForm a) { annots = a; return *this; }
  FixturePage& inheriting_resources() { own_resources = false; return *this; }
  FixturePage& with_helv() { helv_already = true; return *this; }
  FixturePage& with_content(std::string c) { extra_content = std::move(c); return *this; }
};

// Starts a chain from the defaults.
inline FixturePage page() { return {}; }

struct FixtureOptions {
  bool object_streams = false;
};
inline FixtureOptions with_object_streams() {
  FixtureOptions o;
  o.object_streams = true;
  return o;
}

inline QPDFObjectHandle fixture_box(const std::array<double, 4>& b) {
  return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(b[0], b[1], b[2], b[3]));
}

// Builds a 10 × 10 /Square annotation spanning x to x + 10 and 10 to 20 vertically, made indirect
// so /Annots holds references to it.
inline QPDFObjectHandle fixture_text_annotation(QPDF& q, double x) {
  QPDFObjectHandle a = QPDFObjectHandle::newDictionary();
  a.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  a.replaceKey("/Subtype", QPDFObjectHandle::newName("/Square"));
  a.replaceKey("/Rect", fixture_box({x, 10, x + 10, 20}));
  return q.makeIndirectObject(a);
}

// Pages that each say "Page N" near their top left.
inline void write_fixture_pdf(const std::filesystem::path& path, const std::vector<FixturePage>& pages,
                              FixtureOptions options = {}) {
  QPDF q;
  q.emptyPDF();
  // One Courier font object is shared by every page's resources. When helv is set, the same object
  // is also listed under /Helv, so that name is already taken on the page.
  QPDFObjectHandle f1 = QPDFObjectHandle::newDictionary();
  f1.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  f1.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  f1.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Courier"));
  f1 = q.makeIndirectObject(f1);
  // Each call builds a fresh /Resources dictionary, so pages share only the font object, never the
  // dictionary.
  auto resources = [&](bool helv) {
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", f1);
    if (helv) fonts.replaceKey("/Helv", f1);
    QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
    res.replaceKey("/Font", fonts);
    return res;
  };
  QPDFPageDocumentHelper doc(q);
  int n = 0;
  for (const FixturePage& spec : pages) {
    ++n;
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", fixture_box(spec.media));
    if (spec.crop) page.replaceKey("/CropBox", fixture_box(*spec.crop));
    // /Rotate is written only when nonzero and /UserUnit only when it is not 1.0 (with two
    // decimals), so default pages carry neither key.
    if (spec.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotate));
    if (spec.user_unit != 1.0) page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(spec.user_unit, 2));
    if (spec.own_resources) page.replaceKey("/Resources", resources(spec.helv_already));
    // The label is placed 20 units right of the media box's left edge and 30 below its top, with
    // both truncated to int. For the default box and the first page this gives "20 762 Td (Page 1)
    // Tj".
    const std::string text = "BT /F1 12 Tf " + std::to_string(static_cast<int>(spec.media[0]) + 20) + " " +
                             std::to_string(static_cast<int>(spec.media[3]) - 30) + " Td (Page " + std::to_string(n) +
                             ") Tj ET\n" + spec.extra_content;
    switch (spec.contents) {
      case ContentsForm::Stream: page.replaceKey("/Contents", q.newStream(text)); break;
      case ContentsForm::Array:
        // The second stream holds only a PDF comment, so it draws nothing.
        page.replaceKey("/Contents", QPDFObjectHandle::newArray({q.newStream(text), q.newStream("% second\n")}));
        break;
      case ContentsForm::RefToArray:
        page.replaceKey("/Contents", q.makeIndirectObject(QPDFObjectHandle::newArray({q.newStream(text)})));
        break;
      // With no /Contents the page draws nothing, and extra_content is dropped as well.
      case ContentsForm::None: break;
    }
    if (spec.annots != AnnotsForm::None) {
      QPDFObjectHandle list =
          QPDFObjectHandle::newArray({fixture_text_annotation(q, 10), fixture_text_annotation(q, 30)});
      page.replaceKey("/Annots", spec.annots == AnnotsForm::Direct ? list : q.makeIndirectObject(list));
    }
    // The page is made indirect and appended (false means not first), so pages keep the order of
    // the specs.
    doc.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
  }
  // Pages built with inheriting_resources have no /Resources of their own. The page tree root gets
  // one, without Helv, only when at least one page needs it.
  if (std::any_of(pages.begin(), pages.end(), [](const FixturePage& p) { return !p.own_resources; })) {
    q.getRoot().getKey("/Pages").replaceKey("/Resources", resources(false));
  }
  QPDFWriter w(q, path.c_str());
  // A static ID and preserved stream data make repeated runs write the same bytes; object streams
  // are generated only when asked for.
  w.setStaticID(true);
  w.setStreamDataMode(qpdf_s_preserve);
  if (options.object_streams) w.setObjectStreamMode(qpdf_o_generate);
  w.write();
}

struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs a fixed tool command line (paths are the tests' own temporary ones).
inline ToolRun run_tool(const std::string& command) {
  // 2>&1 makes out hold stderr too. status is the exit code, or -1 when popen fails or the tool
  // did not exit normally, for example when a signal ended it.
  ToolRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes keep a path containing spaces as one shell argument.
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A page rendered by poppler at 72 dpi as a viewer shows it (the crop box, turned): one pixel
// per PDF unit.
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Rows run from top to bottom with three bytes per pixel; x and y must lie inside width ×
  // height.
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// -singlefile names the output stem.ppm, with no page number added. The reader takes the binary P6
// header (magic, width, height, maxval), skips the single whitespace byte before the pixels and
// accepts only maxval 255. It returns nullopt if the tool fails or the header differs.
inline std::optional<Raster> render_page(const std::filesystem::path& pdf, int page, const std::filesystem::path& stem) {
  const auto run = run_tool("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                            " -cropbox -singlefile " + quoted(pdf) + " " + quoted(stem));
  if (run.status != 0) return std::nullopt;
  std::ifstream in(stem.string() + ".ppm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return std::nullopt;
  r.rgb.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3);
  in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  return r;
}

}  // namespace torvane::test
