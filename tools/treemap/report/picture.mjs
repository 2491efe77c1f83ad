// SPDX-License-Identifier: MIT
// The report's picture: the directory in view laid out and drawn by the
// library itself (the layout and the renderer, one WebAssembly module)
// through the JavaScript binding, so that the pixels are the bytes
// `tamrix-treemap --zoom=DIR --size=WxH` writes.
import { Renderer } from '../../../bindings/js/tamrix_renderer.mjs';
import { DIRECTORY, FOLDED } from './data.mjs';

// The library from the module's bytes. The binding is given a plain copy of
// the module's exports, which `exports` returns: a test replaces the
// allocator in it to run the module out of memory.
export async function loadLibrary(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const exports = { ...instance.exports };
  return { renderer: new Renderer({ exports }), exports };
}

// The size of the names for a picture, as the tool chooses it: 12 px at
// 1920x1080, growing more slowly than the picture, never below 9.
export function labelFontSize(w, h) {
  return Math.min(96, Math.max(9, Math.round(12 * Math.pow(w * h / (1920 * 1080), 0.33))));
}

// The band a directory's name takes: one and a half times the size.
export function labelBand(px) { return Math.floor((3 * px + 1) / 2); }

function rgb(hex) { return [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16)); }

// The band of change the tool colours an entry by (its Change): 0 new,
// 1 to 3 grown (to 4x or more, by a quarter or more, by less), 4 unchanged,
// 5 to 7 shrunk (by less, by a fifth or more, to a quarter or less). Sizes
// are whole numbers of bytes, exact in doubles below 2^53.
export function changeBand(before, now, isNew) {
  if (isNew) return 0;
  if (now === before) return 4;
  if (now > before) return now >= 4 * before ? 1 : 4 * now >= 5 * before ? 2 : 3;
  return before >= 4 * now ? 7 : 4 * before >= 5 * now ? 6 : 5;
}

// The band of age the tool colours an entry by: `bands` are the data's
// [label, colour, below] (the last two without a bound), `now` the time of
// the run; an unknown time (NaN) is the last band.
export function ageBand(mtime, now, bands) {
  if (Number.isNaN(mtime)) return bands.length - 1;
  const age = mtime >= now ? 0 : now - mtime;
  let band = 0;
  while (band < bands.length - 2 && age >= bands[band][2]) band++;
  return band;
}

export class Painter {
  constructor(renderer, tree) {
    this.renderer = renderer;
    this.tree = tree;
    // Every file's colour in the order the renderer takes bytes (blue,
    // green, red): its extension's own shade, as the tool gives it.
    const bgr = (hex) => rgb(hex).reverse();
    this.extColors = tree.meta.extensions.map((e) => bgr(e[2]));
    this.foldColor = bgr(tree.meta.foldColor);
    this.ageColors = (tree.meta.ageBands || []).map((b) => bgr(b[1]));
    this.changeColors = (tree.meta.changeBands || []).map((b) => bgr(b[1]));
    this.defaults = Painter.defaults(tree.meta);
    this.settings = { ...this.defaults };
  }

  // What the page starts with: the tool's own choices. `view` is 'now',
  // 'before' (laid out by the sizes before) or 'change' (by the sizes now,
  // coloured by their change: the tool's picture with --compare);
  // `colour` 'kind' or 'age'; `measure` what sizes tiles, 'disk' or
  // 'apparent'; `area` 'size' or 'files'.
  static defaults(meta) {
    return {
      view: meta.colour === 'change' ? 'change' : 'now',
      colour: meta.colour === 'age' ? 'age' : 'kind',
      measure: meta.measure || (meta.apparent ? 'apparent' : 'disk'),
      area: meta.area || 'size',
      names: meta.labels || 'all',
    };
  }

  colorOf(i) {
    const T = this.tree, s = this.settings;
    if (s.view === 'change' && T.before) {
      const band = changeBand(T.sizeOf(i, s.measure, 'before'), T.sizeOf(i, s.measure), T.isNew(i));
      return this.changeColors[band];
    }
    if (s.colour === 'age' && T.kind[i] !== DIRECTORY) return this.ageColors[ageBand(T.mtime[i], T.meta.now, T.meta.ageBands)];
    if (T.kind[i] < 0) return this.foldColor;
    return this.extColors[T.kind[i]] ?? [0, 0, 0];
  }

