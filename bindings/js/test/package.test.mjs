// SPDX-License-Identifier: MIT
// npm pack makes a package holding what a user needs and nothing else, and
// it installs and renders from where npm puts it; its README tells the truth.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { after, test } from 'node:test';

import { pack } from '../pack.mjs';
import { OUTLINE_PIXEL, load } from '../tamrix_renderer.mjs';
import { wasmPath } from './wasm_path.mjs';

const work = mkdtempSync(join(tmpdir(), 'tamrix-package-'));
after(() => rmSync(work, { recursive: true, force: true }));
const { tarball, files } = pack({ wasm: wasmPath(), out: work });

test('the tarball holds the binding, its module, types, README and example', () => {
  const expected = [
    'README.md', 'example/index.html', 'example/main.mjs', 'example/serve.mjs', 'example/treemap.mjs',
    'package.json', 'tamrix_renderer.d.ts', 'tamrix_renderer.mjs', 'tamrix_renderer.wasm',
  ];
  if (existsSync(new URL('../../../LICENSE', import.meta.url))) expected.push('LICENSE');
  assert.deepEqual([...files].sort(), expected.sort());
});

test('the installed package finds its module and renders', () => {
  const project = join(work, 'project');
  mkdirSync(project);
  writeFileSync(join(project, 'package.json'), '{ "private": true, "type": "module" }\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', tarball],
               { cwd: project, stdio: ['ignore', 'ignore', 'inherit'] });
  const script = `
    import { load } from 'tamrix-renderer';
    const tr = await load();
    const px = tr.renderScene([{ x0: 0, y0: 0, x1: 1, y1: 1, color: [200, 100, 50] }], [], 1, 1);
    console.log(tr.version, [...px].join(' '));`;
  const out = execFileSync('node', ['--input-type=module', '-e', script], { cwd: project, encoding: 'utf8' });
  const version = process.env.TAMRIX_VERSION ?? out.split(' ')[0];
  assert.equal(out.trim(), `${version} 231 131 81 255`);
});

const README = readFileSync(new URL('../README.md', import.meta.url), 'utf8');

test("the README's example draws its tile inside its frame", async () => {
  const code = /## Use\n\n```js\n([^]*?)```/.exec(README)[1].replace(/^import .*\n/m, '');
  let image;
  const ctx = { putImageData: (drawn) => { image = drawn; } };
  class ImageData {
    constructor(data, width, height) {
      Object.assign(this, { data, width, height });
    }
  }
  const AsyncFunction = (async () => {}).constructor;
  await new AsyncFunction('load', 'ctx', 'ImageData', code)(() => load(wasmPath()), ctx, ImageData);
  const framed = (x, y) => {
    const at = (y * image.width + x) * 4;
    return image.data.subarray(at, at + 4).every((b, k) => b === OUTLINE_PIXEL[k]);
  };
  const cases = [[0, 0, true], [1, 1, true], [63, 47, true], [62, 46, true], [2, 2, false],
                 [61, 45, false], [32, 24, false]];
  for (const [x, y, frame] of cases) assert.equal(framed(x, y), frame, `pixel (${x}, ${y})`);
});

test("the README gives the module's size", {
  skip: process.env.TAMRIX_WASM_SIMD === 'OFF' && 'the README gives the SIMD128 module\'s size',
}, () => {
  const [, stated, zipped] = /`tamrix_renderer\.wasm`, (?:about )?(\d+) KB, (\d+) KB gzipped/.exec(README)
    .map(Number);
  const bytes = readFileSync(wasmPath());
  // Compilers move them by a few percent; a tenth off is a stale figure.
  for (const [size, figure, what] of [[bytes.length, stated, 'module'],
    [gzipSync(bytes, { level: 9 }).length, zipped, 'gzipped']]) {
    assert.ok(Math.abs(size / 1000 - figure) <= figure / 10,
              `${what}: ${size} bytes, the README says ${figure} KB`);
  }
});
