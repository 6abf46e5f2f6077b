#!/usr/bin/env python3
"""Draws the window's icons: one black path each on a 256 x 256 view box, line work as
filled outlines 16 units wide with round ends. Shapes are unions of outlines drawn with one
winding (nonzero fill); cut-outs are drawn with the opposite winding.

Usage: gen_icons.py OUTPUT_DIR
"""
import math
import os
import sys

W = 16  # line width on the 256 grid
H = W / 2


def fmt(v):
    s = f"{v:.1f}"
    return s[:-2] if s.endswith(".0") else s


def area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts))) / 2


def poly(pts, hole=False):
    """A closed subpath; filled parts wind one way, holes the other."""
    if (area(pts) < 0) != hole:
        pts = list(reversed(pts))
    return "M" + " L".join(f"{fmt(x)} {fmt(y)}" for x, y in pts) + "Z"


def circle_pts(cx, cy, r, n=48, a0=0.0, a1=2 * math.pi):
    return [(cx + r * math.cos(a0 + (a1 - a0) * i / n), cy + r * math.sin(a0 + (a1 - a0) * i / n))
            for i in range(n)]


def disc(cx, cy, r, hole=False):
    return poly(circle_pts(cx, cy, r), hole)


def ring(cx, cy, r):
    """Outline circle whose outer radius is r."""
    return disc(cx, cy, r) + disc(cx, cy, r - W, hole=True)


def seg(p, q, w=W):
    """A straight stroke with round ends."""
    (x1, y1), (x2, y2) = p, q
    d = math.hypot(x2 - x1, y2 - y1) or 1e-6
    a = math.atan2(y2 - y1, x2 - x1)
    h = w / 2
    pts = []
    for i in range(13):
        t = a + math.pi / 2 + math.pi * i / 12
        pts.append((x1 + h * math.cos(t), y1 + h * math.sin(t)))
    for i in range(13):
        t = a - math.pi / 2 + math.pi * i / 12
        pts.append((x2 + h * math.cos(t), y2 + h * math.sin(t)))
    return poly(pts)


def line(*pts, w=W):
    return "".join(seg(pts[i], pts[i + 1], w) for i in range(len(pts) - 1))


def arc(cx, cy, r, deg0, deg1, n=None):
    """Stroke along a circular arc (centre line radius r), angles in degrees, y down."""
    n = n or max(4, int(abs(deg1 - deg0) / 8))
    pts = [(cx + r * math.cos(math.radians(deg0 + (deg1 - deg0) * i / n)),
            cy + r * math.sin(math.radians(deg0 + (deg1 - deg0) * i / n))) for i in range(n + 1)]
    return line(*pts)


def curve(f, t0, t1, n=32):
    return line(*[f(t0 + (t1 - t0) * i / n) for i in range(n + 1)])


def rrect_pts(x, y, w, h, r, n=6):
    pts = []
    for cx, cy, a0 in ((x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90), (x + r, y + r, 180)):
        for i in range(n + 1):
            a = math.radians(a0 + 90 * i / n)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rrect(x, y, w, h, r, hole=False):
    return poly(rrect_pts(x, y, w, h, r), hole)


def rrect_outline(x, y, w, h, r):
    """Outline rectangle; the outer edge is the given box."""
    return rrect(x, y, w, h, r) + rrect(x + W, y + W, w - 2 * W, h - 2 * W, max(r - W, 1), hole=True)


def head(tip, angle_deg, size=36):
    """Arrow head: two strokes meeting at the tip; angle is the direction it points to."""
    a = math.radians(angle_deg)
    l = (tip[0] - size * math.cos(a - 0.7), tip[1] - size * math.sin(a - 0.7))
    r = (tip[0] - size * math.cos(a + 0.7), tip[1] - size * math.sin(a + 0.7))
    return line(l, tip, r)


