// SPDX-License-Identifier: MIT
// npm pack makes a package holding what a user needs and nothing else, and
// it installs and renders from where npm puts it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { pack } from '../pack.mjs';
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
