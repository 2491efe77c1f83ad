// SPDX-License-Identifier: MIT
// Types of the tamrix_renderer JavaScript binding (tamrix_renderer.mjs).

/**
 * One shaded rectangle. Edges in canvas pixels; right and bottom exclusive.
 * A field of another name (such as `colour`) throws a TypeError.
 */
export interface Tile {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  /** Cushion height h = quadX x² + linX x + quadY y² + linY y, in canvas coordinates; default 0. */
  quadX?: number;
  linX?: number;
  quadY?: number;
  linY?: number;
  /** Base colour: byte k is shaded into pixel byte k. Default [128, 128, 128]. */
  color?: ArrayLike<number>;
}

/**
 * One rectangle to frame: level below 2 gives two pixels, 2 or more one pixel.
 * A field of another name throws a TypeError.
 */
export interface Outline {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  /** A 32-bit integer; default 0. */
  level?: number;
}

export type TileTuple = [number, number, number, number, number, number, number, number, ArrayLike<number>];
export type OutlineTuple = [number, number, number, number, number];

/**
 * Records as objects or tuples, or already packed in the library's layout. A
 * hole in a sparse array throws, as an undefined record does.
 */
export type Tiles = Iterable<Tile | TileTuple> | ArrayBuffer | ArrayBufferView | null | undefined;
export type Outlines = Iterable<Outline | OutlineTuple> | ArrayBuffer | ArrayBufferView | null | undefined;

/** A rectangle of whole pixels inside the canvas. */
export type Region = { x: number; y: number; width: number; height: number } | [number, number, number, number];

export interface RenderOptions {
  /** The ambient light term, used as given (not clamped); default 0.2. */
  ambient?: number;
  /** Whether to draw the outline frames; default true. */
  showOutlines?: boolean;
}

export type Pixels = Uint8ClampedArray | Uint8Array;

export const TILE_BYTES: 72;
export const OUTLINE_BYTES: 40;
export const BACKGROUND_PIXEL: readonly [0x2e, 0x1a, 0x1a, 0xff];
export const OUTLINE_PIXEL: readonly [0x0f, 0x0f, 0x1a, 0xff];

export type ModuleSource =
  | string | URL | Response | PromiseLike<Response> | ArrayBuffer | ArrayBufferView
  | PromiseLike<ArrayBuffer | ArrayBufferView> | WebAssembly.Module | WebAssembly.Instance;

/** Loads the module; by default tamrix_renderer.wasm beside the binding. */
export function load(source?: ModuleSource): Promise<Renderer>;

export function packTiles(tiles: Iterable<Tile | TileTuple>): Uint8Array;
export function packOutlines(outlines: Iterable<Outline | OutlineTuple>): Uint8Array;

export class Renderer {
  constructor(instance: WebAssembly.Instance);
  /** The library's version, such as "2.0.35". */
  readonly version: string;
  /** A whole scene in a new buffer of width × height × 4 bytes. */
  renderScene(tiles: Tiles, outlines: Outlines, width: number, height: number,
              options?: RenderOptions): Uint8ClampedArray;
  /** Draws over `pixels` in place and returns it. */
  renderOverlay<P extends Pixels>(pixels: P, tiles: Tiles, outlines: Outlines, width: number,
                                  height: number, options?: RenderOptions): P;
  /** Redraws `region` of a whole-scene picture in place; nothing outside it changes. */
  renderSceneRegion<P extends Pixels>(pixels: P, tiles: Tiles, outlines: Outlines, width: number,
                                      height: number, region: Region, options?: RenderOptions): P;
  /** Draws over `pixels` inside `region` only. */
  renderOverlayRegion<P extends Pixels>(pixels: P, tiles: Tiles, outlines: Outlines, width: number,
                                        height: number, region: Region, options?: RenderOptions): P;
}
