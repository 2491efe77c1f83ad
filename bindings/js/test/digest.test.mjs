// SPDX-License-Identifier: MIT
// The WebAssembly module, through the binding, gives the bytes of the
// native builds: the same scenes, the same digests.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { load } from '../tamrix_renderer.mjs';
import { DIGEST_CASES, fnv1a, prefill } from './scenes.mjs';
import { wasmPath } from './wasm_path.mjs';

const tr = await load(wasmPath());
const hex = (d) => `0x${d.toString(16).padStart(16, '0')}`;

for (const c of DIGEST_CASES) {
  test(`digest: ${c.name}`, () => {
    const s = c.make();
    const options = { ambient: s.ambient, showOutlines: true };
    let pixels = prefill(new Uint8ClampedArray(s.width * s.height * 4));
    if (c.overlay) tr.renderOverlay(pixels, s.tiles, s.outlines, s.width, s.height, options);
    else pixels = tr.renderScene(s.tiles, s.outlines, s.width, s.height, options);
    assert.equal(hex(fnv1a(pixels)), hex(c.digest));
  });
}

test('the table is the one the native tests commit', () => {
  const native = readFileSync(new URL('../../../tests/test_digest.cpp', import.meta.url), 'utf8');
  const table = native.slice(native.indexOf('const DigestCase CASES[]'));
  const digests = [...table.matchAll(/\b(0x[0-9a-f]{16})u\}/g)].map((m) => m[1]);
  assert.deepEqual(DIGEST_CASES.map((c) => hex(c.digest)), digests);
});
