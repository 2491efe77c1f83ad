// SPDX-License-Identifier: MIT
// Where the tests find the module: TAMRIX_WASM (ctest sets it), else the
// wasm preset's output.
import { fileURLToPath } from 'node:url';

export function wasmPath() {
  return process.env.TAMRIX_WASM ??
    fileURLToPath(new URL('../../../build/wasm/tamrix_renderer.wasm', import.meta.url));
}
