// SPDX-License-Identifier: MIT
// JavaScript binding of tamrix_renderer and tamrix_layout, the libraries
// compiled to one WebAssembly module (tamrix_renderer.wasm). The renderer
// draws lit cushion tiles and dark outline frames into a 32-bit pixel
// buffer; the layout lays a tree out as a nested treemap in those records.
//
//   import { load } from 'tamrix-renderer';
//   const tr = await load();              // the .wasm next to this file
//   const pixels = tr.renderScene(tiles, outlines, 640, 400, { ambient: 0.2 });
//   const tree = tr.treemap(nodes, 640, 400);   // or lay a tree out and draw it
//   ctx.putImageData(new ImageData(pixels, 640, 400), 0, 0);
//
// Every argument is checked before anything is written: a wrong type throws
// a TypeError, a value out of range a RangeError, and the caller's buffer is
// then exactly as it was. The module gets a buffer of exactly
// width * height * 4 bytes for each call, so nothing can make it write
// outside the canvas.

export const TILE_BYTES = 72;
export const OUTLINE_BYTES = 40;
export const NODE_BYTES = 16;
// The bytes of a background pixel and of a frame pixel.
export const BACKGROUND_PIXEL = Object.freeze([0x2e, 0x1a, 0x1a, 0xff]);
export const OUTLINE_PIXEL = Object.freeze([0x0f, 0x0f, 0x1a, 0xff]);

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;
// A wasm32 memory holds 4 GiB; keep 16 MiB for the module's own data, stack
// and allocator.
const MAX_CALL_BYTES = 2 ** 32 - 2 ** 24;
const FUNCTIONS = [
  'tamrix_render_scene', 'tamrix_render_overlay', 'tamrix_render_scene_region',
  'tamrix_render_overlay_region', 'tamrix_renderer_version', 'tamrix_layout',
  'tamrix_layout_options_init', 'tamrix_layout_label_boxes', 'tamrix_layout_status_string',
  'malloc', 'free',
];
const OPTIONS = new Set(['ambient', 'showOutlines']);
const LAYOUT_OPTIONS = new Set(['rect', 'frames', 'ridgeHeight', 'ridgeFalloff', 'order', 'minLeafSize',
  'headerHeight', 'inheritedSlopeLimit']);
const ORDERS = new Map([['largest-first', 0], ['as-given', 1]]);
// The layout's records as tamrix_layout.h lays them out: the offset of each
// field (by its C name) and each record's size. The statuses that name a
// node: a bad parent or weight, a sum past the largest double, a tile whose
// cushion would not be finite.
const record = (bytes, fields) => Object.freeze({ bytes, fields: Object.freeze(fields) });
export const LAYOUT_RECORDS = Object.freeze({
  tamrix_layout_node: record(16, { weight: 0, parent: 8, color: 12, is_group: 15 }),
  tamrix_layout_rect: record(16, { x0: 0, y0: 4, x1: 8, y1: 12 }),
  tamrix_layout_options: record(80, {
    size: 0, frames: 4, x0: 8, y0: 16, x1: 24, y1: 32, ridge_height: 40, ridge_falloff: 48,
    order: 56, min_leaf_size: 60, header_height: 64, inherited_slope_limit: 72,
  }),
  tamrix_layout_result: record(12, { tile_count: 0, outline_count: 4, error_node: 8 }),
});
const NODE = LAYOUT_RECORDS.tamrix_layout_node.fields;
const OPTION = LAYOUT_RECORDS.tamrix_layout_options.fields;
const RESULT = LAYOUT_RECORDS.tamrix_layout_result.fields;
const LAYOUT_OPTIONS_BYTES = LAYOUT_RECORDS.tamrix_layout_options.bytes;
const LAYOUT_RESULT_BYTES = LAYOUT_RECORDS.tamrix_layout_result.bytes;
const NODE_ERRORS = new Set([-6, -7, -9, -10]);
const LAYOUT_ERROR_MEMORY = -8;
const EMPTY = new Uint8Array(0);

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

/**
 * Loads and instantiates the module; resolves to a Renderer.
 *
 * `source` defaults to tamrix_renderer.wasm beside this file (read from disk
 * in Node.js, fetched in a browser). It may also be a URL or a string (a
 * file path in Node.js, a URL in a browser), a fetch Response or a promise of
 * one, the module's bytes (ArrayBuffer or typed array), or a compiled
 * WebAssembly.Module.
 */
