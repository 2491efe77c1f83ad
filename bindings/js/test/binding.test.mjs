// SPDX-License-Identifier: MIT
// The binding's behaviour: the worked values, what it refuses (and that a
// refused call writes nothing), regions, and the forms records may take.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BACKGROUND_PIXEL, NODE_BYTES, OUTLINE_PIXEL, load, packOutlines, packTiles } from '../tamrix_renderer.mjs';
import { nestedScene, outline, prefill, tile } from './scenes.mjs';
import { wasmPath } from './wasm_path.mjs';

const tr = await load(wasmPath());

const pixel = (bytes, width, x, y) => [...bytes.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)];

test('worked values of a flat one-pixel tile', () => {
  const cases = [
    [[200, 100, 50], 0.2, [231, 131, 81, 255]],
    [[0, 0, 0], 0.0, [31, 31, 31, 255]],
    [[255, 255, 255], 0.2, [255, 255, 255, 255]],
    [[128, 128, 128], 0.0, [154, 154, 154, 255]],
    [[128, 128, 128], 1.0, [178, 178, 178, 255]],
  ];
  for (const [color, ambient, expected] of cases) {
    const got = tr.renderScene([{ x0: 0, y0: 0, x1: 1, y1: 1, color }], null, 1, 1, { ambient });
    assert.ok(got instanceof Uint8ClampedArray);
    assert.deepEqual([...got], expected, `colour ${color}, ambient ${ambient}`);
  }
});

test('shading across a row, an infinite slope and non-finite ambients', () => {
  const row = tr.renderScene([tile(0, 0, 5, 1, 128, 128, 128, -0.1, 0.5)], [], 5, 1,
                             { ambient: 0.1 });
  assert.deepEqual([0, 1, 2, 3, 4].map((x) => row[4 * x]), [163, 194, 181, 130, 95]);

  const steep = tr.renderScene([tile(0, 0, 1, 1, 200, 100, 50, 0, Infinity)], [], 1, 1,
                               { ambient: 0.5 });
  assert.deepEqual([...steep], [100, 50, 25, 255]);
  for (const ambient of [NaN, Infinity, -Infinity]) {
    const dark = tr.renderScene([tile(0, 0, 1, 1, 200, 100, 50)], [], 1, 1, { ambient });
    assert.deepEqual([...dark], [0, 0, 0, 255], `ambient ${ambient}`);
  }
});

test('background, overlay and the outline switch', () => {
  const empty = tr.renderScene(null, undefined, 3, 2);
  for (let i = 0; i < 24; i += 4) assert.deepEqual([...empty.subarray(i, i + 4)], BACKGROUND_PIXEL);

  // A bigger buffer than the canvas: the bytes past it stay as they were.
  const buffer = prefill(new Uint8Array(40));
  const before = buffer.slice();
  assert.equal(tr.renderOverlay(buffer, [], [], 3, 2), buffer);
  assert.deepEqual(buffer, before);
  tr.renderSceneRegion(buffer, [], [], 3, 2, [0, 0, 3, 2]);
  assert.deepEqual(buffer.subarray(24), before.subarray(24));

  const frame = [outline(0, 0, 6, 6, 0)];
  const hidden = tr.renderScene([], frame, 6, 6, { showOutlines: false });
  assert.deepEqual(hidden, tr.renderScene([], [], 6, 6));
  const shown = tr.renderScene([], frame, 6, 6);
  assert.deepEqual(pixel(shown, 6, 1, 4), OUTLINE_PIXEL);
  assert.deepEqual(pixel(shown, 6, 2, 3), BACKGROUND_PIXEL);  // inside the two-pixel frame
});

