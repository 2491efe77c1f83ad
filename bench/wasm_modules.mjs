// SPDX-License-Identifier: MIT
// The SIMD128 module against the scalar module in Node.js: the tile pass
// alone (overlay calls, no outlines, so no background fill either) on the
// dome, a nested treemap and 100,000 tiles of 3 x 3, each module with its
// records and pixels placed in its memory once. The two modules alternate
// call by call in one process; the medians are printed, and the ratio.
//   node bench/wasm_modules.mjs [SIMD.wasm SCALAR.wasm [runs]]
// (default: the wasm preset's build/wasm/tamrix_renderer{,_scalar}.wasm)
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';

import { SceneRng, nestedTreemap } from '../bindings/js/example/treemap.mjs';
import { packTiles } from '../bindings/js/tamrix_renderer.mjs';

const build = new URL('../build/wasm/', import.meta.url);
const [simdPath = new URL('tamrix_renderer.wasm', build),
       scalarPath = new URL('tamrix_renderer_scalar.wasm', build), runsArg = '21'] = process.argv.slice(2);
const runs = Number(runsArg);
const label = (p) => basename(p instanceof URL ? fileURLToPath(p) : p, '.wasm');

function ridge(x0, y0, x1, y1, h) {
  return {
    quadX: -4 * h / (x1 - x0), linX: 4 * h * (x0 + x1) / (x1 - x0),
    quadY: -4 * h / (y1 - y0), linY: 4 * h * (y0 + y1) / (y1 - y0),
  };
}

function scenes() {
  const rng = new SceneRng(3);
  const small = [];
  for (let i = 0; i < 100000; i++) {
    const x = Number(rng.next() % 997n), y = Number(rng.next() % 997n);
    small.push({ x0: x, y0: y, x1: x + 3, y1: y + 3, ...ridge(x, y, x + 3, y + 3, 0.5),
                 color: [rng.byte(), rng.byte(), rng.byte()] });
  }
  const treemap = nestedTreemap(1, 1920, 1080, 14);
  return [
    { name: 'dome 3840 x 2160', width: 3840, height: 2160,
      tiles: [{ x0: 0, y0: 0, x1: 3840, y1: 2160, ...ridge(0, 0, 3840, 2160, 0.5), color: [200, 120, 60] }] },
    { name: `treemap 1920 x 1080, ${treemap.tiles.length} tiles`, width: 1920, height: 1080, tiles: treemap.tiles },
    { name: '100,000 tiles 3 x 3 on 1000 x 1000', width: 1000, height: 1000, tiles: small },
  ];
}

// One module, with the scene's records and pixels in its memory.
function prepare(path, scene) {
  const { exports: lib } = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(path)), {});
  lib._initialize();
  const records = packTiles(scene.tiles);
  const size = scene.width * scene.height * 4;
  const at = lib.malloc(records.length + size);
  new Uint8Array(lib.memory.buffer).set(records, at);
  const args = [at, scene.tiles.length, 0, 0, scene.width, scene.height, 0.2, 0, at + records.length, BigInt(size)];
  return () => {
    const start = performance.now();
    if (!lib.tamrix_render_overlay(...args)) throw new Error('refused');
    return performance.now() - start;
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

console.log(`${runs} alternating runs each, medians (Node.js ${process.version})`);
console.log(`${'scene'.padEnd(40)} ${label(simdPath).padStart(22)} ${label(scalarPath).padStart(22)}  ratio`);
for (const scene of scenes()) {
  const simd = prepare(simdPath, scene), scalar = prepare(scalarPath, scene);
  simd();
  scalar();  // compiled and warm
  const t = { simd: [], scalar: [] };
  for (let i = 0; i < runs; i++) {
    // Which goes first alternates too.
    if (i & 1) { t.scalar.push(scalar()); t.simd.push(simd()); }
    else { t.simd.push(simd()); t.scalar.push(scalar()); }
  }
  const a = median(t.simd), b = median(t.scalar);
  console.log(`${scene.name.padEnd(40)} ${`${a.toFixed(2)} ms`.padStart(22)} ${`${b.toFixed(2)} ms`.padStart(22)}  ${(b / a).toFixed(2)} x`);
}