export async function load(source = new URL('./tamrix_renderer.wasm', import.meta.url)) {
  return new Renderer(await instantiate(await source));
}

async function instantiate(source) {
  if (source instanceof WebAssembly.Instance) return source;
  if (source instanceof WebAssembly.Module) return WebAssembly.instantiate(source, {});
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return (await WebAssembly.instantiate(source, {})).instance;
  }
  if (typeof Response === 'function' && source instanceof Response) {
    if (!source.ok) throw new Error(`cannot load ${source.url}: HTTP ${source.status}`);
    // Streaming compilation needs the server to say application/wasm.
    if (source.headers.get('content-type')?.startsWith('application/wasm')) {
      return (await WebAssembly.instantiateStreaming(source, {})).instance;
    }
    return (await WebAssembly.instantiate(await source.arrayBuffer(), {})).instance;
  }
  if (typeof source === 'string' || source instanceof URL) {
    if (isNode) {
      const url = source instanceof URL ? source : null;
      if (!url || url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return instantiate(await readFile(url ?? source));
      }
    }
    return instantiate(await fetch(source));
  }
  throw new TypeError(`cannot load a WebAssembly module from ${describe(source)}`);
}

/** The library, instantiated once; its methods may be called any number of times. */
export class Renderer {
  #lib;

