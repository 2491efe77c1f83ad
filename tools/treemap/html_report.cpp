// SPDX-License-Identifier: MIT
#include "html_report.h"

#include <stdio.h>

#include "palette.h"
#include "quote.h"

namespace treemap {

namespace {

std::string base64(const std::vector<uint8_t> &data) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < data.size()) {
        const uint32_t v =
            uint32_t(data[i]) << 16 | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

const char PAGE_HEAD[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

const char PAGE_STYLE[] = R"(</title>
<style>
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; background: #1a1a2e; color: #e8e8e8; }
header { padding: 8px 12px; }
h1 { font-size: 16px; margin: 0; display: inline; }
#summary { margin-left: 1em; color: #b0b0c0; }
main { display: flex; gap: 12px; padding: 0 12px 12px; align-items: flex-start; }
#picture { position: relative; flex: 1 1 auto; min-width: 0; line-height: 0; }
#picture img { width: 100%; height: auto; display: block; image-rendering: pixelated; }
#marks { position: absolute; left: 0; top: 0; width: 100%; height: 100%; pointer-events: none; }
#marks rect { fill: none; stroke-width: 2px; vector-effect: non-scaling-stroke; }
#marks rect.dir { stroke: #ffffff; }
#marks rect.hit { stroke: #ffd54f; }
#tooltip { position: fixed; display: none; pointer-events: none; background: #000c; color: #fff;
  padding: 4px 8px; border-radius: 4px; white-space: pre; line-height: 1.4; z-index: 2; }
aside { flex: 0 0 22em; }
#crumbs button, #children button { background: none; border: 0; color: #8ab4f8; cursor: pointer;
  padding: 0; font: inherit; text-align: left; }
#crumbs span.sep { color: #888; margin: 0 0.3em; }
table { border-collapse: collapse; width: 100%; }
td, th { padding: 1px 6px; text-align: left; vertical-align: top; }
td.num, th.num { text-align: right; white-space: nowrap; }
.swatch { display: inline-block; width: 0.9em; height: 0.9em; border-radius: 2px; vertical-align: -0.1em; }
h2 { font-size: 14px; margin: 12px 0 4px; }
</style>
</head>
<body>
<header><h1 id="title"></h1><span id="summary"></span></header>
<main>
<div id="picture"><img id="img" alt="treemap" src="data:image/png;base64,)";

const char PAGE_BODY[] = R"(">
<svg id="marks" xmlns="http://www.w3.org/2000/svg" preserveAspectRatio="none"></svg></div>
<aside>
<div id="crumbs">Click the picture to open a directory.</div>
<table id="children"></table>
<h2>Colour key</h2>
<table id="legend"></table>
</aside>
</main>
<div id="tooltip"></div>
<script type="application/json" id="data">)";

