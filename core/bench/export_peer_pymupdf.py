"""The peer of export_bench: the same marks written into the same document with PyMuPDF.

   python export_peer_pymupdf.py SOURCE MARKS_JSON OUTPUT RUNS
prints {"name": ..., "min_ms": ..., "median_ms": ...} on one line.
"""
import json
import sys
import time

import pymupdf

HIGHLIGHT_COLOURS = {
    "yellow": (1.0, 0.839, 0.039),
    "green": (0.204, 0.78, 0.349),
    "blue": (0.302, 0.651, 1.0),
    "pink": (1.0, 0.42, 0.616),
}


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def export(source, marks, output):
    doc = pymupdf.open(source)
    heights = [page.rect.height for page in doc]
    for h in marks["highlights"]:
        page = doc[h["page"] - 1]
        top = heights[h["page"] - 1]
        quads = [pymupdf.Rect(x, top - (y + hh), x + w, top - y).quad for x, y, w, hh in h["rects"]]
        annot = page.add_highlight_annot(quads=quads)
        annot.set_colors(stroke=HIGHLIGHT_COLOURS.get(h["color"], (1.0, 1.0, 0.0)))
        annot.set_opacity(0.4)
        annot.update()
    for d in marks["drawings"]:
        page = doc[d["page"] - 1]
        top = heights[d["page"] - 1]
        pts = [(p["x"], top - p["y"]) for p in d["points"]]
        p0, pn = pts[0], pts[-1]
        box = pymupdf.Rect(min(p0[0], pn[0]), min(p0[1], pn[1]), max(p0[0], pn[0]), max(p0[1], pn[1]))
        if d["tool"] == "pen":
            annot = page.add_ink_annot([pts])
        elif d["tool"] == "arrow":
            annot = page.add_line_annot(p0, pn)
            annot.set_line_ends(pymupdf.PDF_ANNOT_LE_NONE, pymupdf.PDF_ANNOT_LE_OPEN_ARROW)
        elif d["tool"] == "rectangle":
            annot = page.add_rect_annot(box)
        else:
            annot = page.add_circle_annot(box)
        annot.set_border(width=d["width"])
        annot.set_colors(stroke=hex_colour(d["color"]))
        annot.update()
    for t in marks["text_boxes"]:
        page = doc[t["page"] - 1]
        top = heights[t["page"] - 1]
        fs = t["font_size"]
        baseline = (t["x"] + 2.0, top - (t["y"] + t["height"] - 0.85 * fs))
        page.insert_text(baseline, t["content"], fontsize=fs, fontname="helv",
                         color=hex_colour(t["color"]), lineheight=1.3)
    doc.save(output)
    doc.close()


def main():
    source, marks_path, output, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(marks_path, encoding="utf-8") as f:
        marks = json.load(f)
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        export(source, marks, output)
        times.append((time.perf_counter() - t0) * 1000.0)
    times.sort()
    print(json.dumps({"name": "PyMuPDF " + pymupdf.VersionBind, "min_ms": times[0],
                      "median_ms": times[len(times) // 2]}))


if __name__ == "__main__":
    main()
