#!/usr/bin/env python3
"""Render the stimulus pictures and the application icons from OpenMoji.

Reads mapping.json (one recipe per word), rasterises the OpenMoji colour SVGs
with rsvg-convert and composes them with ImageMagick. Run from anywhere:

    python3 tools/pictures/build.py            # pictures, icons, contact sheets
    python3 tools/pictures/build.py --only 1,119
    python3 tools/pictures/build.py --check    # verify mapping and outputs only
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SET_NAME = "openmoji"
SET_VERSION = "17.0.0"
SVG_DIR = os.path.join(HERE, "node_modules", SET_NAME, "color", "svg")
IMAGES = os.path.join(REPO, "data", "images", "stimuli-v3")
OUT = os.path.join(HERE, "out")

SIZE = 320
BACKGROUND = "#f5f2ea"
QUALITY = 85
MAX_BYTES = 25 * 1024
ZOOM = 16  # 72-unit glyphs come out at 1152 px, so every fit below only shrinks
LAYOUTS = ("single", "badge", "pair", "shop")
DEVIATIONS = ("iconographic_convention", "scene_canonical",
              "name_agreement_demoted", "iconographic_T_symbol")
BRAND = "#2f6f8f"

SVG_NS = "http://www.w3.org/2000/svg"
ET.register_namespace("", SVG_NS)


def run(*cmd):
    subprocess.run(cmd, check=True)


def output(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def ensure_source():
    """Installs the pinned set from package-lock.json when it is missing."""
    pkg = os.path.join(HERE, "node_modules", SET_NAME, "package.json")
    if not os.path.exists(pkg):
        run("npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund", "--prefix", HERE)
    with open(pkg, encoding="utf-8") as f:
        version = json.load(f)["version"]
    if version != SET_VERSION:
        sys.exit(f"{SET_NAME} {version} installed, {SET_VERSION} expected: run npm ci in {HERE}")
    for tool in ("rsvg-convert", "convert", "identify", "montage"):
        if not shutil.which(tool):
            sys.exit(f"{tool} missing: apt-get install librsvg2-bin imagemagick")


# --- SVG edits -------------------------------------------------------------

NUM = re.compile(r"-?\d*\.?\d+(?:e-?\d+)?")


def anchor(el):
    """First point an element draws, in its own coordinates (enough to pick text strokes)."""
    a = el.attrib
    for kx, ky in (("x1", "y1"), ("cx", "cy"), ("x", "y")):
        if kx in a and ky in a:
            return float(a[kx]), float(a[ky])
    if "points" in a:
        n = NUM.findall(a["points"])
        return float(n[0]), float(n[1])
    if "d" in a:
        n = NUM.findall(a["d"])
        if len(n) >= 2:
            return float(n[0]), float(n[1])
    return None


def thin(el):
    stroke = el.get("stroke", "none")
    return stroke != "none" and float(el.get("stroke-width", "1")) < 1.5


# Letters are drawn with these; circles and rectangles are left alone, as a sign's
# plate often shares its centre with the letters on it.
STROKED = ("line", "polyline", "path", "polygon")


def strip(root, boxes, thin_lines):
    """Drops the leaf shapes that draw letters or digits: those whose first point falls in
    one of the boxes, and with thin_lines every stroke finer than the set's 2-unit line."""
    for parent in list(root.iter()):
        for child in list(parent):
            if len(child):
                continue
            p = anchor(child) if child.tag.split("}")[-1] in STROKED else None
            if (thin_lines and thin(child)) or (
                    p and any(x0 <= p[0] <= x1 and y0 <= p[1] <= y1 for x0, y0, x1, y1 in boxes)):
                parent.remove(child)


def recolor(text, colors):
    for old, new in colors.items():
        text = re.sub(re.escape(old) + "(?![0-9a-f])", new, text, flags=re.IGNORECASE)
    return text