  constructor(instance) {
    const lib = instance.exports;
    for (const name of FUNCTIONS) {
      if (typeof lib[name] !== 'function') {
        throw new TypeError(`not a tamrix_renderer module: it lacks ${name}`);
      }
    }
    if (!(lib.memory instanceof WebAssembly.Memory)) {
      throw new TypeError('not a tamrix_renderer module: it exports no memory');
    }
    // WASI's convention for library modules; the library itself needs nothing
    // from it.
    if (typeof lib._initialize === 'function') lib._initialize();
    this.#lib = lib;
    const bytes = new Uint8Array(lib.memory.buffer, lib.tamrix_renderer_version());
    /** The library's version, such as "2.0.35". */
    this.version = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  /**
   * Renders a whole scene into a new buffer of width * height * 4 bytes: the
   * background, the outline frames (unless showOutlines is false), then the
   * tiles over them; later records cover earlier ones.
   */
  renderScene(tiles, outlines, width, height, options) {
    const call = this.#prepare(null, tiles, outlines, width, height, null, options);
    const pixels = new Uint8ClampedArray(call.size);
    return this.#run('tamrix_render_scene', call, pixels, false);
  }

  /**
   * Draws the outlines and tiles over an existing buffer, in place; pixels
   * the records do not cover keep their bytes, and bytes past
   * width * height * 4 are left alone. Returns `pixels`.
   */
  renderOverlay(pixels, tiles, outlines, width, height, options) {
    const call = this.#prepare(pixels, tiles, outlines, width, height, null, options);
    return this.#run('tamrix_render_overlay', call, pixels, true);
  }

  /**
   * Redraws one rectangle of whole pixels, { x, y, width, height } or
   * [x, y, width, height], inside the canvas: each pixel in it gets exactly
   * the bytes renderScene gives it, and no byte outside it changes. Returns
   * `pixels`.
   */
  renderSceneRegion(pixels, tiles, outlines, width, height, region, options) {
    const call = this.#prepare(pixels, tiles, outlines, width, height, region, options);
    return this.#run('tamrix_render_scene_region', call, pixels, false);
  }

  /** Like renderOverlay, but writes only inside `region`. Returns `pixels`. */
  renderOverlayRegion(pixels, tiles, outlines, width, height, region, options) {
    const call = this.#prepare(pixels, tiles, outlines, width, height, region, options);
    return this.#run('tamrix_render_overlay_region', call, pixels, true);
  }

  /**
   * Lays a tree out as a nested, squarified cushion treemap (the library's
   * tamrix_layout) over the rectangle (0, 0, width, height) or options.rect.
   * `nodes` lists every node after its parent, node 0 the root: objects
   * { weight, parent, color, group } or arrays in that order, their
   * 16-byte records, or one object of those four as columns (typed arrays:
   * Float64Array, Int32Array, Uint8Array of three bytes a node, Uint8Array).
   * Returns { tiles, outlines } as records ready for renderScene, and the
   * node of each (tileNodes, outlineNodes), every node's rectangle (rects:
   * x0, y0, x1, y1 per node, zeros where it is not drawn) and the box its
   * label may take (labelBoxes, the same way: with options.headerHeight, a
   * group's band for its name and a leaf's tile where a line fits; zeros
   * elsewhere). A node the library refuses throws a RangeError naming it.
   */
  layout(nodes, width, height, options) {
    return this.#layOut(nodes, width, height, options, null);
  }

  // layout(), and with `render` (checked render options) the picture drawn
  // from the records where they lie, in the module's memory: a large tree's
  // records are not copied out and back in.
  #layOut(nodes, width, height, options, render) {
    checkInt('width', width, 0, INT32_MAX);
    checkInt('height', height, 0, INT32_MAX);
    const opt = checkLayoutOptions(options, width, height);
    const tree = packNodes(nodes);
    tree.bytes = this.#own(tree.bytes);
    const lib = this.#lib;
    const n = tree.bytes.length / NODE_BYTES;
    const parts = [tree.bytes.length, LAYOUT_OPTIONS_BYTES, LAYOUT_RESULT_BYTES,
                   tree.leaves * TILE_BYTES, tree.leaves * 4, tree.groups * OUTLINE_BYTES,
                   tree.groups * 4, n * 16, n * 16, render ? width * height * 4 : 0];
    // Each part on an 8-byte boundary.
    const at = [];
    let total = 0;
    for (const bytes of parts) {
      at.push(total);
      total += Math.ceil(bytes / 8) * 8;
    }
    if (total > MAX_CALL_BYTES) {
      throw new RangeError(`a tree of ${n} nodes and its records${render ? ` and a ${width}x${height} canvas` : ''} ` +
                           'do not fit a WebAssembly memory');
    }
    const base = lib.malloc(total);
    if (base === 0) throw new RangeError('out of WebAssembly memory');
    try {
      const [nodesAt, optAt, resultAt, tilesAt, tileNodesAt, outlinesAt, outlineNodesAt, rectsAt,
        boxesAt, pixelsAt] = at.map((a) => base + a);
      new Uint8Array(lib.memory.buffer).set(tree.bytes, nodesAt);
      lib.tamrix_layout_options_init(optAt, 0, 0);
      const view = new DataView(lib.memory.buffer);
      const field = OPTION;
      view.setInt32(optAt + field.frames, opt.frames ? 1 : 0, true);
      opt.rect.forEach((v, k) => view.setFloat64(optAt + field.x0 + 8 * k, v, true));
      if (opt.ridgeHeight !== undefined) view.setFloat64(optAt + field.ridge_height, opt.ridgeHeight, true);
      if (opt.ridgeFalloff !== undefined) view.setFloat64(optAt + field.ridge_falloff, opt.ridgeFalloff, true);
      view.setInt32(optAt + field.order, opt.order, true);
      view.setInt32(optAt + field.min_leaf_size, opt.minLeafSize, true);
      view.setInt32(optAt + field.header_height, opt.headerHeight, true);
      view.setFloat64(optAt + field.inherited_slope_limit, opt.inheritedSlopeLimit, true);
      const status = lib.tamrix_layout(nodesAt, n, optAt, tilesAt, tileNodesAt, tree.leaves,
                                       outlinesAt, outlineNodesAt, tree.groups, rectsAt, resultAt);
      const result = new DataView(lib.memory.buffer, resultAt, LAYOUT_RESULT_BYTES);
      const [tileCount, outlineCount, node] =
        [RESULT.tile_count, RESULT.outline_count, RESULT.error_node].map((at) => result.getInt32(at, true));
      if (status !== 0) {
        const text = this.#statusText(status);
        if (NODE_ERRORS.has(status)) throw new RangeError(`nodes[${node}]: ${text}`);
        if (status === LAYOUT_ERROR_MEMORY) throw new RangeError(`out of WebAssembly memory: ${text}`);
        throw new RangeError(text);
      }
      const boxes = lib.tamrix_layout_label_boxes(nodesAt, n, optAt, rectsAt, boxesAt);
      if (boxes !== 0) throw new RangeError(this.#statusText(boxes));
      const copy = (from, bytes) => new Uint8Array(lib.memory.buffer, from, bytes).slice();
      if (render) {
        const size = width * height * 4;
        if (!lib.tamrix_render_scene(tilesAt, tileCount, outlinesAt, outlineCount, width, height,
                                     render.ambient, render.showOutlines ? 1 : 0, pixelsAt, BigInt(size))) {
          throw new Error('tamrix_render_scene refused a call the binding had checked');
        }
        return {
          pixels: new Uint8ClampedArray(copy(pixelsAt, size).buffer),
          rects: new Int32Array(copy(rectsAt, n * 16).buffer),
          labelBoxes: new Int32Array(copy(boxesAt, n * 16).buffer),
        };
      }
      return {
        tiles: copy(tilesAt, tileCount * TILE_BYTES),
        outlines: copy(outlinesAt, outlineCount * OUTLINE_BYTES),
        tileNodes: new Int32Array(copy(tileNodesAt, tileCount * 4).buffer),
        outlineNodes: new Int32Array(copy(outlineNodesAt, outlineCount * 4).buffer),
        rects: new Int32Array(copy(rectsAt, n * 16).buffer),
        labelBoxes: new Int32Array(copy(boxesAt, n * 16).buffer),
      };
    } finally {
      lib.free(base);
    }
  }

  /**
   * A tree's picture in one call: layout() over the whole canvas, then
   * renderScene(). `options` takes those of both (ambient and showOutlines,
   * and the layout's).
   */
  treemap(nodes, width, height, options) {
    return this.picture(nodes, width, height, options).pixels;
  }

  /**
   * What treemap() draws, with where each node went: { pixels, rects,
   * labelBoxes }, the last two as layout() gives them. The records stay in
   * the module between the layout and the drawing, which makes this faster
   * than the two calls for a large tree.
   */
  picture(nodes, width, height, options) {
    if (options !== undefined && (typeof options !== 'object' || options === null)) {
      throw new TypeError(`options must be an object, got ${describe(options)}`);
    }
    const render = {};
    const layout = {};
    for (const [key, value] of Object.entries(options ?? {})) {
      if (OPTIONS.has(key)) render[key] = value;
      else if (LAYOUT_OPTIONS.has(key)) layout[key] = value;
      else throw new TypeError(`unknown option "${key}"`);
    }
    // The width first, as layout() takes them (the render methods check the
    // height first, as the library does).
    checkInt('width', width, 1, INT32_MAX);
    checkInt('height', height, 1, INT32_MAX);
    const checked = checkOptions(render);
    checkCanvasBytes(width, height);
    return this.#layOut(nodes, width, height, layout, checked);
  }

  #statusText(status) {
    const lib = this.#lib;
    const bytes = new Uint8Array(lib.memory.buffer, lib.tamrix_layout_status_string(status));
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  // Bytes that lie in the module's own memory, copied out of it: malloc may
  // grow the memory, and a grown memory's old views read as empty.
  #own(bytes) {
    return bytes.buffer === this.#lib.memory.buffer ? bytes.slice() : bytes;
  }

