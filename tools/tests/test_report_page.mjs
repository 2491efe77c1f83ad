// SPDX-License-Identifier: MIT
// The HTML report of tamrix-treemap in a real browser: the system's Chromium,
// headless, opens the file from disk. The page draws each directory it
// walks into with the library in WebAssembly, and the canvas must hold
// exactly the pixels of `tamrix-treemap --zoom=DIR --size=WxH`; then
// back/forward, the keyboard, hover, search and the colour key, folding,
// hostile names, the panel's width, and that nothing is requested from
// anywhere.
//
// Usage: node test_report_page.mjs PATH-TO-TAMRIX-TREEMAP
// Exits 77 (skipped) when chromium or puppeteer-core is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { decodePng, runInBrowser } from './report_page.mjs';

const tool = resolve(process.argv[2]);
const scratch = mkdtempSync(join(tmpdir(), 'tamrix-treemap-html-'));
const HOSTILE = '<img src=x onerror=alert(1)>.txt';
const HOSTILE_DIR = '<svg onload=alert(2)>';
const HOSTILE_EXT = 'key.<b onmouseover=alert(3)>';
const LONG = 'x'.repeat(156) + '.bin';  // 160 characters and no place to break
const files = {
  'big.dat': 6000,
  'sub/mid.txt': 3000,
  [`sub/${HOSTILE}`]: 2000,
  'sub/deeper/small.txt': 1000,
  'sub/deeper/tiny.c': 300,
  'sub/deeper/note.md': 200,
  [`${HOSTILE_DIR}/inside.txt`]: 700,
  [`${HOSTILE_DIR}/${HOSTILE_EXT}`]: 500,
  [`long/${LONG}`]: 900,
  'long/short.c': 400,
  'many/a.log': 800, 'many/b.log': 600, 'many/c.log': 50, 'many/d.log': 40, 'many/e.log': 30,
};
const tree = join(scratch, 'tree');
for (const [name, size] of Object.entries(files)) {
  mkdirSync(join(tree, name, '..'), { recursive: true });
  writeFileSync(join(tree, name), 'x'.repeat(size));
}
// (Without names: the canvas is compared with the tool's picture without
// them; test_report_names.mjs has the names.)
const run = (args) => execFileSync(tool, ['tree', '--apparent-size', '-q', '--labels=none', ...args],
  { cwd: scratch, stdio: ['ignore', 'pipe', 'inherit'] });
const report = join(scratch, 'report.html');
run([`--html=${report}`]);
const folded = join(scratch, 'folded.html');
run([`--html=${folded}`, '--html-max-entries=3']);

// Names: two directories whose names display alike (bytes that are not
// UTF-8), names a byte order sorts apart from a person's, and a directory
// of more entries than the table shows at first.
const names = join(scratch, 'names');
for (const [dir, file, size] of [['caf\xe9', 'one.txt', 9000], ['caf\xe8', 'two.c', 8800],
  ['X11', 'x.txt', 10], ['aarch64', 'a.txt', 10]]) {
  const d = Buffer.concat([Buffer.from(names + '/'), Buffer.from(dir, 'latin1')]);
  mkdirSync(d, { recursive: true });
  writeFileSync(Buffer.concat([d, Buffer.from('/' + file)]), 'x'.repeat(size));
}
const MANY = 130;
mkdirSync(join(names, 'many'));
for (let k = 0; k < MANY; k++) writeFileSync(join(names, 'many', `f${k}.dat`), 'x'.repeat(k + 1));
const namesReport = join(scratch, 'names.html');
execFileSync(tool, ['names', '--apparent-size', '-q', '--labels=none', `--html=${namesReport}`], { cwd: scratch });
// A saved scan of `/` holding two directories named d (and a file d), and
// one of more entries than the table shows at two clicks.
const BIG = 1150;
const twice = join(scratch, 'twice.json');
writeFileSync(twice, JSON.stringify([1, 2, { progname: 'test', progver: '1', timestamp: 0 },
  [{ name: '/' },
    [{ name: 'd' }, { name: 'first', asize: 100, dsize: 100 }],
    [{ name: 'd' }, { name: 'second', asize: 300, dsize: 300 }],
    { name: 'd', asize: 50, dsize: 50 },
    [{ name: 'usr' }, { name: 'bin', asize: 10, dsize: 10 }],
    [{ name: 'big' }, ...Array.from({ length: BIG }, (_, k) => ({ name: `e${k}`, asize: 1, dsize: 1 }))]]]));
