// SPDX-License-Identifier: MIT
// The HTML report of tamrix-treemap in a real browser: the system's Chromium,
// headless, loads the file from disk; the mouse moves over known tiles and
// the tooltip, the outlined directories and the directory panel are checked,
// with nothing failing in the console and nothing fetched from anywhere.
//
// Usage: node html_test.mjs PATH-TO-TAMRIX-TREEMAP
// Exits 77 (skipped) when chromium or puppeteer-core is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchBrowser } from '../../tests/browser/launch.mjs';

const tool = resolve(process.argv[2]);
const scratch = mkdtempSync(join(tmpdir(), 'tamrix-treemap-html-'));
const HOSTILE = '<img src=x onerror=alert(1)>.txt';
const tree = join(scratch, 'tree');
mkdirSync(join(tree, 'sub', 'deeper'), { recursive: true });
writeFileSync(join(tree, 'big.dat'), 'x'.repeat(6000));
writeFileSync(join(tree, 'sub', 'mid.txt'), 'x'.repeat(3000));
writeFileSync(join(tree, 'sub', HOSTILE), 'x'.repeat(2000));
writeFileSync(join(tree, 'sub', 'deeper', 'small.txt'), 'x'.repeat(1000));
const report = join(scratch, 'report.html');
execFileSync(tool, ['tree', '--apparent-size', '-s', '400x300', `--html=${report}`], {
  cwd: scratch,
  stdio: ['ignore', 'pipe', 'inherit'],
});

// The rectangles the tool wrote into the page, by name.
const html = readFileSync(report, 'utf8');
const data = JSON.parse(html.match(/<script type="application\/json" id="data">(.*?)<\/script>/s)[1]);
const byName = new Map(data.nodes.map((n) => [n[1], n]));
for (const name of ['tree', 'big.dat', 'sub', 'mid.txt', HOSTILE, 'deeper', 'small.txt']) {
  assert.ok(byName.has(name), `no rectangle for ${name}`);
}
const big = byName.get('big.dat');
assert.ok(Math.abs((big[5] - big[3]) * (big[6] - big[4]) / (400 * 300) - 0.5) < 0.05,
  'big.dat holds half the bytes and about half the picture');

const { browser, close } = await launchBrowser();
let failed = false;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('dialog', async (d) => { problems.push(`dialog: ${d.message()}`); await d.dismiss(); });
  page.on('requestfailed', (r) => problems.push(`failed request: ${r.url()}`));
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith('data:') && url !== pathToFileURL(report).href) problems.push(`request: ${url}`);
  });
  await page.goto(pathToFileURL(report).href, { waitUntil: 'load' });
  const box = await page.$eval('#img', (img) => {
    const r = img.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  assert.ok(box.width > 100, 'the picture is shown');
  // Moves the mouse to the middle of an entry's rectangle.
  const hover = async (name) => {
    const n = byName.get(name);
    const x = box.left + ((n[3] + n[5]) / 2) * box.width / data.width;
    const y = box.top + ((n[4] + n[6]) / 2) * box.height / data.height;
    await page.mouse.move(x, y);
    return page.evaluate(() => ({
      tip: document.getElementById('tooltip').textContent,
      shown: getComputedStyle(document.getElementById('tooltip')).display !== 'none',
      hit: [...document.querySelectorAll('#marks rect.hit')].map((r) => +r.dataset.node),
      dirs: document.querySelectorAll('#marks rect.dir').length,
    }));
  };
  const cases = [ // entry, tooltip, directories outlined around it
    ['big.dat', 'tree/big.dat\n5.9 KiB (6000 bytes), .dat file', 1],
    ['mid.txt', 'tree/sub/mid.txt\n2.9 KiB (3000 bytes), .txt file', 2],
    [HOSTILE, `tree/sub/${HOSTILE}\n2.0 KiB (2000 bytes), .txt file`, 2],
    ['small.txt', 'tree/sub/deeper/small.txt\n1000 bytes, .txt file', 3],
  ];
  for (const [name, tip, dirs] of cases) {
    const got = await hover(name);
    assert.ok(got.shown, `tooltip shown over ${name}`);
    assert.equal(got.tip, tip);
    assert.equal(got.dirs, dirs, `directories outlined around ${name}`);
    assert.equal(got.hit.length, 1);
  }
  // The hostile name stayed text: no element was made of it.
  assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 1);

  // Clicking a file opens its directory: the breadcrumb and the children,
  // largest first; a crumb opens that directory.
  const panel = () => page.evaluate(() => ({
    crumbs: [...document.querySelectorAll('#crumbs button')].map((b) => b.textContent),
    children: [...document.querySelectorAll('#children tr')].map((r) => r.cells[0].textContent),
  }));
  await hover('small.txt');
  await page.mouse.down();
  await page.mouse.up();
  assert.deepEqual(await panel(), { crumbs: ['tree', 'sub', 'deeper'], children: ['small.txt'] });
  await page.click('#crumbs button:nth-of-type(2)');
  assert.deepEqual(await panel(),
    { crumbs: ['tree', 'sub'], children: ['mid.txt', HOSTILE, 'deeper/'] });
  // The colour key lists both extensions.
  const legend = await page.$$eval('#legend tr', (rows) => rows.slice(1).map((r) => r.cells[1].textContent));
  assert.deepEqual(legend, ['dat', 'txt']);  // equal bytes: by name
  assert.deepEqual(problems, []);
  console.log('html report: tooltips, outlines, panel and key as expected; no errors, no requests');
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await close();
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
