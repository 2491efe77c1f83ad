// SPDX-License-Identifier: MIT
// The scenes behind the library's committed digests, record for record, so
// that the WebAssembly module can be held to the same bytes as every native
// build. Kept in the order of the native table; digest.test.mjs checks the
// digests against it.
import { nestedTreemap } from '../example/treemap.mjs';

export function tile(x0, y0, x1, y1, r, g, b, quadX = 0, linX = 0, quadY = 0, linY = 0) {
  return { x0, y0, x1, y1, quadX, linX, quadY, linY, color: [r, g, b] };
}

export function outline(x0, y0, x1, y1, level) {
  return { x0, y0, x1, y1, level };
}

// C's hexadecimal float literals ("-0x1.c2e5a996370d6p-1"), exactly.
export function hexFloat(text) {
  const m = /^(-?)0x1\.([0-9a-f]{1,13})p(-?\d+)$/.exec(text);
  if (!m) throw new Error(`not a normal hexadecimal float: ${text}`);
  const mantissa = Number(BigInt(`0x1${m[2].padEnd(13, '0')}`));  // 53 bits, exact
  const value = mantissa * 2 ** (Number(m[3]) - 52);
  return m[1] ? -value : value;
}

const flat = (width, height, ambient, tiles, outlines = []) => ({
  width, height, ambient, tiles, outlines,
});

// The worked colours, one flat tile (normal straight up) per pixel.
const flatColours = (ambient) => flat(4, 1, ambient, [
  tile(0, 0, 1, 1, 200, 100, 50), tile(1, 0, 2, 1, 0, 0, 0),
  tile(2, 0, 3, 1, 255, 255, 255), tile(3, 0, 4, 1, 128, 128, 128),
]);

// Flat tiles whose channel values lie within an ulp of a rounding boundary
// of the quantizer, eight pixels each.
function roundingEdges() {
  const edges = [
    [1, '-0x1.c2e5a996370d6p-1'], [8, '-0x1.75f3ffc90f8b2p-1'], [8, '-0x1.c72f8aed23269p-2'],
    [15, '-0x1.fe62a2e9574d4p-2'], [22, '-0x1.2a94b276243a7p-3'], [22, '-0x1.58cf6efef0578p-4'],
    [22, '-0x1.e7939c3e951dfp-5'], [22, '-0x1.a5ec43daaa26ep-7'], [22, '0x1.5b16ff5b86f07p-4'],
    [22, '0x1.62f6712843c75p-1'], [22, '0x1.af7bbb8d90903p-1'], [29, '-0x1.951b0a303cacdp-1'],
    [29, '-0x1.e0aec2be03d4ep-2'], [29, '-0x1.7e407473184fp-2'], [29, '-0x1.56d0c8a404772p-3'],
    [29, '-0x1.236838f8972bep-3'],
  ];
  const tiles = edges.map(([grey, linX], i) =>
    tile(8 * i, 0, 8 * i + 8, 1, grey, grey, grey, 0, hexFloat(linX), 0, 0.1));
  return flat(8 * edges.length, 1, 0.2, tiles);
}

// The generated treemap followed by records no sane host would send.
export function nestedScene(seed, width, height, depth = 5) {
  const { tiles, outlines, ambient } = nestedTreemap(seed, width, height, depth);
  tiles.push(
    tile(NaN, height * 0.5, width * 0.25, NaN, 200, 100, 50, 0, Infinity, 0, 0),
    tile(-1e300, 2, 1e300, 4, 0, 255, 0, 1e200, 0, -1e-320, 0));
  outlines.push(outline(-Infinity, NaN, width * 0.5, Infinity, -7));
  return { width, height, ambient, tiles, outlines };
}

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

