// SPDX-License-Identifier: MIT
// C# binding of tamrix_renderer and tamrix_layout: the renderer draws lit
// cushion tiles and dark outline frames into a 32-bit pixel buffer; the
// layout lays a tree out as a nested treemap of those records. One file to
// add to a project; no unsafe code. NativeMethods declares the C functions
// exactly; Renderer wraps the renderer's with checks that throw
// ArgumentExceptions, so that a bad call never reaches the library, and
// TreeLayout turns what the layout refuses (which only it can tell: a NaN
// weight, a parent that is not an earlier group) into ArgumentExceptions.
using System;
using System.Runtime.InteropServices;

namespace Tamrix
{
    /// <summary>One shaded rectangle: the library's 72-byte record.</summary>
    /// <remarks>Edges are in canvas pixels, right and bottom exclusive. The
    /// cushion height is QuadX·x² + LinX·x + QuadY·y² + LinY·y in canvas
    /// coordinates. Colour byte k is shaded into pixel byte k.</remarks>
    [StructLayout(LayoutKind.Sequential)]
    public struct Tile
    {
        public double X0, Y0, X1, Y1;
        public double QuadX, LinX, QuadY, LinY;
        public byte Color0, Color1, Color2;
        // Explicit padding to the record's 72 bytes, whatever the packing.
        private byte pad0;
        private uint pad1;

        public Tile(double x0, double y0, double x1, double y1, byte color0, byte color1,
                    byte color2, double quadX = 0, double linX = 0, double quadY = 0,
                    double linY = 0)
        {
            X0 = x0;
            Y0 = y0;
            X1 = x1;
            Y1 = y1;
            QuadX = quadX;
            LinX = linX;
            QuadY = quadY;
            LinY = linY;
            Color0 = color0;
            Color1 = color1;
            Color2 = color2;
            pad0 = 0;
            pad1 = 0;
        }
    }

    /// <summary>One rectangle to frame: the library's 40-byte record.</summary>
    /// <remarks>A level below 2 gives a frame two pixels thick, 2 or more one
    /// pixel.</remarks>
    [StructLayout(LayoutKind.Sequential)]
    public struct Outline
    {
        public double X0, Y0, X1, Y1;
        public int Level;
        private uint pad0;

        public Outline(double x0, double y0, double x1, double y1, int level)
        {
            X0 = x0;
            Y0 = y0;
            X1 = x1;
            Y1 = y1;
            Level = level;
            pad0 = 0;
        }
    }

    /// <summary>One node of a tree to lay out: the layout library's 16-byte
    /// record.</summary>
    /// <remarks>Nodes are listed parents first; node 0 is the root, with
    /// Parent -1. A leaf's Weight (finite, at least 0) sizes its tile; a
    /// group weighs its children's sum. Colour byte k is copied into the
    /// leaf's tile.</remarks>
    [StructLayout(LayoutKind.Sequential)]
    public struct Node
    {
        public double Weight;
        public int Parent;
        public byte Color0, Color1, Color2;
        private byte group;

        public Node(double weight, int parent, bool isGroup = false, byte color0 = 128,
                    byte color1 = 128, byte color2 = 128)
        {
            Weight = weight;
            Parent = parent;
            Color0 = color0;
            Color1 = color1;
            Color2 = color2;
            group = (byte)(isGroup ? 1 : 0);
        }

        /// <summary>A group (framed, its children laid out inside) rather than
        /// a leaf (a tile).</summary>
        public bool IsGroup
        {
            get { return group != 0; }
            set { group = (byte)(value ? 1 : 0); }
        }
    }

    /// <summary>A node's rectangle in whole pixels, [X0, X1) × [Y0, Y1); all
    /// zero for a node that is not drawn.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct LayoutRect
    {
        public int X0, Y0, X1, Y1;
    }