test('refused calls throw and write nothing', () => {
  const good = [tile(0, 0, 3, 2, 10, 20, 30)];
  const cases = [
    ['height 0', (px) => tr.renderOverlay(px, good, [], 3, 0), RangeError, /^height must be a whole number from 1/],
    ['both sizes 0: height first', (px) => tr.renderOverlay(px, good, [], 0, 0), RangeError, /^height/],
    ['width -1', (px) => tr.renderOverlay(px, good, [], -1, 2), RangeError, /^width .* got -1$/],
    ['width 2.5', (px) => tr.renderOverlay(px, good, [], 2.5, 2), RangeError, /^width/],
    ['width 2^31', (px) => tr.renderOverlay(px, good, [], 2 ** 31, 1), RangeError, /^width/],
    ['width a string', (px) => tr.renderOverlay(px, good, [], '3', 2), TypeError, /^width must be a number, got "3"$/],
    ['a buffer one byte short', (px) => tr.renderOverlay(px.subarray(0, 23), good, [], 3, 2), RangeError,
      /^a 3x2 canvas needs 24 bytes, the buffer has 23$/],
    ['pixels a plain array', () => tr.renderOverlay([0, 0, 0, 0], good, [], 1, 1), TypeError, /^pixels must be/],
    ['pixels a Float32Array', () => tr.renderOverlay(new Float32Array(24), good, [], 3, 2), TypeError, /Float32Array$/],
    ['a canvas past 4 GiB', () => tr.renderScene([], [], 65536, 16384), RangeError, /more than a WebAssembly memory holds/],
    ['region outside', (px) => tr.renderSceneRegion(px, good, [], 3, 2, [2, 0, 2, 1]), RangeError,
      /^region 2x1 at \(2, 0\) is not inside the 3x2 canvas$/],
    ['region of negative size', (px) => tr.renderOverlayRegion(px, good, [], 3, 2, { x: 1, y: 1, width: -1, height: 0 }),
      RangeError, /must not be negative/],
    ['region without a height', (px) => tr.renderSceneRegion(px, good, [], 3, 2, { x: 0, y: 0, width: 1 }), TypeError,
      /^region.height must be a number, got undefined$/],
    ['region of three numbers', (px) => tr.renderSceneRegion(px, good, [], 3, 2, [0, 0, 1]), TypeError, /4 entries/],
    ['a later tile without x1', (px) => tr.renderOverlay(px, [...good, { x0: 0, y0: 0, y1: 1 }], [], 3, 2), TypeError,
      /^tiles\[1\]\.x1 must be a number, got undefined$/],
    ['a colour byte of 256', (px) => tr.renderOverlay(px, [tile(0, 0, 1, 1, 0, 0, 256)], [], 3, 2), RangeError,
      /^tiles\[0\]\.color\[2\]/],
    ['a colour as a string', (px) => tr.renderOverlay(px, [{ x0: 0, y0: 0, x1: 1, y1: 1, color: 'red' }], [], 3, 2),
      TypeError, /color must be three bytes/],
    ['a tile tuple of 8', (px) => tr.renderOverlay(px, [[0, 0, 1, 1, 0, 0, 0, 0]], [], 3, 2), TypeError, /9 entries/],
    ['tiles as 71 bytes', (px) => tr.renderOverlay(px, new Uint8Array(71), [], 3, 2), RangeError, /72-byte records/],
    ['tiles as a number', (px) => tr.renderOverlay(px, 5, [], 3, 2), TypeError, /^tiles must be an array/],
    ['a level of 1.5', (px) => tr.renderOverlay(px, good, [outline(0, 0, 1, 1, 1.5)], 3, 2), RangeError, /^outlines\[0\]\.level/],
    ['a level of 2^31', (px) => tr.renderOverlay(px, good, [outline(0, 0, 1, 1, 2 ** 31)], 3, 2), RangeError, /level/],
    ['an edge as a BigInt', (px) => tr.renderOverlay(px, good, [outline(0n, 0, 1, 1, 0)], 3, 2), TypeError, /got 0n$/],
    ['ambient a string', (px) => tr.renderOverlay(px, good, [], 3, 2, { ambient: '0.2' }), TypeError, /ambient/],
    ['showOutlines a number', (px) => tr.renderOverlay(px, good, [], 3, 2, { showOutlines: 1 }), TypeError, /boolean/],
    ['a misspelt option', (px) => tr.renderOverlay(px, good, [], 3, 2, { showOutline: false }), TypeError,
      /^unknown option "showOutline"$/],
    // Misspelt record fields would otherwise leave the real ones at their defaults.
    ['a tile with colour', (px) => tr.renderOverlay(px, [{ x0: 0, y0: 0, x1: 1, y1: 1, colour: [1, 2, 3] }], [], 3, 2),
      TypeError, /^tiles\[0\] has an unknown field "colour" \(known: x0, y0, x1, y1, quadX, linX, quadY, linY, color\)$/],
    ['a later tile with quadx', (px) => tr.renderOverlay(px, [...good, { ...good[0], quadx: -0.1 }], [], 3, 2),
      TypeError, /^tiles\[1\] has an unknown field "quadx"/],
    ['an outline with lvl', (px) => tr.renderOverlay(px, good, [{ x0: 0, y0: 0, x1: 1, y1: 1, lvl: 2 }], 3, 2),
      TypeError, /^outlines\[0\] has an unknown field "lvl"/],
    // A hole in a sparse array is refused, as undefined is.
    ['a hole among the tiles', (px) => tr.renderOverlay(px, [good[0], , good[0]], [], 3, 2), TypeError,
      /^tiles\[1\] must be an object or an array, got undefined$/],
    ['an undefined tile', (px) => tr.renderOverlay(px, [good[0], undefined], [], 3, 2), TypeError,
      /^tiles\[1\] must be an object or an array, got undefined$/],
    ['a hole among the outlines', (px) => tr.renderOverlay(px, good, new Array(2), 3, 2), TypeError,
      /^outlines\[0\] must be an object or an array, got undefined$/],
  ];
  for (const [name, call, type, message] of cases) {
    const pixels = prefill(new Uint8ClampedArray(24));
    assert.throws(() => call(pixels), (e) => e instanceof type && message.test(e.message), name);
    assert.deepEqual(pixels, prefill(new Uint8ClampedArray(24)), `${name}: the buffer changed`);
  }
});