// The page's script. Everything shown comes from the data through
// textContent, never as markup, so that no file name can inject any.
const char PAGE_SCRIPT[] = R"(</script>
<script>
'use strict';
const D = JSON.parse(document.getElementById('data').textContent);
const N = D.nodes;  // [parent, name, size, x0, y0, x1, y1, extension or entry count]
const isDir = (i) => typeof N[i][7] === 'number';
const kids = N.map(() => []);
for (let i = 1; i < N.length; i++) kids[N[i][0]].push(i);
function human(n) {
  const units = ['bytes', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];
  let v = n, u = 0;
  while (v >= 1024 && u < 6) { v /= 1024; u++; }
  return u === 0 ? n + ' bytes' : v.toFixed(1) + ' ' + units[u];
}
function chain(i) { const c = []; for (; i >= 0; i = N[i][0]) c.unshift(i); return c; }
function path(i) {
  return chain(i).map((k) => N[k][1]).join('/').replace(/\/\/+/g, '/');
}
function describe(i) {
  const n = N[i];
  const what = isDir(i) ? n[7] + (n[7] === 1 ? ' entry' : ' entries')
                        : (n[7] ? '.' + n[7] + ' file' : 'file');
  return path(i) + '\n' + human(n[2]) + (n[2] >= 1024 ? ' (' + n[2] + ' bytes)' : '') + ', ' + what;
}
function inside(i, x, y) { const n = N[i]; return x >= n[3] && x < n[5] && y >= n[4] && y < n[6]; }
// The deepest entry under a point of the picture, or -1.
function hit(x, y) {
  if (N.length === 0 || !inside(0, x, y)) return -1;
  let at = 0;
  for (;;) {
    const next = kids[at].find((k) => inside(k, x, y));
    if (next === undefined) return at;
    at = next;
  }
}
const img = document.getElementById('img');
const marks = document.getElementById('marks');
const tip = document.getElementById('tooltip');
marks.setAttribute('viewBox', '0 0 ' + D.width + ' ' + D.height);
document.getElementById('title').textContent = D.root;
document.getElementById('summary').textContent = D.summary;
document.title = D.root + ' \u2014 tamrix-treemap';
function toPicture(e) {
  const r = img.getBoundingClientRect();
  return [(e.clientX - r.left) * D.width / r.width, (e.clientY - r.top) * D.height / r.height];
}
function mark(i, cls) {
  const n = N[i];
  const r = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
  r.setAttribute('x', n[3]); r.setAttribute('y', n[4]);
  r.setAttribute('width', n[5] - n[3]); r.setAttribute('height', n[6] - n[4]);
  r.setAttribute('class', cls);
  r.dataset.node = i;
  marks.appendChild(r);
}
let hovered = -1;
img.addEventListener('mousemove', (e) => {
  const [x, y] = toPicture(e);
  const i = hit(x, y);
  if (i !== hovered) {
    hovered = i;
    marks.replaceChildren();
    if (i >= 0) {
      for (const k of chain(i)) if (isDir(k) && k !== i) mark(k, 'dir');
      mark(i, 'hit');
    }
  }
  if (i < 0) { tip.style.display = 'none'; return; }
  tip.textContent = describe(i);
  tip.style.display = 'block';
  const w = tip.offsetWidth, h = tip.offsetHeight;
  tip.style.left = Math.min(e.clientX + 14, window.innerWidth - w - 4) + 'px';
  tip.style.top = Math.min(e.clientY + 14, window.innerHeight - h - 4) + 'px';
});
img.addEventListener('mouseleave', () => {
  hovered = -1; marks.replaceChildren(); tip.style.display = 'none';
});
function cell(row, text, cls) {
  const td = row.insertCell(); td.textContent = text; if (cls) td.className = cls; return td;
}
function button(text, onclick) {
  const b = document.createElement('button'); b.textContent = text; b.onclick = onclick; return b;
}
function openDir(d) {
  const crumbs = document.getElementById('crumbs');
  crumbs.replaceChildren();
  chain(d).forEach((k, at) => {
    if (at > 0) { const s = document.createElement('span'); s.className = 'sep'; s.textContent = '\u203a'; crumbs.appendChild(s); }
    crumbs.appendChild(button(N[k][1], () => openDir(k)));
  });
  const t = document.getElementById('children');
  t.replaceChildren();
  const list = kids[d].slice().sort((a, b) => N[b][2] - N[a][2]);
  for (const k of list.slice(0, 20)) {
    const row = t.insertRow();
    const name = row.insertCell();
    if (isDir(k)) name.appendChild(button(N[k][1] + "/", () => openDir(k)));
    else name.textContent = N[k][1];
    cell(row, human(N[k][2]), 'num');
    cell(row, N[d][2] ? (100 * N[k][2] / N[d][2]).toFixed(1) + '%' : '', 'num');
  }
  const rest = N[d][7] - Math.min(list.length, 20);
  if (rest > 0) cell(t.insertRow(), rest + ' more, smaller', 'more');
}
img.addEventListener('click', (e) => {
  const [x, y] = toPicture(e);
  let i = hit(x, y);
  if (i < 0) return;
  if (!isDir(i)) i = N[i][0];
  openDir(i);
});
const legend = document.getElementById('legend');
const head = legend.insertRow();
for (const h of ['', 'extension', 'files', 'bytes', 'share']) { const th = document.createElement('th'); th.textContent = h; head.appendChild(th); }
for (const [label, color, files, bytes, share] of D.legend) {
  const row = legend.insertRow();
  const sw = document.createElement('span'); sw.className = 'swatch'; sw.style.background = color;
  row.insertCell().appendChild(sw);
  cell(row, label); cell(row, String(files), 'num'); cell(row, human(bytes), 'num'); cell(row, share, 'num');
}
</script>
</body>
</html>
)";

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        const size_t n = utf8_sequence(text, i, cp);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        const unsigned char c = (unsigned char)text[i];
        if (n == 1) {
            char buf[8];
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '<':
            case '>':
            case '&':
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
            }
        } else if (n == 3 && c == 0xE2 && (unsigned char)text[i + 1] == 0x80 &&
                   ((unsigned char)text[i + 2] == 0xA8 || (unsigned char)text[i + 2] == 0xA9)) {
            out += (unsigned char)text[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

std::string html_report(const Tree &tree, const Scene &scene, const Palette &palette,
                        const std::vector<uint8_t> &png, const ReportInfo &info) {
    std::string html = PAGE_HEAD;
    std::string title;
    for (char c : tree.empty() ? std::string() : std::string(tree.name(0)))
        title += c == '<'   ? std::string("&lt;")
                 : c == '&' ? std::string("&amp;")
                            : std::string(1, c);
    html += title + " - tamrix-treemap";
    html += PAGE_STYLE;
    html += base64(png);
    html += PAGE_BODY;
    // The entries drawn, parents first, each pointing at its parent's place
    // in this list.
    std::vector<int32_t> place(tree.size(), -1);
    std::string data = "{\"width\":" + std::to_string(info.width) +
                       ",\"height\":" + std::to_string(info.height) +
                       ",\"root\":" + json_string(tree.empty() ? "" : tree.name(0)) +
                       ",\"summary\":" + json_string(info.summary) + ",\"nodes\":[";
    int32_t count = 0;
    for (const Placed &p : scene.placed) {
        const Node &n = tree[p.node];
        const int32_t parent = n.parent == NO_NODE ? -1 : place[n.parent];
        if (n.parent != NO_NODE && parent < 0) continue;
        place[p.node] = count++;
        if (count > 1) data += ',';
        data += '[' + std::to_string(parent) + ',' + json_string(tree.name(p.node)) + ',' +
                std::to_string(n.size) + ',' + std::to_string(p.x0) + ',' + std::to_string(p.y0) +
                ',' + std::to_string(p.x1) + ',' + std::to_string(p.y1) + ',' +
                (n.is_dir ? std::to_string(n.child_count)
                          : json_string(extension_of(tree.name(p.node)))) +
                ']';
    }
    data += "],\"legend\":[";
    bool first = true;
    for (const PaletteEntry &e : palette.entries()) {
        if (!first) data += ',';
        first = false;
        data += '[' + json_string(entry_label(e)) + ',' + json_string(hex_color(e.color)) + ',' +
                std::to_string(e.files) + ',' + std::to_string(e.bytes) + ',' +
                json_string(share_text(e, palette.total_weight())) + ']';
    }
    data += "]}";
    html += data;
    html += PAGE_SCRIPT;
    return html;
}

}  // namespace treemap