const twiceReport = join(scratch, 'twice.html');
execFileSync(tool, [`--import=${twice}`, '-q', '--labels=none', `--html=${twiceReport}`], { cwd: scratch });

// The same tree drawn without frames and in another light, its sizes in
// powers of 1000.
// Two scans of one tree, a week apart: the report of their comparison.
const cmp = join(scratch, 'cmp');
const writeAll = (entries) => {
  for (const [name, size] of Object.entries(entries)) {
    mkdirSync(join(cmp, name, '..'), { recursive: true });
    writeFileSync(join(cmp, name), 'x'.repeat(size));
  }
};
writeAll({ 'keep.txt': 30000, 'grow.dat': 10000, 'shrink.c': 90000, 'old/gone.h': 40000 });
const cmpBefore = join(scratch, 'cmp-before.json');
execFileSync(tool, ['cmp', '-q', `--export=${cmpBefore}`], { cwd: scratch });
execFileSync('rm', ['-r', join(cmp, 'old')]);
writeAll({ 'grow.dat': 80000, 'shrink.c': 10000, 'new/fresh.txt': 20000 });
const cmpReport = join(scratch, 'cmp.html');
execFileSync(tool, ['cmp', '-q', '--labels=none', '--apparent-size', `--compare=${cmpBefore}`, `--html=${cmpReport}`], { cwd: scratch });

const OTHER_OPTIONS = ['--no-outlines', '-a', '0.35', '--si'];
const plain = join(scratch, 'plain.html');
run([`--html=${plain}`, ...OTHER_OPTIONS]);

// The tool's picture of one directory, as RGBA.
function toolPicture(dir, width, height, options = []) {
  const png = join(scratch, 'zoom.png');
  run([...options, '--labels=none', '--legend=none', `--zoom=${dir}`, '-s', `${width}x${height}`, '-o', png]);
  return decodePng(readFileSync(png));
}

// The checks the pages share, on one page.
function on(page, options = []) {
  const state = () => page.evaluate(() => ({
    crumbs: [...document.querySelectorAll('#crumbs > *')].map((e) => e.textContent),
    current: document.querySelector('#crumbs [aria-current]').textContent,
    hash: decodeURIComponent(location.hash),
    entries: [...document.querySelectorAll('#entries tbody tr')].map((r) => r.cells[0].textContent),
  }));
  // Runs `act`, then waits for the picture it redraws.
  const redraw = async (act) => {
    const before = await page.evaluate(() => window.tamrixReport.draws);
    await act();
    await page.waitForFunction((n) => window.tamrixReport.draws > n || window.tamrixReport.error, {}, before);
    assert.equal(await page.evaluate(() => window.tamrixReport.error), '');
  };
  const where = async (p) => {
    const at = await page.evaluate((q) => window.tamrixReport.locate(q), p);
    assert.ok(at, `${p} is drawn`);
    return at;
  };
  const click = async (p) => { const at = await where(p); await page.mouse.click(at.x, at.y); };
  const hover = async (p) => { const at = await where(p); await page.mouse.move(at.x, at.y); };
  // The canvas, byte for byte the tool's picture of the same directory at
  // the same size.
  const samePicture = async (dir) => {
    const got = await page.evaluate(() => {
      const c = document.getElementById('picture');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, pixels: btoa(text) };
    });
    const want = toolPicture(dir, got.width, got.height, options);
    const pixels = Buffer.from(got.pixels, 'base64');
    assert.equal(pixels.length, want.pixels.length);
    const at = pixels.findIndex((b, i) => b !== want.pixels[i]);
    const px = Math.floor(at / 4);
    assert.equal(at, -1, `${dir} at ${got.width}x${got.height}: first differing pixel (${px % got.width}, ${Math.floor(px / got.width)})`);
    return got;
  };
  // The dimming over a point of an entry: 0 where it is lit.
  const dimAt = async (p) => {
    const at = await where(p);
    return page.evaluate(({ x, y }) => {
      const d = document.getElementById('dim'), box = d.getBoundingClientRect();
      const px = Math.floor((x - box.left) * d.width / box.width), py = Math.floor((y - box.top) * d.height / box.height);
      return d.getContext('2d').getImageData(px, py, 1, 1).data[3];
    }, at);
  };
  return { state, redraw, where, click, hover, samePicture, dimAt };
}