  // Every check, in the library's own order (height, width, buffer, then the
  // region), before anything is allocated or written.
  #prepare(pixels, tiles, outlines, width, height, region, options) {
    checkInt('height', height, 1, INT32_MAX);
    checkInt('width', width, 1, INT32_MAX);
    const size = checkCanvasBytes(width, height);
    if (pixels !== null) {
      checkPixels(pixels, size, width, height);
      // The call may grow the memory, which takes every view of it away.
      if (pixels.buffer === this.#lib.memory.buffer) {
        throw new TypeError("pixels must not lie in the module's own memory, which a call may grow");
      }
    }
    const rect = region === null ? null : checkRegion(region, width, height);
    const { ambient, showOutlines } = checkOptions(options);
    const tileBytes = this.#own(records(tiles, 'tiles', TILE_BYTES, packTile));
    const outlineBytes = this.#own(records(outlines, 'outlines', OUTLINE_BYTES, packOutline));
    if (size + tileBytes.length + outlineBytes.length > MAX_CALL_BYTES) {
      throw new RangeError('the records and the canvas together do not fit a WebAssembly memory');
    }
    return { tileBytes, outlineBytes, width, height, size, rect, ambient, showOutlines };
  }

  #run(name, call, pixels, copyIn) {
    const lib = this.#lib;
    const { tileBytes, outlineBytes, width, height, size, rect } = call;
    // Records first, then the pixels: every part stays 8-byte aligned.
    const tilesAt = lib.malloc(tileBytes.length + outlineBytes.length + size);
    if (tilesAt === 0) throw new RangeError('out of WebAssembly memory');
    try {
      const outlinesAt = tilesAt + tileBytes.length;
      const pixelsAt = outlinesAt + outlineBytes.length;
      // malloc may have grown the memory, which replaces its buffer.
      let memory = new Uint8Array(lib.memory.buffer);
      memory.set(tileBytes, tilesAt);
      memory.set(outlineBytes, outlinesAt);
      // The library only ever writes pixels, so the region functions need
      // just the region's own bytes (overlays draw over them) and give back
      // just those.
      const rows = rect ?? { x: 0, y: 0, width, height };
      if (copyIn) copyRows(pixels, 0, memory, pixelsAt, rows, width);
      const args = [
        tilesAt, tileBytes.length / TILE_BYTES, outlinesAt, outlineBytes.length / OUTLINE_BYTES,
        width, height, call.ambient, call.showOutlines ? 1 : 0, pixelsAt, BigInt(size),
      ];
      if (rect) args.push(rect.x, rect.y, rect.width, rect.height);
      if (!lib[name](...args)) throw new Error(`${name} refused a call the binding had checked`);
      memory = new Uint8Array(lib.memory.buffer);
      copyRows(memory, pixelsAt, pixels, 0, rows, width);
      return pixels;
    } finally {
      lib.free(tilesAt);
    }
  }
}

