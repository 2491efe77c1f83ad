// SPDX-License-Identifier: MIT
// The example page in headless Chromium: its canvas holds the native
// library's bytes for the scene it drew, and hovering redraws the hovered
// tile's rectangle and nothing else. Run with node (not node --test), so
// that a missing browser can skip the test with exit code 77:
//
//   TAMRIX_WASM=build/wasm/tamrix_renderer.wasm TAMRIX_RENDER_RECORDS=.../render_records \
//     node bindings/js/test/example_page.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../../../tests/browser/launch.mjs';
import { serve } from '../example/serve.mjs';
import { packOutlines, packTiles } from '../tamrix_renderer.mjs';
import { wasmPath } from './wasm_path.mjs';

const helper = process.env.TAMRIX_RENDER_RECORDS;
if (!helper) throw new Error('set TAMRIX_RENDER_RECORDS to the native render_records program');

const { browser, close } = await launchBrowser();
const work = mkdtempSync(join(tmpdir(), 'tamrix-example-'));
let server;
let page;
let scene;
const errors = [];

before(async () => {
  server = await serve({ wasm: wasmPath() });
  page = await browser.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(`${server.url}example/`);
  await page.waitForFunction(() => window.tamrixExample?.drawn, { timeout: 20000 });
  scene = await page.evaluate(() => window.tamrixExample.scene);
  writeFileSync(join(work, 'tiles'), packTiles(scene.tiles));
  writeFileSync(join(work, 'outlines'), packOutlines(scene.outlines));
});

after(async () => {
  await close();
  await server?.close();
  rmSync(work, { recursive: true, force: true });
});

const WIDTH = 480;
const HEIGHT = 300;

// The native library's bytes: the scene, then a frame over the hovered tile
// drawn into that tile's rectangle, as the page does.
function nativeBytes(hoveredRect) {
  const pixels = join(work, 'pixels');
  rmSync(pixels, { force: true });
  const common = [WIDTH, HEIGHT, String(scene.ambient), join(work, 'tiles')].map(String);
  execFileSync(helper, ['scene', pixels, ...common, join(work, 'outlines')]);
  if (hoveredRect) {
    const { x, y, width, height } = hoveredRect;
    writeFileSync(join(work, 'frame'), packOutlines([{ x0: x, y0: y, x1: x + width, y1: y + height, level: 0 }]));
    writeFileSync(join(work, 'none'), new Uint8Array(0));
    execFileSync(helper, ['overlay', pixels, WIDTH, HEIGHT, String(scene.ambient), join(work, 'none'),
                          join(work, 'frame'), x, y, width, height].map(String));
  }
  return new Uint8Array(readFileSync(pixels));
}

async function canvasBytes() {
  const base64 = await page.evaluate(() => {
    const canvas = document.querySelector('#treemap');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// The tile's rectangle and the page coordinates of its centre.
async function target(index) {
  return page.evaluate((i) => {
    const t = window.tamrixExample.scene.tiles[i];
    const x = Math.ceil(t.x0);
    const y = Math.ceil(t.y0);
    const rect = { x, y, width: Math.floor(t.x1) - x, height: Math.floor(t.y1) - y };
    const box = document.querySelector('#treemap').getBoundingClientRect();
    return { rect, px: box.left + 1 + rect.x + rect.width / 2, py: box.top + 1 + rect.y + rect.height / 2 };
  }, index);
}

async function hover(index, px, py) {
  await page.mouse.move(px, py);
  await page.waitForFunction((i) => window.tamrixExample.hovered === i, { timeout: 5000 }, index);
}

// Pixels that differ between two canvases, as [x, y] pairs.
function changed(a, b) {
  const out = [];
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      out.push([(i / 4) % WIDTH, Math.floor(i / 4 / WIDTH)]);
    }
  }
  return out;
}

const inside = ([x, y], r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;

// The two largest tiles: big enough to hit, and far apart in the list.
function largestTiles() {
  const area = (t) => (Math.floor(t.x1) - Math.ceil(t.x0)) * (Math.floor(t.y1) - Math.ceil(t.y0));
  return scene.tiles.map((t, i) => [area(t), i]).sort((a, b) => b[0] - a[0]).slice(0, 2).map(([, i]) => i);
}

let drawn;

test('the canvas holds the native bytes of the scene', async () => {
  assert.equal(scene.tiles.length > 100, true, `${scene.tiles.length} tiles`);
  drawn = await canvasBytes();
  assert.equal(drawn.length, WIDTH * HEIGHT * 4);
  const native = nativeBytes(null);
  assert.equal(changed(drawn, native).length, 0, 'pixels that differ from the native library');
});

test('hovering redraws only the hovered tile, with the native bytes', async () => {
  let previousRect = null;
  for (const index of largestTiles()) {
    const { rect, px, py } = await target(index);
    const redrawsBefore = await page.evaluate(() => window.tamrixExample.redraws.length);
    await hover(index, px, py);
    const now = await canvasBytes();
    const diff = changed(drawn, now);
    assert.ok(diff.length > 0, `hovering tile ${index} changed nothing`);
    const allowed = previousRect ? [rect, previousRect] : [rect];
    const stray = diff.filter((p) => !allowed.some((r) => inside(p, r)));
    assert.deepEqual(stray.slice(0, 5), [], `tile ${index}: pixels changed outside the redrawn rectangles`);
    const redraws = await page.evaluate((n) => window.tamrixExample.redraws.slice(n), redrawsBefore);
    assert.deepEqual(redraws, previousRect ? [previousRect, rect] : [rect]);
    assert.equal(changed(now, nativeBytes(rect)).length, 0, `tile ${index}: pixels that differ from native`);
    drawn = now;
    previousRect = rect;
  }
});

test('leaving the canvas restores the scene exactly', async () => {
  await hover(-1, 1, 1);
  assert.equal(changed(await canvasBytes(), nativeBytes(null)).length, 0);
  assert.deepEqual(errors, []);
});

test('a bad seed in the address is shown, not left on "Loading"', async () => {
  const other = await browser.newPage();
  const otherErrors = [];
  other.on('pageerror', (e) => otherErrors.push(e.message));
  try {
    const bad = ['abc', '', '-1', '1.5', '18446744073709551616'];
    for (const seed of bad) {
      await other.goto(`${server.url}example/?seed=${encodeURIComponent(seed)}`);
      await other.waitForFunction(() => window.tamrixExample?.error, { timeout: 20000 });
      const text = await other.$eval('#status', (e) => e.textContent);
      assert.equal(text, 'Cannot draw the treemap: the seed must be a whole number from 0 to ' +
                         `18446744073709551615, not "${seed}"`);
    }
    // The largest seed is a seed like any other.
    await other.goto(`${server.url}example/?seed=18446744073709551615`);
    await other.waitForFunction(() => window.tamrixExample?.drawn, { timeout: 20000 });
    assert.match(await other.$eval('#status', (e) => e.textContent), /^\d+ tiles and \d+ frames/);
  } finally {
    await other.close();
  }
  assert.deepEqual(otherErrors, []);
});
