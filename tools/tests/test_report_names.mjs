// SPDX-License-Identifier: MIT
// The names over the report's picture, in the system's Chromium: the page
// lays out with the tool's bands, so its picture is the tool's labelled one
// wherever no name may go; a screenshot read by tesseract gives back most
// names of a tree of nine directories named by common words, and of their
// largest files; the names follow a zoom; with names off the canvas is the
// tool's plain picture byte for byte.
//
// Usage: node test_report_names.mjs PATH-TO-TAMRIX-TREEMAP
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { decodePng, runInBrowser } from './report_page.mjs';

const tool = resolve(process.argv[2]);
const scratch = mkdtempSync(join(tmpdir(), 'tamrix-treemap-names-'));

// The tree of test_labels_tool.py: each directory, its largest file and a
// second; six small parts besides.
const WORDS = {
  garden: ['apple.png', 'basket.tar'], kitchen: ['butter.txt', 'copper.c'],
  library: ['poetry.json', 'atlas.mp3'], market: ['cotton.tar', 'silver.pdf'],
  orchard: ['cherry.c', 'walnut.log'], harbor: ['anchor.mp3', 'lantern.so'],
  station: ['ticket.pdf', 'engine.png'], theater: ['curtain.log', 'ballet.txt'],
  village: ['chapel.so', 'meadow.json'],
};
const EXTENSIONS = ['.png', '.txt', '.json', '.tar', '.c', '.mp3', '.pdf', '.log', '.so'];
Object.entries(WORDS).forEach(([dir, [largest, second]], k) => {
  const size = 600000 + 90000 * k;
  mkdirSync(join(scratch, 'tree', dir), { recursive: true });
  const files = [[largest, size / 2], [second, size / 4]];
  for (let j = 0; j < 6; j++) files.push([`part${j}${EXTENSIONS[(k + j) % 9]}`, Math.floor(size / 24)]);
  for (const [name, n] of files) writeFileSync(join(scratch, 'tree', dir, name), Buffer.alloc(n));
});
const run = (args) => execFileSync(tool, ['tree', '--apparent-size', '-q', ...args], { cwd: scratch });
const report = join(scratch, 'report.html');
run([`--html=${report}`]);

// What tesseract reads, as test_labels_tool.py reads the tool's pictures.
function readText(png) {
  const big = join(scratch, 'ocr.png');
  execFileSync('convert', [png, '-colorspace', 'HSL', '-channel', 'L', '-separate', '-resize', '300%', big]);
  return execFileSync('tesseract', [big, '-', '--psm', '11'],
    { stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, OMP_THREAD_LIMIT: '1' } }).toString();
}

