// SPDX-License-Identifier: MIT
// The layout through the binding: the records of the native builds (the
// digests committed in tests/layout/test_layout_digest.cpp, read from
// there), what it refuses, and layout() and treemap() agreeing with the
// render methods.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { randomTree } from '../example/treemap.mjs';
import { LAYOUT_RECORDS, NODE_BYTES, load, packTiles, unpackTiles } from '../tamrix_renderer.mjs';
import { wasmPath } from './wasm_path.mjs';

const tr = await load(wasmPath());
const hex = (d) => `0x${d.toString(16).padStart(16, '0')}`;

// FNV-1a, 64 bits, over several byte arrays in turn, in two 32-bit halves
// (a BigInt a byte is too slow for a few megabytes).
function fnv1a(parts) {
  let lo = 0x84222325;
  let hi = 0xcbf29ce4;
  for (const part of parts) {
    const bytes = new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
    for (let i = 0; i < bytes.length; i++) {
      lo = (lo ^ bytes[i]) >>> 0;
      // h * (2^40 + 0x1b3): every partial product below 2^53, so exact.
      const t = lo * 0x1b3;
      const low = t % 0x100000000;
      hi = (hi * 0x1b3 + (t - low) / 0x100000000 + ((lo << 8) >>> 0)) % 0x100000000;
      lo = low;
    }
  }
  return (BigInt(hi) << 32n) | BigInt(lo);
}

// The native table, case by case.
function nativeCases() {
  const text = readFileSync(new URL('../../../tests/layout/test_layout_digest.cpp', import.meta.url),
                            'utf8');
  const num = '(-?[0-9.]+)';
  const pattern = new RegExp(`\\{"([^"]+)",\\s*(\\d+),\\s*(\\d+),\\s*(BYTES|EXTREME|ZERO),\\s*${
    Array(4).fill(num).join(',\\s*')},\\s*(\\d),\\s*(\\d),\\s*${num},\\s*${num},\\s*(\\d+),\\s*(\\d+),\\s*${num},\\s*` +
    '(0x[0-9a-f]{16})u\\}', 'g');
  return [...text.matchAll(pattern)].map((m) => ({
    name: m[1], seed: BigInt(m[2]), nodes: Number(m[3]), weights: m[4],
    rect: m.slice(5, 9).map(Number), frames: m[9] === '1',
    order: m[10] === '1' ? 'as-given' : 'largest-first', ridgeHeight: Number(m[11]),
    ridgeFalloff: Number(m[12]), minLeafSize: Number(m[13]), headerHeight: Number(m[14]),
    inheritedSlopeLimit: Number(m[15]), digest: BigInt(m[16]),
  }));
}

const CASES = nativeCases();

test('the native table is read whole', () => assert.equal(CASES.length, 10));

for (const c of CASES) {
  test(`digest: ${c.name}`, () => {
    const nodes = randomTree(c.seed, c.nodes,
                             { zeroPercent: c.weights === 'ZERO' ? 100 : 3, extreme: c.weights === 'EXTREME' });
    const { name, seed, weights, digest, nodes: count, ...options } = c;
    const l = tr.layout(nodes, 0, 0, options);
    // With bands, the label boxes are digested too; without, they are all zero.
    const boxes = c.headerHeight > 0 ? [l.labelBoxes] : [];
    assert.equal(hex(fnv1a([l.tiles, l.tileNodes, l.outlines, l.outlineNodes, l.rects, ...boxes])),
                 hex(digest));
    if (c.headerHeight === 0) assert.ok(l.labelBoxes.every((v) => v === 0));
  });
}

const small = () => [
  { parent: -1, group: true }, { parent: 0, group: true }, { weight: 3, parent: 1, color: [200, 0, 0] },
  { weight: 1, parent: 1 }, { weight: 4, parent: 0, color: [0, 0, 200] },
];

