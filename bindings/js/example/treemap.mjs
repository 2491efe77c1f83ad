// SPDX-License-Identifier: MIT
// Generated trees. randomTree gives the nodes of a tree shaped like a
// directory tree, for the layout (the example page draws one).
// nestedTreemap gives the records of the scenes behind the renderer's
// committed digests, laid out by hand: each box is split in two at a random
// point across its longer side, down to a given depth, and every box adds a
// ridge to the cushion surface it inherits from its parent. Only + - * / on
// doubles and integer draws, so a seed gives bit-identical results on every
// engine (and the same as the library's own tests make).

// splitmix64: the same stream from the same seed everywhere.
export class SceneRng {
  #state;

  constructor(seed) {
    this.#state = BigInt.asUintN(64, BigInt(seed));
  }

  next() {
    this.#state = BigInt.asUintN(64, this.#state + 0x9e3779b97f4a7c15n);
    let z = this.#state;
    z = BigInt.asUintN(64, (z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n);
    z = BigInt.asUintN(64, (z ^ (z >> 27n)) * 0x94d049bb133111ebn);
    return z ^ (z >> 31n);
  }

  // Uniform in [0, 1) from the top 53 bits.
  unit() {
    return Number(this.next() >> 11n) / 9007199254740992;
  }

  byte() {
    return Number(this.next() >> 56n);
  }
}

// A ridge over [x0, x1) x [y0, y1) added to the parent's surface: a parabola
// in each direction, highest in the middle of the box.
function addRidge(s, x0, y0, x1, y1, h) {
  return {
    quadX: s.quadX - 4 * h / (x1 - x0),
    linX: s.linX + 4 * h * (x0 + x1) / (x1 - x0),
    quadY: s.quadY - 4 * h / (y1 - y0),
    linY: s.linY + 4 * h * (y0 + y1) / (y1 - y0),
  };
}

function split(scene, rng, surface, x0, y0, x1, y1, depth, h) {
  const s = addRidge(surface, x0, y0, x1, y1, h);
  const w = x1 - x0;
  const hgt = y1 - y0;
  if (depth === 0 || w < 3 || hgt < 3) {
    scene.tiles.push({ x0, y0, x1, y1, ...s, color: [rng.byte(), rng.byte(), rng.byte()] });
    return;
  }
  scene.outlines.push({ x0, y0, x1, y1, level: 3 - depth });
  const cut = 0.25 + 0.5 * rng.unit();
  if (w >= hgt) {
    const m = x0 + w * cut;
    split(scene, rng, s, x0, y0, m, y1, depth - 1, h * 0.75);
    split(scene, rng, s, m, y0, x1, y1, depth - 1, h * 0.75);
  } else {
    const m = y0 + hgt * cut;
    split(scene, rng, s, x0, y0, x1, m, depth - 1, h * 0.75);
    split(scene, rng, s, x0, m, x1, y1, depth - 1, h * 0.75);
  }
}

// Up to 2^depth tiles on a width x height canvas, inset by a fractional
// margin, with an ambient term drawn from the same stream: returns
// { tiles, outlines, ambient }.
export function nestedTreemap(seed, width, height, depth = 5) {
  const rng = new SceneRng(seed);
  const scene = { tiles: [], outlines: [], ambient: 0.1 + 0.3 * rng.unit() };
  const flat = { quadX: 0, linX: 0, quadY: 0, linY: 0 };
  split(scene, rng, flat, 0.5, 0.25, width - 0.75, height - 0.5, depth, 0.5);
  return scene;
}

// Weights 2^2000 apart, subnormal to huge, as the library's tests use them.
const EXTREME_WEIGHTS = [
  5e-324, 2.2250738585072014e-308, 1e-300, 1e-150, 1e-20, 0.5, 1, 7, 1e20, 1e150, 1e300,
];

// 0 to n - 1.
const below = (rng, n) => Number(rng.next() % BigInt(n));

// A tree shaped like a directory tree, as nodes for the layout: breadth
// first, each group getting its children at once (1 to 20, or one time in
// sixteen 50 to 1000), one child in eight a group, the leaves weighted like
// file sizes (every bit length from 0 to 31 alike) and coloured at random.
// The same seed gives the nodes of the library's own tests (random_tree in
// tests/support/tamrix_test/trees.h), draw for draw.
export function randomTree(seed, nodes, { zeroPercent = 3, extreme = false } = {}) {
  const rng = new SceneRng(seed);
  const tree = [{ weight: 0, parent: -1, group: true }];
  const open = [0];
  let next = 0;
  while (tree.length < nodes) {
    const parent = next < open.length ? open[next++]
      : tree[below(rng, tree.length - 1) + 1].parent;
    const kids = below(rng, 100) < 6 ? 50 + below(rng, 951) : 1 + below(rng, 20);
    for (let k = 0; k < kids && tree.length < nodes; k++) {
      if (below(rng, 100) < 12) {
        open.push(tree.length);
        tree.push({ weight: 0, parent, group: true });
        continue;
      }
      let weight;
      if (below(rng, 100) < zeroPercent) {
        weight = 0;
      } else if (extreme) {
        weight = EXTREME_WEIGHTS[below(rng, EXTREME_WEIGHTS.length)];
      } else {
        const bits = below(rng, 32);
        weight = bits === 0 ? 1 : Number(1n + (rng.next() >> BigInt(64 - bits)));
      }
      tree.push({ weight, parent, color: [rng.byte(), rng.byte(), rng.byte()] });
    }
  }
  return tree;
}