await runInBrowser(scratch, async (open) => {
  // A window whose picture is about the tool's 1920x1080, names of 12 px.
  const { page, problems } = await open(report, { width: 2400, height: 1200 });
  // The picture's canvas as RGBA, handed over as a PNG: a picture of this
  // size as an array of numbers takes long to pass.
  const picture = async () => decodePng(Buffer.from((await page.evaluate(() =>
    document.getElementById('picture').toDataURL('image/png'))).split(',')[1], 'base64'));
  const names = () => page.evaluate(() => window.tamrixReport.names.map((n) => ({ ...n, ink: undefined })));
  const redraw = async (act) => {
    const before = await page.evaluate(() => window.tamrixReport.draws);
    await act();
    await page.waitForFunction((n) => window.tamrixReport.draws > n, {}, before);
  };

  // The picture is the tool's labelled one, pixel for pixel, outside the
  // line a name may take at the top of its box; every name inside its box,
  // none over another.
  const got = await picture();
  const png = join(scratch, 'zoom.png');
  run(['--legend=none', '-s', `${got.width}x${got.height}`, '-o', png]);
  const want = decodePng(readFileSync(png));
  const drawn = await names();
  const { boxes, band } = await page.evaluate(() => ({ boxes: window.tamrixReport.labelBoxes, band: window.tamrixReport.band }));
  assert.ok(band > 0);
  const inBox = new Uint8Array(got.width * got.height);
  for (const [x0, y0, x1, y1] of boxes) {
    for (let y = y0; y < Math.min(y1, y0 + band); y++) inBox.fill(1, y * got.width + x0, y * got.width + x1);
  }
  let differ = 0, outside = 0;
  for (let p = 0; p < got.width * got.height; p++) {
    if (inBox[p]) continue;
    outside++;
    for (let k = 0; k < 3; k++) if (got.pixels[4 * p + k] !== want.pixels[4 * p + k]) { differ++; break; }
  }
  assert.equal(differ, 0, `${differ} of ${outside} pixels outside the names' boxes differ from the tool's`);
  assert.ok(outside > got.width * got.height / 2);
  for (const a of drawn) {
    assert.ok(boxes.some((b) => b.every((v, k) => v === a.box[k])), `${a.text} in a box of the layout`);
  }
  for (let a = 0; a < drawn.length; a++) {
    for (let b = a + 1; b < drawn.length; b++) {
      const [p, q] = [drawn[a].box, drawn[b].box];
      assert.ok(p[2] <= q[0] || q[2] <= p[0] || p[3] <= q[1] || q[3] <= p[1], `${drawn[a].text} and ${drawn[b].text} overlap`);
    }
  }

  // Read back from a screenshot of the picture with its names.
  const shot = join(scratch, 'shot.png');
  await (await page.$('#view')).screenshot({ path: shot });
  const text = readText(shot);
  if (process.env.TAMRIX_KEEP_SHOT) execFileSync('cp', [shot, process.env.TAMRIX_KEEP_SHOT]);
  const dirs = Object.keys(WORDS).filter((d) => text.includes(d));
  const files = Object.values(WORDS).map(([f]) => f).filter((f) => text.includes(f));
  assert.ok(dirs.length >= 8, `directories read: ${dirs}\n${text}`);
  assert.ok(files.length >= 6, `largest files read: ${files}\n${text}`);

  // A zoom names what it shows: the directory in its band, its files.
  const at = await page.evaluate(() => window.tamrixReport.locate('tree/village/chapel.so'));
  await redraw(() => page.mouse.click(at.x, at.y));
  const zoomed = (await names()).map((n) => n.text);
  assert.equal(zoomed[0], 'village  1.3M');
  for (const f of WORDS.village) assert.ok(zoomed.includes(f), `${f} in ${zoomed}`);
  assert.ok(!zoomed.some((t) => t.startsWith('garden')));

  // Names off: no names, no bands, the tool's plain picture byte for byte.
  await redraw(() => page.select('#names-shown', 'none'));
  assert.deepEqual(await names(), []);
  const plain = await picture();
  const plainPng = join(scratch, 'plain.png');
  run(['--labels=none', '--legend=none', '--zoom=tree/village', '-s', `${plain.width}x${plain.height}`, '-o', plainPng]);
  assert.ok(plain.pixels.equals(decodePng(readFileSync(plainPng)).pixels), 'names off: the plain picture');
  assert.deepEqual(problems, []);

  // At a device pixel ratio of 2: the picture and its names at the device's
  // pixels, the names twice the size the window's CSS pixels give them.
  const hi = await open(report, { width: 1200, height: 700, deviceScaleFactor: 2 });
  const size = await hi.page.evaluate(() => {
    const c = document.getElementById('picture'), n = document.getElementById('names');
    const css = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: Math.round(css.width), cssH: Math.round(css.height),
      nw: n.width, nh: n.height, band: window.tamrixReport.band, names: window.tamrixReport.names.length };
  });
  assert.equal(size.w, 2 * size.cssW);
  assert.deepEqual([size.nw, size.nh], [size.w, size.h]);
  const px = 2 * Math.min(96, Math.max(9, Math.round(12 * Math.pow(size.cssW * size.cssH / (1920 * 1080), 0.33))));
  assert.equal(size.band, Math.floor((3 * px + 1) / 2));
  assert.ok(size.names >= 9, `${size.names} names`);
  assert.deepEqual(hi.problems, []);
});