test('refusals name the argument or the node', () => {
  const cases = [
    [() => tr.layout(42, 10, 10), TypeError, /^nodes must be an array of records/],
    [() => tr.layout([{ parent: -1, wieght: 1 }], 10, 10), TypeError, /nodes\[0\] has an unknown field "wieght"/],
    [() => tr.layout([{ parent: 'root' }], 10, 10), TypeError, /nodes\[0\]\.parent must be a number/],
    [() => tr.layout([{ parent: -0.5 }], 10, 10), RangeError, /nodes\[0\]\.parent must be a whole number/],
    [() => tr.layout([{ parent: -1, weight: '3' }], 10, 10), TypeError, /nodes\[0\]\.weight must be a number/],
    [() => tr.layout([{ parent: -1, color: [1, 2] }], 10, 10), TypeError, /nodes\[0\]\.color must be three bytes/],
    [() => tr.layout([{ parent: -1, color: [1, 2, 256] }], 10, 10), RangeError, /nodes\[0\]\.color\[2\]/],
    [() => tr.layout([{ parent: -1, group: 1 }], 10, 10), TypeError, /nodes\[0\]\.group must be a boolean/],
    [() => tr.layout([{ parent: -1, group: true }, , { parent: 0 }], 10, 10), TypeError, /nodes\[1\]/],
    [() => tr.layout({ parent: [-1] }, 10, 10), TypeError, /^nodes\.parent must be an Int32Array/],
    [() => tr.layout({ parent: new Int32Array(2), weight: new Float64Array(1) }, 10, 10), TypeError,
      /^nodes\.weight must be a Float64Array of 2 values/],
    [() => tr.layout({ parent: new Int32Array(2), color: new Uint8Array(2) }, 10, 10), TypeError,
      /^nodes\.color must be a Uint8Array or Uint8ClampedArray of 6 values/],
    [() => tr.layout({ parent: new Int32Array(1), group: [1] }, 10, 10), TypeError, /^nodes\.group must be a Uint8Array/],
    [() => tr.layout({ parent: new Int32Array(1), colour: new Uint8Array(3) }, 10, 10), TypeError,
      /^nodes has an unknown column "colour"/],
    [() => tr.layout(new Uint8Array(NODE_BYTES + 1), 10, 10), RangeError, /whole 16-byte records/],
    [() => tr.layout(small(), -1, 10), RangeError, /^width must be a whole number/],
    [() => tr.layout(small(), 10, 10, { frame: false }), TypeError, /unknown option "frame"/],
    [() => tr.layout(small(), 10, 10, { order: 'random' }), TypeError, /options\.order/],
    [() => tr.layout(small(), 10, 10, { frames: 0 }), TypeError, /options\.frames must be a boolean/],
    [() => tr.layout(small(), 10, 10, { rect: [0, 0, NaN, 10] }), RangeError, /rectangle/],
    [() => tr.layout(small(), 10, 10, { ridgeHeight: Infinity }), RangeError, /ridge height/],
    [() => tr.layout(small(), 10, 10, { headerHeight: -1 }), RangeError, /^options\.headerHeight/],
    [() => tr.layout(small(), 10, 10, { headerHeight: 1.5 }), RangeError, /^options\.headerHeight/],
    [() => tr.treemap(small(), 0, 10), RangeError, /^width/],
    [() => tr.treemap(small(), 0, 0), RangeError, /^width/],
    [() => tr.treemap(small(), 10, 0), RangeError, /^height/],
    [() => tr.layout(small(), 64, 48, { ridgeHeight: 1e307 }), RangeError, /^nodes\[2\]: a tile's cushion would be infinite/],
    [() => tr.layout(small(), 10, 10, { inheritedSlopeLimit: -1 }), RangeError, /slope limit/],
    [() => tr.layout(small(), 10, 10, { inheritedSlopeLimit: '0.3' }), TypeError, /options\.inheritedSlopeLimit/],
    [() => tr.treemap(small(), 10, 10, { ambient: '0.2' }), TypeError, /options\.ambient/],
    [() => tr.treemap(small(), 10, 10, { colour: 1 }), TypeError, /unknown option "colour"/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));

  // What only the library can tell, with the node at fault.
  const nodeCases = [
    [(t) => { t[3].weight = NaN; }, /^nodes\[3\]: a node's weight is NaN/],
    [(t) => { t[2].weight = -1; }, /^nodes\[2\]: a node's weight/],
    [(t) => { t[4].parent = 4; }, /^nodes\[4\]: a node's parent is not an earlier group/],
    [(t) => { t[3].parent = 2; }, /^nodes\[3\]: a node's parent/],  // a leaf
    [(t) => { t[2].weight = 1.7e308; t[3].weight = 1.7e308; }, /^nodes\[1\]: a group's weights add up/],
  ];
  for (const [change, message] of nodeCases) {
    const t = small();
    change(t);
    assert.throws(() => tr.layout(t, 10, 10), (e) => e instanceof RangeError && message.test(e.message),
                  String(change));
  }
});

test('nodes as objects, tuples or records lay out alike', () => {
  const objects = randomTree(9n, 500);
  const tuples = objects.map((n) => [n.weight, n.parent, n.color ?? [128, 128, 128], n.group === true]);
  const records = new Uint8Array(objects.length * NODE_BYTES);
  const view = new DataView(records.buffer);
  objects.forEach((n, i) => {
    view.setFloat64(16 * i, n.weight, true);
    view.setInt32(16 * i + 8, n.parent, true);
    (n.color ?? [128, 128, 128]).forEach((c, k) => view.setUint8(16 * i + 12 + k, c));
    view.setUint8(16 * i + 15, n.group ? 1 : 0);
  });
  const columns = {
    weight: Float64Array.from(objects, (n) => n.weight),
    parent: Int32Array.from(objects, (n) => n.parent),
    color: Uint8Array.from(objects.flatMap((n) => n.color ?? [128, 128, 128])),
    group: Uint8Array.from(objects, (n) => (n.group ? 1 : 0)),
  };
  const a = tr.layout(objects, 300, 200);
  for (const other of [tr.layout(tuples, 300, 200), tr.layout(records, 300, 200), tr.layout(columns, 300, 200)]) {
    assert.deepEqual(other.tiles, a.tiles);
    assert.deepEqual(other.rects, a.rects);
  }
  assert.ok(a.tiles.length / 72 > 50);
  // A column left out takes a node's default, as a field left out does.
  const grey = tr.layout(objects.map(({ color, ...n }) => n), 300, 200);
  const { color, ...uncoloured } = columns;
  assert.deepEqual(tr.layout(uncoloured, 300, 200).tiles, grey.tiles);
  assert.notDeepEqual(grey.tiles, a.tiles);
});

test('treemap() and picture() are layout() drawn, and the records unpack', () => {
  const nodes = randomTree(3n, 2000);
  const options = { ambient: 0.3, ridgeHeight: 0.2, frames: false };
  const l = tr.layout(nodes, 320, 240, { ridgeHeight: 0.2, frames: false });
  const drawn = tr.renderScene(l.tiles, l.outlines, 320, 240, { ambient: 0.3 });
  assert.deepEqual(tr.treemap(nodes, 320, 240, options), drawn);
  assert.deepEqual(tr.picture(nodes, 320, 240, options), { pixels: drawn, rects: l.rects, labelBoxes: l.labelBoxes });
  // With frames and bands for names, which the drawing must not lose.
  const framed = { ambient: 0.1, headerHeight: 12 };
  const f = tr.layout(nodes, 97, 61, { headerHeight: 12 });
  assert.deepEqual(tr.picture(nodes, 97, 61, framed), {
    pixels: tr.renderScene(f.tiles, f.outlines, 97, 61, { ambient: 0.1 }), rects: f.rects, labelBoxes: f.labelBoxes,
  });
  assert.ok(f.outlines.length > 0);
  assert.equal(l.outlines.length, 0);
  const tiles = unpackTiles(l.tiles);
  assert.deepEqual(packTiles(tiles), l.tiles);
  // Each tile where its node's rectangle is.
  tiles.forEach((t, i) => {
    const r = l.rects.subarray(4 * l.tileNodes[i], 4 * l.tileNodes[i] + 4);
    assert.deepEqual([...r], [t.x0, t.y0, t.x1, t.y1]);
  });
});

test('bands for names and their label boxes', () => {
  // The root's inside, 60 x 44, holds a 4-pixel band; no tile is drawn in it.
  const plain = tr.layout(small(), 64, 48);
  const l = tr.layout(small(), 64, 48, { headerHeight: 4 });
  assert.ok(plain.labelBoxes.every((v) => v === 0));
  assert.deepEqual([...l.labelBoxes.subarray(0, 4)], [2, 2, 62, 6]);
  for (let n = 0; n < l.rects.length / 4; n++) {
    const [x0, y0, x1, y1] = l.labelBoxes.subarray(4 * n, 4 * n + 4);
    const [rx0, ry0, rx1, ry1] = l.rects.subarray(4 * n, 4 * n + 4);
    if (x1 > x0) assert.ok(rx0 <= x0 && ry0 <= y0 && x1 <= rx1 && y1 <= ry1, `node ${n}`);
  }
  for (const t of unpackTiles(l.tiles)) assert.ok(t.y0 >= 6);
});

test('the record offsets are the header\'s', () => {
  // tamrix_layout.h asserts every field's offset and every record's size.
  const header = readFileSync(new URL('../../../include/tamrix_layout.h', import.meta.url), 'utf8');
  const sizes = Object.fromEntries([...header.matchAll(/sizeof\((tamrix_layout_\w+)\) == (\d+)/g)]
    .map((m) => [m[1], Number(m[2])]));
  const fields = {};
  for (const m of header.matchAll(/offsetof\((tamrix_layout_\w+), (\w+)\) == (\d+)/g)) {
    (fields[m[1]] ??= {})[m[2]] = Number(m[3]);
  }
  assert.deepEqual(Object.keys(sizes).sort(), Object.keys(LAYOUT_RECORDS).sort());
  for (const [name, record] of Object.entries(LAYOUT_RECORDS)) {
    assert.equal(record.bytes, sizes[name], name);
    assert.deepEqual({ ...record.fields }, fields[name], name);
  }
});
