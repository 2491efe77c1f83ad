// SPDX-License-Identifier: MIT
// Types of the tamrix_renderer and tamrix_layout JavaScript binding
// (tamrix_renderer.mjs).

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

/**
 * One node of a tree to lay out, listed after its parent (node 0, the root,
 * has parent -1). A field of another name throws a TypeError.
 */
export interface Node {
  /** A leaf's size (any finite number >= 0); a group weighs its children's sum. Default 0. */
  weight?: number;
  /** Index of the parent, a group earlier in the list; -1 for the root. */
  parent: number;
  /** A leaf's tile colour, copied into its tile. Default [128, 128, 128]. */
  color?: ArrayLike<number>;
  /** A group (framed, its children inside) rather than a leaf (a tile). Default false. */
  group?: boolean;
}

export type NodeTuple = [number, number, ArrayLike<number>, boolean];

/**
 * Nodes as columns, typed arrays of one length each (color: three bytes a
 * node); those left out take a Node's defaults.
 */
export interface NodeColumns {
  weight?: Float64Array;
  parent: Int32Array;
  color?: Uint8Array | Uint8ClampedArray;
  /** Not 0 for a group. */
  group?: Uint8Array;
}

/**
 * Nodes as objects or tuples, as columns, or already packed in the
 * library's 16-byte layout. Unlike records, null and undefined throw a
 * TypeError.
 */
export type Nodes = Iterable<Node | NodeTuple> | NodeColumns | ArrayBuffer | ArrayBufferView;

export interface LayoutOptions {
  /** The rectangle to fill, edges rounded to whole pixels; default [0, 0, width, height]. */
  rect?: { x0: number; y0: number; x1: number; y1: number } | [number, number, number, number];
  /** Frame every group with an outline, its children inside; default true. */
  frames?: boolean;
  /** The root's cushion ridge height; default the library's, 0.12. */
  ridgeHeight?: number;
  /** Each level's ridge height is its parent's times this; default 0.85. */
  ridgeFalloff?: number;
  /** The order children are placed in; default 'largest-first' (ties in the given order). */
  order?: 'largest-first' | 'as-given';
  /** Leaves narrower or lower than this many pixels are not drawn; default 1. */
  minLeafSize?: number;
  /**
   * Pixels kept at the top of each group, inside its frame, for its name: only groups whose
   * inside is at least four bands wide and high get one. Default 0: no bands.
   */
  headerHeight?: number;
  /**
   * Above 0, the most slope a tile's groups add to it (in x and in y), so that tiles deep in the
   * far corner of a large directory still face the light. Default 0: no bound.
   */
  inheritedSlopeLimit?: number;
}

/** What picture() returns. */
export interface Picture {
  /** width * height * 4 bytes, as treemap() gives them. */
  pixels: Uint8ClampedArray;
  /** As Layout.rects. */
  rects: Int32Array;
  /** As Layout.labelBoxes. */
  labelBoxes: Int32Array;
}

export interface Layout {
  /** One 72-byte tile record per leaf drawn, ready for renderScene. */
  tiles: Uint8Array;
  /** One 40-byte outline record per group drawn (level = depth). */
  outlines: Uint8Array;
  /** The node each tile stands for. */
  tileNodes: Int32Array;
  /** The node each outline stands for. */
  outlineNodes: Int32Array;
  /** Every node's rectangle, x0, y0, x1, y1 in whole pixels; zeros where it is not drawn. */
  rects: Int32Array;
  /**
   * Every node's label box, as rects: a group's band, a leaf's tile where a line of
   * headerHeight pixels fits (four times that wide); zeros elsewhere, and all zeros without
   * headerHeight.
   */
  labelBoxes: Int32Array;
}

export const TILE_BYTES: 72;
export const OUTLINE_BYTES: 40;
export const NODE_BYTES: 16;
/** The layout's C records: each one's size in bytes and its fields' byte offsets, by their C names. */
export const LAYOUT_RECORDS: Readonly<Record<
  'tamrix_layout_node' | 'tamrix_layout_rect' | 'tamrix_layout_options' | 'tamrix_layout_result',
  { readonly bytes: number; readonly fields: Readonly<Record<string, number>> }>>;
export const BACKGROUND_PIXEL: readonly [0x2e, 0x1a, 0x1a, 0xff];
export const OUTLINE_PIXEL: readonly [0x0f, 0x0f, 0x1a, 0xff];

export type ModuleSource =
  | string | URL | Response | PromiseLike<Response> | ArrayBuffer | ArrayBufferView
  | PromiseLike<ArrayBuffer | ArrayBufferView> | WebAssembly.Module | WebAssembly.Instance;

/** Loads the module; by default tamrix_renderer.wasm beside the binding. */
export function load(source?: ModuleSource): Promise<Renderer>;

export function packTiles(tiles: Iterable<Tile | TileTuple>): Uint8Array;
export function packOutlines(outlines: Iterable<Outline | OutlineTuple>): Uint8Array;
/** Tile records back as objects (quadX, linX, quadY, linY and color filled in). */
export function unpackTiles(tiles: ArrayBuffer | ArrayBufferView): Required<Tile>[];
export function unpackOutlines(outlines: ArrayBuffer | ArrayBufferView): Required<Outline>[];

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
  /** Lays a tree out over (0, 0, width, height); a node the library refuses throws a RangeError naming it. */
  layout(nodes: Nodes, width: number, height: number, options?: LayoutOptions): Layout;
  /** layout() then renderScene(): a tree's picture in a new buffer. */
  treemap(nodes: Nodes, width: number, height: number,
          options?: LayoutOptions & RenderOptions): Uint8ClampedArray;
  /**
   * What treemap() draws, with layout()'s rects and labelBoxes; the records
   * stay in the module between the layout and the drawing.
   */
  picture(nodes: Nodes, width: number, height: number,
          options?: LayoutOptions & RenderOptions): Picture;
  /** Draws over `pixels` inside `region` only. */
  renderOverlayRegion<P extends Pixels>(pixels: P, tiles: Tiles, outlines: Outlines, width: number,
                                        height: number, region: Region, options?: RenderOptions): P;
}
