// Writing a library PDF's highlights, drawings and text boxes into a copy of the file: highlights
// and drawings as annotations in each page's /Annots, text boxes as text drawn into the page.
//
// Stored marks are in the coordinates of the page as the viewer shows it (the crop box, else
// the media box, turned by /Rotate; origin at its lower left, y up). They are mapped into the
// page's own user space here, so they land where the user saw them on cropped and rotated pages.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/result.hpp"
#include "db/records.hpp"

namespace torvane::pdf {

struct Rgb {
  double r = 1.0, g = 1.0, b = 1.0;
};

// "#1a1a1a" as three components 0..1. Leading "#"s are skipped; fewer than six bytes left give
// white; a pair that is not two hex digits (or "+" and one) counts as 255.
Rgb parse_hex_color(std::string_view text);

// The page as displayed: its visible box in user space, its turn (0, 90, 180 or 270, clockwise
// as shown) and its /UserUnit (the viewer shows one user-space unit as that many points).
struct PageFrame {
  double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
  int rotate = 0;
  double unit = 1.0;

  // A point in displayed coordinates to user space.
  std::pair<double, double> to_user(double x, double y) const;
  // A displayed length (a stroke width) in user space.
  double length(double v) const { return unit == 1.0 ? v : v / unit; }
  bool is_identity() const { return rotate == 0 && x0 == 0 && y0 == 0 && unit == 1.0; }
};

// A number as fixed-point text with `decimals` digits ("14.0", "-18.2000"), never an exponent.
std::string fixed_number(double value, int decimals);

// One line of a text box as the bytes of a PDF string literal's inside, in WinAnsiEncoding:
// parentheses and backslashes escaped, bytes above 0x7E as three octal digits, characters the
// encoding cannot show dropped.
std::string text_line_literal(std::string_view utf8);

// The content drawing the page's text boxes, one q ... Q block each, in the given order; empty
// when every box is empty.
std::string text_box_content(const std::vector<const TextBox*>& boxes, const PageFrame& frame);

struct ExportMarks {
  std::vector<Highlight> highlights;
  std::vector<Drawing> drawings;
  std::vector<TextBox> text_boxes;
};

// Loads `source`, writes the marks into the pages they name and saves the whole document at
// `target` (atomically: the old target stays intact on failure, and `target` may be `source`).
// Marks for pages the document does not have are left out.
Result<Unit> export_annotated(const std::string& source, const std::string& target, const ExportMarks& marks);

}  // namespace torvane::pdf
