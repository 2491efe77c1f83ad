// SPDX-License-Identifier: MIT
// The example's server as a user starts it: it says where it serves, and
// what it cannot do (a busy port, a bad option) as one line and exit code 1,
// not a stack trace.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import { wasmPath } from './wasm_path.mjs';

const SERVE = fileURLToPath(new URL('../example/serve.mjs', import.meta.url));

// Runs serve.mjs with `args`; resolves to { code, stdout, stderr } once it exits.
async function run(args) {
  const child = spawn(process.execPath, [SERVE, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const [code] = await once(child, 'exit');
  return { code, stdout, stderr };
}

test('it serves the page and the module on the port asked for', async () => {
  const child = spawn(process.execPath, [SERVE, '--port', '0', '--wasm', wasmPath()],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const [line] = await once(child.stdout, 'data');
    const m = /^Serving the example at (http:\/\/127\.0\.0\.1:\d+\/)example\/ \(Ctrl-C stops\)\n$/
      .exec(String(line));
    assert.ok(m, String(line));
    const page = await fetch(`${m[1]}example/`);
    assert.match(await page.text(), /<canvas id="treemap"/);
    const wasm = await fetch(`${m[1]}tamrix_renderer.wasm`);
    assert.equal(wasm.headers.get('content-type'), 'application/wasm');
  } finally {
    child.kill();
  }
});

test('a busy port is named, with exit code 1', async () => {
  const holder = createServer();
  holder.listen(0, '127.0.0.1');
  await once(holder, 'listening');
  const { port } = holder.address();
  try {
    const { code, stdout, stderr } = await run(['--port', String(port), '--wasm', wasmPath()]);
    assert.equal(code, 1);
    assert.equal(stdout, '');
    assert.equal(stderr, `port ${port} on 127.0.0.1 is busy (is the example served already?): ` +
                         'pass another with --port N, or --port 0 for any free one\n');
  } finally {
    holder.close();
  }
});

test('bad options are refused in one line', async () => {
  const cases = [
    [['--port', 'abc'], '--port must be a port number from 0 to 65535, not "abc"\n'],
    [['--port', '65536'], '--port must be a port number from 0 to 65535, not "65536"\n'],
    [['--port', '0', '--wasm', '/nonexistent/m.wasm'],
      'no module at /nonexistent/m.wasm: build it with cmake --workflow --preset wasm, or pass --wasm\n'],
  ];
  for (const [args, message] of cases) {
    const { code, stdout, stderr } = await run(args);
    assert.deepEqual({ code, stdout, stderr }, { code: 1, stdout: '', stderr: message }, args.join(' '));
  }
});
