// SPDX-License-Identifier: MIT
// The report's data (docs/report-format.md): the tree the tool wrote into
// the page, read into typed arrays, and what the page asks of it: names,
// paths, the fragment that names a directory, the order of names, search.
// Nothing here touches the document, so Node runs it as the page does.

// The bytes of a base64 text (the page's data and module are held so).
export function fromBase64(text) {
  text = text.trim();
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// The data is zlib-compressed as a whole.
export async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Response(stream).arrayBuffer();
}

export const MAGIC = 'TMXR';
export const VERSION = 2;
// kind of an entry that is not a file: a directory, or a directory's
// smallest files folded into one entry.
export const DIRECTORY = -1;
export const FOLDED = -2;
// With a comparison, what became of an entry: in both scans, new, or gone.
export const BOTH = 0, NEW = 1, GONE = 2;

// What encodeURIComponent leaves as it is; every other byte of a name is
// written %XX, so that a name's bytes, even those that are not UTF-8, make
// its fragment.
const UNRESERVED = /[A-Za-z0-9\-_.!~*'()]/;
// Marks the index of a directory among siblings of the same name (a saved
// scan may hold two): `;` is never left as it is in an escaped name.
const INDEX_MARK = ';';

// The arrays after the metadata, one value per entry each, in their order
// (docs/report-format.md): the field, its type, and whether only the data of
// a comparison holds it.
export const ARRAYS = [
  ['size', Float64Array], ['weight', Float64Array], ['parent', Int32Array], ['nameId', Uint32Array],
  ['kind', Int32Array], ['files', Uint32Array], ['other', Float64Array], ['mtime', Float64Array],
  ['before', Float64Array, true], ['beforeOther', Float64Array, true], ['state', Uint32Array, true],
];

const collator = new Intl.Collator(undefined, { numeric: true });

// Reads the data (an ArrayBuffer, inflated); throws an Error that says what
// is wrong with it.
export function readTree(buffer) {
  if (buffer.byteLength < 16) throw new Error('the report\'s data is cut short');
  const head = new DataView(buffer, 0, 16);
  const magic = String.fromCharCode(...new Uint8Array(buffer, 0, 4));
  if (magic !== MAGIC || head.getUint32(4, true) !== VERSION) throw new Error('the report\'s data is not of a known version');
  const metaLength = head.getUint32(8, true);
  const n = head.getUint32(12, true);
  let at = Math.ceil((16 + metaLength) / 8) * 8;
  if (16 + metaLength > buffer.byteLength) throw new Error('the report\'s data is cut short');
  const meta = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 16, metaLength)));
  const arrays = ARRAYS.filter(([, , compared]) => !compared || meta.compared);
  const perEntry = arrays.reduce((sum, [, Type]) => sum + Type.BYTES_PER_ELEMENT, 0);
  if (at + n * perEntry > buffer.byteLength) throw new Error('the report\'s data is cut short');
  const fields = { before: null, beforeOther: null, state: null };
  for (const [field, Type] of arrays) {
    fields[field] = new Type(buffer, at, n);
    at += n * Type.BYTES_PER_ELEMENT;
  }
  const { parent, nameId, kind } = fields;
  const nameBytes = new Uint8Array(buffer, at);
  // Bytes that are not UTF-8 show as U+FFFD (which is never NUL); the
  // fragment takes the bytes themselves.
  const names = new TextDecoder().decode(nameBytes).split('\0');
  if (names.length !== meta.names) throw new Error('the report\'s names are damaged');
  const nameStart = new Uint32Array(names.length + 1);
  for (let i = 0, k = 1; i < nameBytes.length; i++) if (nameBytes[i] === 0) nameStart[k++] = i + 1;
  nameStart[names.length] = nameBytes.length + 1;
  const kinds = meta.extensions.length;
  for (let i = 0; i < n; i++) {
    if (nameId[i] >= names.length || (i === 0 ? parent[i] !== -1 : parent[i] < 0 || parent[i] >= i) ||
        kind[i] < FOLDED || kind[i] >= kinds) {
      throw new Error(`the report's entry ${i} is damaged`);
    }
  }
  return new Tree({ n, meta, ...fields, names, nameBytes, nameStart });
}

// The tree of a report: entry 0 the root, every entry after its parent,
// each directory's children in the order the tool lays them out.
export class Tree {
  constructor(fields) {
    Object.assign(this, fields);
    const { n, parent } = this;
    const childStart = new Uint32Array(n + 1);
    for (let i = 1; i < n; i++) childStart[parent[i] + 1]++;
    for (let i = 0; i < n; i++) childStart[i + 1] += childStart[i];
    const fill = childStart.slice(0, n);
    const children = new Uint32Array(Math.max(0, n - 1));
    for (let i = 1; i < n; i++) children[fill[parent[i]]++] = i;
    this.childStart = childStart;
    this.children = children;
    this.lowerNames = null;
  }

  name(i) { return this.names[this.nameId[i]]; }
  isDir(i) { return this.kind[i] === DIRECTORY; }
  kids(i) { return this.children.subarray(this.childStart[i], this.childStart[i + 1]); }
  // The name's bytes as the tool read them.
  rawName(i) {
    const k = this.nameId[i];
    return this.nameBytes.subarray(this.nameStart[k], this.nameStart[k + 1] - 1);
  }
  // The entries from the root down to `i`.
  chain(i) { const c = []; for (; i >= 0; i = this.parent[i]) c.push(i); return c.reverse(); }
  path(i) { return this.chain(i).map((k) => this.name(k)).join('/').replace(/\/\/+/g, '/'); }
  // An entry's bytes in a measure ('disk' or 'apparent') and a state
  // ('now' or 'before'); -1 before for an entry that is new.
  sizeOf(i, measure, state = 'now') {
    const counted = (measure === 'apparent') === !!this.meta.apparent;
    if (state === 'before') return (counted ? this.before : this.beforeOther)[i];
    return (counted ? this.size : this.other)[i];
  }
  isNew(i) { return !!this.state && this.state[i] === NEW; }
  isGone(i) { return !!this.state && this.state[i] === GONE; }