def prepare_svg(glyph, edit, path):
    with open(os.path.join(SVG_DIR, glyph + ".svg"), encoding="utf-8") as f:
        text = f.read()
    if "recolor" in edit:
        text = recolor(text, edit["recolor"])
    root = ET.fromstring(text)
    if "strip" in edit or edit.get("thin"):
        strip(root, edit.get("strip", []), edit.get("thin", False))
    if "viewbox" in edit:
        x, y, w, h = edit["viewbox"]
        root.set("viewBox", f"{x} {y} {w} {h}")
        root.set("width", str(w))
        root.set("height", str(h))
    else:
        root.set("width", "72")
        root.set("height", "72")
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def raster(glyph, edit, box, tmp, name):
    """The glyph trimmed to its ink and shrunk to fit box (w, h); returns (path, w, h)."""
    svg = os.path.join(tmp, name + ".svg")
    big = os.path.join(tmp, name + "-big.png")
    png = os.path.join(tmp, name + ".png")
    prepare_svg(glyph, edit, svg)
    run("rsvg-convert", "-z", str(ZOOM), svg, "-o", big)
    run("convert", big, "-trim", "+repage", "-filter", "Lanczos",
        "-resize", f"{box[0]}x{box[1]}>", png)
    w, h = output("identify", "-format", "%w %h", png).split()
    return png, int(w), int(h)


# --- layouts ---------------------------------------------------------------


def place(layers, png, w, h, cx, cy):
    layers += [png, "-geometry", f"+{round(cx - w / 2)}+{round(cy - h / 2)}", "-composite"]


def compose(entry, tmp):
    layout = entry.get("layout", "single")
    glyphs = entry["glyphs"]
    edits = entry.get("edits", {})
    e = [edits.get(g, {}) for g in glyphs]
    layers = []
    if layout == "single":
        png, w, h = raster(glyphs[0], e[0], (264, 264), tmp, "a")
        place(layers, png, w, h, SIZE / 2, SIZE / 2)
    elif layout == "pair":
        a = raster(glyphs[0], e[0], (146, 236), tmp, "a")
        b = raster(glyphs[1], e[1], (146, 236), tmp, "b")
        place(layers, *a, 84, SIZE / 2)
        place(layers, *b, 236, SIZE / 2)
    elif layout == "badge":
        a = raster(glyphs[0], e[0], (232, 232), tmp, "a")
        b = raster(glyphs[1], e[1], (86, 86), tmp, "b")
        place(layers, *a, 146, 146)
        disc = os.path.join(tmp, "disc.png")
        run("convert", "-size", "136x136", "xc:none", "-fill", "white", "-stroke", "#cfc6b4",
            "-strokewidth", "3", "-draw", "circle 68,68 68,3", disc)
        place(layers, disc, 136, 136, 246, 246)
        place(layers, *b, 246, 246)
    elif layout == "shop":
        base = raster(glyphs[0], e[0], (292, 130), tmp, "a")
        item = raster(glyphs[1], e[1], (176, 150), tmp, "b")
        top = SIZE - 14 - base[2]
        place(layers, *base, SIZE / 2, SIZE - 14 - base[2] / 2)
        place(layers, *item, SIZE / 2, top - item[2] / 2 + 6)
    else:
        raise ValueError(layout)
    return layers


def render(entry, dest, tmp):
    layers = compose(entry, tmp)
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    run("convert", "-size", f"{SIZE}x{SIZE}", f"xc:{BACKGROUND}", *layers,
        "-strip", "-sampling-factor", "4:2:0", "-quality", str(QUALITY), dest)


# --- mapping ---------------------------------------------------------------

FILE = re.compile(r"^[a-z_]+/[a-z0-9-]+\.jpg$")


def file_name(word):
    table = str.maketrans("àáèéìíòóùú", "aaeeiioouu")
    return word.lower().translate(table).replace(" ", "-")


def check_mapping(rows):
    problems = []
    seen = set()
    packs = {}
    for r in rows:
        where = f"id {r.get('id')}"
        if r["id"] in seen:
            problems.append(f"{where}: repeated")
        seen.add(r["id"])
        field = r["file"].split("/")[0]
        if r["file"] != f"{field}/{file_name(r['word'])}.jpg" or not FILE.match(r["file"]):
            problems.append(f"{where}: file {r['file']} does not follow the word")
        if not 1 <= len(r["glyphs"]) <= 2:
            problems.append(f"{where}: one or two glyphs")
        if r.get("layout", "single") not in LAYOUTS:
            problems.append(f"{where}: unknown layout")
        if (r.get("layout", "single") == "single") != (len(r["glyphs"]) == 1):
            problems.append(f"{where}: layout and glyph count disagree")
        for g in r["glyphs"]:
            if not os.path.exists(os.path.join(SVG_DIR, g + ".svg")):
                problems.append(f"{where}: glyph {g} not in the set")
        for key in ("deviation", "departure"):
            if key in r and r[key] not in DEVIATIONS:
                problems.append(f"{where}: unknown {key}")
        if "deviation" in r and "departure" in r:
            problems.append(f"{where}: deviation and departure both set")
        if "deviation_rationale" in r and "deviation" not in r:
            problems.append(f"{where}: rationale without deviation")
        if "image_pack" in r:
            packs.setdefault(r["image_pack"], []).append(field)
    trabocco = next((r for r in rows if r["id"] == 119), {})
    if trabocco.get("deviation") != "name_agreement_demoted" or trabocco.get("image_pack") != "art-heritage-v1":
        problems.append("id 119: name_agreement_demoted in art-heritage-v1 expected")
    if len(rows) != 352:
        problems.append(f"{len(rows)} rows, 352 expected")
    art = packs.get("art-heritage-v1", [])
    if art.count("arte") != 38 or len(art) != 38:
        problems.append("art-heritage-v1 must cover the 38 words of arte")
    com = packs.get("community-services-v1", [])
    if len(com) != 12 or set(com) != {"servizi"}:
        problems.append("community-services-v1 must cover 12 words of servizi")
    return problems


