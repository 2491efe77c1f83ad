// SPDX-License-Identifier: MIT
// The module itself: what it imports and exports, the ways the binding loads
// it, and that the library inside writes only the canvas it is given.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { load, packOutlines, packTiles } from '../tamrix_renderer.mjs';
import { nestedScene, prefill } from './scenes.mjs';
import { wasmPath } from './wasm_path.mjs';

const bytes = readFileSync(wasmPath());
const module = new WebAssembly.Module(bytes);

test('imports nothing, exports both libraries, its memory and the allocator', () => {
  // No WASI call, no clock, no file system: a browser can instantiate it as
  // it is.
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  const exports = WebAssembly.Module.exports(module).map((e) => `${e.name}:${e.kind}`).sort();
  assert.deepEqual(exports, [
    '_initialize:function', 'free:function', 'malloc:function', 'memory:memory',
    'tamrix_layout:function', 'tamrix_layout_label_boxes:function', 'tamrix_layout_options_init:function',
    'tamrix_layout_status_string:function', 'tamrix_render_overlay:function', 'tamrix_render_overlay_region:function',
    'tamrix_render_scene:function', 'tamrix_render_scene_region:function',
    'tamrix_renderer_version:function',
  ]);
});

test('built with SIMD128 exactly when configured so', { skip: !process.env.TAMRIX_WASM_SIMD }, () => {
  // The linker records the features the code was compiled for.
  const [section] = WebAssembly.Module.customSections(module, 'target_features');
  const data = new Uint8Array(section);
  const features = [];
  for (let i = 1; i < data.length; i += 2 + data[i + 1]) {  // one-byte counts suffice here
    features.push(String.fromCharCode(data[i]) + new TextDecoder().decode(data.subarray(i + 2, i + 2 + data[i + 1])));
  }
  assert.equal(features.includes('+simd128'), process.env.TAMRIX_WASM_SIMD === 'ON', features.join(' '));
});

test('loads from a path, a file URL, bytes and a compiled module', async () => {
  const expected = process.env.TAMRIX_VERSION ??
    JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8')).version;
  const sources = {
    path: wasmPath(),
    'file URL': pathToFileURL(wasmPath()),
    Buffer: bytes,
    ArrayBuffer: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
    'WebAssembly.Module': module,
    'a promise of bytes': Promise.resolve(bytes),
  };
  for (const [name, source] of Object.entries(sources)) {
    assert.equal((await load(source)).version, expected, name);
  }
  await assert.rejects(load(42), TypeError);
  const emptyModule = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
  await assert.rejects(load(emptyModule), /not a tamrix_renderer module: it lacks tamrix_render_scene/);
});

test('the library writes only the width x height x 4 bytes it draws on', () => {
  // Straight through the exports, with a length that claims more room than
  // the canvas: the bytes around the canvas must survive every entry point.
  const lib = new WebAssembly.Instance(module, {}).exports;
  lib._initialize();
  const s = nestedScene(5, 37, 23);
  const tileBytes = packTiles(s.tiles);
  const outlineBytes = packOutlines(s.outlines);
  const guard = 64;
  const size = s.width * s.height * 4;
  const records = lib.malloc(tileBytes.length + outlineBytes.length);
  const block = lib.malloc(guard + size + guard);
  const memory = () => new Uint8Array(lib.memory.buffer);
  memory().set(tileBytes, records);
  memory().set(outlineBytes, records + tileBytes.length);
  const args = [records, s.tiles.length, records + tileBytes.length, s.outlines.length, s.width, s.height, s.ambient, 1,
                block + guard, BigInt(size + guard)];
  const calls = [
    ['scene', () => lib.tamrix_render_scene(...args)],
    ['overlay', () => lib.tamrix_render_overlay(...args)],
    ['scene region', () => lib.tamrix_render_scene_region(...args, 0, 0, s.width, s.height)],
    ['overlay region', () => lib.tamrix_render_overlay_region(...args, 3, 2, 30, 20)],
  ];
  for (const [name, call] of calls) {
    prefill(memory().subarray(block, block + guard + size + guard));
    const before = memory().slice(block, block + guard + size + guard);
    assert.equal(call(), 1, name);
    const after = memory().subarray(block, block + guard + size + guard);
    assert.deepEqual(after.subarray(0, guard), before.subarray(0, guard), `${name}: bytes before the canvas`);
    assert.deepEqual(after.subarray(guard + size), before.subarray(guard + size), `${name}: bytes after it`);
    assert.notDeepEqual(after.subarray(guard, guard + size), before.subarray(guard, guard + size), name);
  }
  // One byte short: refused, and not a byte written.
  const short = [...args.slice(0, 9), BigInt(size - 1)];
  const before = memory().slice(block, block + guard + size + guard);
  assert.equal(lib.tamrix_render_scene(...short), 0);
  assert.deepEqual(memory().subarray(block, block + guard + size + guard), before);
  lib.free(block);
  lib.free(records);
});