test('a region gets the whole-canvas bytes and nothing outside it changes', () => {
  const s = nestedScene(3, 61, 37);
  const options = { ambient: s.ambient };
  const fullScene = tr.renderScene(s.tiles, s.outlines, s.width, s.height, options);
  const fullOverlay = tr.renderOverlay(prefill(new Uint8ClampedArray(61 * 37 * 4)), s.tiles,
                                       s.outlines, s.width, s.height, options);
  const regions = [
    [0, 0, 61, 37], [0, 0, 1, 1], [60, 36, 1, 1], [0, 10, 61, 3], [17, 5, 20, 30], [30, 20, 0, 5],
  ];
  for (const [x, y, w, h] of regions) {
    for (const [fn, full] of [['renderSceneRegion', fullScene], ['renderOverlayRegion', fullOverlay]]) {
      const before = prefill(new Uint8ClampedArray(61 * 37 * 4));
      const got = tr[fn](before.slice(), s.tiles, s.outlines, s.width, s.height, { x, y, width: w, height: h }, options);
      for (let py = 0; py < 37; py++) {
        for (let px = 0; px < 61; px++) {
          const inside = px >= x && px < x + w && py >= y && py < y + h;
          const want = inside ? full : before;
          assert.deepEqual(pixel(got, 61, px, py), pixel(want, 61, px, py),
                           `${fn} ${w}x${h} at (${x}, ${y}), pixel (${px}, ${py})`);
        }
      }
    }
  }
});

test('records as objects, tuples, iterables and bytes give the same picture', () => {
  const s = nestedScene(4, 48, 32);
  const expected = tr.renderScene(s.tiles, s.outlines, s.width, s.height, { ambient: s.ambient });
  const tuples = s.tiles.map((t) => [t.x0, t.y0, t.x1, t.y1, t.quadX, t.linX, t.quadY, t.linY, t.color]);
  const outlineTuples = s.outlines.map((o) => [o.x0, o.y0, o.x1, o.y1, o.level]);
  const tileBytes = packTiles(s.tiles);
  const outlineBytes = packOutlines(s.outlines);
  const forms = {
    tuples: [tuples, outlineTuples],
    iterables: [new Set(s.tiles), s.outlines.values()],
    'Uint8Array records': [tileBytes, outlineBytes],
    'ArrayBuffer records': [tileBytes.slice().buffer, outlineBytes.slice().buffer],
    'Float64Array records': [new Float64Array(tileBytes.slice().buffer), new Float64Array(outlineBytes.slice().buffer)],
  };
  for (const [name, [tiles, outlines]] of Object.entries(forms)) {
    assert.deepEqual(tr.renderScene(tiles, outlines, s.width, s.height, { ambient: s.ambient }), expected, name);
  }
});

