#!/usr/bin/env python3
"""Renders the brand images, favicons and app icons from the SVG sources in artwork/.

Needs Debian's librsvg2-bin (rsvg-convert). Run from anywhere: python3 frontend/scripts/render-artwork.py
Outputs go to public/ (served with the page) and app-context/icons/ (the app bundle and window icon).
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ART = os.path.join(ROOT, 'artwork')
PUBLIC = os.path.join(ROOT, 'public')
BRAND = os.path.join(PUBLIC, 'brand')
ICONS = os.path.join(ROOT, 'app-context', 'icons')

with open(os.path.join(ART, 'mark-path.txt'), encoding='utf-8') as f:
    MARK_PATH = f.read().strip()

# The mark's own 2048 box leaves room on the left and below the bowl; this centres its drawn shape.
MARK_BOUNDS = (340, 360, 1720, 1905)


def mark_svg(fill):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2048 2048" role="img" aria-label="QUARN">'
        f'<title>QUARN</title><path fill="{fill}" d="{MARK_PATH}"/></svg>\n'
    )


def tile_svg(size, tile, mark, radius_ratio=0.0, mark_ratio=0.64):
    """A square tile (optionally with rounded corners) with the mark centred, scaled to mark_ratio."""
    x0, y0, x1, y1 = MARK_BOUNDS
    w, h = x1 - x0, y1 - y0
    scale = size * mark_ratio / max(w, h)
    tx = (size - w * scale) / 2 - x0 * scale
    ty = (size - h * scale) / 2 - y0 * scale
    r = size * radius_ratio
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">'
        f'<rect width="{size}" height="{size}" rx="{r:.2f}" fill="{tile}"/>'
        f'<path fill="{mark}" transform="translate({tx:.3f} {ty:.3f}) scale({scale:.6f})" d="{MARK_PATH}"/></svg>\n'
    )


def padded_mark_svg(size, fill):
    return tile_svg(size, 'none', fill, 0, 0.86)


def render(svg_text, out_path, size=None):
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with tempfile.NamedTemporaryFile('w', suffix='.svg', delete=False, encoding='utf-8') as tmp:
        tmp.write(svg_text)
    try:
        args = ['rsvg-convert', '--format=png']
        if size:
            args += [f'--width={size[0]}', f'--height={size[1]}']
        subprocess.run(args + ['--output', out_path, tmp.name], check=True)
    finally:
        os.unlink(tmp.name)


def png_bytes(svg_text, size):
    with tempfile.TemporaryDirectory() as d:
        p = os.path.join(d, 'icon.png')
        render(svg_text, p, (size, size))
        with open(p, 'rb') as f:
            return f.read()


def write_ico(path, images):
    """ICO with PNG-encoded entries (16 to 256 px)."""
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b'', b''
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    with open(path, 'wb') as f:
        f.write(header + entries + blobs)


def write_icns(path, images):
    """ICNS with PNG entries; type codes by pixel size."""
    codes = {16: b'icp4', 32: b'icp5', 64: b'icp6', 128: b'ic07', 256: b'ic08', 512: b'ic09', 1024: b'ic10'}
    body = b''.join(codes[size] + struct.pack('>I', len(data) + 8) + data for size, data in images)
    with open(path, 'wb') as f:
        f.write(b'icns' + struct.pack('>I', len(body) + 8) + body)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    app_tile = lambda s: tile_svg(s, '#000000', '#FFFFFF', 0.225, 0.62)
    favicon_tile = lambda s: tile_svg(s, '#000000', '#FFFFFF', 0.18, 0.72)

    # Vector marks: current text colour, and fixed black and white.
    for folder in (PUBLIC, BRAND):
        write(os.path.join(folder, 'quarn-mark.svg'), mark_svg('currentColor'))
        write(os.path.join(folder, 'quarn-mark-black.svg'), mark_svg('#000000'))
        write(os.path.join(folder, 'quarn-mark-white.svg'), mark_svg('#FFFFFF'))

    # Favicons (white mark on black) and the solid touch icon, at the root and in the brand kit.
    for folder in (PUBLIC, BRAND):
        render(favicon_tile(16), os.path.join(folder, 'favicon-16x16.png'))
        render(favicon_tile(32), os.path.join(folder, 'favicon-32x32.png'))
        render(tile_svg(180, '#000000', '#FFFFFF', 0, 0.62), os.path.join(folder, 'apple-touch-icon.png'))
        write_ico(os.path.join(folder, 'favicon.ico'), [(s, png_bytes(favicon_tile(s), s)) for s in (16, 32, 48, 64)])

    # The brand kit.
    with open(os.path.join(ART, 'wordmark.svg'), encoding='utf-8') as f:
        render(f.read(), os.path.join(BRAND, 'quarn-horizontal-black.png'), (1741, 638))
    for size in (256, 512, 1024):
        render(padded_mark_svg(size, '#000000'), os.path.join(BRAND, f'quarn-mark-black-{size}.png'))
        render(padded_mark_svg(size, '#FFFFFF'), os.path.join(BRAND, f'quarn-mark-white-{size}.png'))
    for size in (512, 1024):
        render(tile_svg(size, '#000000', '#FFFFFF'), os.path.join(BRAND, f'quarn-square-black-{size}.png'))
        render(tile_svg(size, '#FFFFFF', '#000000'), os.path.join(BRAND, f'quarn-square-white-{size}.png'))
        render(tile_svg(size, '#000000', '#FFFFFF', 0.225), os.path.join(BRAND, f'quarn-rounded-black-{size}.png'))
        render(tile_svg(size, '#FFFFFF', '#000000', 0.225), os.path.join(BRAND, f'quarn-rounded-white-{size}.png'))
    # Maskable: full-bleed tile, mark inside the central safe zone (a circle of 80 % of the width).
    render(tile_svg(512, '#000000', '#FFFFFF', 0, 0.5), os.path.join(BRAND, 'quarn-maskable-512.png'))
    render(app_tile(192), os.path.join(BRAND, 'android-chrome-192x192.png'))
    render(app_tile(512), os.path.join(BRAND, 'android-chrome-512x512.png'))

    # App bundle icons; 32x32.png is also the window's default icon (8-bit RGBA).
    render(app_tile(32), os.path.join(ICONS, '32x32.png'))
    render(app_tile(128), os.path.join(ICONS, '128x128.png'))
    render(app_tile(256), os.path.join(ICONS, '128x128@2x.png'))
    write_icns(os.path.join(ICONS, 'icon.icns'), [(s, png_bytes(app_tile(s), s)) for s in (16, 32, 64, 128, 256, 512, 1024)])
    write_ico(os.path.join(ICONS, 'icon.ico'), [(s, png_bytes(app_tile(s), s)) for s in (16, 32, 48, 64, 128, 256)])
    return 0


if __name__ == '__main__':
    sys.exit(main())
