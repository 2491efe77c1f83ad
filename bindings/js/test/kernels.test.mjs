// SPDX-License-Identifier: MIT
// The kernels inside the module's objects, through a probe module built of
// the same objects: a SIMD128 module must draw with the SIMD128 kernel (the
// digests alone would pass with the scalar one), a scalar module holds no
// other.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const probePath = process.env.TAMRIX_WASM_PROBE;

test('the module renders with the kernel it was built for', { skip: !probePath && 'TAMRIX_WASM_PROBE is not set' }, () => {
  const { exports: lib } = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(probePath)), {});
  lib._initialize();
  const name = (k) => {
    const bytes = new Uint8Array(lib.memory.buffer, lib.probe_kernel_name(k));
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  };
  const names = Array.from({ length: lib.probe_kernel_count() }, (_, k) => name(k));
  const simd = process.env.TAMRIX_WASM_SIMD === 'ON';
  assert.deepEqual(names, simd ? ['C', 'SIMD128'] : ['C']);
  assert.equal(name(lib.probe_best_kernel()), simd ? 'SIMD128' : 'C');
});