export const DIGEST_CASES = [
  { name: 'flat tiles, ambient 0', make: () => flatColours(0), digest: 0x26d6d3ac5d3bdf52n },
  { name: 'flat tiles, ambient 0.2', make: () => flatColours(0.2), digest: 0xa2e98f0196d224b3n },
  { name: 'flat tiles, ambient 1', make: () => flatColours(1), digest: 0x8c1c132bec8a3897n },
  { name: 'values on rounding boundaries', make: roundingEdges, digest: 0xb6060be14a01d805n },
  {
    name: 'row of five on a slope',
    make: () => flat(5, 1, 0.1, [tile(0, 0, 5, 1, 128, 128, 128, -0.1, 0.5, 0, 0)]),
    digest: 0x751e527390c85a77n,
  },
  {
    name: 'infinite slope',
    make: () => flat(3, 2, 0.5, [tile(0, 0, 3, 2, 200, 100, 50, 0, Infinity, 0, 0)]),
    digest: 0x7ca640eded4e6a49n,
  },
  {
    name: 'NaN ambient',
    make: () => flat(4, 3, NaN, [tile(0, 0, 4, 3, 9, 99, 199, -0.2, 0.7, 0.1, 0)]),
    digest: 0xb115f01f2d562105n,
  },
  {
    name: 'infinite ambients over outlines',
    make: () => flat(9, 4, Infinity, [
      tile(0, 0, 4, 4, 9, 99, 199, -0.2, 0.7, 0.1, 0),
      tile(5, 0, 9, 4, 9, 99, 199, -0.2, 0.7, 0.1, 0),
    ], [outline(0, 0, 9, 4, 0)]),
    overlay: true,
    digest: 0xa36583a9fb450cc5n,
  },
  {
    name: 'odd ambients, subnormal and signed-zero coefficients',
    make: () => flat(11, 4, -0.75, [
      tile(0, 0, 11, 2, 1, 2, 3, 5e-324, -5e-324, 2.2250738585072014e-308, -1e-310),
      tile(0, 2, 11, 4, 255, 254, 253, -0, -0, -0, -0),
    ]),
    digest: 0x4a79d784738255a5n,
  },
  {
    name: 'bright ambient saturates',
    make: () => flat(7, 3, 1.5, [tile(0, 0, 7, 3, 180, 20, 90, -0.3, 1.1, -0.2, 0.4)]),
    digest: 0x8fd141f6e42a1f42n,
  },
  {
    name: 'steep gradient across many columns',
    make: () => flat(263, 3, 0.2, [
      tile(1, 0, 262, 3, 240, 120, 60, -0.0037, 0.97, 0.25, -0.5),
      tile(3.5, 1, 200.25, 2, 10, 200, 30, 1e-3, -0.3, 0, 0),
    ]),
    digest: 0x5a453d281b88cdd6n,
  },
  {
    name: 'fractional spans and the outline size table',
    make: () => flat(30, 10, 0.3, [
      tile(1.2, 7, 5.7, 8, 50, 60, 70), tile(1.5, 8, 2.5, 9, 50, 60, 70),
    ], [
      outline(0, 0, 1, 5, 0), outline(2, 0, 4, 2, 0), outline(5, 0, 8, 3, 0),
      outline(9, 0, 13, 4, 0), outline(14, 0, 18, 4, 2), outline(19, 0, 24, 3, 1),
      outline(24, 0, 30, 6, -1), outline(1.5, 5.5, 4.5, 8.5, 0), outline(20, 5, 40, 40, 2),
    ]),
    digest: 0x232bd8289abe4ef3n,
  },
  {
    name: 'hostile edges and coefficients',
    make: () => flat(17, 13, 0.25, [
      tile(NaN, NaN, NaN, NaN, 70, 80, 90, -0.05, 0.4, -0.05, 0.3),
      tile(-Infinity, 2, Infinity, 3, 200, 10, 10, 1e308, -1e308, 1e308, 1e308),
      tile(Infinity, 0, 5, 5, 1, 1, 1), tile(2, 2, -Infinity, 4, 1, 1, 1),
      tile(-2147483649, 5, 2147483648, 7, 30, 60, 90, 1e200, 0, -1e200, 0),
      tile(3, 8, 14, 12, 90, 60, 30, NaN, 0, 0, -Infinity),
      tile(4, 9, 8, 11, 255, 0, 255, 0, 1e154, 0, 1e154),
    ], [
      outline(-Infinity, -Infinity, Infinity, Infinity, INT32_MIN),
      outline(2147483647, 0, -2147483649, 3, INT32_MAX),
      outline(-5, -5, 3, 3, 1), outline(2, NaN, NaN, 12, 5),
    ]),
    digest: 0x1124e2d0aea783bfn,
  },
  { name: 'nested scene', make: () => nestedScene(1, 160, 100, 6), digest: 0xb4ee2203a6ca8b0cn },
  {
    name: 'nested scene as an overlay',
    make: () => nestedScene(2, 61, 37),
    overlay: true,
    digest: 0x39c3de42e1a6f89fn,
  },
];

// The committed digests assume pixels written over this pattern.
export function prefill(bytes) {
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 151 + 17) & 0xff;
  return bytes;
}

// FNV-1a, 64 bits.
export function fnv1a(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h;
}
