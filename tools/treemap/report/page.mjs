// SPDX-License-Identifier: MIT
// The tamrix-treemap report's page: the views and controls around the
// picture of the directory in view (data.mjs reads the tree, picture.mjs
// draws it). Everything shown comes from the data through textContent,
// never as markup.
import { FOLDED, fromBase64, inflate, readTree } from './data.mjs';
import { Painter, loadLibrary } from './picture.mjs';
import { drawNames } from './names.mjs';

const $ = (id) => document.getElementById(id);

// What the tests read: how many pictures were drawn, how long they took,
// where an entry of the picture is on the screen, the module's exports the
// library calls through, and the last text searched for.
const stats = {
  draws: 0, firstPictureMs: -1, lastDrawMs: -1, error: '', locate: (p) => locate(p), exports: null, searched: '',
};
window.tamrixReport = stats;

let T = null;
let painter = null;
const name = (i) => T.name(i);
const isDir = (i) => T.isDir(i);
const kids = (i) => T.kids(i);
const chain = (i) => T.chain(i);
const path = (i) => T.path(i);
const keyOf = (i) => T.keyOf(i);
// An entry's size in the measure and state the controls show (an entry
// not in that state: 0).
const shown = (i) => Math.max(0, T.sizeOf(i, painter.settings.measure, painter.settings.view === 'before' ? 'before' : 'now'));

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

// The directory in view, as the painter laid it out at the canvas's size.
let view = { dir: 0, nodes: new Int32Array(0), local: new Int32Array(0), rects: new Int32Array(0), w: 0, h: 0 };

// Draws `dir`; the view changes only once the picture is drawn: a picture
// that fails leaves the one shown as it was, entries and all.
function draw(dir, w, h, dpr) {
  const drawn = painter.draw(dir, w, h, dpr);
  const canvas = $('picture');
  canvas.width = w; canvas.height = h;
  canvas.getContext('2d').putImageData(new ImageData(drawn.pixels, w, h), 0, 0);
  const s = painter.settings;
  stats.names = drawNames($('names'), drawn, T, drawn.pixels, s.names,
    (i) => T.sizeOf(i, s.measure, s.view === 'before' ? 'before' : 'now'), T.meta.units);
  stats.band = drawn.headerHeight;
  stats.labelBoxes = [];
  for (let k = 0; k < drawn.nodes.length; k++) {
    const b = Array.from(drawn.labelBoxes.subarray(4 * k, 4 * k + 4));
    if (b[2] > b[0] && b[3] > b[1]) stats.labelBoxes.push(b);
  }
  delete drawn.pixels;
  view = drawn;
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

// An entry lit alone is also outlined, at least a few pixels wide, so that
// a tiny one can be found.
function placeSpot() {
  const el = $('spot');
  const r = lit.kind === 'entry' ? rectOf(lit.entry) : null;
  if (!r) { el.style.display = 'none'; return; }
  const s = scale(), min = 10;
  let [x0, y0, x1, y1] = [r[0] * s, r[1] * s, r[2] * s, r[3] * s];
  if (x1 - x0 < min) { const c = (x0 + x1) / 2; x0 = c - min / 2; x1 = c + min / 2; }
  if (y1 - y0 < min) { const c = (y0 + y1) / 2; y0 = c - min / 2; y1 = c + min / 2; }
  Object.assign(el.style, { left: x0 + 'px', top: y0 + 'px', width: x1 - x0 + 'px', height: y1 - y0 + 'px', display: 'block' });
}

function paintDim() {
  placeSpot();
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
    // A root of "/" is its own separator.
    if (at > 0 && !name(all[at - 1]).endsWith('/')) {
      const s = document.createElement('span'); s.className = 'sep'; s.textContent = '/'; crumbs.appendChild(s);
    }
    if (at === all.length - 1) {
      const s = document.createElement('span'); s.textContent = name(k); s.setAttribute('aria-current', 'page');
      crumbs.appendChild(s);
    } else {
      crumbs.appendChild(button(name(k), () => go(k)));
    }
  });
  // The header keeps the whole scan's summary; a directory below the root
  // has its own beside it.
  $('dirsummary').textContent = dir === 0 ? '' :
    path(dir) + ': ' + count(T.files[dir], 'file', 'files') + ', ' + human(shown(dir));
  document.title = path(dir) + ' - tamrix-treemap';
  $('picture').setAttribute('aria-label', 'Treemap of ' + path(dir));
}