// Copies the rows of `rect` between two canvases laid out alike.
function copyRows(from, fromAt, to, toAt, rect, width) {
  if (rect.width === 0 || rect.height === 0) return;
  const rowBytes = rect.width * 4;
  if (rect.width === width) {
    const start = rect.y * width * 4;
    const bytes = rect.height * rowBytes;
    to.set(from.subarray(fromAt + start, fromAt + start + bytes), toAt + start);
    return;
  }
  for (let y = rect.y; y < rect.y + rect.height; y++) {
    const start = (y * width + rect.x) * 4;
    to.set(from.subarray(fromAt + start, fromAt + start + rowBytes), toAt + start);
  }
}

/**
 * Packs tiles into the library's 72-byte records. A tile is an object
 * { x0, y0, x1, y1, quadX, linX, quadY, linY, color } (coefficients default
 * to 0, color to [128, 128, 128]) or an array in that order. Throws as the
 * render methods do.
 */
export function packTiles(tiles) {
  return packAll(tiles, 'tiles', TILE_BYTES, packTile);
}

/**
 * Packs outlines into the library's 40-byte records. An outline is an object
 * { x0, y0, x1, y1, level } (level defaults to 0) or an array in that order.
 */
export function packOutlines(outlines) {
  return packAll(outlines, 'outlines', OUTLINE_BYTES, packOutline);
}

/** Tiles as objects ({ x0, y0, x1, y1, quadX, linX, quadY, linY, color }) from their records. */
export function unpackTiles(bytes) {
  const view = recordView(bytes, 'tiles', TILE_BYTES);
  const out = [];
  for (let at = 0; at < view.byteLength; at += TILE_BYTES) {
    const t = {};
    TILE_FIELDS.slice(0, 8).forEach((f, k) => { t[f] = view.getFloat64(at + 8 * k, true); });
    t.color = [view.getUint8(at + 64), view.getUint8(at + 65), view.getUint8(at + 66)];
    out.push(t);
  }
  return out;
}

/** Outlines as objects ({ x0, y0, x1, y1, level }) from their records. */
export function unpackOutlines(bytes) {
  const view = recordView(bytes, 'outlines', OUTLINE_BYTES);
  const out = [];
  for (let at = 0; at < view.byteLength; at += OUTLINE_BYTES) {
    const o = {};
    OUTLINE_FIELDS.slice(0, 4).forEach((f, k) => { o[f] = view.getFloat64(at + 8 * k, true); });
    o.level = view.getInt32(at + 32, true);
    out.push(o);
  }
  return out;
}