def star_pts(cx, cy, r_out, r_in, points, rot=-90):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180 * i / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def sparkle_pts(cx, cy, r, n=12):
    """Four-pointed star with concave sides."""
    pts = []
    for q in range(4):
        a0 = math.radians(-90 + 90 * q)
        for i in range(n):
            t = i / n
            # astroid-like side from one tip to the next
            ang = a0 + t * math.pi / 2
            rr = r * (abs(math.cos(t * math.pi / 2)) ** 3 + abs(math.sin(t * math.pi / 2)) ** 3) ** 1.3
            pts.append((cx + rr * math.cos(ang), cy + rr * math.sin(ang)))
    return pts


def plus(cx, cy, s):
    return line((cx - s, cy), (cx + s, cy)) + line((cx, cy - s), (cx, cy + s))


def crescent(cx, cy, r, ox, oy, orad):
    """Disc (cx, cy, r) less the disc (ox, oy, orad); the two circles must cross."""
    d = math.hypot(ox - cx, oy - cy)
    base = math.atan2(oy - cy, ox - cx)
    a = math.acos((r * r + d * d - orad * orad) / (2 * r * d))
    outer = circle_pts(cx, cy, r, 40, base + a, base + 2 * math.pi - a) + [(cx + r * math.cos(base - a), cy + r * math.sin(base - a))]
    ib = math.atan2(cy - oy, cx - ox)
    b = math.acos((orad * orad + d * d - r * r) / (2 * orad * d))
    inner = circle_pts(ox, oy, orad, 30, ib + b, ib - b)
    return poly(outer + inner)


def cloud_pts(ox=0, oy=0, s=1.0):
    """Cloud silhouette: three bumps over a flat base."""
    pts = []
    pts += circle_pts(ox + 80 * s, oy + 150 * s, 40 * s, 16, math.radians(90), math.radians(270))
    pts += circle_pts(ox + 118 * s, oy + 104 * s, 46 * s, 16, math.radians(190), math.radians(320))
    pts += circle_pts(ox + 172 * s, oy + 132 * s, 58 * s, 20, math.radians(235), math.radians(450))
    return pts


def speaker_body(x=40, solid=True):
    body = [(x, 100), (x + 36, 100), (x + 84, 56), (x + 84, 200), (x + 36, 156), (x, 156)]
    if solid:
        return poly(body)
    return line(*body, body[0]) + line(body[1], body[4])


def leaf():
    """A lens along the rising diagonal with the stem cut through it."""
    p, q = (44, 212), (212, 44)
    m = ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
    bez = lambda c, t: ((1 - t) ** 2 * p[0] + 2 * t * (1 - t) * c[0] + t * t * q[0],
                        (1 - t) ** 2 * p[1] + 2 * t * (1 - t) * c[1] + t * t * q[1])
    upper = [bez((m[0] - 80, m[1] - 80), i / 24) for i in range(25)]
    lower = [bez((m[0] + 80, m[1] + 80), i / 24) for i in range(25)]
    outline = upper + list(reversed(lower))[1:-1]
    stem = [(84, 180), (176, 88), (182, 94), (90, 186)]
    return poly(outline) + poly(stem, hole=True) + line((28, 228), (52, 204))


def rounded_poly(pts, r, n=8):
    """A filled convex polygon whose corners are rounded with radius r (counter-clockwise
    or clockwise alike)."""
    out = []
    k = len(pts)
    for i in range(k):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % k]
        a = math.atan2(p0[1] - p1[1], p0[0] - p1[0])
        b = math.atan2(p2[1] - p1[1], p2[0] - p1[0])
        half = abs((b - a + math.pi) % (2 * math.pi) - math.pi) / 2
        d = r / math.sin(half)
        bis = math.atan2(math.sin(a) + math.sin(b), math.cos(a) + math.cos(b))
        c = (p1[0] + d * math.cos(bis), p1[1] + d * math.sin(bis))
        t0 = (p1[0] + r / math.tan(half) * math.cos(a), p1[1] + r / math.tan(half) * math.sin(a))
        t1 = (p1[0] + r / math.tan(half) * math.cos(b), p1[1] + r / math.tan(half) * math.sin(b))
        s0 = math.atan2(t0[1] - c[1], t0[0] - c[0])
        s1 = math.atan2(t1[1] - c[1], t1[0] - c[0])
        sweep = (s1 - s0 + math.pi) % (2 * math.pi) - math.pi
        out += [(c[0] + r * math.cos(s0 + sweep * j / n), c[1] + r * math.sin(s0 + sweep * j / n)) for j in range(n + 1)]
    return poly(out)


