// SPDX-License-Identifier: MIT
// What the browser tests of the HTML report share: opening a report in the
// system's Chromium with every request recorded (and none let through but
// the report itself), and decoding the tool's PNG pictures to compare with
// the page's canvas.
import { rmSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { pathToFileURL } from 'node:url';

import { launchBrowser } from '../../tests/browser/launch.mjs';

// The pixels of an 8-bit RGB or RGBA PNG as RGBA, as a canvas's ImageData
// holds them.
export function decodePng(png) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), name = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (name === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0) throw new Error('not an 8-bit RGB(A) PNG');
    }
    if (name === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = inflateSync(Buffer.concat(idat));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? rows[y * stride + x - bpp] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? rows[(y - 1) * stride + x - bpp] : 0;
      let p;
      if (filter === 0) p = 0;
      else if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = (line[x] + p) & 255;
    }
  }
  const pixels = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) rows.copy(pixels, 4 * i, bpp * i, bpp * i + 3);
  return { width, height, pixels };
}

// Starts Chromium (or exits 77 where there is none); open(file, viewport)
// then loads a report and waits for its first picture. `problems` collects
// console errors and warnings, page errors, dialogs and policy violations;
// strangers() every URL asked for but the report's own.
export async function launchReport() {
  const { browser, close } = await launchBrowser();
  const open = async (file, viewport, fragment = '') => {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const problems = [], requests = [];
    const self = pathToFileURL(file).href;
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      requests.push(r.url());
      if (r.url().split('#')[0] === self) r.continue(); else r.abort();
    });
    page.on('console', (m) => {
      // (Chromium's advice on reading a canvas often is for the tests' reads.)
      if (/error|warn/.test(m.type()) && !m.text().includes('willReadFrequently')) problems.push(`console ${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('dialog', async (d) => { problems.push(`dialog: ${d.message()}`); await d.dismiss(); });
    await page.evaluateOnNewDocument(() => {
      document.addEventListener('securitypolicyviolation', (e) => console.error(`policy: ${e.violatedDirective} ${e.blockedURI}`));
    });
    await page.goto(self + fragment, { waitUntil: 'load' });
    await page.waitForFunction(() => window.tamrixReport && (window.tamrixReport.draws > 0 || window.tamrixReport.error), { timeout: 30000 });
    const error = await page.evaluate(() => window.tamrixReport.error);
    if (error) throw new Error(`the report failed: ${error}`);
    // What was asked for besides the report.
    const strangers = () => requests.filter((u) => u.split('#')[0] !== self);
    return { page, problems, strangers };
  };
  return { browser, close, open };
}

// Runs `body(open)` with a browser, then closes it and removes `scratch`;
// the process ends with 1 when the body threw, else 0.
export async function runInBrowser(scratch, body) {
  const { close, open } = await launchReport();
  let failed = false;
  try {
    await body(open);
  } catch (e) {
    failed = true;
    console.error(e);
  } finally {
    await close();
    rmSync(scratch, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}
