// SPDX-License-Identifier: MIT
// The report's picture: the directory in view laid out and drawn by the
// library itself (the layout and the renderer, one WebAssembly module)
// through the JavaScript binding, so that the pixels are the bytes
// `tamrix-treemap --zoom=DIR --size=WxH` writes.
import { Renderer } from '../../../bindings/js/tamrix_renderer.mjs';
import { DIRECTORY } from './data.mjs';

// The library from the module's bytes. The binding is given a plain copy of
// the module's exports, which `exports` returns: a test replaces the
// allocator in it to run the module out of memory.
export async function loadLibrary(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const exports = { ...instance.exports };
  return { renderer: new Renderer({ exports }), exports };
}

function rgb(hex) { return [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16)); }

export class Painter {
  constructor(renderer, tree) {
    this.renderer = renderer;
    this.tree = tree;
    // Every file's colour in the order the renderer takes bytes (blue,
    // green, red): its extension's own shade, as the tool gives it.
    const bgr = (hex) => rgb(hex).reverse();
    this.extColors = tree.meta.extensions.map((e) => bgr(e[2]));
    this.foldColor = bgr(tree.meta.foldColor);
  }

  colorOf(i) {
    const T = this.tree;
    if (T.kind[i] < 0) return this.foldColor;
    return this.extColors[T.kind[i]] ?? [0, 0, 0];
  }

  // Lays out and draws `dir` at w x h. Returns the view: the entries laid
  // out (`nodes`, in the layout's order), for every entry of the tree its
  // index among them or -1 (`local`), their rectangles (x0, y0, x1, y1 each)
  // and the picture as RGBA, ready for ImageData. Throws, and changes
  // nothing, when the picture cannot be drawn.
  draw(dir, w, h) {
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
      else weight[k] = T.weight[i];
      parent[k] = k === 0 ? -1 : local[T.parent[i]];
      color[3 * k] = c[0]; color[3 * k + 1] = c[1]; color[3 * k + 2] = c[2];
    }
    const { meta } = T;
    let rects, pixels;
    try {
      ({ rects, pixels } = this.renderer.picture(nodes, w, h, {
        frames: !!meta.frames, ridgeHeight: meta.ridgeHeight, ridgeFalloff: meta.ridgeFalloff,
        inheritedSlopeLimit: meta.inheritedSlopeLimit,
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
    return { dir, nodes: list.slice(0, n), local, rects, w, h, pixels };
  }
}
