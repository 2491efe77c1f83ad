// SPDX-License-Identifier: MIT
// The C# binding against the built libraries, under Mono:
//   mono TamrixRendererTest.exe EXPECTED_VERSION LAYOUT_DIGESTS LAYOUT_HEADER
// with libtamrix_renderer.so and libtamrix_layout.so on LD_LIBRARY_PATH;
// LAYOUT_DIGESTS is tests/layout/test_layout_digest.cpp, whose table of
// trees and digests the layout must reproduce, and LAYOUT_HEADER
// include/tamrix_layout.h, whose record offsets the structs here must
// have. Prints "N passed, M failed".
using System;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Tamrix;

static class TamrixRendererTest
{
    static int passed, failed;

    static void Check(bool ok, string what)
    {
        if (ok) {
            passed++;
        } else {
            failed++;
            Console.WriteLine("FAIL: " + what);
        }
    }

    static string Bytes(byte[] b, int start, int count)
    {
        return BitConverter.ToString(b, start, count);
    }

    static byte[] Prefilled(int n)
    {
        var b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte)(i * 151 + 17);
        return b;
    }

    static ulong Fnv1a(byte[] b)
    {
        ulong h = 0xCBF29CE484222325UL;
        foreach (byte x in b) h = (h ^ x) * 0x100000001B3UL;
        return h;
    }

    static bool Same(byte[] a, byte[] b)
    {
        return a.Length == b.Length && Bytes(a, 0, a.Length) == Bytes(b, 0, b.Length);
    }

    // The call must throw T and leave the buffer as it was.
    static void Refused<T>(string what, byte[] pixels, Action<byte[]> call) where T : ArgumentException
    {
        byte[] before = (byte[])pixels.Clone();
        try {
            call(pixels);
            Check(false, what + ": no exception");
        } catch (T e) {
            Check(e.GetType() == typeof(T), what + ": threw " + e.GetType().Name);
            Check(Same(pixels, before), what + ": the buffer changed");
        } catch (Exception e) {
            Check(false, what + ": threw " + e.GetType().Name + ": " + e.Message);
        }
    }

    // FNV-1a over several arrays of blittable records, as bytes, in turn.
    static ulong Fnv1a(params Array[] parts)
    {
        ulong h = 0xCBF29CE484222325UL;
        foreach (Array part in parts) {
            if (part.Length == 0) continue;
            int size = Marshal.SizeOf(part.GetType().GetElementType()) * part.Length;
            var bytes = new byte[size];
            GCHandle pin = GCHandle.Alloc(part, GCHandleType.Pinned);
            try {
                Marshal.Copy(pin.AddrOfPinnedObject(), bytes, 0, size);
            } finally {
                pin.Free();
            }
            foreach (byte x in bytes) h = (h ^ x) * 0x100000001B3UL;
        }
        return h;
    }

    // splitmix64 and the tree random_tree (tests/support/tamrix_test/trees.h)
    // draws from it, draw for draw.
    static ulong state;

    static ulong Next()
    {
        ulong z = state += 0x9E3779B97F4A7C15UL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9UL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBUL;
        return z ^ (z >> 31);
    }

    static int Below(int n)
    {
        return (int)(Next() % (ulong)n);
    }

    static readonly double[] ExtremeWeights = {
        5e-324, 2.2250738585072014e-308, 1e-300, 1e-150, 1e-20, 0.5, 1, 7, 1e20, 1e150, 1e300,
    };

    static Node[] RandomTree(ulong seed, int count, int zeroPercent, bool extreme)
    {
        state = seed;
        var tree = new System.Collections.Generic.List<Node> { new Node(0, -1, true) };
        var open = new System.Collections.Generic.List<int> { 0 };
        int at = 0;
        while (tree.Count < count) {
            int parent = at < open.Count ? open[at++] : tree[Below(tree.Count - 1) + 1].Parent;
            int kids = Below(100) < 6 ? 50 + Below(951) : 1 + Below(20);
            for (int k = 0; k < kids && tree.Count < count; k++) {
                if (Below(100) < 12) {
                    open.Add(tree.Count);
                    tree.Add(new Node(0, parent, true));
                    continue;
                }
                double weight;
                if (Below(100) < zeroPercent) {
                    weight = 0;
                } else if (extreme) {
                    weight = ExtremeWeights[Below(ExtremeWeights.Length)];
                } else {
                    int bits = Below(32);
                    weight = bits == 0 ? 1 : (double)(1 + (Next() >> (64 - bits)));
                }
                byte r = (byte)(Next() >> 56), g = (byte)(Next() >> 56), b = (byte)(Next() >> 56);
                tree.Add(new Node(weight, parent, false, r, g, b));
            }
        }
        return tree.ToArray();
    }

    // The header asserts every record's size and every field's offset; the
    // structs here must agree, field by field (C's ridge_height is
    // RidgeHeight, color the first of Color0 to Color2, is_group group).
    static void CheckLayoutRecords(string header)
    {
        var types = new System.Collections.Generic.Dictionary<string, Type> {
            { "tamrix_layout_node", typeof(Node) }, { "tamrix_layout_rect", typeof(LayoutRect) },
            { "tamrix_layout_options", typeof(LayoutOptions) },
            { "tamrix_layout_result", typeof(LayoutResult) },
        };
        int sizes = 0, offsets = 0;
        foreach (Match m in new Regex(@"sizeof\((tamrix_layout_\w+)\) == (\d+)").Matches(header)) {
            sizes++;
            Type t = types[m.Groups[1].Value];
            Check(Marshal.SizeOf(t) == int.Parse(m.Groups[2].Value),
                  string.Format("{0} is {1} bytes, the header says {2}", t.Name, Marshal.SizeOf(t),
                                m.Groups[2].Value));
        }
        foreach (Match m in new Regex(@"offsetof\((tamrix_layout_\w+), (\w+)\) == (\d+)").Matches(header)) {
            offsets++;
            string c = m.Groups[2].Value, name = c == "color" ? "Color0" : c == "is_group" ? "group" : "";
            if (name == "")
                foreach (string part in c.Split('_'))
                    name += char.ToUpperInvariant(part[0]) + part.Substring(1);
            Type t = types[m.Groups[1].Value];
            Check((int)Marshal.OffsetOf(t, name) == int.Parse(m.Groups[3].Value),
                  string.Format("{0}.{1} at {2}, the header says {3}", t.Name, name,
                                (int)Marshal.OffsetOf(t, name), m.Groups[3].Value));
        }
        Check(sizes == 4 && offsets == 23, string.Format("{0} sizes and {1} offsets read", sizes, offsets));
    }

    static void CheckLayout(string digestTable, string header)
    {
        CheckLayoutRecords(File.ReadAllText(header));
        LayoutOptions defaults = TreeLayout.DefaultOptions(640, 400);
        Check(defaults.Size == 80 && defaults.Frames == 1 && defaults.X1 == 640 && defaults.Y1 == 400 &&
              defaults.RidgeHeight == 0.12 && defaults.RidgeFalloff == 0.85 && defaults.MinLeafSize == 1 &&
              defaults.HeaderHeight == 0 && defaults.InheritedSlopeLimit == 0,
              "the library's default options");

        // The records of the native builds, tree for tree.
        string num = @"(-?[0-9.]+)";
        var row = new Regex(@"\{""([^""]+)"",\s*(\d+),\s*(\d+),\s*(BYTES|EXTREME|ZERO),\s*" +
                            string.Join(@",\s*", new[] { num, num, num, num }) + @",\s*(\d),\s*(\d),\s*" +
                            num + @",\s*" + num + @",\s*(\d+),\s*(\d+),\s*" + num +
                            @",\s*0x([0-9a-f]{16})u\}");
        int cases = 0;
        foreach (Match m in row.Matches(File.ReadAllText(digestTable))) {
            cases++;
            Func<int, double> real = (k) => double.Parse(m.Groups[k].Value, CultureInfo.InvariantCulture);
            Node[] nodes = RandomTree(ulong.Parse(m.Groups[2].Value), int.Parse(m.Groups[3].Value),
                                      m.Groups[4].Value == "ZERO" ? 100 : 3, m.Groups[4].Value == "EXTREME");
            LayoutOptions o = TreeLayout.DefaultOptions(0, 0);
            o.X0 = real(5);
            o.Y0 = real(6);
            o.X1 = real(7);
            o.Y1 = real(8);
            o.Frames = int.Parse(m.Groups[9].Value);
            o.Order = int.Parse(m.Groups[10].Value);
            o.RidgeHeight = real(11);
            o.RidgeFalloff = real(12);
            o.MinLeafSize = int.Parse(m.Groups[13].Value);
            o.HeaderHeight = int.Parse(m.Groups[14].Value);
            o.InheritedSlopeLimit = real(15);
            LaidOutTree t = TreeLayout.Run(nodes, o);
            // With bands, the label boxes are digested too; without, all zero.
            ulong digest = o.HeaderHeight > 0
                ? Fnv1a(t.Tiles, t.TileNodes, t.Outlines, t.OutlineNodes, t.Rects, t.LabelBoxes)
                : Fnv1a(t.Tiles, t.TileNodes, t.Outlines, t.OutlineNodes, t.Rects);
            Check(digest.ToString("x16") == m.Groups[16].Value,
                  string.Format("layout digest of {0}: {1:x16}", m.Groups[1].Value, digest));
            if (o.HeaderHeight == 0)
                Check(Array.TrueForAll(t.LabelBoxes, b => b.X0 == 0 && b.Y0 == 0 && b.X1 == 0 && b.Y1 == 0),
                      "label boxes without bands");
        }
        Check(cases == 10, cases + " layout digest cases read");

        // A band for the root's name: the top 4 rows inside its frame.
        var banded = new[] { new Node(0, -1, true), new Node(3, 0), new Node(1, 0) };
        LayoutOptions withBands = TreeLayout.DefaultOptions(64, 48);
        withBands.HeaderHeight = 4;
        LaidOutTree b4 = TreeLayout.Run(banded, withBands);
        LayoutRect root = b4.LabelBoxes[0];
        Check(root.X0 == 2 && root.Y0 == 2 && root.X1 == 62 && root.Y1 == 6,
              string.Format("the root's band {0} {1} {2} {3}", root.X0, root.Y0, root.X1, root.Y1));
        Check(Array.TrueForAll(b4.Tiles, x => x.Y0 >= 6), "a tile in the band");

        // A tree's picture in one call is its layout drawn; refusals name
        // the node.
        Node[] small = RandomTree(3, 2000, 3, false);
        LaidOutTree laid = TreeLayout.Run(small, TreeLayout.DefaultOptions(320, 240));
        Check(Same(Renderer.Treemap(small, 320, 240, 0.3),
                   Renderer.RenderScene(laid.Tiles, laid.Outlines, 320, 240, 0.3)),
              "Treemap is the layout drawn");
        Check(laid.Rects[laid.TileNodes[0]].X1 == (int)laid.Tiles[0].X1, "a tile's node has its rectangle");
        small[5].Weight = double.NaN;
        try {
            TreeLayout.Run(small, TreeLayout.DefaultOptions(320, 240));
            Check(false, "a NaN weight was laid out");
        } catch (ArgumentException e) {
            Check(e.Message.StartsWith("nodes[5]: a node's weight is NaN"), "a NaN weight: " + e.Message);
        }
        LayoutOptions bad = TreeLayout.DefaultOptions(320, 240);
        bad.X1 = double.PositiveInfinity;
        try {
            TreeLayout.Run(small, bad);
            Check(false, "an infinite rectangle was laid out");
        } catch (ArgumentException e) {
            Check(e.ParamName == "options", "an infinite rectangle: " + e.Message);
        }
        // Ridges too high for the tree: refused at the first tile they overflow.
        var two = new[] { new Node(0, -1, true), new Node(1, 0) };
        LayoutOptions high = TreeLayout.DefaultOptions(10, 10);
        high.RidgeHeight = 1e307;
        try {
            TreeLayout.Run(two, high);
            Check(false, "an infinite cushion was laid out");
        } catch (ArgumentException e) {
            Check(e.ParamName == "options" && e.Message.StartsWith("nodes[1]: a tile's cushion"),
                  "an infinite cushion: " + e.Message);
        }
    }

    static Tile Flat(double x0, double y0, double x1, double y1, byte r, byte g, byte b)
    {
        return new Tile(x0, y0, x1, y1, r, g, b);
    }

    static int Main(string[] args)
    {
        Check(Renderer.Version == args[0], "version " + Renderer.Version + ", expected " + args[0]);

        // The records' layout is the library's on every runtime.
        Check(Marshal.SizeOf(typeof(Tile)) == 72, "Tile is " + Marshal.SizeOf(typeof(Tile)) + " bytes");
        Check(Marshal.SizeOf(typeof(Outline)) == 40, "Outline is " + Marshal.SizeOf(typeof(Outline)) + " bytes");
        Check((int)Marshal.OffsetOf(typeof(Tile), "Color0") == 64, "Tile.Color0 at 64");
        Check((int)Marshal.OffsetOf(typeof(Tile), "LinY") == 56, "Tile.LinY at 56");
        Check((int)Marshal.OffsetOf(typeof(Outline), "Level") == 32, "Outline.Level at 32");

        // Worked values: a flat one-pixel tile on a 1 x 1 canvas.
        var worked = new[] {
            new { c = new byte[] { 200, 100, 50 }, ambient = 0.2, want = "E7-83-51-FF" },
            new { c = new byte[] { 0, 0, 0 }, ambient = 0.0, want = "1F-1F-1F-FF" },
            new { c = new byte[] { 255, 255, 255 }, ambient = 0.2, want = "FF-FF-FF-FF" },
            new { c = new byte[] { 128, 128, 128 }, ambient = 0.0, want = "9A-9A-9A-FF" },
            new { c = new byte[] { 128, 128, 128 }, ambient = 1.0, want = "B2-B2-B2-FF" },
        };
        foreach (var w in worked) {
            byte[] px = Renderer.RenderScene(new[] { Flat(0, 0, 1, 1, w.c[0], w.c[1], w.c[2]) }, null, 1, 1, w.ambient);
            Check(Bytes(px, 0, 4) == w.want, string.Format("worked value {0}, ambient {1}: {2}",
                                                          Bytes(w.c, 0, 3), w.ambient, Bytes(px, 0, 4)));
        }
        byte[] row = Renderer.RenderScene(new[] { new Tile(0, 0, 5, 1, 128, 128, 128, -0.1, 0.5) }, null, 5, 1, 0.1);
        Check(row[0] == 163 && row[4] == 194 && row[8] == 181 && row[12] == 130 && row[16] == 95,
              "row of five: " + Bytes(row, 0, 20));

        // Two scenes of the native digest table, one drawn as an overlay.
        var hostileTiles = new[] {
            new Tile(double.NaN, double.NaN, double.NaN, double.NaN, 70, 80, 90, -0.05, 0.4, -0.05, 0.3),
            new Tile(double.NegativeInfinity, 2, double.PositiveInfinity, 3, 200, 10, 10, 1e308, -1e308, 1e308, 1e308),
            Flat(double.PositiveInfinity, 0, 5, 5, 1, 1, 1), Flat(2, 2, double.NegativeInfinity, 4, 1, 1, 1),
            new Tile(-2147483649.0, 5, 2147483648.0, 7, 30, 60, 90, 1e200, 0, -1e200, 0),
            new Tile(3, 8, 14, 12, 90, 60, 30, double.NaN, 0, 0, double.NegativeInfinity),
            new Tile(4, 9, 8, 11, 255, 0, 255, 0, 1e154, 0, 1e154),
        };
        var hostileOutlines = new[] {
            new Outline(double.NegativeInfinity, double.NegativeInfinity, double.PositiveInfinity,
                        double.PositiveInfinity, int.MinValue),
            new Outline(2147483647.0, 0, -2147483649.0, 3, int.MaxValue),
            new Outline(-5, -5, 3, 3, 1), new Outline(2, double.NaN, double.NaN, 12, 5),
        };
        byte[] hostile = Prefilled(17 * 13 * 4);
        Renderer.RenderScene(hostile, hostileTiles, hostileOutlines, 17, 13, 0.25);
        Check(Fnv1a(hostile) == 0x1124e2d0aea783bfUL, string.Format("hostile scene digest 0x{0:x16}", Fnv1a(hostile)));

        var frameTiles = new[] {
            new Tile(0, 0, 4, 4, 9, 99, 199, -0.2, 0.7, 0.1, 0), new Tile(5, 0, 9, 4, 9, 99, 199, -0.2, 0.7, 0.1, 0),
        };
        var frame = new[] { new Outline(0, 0, 9, 4, 0) };
        byte[] overlay = Prefilled(9 * 4 * 4);
        Renderer.RenderOverlay(overlay, frameTiles, frame, 9, 4, double.PositiveInfinity);
        Check(Fnv1a(overlay) == 0xa36583a9fb450cc5UL, string.Format("overlay digest 0x{0:x16}", Fnv1a(overlay)));

        // Refused by the wrapper, with nothing written.
        var one = new[] { Flat(0, 0, 3, 2, 10, 20, 30) };
        Refused<ArgumentOutOfRangeException>("height 0", Prefilled(24), p => Renderer.RenderOverlay(p, one, null, 3, 0));
        Refused<ArgumentOutOfRangeException>("width -1", Prefilled(24), p => Renderer.RenderScene(p, one, null, -1, 2));
        Refused<ArgumentException>("a buffer one byte short", Prefilled(23), p => Renderer.RenderScene(p, one, null, 3, 2));
        Refused<ArgumentException>("no buffer", Prefilled(24), p => Renderer.RenderScene((byte[])null, one, null, 3, 2));
        Refused<ArgumentOutOfRangeException>("a canvas past one array", Prefilled(24),
                                              p => Renderer.RenderScene(one, null, 65536, 8192));
        Refused<ArgumentException>("region outside", Prefilled(24),
                                   p => Renderer.RenderSceneRegion(p, one, null, 3, 2, 2, 0, 2, 1));
        Refused<ArgumentException>("region past int range", Prefilled(24),
                                   p => Renderer.RenderOverlayRegion(p, one, null, 3, 2, 1, 0, int.MaxValue, 1));
        Refused<ArgumentOutOfRangeException>("region of negative size", Prefilled(24),
                                              p => Renderer.RenderOverlayRegion(p, one, null, 3, 2, 1, 1, -1, 0));

        // Refused by the library itself: the one-byte result reads false.
        byte[] shortBuffer = Prefilled(23);
        Check(!NativeMethods.RenderScene(one, 1, null, 0, 3, 2, 0.2, 1, shortBuffer, 23) &&
              Same(shortBuffer, Prefilled(23)), "the library refuses a short buffer and writes nothing");
        Check(!NativeMethods.RenderScene(one, 1, null, 0, 3, 2, 0.2, 1, null, 24), "the library refuses no buffer");
        byte[] enough = Prefilled(24);
        Check(NativeMethods.RenderScene(one, 1, null, 0, 3, 2, 0.2, 1, enough, 24) &&
              Bytes(enough, 0, 4) == Bytes(Renderer.RenderScene(one, null, 3, 2), 0, 4),
              "the library draws with an exact buffer");

        // A region gets the whole picture's bytes and nothing outside it
        // changes; a span at an offset is drawn at that offset only.
        byte[] full = Renderer.RenderScene(hostileTiles, hostileOutlines, 17, 13, 0.25);
        byte[] part = Prefilled(17 * 13 * 4);
        Renderer.RenderSceneRegion(part, hostileTiles, hostileOutlines, 17, 13, 3, 2, 9, 8, 0.25);
        byte[] background = Prefilled(17 * 13 * 4);
        bool regionOk = true;
        for (int y = 0; y < 13; y++)
            for (int x = 0; x < 17; x++) {
                bool inside = x >= 3 && x < 12 && y >= 2 && y < 10;
                int at = (y * 17 + x) * 4;
                regionOk &= Bytes(part, at, 4) == Bytes(inside ? full : background, at, 4);
            }
        Check(regionOk, "scene region: native bytes inside, untouched outside");

        byte[] big = Prefilled(8 + 24 + 8);
        Renderer.RenderScene(new Span<byte>(big, 8, 24), one, null, 3, 2);
        Check(Bytes(big, 0, 8) == Bytes(Prefilled(40), 0, 8) && Bytes(big, 32, 8) == Bytes(Prefilled(40), 32, 8) &&
              Bytes(big, 8, 24) == Bytes(Renderer.RenderScene(one, null, 3, 2), 0, 24),
              "a span at an offset");

        // The README's example keeps its tile inside its frame.
        byte[] readme = ReadmeExample.Run();
        foreach (var p in new[] { new { x = 0, y = 0, frame = true }, new { x = 1, y = 1, frame = true },
                                  new { x = 63, y = 47, frame = true }, new { x = 62, y = 46, frame = true },
                                  new { x = 2, y = 2, frame = false }, new { x = 61, y = 45, frame = false } }) {
            bool framed = Bytes(readme, (p.y * 64 + p.x) * 4, 4) == "0F-0F-1A-FF";
            Check(framed == p.frame, string.Format("README example: pixel ({0}, {1}) framed: {2}", p.x, p.y, framed));
        }

        CheckLayout(args[1], args[2]);

        Console.WriteLine("csharp: {0} passed, {1} failed", passed, failed);
        return failed == 0 ? 0 : 1;
    }
}