# --- icons and sheets --------------------------------------------------------

ICON_SVG = f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
<rect x="8" y="8" width="240" height="240" rx="52" fill="#ffffff"/>
<path d="M72 50h112a36 36 0 0 1 36 36v56a36 36 0 0 1-36 36h-58l-44 34v-34h-10a36 36 0 0 1-36-36V86a36 36 0 0 1 36-36z" fill="{BRAND}"/>
<circle cx="88" cy="114" r="13" fill="#ffffff"/>
<circle cx="128" cy="114" r="13" fill="#ffffff"/>
<circle cx="168" cy="114" r="13" fill="#ffffff"/>
</svg>
"""


def icons(tmp):
    svg = os.path.join(tmp, "icon.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write(ICON_SVG)
    targets = [(os.path.join(REPO, "data", "icons", "128x128.png"), 128),
               (os.path.join(REPO, "data", "icons", "128x128@2x.png"), 256),
               (os.path.join(REPO, "data", "icon-192x192.png"), 192)]
    for path, px in targets:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        run("rsvg-convert", "-w", str(px), "-h", str(px), svg, "-o", path)
        # Drop timestamps so a rebuild gives identical bytes.
        run("convert", path, "-define", "png:exclude-chunks=date,time", "-strip", path)


def sheets(rows, per_sheet=60):
    os.makedirs(OUT, exist_ok=True)
    for n in range(0, len(rows), per_sheet):
        args = []
        for r in rows[n:n + per_sheet]:
            args += ["-label", f"{r['id']} {r['word']}", os.path.join(IMAGES, r["file"])]
        dest = os.path.join(OUT, f"sheet-{n // per_sheet + 1}.png")
        run("montage", *args, "-tile", "10x", "-geometry", "120x120+6+4",
            "-pointsize", "13", "-background", "#ffffff", dest)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--only", help="comma-separated ids to render")
    ap.add_argument("--check", action="store_true", help="verify mapping and outputs")
    ap.add_argument("--no-sheets", action="store_true")
    args = ap.parse_args()

    ensure_source()
    with open(os.path.join(HERE, "mapping.json"), encoding="utf-8") as f:
        rows = json.load(f)
    problems = check_mapping(rows)
    if problems:
        sys.exit("\n".join(problems))

    if args.check:
        bad = []
        for r in rows:
            p = os.path.join(IMAGES, r["file"])
            if not os.path.exists(p):
                bad.append(f"missing {r['file']}")
            elif os.path.getsize(p) > MAX_BYTES:
                bad.append(f"{r['file']}: {os.path.getsize(p)} bytes")
        print("\n".join(bad) or f"{len(rows)} pictures present")
        sys.exit(1 if bad else 0)

    wanted = set(int(i) for i in args.only.split(",")) if args.only else None
    with tempfile.TemporaryDirectory() as tmp:
        for r in rows:
            if wanted and r["id"] not in wanted:
                continue
            render(r, os.path.join(IMAGES, r["file"]), tmp)
        if not wanted:
            icons(tmp)
    if not args.no_sheets:
        sheets([r for r in rows if not wanted or r["id"] in wanted])
    sizes = [os.path.getsize(os.path.join(IMAGES, r["file"])) for r in rows
             if os.path.exists(os.path.join(IMAGES, r["file"]))]
    if sizes:
        print(f"{len(sizes)} pictures, largest {max(sizes)} bytes, mean {sum(sizes) // len(sizes)}")


if __name__ == "__main__":
    main()
