// SPDX-License-Identifier: MIT
// The report page's modules under Node, on reports the tool writes: the
// data as the page reads it (every field, damaged data refused), the
// fragments that name directories (one for each, whatever their names),
// the order of names, search, and the picture drawn through the binding,
// byte for byte the tool's PNG of the same directory.
//
// Usage: TAMRIX_TREEMAP=PATH-TO-TAMRIX-TREEMAP node --test test_report_modules.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { inflateSync } from 'node:zlib';

import { ARRAYS, DIRECTORY, FOLDED, Ranking, escapeName, fromBase64, inflate, readTree } from '../treemap/report/data.mjs';
import { Painter, ageBand, changeBand, loadLibrary } from '../treemap/report/picture.mjs';
import { decodePng } from './report_page.mjs';

const tool = process.env.TAMRIX_TREEMAP;
const scratch = mkdtempSync(join(tmpdir(), 'tamrix-report-modules-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const run = (args, options = {}) => execFileSync(tool, ['-q', ...args],
  { cwd: scratch, stdio: ['ignore', 'pipe', 'inherit'], ...options });

// The parts the tool fills into the page.
function pageParts(file) {
  const html = readFileSync(file, 'latin1');
  const part = (id) => fromBase64(new RegExp(`<script type="application/[a-z-]+" id="${id}">([^<]*)</script>`).exec(html)[1]);
  return { data: part('data'), module: part('module') };
}
async function treeOf(file) { return readTree(await inflate(pageParts(file).data)); }

// A tree on disk: names are byte strings (Buffers), so that some are not
// UTF-8; sizes are apparent.
function makeTree(root, files) {
  for (const [path, size] of files) {
    const full = Buffer.concat([Buffer.from(root + '/'), path]);
    mkdirSync(Buffer.concat([full.subarray(0, full.lastIndexOf('/'))]), { recursive: true });
    writeFileSync(full, 'x'.repeat(size));
  }
}
const b = (s) => Buffer.from(s, 'latin1');

const FILES = [
  [b('big.dat'), 6000],
  [b('caf\xe9/one.txt'), 3000],      // two directories whose names display alike
  [b('caf\xe8/two.c'), 2000],
  [b('sub/deeper/small.txt'), 1000],
  [b('sub/mid.txt'), 1500],
  [b('many/a.log'), 800], [b('many/b.log'), 600], [b('many/c.log'), 50], [b('many/d.log'), 40],
];

let tree, report;
before(async () => {
  makeTree(join(scratch, 'tree'), FILES);
  report = join(scratch, 'report.html');
  run(['tree', '--apparent-size', `--html=${report}`, '--html-max-entries=3']);
  tree = await treeOf(report);
});

describe('data', () => {
  test('every field as the tool wrote it', () => {
    const byPath = new Map();
    for (let i = 0; i < tree.n; i++) byPath.set(tree.path(i), i);
    const entry = (p) => { assert.ok(byPath.has(p), p); return byPath.get(p); };
    assert.equal(tree.name(0), 'tree');
    assert.equal(tree.parent[0], -1);
    for (let i = 1; i < tree.n; i++) assert.ok(tree.parent[i] < i, 'parents come first');
    // Sizes, file counts, kinds.
    const rows = [ // path, size, files, kind
      ['tree', 14990, 9, DIRECTORY],
      ['tree/sub', 2500, 2, DIRECTORY],
      ['tree/sub/deeper/small.txt', 1000, 1, 'txt'],
      ['tree/big.dat', 6000, 1, 'dat'],
      ['tree/many', 1490, 4, DIRECTORY],
      ['tree/many/a.log', 800, 1, 'log'],
      ['tree/many/2 small files', 90, 2, FOLDED],
    ];
    for (const [p, size, files, kind] of rows) {
      const i = entry(p);
      assert.equal(tree.size[i], size, p);
      assert.equal(tree.files[i], files, p);
      if (typeof kind === 'string') assert.equal(tree.meta.extensions[tree.kind[i]][0], kind, p);
      else assert.equal(tree.kind[i], kind, p);
    }
    assert.equal(tree.weight[entry('tree/big.dat')], 6000);
    assert.deepEqual(Array.from(tree.kids(entry('tree/many')), (k) => tree.name(k)), ['a.log', 'b.log', '2 small files']);
    // Names that are not UTF-8 show as U+FFFD and keep their bytes.
    const cafes = Array.from(tree.kids(0)).filter((k) => tree.name(k) === 'caf\uFFFD');
    assert.deepEqual(cafes.map((k) => Buffer.from(tree.rawName(k)).toString('latin1')).sort(), ['caf\xe8', 'caf\xe9']);
    assert.equal(tree.meta.foldedDirs, 1);
    assert.equal(tree.meta.foldedFiles, 2);
    assert.equal(tree.meta.units, 'binary');
    assert.equal(tree.meta.frames, true);
  });

  test('the reader takes the arrays docs/report-format.md lists, in its order and at its offsets', () => {
    const doc = readFileSync(new URL('../../docs/report-format.md', import.meta.url), 'utf8');
    const TYPES = { f64: Float64Array, i32: Int32Array, u32: Uint32Array };
    // | `A + 8N` | `N` × f64 | `weight`: ... (and "with `compared` only:")
    const rows = [...doc.matchAll(/^\| `A(?: \+ (\d+)N)?` \| `N` × (\w+) \| (with `compared` only: )?`(\w+)`/gm)]
      .map(([, offset, type, compared, field]) => [field, TYPES[type], !!compared, Number(offset ?? 0)]);
    let offset = 0;
    const want = ARRAYS.map(([field, Type, compared]) => {
      const row = [field, Type, !!compared, offset];
      offset += Type.BYTES_PER_ELEMENT;
      return row;
    });
    assert.deepEqual(rows, want);
  });

  test('damaged data is refused, saying so', () => {
    const good = inflateSync(pageParts(report).data);
    const at = (buf, offset, value) => { const c = Buffer.from(buf); c.writeUInt32LE(value, offset); return c; };
    const metaLength = good.readUInt32LE(8), n = good.readUInt32LE(12);
    const arrays = Math.ceil((16 + metaLength) / 8) * 8;
    const cases = [ // what, bytes, message
      ['no header', good.subarray(0, 10), /cut short/],
      ['another magic', Buffer.concat([b('TMXQ'), good.subarray(4)]), /not of a known version/],
      ['another version', at(good, 4, 3), /not of a known version/],
      ['arrays cut', good.subarray(0, arrays + 8 * n), /cut short/],
      ['a name lost', good.subarray(0, good.lastIndexOf(0)), /names are damaged/],
      ['a parent after its child', at(good, arrays + 16 * n + 4, n - 1), /entry 1 is damaged/],
      ['a name id past the names', at(good, arrays + 20 * n + 4, 1e6), /entry 1 is damaged/],
      ['a kind past the extensions', at(good, arrays + 24 * n + 4 * (n - 1), 1e6), new RegExp(`entry ${n - 1} is damaged`)],
      ['a kind below folded', at(good, arrays + 24 * n + 4, -3 >>> 0), /entry 1 is damaged/],
    ];
    for (const [what, bytes, message] of cases) {
      const copy = new Uint8Array(bytes).buffer;
      assert.throws(() => readTree(copy), message, what);
    }
  });
});

describe('fragments', () => {
  test('every directory has its own, and it opens that directory', () => {
    const hashes = new Set();
    for (let i = 0; i < tree.n; i++) {
      if (!tree.isDir(i)) continue;
      const hash = tree.hashOf(i);
      assert.ok(!hashes.has(hash), `${hash} names two directories`);
      hashes.add(hash);
      assert.deepEqual(tree.dirOfHash('#' + hash), { dir: i, missing: null }, hash);
    }
    assert.ok(hashes.has('caf%E9') && hashes.has('caf%E8'));
    assert.ok(hashes.has('sub/deeper'));
  });

  test('links typed by hand, and to directories that are not there', () => {
    const find = (p) => { for (let i = 0; i < tree.n; i++) if (tree.path(i) === p) return i; return -1; };
    const sub = find('tree/sub'), deeper = find('tree/sub/deeper');
    const cases = [ // fragment, directory, first missing name
      ['', 0, null],
      ['#', 0, null],
      ['#sub/deeper/', deeper, null],
      ['#/sub//deeper', deeper, null],
      ['#sub/gone%0A/deeper', sub, 'gone\n'],
      ['#sub/deeper/small.txt', deeper, 'small.txt'],  // a file opens no directory
      ['#caf%C3%A9', 0, 'caf\u00e9'],  // the UTF-8 of a name whose bytes are Latin-1
      ['#sub;2', 0, 'sub;2'],  // no second sub
      ['#100%', 0, '100%'],
    ];
    for (const [hash, dir, missing] of cases) assert.deepEqual(tree.dirOfHash(hash), { dir, missing }, hash);
  });

  test('siblings of one name in a saved scan each get theirs', async () => {
    // ncdu's format: [major, minor, metadata, root], a directory an array
    // of its own entry and its children. Two directories d, a file d, and
    // a directory whose own name looks like a second d's fragment.
    const scan = [1, 2, { progname: 'test', progver: '1', timestamp: 0 },
      [{ name: '/r' },
        [{ name: 'd' }, { name: 'first', asize: 100, dsize: 100 }],
        [{ name: 'd' }, { name: 'second', asize: 300, dsize: 300 }],
        { name: 'd', asize: 50, dsize: 50 },
        [{ name: 'd;2' }, { name: 'third', asize: 20, dsize: 20 }]]];
    const saved = join(scratch, 'twice.json');
    writeFileSync(saved, JSON.stringify(scan));
    const out = join(scratch, 'twice.html');
    run([`--import=${saved}`, `--html=${out}`]);
    const t = await treeOf(out);
    const dirs = Array.from(t.kids(0)).filter((k) => t.isDir(k));
    const [d1, d2] = dirs.filter((k) => t.name(k) === 'd');
    const hashes = new Map(dirs.map((k) => [t.name(t.kids(k)[0]), t.hashOf(k)]));
    assert.deepEqual(hashes, new Map([[t.name(t.kids(d1)[0]), 'd'], [t.name(t.kids(d2)[0]), 'd;2'], ['third', 'd%3B2']]));
    for (const k of dirs) assert.deepEqual(t.dirOfHash(t.hashOf(k)), { dir: k, missing: null });
  });

  test('escaped names are those of encodeURIComponent where they are UTF-8', () => {
    for (const name of ['plain', 'a b', 'caf\u00e9', '<svg onload=x>', 'x;y#z?%', '\u{1F600}', "!~*'()-_."]) {
      assert.equal(escapeName(new TextEncoder().encode(name)), encodeURIComponent(name), name);
    }
  });
});

describe('names', () => {
  test('sort as a person reads them, ties by their bytes', async () => {
    const names = ['aarch64', 'X11', 'file10', 'file2', 'Zebra', 'apple', 'caf\u00e9', 'cafe', 'cafd'];
    const root = join(scratch, 'names');
    makeTree(root, names.map((n) => [Buffer.from(n), 10]));
    const out = join(scratch, 'names.html');
    run(['names', `--html=${out}`]);
    const t = await treeOf(out);
    const sorted = Array.from(t.kids(0)).sort((x, y) => t.compareNames(x, y)).map((k) => t.name(k));
    assert.deepEqual(sorted, ['aarch64', 'apple', 'cafd', 'cafe', 'caf\u00e9', 'file2', 'file10', 'X11', 'Zebra']);
  });

  test('search finds every name that holds the words, whatever the case, largest first', () => {
    const paths = (q) => tree.find(q).next(Infinity).map((i) => tree.path(i));
    assert.deepEqual(paths('LOG'), ['tree/many/a.log', 'tree/many/b.log']);
    assert.deepEqual(paths(' txt'), ['tree/caf\uFFFD/one.txt', 'tree/sub/mid.txt', 'tree/sub/deeper/small.txt']);
    assert.deepEqual(paths('small'), ['tree/sub/deeper/small.txt', 'tree/many/2 small files']);
    assert.deepEqual(paths('tree'), [], 'the root is not an entry of its own');
    assert.deepEqual(paths('   '), []);
  });

  test('matches come largest first, as many at a time as asked for', () => {
    // Sizes with ties, so that weight and then the tree's order decide.
    const sizes = [0, 5, 9, 5, 1, 9, 5, 0, 7];
    const t = { size: Float64Array.from(sizes), weight: Float64Array.from(sizes, (s, i) => (i === 6 ? s + 1 : s)) };
    const ranking = new Ranking(t, [8, 1, 2, 3, 4, 5, 6, 7]);
    assert.equal(ranking.length, 8);
    assert.deepEqual([ranking.next(3), ranking.next(1), ranking.rest, ranking.next(10), ranking.next(1)],
      [[2, 5, 8], [6], 4, [1, 3, 4, 7], []]);
    assert.deepEqual(Array.from(ranking.entries), [8, 1, 2, 3, 4, 5, 6, 7], 'the entries as given');
  });
});

describe('picture', () => {
  test('the bytes of the tool\'s picture of the same directory', async () => {
    // (The tool's pictures fold no files.)
    const whole = join(scratch, 'whole.html');
    run(['tree', '--apparent-size', '--labels=none', `--html=${whole}`]);
    const tree = await treeOf(whole);
    const { renderer } = await loadLibrary(pageParts(whole).module);
    const painter = new Painter(renderer, tree);
    const cases = [['tree', 0, 320, 200], ['tree/sub', 1, 97, 61], ['tree/many', 2, 1, 1]];
    for (const [dir, k, w, h] of cases) {
      let i = 0;
      while (tree.path(i) !== dir) i++;
      const view = painter.draw(i, w, h);
      const png = join(scratch, `zoom-${k}.png`);
      run(['tree', '--apparent-size', '--labels=none', '--legend=none', `--zoom=${dir}`, '-s', `${w}x${h}`, '-o', png]);
      const want = decodePng(readFileSync(png));
      assert.ok(Buffer.from(view.pixels.buffer, view.pixels.byteOffset, view.pixels.length).equals(want.pixels), dir);
      assert.equal(view.nodes[0], i);
      assert.equal(view.rects.length, 4 * view.nodes.length);
    }
  });

  test('every control draws the tool\'s picture of what it switches to', async () => {
    const same = (view, png, what) => {
      const want = decodePng(readFileSync(png));
      assert.ok(Buffer.from(view.pixels.buffer, view.pixels.byteOffset, view.pixels.length).equals(want.pixels), what);
    };
    // A report by disk use, switched to apparent sizes, to files and to age.
    const disk = join(scratch, 'disk.html');
    run(['tree', '--labels=none', `--html=${disk}`]);
    const t = await treeOf(disk);
    const { renderer } = await loadLibrary(pageParts(disk).module);
    const painter = new Painter(renderer, t);
    assert.deepEqual(painter.settings, { view: 'now', colour: 'kind', measure: 'disk', area: 'size', names: 'none' });
    const cases = [ // settings, the tool's options for the same picture
      [{}, []],
      [{ measure: 'apparent' }, ['--apparent-size']],
      [{ area: 'files' }, ['--weight=files']],
      [{ measure: 'apparent', colour: 'age' }, ['--weight=apparent', '--colour=age']],
    ];
    for (const [k, [settings, options]] of cases.entries()) {
      painter.settings = { ...painter.defaults, ...settings };
      const png = join(scratch, `control-${k}.png`);
      run(['tree', ...options, '--labels=none', '--legend=none', '-s', '160x100', '-o', png]);
      same(painter.draw(0, 160, 100), png, JSON.stringify(settings));
    }
    // Both sizes of every entry: the counted and the other measure.
    let big = 0;
    while (t.path(big) !== 'tree/big.dat') big++;
    assert.equal(t.sizeOf(big, 'apparent'), 6000);
    assert.equal(t.sizeOf(big, 'disk'), t.size[big]);
    assert.equal(t.sizeOf(0, 'apparent'), 14990);
  });

  test('a comparison: now, before and change, each the tool\'s picture', async () => {
    const root = join(scratch, 'cmp');
    makeTree(root, [[b('keep.txt'), 3000], [b('grow.dat'), 1000], [b('shrink.c'), 9000],
      [b('old/gone.h'), 4000]]);
    const before = join(scratch, 'before.json');
    run(['cmp', '--apparent-size', `--export=${before}`]);
    rmSync(join(root, 'old'), { recursive: true });
    makeTree(root, [[b('grow.dat'), 8000], [b('shrink.c'), 1000], [b('new/fresh.txt'), 2000]]);
    const html = join(scratch, 'cmp.html');
    run(['cmp', '--apparent-size', `--compare=${before}`, '--labels=none', `--html=${html}`]);
    const t = await treeOf(html);
    assert.equal(t.meta.compared, true);
    const at = (p) => { let i = 0; while (i < t.n && t.path(i) !== p) i++; assert.ok(i < t.n, p); return i; };
    assert.ok(t.isGone(at('cmp/old/gone.h')) && t.isGone(at('cmp/old')));
    assert.ok(t.isNew(at('cmp/new/fresh.txt')) && !t.isNew(at('cmp/grow.dat')));
    assert.equal(t.sizeOf(at('cmp/grow.dat'), 'apparent', 'before'), 1000);
    assert.equal(t.sizeOf(at('cmp/grow.dat'), 'apparent'), 8000);
    const { renderer } = await loadLibrary(pageParts(html).module);
    const painter = new Painter(renderer, t);
    assert.equal(painter.settings.view, 'change');  // the tool's picture with --compare
    const cases = [ // view, the tool's options for the same picture
      ['change', ['cmp', `--compare=${before}`]],
      ['now', ['cmp']],
      ['before', [`--import=${before}`]],
    ];
    for (const [view, options] of cases) {
      painter.settings = { ...painter.defaults, view };
      const png = join(scratch, `cmp-${view}.png`);
      run([...options, '--apparent-size', '--labels=none', '--legend=none', '-s', '120x90', '-o', png]);
      const drawn = painter.draw(0, 120, 90);
      const want = decodePng(readFileSync(png));
      assert.ok(Buffer.from(drawn.pixels.buffer, drawn.pixels.byteOffset, drawn.pixels.length).equals(want.pixels), view);
    }
  });

  test('bands of change and age as the tool draws them', () => {
    const bands = [ // before, now, new, band (the tool's Change)
      [100, 100, false, 4], [0, 0, false, 4], [100, 124, false, 3], [100, 125, false, 2],
      [100, 399, false, 2], [100, 400, false, 1], [0, 1, false, 1], [100, 81, false, 5],
      [100, 80, false, 6], [100, 26, false, 6], [100, 25, false, 7], [100, 0, false, 7], [0, 5, true, 0],
    ];
    for (const [before, now, isNew, band] of bands) assert.equal(changeBand(before, now, isNew), band, `${before} ${now}`);
    const day = 86400, now = 1800000000;
    const ages = [['d', '', day], ['w', '', 7 * day], ['m', '', 31 * day], ['y', '', 365 * day],
      ['3', '', 3 * 365 * day], ['10', '', 10 * 365 * day], ['old', '', 0], ['?', '', 0]];
    const cases = [[now + 1000, 0], [now - day + 1, 0], [now - day, 1], [now - 30 * day, 2],
      [now - 200 * day, 3], [now - 2 * 365 * day, 4], [now - 5 * 365 * day, 5], [now - 20 * 365 * day, 6], [NaN, 7]];
    for (const [mtime, band] of cases) assert.equal(ageBand(mtime, now, ages), band, String(mtime));
  });

  test('a picture the module has no memory for throws and says why', async () => {
    const { renderer, exports } = await loadLibrary(pageParts(report).module);
    const painter = new Painter(renderer, tree);
    exports.malloc = () => 0;
    assert.throws(() => painter.draw(0, 64, 64), /^Error: out of memory for a picture of 64x64$/);
  });
});