def heart_pulse():
    """A heart outline, open on the left where a pulse line runs out of it."""
    f = lambda t: (128 + 96 * math.sin(t) ** 3, 120 - 6 * (13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)))
    # t runs clockwise from the top notch; the gap sits where the left lobe meets y 140.
    outline = curve(f, 0, 4.28, 56) + curve(f, 4.72, 2 * math.pi, 20)
    pulse = line((124, 140), (104, 140), (92, 104), (76, 176), (64, 140), (20, 140))
    return outline + pulse


def gear():
    teeth = []
    for i in range(8):
        a = i * 45
        teeth.append(seg((128 + 70 * math.cos(math.radians(a)), 128 + 70 * math.sin(math.radians(a))),
                         (128 + 100 * math.cos(math.radians(a)), 128 + 100 * math.sin(math.radians(a))), 36))
    return "".join(teeth) + ring(128, 128, 84) + ring(128, 128, 34)


def rounded_triangle(pts, r):
    """A filled triangle whose corners are rounded with radius r."""
    out = []
    n = len(pts)
    for i in range(n):
        p, a, b = pts[i], pts[i - 1], pts[(i + 1) % n]
        # unit vectors along both edges away from the corner
        ux, uy = a[0] - p[0], a[1] - p[1]
        vx, vy = b[0] - p[0], b[1] - p[1]
        lu, lv = math.hypot(ux, uy), math.hypot(vx, vy)
        ux, uy, vx, vy = ux / lu, uy / lu, vx / lv, vy / lv
        half = math.acos(max(-1.0, min(1.0, ux * vx + uy * vy))) / 2
        d = r / math.tan(half)           # distance from the corner to the tangent points
        h = r / math.sin(half)           # distance from the corner to the arc centre
        bx, by = ux + vx, uy + vy
        lb = math.hypot(bx, by)
        cx, cy = p[0] + bx / lb * h, p[1] + by / lb * h
        t0 = math.atan2(p[1] + uy * d - cy, p[0] + ux * d - cx)
        t1 = math.atan2(p[1] + vy * d - cy, p[0] + vx * d - cx)
        while t1 - t0 > math.pi:
            t1 -= 2 * math.pi
        while t0 - t1 > math.pi:
            t1 += 2 * math.pi
        for k in range(9):
            t = t0 + (t1 - t0) * k / 8
            out.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return poly(out)