let sortBy = 'size';
// The table shows ROWS entries at first, and MORE_ROWS more at each click
// on its last row.
const ROWS = 100, MORE_ROWS = 1000;
let rows = ROWS;

function sortedEntries(dir) {
  const order = Array.from(kids(dir));
  const bySize = (a, b) => shown(b) - shown(a) || T.weight[b] - T.weight[a];
  const byName = (a, b) => T.compareNames(a, b);
  if (sortBy === 'size') order.sort((a, b) => bySize(a, b) || byName(a, b));
  else if (sortBy === 'name') order.sort(byName);
  else order.sort((a, b) => T.files[b] - T.files[a] || bySize(a, b) || byName(a, b));
  return order;
}

function showEntries(dir) {
  $('here').textContent = 'In ' + name(dir) + ': ' + count(kids(dir).length, 'entry', 'entries') + ', ' + human(shown(dir));
  const order = sortedEntries(dir);
  for (const b of document.querySelectorAll('#entries th button')) b.setAttribute('aria-pressed', String(b.dataset.sort === sortBy));
  const body = $('entries').tBodies[0];
  body.replaceChildren();
  for (const k of order.slice(0, rows)) {
    const row = body.insertRow();
    row.dataset.entry = k;
    const label = isDir(k) ? name(k) + '/' : name(k);
    const first = row.insertCell();
    if (isDir(k)) first.appendChild(button(label, () => go(k)));
    else { first.textContent = label; first.title = label; }
    cell(row, human(shown(k)), 'num');
    cell(row, share(shown(k), shown(dir)), 'num');
    cell(row, T.kind[k] >= 0 ? '' : T.files[k].toLocaleString('en'), 'num');
    if (lit.kind === 'entry' && lit.entry === k) row.setAttribute('aria-selected', 'true');
    row.onclick = (e) => {
      if (isDir(k)) { if (e.target.tagName !== 'BUTTON') go(k); return; }
      light(lit.kind === 'entry' && lit.entry === k ? { kind: 'none' } : { kind: 'entry', entry: k });
    };
    row.onmouseenter = () => place($('hover'), k);
    row.onmouseleave = () => place($('hover'), -1);
  }
  const rest = order.length - Math.min(order.length, rows);
  if (rest > 0) {
    const row = body.insertRow();
    row.className = 'more';
    const td = row.insertCell();
    td.colSpan = 4;
    const text = count(rest, 'more entry', 'more entries') + (sortBy === 'size' ? ', smaller' : '') +
      (rest <= MORE_ROWS ? ': show them' : ': show ' + MORE_ROWS.toLocaleString('en') + ' more');
    td.appendChild(button(text, () => {
      rows += MORE_ROWS;
      showEntries(dir);
    }));
  }
}

// The table row of entry `i`, shown (the table grown to it) and scrolled to.
function showRow(i) {
  const at = sortedEntries(view.dir).indexOf(i);
  if (at < 0) return;
  if (at >= rows) { rows = Math.ceil((at + 1 - ROWS) / MORE_ROWS) * MORE_ROWS + ROWS; showEntries(view.dir); }
  const row = $('entries').tBodies[0].rows[at];
  row.setAttribute('aria-selected', 'true');
  row.scrollIntoView({ block: 'nearest' });
}

// One chip of the key: a swatch of `color` and its label, in a `tag`.
function keyChip(tag, label, color) {
  const chip = document.createElement(tag);
  chip.className = 'chip';
  const sw = document.createElement('span');
  sw.className = 'swatch';
  sw.style.background = color;
  const text = document.createElement('span');
  text.className = 'label';
  text.textContent = label;
  chip.append(sw, text);
  return chip;
}

