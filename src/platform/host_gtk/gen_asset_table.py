#!/usr/bin/env python3
"""Writes the C++ asset table of a built page folder: every file Brotli-compressed, with its content type.

usage: gen_asset_table.py FOLDER OUTPUT.cpp NAMESPACE [--no-index] [--raw]

--raw stores the files as they are (the app icons, whose bytes GTK reads directly).
"""
import os
import sys

import brotli  # Debian's python3-brotli

CONTENT_TYPES = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.mjs': 'text/javascript',
    '.css': 'text/css',
    '.json': 'application/json',
    '.map': 'application/json',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
    '.jpeg': 'image/jpeg',
    '.gif': 'image/gif',
    '.webp': 'image/webp',
    '.ico': 'image/x-icon',
    '.woff': 'font/woff',
    '.woff2': 'font/woff2',
    '.ttf': 'font/ttf',
    '.otf': 'font/otf',
    '.md': 'text/markdown',
    '.txt': 'text/plain',
    '.wasm': 'application/wasm',
}


def content_type(name):
    return CONTENT_TYPES.get(os.path.splitext(name)[1].lower(), 'application/octet-stream')


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    folder, output, namespace = sys.argv[1], sys.argv[2], sys.argv[3]
    need_index = '--no-index' not in sys.argv[4:]
    raw = '--raw' in sys.argv[4:]
    files = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(root, name)
            files.append(('/' + os.path.relpath(full, folder).replace(os.sep, '/'), full))
    files.sort()
    if need_index and not any(path == '/index.html' for path, _ in files):
        sys.exit(f'gen_asset_table: {folder} has no index.html')
    out = ['// Generated from the built page folder; do not edit.',
           '#include "platform/host_gtk/asset_table.hpp"', '',
           f'namespace {namespace} {{', 'namespace {', '']
    entries = []
    for i, (path, full) in enumerate(files):
        with open(full, 'rb') as f:
            content = f.read()
        data = content if raw else brotli.compress(content, quality=11)
        entries.append((path, len(data), len(content)))
        out.append(f'alignas(16) const unsigned char asset_{i}[] = {{')
        for start in range(0, len(data), 24):
            out.append('    ' + ','.join(str(b) for b in data[start:start + 24]) + ',')
        out.append('    0};')
    out += ['', 'const quarn::host_gtk::Asset entries[] = {']
    encoding = 'identity' if raw else 'brotli'
    for i, (path, stored, size) in enumerate(entries):
        out.append(f'    {{{c_string(path)}, {c_string(content_type(path))}, asset_{i}, {stored}, {size}, '
                   f'quarn::host_gtk::AssetEncoding::{encoding}}},')
    out += ['};', '', '}  // namespace', '',
            'quarn::host_gtk::AssetTable asset_table() { return {entries, sizeof entries / sizeof entries[0]}; }',
            '', f'}}  // namespace {namespace}', '']
    tmp = output + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(out))
    os.replace(tmp, output)


if __name__ == '__main__':
    main()