  // The colour key's entry a file is drawn in; -1 for directories and
  // folded files.
  keyOf(i) { return this.kind[i] >= 0 ? this.meta.extensions[this.kind[i]][1] : -1; }

  // The fragment that opens directory `dir`: the path below the root, each
  // name's bytes escaped; a directory after a sibling of the same bytes
  // gets its place among them (`;2`), so that every directory has its own.
  hashOf(dir) {
    return this.chain(dir).slice(1).map((k) => {
      const raw = this.rawName(k);
      let index = 1;
      for (const s of this.kids(this.parent[k])) {
        if (s === k) break;
        if (this.isDir(s) && sameBytes(this.rawName(s), raw)) index++;
      }
      return escapeName(raw) + (index > 1 ? INDEX_MARK + index : '');
    }).join('/');
  }

  // The directory a fragment opens: { dir, missing } where `missing` is
  // the first name (as text) that no directory has, and `dir` the deepest
  // one named before it.
  dirOfHash(hash) {
    let at = 0;
    const parts = hash.replace(/^#/, '').split('/').filter((p) => p !== '');
    for (const part of parts) {
      const next = this.#child(at, part);
      if (next < 0) return { dir: at, missing: new TextDecoder().decode(unescapeName(part)) };
      at = next;
    }
    return { dir: at, missing: null };
  }

  #child(dir, part) {
    const find = (bytes, index) => {
      for (const k of this.kids(dir)) {
        if (this.isDir(k) && sameBytes(this.rawName(k), bytes) && --index === 0) return k;
      }
      return -1;
    };
    // An unescaped mark is always the index: a name that holds one is
    // written %3B, so that no name is taken for another's second.
    const m = new RegExp(`^(.*)${INDEX_MARK}([1-9][0-9]*)$`).exec(part);
    return m ? find(unescapeName(m[1]), Number(m[2])) : find(unescapeName(part), 1);
  }

  // Names in the order a person expects (the browser's collation, numbers
  // by value), ties between names that collate alike by their bytes.
  compareNames(a, b) {
    return collator.compare(this.name(a), this.name(b)) || compareBytes(this.rawName(a), this.rawName(b));
  }

  // The entries (the root aside) whose name holds `query`, whatever the
  // case, as a Ranking: largest first.
  find(query) {
    const q = query.trim().toLowerCase();
    if (!q) return new Ranking(this, []);
    if (!this.lowerNames) this.lowerNames = this.names.map((s) => s.toLowerCase());
    const hit = this.lowerNames.map((s) => s.includes(q));
    const out = [];
    for (let i = 1; i < this.n; i++) if (hit[this.nameId[i]]) out.push(i);
    return new Ranking(this, out);
  }
}

// Entries handed out largest first (ties: the larger weight, then the
// tree's order), as many at a time as asked for. A heap: the first fifty
// of a million matches cost no sort of them all (which took 250 ms).
export class Ranking {
  constructor(tree, entries) {
    this.tree = tree;
    // In the tree's order.
    this.entries = Uint32Array.from(entries);
    this.length = entries.length;
    this.heap = this.entries.slice();
    this.rest = entries.length;
    for (let k = (this.rest >> 1) - 1; k >= 0; k--) this.#down(k);
  }

  #first(a, b) {
    const { size, weight } = this.tree;
    return size[a] !== size[b] ? size[a] > size[b] : weight[a] !== weight[b] ? weight[a] > weight[b] : a < b;
  }

  #down(k) {
    const h = this.heap, n = this.rest;
    for (;;) {
      const l = 2 * k + 1, r = l + 1;
      let top = k;
      if (l < n && this.#first(h[l], h[top])) top = l;
      if (r < n && this.#first(h[r], h[top])) top = r;
      if (top === k) return;
      [h[k], h[top]] = [h[top], h[k]];
      k = top;
    }
  }

  // The next `count` entries (fewer at the end).
  next(count) {
    const out = [];
    const h = this.heap;
    while (out.length < count && this.rest > 0) {
      out.push(h[0]);
      h[0] = h[--this.rest];
      this.#down(0);
    }
    return out;
  }
}

export function escapeName(bytes) {
  let out = '';
  for (const b of bytes) {
    const c = String.fromCharCode(b);
    out += b < 0x80 && UNRESERVED.test(c) ? c : '%' + b.toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

// The bytes a fragment's part names: %XX as a byte, any other character as
// its UTF-8 (a link typed by hand), a stray % as itself.
export function unescapeName(part) {
  const out = [];
  const utf8 = new TextEncoder();
  for (let i = 0; i < part.length;) {
    if (part[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(part.slice(i + 1, i + 3))) {
      out.push(parseInt(part.slice(i + 1, i + 3), 16));
      i += 3;
    } else {
      const c = String.fromCodePoint(part.codePointAt(i));
      out.push(...utf8.encode(c));
      i += c.length;
    }
  }
  return Uint8Array.from(out);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function compareBytes(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return a.length - b.length;
}
