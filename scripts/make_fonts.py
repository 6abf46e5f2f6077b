#!/usr/bin/env python3
"""Builds the program's font files from Debian's Inter (OpenType/CFF) packages.

The window names seventeen TrueType files: six weights of Inter, four of "Inter Tabular",
a family whose digits all have one width so that changing numbers do not jitter, six of
"Inter Plain", Inter without contextual alternates, for what the user typed or a file
system gave (a name's "9x2 ->" stays five characters and a space, not a multiplication
sign and an arrow), and "Inter Code", the tabular regular face without contextual
alternates, for chain codes. Debian ships none of these, so this script converts the CFF
outlines to quadratic TrueType outlines, makes the tabular faces by applying Inter's own
`tnum` substitution to the character map, and empties the `calt` feature of the plain and
code faces. Each face also draws a keycap sequence (a digit, '#' or '*', an optional
U+FE0F and U+20E3) as one sign, the character in a keycap: Qt 6.4 picks a face for one
character at a time, and the digit is always this face's, so a keycap is whole only where
this face draws all of it.

The plain faces drop only optional substitutions, so the text keeps the program's full
shaping: a script Inter lacks (Arabic, Hebrew, Devanagari, Thai, CJK, emoji) is drawn by
a fallback font and shaped as that script requires, and combining marks still compose.

Usage: make_fonts.py SOURCE_DIR OUTPUT_DIR
"""
import os
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables

MAX_ERR = 1.0  # font units; Inter's UPM is 2816, so well below a pixel

PLAIN = ["Light", "Regular", "Medium", "SemiBold", "Bold", "ExtraBold"]
TABULAR = ["Regular", "Medium", "SemiBold", "Bold"]
CODE = ["Regular"]
# Each family: its name (None keeps Inter's own), its file names' prefix, its styles, and
# whether its digits are tabular and its contextual alternates dropped.
FAMILIES = [
    (None, "Inter", PLAIN, False, False),
    ("Inter Plain", "InterPlain", PLAIN, False, True),
    ("Inter Tabular", "InterTabular", TABULAR, True, False),
    ("Inter Code", "InterCode", CODE, True, True),
]


def cff_to_truetype(font):
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = glyph_order
    glyf.glyphs = {}
    for name in glyph_order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERR, reverse_direction=True))
        glyf[name] = pen.glyph()
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for attr in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                 "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, attr, 0)
    maxp.maxZones = 1
    font["head"].glyphDataFormat = 0
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = glyph_order
    font.sfntVersion = "\x00\x01\x00\x00"


def tnum_mapping(font):
    """Glyph substitutions of the tnum feature (single substitutions only)."""
    gsub = font["GSUB"].table
    lookups = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "tnum":
            lookups.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(lookups):
        lookup = gsub.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            if hasattr(sub, "mapping"):
                mapping.update(sub.mapping)
    return mapping


def apply_tnum(font):
    mapping = tnum_mapping(font)
    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]


def drop_contextual_alternates(font):
    """Empties every `calt` feature: Latin text shapes glyph for character, as typed.
    (Inter has no `liga`; its other default-on features, ccmp and locl, only compose
    marks with their letters and localise.)"""
    for record in font["GSUB"].table.FeatureList.FeatureRecord:
        if record.FeatureTag == "calt":
            record.Feature.LookupListIndex = []
            record.Feature.LookupCount = 0


KEYCAP_BASES = "0123456789#*"
KEYCAP = 0x20E3
EMOJI_SELECTOR = 0xFE0F


def keycap_frame(pen, left, bottom, size, stroke, radius):
    """A square frame with rounded corners: the outer contour clockwise, the inner one
    counter-clockwise, as TrueType fills them."""
    def rounded(x0, y0, x1, y1, r, clockwise):
        corners = [((x0, y1), (x0, y1 - r), (x0 + r, y1)), ((x1, y1), (x1 - r, y1), (x1, y1 - r)),
                   ((x1, y0), (x1, y0 + r), (x1 - r, y0)), ((x0, y0), (x0 + r, y0), (x0, y0 + r))]
        if not clockwise:
            corners = [(c, b, a) for c, a, b in reversed(corners)]
        pen.moveTo(corners[-1][2])
        for corner, start, end in corners:
            pen.lineTo(start)
            pen.qCurveTo(corner, end)
        pen.closePath()
    rounded(left, bottom, left + size, bottom + size, radius, True)
    rounded(left + stroke, bottom + stroke, left + size - stroke, bottom + size - stroke, radius - stroke, False)


