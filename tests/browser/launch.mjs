// SPDX-License-Identifier: MIT
// Starts the system's Chromium headless for a browser test. Finds it through
// TAMRIX_CHROMIUM or on PATH; the test skips (exit 77) when there is none.
// puppeteer-core drives it and downloads nothing: from the directory
// TAMRIX_BROWSER_PACKAGES names (where the test workflow installs it with
// install.mjs), or else from node_modules beside this file.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const SKIP = 77;

export function findChromium() {
  const configured = process.env.TAMRIX_CHROMIUM;
  if (configured) return existsSync(configured) ? configured : null;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not on PATH; try the next name
    }
  }
  return null;
}

async function importPuppeteer() {
  const packages = process.env.TAMRIX_BROWSER_PACKAGES;
  if (!packages) return (await import('puppeteer-core')).default;
  const entry = createRequire(join(packages, 'package.json')).resolve('puppeteer-core');
  const module = await import(pathToFileURL(entry));
  // Imported from its CommonJS entry, the package is the default export,
  // which carries a default of its own.
  return module.default?.launch ? module.default : module.default.default;
}

// Returns { browser, close } or exits with SKIP when no browser is installed
// or puppeteer-core cannot be found.
export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) {
    console.log('SKIP: no chromium found (set TAMRIX_CHROMIUM or install Debian\'s chromium)');
    process.exit(SKIP);
  }
  let puppeteer;
  try {
    puppeteer = await importPuppeteer();
  } catch {
    console.log('SKIP: puppeteer-core is not installed (the test workflow installs it; or run ' +
      'npm ci --prefix tests/browser)');
    process.exit(SKIP);
  }
  const profile = mkdtempSync(join(tmpdir(), 'tamrix-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: true });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