    /// <summary>How a tree is laid out: the library's 80-byte options. Start
    /// from <see cref="TreeLayout.DefaultOptions"/>.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct LayoutOptions
    {
        /// <summary>The record's size, which the library checks.</summary>
        public uint Size;
        /// <summary>Nonzero: frame every group, its children inside.</summary>
        public int Frames;
        /// <summary>The rectangle to fill, edges rounded to whole pixels.</summary>
        public double X0, Y0, X1, Y1;
        /// <summary>The root's cushion ridge height, and the factor each level's
        /// shrinks by.</summary>
        public double RidgeHeight, RidgeFalloff;
        /// <summary>0: children largest first (ties in the given order); 1: as
        /// given.</summary>
        public int Order;
        /// <summary>Leaves narrower or lower than this many pixels are not
        /// drawn.</summary>
        public int MinLeafSize;
        /// <summary>Pixels kept at the top of each group, inside its frame,
        /// for its name (groups whose inside is at least four bands wide and
        /// high); 0, the default, keeps none.</summary>
        public int HeaderHeight;
        /// <summary>Above 0: the most slope a tile's groups add to it, in x
        /// and in y, so that deep tiles still face the light; 0, the
        /// default, bounds nothing.</summary>
        public double InheritedSlopeLimit;
    }

    /// <summary>What tamrix_layout found.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct LayoutResult
    {
        public int TileCount, OutlineCount, ErrorNode;
    }

    /// <summary>A tree laid out: the records for the renderer, the node of
    /// each, every node's rectangle and the box its label may take (a
    /// group's band, a leaf's tile where a line of HeaderHeight pixels
    /// fits; all zero where none does).</summary>
    public sealed class LaidOutTree
    {
        public Tile[] Tiles;
        public Outline[] Outlines;
        public int[] TileNodes;
        public int[] OutlineNodes;
        public LayoutRect[] Rects;
        public LayoutRect[] LabelBoxes;
    }

    /// <summary>The library's C functions, declared as the header gives
    /// them. They check only what the library checks; prefer
    /// <see cref="Renderer"/>.</summary>
    public static class NativeMethods
    {
        /// <summary>Found as tamrix_renderer.dll on Windows and
        /// libtamrix_renderer.so (through LD_LIBRARY_PATH and the loader's
        /// usual places) on Linux.</summary>
        public const string Library = "tamrix_renderer";