def add_keycaps(font):
    """Adds the keycap frame (U+20E3, a sign of its own after any other character), an empty
    U+FE0F, and one sign per keycap base that a ligature of `ccmp` draws for the base, an
    optional U+FE0F and U+20E3. Needs TrueType outlines."""
    cmap = font.getBestCmap()
    glyph_set = font.getGlyphSet()
    glyf, hmtx = font["glyf"], font["hmtx"]
    upm = font["head"].unitsPerEm
    cap = font["OS/2"].sCapHeight or int(upm * 0.73)
    # The frame stands a quarter of the cap height below the baseline and above the caps,
    # its stroke as heavy as the face's weight.
    margin = cap // 4
    size = cap + 2 * margin
    stroke = int(upm * (0.035 + font["OS/2"].usWeightClass / 20000))
    radius = size // 6
    bearing = upm // 28
    advance = size + 2 * bearing
    order = list(font.getGlyphOrder())

    def add(name, draw):
        pen = TTGlyphPen(None)
        draw(pen)
        glyph = pen.glyph()
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
        hmtx[name] = (advance if glyph.numberOfContours else 0, getattr(glyph, "xMin", 0))
        order.append(name)

    add("uni20E3", lambda pen: keycap_frame(pen, bearing, -margin, size, stroke, radius))
    add("uniFE0F", lambda pen: None)
    ligatures = {}
    for base in KEYCAP_BASES:
        glyph = cmap[ord(base)]
        name = f"{glyph}.keycap"
        width = hmtx[glyph][0]

        def draw(pen, glyph=glyph, width=width):
            keycap_frame(pen, bearing, -margin, size, stroke, radius)
            glyph_set[glyph].draw(TransformPen(pen, (1, 0, 0, 1, bearing + (size - width) / 2, 0)))
        add(name, draw)
        ligatures.setdefault(glyph, []).extend([(["uniFE0F", "uni20E3"], name), (["uni20E3"], name)])
    font.setGlyphOrder(order)
    font["post"].glyphOrder = order
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[KEYCAP] = "uni20E3"
            table.cmap[EMOJI_SELECTOR] = "uniFE0F"

    gsub = font["GSUB"].table
    substitution = otTables.LigatureSubst()
    substitution.ligatures = {}
    for first, tails in ligatures.items():
        # The longer sequence first, as a ligature lookup tries them in order.
        substitution.ligatures[first] = []
        for components, name in tails:
            ligature = otTables.Ligature()
            ligature.Component = components
            ligature.CompCount = len(components) + 1
            ligature.LigGlyph = name
            substitution.ligatures[first].append(ligature)
    lookup = otTables.Lookup()
    lookup.LookupType = 4
    lookup.LookupFlag = 0
    lookup.SubTable = [substitution]
    lookup.SubTableCount = 1
    gsub.LookupList.Lookup.append(lookup)
    gsub.LookupList.LookupCount = len(gsub.LookupList.Lookup)
    index = len(gsub.LookupList.Lookup) - 1
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "ccmp":
            record.Feature.LookupListIndex.append(index)
            record.Feature.LookupCount = len(record.Feature.LookupListIndex)


def rename(font, family, style):
    full = f"{family} {style}"
    ps = f"{family.replace(' ', '')}-{style}"
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (16, 17, 21, 22):
            name.removeNames(nameID=record.nameID)
    # The four-style model knows only Regular and Bold: other weights become families of
    # their own with the typographic names carrying the real family and style.
    legacy_family = family if style in ("Regular", "Bold") else full
    legacy_style = style if style in ("Regular", "Bold") else "Regular"
    name.setName(legacy_family, 1, 3, 1, 0x409)
    name.setName(legacy_style, 2, 3, 1, 0x409)
    name.setName(full, 4, 3, 1, 0x409)
    name.setName(ps, 6, 3, 1, 0x409)
    name.setName(family, 16, 3, 1, 0x409)
    name.setName(style, 17, 3, 1, 0x409)
    for record in name.names:
        if record.nameID == 3:
            record.string = f"{ps};vantelo-build"


def main():
    source, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for family, prefix, styles, tabular, as_typed in FAMILIES:
        for style in styles:
            font = TTFont(os.path.join(source, f"Inter-{style}.otf"))
            if tabular:
                apply_tnum(font)
            if as_typed:
                drop_contextual_alternates(font)
            if family:
                rename(font, family, style)
            cff_to_truetype(font)
            add_keycaps(font)
            font.save(os.path.join(out, f"{prefix}-{style}.ttf"))


if __name__ == "__main__":
    main()