// The key of the bands of age or change, when the picture is coloured so.
function showBands(bands) {
  const legend = $('legend');
  for (const [label, color] of bands) legend.appendChild(keyChip('span', label, color));
}

function showKey() {
  const legend = $('legend');
  legend.replaceChildren();
  const s = painter.settings;
  if (s.view === 'change' && T.before) { showBands(T.meta.changeBands); return; }
  if (s.colour === 'age') { showBands(T.meta.ageBands); return; }
  T.meta.key.forEach(([label, color, files, bytes, part, exts], k) => {
    const chip = keyChip('button', label, color);
    chip.title = label + ' (' + exts.join(' ') + '): ' + count(files, 'file', 'files') + ', ' + human(bytes) + ', ' + part + ' of the whole';
    // The kind's commonest extensions, as the picture's key names them.
    const named = document.createElement('span');
    named.className = 'exts';
    named.textContent = exts.filter((e) => e !== '(none)').slice(0, 3).join(' ');
    const size = document.createElement('span');
    size.className = 'share';
    size.textContent = part;
    chip.append(named, size);
    chip.setAttribute('aria-pressed', String(lit.kind === 'key' && lit.key === k));
    chip.onclick = () => light(lit.kind === 'key' && lit.key === k ? { kind: 'none' } : { kind: 'key', key: k });
    legend.appendChild(chip);
  });
}

// `what.found` keeps the search and its list (an entry lit from the list).
function light(what) {
  lit = what;
  if (what.kind !== 'search' && !what.found) { $('search').value = ''; found = null; $('matches').replaceChildren(); }
  const shown = paintDim();
  showKey();
  for (const row of $('entries').tBodies[0].rows) {
    row.toggleAttribute('aria-selected', lit.kind === 'entry' && +row.dataset.entry === lit.entry);
  }
  let text = '';
  if (found) {
    let drawn = 0;
    for (const i of view.nodes) if (found[i] && rectOf(i)) drawn++;
    text = count(drawn, 'match', 'matches') + ' drawn here, ' + count(matches.length, 'name', 'names') + ' in all';
  } else if (lit.kind === 'key') {
    text = count(shown, 'file', 'files') + ' of ' + T.meta.key[lit.key][0] + ' drawn here';
  }
  $('found').textContent = text;
}

// The entries found, largest first, and how many of them the list shows.
let matches = null, listed = 0;
const MATCHES = 50;

function search(query) {
  stats.searched = query;
  if (!query.trim()) { light({ kind: 'none' }); return; }
  matches = T.find(query);
  found = new Uint8Array(T.n);
  for (const i of matches.entries) found[i] = 1;
  listed = 0;
  $('matches').replaceChildren();
  listMatches();
  light({ kind: 'search' });
}

// Every match is reachable: the list names each one's path, and a click
// opens its directory with it lit.
function listMatches() {
  const list = $('matches');
  list.querySelector('.more')?.remove();
  for (const i of matches.next(MATCHES)) {
    listed++;
    // The name first, then where it is: a path cut short keeps its end.
    const item = document.createElement('li');
    const open = button(name(i) + (isDir(i) ? '/' : ''), () => reveal(i));
    open.title = path(i);
    const where = document.createElement('span');
    where.className = 'in';
    where.textContent = path(T.parent[i]);
    where.title = path(T.parent[i]);
    const size = document.createElement('span');
    size.className = 'num';
    size.textContent = human(T.size[i]);
    item.append(open, where, size);
    item.dataset.entry = i;
    item.onmouseenter = () => place($('hover'), i);
    item.onmouseleave = () => place($('hover'), -1);
    list.appendChild(item);
  }
  const rest = matches.rest;
  if (rest > 0) {
    const item = document.createElement('li');
    item.className = 'more';
    // The keyboard goes on from the first of those shown.
    const from = listed;
    item.appendChild(button(count(rest, 'more match', 'more matches') + ', smaller: show ' +
      (rest <= MATCHES ? 'them' : MATCHES + ' more'), () => {
      listMatches();
      list.children[from]?.querySelector('button').focus();
    }));
    list.appendChild(item);
  }
}