        // The result is C's one-byte bool, not a four-byte Win32 BOOL.
        [DllImport(Library, EntryPoint = "tamrix_render_scene",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool RenderScene(Tile[] tiles, int tileCount, Outline[] outlines,
                                              int outlineCount, int width, int height,
                                              double ambient, int showOutlines,
                                              [In, Out] byte[] pixels, ulong pixelsLen);

        // The same function for a span's memory: pass
        // ref MemoryMarshal.GetReference(span), which stays pinned for the call.
        [DllImport(Library, EntryPoint = "tamrix_render_scene",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool RenderScene(Tile[] tiles, int tileCount, Outline[] outlines,
                                              int outlineCount, int width, int height,
                                              double ambient, int showOutlines, ref byte pixels,
                                              ulong pixelsLen);

        [DllImport(Library, EntryPoint = "tamrix_render_overlay",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool RenderOverlay(Tile[] tiles, int tileCount, Outline[] outlines,
                                                int outlineCount, int width, int height,
                                                double ambient, int showOutlines, ref byte pixels,
                                                ulong pixelsLen);

        [DllImport(Library, EntryPoint = "tamrix_render_scene_region",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool RenderSceneRegion(Tile[] tiles, int tileCount,
                                                    Outline[] outlines, int outlineCount,
                                                    int width, int height, double ambient,
                                                    int showOutlines, ref byte pixels,
                                                    ulong pixelsLen, int regionX, int regionY,
                                                    int regionWidth, int regionHeight);

        [DllImport(Library, EntryPoint = "tamrix_render_overlay_region",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool RenderOverlayRegion(Tile[] tiles, int tileCount,
                                                      Outline[] outlines, int outlineCount,
                                                      int width, int height, double ambient,
                                                      int showOutlines, ref byte pixels,
                                                      ulong pixelsLen, int regionX, int regionY,
                                                      int regionWidth, int regionHeight);

        /// <summary>A static NUL-terminated string; never free it.</summary>
        [DllImport(Library, EntryPoint = "tamrix_renderer_version",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern IntPtr Version();

        /// <summary>The layout library: tamrix_layout.dll or
        /// libtamrix_layout.so, found as the renderer is.</summary>
        public const string LayoutLibrary = "tamrix_layout";

        [DllImport(LayoutLibrary, EntryPoint = "tamrix_layout",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int Layout(Node[] nodes, int nodeCount, ref LayoutOptions options,
                                        [Out] Tile[] tiles, [Out] int[] tileNodes,
                                        int tileCapacity, [Out] Outline[] outlines,
                                        [Out] int[] outlineNodes, int outlineCapacity,
                                        [Out] LayoutRect[] nodeRects, out LayoutResult result);

        [DllImport(LayoutLibrary, EntryPoint = "tamrix_layout_options_init",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern void LayoutOptionsInit(out LayoutOptions options, int width,
                                                    int height);

        [DllImport(LayoutLibrary, EntryPoint = "tamrix_layout_label_boxes",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int LabelBoxes(Node[] nodes, int nodeCount, ref LayoutOptions options,
                                            LayoutRect[] nodeRects,
                                            [Out] LayoutRect[] labelBoxes);

        /// <summary>A static NUL-terminated string; never free it.</summary>
        [DllImport(LayoutLibrary, EntryPoint = "tamrix_layout_status_string",
                   CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern IntPtr LayoutStatusString(int status);
    }

    /// <summary>The layout library with its arguments checked: a node it
    /// refuses throws an <see cref="ArgumentException"/> naming it, and
    /// nothing else is returned.</summary>
    public static class TreeLayout
    {
        /// <summary>The library's defaults for a width × height canvas: the
        /// whole canvas, frames, ridges 0.12 high falling off by 0.85 a
        /// level, largest children first, every leaf of a pixel or
        /// more.</summary>
        public static LayoutOptions DefaultOptions(int width, int height)
        {
            LayoutOptions o;
            NativeMethods.LayoutOptionsInit(out o, width, height);
            return o;
        }

        /// <summary>Lays `nodes` out. The records go straight to the
        /// renderer.</summary>
        public static LaidOutTree Run(Node[] nodes, LayoutOptions options)
        {
            if (nodes == null) nodes = new Node[0];
            int groups = 0;
            foreach (Node n in nodes)
                if (n.IsGroup) groups++;
            int leaves = nodes.Length - groups;
            // One record a leaf and one a group at most: arrays that always do.
            var tiles = new Tile[leaves];
            var tileNodes = new int[leaves];
            var outlines = new Outline[groups];
            var outlineNodes = new int[groups];
            var rects = new LayoutRect[nodes.Length];
            LayoutResult result;
            int status = NativeMethods.Layout(nodes, nodes.Length, ref options, tiles, tileNodes,
                                              leaves, outlines, outlineNodes, groups, rects,
                                              out result);
            if (status != 0) {
                string text = Marshal.PtrToStringAnsi(NativeMethods.LayoutStatusString(status));
                if (status == -8) throw new OutOfMemoryException(text);
                // A cushion that would not be finite is the options' fault, at a node.
                if (status == -6 || status == -7 || status == -9 || status == -10)
                    throw new ArgumentException(
                        string.Format("nodes[{0}]: {1}", result.ErrorNode, text),
                        status == -10 ? "options" : "nodes");
                throw new ArgumentException(text, "options");
            }
            var boxes = new LayoutRect[nodes.Length];
            status = NativeMethods.LabelBoxes(nodes, nodes.Length, ref options, rects, boxes);
            if (status != 0)  // what the layout has just accepted
                throw new ArgumentException(
                    Marshal.PtrToStringAnsi(NativeMethods.LayoutStatusString(status)), "options");
            Array.Resize(ref tiles, result.TileCount);
            Array.Resize(ref tileNodes, result.TileCount);
            Array.Resize(ref outlines, result.OutlineCount);
            Array.Resize(ref outlineNodes, result.OutlineCount);
            return new LaidOutTree { Tiles = tiles, TileNodes = tileNodes, Outlines = outlines,
                                     OutlineNodes = outlineNodes, Rects = rects,
                                     LabelBoxes = boxes };
        }
    }

    /// <summary>The library with its arguments checked: a bad canvas, buffer
    /// or region throws an <see cref="ArgumentException"/> (or
    /// <see cref="ArgumentOutOfRangeException"/>) and nothing is written.
    /// Record contents are never refused: NaN, infinite or inverted edges
    /// draw nothing or are cut to the canvas.</summary>
    /// <remarks>Pixels are 4 bytes, rows of width pixels with no gap, row 0
    /// first; bytes 0 to 2 are the tile's colour bytes in order, byte 3 is
    /// 0xFF. Only the first width × height × 4 bytes of a buffer are
    /// written. Null record arrays mean none.</remarks>
    public static class Renderer
    {
        public const double DefaultAmbient = 0.2;

        /// <summary>The library's version, such as "2.0.35".</summary>
        public static string Version
        {
            get { return Marshal.PtrToStringAnsi(NativeMethods.Version()); }
        }

        /// <summary>A whole scene in a new buffer: the background, the frames
        /// (when showOutlines), then the tiles over them.</summary>
        public static byte[] RenderScene(Tile[] tiles, Outline[] outlines, int width, int height,
                                         double ambient = DefaultAmbient,
                                         bool showOutlines = true)
        {
            long size = CheckCanvas(width, height);
            if (size > int.MaxValue)
                throw new ArgumentOutOfRangeException(
                    "width", string.Format("a {0}x{1} canvas needs {2} bytes, more than one " +
                                           "array holds", width, height, size));
            var pixels = new byte[size];
            RenderScene(pixels, tiles, outlines, width, height, ambient, showOutlines);
            return pixels;
        }

        /// <summary>A tree's picture in one call: laid out over the whole
        /// canvas (with the library's defaults, or `options`), then drawn as
        /// RenderScene draws.</summary>
        public static byte[] Treemap(Node[] nodes, int width, int height,
                                     double ambient = DefaultAmbient)
        {
            CheckCanvas(width, height);
            return Treemap(nodes, width, height, TreeLayout.DefaultOptions(width, height), ambient);
        }

        public static byte[] Treemap(Node[] nodes, int width, int height, LayoutOptions options,
                                     double ambient = DefaultAmbient)
        {
            CheckCanvas(width, height);
            LaidOutTree tree = TreeLayout.Run(nodes, options);
            return RenderScene(tree.Tiles, tree.Outlines, width, height, ambient);
        }

        /// <summary>A whole scene into an existing buffer (a byte[] or any
        /// span).</summary>
        public static void RenderScene(Span<byte> pixels, Tile[] tiles, Outline[] outlines,
                                       int width, int height, double ambient = DefaultAmbient,
                                       bool showOutlines = true)
        {
            ulong size = CheckBuffer(pixels, width, height);
            Done(NativeMethods.RenderScene(tiles, Count(tiles), outlines, Count(outlines), width,
                                           height, ambient, showOutlines ? 1 : 0,
                                           ref MemoryMarshal.GetReference(pixels), size));
        }

        /// <summary>Draws the frames and tiles over whatever the buffer
        /// holds.</summary>
        public static void RenderOverlay(Span<byte> pixels, Tile[] tiles, Outline[] outlines,
                                         int width, int height, double ambient = DefaultAmbient,
                                         bool showOutlines = true)
        {
            ulong size = CheckBuffer(pixels, width, height);
            Done(NativeMethods.RenderOverlay(tiles, Count(tiles), outlines, Count(outlines),
                                             width, height, ambient, showOutlines ? 1 : 0,
                                             ref MemoryMarshal.GetReference(pixels), size));
        }

        /// <summary>Redraws one rectangle of whole pixels inside the canvas:
        /// each pixel in it gets exactly the bytes of RenderScene, and no byte
        /// outside it changes. An empty region draws nothing.</summary>
        public static void RenderSceneRegion(Span<byte> pixels, Tile[] tiles, Outline[] outlines,
                                             int width, int height, int regionX, int regionY,
                                             int regionWidth, int regionHeight,
                                             double ambient = DefaultAmbient,
                                             bool showOutlines = true)
        {
            ulong size = CheckBuffer(pixels, width, height);
            CheckRegion(width, height, regionX, regionY, regionWidth, regionHeight);
            Done(NativeMethods.RenderSceneRegion(
                tiles, Count(tiles), outlines, Count(outlines), width, height, ambient,
                showOutlines ? 1 : 0, ref MemoryMarshal.GetReference(pixels), size, regionX,
                regionY, regionWidth, regionHeight));
        }

        /// <summary>Like RenderOverlay, but writes only inside the
        /// region.</summary>
        public static void RenderOverlayRegion(Span<byte> pixels, Tile[] tiles,
                                               Outline[] outlines, int width, int height,
                                               int regionX, int regionY, int regionWidth,
                                               int regionHeight, double ambient = DefaultAmbient,
                                               bool showOutlines = true)
        {
            ulong size = CheckBuffer(pixels, width, height);
            CheckRegion(width, height, regionX, regionY, regionWidth, regionHeight);
            Done(NativeMethods.RenderOverlayRegion(
                tiles, Count(tiles), outlines, Count(outlines), width, height, ambient,
                showOutlines ? 1 : 0, ref MemoryMarshal.GetReference(pixels), size, regionX,
                regionY, regionWidth, regionHeight));
        }

        private static int Count(Array records)
        {
            return records == null ? 0 : records.Length;
        }

        // The library's own checks, in its order, with the reason spelled out.
        private static long CheckCanvas(int width, int height)
        {
            if (height <= 0)
                throw new ArgumentOutOfRangeException("height", height, "height must be positive");
            if (width <= 0)
                throw new ArgumentOutOfRangeException("width", width, "width must be positive");
            return (long)width * height * 4;
        }

        private static ulong CheckBuffer(Span<byte> pixels, int width, int height)
        {
            long size = CheckCanvas(width, height);
            if (pixels.Length < size)
                throw new ArgumentException(
                    string.Format("a {0}x{1} canvas needs {2} bytes, the buffer has {3}", width,
                                  height, size, pixels.Length),
                    "pixels");
            return (ulong)size;
        }

        private static void CheckRegion(int width, int height, int x, int y, int regionWidth,
                                        int regionHeight)
        {
            if (regionWidth < 0 || regionHeight < 0)
                throw new ArgumentOutOfRangeException(
                    "regionWidth", string.Format("region size {0}x{1} must not be negative",
                                                 regionWidth, regionHeight));
            if (x < 0 || y < 0 || (long)x + regionWidth > width || (long)y + regionHeight > height)
                throw new ArgumentException(
                    string.Format("region {0}x{1} at ({2}, {3}) is not inside the {4}x{5} canvas",
                                  regionWidth, regionHeight, x, y, width, height),
                    "regionX");
        }

        private static void Done(bool drawn)
        {
            // Everything the library refuses was checked above.
            if (!drawn) throw new ArgumentException("the library refused the call");
        }
    }
}