// A host that loads its own instance may hand over records that already
// lie in the module's memory; a call that grows that memory replaces its
// buffer, which must not lose the records. Pixels there are refused.
test("records and pixels in the module's own memory", async () => {
  const { readFile } = await import('node:fs/promises');
  const bytes = await readFile(wasmPath());
  const fresh = async () => {
    const { instance } = await WebAssembly.instantiate(bytes, {});
    const memory = instance.exports.memory;
    // A copy of `data` in the module's memory, as a view of it.
    const place = (data, View = Uint8Array) => {
      const at = instance.exports.malloc(data.length);
      const view = new View(memory.buffer, at, data.length);
      view.set(data);
      return view;
    };
    return { own: await load(instance), memory, place };
  };
  const grows = (memory, call) => {
    const before = memory.buffer.byteLength;
    const result = call();
    assert.ok(memory.buffer.byteLength > before, 'the call grew the memory');
    return result;
  };

  const s = nestedScene(4, 48, 32);
  const tileBytes = packTiles(s.tiles), outlineBytes = packOutlines(s.outlines);
  {
    const { own, memory, place } = await fresh();
    const tiles = place(tileBytes), outlines = place(outlineBytes);
    // A canvas larger than the memory so far, so that the call must grow it.
    const width = 1024, height = memory.buffer.byteLength / 4096 + 64;
    const want = tr.renderScene(tileBytes, outlineBytes, width, height, { ambient: s.ambient });
    const got = grows(memory, () => own.renderScene(tiles, outlines, width, height, { ambient: s.ambient }));
    assert.ok(Buffer.from(got.buffer).equals(Buffer.from(want.buffer)), 'the records drawn are those handed over');

    const pixels = place(new Uint8ClampedArray(4 * 48 * 32), Uint8ClampedArray);
    assert.throws(() => own.renderOverlay(pixels, tileBytes, outlineBytes, 48, 32),
                  (e) => e instanceof TypeError && /module's own memory/.test(e.message));
  }
  {
    // A tree of 100,000 nodes needs more room than a new instance has: a
    // root and its files, as 16-byte records (weight, parent, colour, group).
    const count = 100000;
    const records = new Uint8Array(count * NODE_BYTES);
    const view = new DataView(records.buffer);
    view.setInt32(8, -1, true);
    records[15] = 1;
    for (let i = 1; i < count; i++) {
      view.setFloat64(i * NODE_BYTES, i % 97 + 1, true);
      records[i * NODE_BYTES + 12] = i % 256;
    }
    const want = tr.layout(records, 640, 400);
    const { own, memory, place } = await fresh();
    const got = grows(memory, () => own.layout(place(records), 640, 400));
    assert.deepEqual([got.tiles, got.rects], [want.tiles, want.rects]);
  }
});

test('packed records have the library layout', () => {
  const t = packTiles([{ x0: 1.5, y0: -2, x1: 3, y1: 4, linY: 0.25, color: [1, 2, 3] }]);
  assert.equal(t.length, 72);
  const tv = new DataView(t.buffer);
  assert.deepEqual([0, 8, 16, 24, 32, 40, 48, 56].map((at) => tv.getFloat64(at, true)),
                   [1.5, -2, 3, 4, 0, 0, 0, 0.25]);
  assert.deepEqual([...t.subarray(64)], [1, 2, 3, 0, 0, 0, 0, 0]);
  assert.deepEqual([...packTiles([{ x0: 0, y0: 0, x1: 1, y1: 1 }]).subarray(64, 67)], [128, 128, 128]);

  const o = packOutlines([outline(1, 2, 3, 4, -2147483648), { x0: 0, y0: 0, x1: 1, y1: 1 }]);
  assert.equal(o.length, 80);
  const ov = new DataView(o.buffer);
  assert.equal(ov.getFloat64(24, true), 4);
  assert.equal(ov.getInt32(32, true), -2147483648);
  assert.equal(ov.getInt32(72, true), 0);
  assert.deepEqual([...o.subarray(36, 40)], [0, 0, 0, 0]);
});