// Opens the directory that holds entry `i` and lights `i` there.
let revealing = -1;
function reveal(i) {
  revealing = i;
  go(T.parent[i]);
}

// ---------------------------------------------------------------- walking

// The fragment names the directory in view (data.mjs: the path below the
// root, #share/doc for <root>/share/doc). A link to a directory the report
// does not hold (renamed, or mistyped) opens the deepest one it names that
// exists, and says so.
function dirOfHash() {
  const { dir, missing } = T.dirOfHash(location.hash);
  if (missing !== null) notice = 'No directory \u201c' + missing + '\u201d in ' + path(dir) + '; showing ' + path(dir) + '.';
  return dir;
}

function go(dir) {
  const hash = T.hashOf(dir);
  if (location.hash.replace(/^#/, '') === hash) show(dir);
  else location.hash = hash;  // hashchange shows it
}

let hovered = -1, target = -1, shownDir = -1;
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
    draw(dir, w, h, dpr);
  } catch (e) {
    fail(e);
    return;
  }
  for (const canvas of [$('picture'), $('names')]) {
    canvas.style.width = w / dpr + 'px'; canvas.style.height = h / dpr + 'px';
  }
  if (dir !== shownDir) rows = ROWS;
  shownDir = dir;
  $('status').className = '';
  $('status').textContent = note;
  showCrumbs(dir);
  showEntries(dir);
  hovered = target = -1;
  place($('hover'), -1); place($('target'), -1);
  $('tooltip').style.display = 'none';
  if (revealing >= 0 && T.parent[revealing] === dir) {
    light({ kind: 'entry', entry: revealing, found: !!found });
    showRow(revealing);
  } else {
    light(lit.kind === 'entry' ? { kind: found ? 'search' : 'none' } : lit);
  }
  revealing = -1;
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
  else if (T.kind[i] === FOLDED) what = 'the smallest files of ' + name(T.parent[i]) + ', folded';
  else what = T.meta.extensions[T.kind[i]][0] ? '.' + T.meta.extensions[T.kind[i]][0] + ' file' : 'file';
  lines.push(size + bytes + ', ' + what);
  // Both measures, and with a comparison both states.
  const sizes = (state) => human(T.sizeOf(i, 'disk', state)) + ' on disk, ' + human(T.sizeOf(i, 'apparent', state)) + ' apparent';
  if (T.isGone(i)) lines.push('gone: it held ' + sizes('before'));
  else lines.push((T.before ? 'now ' : '') + sizes('now'));
  if (T.isNew(i)) lines.push('new since the scan compared with');
  else if (T.before && !T.isGone(i)) lines.push('before ' + sizes('before'));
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
  const [buffer, library] = await Promise.all([inflate(fromBase64($('data').textContent)),
    loadLibrary(fromBase64($('module').textContent))]);
  T = readTree(buffer);
  stats.exports = library.exports;
  painter = new Painter(library.renderer, T);
  $('summary').textContent = T.meta.summary;
  if (T.meta.foldedDirs > 0) {
    $('folded').textContent = 'Directories of more than ' + T.meta.maxEntries.toLocaleString('en') +
      ' entries show their smallest files as one entry (' + count(T.meta.foldedDirs, 'directory', 'directories') +
      ', ' + count(T.meta.foldedFiles, 'file', 'files') + '; --html-max-entries sets the limit).';
  }
  if (T.n === 0) throw new Error('the tree is empty');
  // The controls start at the tool's own choices; each change redraws.
  $('viewmode-label').hidden = !T.meta.compared;
  // The change view has its own colours.
  const colourFree = () => { $('colour').disabled = painter.settings.view === 'change' && !!T.before; };
  const settingOf = { viewmode: 'view', 'names-shown': 'names' };
  for (const key of ['viewmode', 'colour', 'measure', 'area', 'names-shown']) {
    const setting = settingOf[key] || key;
    $(key).value = painter.settings[setting];
    $(key).addEventListener('change', () => { painter.settings[setting] = $(key).value; colourFree(); show(view.dir); });
  }
  colourFree();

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
    b.onclick = () => { sortBy = b.dataset.sort; rows = ROWS; showEntries(view.dir); };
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
