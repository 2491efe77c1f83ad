// SPDX-License-Identifier: MIT
// The names over the report's picture, placed by the tool's rules: each
// directory's name and size in the band the layout kept at its top, each
// file's name where its tile holds a line; cut with an ellipsis at a
// character, in dark or light ink by the pixels beneath, with a halo where
// neither reads. They lie on a canvas of their own above the picture, whose
// pixels stay the library's.
import { DIRECTORY } from './data.mjs';

const DARK = [16, 16, 16], LIGHT = [248, 248, 248];
const MIN_CONTRAST = 4.5;
const ELLIPSIS = '\u2026';

const channel = (v) => { const c = v / 255; return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); };
const LINEAR = Float64Array.from({ length: 256 }, (_, v) => channel(v));
const luminance = (r, g, b) => 0.2126 * LINEAR[r] + 0.7152 * LINEAR[g] + 0.0722 * LINEAR[b];
const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
const css = (c) => `rgb(${c[0]}, ${c[1]}, ${c[2]})`;

// A size as du -h writes it, rounded up: "0", "999", "1.0K", "10K" (SI:
// "1.0k"), or the plain number of bytes; as the tool writes it.
export function shortSize(n, units) {
  const base = units === 'si' ? 1000 : 1024;
  if (units === 'bytes' || n < base) return String(n);
  const prefixes = units === 'si' ? 'kMGTPE' : 'KMGTPE';
  let unit = base, k = 0;
  while (Math.floor(n / unit) >= base) { unit *= base; k++; }
  for (;;) {
    const tenths = Math.ceil(n * 10 / unit);
    if (tenths < 100) return `${Math.floor(tenths / 10)}.${tenths % 10}${prefixes[k]}`;
    const whole = Math.ceil(n / unit);
    if (whole >= base && k < 5) { unit *= base; k++; continue; }
    return whole + prefixes[k];
  }
}

// A name's characters as shown: control characters as U+FFFD (bytes that
// are not UTF-8 already are).
export function shownText(name) {
  return Array.from(name, (c) => (/[\u0000-\u001f\u007f-\u009f]/.test(c) ? '\uFFFD' : c));
}

// `chars` as they fit in `room` pixels: whole, or the longest start of whole
// characters with an ellipsis; '' when not one character fits.
export function fit(chars, room, width) {
  const whole = chars.join('');
  if (width(whole) <= room) return whole;
  let lo = 0, hi = chars.length;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (width(chars.slice(0, mid).join('') + ELLIPSIS) <= room) lo = mid; else hi = mid - 1;
  }
  let n = lo;
  while (n > 0 && chars[n - 1] === ' ') n--;
  return n === 0 ? '' : chars.slice(0, n).join('') + ELLIPSIS;
}

// Draws the names of `view` (as the painter returned it, with its RGBA
// `pixels`) on `canvas`, of files too unless `which` is 'dirs'. Returns the
// names drawn: { node, text, box, ink, halo }.
export function drawNames(canvas, view, tree, pixels, which, sizeOf, units) {
  canvas.width = view.w; canvas.height = view.h;
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, view.w, view.h);
  const drawn = [];
  if (!view.fontPx || which === 'none') return drawn;
  const px = view.fontPx, band = view.headerHeight, pad = Math.max(2, Math.floor(px / 4));
  g.font = `${px}px "DejaVu Sans", sans-serif`;
  g.textBaseline = 'alphabetic';
  const m = g.measureText('Hg');
  const ascent = Math.ceil(m.fontBoundingBoxAscent ?? px * 0.93);
  const descent = Math.ceil(m.fontBoundingBoxDescent ?? px * 0.24);
  const width = (s) => g.measureText(s).width;
  const boxes = view.labelBoxes;
  for (let k = 0; k < view.nodes.length; k++) {
    const [x0, y0, x1, y1] = boxes.subarray(4 * k, 4 * k + 4);
    if (!(x1 > x0 && y1 > y0)) continue;
    const i = view.nodes[k];
    const dir = tree.kind[i] === DIRECTORY;
    if (!dir && which === 'dirs') continue;
    const room = x1 - x0 - 2 * pad, line = Math.min(band, y1 - y0);
    if (room <= 0 || line < ascent + descent) continue;
    const name = shownText(tree.name(i));
    let chars = name;
    if (dir) {
      const sized = name.concat(['  '], shownText(shortSize(sizeOf(i), units)));
      if (width(sized.join('')) <= room) chars = sized;
    }
    const text = fit(chars, room, width);
    if (!text) continue;
    const x = x0 + pad, baseline = y0 + Math.floor((line - ascent - descent) / 2) + ascent;
    // The pixels the text and its halo lie on.
    const ux0 = Math.max(x0, x - 1), ux1 = Math.min(x1, Math.ceil(x + width(text)) + 1);
    const uy0 = Math.max(y0, baseline - ascent - 1), uy1 = Math.min(y1, baseline + descent + 1);
    let lo = 1, hi = 0;
    for (let y = uy0; y < uy1; y++) {
      for (let xx = ux0; xx < ux1; xx++) {
        const p = 4 * (y * view.w + xx);
        const v = luminance(pixels[p], pixels[p + 1], pixels[p + 2]);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    const onDark = ratio(luminance(...LIGHT), hi), onLight = ratio(luminance(...DARK), lo);
    const light = onDark >= onLight;
    const ink = light ? LIGHT : DARK, halo = (light ? onDark : onLight) < MIN_CONTRAST;
    g.save();
    g.beginPath();
    g.rect(x0, y0, x1 - x0, y1 - y0);
    g.clip();
    if (halo) {
      // A ring of about a pixel of the tool's 12 px names, as wide again
      // on larger (or denser) ones.
      g.lineWidth = 2 * Math.max(1, Math.round(px / 12));
      g.lineJoin = 'round';
      g.strokeStyle = css(light ? DARK : LIGHT);
      g.strokeText(text, x, baseline);
    }
    g.fillStyle = css(ink);
    g.fillText(text, x, baseline);
    g.restore();
    drawn.push({ node: i, text, box: [x0, y0, x1, y1], ink, halo });
  }
  return drawn;
}