ICONS = {
    # module pictures
    "arrows_left_right": line((48, 96), (208, 96)) + head((48, 96), 180) + line((48, 160), (208, 160)) + head((208, 160), 0),
    "snowflake": "".join(line((128, 128), (128 + 100 * math.cos(math.radians(a)), 128 + 100 * math.sin(math.radians(a))))
                         + line((128 + 64 * math.cos(math.radians(a)), 128 + 64 * math.sin(math.radians(a))),
                                (128 + 92 * math.cos(math.radians(a + 22)), 128 + 92 * math.sin(math.radians(a + 22))))
                         + line((128 + 64 * math.cos(math.radians(a)), 128 + 64 * math.sin(math.radians(a))),
                                (128 + 92 * math.cos(math.radians(a - 22)), 128 + 92 * math.sin(math.radians(a - 22))))
                         for a in range(-90, 270, 60)),
    "sliders_horizontal": line((40, 92), (216, 92)) + line((40, 164), (216, 164)) + disc(96, 92, 22) + disc(168, 164, 22),
    "sliders_vertical": line((64, 40), (64, 216)) + line((128, 40), (128, 216)) + line((192, 40), (192, 216))
                        + disc(64, 160, 20) + disc(128, 88, 20) + disc(192, 132, 20),
    "two_bars": rrect_outline(52, 40, 64, 176, 16) + rrect_outline(140, 40, 64, 176, 16),
    "sparkle_outline": poly(sparkle_pts(112, 144, 84)) + poly(sparkle_pts(112, 144, 56), hole=True)
                       + plus(196, 60, 20) + plus(224, 108, 12),
    "repeat_arrows": line((56, 112), (56, 88), (200, 88)) + head((200, 88), 0) + line((200, 144), (200, 168), (56, 168)) + head((56, 168), 180),
    "speaker_loud": speaker_body(32) + arc(124, 128, 44, -45, 45) + arc(124, 128, 84, -50, 50),
    "waveform": "".join(line((x, 128 - h), (x, 128 + h)) for x, h in ((48, 32), (88, 88), (128, 56), (168, 72), (208, 24))),
    "sine_wave": curve(lambda t: (32 + 192 * t, 128 - 64 * math.sin(2 * math.pi * t)), 0, 1, 48),
    "cloud_fog_outline": line(*cloud_pts(0, -28, 0.9), cloud_pts(0, -28, 0.9)[0]) + line((64, 176), (192, 176)) + line((80, 204), (176, 204)) + line((96, 232), (160, 232)),
    "cycle_arrows": arc(128, 128, 80, 200, 330) + head((128 + 80 * math.cos(math.radians(330)), 128 + 80 * math.sin(math.radians(330))), 60)
                    + arc(128, 128, 80, 20, 150) + head((128 + 80 * math.cos(math.radians(150)), 128 + 80 * math.sin(math.radians(150))), 240),
    "grid": rrect_outline(40, 40, 176, 176, 24) + line((99, 48), (99, 208)) + line((157, 48), (157, 208)) + line((48, 99), (208, 99)) + line((48, 157), (208, 157)),
    "merge_arrow": line((64, 32), (64, 72), (128, 136)) + line((192, 32), (192, 72), (128, 136)) + line((128, 136), (128, 220)) + head((128, 220), 90),
    "metronome": line((96, 40), (160, 40), (208, 216), (48, 216), (96, 40)) + line((84, 176), (188, 56)),
    "wind": arc(176, 92, 24, 90, 340) + line((40, 116), (176, 116)) + line((40, 156), (200, 156)) + arc(200, 180, 24, -90, 160) + line((40, 196), (120, 196)) + arc(120, 212, 16, -90, 150),
    "heartbeat": curve(lambda t: (128 + 88 * (16 * math.sin(t) ** 3) / 16, 124 - 88 * (13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)) / 16), 0, 2 * math.pi, 64)
                 + line((24, 132), (88, 132), (108, 96), (136, 168), (156, 132), (232, 132)),
    "clock_arrow": arc(128, 136, 88, -60, 260) + head((128 + 88 * math.cos(math.radians(-60)), 136 + 88 * math.sin(math.radians(-60))), 30)
                   + line((128, 136), (128, 84)) + line((128, 136), (168, 160)),
    "broken_ring": arc(128, 128, 88, -60, 240),
    "arrows_down_up": line((88, 40), (88, 216)) + head((88, 216), 90) + line((168, 216), (168, 40)) + head((168, 40), -90),
    "looped_line": curve(lambda t: (128 + 28 * t - 56 * math.sin(t), 136 + 64 * math.cos(t)), -math.pi, math.pi, 64),
    "music_note": disc(92, 184, 36) + disc(92, 184, 20, hole=True) + line((124, 184), (124, 40)) + line((124, 40), (184, 72), (184, 112)),
    "arrow_up_right": line((56, 200), (200, 56)) + line((104, 56), (200, 56), (200, 152)),
    "music_notes": disc(68, 188, 32) + disc(68, 188, 16, hole=True) + disc(180, 168, 32) + disc(180, 168, 16, hole=True)
                   + line((96, 188), (96, 56)) + line((208, 168), (208, 36)) + line((96, 56), (208, 36)) + line((96, 88), (208, 68)),
    "cassette": rrect_outline(24, 56, 208, 144, 20) + ring(88, 120, 28) + ring(168, 120, 28) + line((88, 120), (168, 120)) + line((72, 196), (88, 168), (168, 168), (184, 196)),
    "tornado": "".join(line((128 - w2, y), (128 + w2, y)) for y, w2 in ((32, 96), (60, 84), (88, 70), (116, 56), (144, 42), (172, 28), (200, 14))),
    "bolt": poly([(148, 24), (52, 144), (120, 144), (104, 232), (204, 104), (136, 104)]),
    "arrows_to_line": line((32, 128), (224, 128)) + line((128, 32), (128, 96)) + head((128, 96), 90) + line((128, 224), (128, 160)) + head((128, 160), -90),
    "speaker_outline": speaker_body(32, solid=False) + arc(124, 128, 44, -45, 45) + arc(124, 128, 84, -50, 50),
    "falling_chart": line((40, 40), (40, 216), (216, 216)) + line((72, 72), (112, 120), (144, 104), (192, 176)) + head((192, 176), 56),
    "u_turn_arrow": line((200, 216), (200, 104)) + arc(136, 104, 64, 0, -180) + line((72, 104), (72, 184)) + head((72, 184), 90),
    "gauge": arc(128, 176, 96, 180, 360) + line((48, 176), (64, 176)) + line((128, 96), (128, 112)) + line((208, 176), (192, 176)) + line((128, 176), (184, 120)) + disc(128, 176, 16),
    "ring": ring(128, 128, 104),
    "chevron_right": line((96, 48), (176, 128), (96, 208)),
    # style and saved-preset pictures
    "die": rrect(32, 32, 192, 192, 36) + "".join(disc(x, y, 16, hole=True) for x, y in ((80, 80), (176, 80), (128, 128), (80, 176), (176, 176))),
    "sun": disc(128, 128, 52) + "".join(seg((128 + 76 * math.cos(math.radians(a)), 128 + 76 * math.sin(math.radians(a))),
                                            (128 + 108 * math.cos(math.radians(a)), 128 + 108 * math.sin(math.radians(a))), 20) for a in range(0, 360, 45)),
    "moon": crescent(116, 140, 92, 164, 104, 84),
    "flame": poly([(128, 24), (172, 84), (200, 140), (196, 184), (172, 216), (128, 232), (84, 216), (60, 184), (56, 140), (80, 100), (100, 132), (108, 80)])
             + poly(circle_pts(128, 188, 22), hole=True),
    "sparkle": poly(sparkle_pts(112, 144, 84)) + plus(196, 60, 20) + plus(224, 108, 12),
    "people": disc(72, 92, 28) + disc(184, 92, 28) + poly(circle_pts(72, 172, 48, 24, math.pi, 2 * math.pi)) + poly(circle_pts(184, 172, 48, 24, math.pi, 2 * math.pi))
              + disc(128, 116, 36) + poly(circle_pts(128, 224, 64, 24, math.pi, 2 * math.pi)),
    "drop": poly([(128, 24)] + circle_pts(128, 160, 72, 40, math.radians(-30), math.radians(210)))
            + poly([(p[0], p[1]) for p in circle_pts(128, 160, 44, 12, math.radians(100), math.radians(160))]
                   + [(p[0], p[1]) for p in reversed(circle_pts(128, 160, 32, 12, math.radians(100), math.radians(160)))], hole=True),
    "television": rrect_outline(24, 80, 208, 152, 20) + rrect_outline(44, 100, 128, 112, 12) + line((92, 32), (128, 80), (164, 32))
                  + disc(204, 132, 10) + disc(204, 176, 10),
    "cloud_fog": poly(cloud_pts(0, -28, 0.9)) + line((64, 176), (192, 176)) + line((80, 204), (176, 204)) + line((96, 232), (160, 232)),
    "heart": poly([(128 + 100 * (16 * math.sin(t) ** 3) / 16, 116 - 100 * (13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)) / 16)
                   for t in [2 * math.pi * i / 64 for i in range(64)]]),
    "broadcast": ring(128, 128, 24) + arc(128, 128, 56, 135, 225) + arc(128, 128, 92, 135, 225) + arc(128, 128, 56, -45, 45) + arc(128, 128, 92, -45, 45),
    "cloud": poly(cloud_pts(0, 0, 1.0)),
    "leaf": leaf(),
    "diamond": poly([(128, 24), (232, 128), (128, 232), (24, 128)]),
    "star": poly(star_pts(128, 136, 108, 48, 5)),
    "link": rrect(28, 116, 120, 80, 40) + rrect(44, 132, 88, 48, 24, hole=True) + rrect(108, 60, 120, 80, 40) + rrect(124, 76, 88, 48, 24, hole=True),
    "globe": ring(128, 128, 100) + line((36, 100), (220, 100)) + line((36, 156), (220, 156))
             + curve(lambda t: (128 + 44 * math.sin(math.pi * t), 28 + 200 * t), 0, 1) + curve(lambda t: (128 - 44 * math.sin(math.pi * t), 28 + 200 * t), 0, 1),
    # shell pictures
    "check": line((48, 132), (104, 188), (208, 72)),
    "warning": line((128, 36), (224, 208), (32, 208), (128, 36)) + line((128, 96), (128, 148)) + disc(128, 180, 10),
    "info": ring(128, 128, 104) + line((128, 116), (128, 184)) + disc(128, 80, 12),
    "alert": disc(128, 128, 104) + rrect(120, 64, 16, 88, 8, hole=True) + disc(128, 184, 12, hole=True),
    "close": line((56, 56), (200, 200)) + line((200, 56), (56, 200)),
    # the catalog's search field and the chain-seed dialog: the magnifier and the X are fixed drawings
    "magnifier": "M229.66,218.34l-50.07-50.06a88.11,88.11,0,1,0-11.31,11.31l50.06,50.07a8,8,0,0,0,11.32-11.32Z"
                 "M40,112a72,72,0,1,1,72,72A72.08,72.08,0,0,1,40,112Z",
    "cross": "M205.66,194.34a8,8,0,0,1-11.32,11.32L128,139.31,61.66,205.66a8,8,0,0,1-11.32-11.32L116.69,128,"
             "50.34,61.66A8,8,0,0,1,61.66,50.34L128,116.69l66.34-66.35a8,8,0,0,1,11.32,11.32L139.31,128Z",
    "clipboard": rrect_outline(48, 40, 160, 192, 20) + rrect(92, 20, 72, 44, 14) + line((92, 124), (164, 124)) + line((92, 168), (140, 168)),
    "download_tray": line((128, 32), (128, 152)) + head((128, 152), 90, 48) + line((40, 152), (40, 216), (216, 216), (216, 152)),
    "trash": line((40, 64), (216, 64)) + line((100, 64), (108, 36), (148, 36), (156, 64)) + line((64, 64), (76, 224), (180, 224), (192, 64)) + line((108, 100), (108, 188)) + line((148, 100), (148, 188)),
    "speaker_muted": speaker_body(24) + line((156, 100), (212, 156)) + line((212, 100), (156, 156)),
    "speaker_low": speaker_body(40) + arc(132, 128, 44, -45, 45),
    "speaker_high": speaker_body(24) + arc(116, 128, 44, -45, 45) + arc(116, 128, 84, -50, 50),
    "gear": gear(),
    # The input panel: crop marks, transport, and the loading card's waveform glyph.
    "crop": line((72, 24), (72, 184), (232, 184)) + line((24, 72), (184, 72), (184, 232)),
    "play": poly([(84, 48), (204, 128), (84, 208)]) + line((84, 48), (204, 128), (84, 208), (84, 48)),
    "pause": rrect(60, 40, 48, 176, 20) + rrect(148, 40, 48, 176, 20),
    "waveform_glyph": "".join(line((x, top + H), (x, bottom - H))
                              for x, top, bottom in ((48, 88, 168), (88, 24, 232), (128, 56, 200), (168, 88, 168), (208, 72, 184))),
    # result card pictures
    "result_play": rounded_triangle([(72, 40), (216, 128), (72, 216)], 20),
    "result_pause": rrect(56, 40, 52, 176, 18) + rrect(148, 40, 52, 176, 18),
    "arrow_to_bar": line((32, 128), (176, 128)) + head((176, 128), 0) + line((216, 56), (216, 200)),
    # Custom page pictures
    "pencil": line((44, 212), (60, 156), (172, 44), (212, 84), (100, 196), (44, 212)) + line((148, 68), (188, 108)),
    "copy": rrect_outline(40, 96, 120, 120, 20) + line((96, 88), (96, 60), (108, 48), (196, 48), (208, 60), (208, 148), (196, 160), (168, 160)),
    "power": arc(128, 140, 84, -55, 235) + line((128, 32), (128, 132)),
    "chevron_down": line((48, 96), (128, 176), (208, 96), w=24),
    "chevron_up": line((48, 160), (128, 80), (208, 160), w=24),
    "caret": line((48, 96), (128, 176), (208, 96)),
    "clock": ring(128, 128, 104) + line((128, 128), (128, 64)) + line((128, 128), (180, 128)),
    "warning_filled": poly([(128, 24), (240, 220), (16, 220)]) + rrect(116, 84, 24, 80, 12, hole=True) + disc(128, 192, 14, hole=True),
    # settings panel pictures
    "chevron": line((96, 64), (160, 128), (96, 192)),
    "chip": rrect_outline(64, 64, 128, 128, 20) + rrect_outline(100, 100, 56, 56, 8)
            + "".join(line((x, 32), (x, 64)) + line((x, 192), (x, 224)) for x in (104, 152))
            + "".join(line((32, y), (64, y)) + line((192, y), (224, y)) for y in (104, 152)),
    "refresh": arc(128, 128, 80, 190, 320) + head((128 + 80 * math.cos(math.radians(320)), 128 + 80 * math.sin(math.radians(320))), 50, 40)
               + arc(128, 128, 80, 10, 140) + head((128 + 80 * math.cos(math.radians(140)), 128 + 80 * math.sin(math.radians(140))), 230, 40),
    "drive": rrect_outline(16, 64, 224, 128, 16) + disc(196, 128, 12),
    "layers": line((28, 84), (128, 24), (228, 84), (128, 144), (28, 84)) + line((28, 136), (128, 196), (228, 136)) + line((28, 184), (128, 244), (228, 184)),
    "heart_pulse": heart_pulse(),
    "play_rounded": rounded_poly([(64, 40), (216, 128), (64, 216)], 24),
}

# The drop zone's outline: drawn on its own 660 x 200 box and stretched to the card, so
# only the horizontal measures scale.
DASHED_OUTLINE = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 660 200" preserveAspectRatio="none">'
                  '<rect x="1" y="1" width="658" height="198" rx="16" ry="16" fill="none" stroke="#000000" '
                  'stroke-width="1.5" stroke-dasharray="8 4" stroke-linecap="round"/></svg>\n')


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, d in ICONS.items():
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" fill="#000000"><path d="{d}"/></svg>\n')
    with open(os.path.join(out, "dashed_outline.svg"), "w", encoding="utf-8") as f:
        f.write(DASHED_OUTLINE)


if __name__ == "__main__":
    main()