function recordView(input, what, recordBytes) {
  const bytes = records(input, what, recordBytes, null);
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

const NODE_FIELDS = ['weight', 'parent', 'color', 'group'];
const NODE_FIELD_SET = new Set(NODE_FIELDS);

// Nodes as 16-byte records, and how many are leaves and groups (the most
// tiles and outlines the layout can give).
function packNodes(nodes) {
  // Not records(): null and undefined are refused, not taken for no nodes.
  let bytes;
  if (nodes instanceof ArrayBuffer || ArrayBuffer.isView(nodes)) bytes = records(nodes, 'nodes', NODE_BYTES, null);
  else if (isColumns(nodes)) bytes = packColumns(nodes);
  else bytes = packAll(nodes, 'nodes', NODE_BYTES, packNode);
  const count = bytes.length / NODE_BYTES;
  checkInt('the number of nodes', count, 0, INT32_MAX);
  // A node is a group when its last byte is not 0, as for the library.
  let groups = 0;
  for (let at = NODE.is_group; at < bytes.length; at += NODE_BYTES) if (bytes[at] !== 0) groups++;
  return { bytes, leaves: count - groups, groups };
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// Columns are an object that is not a list: { weight, parent, color, group }.
function isColumns(nodes) {
  return typeof nodes === 'object' && nodes !== null && typeof nodes[Symbol.iterator] !== 'function';
}

// Nodes as columns, typed arrays of one length (color three bytes a node),
// the form a host that keeps its tree in arrays packs fastest: the typed
// arrays hold only values of the right type, so nothing is checked a node
// at a time.
function packColumns(columns) {
  for (const key of Object.keys(columns)) {
    if (!NODE_FIELD_SET.has(key)) {
      throw new TypeError(`nodes has an unknown column "${key}" (known: ${NODE_FIELDS.join(', ')})`);
    }
  }
  const { weight, parent, color, group } = columns;
  if (!(parent instanceof Int32Array)) {
    throw new TypeError(`nodes.parent must be an Int32Array, got ${describe(parent)}`);
  }
  const n = parent.length;
  const column = (value, name, types, per) => {
    if (value === undefined) return null;
    if (!types.some((T) => value instanceof T) || value.length !== n * per) {
      throw new TypeError(`nodes.${name} must be a ${types.map((T) => T.name).join(' or ')} of ` +
                          `${n * per} values, got ${describe(value)} of ${value?.length}`);
    }
    return value;
  };
  const w = column(weight, 'weight', [Float64Array], 1);
  const c = column(color, 'color', [Uint8Array, Uint8ClampedArray], 3);
  const g = column(group, 'group', [Uint8Array], 1);
  if (n * NODE_BYTES > MAX_CALL_BYTES) throw new RangeError(`${n} nodes do not fit a WebAssembly memory`);
  const bytes = new Uint8Array(n * NODE_BYTES);
  const colorAt = NODE.color, groupAt = NODE.is_group;
  const [r, gr, b] = GREY;
  for (let i = 0, at = 0; i < n; i++, at += NODE_BYTES) {
    if (c) {
      bytes[at + colorAt] = c[3 * i]; bytes[at + colorAt + 1] = c[3 * i + 1]; bytes[at + colorAt + 2] = c[3 * i + 2];
    } else {
      bytes[at + colorAt] = r; bytes[at + colorAt + 1] = gr; bytes[at + colorAt + 2] = b;
    }
    if (g && g[i]) bytes[at + groupAt] = 1;
  }
  // The numbers through typed arrays over the records where the host is
  // little-endian, as the module is: three times as fast as a DataView.
  if (LITTLE_ENDIAN) {
    const f64 = new Float64Array(bytes.buffer), i32 = new Int32Array(bytes.buffer);
    const wAt = NODE.weight / 8, pAt = NODE.parent / 4, f64s = NODE_BYTES / 8, i32s = NODE_BYTES / 4;
    for (let i = 0; i < n; i++) {
      if (w) f64[f64s * i + wAt] = w[i];
      i32[i32s * i + pAt] = parent[i];
    }
  } else {
    const view = new DataView(bytes.buffer);
    for (let i = 0, at = 0; i < n; i++, at += NODE_BYTES) {
      if (w) view.setFloat64(at + NODE.weight, w[i], true);
      view.setInt32(at + NODE.parent, parent[i], true);
    }
  }
  return bytes;
}

function packNode(view, at, item, where) {
  const [weight, parent, color, group] = fields(item, NODE_FIELDS, where, NODE_FIELD_SET);
  view.setFloat64(at + NODE.weight, number(weight, `${where}.weight`, 0), true);
  view.setInt32(at + NODE.parent, checkInt(`${where}.parent`, parent, INT32_MIN, INT32_MAX), true);
  const c = color === undefined ? GREY : color;
  if (typeof c !== 'object' || c === null || c.length !== 3) {
    throw new TypeError(`${where}.color must be three bytes, got ${describe(c)}`);
  }
  for (let k = 0; k < 3; k++) view.setUint8(at + NODE.color + k, checkInt(`${where}.color[${k}]`, c[k], 0, 255));
  if (group !== undefined && typeof group !== 'boolean') {
    throw new TypeError(`${where}.group must be a boolean, got ${describe(group)}`);
  }
  view.setUint8(at + NODE.is_group, group ? 1 : 0);
}

function checkLayoutOptions(options, width, height) {
  if (options === undefined) options = {};
  if (typeof options !== 'object' || options === null) {
    throw new TypeError(`options must be an object, got ${describe(options)}`);
  }
  for (const key of Object.keys(options)) {
    if (!LAYOUT_OPTIONS.has(key)) throw new TypeError(`unknown option "${key}"`);
  }
  const {
    frames = true, ridgeHeight, ridgeFalloff, order = 'largest-first', minLeafSize = 1, headerHeight = 0,
    inheritedSlopeLimit = 0,
  } = options;
  if (typeof frames !== 'boolean') {
    throw new TypeError(`options.frames must be a boolean, got ${describe(frames)}`);
  }
  if (ridgeHeight !== undefined) number(ridgeHeight, 'options.ridgeHeight');
  if (ridgeFalloff !== undefined) number(ridgeFalloff, 'options.ridgeFalloff');
  if (!ORDERS.has(order)) {
    throw new TypeError(`options.order must be "largest-first" or "as-given", got ${describe(order)}`);
  }
  checkInt('options.minLeafSize', minLeafSize, INT32_MIN, INT32_MAX);
  checkInt('options.headerHeight', headerHeight, 0, INT32_MAX);
  number(inheritedSlopeLimit, 'options.inheritedSlopeLimit');
  let rect = [0, 0, width, height];
  if (options.rect !== undefined) {
    const names = ['x0', 'y0', 'x1', 'y1'];
    rect = fields(options.rect, names, 'options.rect', new Set(names)).map((v, k) =>
      number(v, `options.rect.${names[k]}`));
  }
  return {
    rect, frames, ridgeHeight, ridgeFalloff, order: ORDERS.get(order), minLeafSize, headerHeight,
    inheritedSlopeLimit,
  };
}

// Records as bytes: null or undefined for none, bytes already in the
// library's layout (ArrayBuffer or any typed array or DataView), or a list
// of objects or arrays to pack.
function records(input, what, recordBytes, pack) {
  if (input === null || input === undefined) return EMPTY;
  if (input instanceof ArrayBuffer || ArrayBuffer.isView(input)) {
    const bytes = input instanceof ArrayBuffer
      ? new Uint8Array(input)
      : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    if (bytes.length % recordBytes !== 0) {
      throw new RangeError(`${what} as bytes must be whole ${recordBytes}-byte records, ` +
                           `got ${bytes.length} bytes`);
    }
    return bytes;
  }
  return packAll(input, what, recordBytes, pack);
}

function packAll(input, what, recordBytes, pack) {
  if (typeof input !== 'object' || input === null || typeof input[Symbol.iterator] !== 'function') {
    throw new TypeError(`${what} must be an array of records or their bytes, got ${describe(input)}`);
  }
  const list = Array.isArray(input) ? input : Array.from(input);
  if (list.length * recordBytes > MAX_CALL_BYTES) {
    throw new RangeError(`${list.length} ${what} do not fit a WebAssembly memory`);
  }
  const bytes = new Uint8Array(list.length * recordBytes);
  const view = new DataView(bytes.buffer);
  // An index loop, not forEach, which would skip the holes of a sparse array
  // and leave them as empty records: a hole is refused as undefined is.
  for (let i = 0; i < list.length; i++) pack(view, i * recordBytes, list[i], `${what}[${i}]`);
  return bytes;
}

const TILE_FIELDS = ['x0', 'y0', 'x1', 'y1', 'quadX', 'linX', 'quadY', 'linY', 'color'];
const OUTLINE_FIELDS = ['x0', 'y0', 'x1', 'y1', 'level'];
const TILE_FIELD_SET = new Set(TILE_FIELDS);
const OUTLINE_FIELD_SET = new Set(OUTLINE_FIELDS);
const GREY = [128, 128, 128];

// The values of `names` in an array or an object. With `known`, an object's
// own fields must all be among them, so that a misspelt one (colour, quadx)
// is not silently left at its default.
function fields(item, names, where, known) {
  if (Array.isArray(item)) {
    if (item.length !== names.length) {
      throw new TypeError(`${where} must have ${names.length} entries (${names.join(', ')}), ` +
                          `got ${item.length}`);
    }
    return item;
  }
  if (typeof item !== 'object' || item === null) {
    throw new TypeError(`${where} must be an object or an array, got ${describe(item)}`);
  }
  if (known) {
    for (const key of Object.keys(item)) {
      if (!known.has(key)) {
        throw new TypeError(`${where} has an unknown field "${key}" (known: ${names.join(', ')})`);
      }
    }
  }
  return names.map((n) => item[n]);
}

function number(value, where, fallback) {
  if (value === undefined && fallback !== undefined) return fallback;
  if (typeof value !== 'number') {
    throw new TypeError(`${where} must be a number, got ${describe(value)}`);
  }
  return value;  // NaN and the infinities are valid: the library defines them
}

function packTile(view, at, item, where) {
  const v = fields(item, TILE_FIELDS, where, TILE_FIELD_SET);
  for (let k = 0; k < 8; k++) {
    view.setFloat64(at + 8 * k, number(v[k], `${where}.${TILE_FIELDS[k]}`, k < 4 ? undefined : 0),
                    true);
  }
  const color = v[8] === undefined ? GREY : v[8];
  if (typeof color !== 'object' || color === null || color.length !== 3) {
    throw new TypeError(`${where}.color must be three bytes, got ${describe(color)}`);
  }
  for (let k = 0; k < 3; k++) {
    view.setUint8(at + 64 + k, checkInt(`${where}.color[${k}]`, color[k], 0, 255));
  }
}

function packOutline(view, at, item, where) {
  const v = fields(item, OUTLINE_FIELDS, where, OUTLINE_FIELD_SET);
  for (let k = 0; k < 4; k++) {
    view.setFloat64(at + 8 * k, number(v[k], `${where}.${OUTLINE_FIELDS[k]}`), true);
  }
  const level = v[4] === undefined ? 0 : v[4];
  view.setInt32(at + 32, checkInt(`${where}.level`, level, INT32_MIN, INT32_MAX), true);
}

// The bytes of a canvas, which must fit a WebAssembly memory.
function checkCanvasBytes(width, height) {
  const size = width * height * 4;
  if (size > MAX_CALL_BYTES) {
    throw new RangeError(`a ${width}x${height} canvas needs ${size} bytes, more than ` +
                         'a WebAssembly memory holds');
  }
  return size;
}

function checkInt(name, value, lo, hi) {
  if (typeof value !== 'number') {
    throw new TypeError(`${name} must be a number, got ${describe(value)}`);
  }
  if (!Number.isInteger(value) || value < lo || value > hi) {
    throw new RangeError(`${name} must be a whole number from ${lo} to ${hi}, got ${value}`);
  }
  return value;
}

function checkPixels(pixels, size, width, height) {
  const tag = Object.prototype.toString.call(pixels);
  if (tag !== '[object Uint8ClampedArray]' && tag !== '[object Uint8Array]') {
    throw new TypeError(`pixels must be a Uint8ClampedArray or a Uint8Array, got ${describe(pixels)}`);
  }
  if (pixels.length < size) {
    throw new RangeError(`a ${width}x${height} canvas needs ${size} bytes, ` +
                         `the buffer has ${pixels.length}`);
  }
}

function checkRegion(region, width, height) {
  const names = ['x', 'y', 'width', 'height'];
  const v = fields(region, names, 'region');
  for (let k = 0; k < 4; k++) checkInt(`region.${names[k]}`, v[k], INT32_MIN, INT32_MAX);
  const [x, y, w, h] = v;
  if (w < 0 || h < 0) throw new RangeError(`region size ${w}x${h} must not be negative`);
  if (x < 0 || y < 0 || x + w > width || y + h > height) {
    throw new RangeError(`region ${w}x${h} at (${x}, ${y}) is not inside the ` +
                         `${width}x${height} canvas`);
  }
  return { x, y, width: w, height: h };
}

function checkOptions(options) {
  if (options === undefined) return { ambient: 0.2, showOutlines: true };
  if (typeof options !== 'object' || options === null) {
    throw new TypeError(`options must be an object, got ${describe(options)}`);
  }
  for (const key of Object.keys(options)) {
    if (!OPTIONS.has(key)) throw new TypeError(`unknown option "${key}"`);
  }
  const { ambient = 0.2, showOutlines = true } = options;
  if (typeof ambient !== 'number') {
    throw new TypeError(`options.ambient must be a number, got ${describe(ambient)}`);
  }
  if (typeof showOutlines !== 'boolean') {
    throw new TypeError(`options.showOutlines must be a boolean, got ${describe(showOutlines)}`);
  }
  return { ambient, showOutlines };
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'string') return JSON.stringify(value.length > 40 ? value.slice(0, 40) + '…' : value);
  if (typeof value === 'object') return value.constructor?.name ?? 'an object';
  return typeof value === 'bigint' ? `${value}n` : String(value);
}
