// SPDX-License-Identifier: MIT
// The tamrix-treemap report: reads the tree the tool wrote into the page,
// and draws the directory in view with the library itself (the layout and
// the renderer, as one WebAssembly module), so that the canvas holds the
// bytes `tamrix-treemap --zoom=DIR --size=WxH` writes. Everything shown
// comes from the data through textContent, never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

// What the tests read: how many pictures were drawn, how long they took,
// and where an entry of the picture is on the screen.
const stats = { draws: 0, firstPictureMs: -1, lastDrawMs: -1, error: '', locate: (p) => locate(p) };
window.tamrixReport = stats;

function fromBase64(text) {
  text = text.trim();
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Response(stream).arrayBuffer();
}

// The data: a header, the options and key as JSON, then one array per
// field, each starting on a multiple of 8 bytes.
function readTree(buffer) {
  const head = new DataView(buffer, 0, 16);
  const magic = String.fromCharCode(...new Uint8Array(buffer, 0, 4));
  if (magic !== 'TMXR' || head.getUint32(4, true) !== 1) throw new Error('the report\'s data is not of a known version');
  const metaLength = head.getUint32(8, true);
  const n = head.getUint32(12, true);
  const meta = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 16, metaLength)));
  let at = Math.ceil((16 + metaLength) / 8) * 8;
  const take = (Type) => { const a = new Type(buffer, at, n); at += n * Type.BYTES_PER_ELEMENT; return a; };
  const size = take(Float64Array);
  const weight = take(Float64Array);
  const parent = take(Int32Array);
  const nameId = take(Uint32Array);
  const kind = take(Int32Array);
  const files = take(Uint32Array);
  // Bytes that are not UTF-8 show as U+FFFD, as the tool's messages never do.
  const names = new TextDecoder().decode(new Uint8Array(buffer, at)).split('\0');
  if (names.length !== meta.names) throw new Error('the report\'s names are damaged');
  // Children in the tool's order, which is the order the layout is given.
  const childStart = new Uint32Array(n + 1);
  for (let i = 1; i < n; i++) childStart[parent[i] + 1]++;
  for (let i = 0; i < n; i++) childStart[i + 1] += childStart[i];
  const fill = childStart.slice(0, n);
  const children = new Uint32Array(Math.max(0, n - 1));
  for (let i = 1; i < n; i++) children[fill[parent[i]]++] = i;
  return { n, meta, size, weight, parent, nameId, kind, files, names, childStart, children };
}

const T = { n: 0 };
const name = (i) => T.names[T.nameId[i]];
const isDir = (i) => T.kind[i] === -1;
function kids(i) { return T.children.subarray(T.childStart[i], T.childStart[i + 1]); }
function chain(i) { const c = []; for (; i >= 0; i = T.parent[i]) c.push(i); return c.reverse(); }
function path(i) { return chain(i).map(name).join('/').replace(/\/\/+/g, '/'); }
// The colour key's entry a file is drawn in; -1 for folded files.
function keyOf(i) { return T.kind[i] >= 0 ? T.meta.extensions[T.kind[i]][1] : -1; }

// A size as the tool's summary writes it, in the units it was given
// (--si, --bytes).
function human(n) {
  const si = T.meta.units === 'si', base = si ? 1000 : 1024;
  if (T.meta.units === 'bytes' || n < base) return n + (n === 1 ? ' byte' : ' bytes');
  const names = si ? ['kB', 'MB', 'GB', 'TB', 'PB', 'EB'] : ['KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];
  let v = n / base, k = 0;
  while (v >= base && k < 5) { v /= base; k++; }
  return v.toFixed(1) + ' ' + names[k];
}
const count = (n, one, many) => n.toLocaleString('en') + ' ' + (n === 1 ? one : many);
const share = (a, b) => (b > 0 ? (100 * a / b).toFixed(1) + '%' : '');
function rgb(hex) { return [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16)); }

// ---------------------------------------------------------------- drawing

let wasm = null;
async function loadModule() {
  const { instance } = await WebAssembly.instantiate(fromBase64($('module').textContent), {});
  const x = instance.exports;
  if (x._initialize) x._initialize();
  return x;
}

