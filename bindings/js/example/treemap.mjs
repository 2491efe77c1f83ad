// SPDX-License-Identifier: MIT
// A generated cushion treemap, laid out the way a host lays out a real one:
// each box is split in two at a random point across its longer side, down
// to a given depth, and every box adds a ridge to the cushion surface it
// inherits from its parent. Leaves become tiles; the boxes above them get
// outline frames. Only + - * / on doubles, so a seed gives bit-identical
// records on every engine (and the same records as the library's own tests
// make).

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