await runInBrowser(scratch, async (open) => {
  const { page, problems, strangers } = await open(report, { width: 1000, height: 700 });
  const { state, redraw, click, hover, samePicture, dimAt } = on(page);

  const top = await samePicture('tree');
  assert.ok(top.width > 500 && top.height > 500, 'the picture fills the window');
  await redraw(() => click('tree/sub/mid.txt'));  // a file of sub: sub opens
  assert.deepEqual(await state(), { crumbs: ['tree', '/', 'sub'], current: 'sub', hash: '#sub',
    entries: ['mid.txt', HOSTILE, 'deeper/'] });
  await samePicture('tree/sub');
  await redraw(() => click('tree/sub/deeper/tiny.c'));
  assert.equal((await state()).hash, '#sub/deeper');
  await samePicture('tree/sub/deeper');
  await redraw(() => page.goBack());
  assert.equal((await state()).current, 'sub');
  await samePicture('tree/sub');
  await redraw(() => page.goForward());
  assert.equal((await state()).current, 'deeper');

  // Keyboard: Backspace and Escape go up, Enter opens the directory under
  // the mouse.
  await redraw(() => page.keyboard.press('Backspace'));
  assert.equal((await state()).current, 'sub');
  await redraw(() => page.keyboard.press('Escape'));
  assert.equal((await state()).current, 'tree');
  await hover('tree/long/short.c');
  await redraw(() => page.keyboard.press('Enter'));
  assert.equal((await state()).hash, '#long');
  // A crumb opens its directory.
  await redraw(() => page.click('#crumbs button'));
  assert.equal((await state()).current, 'tree');

  // Hover: path, size, shares and the outline; names stay text.
  const tips = [ // entry, tooltip
    ['tree/big.dat', 'tree/big.dat\n5.9 KiB (6,000 bytes), .dat file\n36.3% of tree, 36.3% of the whole'],
    ['tree/sub/mid.txt', 'tree/sub/mid.txt\n2.9 KiB (3,000 bytes), .txt file\n46.2% of sub, 18.2% of the whole'],
    [`tree/sub/${HOSTILE}`, `tree/sub/${HOSTILE}\n2.0 KiB (2,000 bytes), .txt file\n30.8% of sub, 12.1% of the whole`],
    [`tree/${HOSTILE_DIR}/${HOSTILE_EXT}`,
      `tree/${HOSTILE_DIR}/${HOSTILE_EXT}\n500 bytes, .<b onmouseover=alert(3)> file\n41.7% of ${HOSTILE_DIR}, 3.0% of the whole`],
  ];
  for (const [p, tip] of tips) {
    await hover(p);
    const got = await page.evaluate(() => ({
      tip: document.getElementById('tooltip').textContent,
      shown: getComputedStyle(document.getElementById('tooltip')).display !== 'none',
      outlined: getComputedStyle(document.getElementById('hover')).display !== 'none',
    }));
    // Both measures on a line of their own: the blocks depend on the file
    // system, the apparent size is the one counted.
    const lines = got.tip.split('\n');
    const [, apparent] = /^[0-9.]+ (?:KiB|bytes?) on disk, (.+) apparent$/.exec(lines[2]) || [];
    assert.equal(apparent, lines[1].replace(/ \(.*|, .*/, ''), p);
    got.tip = [...lines.slice(0, 2), ...lines.slice(3)].join('\n');
    assert.deepEqual(got, { tip, shown: true, outlined: true }, p);
  }
  await hover('tree/sub/deeper/small.txt');
  assert.equal(await page.$eval('#tooltip', (t) => t.textContent.split('\n')[1]), '1000 bytes, .txt file');
  assert.equal(await page.$eval('#target', (t) => getComputedStyle(t).display), 'block', 'the directory a click opens is outlined');

  // A directory whose name is markup opens, from a click and from a link.
  await redraw(() => click(`tree/${HOSTILE_DIR}/inside.txt`));
  assert.deepEqual((await state()).crumbs, ['tree', '/', HOSTILE_DIR]);
  assert.equal((await state()).hash, `#${HOSTILE_DIR}`);

  // The colour key lights the files of one kind and dims the rest; the
  // picture itself stays as drawn. Each kind names its extensions as text.
  await redraw(() => page.click('#crumbs button'));
  const key = await page.$$eval('#legend .chip', (chips) => chips.map((c) =>
    [c.querySelector('.label').textContent, c.querySelector('.exts').textContent]));
  assert.deepEqual(key, [['documents', 'txt md'], ['data', 'dat'], ['logs', 'log'], ['programs', 'bin'],
    ['source', 'c'], ['(other)', '<b onmouseover=alert(3)>']]);
  await page.click('#legend button:nth-child(1)');  // documents
  assert.equal(await dimAt('tree/sub/mid.txt'), 0);
  assert.ok(await dimAt('tree/big.dat') > 0, 'other files are dimmed');
  assert.equal(await page.$eval('#found', (f) => f.textContent), '5 files of documents drawn here');
  await samePicture('tree');
  await page.click('#legend button:nth-child(1)');
  assert.equal(await dimAt('tree/big.dat'), 0, 'a second click lights everything again');

  // Search lights the matching names.
  await page.type('#search', 'LOG');
  // (Once the whole text is searched: a slow machine may search as it types.)
  await page.waitForFunction(() => window.tamrixReport.searched === 'LOG');
  assert.equal(await page.$eval('#found', (f) => f.textContent), '5 matches drawn here, 5 names in all');
  assert.equal(await dimAt('tree/many/a.log'), 0);
  assert.ok(await dimAt('tree/sub/mid.txt') > 0);
  await page.focus('#search');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#search', (s) => s.value), '');
  assert.equal(await dimAt('tree/sub/mid.txt'), 0);

  // The list: sorting, and a click on a file lights it alone.
  await page.click('#entries th button[data-sort="name"]');
  assert.deepEqual((await state()).entries, [HOSTILE_DIR + '/', 'big.dat', 'long/', 'many/', 'sub/']);
  await page.click('#entries th button[data-sort="count"]');
  assert.deepEqual((await state()).entries, ['sub/', 'many/', 'long/', HOSTILE_DIR + '/', 'big.dat']);
  await page.click('#entries tbody tr:nth-child(5)');
  assert.ok(await dimAt('tree/sub/mid.txt') > 0);
  assert.equal(await dimAt('tree/big.dat'), 0);

  // No element was made of a name.
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('img, svg, b').length, document.scripts.length]), [0, 3]);

  // A link opens the report at its directory.
  await page.goto(pathToFileURL(report).href + '#sub/deeper');
  await page.waitForFunction(() => window.tamrixReport.draws > 0);
  assert.deepEqual((await state()).crumbs, ['tree', '/', 'sub', '/', 'deeper']);
  await samePicture('tree/sub/deeper');
  assert.deepEqual(problems, []);
  assert.deepEqual(strangers(), [], 'nothing but the file is requested');
  await page.close();

  // A link to a directory the report does not hold opens the deepest one it
  // names that exists and says so; the next picture takes the word away.
  {
    const f = await open(report, { width: 1000, height: 700 }, '#sub/gone%0A/deeper');
    const { state, redraw, samePicture } = on(f.page);
    assert.deepEqual((await state()).crumbs, ['tree', '/', 'sub']);
    assert.equal(await f.page.$eval('#status', (s) => s.textContent),
                 'No directory \u201cgone\n\u201d in tree/sub; showing tree/sub.');
    await samePicture('tree/sub');
    await redraw(() => f.page.evaluate(() => { location.hash = 'sub/deeper'; }));
    assert.equal(await f.page.$eval('#status', (s) => s.textContent), '');
    assert.deepEqual(f.problems, []);
    await f.page.close();
  }

  // A picture that cannot be drawn (here: the module's memory runs out)
  // says so and leaves the one shown as it was, its entries where they are.
  {
    const f = await open(report, { width: 1000, height: 700 });
    const before = await f.page.evaluate(() => window.tamrixReport.locate('tree/big.dat'));
    assert.ok(before, 'tree/big.dat is drawn');
    await f.page.evaluate(() => {
      // The module's exports, as the page's library calls reach them.
      window.tamrixReport.exports.malloc = () => 0;
      location.hash = 'sub';
    });
    await f.page.waitForFunction(() => window.tamrixReport.error !== '');
    assert.match(await f.page.$eval('#status', (s) => s.textContent), /^This report cannot be shown: out of memory/);
    assert.deepEqual(await f.page.evaluate(() => window.tamrixReport.locate('tree/big.dat')), before);
    await f.page.mouse.move(before.x, before.y);
    assert.equal(await f.page.$eval('#tooltip', (t) => t.textContent.split('\n')[0]), 'tree/big.dat');
    assert.deepEqual(f.problems, []);
    await f.page.close();
  }

  // The report keeps the options it was written with; on a screen of two
  // device pixels to a CSS pixel, the canvas has the device's.
  {
    const p = await open(plain, { width: 700, height: 500, deviceScaleFactor: 2 }, '#sub');
    const { width } = await on(p.page, OTHER_OPTIONS).samePicture('tree/sub');
    const css = await p.page.$eval('#picture', (c) => c.getBoundingClientRect().width);
    assert.equal(width, 2 * css);
    assert.equal(await p.page.$eval('#entries tbody td:nth-child(2)', (td) => td.textContent), '3.0 kB');
    assert.deepEqual(p.problems, []);
    await p.page.close();
  }

  // Folding: "many" has five files; with a limit of three entries its two
  // largest stay and the other three are one entry.
  {
    const f = await open(folded, { width: 1000, height: 700 }, '#many');
    const rows = await f.page.$$eval('#entries tbody tr', (r) => r.map((x) => [...x.cells].map((c) => c.textContent)));
    assert.deepEqual(rows, [['a.log', '800 bytes', '52.6%', ''], ['b.log', '600 bytes', '39.5%', ''],
      ['3 small files', '120 bytes', '7.9%', '3']]);
    assert.match(await f.page.$eval('#folded', (p) => p.textContent),
      /^Directories of more than 3 entries show their smallest files as one entry \(1 directory, 3 files;/);
    const at = await f.page.evaluate(() => window.tamrixReport.locate('tree/many/3 small files'));
    await f.page.mouse.move(at.x, at.y);
    assert.equal(await f.page.$eval('#tooltip', (t) => t.textContent.split('\n')[1]),
      '120 bytes, the smallest files of many, folded');
    assert.deepEqual(f.problems, []);
    assert.deepEqual(f.strangers(), []);
    await f.page.close();
  }

  // At 1366x768 a name of 160 characters with no break in it neither
  // widens the panel nor shrinks the picture.
  {
    const l = await open(report, { width: 1366, height: 768 });
    const lp = on(l.page);
    await lp.redraw(() => lp.click('tree/long/short.c'));
    await l.page.mouse.move(10, 10);
    const got = await l.page.evaluate(() => {
      const aside = document.querySelector('aside');
      return {
        picture: document.getElementById('picture').getBoundingClientRect().width,
        panelOverflow: aside.scrollWidth - aside.clientWidth,
        pageOverflow: document.documentElement.scrollWidth - window.innerWidth,
      };
    });
    assert.deepEqual((await lp.state()).entries, [LONG, 'short.c']);
    assert.ok(got.picture >= 0.6 * 1366, `the picture is ${got.picture} px wide`);
    assert.equal(got.panelOverflow, 0);
    assert.equal(got.pageOverflow, 0);
    await lp.samePicture('tree/long');
    await l.page.close();
  }

  // On a phone's width the list goes below the picture, which takes the
  // whole width; beside it, the list's names had no room left at all.
  {
    const n = await open(report, { width: 390, height: 844 });
    const got = await n.page.evaluate(() => ({
      picture: document.getElementById('picture').getBoundingClientRect().width,
      name: document.querySelector('#entries tbody td').getBoundingClientRect().width,
      pageOverflow: document.documentElement.scrollWidth - window.innerWidth,
    }));
    assert.ok(got.picture >= 0.9 * 390, `the picture is ${got.picture} px wide`);
    assert.ok(got.name >= 100, `the list's names are ${got.name} px wide`);
    assert.equal(got.pageOverflow, 0);
    const np = on(n.page);
    await np.samePicture('tree');
    await np.redraw(() => np.click('tree/sub'));
    await np.samePicture('tree/sub');
    assert.deepEqual(n.problems, []);
    await n.page.close();
  }
  // Each directory has a fragment of its own: the second of two whose names
  // display alike opens, and opens again after a reload.
  {
    const f = await open(namesReport, { width: 1000, height: 700 });
    const { redraw } = on(f.page);
    const entries = () => f.page.$$eval('#entries tbody tr', (r) => r.map((x) => x.cells[0].textContent));
    const reload = async () => {
      await f.page.reload();
      await f.page.waitForFunction(() => window.tamrixReport.draws > 0 || window.tamrixReport.error);
    };
    // Largest first: caf\xe9 (9000 bytes), then caf\xe8; each opens, also
    // after a reload.
    assert.deepEqual((await entries()).slice(0, 2), ['caf\uFFFD/', 'caf\uFFFD/']);
    for (const [row, hash, inside] of [[1, '#caf%E9', 'one.txt'], [2, '#caf%E8', 'two.c']]) {
      await redraw(() => f.page.click(`#entries tbody tr:nth-child(${row}) button`));
      assert.equal(await f.page.evaluate(() => location.hash), hash);
      assert.deepEqual(await entries(), [inside]);
      await reload();
      assert.deepEqual(await entries(), [inside], 'after a reload');
      if (row === 1) await redraw(() => f.page.click('#crumbs button'));
    }
    assert.deepEqual(await f.page.$$eval('#crumbs > *', (c) => c.map((e) => e.textContent)), ['names', '/', 'caf\uFFFD']);
    // The header keeps the scan's total and shows the directory's beside it.
    assert.deepEqual(await f.page.evaluate(() => [document.getElementById('summary').textContent,
      document.getElementById('dirsummary').textContent]),
    [`${MANY + 4} files, 25.7 KiB in apparent size`, 'names/caf\uFFFD: 1 file, 8.6 KiB']);
    await redraw(() => f.page.click('#crumbs button'));
    assert.equal(await f.page.$eval('#dirsummary', (e) => e.textContent), '');

    // Names sort as a person reads them: aarch64 before X11.
    await f.page.click('#entries th button[data-sort="name"]');
    assert.deepEqual(await entries(), ['aarch64/', 'caf\uFFFD/', 'caf\uFFFD/', 'many/', 'X11/']);

    // The table shows 100 entries, and the rest on demand.
    await redraw(() => f.page.evaluate(() => { location.hash = 'many'; }));
    assert.equal((await entries())[10], 'f10.dat', 'numbers by value');
    await f.page.click('#entries th button[data-sort="size"]');
    assert.equal((await entries()).length, 101);
    assert.equal((await entries()).at(-1), '30 more entries, smaller: show them');
    await f.page.click('#entries tr.more button');
    const all = await entries();
    assert.equal(all.length, MANY);
    assert.deepEqual([all[0], all[99], all[100], all.at(-1)], ['f129.dat', 'f30.dat', 'f29.dat', 'f0.dat']);

    // Search lists every match, largest first, fifty at a time; a click on
    // one opens its directory with it lit, its row shown.
    await redraw(() => f.page.click('#crumbs button'));
    await f.page.type('#search', '.DAT');
    await f.page.waitForFunction(() => window.tamrixReport.searched === '.DAT');
    // Each match: its name, where it is, its size.
    const listed = () => f.page.$$eval('#matches li', (l) => l.map((x) => [...x.children].map((c) => c.textContent).join('|')));
    assert.equal(await f.page.$eval('#found', (e) => e.textContent), `${MANY} matches drawn here, ${MANY} names in all`);
    assert.equal((await listed()).length, 51);
    assert.deepEqual((await listed()).slice(0, 2), ['f129.dat|names/many|130 bytes', 'f128.dat|names/many|129 bytes']);
    assert.equal((await listed()).at(-1), '80 more matches, smaller: show 50 more');
    await f.page.click('#matches li.more button');
    assert.equal(await f.page.evaluate(() => document.activeElement.textContent), 'f79.dat', 'the keyboard is on the 51st');
    await f.page.click('#matches li.more button');
    assert.equal((await listed()).length, MANY);
    await redraw(() => f.page.click('#matches li:last-child button'));  // f0.dat, the smallest
    assert.equal(await f.page.evaluate(() => location.hash), '#many');
    const selected = await f.page.$$eval('#entries tr[aria-selected="true"]', (r) => r.map((x) => x.cells[0].textContent));
    assert.deepEqual(selected, ['f0.dat']);
    assert.equal((await entries()).length, MANY, 'the table grew to the entry');
    assert.equal(await f.page.$eval('#search', (e) => e.value), '.DAT', 'the search stays');
    await f.page.screenshot({ path: join(process.env.TAMRIX_SCREENSHOTS ?? scratch, 'report-search.png') });
    assert.deepEqual(f.problems, []);
    await f.page.close();
  }

  // A saved scan of / with two directories named d: each opens, also
  // after a reload; its crumbs read "/ usr", not "/ / usr".
  {
    const f = await open(twiceReport, { width: 1000, height: 700 });
    const { redraw } = on(f.page);
    const entries = () => f.page.$$eval('#entries tbody tr', (r) => r.map((x) => x.cells[0].textContent));
    assert.deepEqual(await entries(), ['big/', 'd/', 'd/', 'd', 'usr/']);
    for (const [row, inside] of [[2, 'second'], [3, 'first']]) {
      await redraw(() => f.page.click(`#entries tbody tr:nth-child(${row}) button`));
      assert.deepEqual(await entries(), [inside]);
      await f.page.reload();
      await f.page.waitForFunction(() => window.tamrixReport.draws > 0 || window.tamrixReport.error);
      assert.deepEqual(await entries(), [inside], 'after a reload');
      await redraw(() => f.page.click('#crumbs button'));
    }
    // The rest of a long table, a thousand at a click.
    await redraw(() => f.page.evaluate(() => { location.hash = 'big'; }));
    for (const [rows, last] of [[101, '1,050 more entries, smaller: show 1,000 more'],
      [1101, '50 more entries, smaller: show them'], [BIG, `e${BIG - 1}`]]) {
      const got = await entries();
      assert.deepEqual([got.length, got.at(-1)], [rows, last]);
      if (rows < BIG) await f.page.click('#entries tr.more button');
    }
    await redraw(() => f.page.evaluate(() => { location.hash = 'usr'; }));
    assert.deepEqual(await f.page.$$eval('#crumbs > *', (c) => c.map((e) => e.textContent)), ['/', 'usr']);
    assert.equal(await f.page.evaluate(() => document.title), '/usr - tamrix-treemap');
    assert.deepEqual(f.problems, []);
    await f.page.close();
  }
  // A comparison: the views "change" (the tool's picture with --compare),
  // "now" and "before", and the sizes and areas switched, each the tool's
  // picture of the same; the tooltip gives both sizes and both states.
  {
    const f = await open(cmpReport, { width: 900, height: 600 });
    const { redraw, hover } = on(f.page);
    const canvas = async () => {
      const got = await f.page.evaluate(() => {
        const c = document.getElementById('picture');
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return { width: c.width, height: c.height, pixels: btoa(text) };
      });
      return { ...got, pixels: Buffer.from(got.pixels, 'base64') };
    };
    const views = [ // the controls set, the tool's options for the same picture
      [{}, ['cmp', `--compare=${cmpBefore}`, '--apparent-size']],
      [{ viewmode: 'now' }, ['cmp', '--apparent-size']],
      [{ viewmode: 'before' }, [`--import=${cmpBefore}`, '--apparent-size']],
      [{ viewmode: 'now', measure: 'disk' }, ['cmp']],
      [{ viewmode: 'change', area: 'files' }, ['cmp', `--compare=${cmpBefore}`, '--apparent-size', '--weight=files']],
      [{ viewmode: 'now', colour: 'age', area: 'size', measure: 'apparent' }, ['cmp', '--apparent-size', '--colour=age']],
    ];
    assert.equal(await f.page.$eval('#viewmode', (e) => e.value), 'change');
    for (const [controls, options] of views) {
      for (const [id, value] of Object.entries(controls)) {
        await redraw(() => f.page.select('#' + id, value));
      }
      const got = await canvas();
      const png = join(scratch, 'cmp-view.png');
      execFileSync(tool, [...options, '-q', '--labels=none', '--legend=none', '-s', `${got.width}x${got.height}`, '-o', png], { cwd: scratch });
      const want = decodePng(readFileSync(png));
      assert.ok(got.pixels.equals(Buffer.from(want.pixels)), JSON.stringify(controls));
      if (!controls.viewmode || controls.viewmode === 'change') {
        assert.ok((await f.page.$eval('#legend', (e) => e.textContent)).includes('grown to 4x or more'));
      }
    }
    await redraw(() => f.page.select('#viewmode', 'change'));
    await redraw(() => f.page.select('#area', 'size'));
    await hover('cmp/grow.dat');
    const tip = (await f.page.$eval('#tooltip', (t) => t.textContent)).split('\n');
    assert.match(tip[2], /^now .* on disk, 78\.1 KiB apparent$/);
    assert.match(tip[3], /^before .* on disk, 9\.8 KiB apparent$/);
    // The list gives the sizes the controls show: now or before, either measure.
    const sizeOf = (entry) => f.page.$$eval('#entries tbody tr', (rows, e) =>
      rows.find((r) => r.cells[0].textContent === e).cells[1].textContent, entry);
    assert.equal(await sizeOf('grow.dat'), '78.1 KiB');
    await redraw(() => f.page.select('#viewmode', 'before'));
    assert.equal(await sizeOf('grow.dat'), '9.8 KiB');
    assert.equal(await sizeOf('new/'), '0 bytes');
    await redraw(() => f.page.select('#viewmode', 'change'));
    await f.page.screenshot({ path: join(process.env.TAMRIX_SCREENSHOTS ?? scratch, 'report-compare.png') });
    assert.deepEqual(f.problems, []);
    await f.page.close();
  }
  console.log('html report: pictures byte for byte, walking, keyboard, hover, key, search, folding, names, widths, comparison views; nothing requested');
});
