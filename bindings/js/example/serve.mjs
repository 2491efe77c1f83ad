// SPDX-License-Identifier: MIT
// A small static server for the example page, on 127.0.0.1 only: serves the
// binding's directory, with tamrix_renderer.wasm from wherever it was built.
//
//   node example/serve.mjs [--port 8000] [--wasm build/wasm/tamrix_renderer.wasm]
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

const ROOT = fileURLToPath(new URL('..', import.meta.url));

// The module beside the binding (an installed package), else the wasm
// preset's output (a source tree).
function defaultWasm() {
  const packaged = join(ROOT, 'tamrix_renderer.wasm');
  return existsSync(packaged) ? packaged : resolve(ROOT, '../../build/wasm/tamrix_renderer.wasm');
}

function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

// Resolves to { url, close() }; port 0 picks a free one.
export function serve({ root = ROOT, wasm = defaultWasm(), port = 0 } = {}) {
  const base = resolve(root);
  const server = createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path === '/') {
      res.writeHead(302, { Location: '/example/' }).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = path === '/tamrix_renderer.wasm' ? wasm : resolve(base, `.${path}`);
    if ((file !== wasm && !file.startsWith(base + sep)) || !isFile(file)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end(`not found: ${path}\n`);
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const args = process.argv.slice(2);
  const option = (name) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : undefined;
  };
  // A message, not a stack trace, for what the user can mend.
  const fail = (message) => {
    console.error(message);
    process.exit(1);
  };
  const portText = option('--port') ?? '8000';
  const port = /^[0-9]{1,5}$/.test(portText) ? Number(portText) : NaN;
  if (!(port <= 65535)) fail(`--port must be a port number from 0 to 65535, not "${portText}"`);
  const wasm = resolve(option('--wasm') ?? defaultWasm());
  if (!isFile(wasm)) {
    fail(`no module at ${wasm}: build it with cmake --workflow --preset wasm, or pass --wasm`);
  }
  try {
    const { url } = await serve({ wasm, port });
    console.log(`Serving the example at ${url}example/ (Ctrl-C stops)`);
  } catch (e) {
    if (e.code === 'EADDRINUSE') {
      fail(`port ${port} on 127.0.0.1 is busy (is the example served already?): ` +
           'pass another with --port N, or --port 0 for any free one');
    }
    if (e.code === 'EACCES') fail(`port ${port} needs privileges: pass one above 1023 with --port N`);
    fail(`cannot serve on 127.0.0.1:${port}: ${e.message}`);
  }
}