// The directory in view, laid out at the canvas's size: for every entry of
// the tree its index among the nodes given to the layout (or -1), and the
// rectangle the layout gave each of those.
const view = { dir: 0, nodes: new Int32Array(0), local: new Int32Array(0), rects: new Int32Array(0), w: 0, h: 0 };

function cString(x, p) {
  const bytes = new Uint8Array(x.memory.buffer, p);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// The colour of every file in the order the renderer is given bytes: blue,
// green, red, as the tool does; the picture is turned to RGBA afterwards.
let colors = null;
function colorTable() {
  const shade = T.meta.extensions.map((e) => rgb(e[2]));
  const fold = rgb(T.meta.foldColor);
  colors = new Uint8Array(T.n * 3);
  for (let i = 0; i < T.n; i++) {
    const c = T.kind[i] >= 0 ? shade[T.kind[i]] : fold;
    if (!c) continue;
    colors[3 * i] = c[2]; colors[3 * i + 1] = c[1]; colors[3 * i + 2] = c[0];
  }
}

function draw(dir, w, h) {
  const x = wasm;
  // The nodes below `dir`, in the tree's order: parents before children,
  // each directory's children in the order the tool lays them out. The
  // view changes only once the picture is drawn: a picture that fails
  // leaves the one shown as it was, entries and all.
  const local = new Int32Array(T.n).fill(-1);
  local[dir] = 0;
  const list = [dir];
  let leaves = 0, groups = 0;
  for (let i = dir + 1; i < T.n; i++) {
    if (local[T.parent[i]] >= 0) { local[i] = list.length; list.push(i); }
  }
  const n = list.length;
  let rects = null;
  const free = [];
  const alloc = (bytes) => {
    const p = x.malloc(Math.max(8, bytes));
    if (!p) throw new Error('out of memory for a picture of ' + w + 'x' + h);
    free.push(p);
    return p;
  };
  try {
    const nodes = alloc(16 * n);
    const opt = alloc(64), res = alloc(12), placed = alloc(16 * n);
    {
      const mem = x.memory.buffer;
      const f64 = new Float64Array(mem, nodes, 2 * n), i32 = new Int32Array(mem, nodes, 4 * n);
      const u8 = new Uint8Array(mem, nodes, 16 * n);
      for (let k = 0; k < n; k++) {
        const i = list[k];
        f64[2 * k] = T.kind[i] === -1 ? 0 : T.weight[i];
        i32[4 * k + 2] = k === 0 ? -1 : local[T.parent[i]];
        const group = T.kind[i] === -1;
        if (group) groups++; else leaves++;
        u8[16 * k + 12] = colors[3 * i]; u8[16 * k + 13] = colors[3 * i + 1]; u8[16 * k + 14] = colors[3 * i + 2];
        u8[16 * k + 15] = group ? 1 : 0;
      }
    }
    const tiles = alloc(72 * leaves), outlines = alloc(40 * groups), pixels = alloc(w * h * 4);
    x.tamrix_layout_options_init(opt, w, h);
    {
      const o = new DataView(x.memory.buffer, opt, 64);
      o.setInt32(4, T.meta.frames ? 1 : 0, true);
      o.setFloat64(40, T.meta.ridgeHeight, true);
      o.setFloat64(48, T.meta.ridgeFalloff, true);
    }
    const status = x.tamrix_layout(nodes, n, opt, tiles, 0, leaves, outlines, 0, groups, placed, res);
    if (status !== 0) throw new Error('the layout failed: ' + cString(x, x.tamrix_layout_status_string(status)));
    const r = new Int32Array(x.memory.buffer, res, 3);
    const ok = x.tamrix_render_scene(tiles, r[0], outlines, r[1], w, h, T.meta.ambient,
      T.meta.frames ? 1 : 0, pixels, BigInt(w * h * 4));
    if (!ok) throw new Error('the renderer refused a ' + w + 'x' + h + ' picture');
    rects = new Int32Array(x.memory.buffer, placed, 4 * n).slice();
    // Blue, green, red, alpha to the RGBA of ImageData.
    const src = new Uint32Array(x.memory.buffer, pixels, w * h);
    const image = new ImageData(w, h);
    const dst = new Uint32Array(image.data.buffer);
    for (let k = 0; k < src.length; k++) {
      const v = src[k];
      dst[k] = (v & 0xff00ff00) | ((v >>> 16) & 0xff) | ((v & 0xff) << 16);
    }
    const canvas = $('picture');
    canvas.width = w; canvas.height = h;
    canvas.getContext('2d').putImageData(image, 0, 0);
  } finally {
    for (const p of free) x.free(p);
  }
  Object.assign(view, { dir, nodes: Int32Array.from(list), local, rects, w, h });
}

function rectOf(i) {
  const k = view.local[i];
  if (k < 0) return null;
  const r = view.rects.subarray(4 * k, 4 * k + 4);
  return r[2] > r[0] && r[3] > r[1] ? r : null;
}

// The deepest entry drawn under a canvas pixel, or -1.
function entryAt(px, py) {
  const inside = (i) => { const r = rectOf(i); return r && px >= r[0] && px < r[2] && py >= r[1] && py < r[3]; };
  if (!inside(view.dir)) return -1;
  let at = view.dir;
  for (;;) {
    const next = kids(at).find(inside);
    if (next === undefined) return at;
    at = next;
  }
}

// The middle of the entry at `p` (its path) in the window, or null when it
// is not drawn.
function locate(p) {
  const i = Array.from(view.nodes).find((k) => path(k) === p);
  const r = i === undefined ? null : rectOf(i);
  if (!r) return null;
  const box = $('picture').getBoundingClientRect(), s = box.width / view.w;
  return { x: box.left + (r[0] + r[2]) / 2 * s, y: box.top + (r[1] + r[3]) / 2 * s };
}

// ---------------------------------------------------------------- marks

const scale = () => $('picture').getBoundingClientRect().width / Math.max(1, view.w);

function place(el, i) {
  const r = i >= 0 ? rectOf(i) : null;
  if (!r) { el.style.display = 'none'; return; }
  const s = scale();
  el.style.left = r[0] * s + 'px'; el.style.top = r[1] * s + 'px';
  el.style.width = (r[2] - r[0]) * s + 'px'; el.style.height = (r[3] - r[1]) * s + 'px';
  el.style.display = 'block';
}

// What is lit, the rest dimmed: nothing, the files of one colour, one
// entry, or the names found.
let lit = { kind: 'none' };
let found = null;  // Uint8Array over the tree: 1 where the name matches

function isLit(i) {
  switch (lit.kind) {
    case 'key': return T.kind[i] >= 0 && keyOf(i) === lit.key;
    case 'entry': return i === lit.entry;
    case 'search': return found[i] === 1;
    default: return false;
  }
}

function paintDim() {
  const dim = $('dim');
  dim.width = view.w; dim.height = view.h;
  dim.style.width = $('picture').style.width; dim.style.height = $('picture').style.height;
  const g = dim.getContext('2d');
  g.clearRect(0, 0, dim.width, dim.height);
  if (lit.kind === 'none') return 0;
  g.fillStyle = 'rgba(10, 10, 20, 0.72)';
  g.fillRect(0, 0, dim.width, dim.height);
  let shown = 0;
  for (const i of view.nodes) {
    if (!isLit(i)) continue;
    const r = rectOf(i);
    if (!r) continue;
    g.clearRect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    shown++;
  }
  return shown;
}

// ---------------------------------------------------------------- panel

function button(text, onclick) {
  const b = document.createElement('button');
  b.textContent = text; b.title = text; b.onclick = onclick;
  return b;
}
function cell(row, text, cls) {
  const td = row.insertCell();
  td.textContent = text;
  if (cls) td.className = cls;
  return td;
}

function showCrumbs(dir) {
  const crumbs = $('crumbs');
  crumbs.replaceChildren();
  chain(dir).forEach((k, at, all) => {
    if (at > 0) { const s = document.createElement('span'); s.className = 'sep'; s.textContent = '/'; crumbs.appendChild(s); }
    if (at === all.length - 1) {
      const s = document.createElement('span'); s.textContent = name(k); s.setAttribute('aria-current', 'page');
      crumbs.appendChild(s);
    } else {
      crumbs.appendChild(button(name(k), () => go(k)));
    }
  });
  document.title = path(dir) + ' - tamrix-treemap';
  $('picture').setAttribute('aria-label', 'Treemap of ' + path(dir));
}

let sortBy = 'size';
const ROWS = 100;

function showEntries(dir) {
  $('here').textContent = 'In ' + name(dir) + ': ' + count(kids(dir).length, 'entry', 'entries') + ', ' + human(T.size[dir]);
  const order = Array.from(kids(dir));
  const bySize = (a, b) => T.size[b] - T.size[a] || T.weight[b] - T.weight[a];
  const byName = (a, b) => (name(a) < name(b) ? -1 : name(a) > name(b) ? 1 : 0);
  if (sortBy === 'size') order.sort((a, b) => bySize(a, b) || byName(a, b));
  else if (sortBy === 'name') order.sort(byName);
  else order.sort((a, b) => T.files[b] - T.files[a] || bySize(a, b) || byName(a, b));
  for (const b of document.querySelectorAll('#entries th button')) b.setAttribute('aria-pressed', String(b.dataset.sort === sortBy));
  const body = $('entries').tBodies[0];
  body.replaceChildren();
  for (const k of order.slice(0, ROWS)) {
    const row = body.insertRow();
    row.dataset.entry = k;
    const label = isDir(k) ? name(k) + '/' : name(k);
    const first = row.insertCell();
    if (isDir(k)) first.appendChild(button(label, () => go(k)));
    else { first.textContent = label; first.title = label; }
    cell(row, human(T.size[k]), 'num');
    cell(row, share(T.size[k], T.size[dir]), 'num');
    cell(row, T.kind[k] >= 0 ? '' : T.files[k].toLocaleString('en'), 'num');
    if (lit.kind === 'entry' && lit.entry === k) row.setAttribute('aria-selected', 'true');
    row.onclick = (e) => {
      if (isDir(k)) { if (e.target.tagName !== 'BUTTON') go(k); return; }
      light(lit.kind === 'entry' && lit.entry === k ? { kind: 'none' } : { kind: 'entry', entry: k });
    };
    row.onmouseenter = () => place($('hover'), k);
    row.onmouseleave = () => place($('hover'), -1);
  }
  const rest = order.length - Math.min(order.length, ROWS);
  if (rest > 0) {
    const row = body.insertRow();
    row.className = 'more';
    const td = cell(row, count(rest, 'more entry', 'more entries') + (sortBy === 'size' ? ', smaller' : ''));
    td.colSpan = 4;
  }
}

function showKey() {
  const legend = $('legend');
  legend.replaceChildren();
  T.meta.key.forEach(([label, color, files, bytes, part, exts], k) => {
    const chip = document.createElement('button');
    chip.className = 'chip';
    chip.title = label + ' (' + exts.join(' ') + '): ' + count(files, 'file', 'files') + ', ' + human(bytes) + ', ' + part + ' of the whole';
    const sw = document.createElement('span');
    sw.className = 'swatch';
    sw.style.background = color;
    const text = document.createElement('span');
    text.className = 'label';
    text.textContent = label;
    // The kind's commonest extensions, as the picture's key names them.
    const named = document.createElement('span');
    named.className = 'exts';
    named.textContent = exts.slice(0, 3).join(' ');
    const size = document.createElement('span');
    size.className = 'share';
    size.textContent = part;
    chip.append(sw, text, named, size);
    chip.setAttribute('aria-pressed', String(lit.kind === 'key' && lit.key === k));
    chip.onclick = () => light(lit.kind === 'key' && lit.key === k ? { kind: 'none' } : { kind: 'key', key: k });
    legend.appendChild(chip);
  });
}

function light(what) {
  lit = what;
  if (what.kind !== 'search') $('search').value = '';
  const shown = paintDim();
  showKey();
  for (const row of $('entries').tBodies[0].rows) {
    row.toggleAttribute('aria-selected', lit.kind === 'entry' && +row.dataset.entry === lit.entry);
  }
  let text = '';
  if (lit.kind === 'search') {
    let total = 0;
    for (let i = 0; i < T.n; i++) total += found[i];
    text = count(shown, 'match', 'matches') + ' drawn here, ' + count(total, 'name', 'names') + ' in all';
  } else if (lit.kind === 'key') {
    text = count(shown, 'file', 'files') + ' of ' + T.meta.key[lit.key][0] + ' drawn here';
  }
  $('found').textContent = text;
}

let lowerNames = null;
function search(query) {
  const q = query.trim().toLowerCase();
  if (!q) { light({ kind: 'none' }); return; }
  if (!lowerNames) lowerNames = T.names.map((s) => s.toLowerCase());
  const hit = lowerNames.map((s) => s.includes(q));
  found = new Uint8Array(T.n);
  for (let i = 1; i < T.n; i++) found[i] = hit[T.nameId[i]] ? 1 : 0;
  light({ kind: 'search' });
}

// ---------------------------------------------------------------- walking

// The fragment is the path below the root, each name URI-encoded:
// #share/doc opens <root>/share/doc.
function hashOf(dir) {
  return chain(dir).slice(1).map((k) => encodeURIComponent(name(k))).join('/');
}
// A link to a directory the report does not hold (renamed, or mistyped)
// opens the deepest one it names that exists, and says so.
function dirOfHash() {
  let at = 0;
  const parts = location.hash.replace(/^#/, '').split('/').filter((p) => p !== '');
  for (const part of parts) {
    let text;
    try { text = decodeURIComponent(part); } catch { text = part; }
    const next = Array.from(kids(at)).find((k) => isDir(k) && name(k) === text);
    if (next === undefined) {
      notice = 'No directory \u201c' + text + '\u201d in ' + path(at) + '; showing ' + path(at) + '.';
      break;
    }
    at = next;
  }
  return at;
}

function go(dir) {
  const hash = hashOf(dir);
  if (location.hash.replace(/^#/, '') === hash) show(dir);
  else location.hash = hash;  // hashchange shows it
}

let hovered = -1, target = -1;
// What the next picture shown says over it, then forgets.
let notice = '';

function canvasSize() {
  const box = $('view').getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  return [Math.max(1, Math.round(box.width * dpr)), Math.max(1, Math.round(box.height * dpr)), dpr];
}

// Draws `dir` and shows what it holds; the time it takes is a zoom's.
function show(dir) {
  const started = performance.now();
  const note = notice;
  notice = '';
  const [w, h, dpr] = canvasSize();
  try {
    draw(dir, w, h);
  } catch (e) {
    fail(e);
    return;
  }
  const canvas = $('picture');
  canvas.style.width = w / dpr + 'px'; canvas.style.height = h / dpr + 'px';
  $('status').className = '';
  $('status').textContent = note;
  showCrumbs(dir);
  showEntries(dir);
  hovered = target = -1;
  place($('hover'), -1); place($('target'), -1);
  $('tooltip').style.display = 'none';
  light(lit.kind === 'entry' ? { kind: 'none' } : lit);
  stats.draws++;
  stats.lastDrawMs = performance.now() - started;
  if (stats.firstPictureMs < 0) stats.firstPictureMs = performance.now();
}

function describe(i) {
  const lines = [path(i)];
  const size = human(T.size[i]);
  const bytes = / bytes?$/.test(size) ? '' : ' (' + T.size[i].toLocaleString('en') + ' bytes)';
  let what;
  if (isDir(i)) what = count(T.files[i], 'file', 'files');
  else if (T.kind[i] === -2) what = 'the smallest files of ' + name(T.parent[i]) + ', folded';
  else what = T.meta.extensions[T.kind[i]][0] ? '.' + T.meta.extensions[T.kind[i]][0] + ' file' : 'file';
  lines.push(size + bytes + ', ' + what);
  if (i > 0) {
    const p = T.parent[i];
    lines.push(share(T.size[i], T.size[p]) + ' of ' + name(p) + ', ' + share(T.size[i], T.size[0]) + ' of the whole');
  }
  return lines.join('\n');
}

function pointer(e) {
  const box = $('picture').getBoundingClientRect();
  return [Math.floor((e.clientX - box.left) * view.w / box.width), Math.floor((e.clientY - box.top) * view.h / box.height)];
}

// The directory a click opens: the one just inside the view that holds the
// entry under the mouse.
function targetOf(i) {
  if (i < 0 || i === view.dir) return -1;
  let k = i;
  while (T.parent[k] !== view.dir) k = T.parent[k];
  return isDir(k) ? k : -1;
}

function hover(e) {
  const i = entryAt(...pointer(e));
  if (i !== hovered) {
    hovered = i;
    target = targetOf(i);
    place($('hover'), i);
    place($('target'), target);
  }
  const tip = $('tooltip');
  if (i < 0) { tip.style.display = 'none'; return; }
  tip.textContent = describe(i);
  tip.style.display = 'block';
  const w = tip.offsetWidth, h = tip.offsetHeight;
  tip.style.left = Math.max(4, Math.min(e.clientX + 14, window.innerWidth - w - 4)) + 'px';
  tip.style.top = Math.max(4, Math.min(e.clientY + 14, window.innerHeight - h - 4)) + 'px';
}

function fail(e) {
  stats.error = String(e && e.message ? e.message : e);
  const s = $('status');
  s.className = 'error';
  s.textContent = 'This report cannot be shown: ' + stats.error;
}

async function start() {
  if (typeof DecompressionStream !== 'function' || typeof WebAssembly !== 'object') {
    throw new Error('this browser lacks DecompressionStream or WebAssembly');
  }
  const [buffer, x] = await Promise.all([inflate(fromBase64($('data').textContent)), loadModule()]);
  Object.assign(T, readTree(buffer));
  wasm = x;
  colorTable();
  $('summary').textContent = T.meta.summary;
  if (T.meta.foldedDirs > 0) {
    $('folded').textContent = 'Directories of more than ' + T.meta.maxEntries.toLocaleString('en') +
      ' entries show their smallest files as one entry (' + count(T.meta.foldedDirs, 'directory', 'directories') +
      ', ' + count(T.meta.foldedFiles, 'file', 'files') + '; --html-max-entries sets the limit).';
  }
  if (T.n === 0) throw new Error('the tree is empty');

  const v = $('view');
  v.addEventListener('mousemove', hover);
  v.addEventListener('mouseleave', () => {
    hovered = target = -1;
    place($('hover'), -1); place($('target'), -1);
    $('tooltip').style.display = 'none';
  });
  v.addEventListener('click', (e) => {
    const i = entryAt(...pointer(e));
    const t = targetOf(i);
    if (t >= 0) go(t);
  });
  document.addEventListener('keydown', (e) => {
    if (e.target === $('search')) {
      if (e.key === 'Escape') { $('search').value = ''; search(''); $('search').blur(); }
      return;
    }
    // A focused button takes its own Enter.
    if (e.key === 'Enter' && target >= 0 && e.target.tagName !== 'BUTTON') { e.preventDefault(); go(target); }
    else if ((e.key === 'Backspace' || e.key === 'Escape') && view.dir !== 0) { e.preventDefault(); go(T.parent[view.dir]); }
  });
  let pending = 0;
  $('search').addEventListener('input', () => {
    clearTimeout(pending);
    pending = setTimeout(() => search($('search').value), 120);
  });
  for (const b of document.querySelectorAll('#entries th button')) {
    b.onclick = () => { sortBy = b.dataset.sort; showEntries(view.dir); };
  }
  window.addEventListener('hashchange', () => show(dirOfHash()));
  // A new size redraws, once the window has settled.
  let resize = 0, seen = '';
  new ResizeObserver(() => {
    const size = canvasSize().join('x');
    if (size === seen) return;
    const first = seen === '';
    seen = size;
    clearTimeout(resize);
    if (first) show(dirOfHash());
    else resize = setTimeout(() => show(view.dir), 100);
  }).observe(v);
}

start().catch(fail);