  // What a file (or a fold of files) is laid out by: the tool's own weights
  // while the settings are its own, else the size in the measure and state
  // chosen, or its files; every file alike when none has any size.
  weightOf(i) {
    const T = this.tree, s = this.settings, d = this.defaults;
    const state = s.view === 'before' ? 'before' : 'now';
    if (state === 'now' && s.measure === d.measure && s.area === d.area) return T.weight[i];
    // What is not in the state shown takes no room.
    if (T.state && (state === 'now' ? T.isGone(i) : T.isNew(i))) return 0;
    const files = T.kind[i] === FOLDED ? T.files[i] : 1;
    if (s.area === 'files' || !(T.sizeOf(0, s.measure, state) > 0)) return files;
    return Math.max(0, T.sizeOf(i, s.measure, state));
  }

  // Lays out and draws `dir` at w x h. Returns the view: the entries laid
  // out (`nodes`, in the layout's order), for every entry of the tree its
  // index among them or -1 (`local`), their rectangles (x0, y0, x1, y1 each)
  // and the picture as RGBA, ready for ImageData. Throws, and changes
  // nothing, when the picture cannot be drawn.
  draw(dir, w, h, dpr = 1) {
    const T = this.tree;
    // The entries below `dir`, in the tree's order: parents before
    // children, each directory's children in the order the tool lays them
    // out.
    const local = new Int32Array(T.n).fill(-1);
    local[dir] = 0;
    const list = new Int32Array(T.n - dir);
    list[0] = dir;
    let n = 1;
    for (let i = dir + 1; i < T.n; i++) {
      if (local[T.parent[i]] >= 0) { local[i] = n; list[n++] = i; }
    }
    const nodes = { weight: new Float64Array(n), parent: new Int32Array(n), color: new Uint8Array(3 * n),
      group: new Uint8Array(n) };
    const { weight, parent, color, group } = nodes;
    for (let k = 0; k < n; k++) {
      const i = list[k];
      const c = this.colorOf(i);
      if (T.kind[i] === DIRECTORY) group[k] = 1;
      else weight[k] = this.weightOf(i);
      parent[k] = k === 0 ? -1 : local[T.parent[i]];
      color[3 * k] = c[0]; color[3 * k + 1] = c[1]; color[3 * k + 2] = c[2];
    }
    const { meta } = T;
    // The names' size and the bands kept for them, by the tool's rules for
    // a picture of the window's size in CSS pixels, drawn at the device's.
    const fontPx = this.settings.names === 'none' ? 0
      : meta.fontSize > 0 ? meta.fontSize * dpr : labelFontSize(w / dpr, h / dpr) * dpr;
    const headerHeight = fontPx > 0 ? labelBand(fontPx) : 0;
    let rects, pixels, labelBoxes;
    try {
      ({ rects, pixels, labelBoxes } = this.renderer.picture(nodes, w, h, {
        frames: !!meta.frames, ridgeHeight: meta.ridgeHeight, ridgeFalloff: meta.ridgeFalloff,
        inheritedSlopeLimit: meta.inheritedSlopeLimit, headerHeight,
        ambient: meta.ambient, showOutlines: !!meta.frames,
      }));
    } catch (e) {
      if (/out of WebAssembly memory/.test(e.message)) throw new Error(`out of memory for a picture of ${w}x${h}`);
      throw e;
    }
    // Blue, green, red, alpha to the RGBA of ImageData.
    const px = new Uint32Array(pixels.buffer, pixels.byteOffset, w * h);
    for (let k = 0; k < px.length; k++) {
      const v = px[k];
      px[k] = (v & 0xff00ff00) | ((v >>> 16) & 0xff) | ((v & 0xff) << 16);
    }
    return { dir, nodes: list.slice(0, n), local, rects, labelBoxes, fontPx, headerHeight, w, h, pixels };
  }
}
