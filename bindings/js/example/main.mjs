// SPDX-License-Identifier: MIT
// The example page: a generated tree laid out by the library, drawn once
// with renderScene, then kept up to date under the mouse by redrawing one
// tile's rectangle at a time with the region functions.
import { load, unpackOutlines, unpackTiles } from '../tamrix_renderer.mjs';
import { randomTree } from './treemap.mjs';

const canvas = document.querySelector('#treemap');
const status = document.querySelector('#status');
const { width, height } = canvas;

// What the tests read: the scene as drawn, each redraw, or what went wrong.
const page = { scene: null, options: null, hovered: -1, redraws: [], drawn: false, error: null };
window.tamrixExample = page;

const MAX_SEED = 2n ** 64n - 1n;

// ?seed=N picks another tree: N is the generator's 64-bit seed.
function seedFromAddress() {
  const text = new URLSearchParams(location.search).get('seed');
  if (text === null) return 7n;
  if (!/^[0-9]{1,20}$/.test(text) || BigInt(text) > MAX_SEED) {
    const shown = text.length > 24 ? `${text.slice(0, 24)}…` : text;
    throw new Error(`the seed must be a whole number from 0 to ${MAX_SEED}, not "${shown}"`);
  }
  return BigInt(text);
}

try {
  await start();
} catch (e) {
  page.error = e.message;
  status.textContent = `Cannot draw the treemap: ${e.message}`;
  status.classList.add('error');
}

async function start() {
  const nodes = randomTree(seedFromAddress(), 3000);
  const tr = await load();  // tamrix_renderer.wasm, beside the binding
  const ctx = canvas.getContext('2d');
  const started = performance.now();
  const laidOut = tr.layout(nodes, width, height);
  const scene = {
    tiles: unpackTiles(laidOut.tiles), outlines: unpackOutlines(laidOut.outlines), ambient: 0.2,
  };
  const options = { ambient: scene.ambient };
  const image = new ImageData(tr.renderScene(laidOut.tiles, laidOut.outlines, width, height, options),
                              width, height);
  const took = performance.now() - started;
  ctx.putImageData(image, 0, 0);
  const summary = `${scene.tiles.length} tiles and ${scene.outlines.length} frames on ` +
    `${width}×${height} pixels, laid out and drawn in ${took.toFixed(1)} ms ` +
    `(tamrix_renderer ${tr.version})`;
  status.textContent = summary;
  Object.assign(page, { scene, options, drawn: true });

  // The whole pixels a tile covers: those whose unit square lies inside it.
  function covered(t) {
    const x = Math.max(Math.ceil(t.x0), 0);
    const y = Math.max(Math.ceil(t.y0), 0);
    return { x, y, width: Math.min(Math.floor(t.x1), width) - x,
             height: Math.min(Math.floor(t.y1), height) - y };
  }
  const rects = scene.tiles.map(covered);

  function tileAt(px, py) {
    // Later tiles cover earlier ones, so the last hit wins.
    for (let i = rects.length - 1; i >= 0; i--) {
      const r = rects[i];
      if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return i;
    }
    return -1;
  }

  function redraw(rect) {
    ctx.putImageData(image, 0, 0, rect.x, rect.y, rect.width, rect.height);
    page.redraws.push(rect);
  }

  function hover(index) {
    if (index === page.hovered) return;
    if (page.hovered >= 0) {
      // Back to the plain scene, in the old tile's rectangle only.
      const rect = rects[page.hovered];
      tr.renderSceneRegion(image.data, scene.tiles, scene.outlines, width, height, rect, options);
      redraw(rect);
    }
    page.hovered = index;
    if (index < 0) {
      status.textContent = summary;
      return;
    }
    // A two-pixel frame over the tile, drawn into its rectangle only.
    const rect = rects[index];
    const frame = { x0: rect.x, y0: rect.y, x1: rect.x + rect.width, y1: rect.y + rect.height, level: 0 };
    tr.renderOverlayRegion(image.data, [], [frame], width, height, rect, options);
    redraw(rect);
    const node = laidOut.tileNodes[index];
    status.textContent = `node ${node}, weight ${nodes[node].weight}: ${rect.width}×${rect.height} ` +
      `pixels at (${rect.x}, ${rect.y})`;
  }

  canvas.addEventListener('mousemove', (e) => {
    const box = canvas.getBoundingClientRect();
    const px = Math.floor((e.clientX - box.left - canvas.clientLeft) * width / canvas.clientWidth);
    const py = Math.floor((e.clientY - box.top - canvas.clientTop) * height / canvas.clientHeight);
    const index = tileAt(px, py);
    hover(index >= 0 && rects[index].width > 0 && rects[index].height > 0 ? index : -1);
  });
  canvas.addEventListener('mouseleave', () => hover(-1));
}
