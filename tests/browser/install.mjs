// SPDX-License-Identifier: MIT
// Installs the browser tests' npm packages (puppeteer-core, as locked in
// package-lock.json beside this file) into DIR/node_modules, from npm's
// cache where it has them. The test workflow runs it before the browser
// tests, which find the packages through TAMRIX_BROWSER_PACKAGES=DIR.
//
// Usage: node install.mjs DIR
// Exits 77 (skipped), saying why, when npm is missing or cannot install
// them (no network and nothing in the cache): the browser tests then skip.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const SKIP = 77;
const here = dirname(fileURLToPath(import.meta.url));
const dir = resolve(process.argv[2]);
const lock = join(here, 'package-lock.json');
const installed = join(dir, 'package-lock.json');

const same = (a, b) => existsSync(a) && existsSync(b) && readFileSync(a).equals(readFileSync(b));
if (same(lock, installed) && existsSync(join(dir, 'node_modules', 'puppeteer-core', 'package.json'))) {
  console.log(`the browser tests' packages are installed in ${dir}`);
  process.exit(0);
}
mkdirSync(dir, { recursive: true });
for (const name of ['package.json', 'package-lock.json']) copyFileSync(join(here, name), join(dir, name));
try {
  execFileSync('npm', ['ci', '--prefer-offline', '--no-audit', '--no-fund', '--fetch-retries=1'], {
    cwd: dir,
    stdio: ['ignore', 'inherit', 'inherit'],
    timeout: 240000,
  });
} catch (e) {
  console.log(`SKIP: npm could not install the browser tests' packages in ${dir} (${e.message.split('\n')[0]})`);
  process.exit(SKIP);
}
console.log(`installed the browser tests' packages in ${dir}`);
