// SPDX-License-Identifier: MIT
// Makes the npm package: stages what package.json lists (the module from
// the build), the README and the licence in a scratch directory, and runs
// npm pack there. Prints the tarball's path.
//
//   node bindings/js/pack.mjs --wasm build/wasm/tamrix_renderer.wasm --out build/wasm
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const LICENSE = resolve(HERE, '../../LICENSE');

// Resolves to { tarball, files } (the paths inside the package).
export function pack({ wasm, out }) {
  const manifest = JSON.parse(readFileSync(join(HERE, 'package.json'), 'utf8'));
  const stage = mkdtempSync(join(tmpdir(), 'tamrix-npm-'));
  try {
    const copy = (from, to) => {
      mkdirSync(dirname(join(stage, to)), { recursive: true });
      copyFileSync(from, join(stage, to));
    };
    copy(join(HERE, 'package.json'), 'package.json');
    copy(join(HERE, 'README.md'), 'README.md');
    if (existsSync(LICENSE)) copy(LICENSE, 'LICENSE');
    for (const file of manifest.files) {
      copy(file === 'tamrix_renderer.wasm' ? wasm : join(HERE, file), file);
    }
    mkdirSync(out, { recursive: true });
    const [result] = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', resolve(out)], {
      cwd: stage, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'],
    }));
    return { tarball: join(resolve(out), result.filename), files: result.files.map((f) => f.path) };
  } finally {
    rmSync(stage, { recursive: true, force: true });
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const args = process.argv.slice(2);
  const option = (name) => args[args.indexOf(name) + 1];
  if (!args.includes('--wasm') || !args.includes('--out')) {
    console.error('usage: node pack.mjs --wasm PATH --out DIR');
    process.exit(2);
  }
  console.log(pack({ wasm: resolve(option('--wasm')), out: option('--out') }).tarball);
}
