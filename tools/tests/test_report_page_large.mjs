// SPDX-License-Identifier: MIT
// The HTML report of a tree of 150,000 files: its size, how soon the first
// picture appears in headless Chromium and how long a zoom takes. The size
// is bounded (8 MB); the times are measured and printed, not asserted, since
// a loaded machine would fail a bound for no fault of the page
// (docs/treemap.md has the figures: 1 s and 200 ms are the targets).
//
// Usage: node test_report_page_large.mjs PATH-TO-TAMRIX-TREEMAP [DIRECTORIES]
// DIRECTORIES of 1,000 files each, 150 by default (1000 for the million
// files of docs/treemap.md, whose size is not bounded here).
// Exits 77 (skipped) when chromium or puppeteer-core is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { runInBrowser } from './report_page.mjs';

const tool = resolve(process.argv[2]);
const scratch = mkdtempSync(join(tmpdir(), 'tamrix-treemap-large-'));
const EXTENSIONS = ['c', 'h', 'txt', 'png', 'jpg', 'so', 'py', 'html', 'gz', 'json', 'md', 'o', 'svg', 'mo', 'xml'];
// Directories of 10 of 100 files, sized by a fixed sequence: sparse files,
// measured by length.
const parts = Number(process.argv[3] ?? 150);
let seed = 12345;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
const tree = join(scratch, 'tree');
let files = 0;
for (let a = 0; a < parts; a++) {
  for (let b = 0; b < 10; b++) {
    const dir = join(tree, `part-${a}`, `group-${b}`);
    mkdirSync(dir, { recursive: true });
    for (let c = 0; c < 100; c++) {
      const fd = openSync(join(dir, `file-${c}.${EXTENSIONS[next() % EXTENSIONS.length]}`), 'w');
      ftruncateSync(fd, 1 + (next() % 200000));
      closeSync(fd);
      files++;
    }
  }
}
const report = join(scratch, 'large.html');
execFileSync(tool, ['tree', '--apparent-size', '-q', `--html=${report}`], { cwd: scratch, stdio: 'inherit' });
const bytes = statSync(report).size;

await runInBrowser(scratch, async (open) => {
  const { page, problems, strangers } = await open(report, { width: 1366, height: 768 });
  const first = await page.evaluate(() => window.tamrixReport.firstPictureMs);
  // Five zooms, into a directory and back up, timed in the page.
  const zooms = [];
  for (let k = 0; k < 5; k++) {
    for (const act of [
      async () => {
        const at = await page.evaluate((p) => window.tamrixReport.locate(p), `tree/part-${k}`);
        await page.mouse.click(at.x, at.y);
      },
      () => page.keyboard.press('Backspace'),
    ]) {
      const before = await page.evaluate(() => window.tamrixReport.draws);
      await act();
      await page.waitForFunction((n) => window.tamrixReport.draws > n, {}, before);
      zooms.push(await page.evaluate(() => window.tamrixReport.lastDrawMs));
    }
  }
  zooms.sort((x, y) => x - y);
  const median = zooms[zooms.length >> 1];
  console.log(`${files} files: report ${(bytes / 1e6).toFixed(2)} MB, first picture ${first.toFixed(0)} ms ` +
    `after opening, zoom ${median.toFixed(0)} ms (median of ${zooms.length}, slowest ${zooms.at(-1).toFixed(0)} ms)`);
  if (parts === 150) assert.ok(bytes <= 8e6, `the report is ${bytes} bytes`);
  assert.deepEqual(problems, []);
  assert.deepEqual(strangers(), []);
});
