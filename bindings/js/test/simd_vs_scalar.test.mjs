// SPDX-License-Identifier: MIT
// The SIMD128 module against the scalar module, built of the same sources:
// random and hostile scenes, and the shapes that steer the vector tile
// pass (tiny tiles that pack many to a chunk, tiles taller than a chunk,
// rows on either side of the direct-row width, rows some hundreds of
// pixels wide, tiles covering each other), through every entry point.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { load } from '../tamrix_renderer.mjs';
import { SceneRng } from '../example/treemap.mjs';
import { nestedScene, outline, prefill, tile } from './scenes.mjs';

const simd = await load(process.env.TAMRIX_WASM);
const scalar = await load(process.env.TAMRIX_WASM_SCALAR);

const HOSTILE = [
  0, -0, 0.5, -0.5, 1, -1, 2.5, NaN, Infinity, -Infinity, 5e-324, -5e-324,
  2.2250738585072014e-308, 1e-300, 1e300, -1e300, 1.7976931348623157e308, 1e154, -1.5e154,
  2147483648, -2147483648, 2147483647.5, -2147483648.5, 1e-8, 0.1, -0.1, 255, 1 / 255,
  0.9999999999999999,
];

const pick = (rng, list) => list[Number(rng.next() % BigInt(list.length))];
const int = (rng, n) => Number(rng.next() % BigInt(n));
// A cushion coefficient of the size real scenes use, sometimes a hostile one.
const coefficient = (rng, hostile) => hostile && int(rng, 4) === 0 ? pick(rng, HOSTILE) : (rng.unit() - 0.5) * 0.2;
const colour = (rng) => [rng.byte(), rng.byte(), rng.byte()];

// Tiles of width w(rng) and height h(rng) at random whole or fractional
// places, overlapping as they fall.
function tiles(rng, count, width, height, w, h, hostile = false) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const tw = w(rng), th = h(rng);
    let x0 = rng.unit() * (width + tw) - tw, y0 = rng.unit() * (height + th) - th;
    if (int(rng, 2)) [x0, y0] = [Math.floor(x0), Math.floor(y0)];
    const t = tile(x0, y0, x0 + tw, y0 + th, ...colour(rng), coefficient(rng, hostile),
                   coefficient(rng, hostile) * 50, coefficient(rng, hostile), coefficient(rng, hostile) * 50);
    if (hostile && int(rng, 8) === 0) t[pick(rng, ['x0', 'y0', 'x1', 'y1'])] = pick(rng, HOSTILE);
    out.push(t);
  }
  return out;
}

const between = (lo, hi) => (rng) => lo + int(rng, hi - lo + 1);
const CASES = [
  { name: 'many tiny tiles', width: 160, height: 120, make: (rng, w, h) => tiles(rng, 4000, w, h, between(1, 5), between(1, 5)) },
  { name: 'single pixels and columns', width: 90, height: 70, make: (rng, w, h) => tiles(rng, 600, w, h, between(1, 2), between(1, 80)) },
  { name: 'tiles taller than a chunk', width: 60, height: 400, make: (rng, w, h) => tiles(rng, 40, w, h, between(1, 20), between(100, 400)) },
  { name: 'rows about the direct-row width', width: 200, height: 90, make: (rng, w, h) => tiles(rng, 120, w, h, between(60, 68), between(1, 9)) },
  { name: 'rows about a chunk wide', width: 420, height: 60, make: (rng, w, h) => tiles(rng, 60, w, h, between(186, 198), between(1, 4)) },
  { name: 'long rows', width: 1100, height: 20, make: (rng, w, h) => tiles(rng, 12, w, h, between(250, 1100), between(1, 20)) },
  {
    name: 'wide and narrow tiles covering each other', width: 300, height: 200,
    make: (rng, w, h) => tiles(rng, 300, w, h, (r) => int(r, 3) ? between(1, 8)(r) : between(40, 300)(r), between(1, 60)),
  },
  { name: 'hostile coefficients and edges', width: 120, height: 80, make: (rng, w, h) => tiles(rng, 500, w, h, between(1, 70), between(1, 12), true) },
];

function compare(name, got, want) {
  assert.equal(got.length, want.length, name);
  for (let i = 0; i < want.length; i++) {
    if (got[i] !== want[i]) {
      const p = i >> 2;
      assert.fail(`${name}: pixel ${p} (byte ${i & 3}) is ${got[i]} with SIMD128, ${want[i]} scalar`);
    }
  }
}

// Every entry point on both modules: the scene, an overlay over a pattern,
// and both again for a random region.
function checkScene(name, rng, s) {
  const options = { ambient: s.ambient, showOutlines: true };
  compare(`${name}, scene`, simd.renderScene(s.tiles, s.outlines, s.width, s.height, options),
          scalar.renderScene(s.tiles, s.outlines, s.width, s.height, options));
  const pattern = prefill(new Uint8ClampedArray(s.width * s.height * 4));
  compare(`${name}, overlay`,
          simd.renderOverlay(pattern.slice(), s.tiles, s.outlines, s.width, s.height, options),
          scalar.renderOverlay(pattern.slice(), s.tiles, s.outlines, s.width, s.height, options));
  const x = int(rng, s.width), y = int(rng, s.height);
  const region = [x, y, 1 + int(rng, s.width - x), 1 + int(rng, s.height - y)];
  compare(`${name}, scene region ${region}`,
          simd.renderSceneRegion(pattern.slice(), s.tiles, s.outlines, s.width, s.height, region, options),
          scalar.renderSceneRegion(pattern.slice(), s.tiles, s.outlines, s.width, s.height, region, options));
  compare(`${name}, overlay region ${region}`,
          simd.renderOverlayRegion(pattern.slice(), s.tiles, s.outlines, s.width, s.height, region, options),
          scalar.renderOverlayRegion(pattern.slice(), s.tiles, s.outlines, s.width, s.height, region, options));
}

test('random tile shapes give the scalar module\'s bytes', () => {
  CASES.forEach((c, i) => {
    const hostile = c.name.startsWith('hostile');
    for (let seed = 0; seed < (hostile ? 6 : 3); seed++) {
      const rng = new SceneRng(1000 * i + seed);
      // Non-finite ambients are what make a channel value NaN; the ends of
      // [0, 1] are where the kernel quantizes without clamps.
      const ambient = hostile ? [NaN, Infinity, -0.5, 0, 1, -0][seed] : 0.1 + 0.3 * rng.unit();
      const outlines = [outline(0, 0, c.width, c.height, 0), outline(2.5, 1, c.width / 2, c.height - 1, 3)];
      checkScene(`${c.name} (seed ${seed})`, rng,
                 { width: c.width, height: c.height, ambient, tiles: c.make(rng, c.width, c.height), outlines });
    }
  });
});

test('nested treemaps give the scalar module\'s bytes', () => {
  for (const [seed, width, height, depth] of [[3, 320, 200, 7], [4, 97, 61, 9], [5, 1, 300, 4], [6, 700, 3, 6]]) {
    checkScene(`nested scene ${seed}`, new SceneRng(seed), nestedScene(seed, width, height, depth));
  }
});
