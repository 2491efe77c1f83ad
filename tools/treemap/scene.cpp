// SPDX-License-Identifier: MIT
#include "scene.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace treemap {

// (A scan lists every directory by name already; other trees may not.)
std::vector<uint32_t> name_order(const Tree &tree) {
    // The result doubles as the work queue: `at` walks it while children are appended behind, so
    // each directory's children end up as one unbroken run. Node 0 is read at once, so the tree
    // must not be empty; build_scene returns early for one that is.
    std::vector<uint32_t> order{0};
    order.reserve(tree.size());
    for (size_t at = 0; at < order.size(); ++at) {
        const Node &n = tree[order[at]];
        if (!n.is_dir) continue;
        // Where this directory's run starts. Only the part from here on is sorted, which leaves
        // the runs already placed alone.
        const size_t from = order.size();
        for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k) order.push_back(k);
        const auto by_name = [&](uint32_t a, uint32_t b) { return tree.name(a) < tree.name(b); };
        // The check spares a sort when the run is in order already. The stable sort keeps children
        // of equal name in index order, so the result is the same each time.
        if (!std::is_sorted(order.begin() + long(from), order.end(), by_name))
            std::stable_sort(order.begin() + long(from), order.end(), by_name);
    }
    return order;
}

tamrix_tile make_tile(const Rect &r, double h, Color color) {
    tamrix_layout_node leaf{};
    // A lone leaf is its own root. Its weight stays zero, which still fills the rectangle because
    // files weigh the same when none has a weight.
    leaf.parent = -1;
    leaf.color[0] = color.b, leaf.color[1] = color.g, leaf.color[2] = color.r;
    tamrix_layout_options opt;
    tamrix_layout_options_init(&opt, 0, 0);
    // The canvas was given as 0 by 0 above, so the rectangle has to be set after the init call,
    // which would overwrite it.
    opt.x0 = r.x0, opt.y0 = r.y0, opt.x1 = r.x1, opt.y1 = r.y1;
    opt.ridge_height = h;
    tamrix_tile t{};
    tamrix_layout_result res;
    tamrix_layout(&leaf, 1, &opt, &t, nullptr, 1, nullptr, nullptr, 0, nullptr, &res);
    return t;
}

std::vector<uint64_t> layout_weights(const Tree &tree, bool equal_weight, bool other_measure) {
    std::vector<uint64_t> w(tree.size());
    for (uint32_t i = 0; i < tree.size(); ++i)
        w[i] = tree[i].is_dir  ? 0
               : equal_weight  ? 1
               : other_measure ? tree.other_size(i)
                               : tree[i].size;
    // This must come before the sums below, or these sizes would already be counted in the
    // directories above them.
    for (const SpecialFile &s : tree.specials()) w[s.node] = 0;  // links and devices take no room
    // Walking backwards finishes a node's sum before it is added to its parent, which needs every
    // parent to have a lower index than its children. With root 0, directory 1 and files 2 and 3
    // of weights 5 and 7, w[1] reaches 12 and then w[0] does. The loop stops before node 0, which
    // has no parent.
    for (uint32_t i = tree.size(); i-- > 1;) {
        uint64_t &p = w[tree[i].parent];
        p = add_saturating(p, w[i]);
    }
    return w;
}

namespace {

// The nodes at and below the root drawn, in the whole tree's order (so
// that a directory is laid out alike whether drawn alone or in the tree),
// as the layout takes them.
struct LayoutNodes {
    std::vector<uint32_t> order;  // the tree's index of each node
    std::vector<int32_t> index;   // each tree node's place in `order`, or -1
    std::vector<tamrix_layout_node> nodes;
    // Nodes that are not directories; lay_out sizes the tile arrays by it and takes the rest as
    // directories.
    size_t files = 0;
};

LayoutNodes layout_nodes(const Tree &tree, const Palette &palette,
                         const std::vector<uint64_t> &weight, const LayoutOptions &options) {
    const uint32_t root = options.root;
    LayoutNodes in;
    std::vector<char> inside(tree.size(), 0);
    inside[root] = 1;
    for (uint32_t i : name_order(tree)) {
        // Parents come before children in this order, so one pass settles the whole subtree. The
        // drawn root is let through first since its own parent is outside, and NO_NODE is tested
        // before it could be used as an index.
        if (i != root && (tree[i].parent == NO_NODE || !inside[tree[i].parent])) continue;
        inside[i] = 1;
        in.order.push_back(i);
    }
    in.index.assign(tree.size(), -1);
    for (size_t k = 0; k < in.order.size(); ++k) in.index[in.order[k]] = int32_t(k);
    in.nodes.resize(in.order.size());
    for (size_t k = 0; k < in.order.size(); ++k) {
        const uint32_t i = in.order[k];
        const Node &n = tree[i];
        tamrix_layout_node &node = in.nodes[k];
        // The drawn root is always at place 0, and its parent in the tree, if any, is not among
        // these nodes. Every other parent is, at a lower place.
        node.parent = k == 0 ? -1 : in.index[n.parent];
        node.is_group = n.is_dir;
        // Directories keep the zero weight and colour that resize gave them: the sums from
        // layout_weights are not passed on.
        if (n.is_dir) continue;
        ++in.files;
        node.weight = double(weight[i]);
        // The callback takes the tree's index, not the place `k` in the layout's array.
        const Color c = options.tile_color ? options.tile_color(i) : palette.color_of(tree, i);
        node.color[0] = c.b, node.color[1] = c.g, node.color[2] = c.r;
    }
    return in;
}

// Which node each record stands for, and each node's rectangle, as the
// layout writes them.
struct LaidOut {
    // Both hold places in LayoutNodes::order, not tree indices; to_tree translates them.
    std::vector<int32_t> tile_nodes, outline_nodes;
    std::vector<tamrix_layout_rect> rects;
};

// Shared by lay_out and label_boxes, so that the boxes are worked out under the same options as
// the rectangles. The root is not copied, as layout_nodes has already applied it.
tamrix_layout_options library_options(const LayoutOptions &options) {
    tamrix_layout_options opt;
    tamrix_layout_options_init(&opt, options.width, options.height);
    opt.frames = options.frames;
    opt.ridge_height = options.ridge_height;
    opt.ridge_falloff = options.ridge_falloff;
    opt.inherited_slope_limit = options.inherited_slope_limit;
    opt.header_height = options.header_height;
    return opt;
}

// Lays `in` out into `scene`; into `found` too, if asked.
void lay_out(const LayoutNodes &in, const LayoutOptions &options, Scene &scene, LaidOut *found) {
    const tamrix_layout_options opt = library_options(options);
    // Arrays for the most records the tree can give: one a file or directory.
    const size_t dirs = in.order.size() - in.files;
    scene.tiles.resize(in.files);
    scene.outlines.resize(dirs);
    if (found) {
        // These are not trimmed afterwards as the scene's arrays are, so only as many entries as
        // the scene has tiles or outlines mean anything.
        found->tile_nodes.resize(in.files);
        found->outline_nodes.resize(dirs);
        found->rects.resize(in.order.size());
    }
    tamrix_layout_result r{};
    const int32_t status =
        tamrix_layout(in.nodes.data(), int32_t(in.nodes.size()), &opt, scene.tiles.data(),
                      found ? found->tile_nodes.data() : nullptr, int32_t(in.files),
                      scene.outlines.data(), found ? found->outline_nodes.data() : nullptr,
                      int32_t(dirs), found ? found->rects.data() : nullptr, &r);
    if (status == TAMRIX_LAYOUT_ERROR_MEMORY) throw std::bad_alloc();
    if (status != TAMRIX_LAYOUT_OK) throw std::logic_error(tamrix_layout_status_string(status));
    scene.tiles.resize(size_t(r.tile_count));
    scene.outlines.resize(size_t(r.outline_count));
}

// What `found` says, in the tree's own indices; each record's enclosing
// directory by the index of its outline.
void to_tree(const Tree &tree, uint32_t root, const LayoutNodes &in, const LaidOut &found,
             const Scene &scene, SceneNodes &out) {
    // Filled for all outlines before any parent is looked up. A directory without an outline stays
    // at -1, and so its children report no enclosing one.
    std::vector<int32_t> outline_of(tree.size(), -1);
    for (size_t o = 0; o < scene.outlines.size(); ++o) {
        const uint32_t i = in.order[size_t(found.outline_nodes[o])];
        out.outline_node.push_back(i);
        outline_of[i] = int32_t(o);
    }
    const auto parent_outline = [&](uint32_t i) {
        return i == root ? -1 : outline_of[tree[i].parent];
    };
    for (uint32_t i : out.outline_node) out.outline_parent.push_back(parent_outline(i));
    for (size_t t = 0; t < scene.tiles.size(); ++t) {
        const uint32_t i = in.order[size_t(found.tile_nodes[t])];
        out.tile_node.push_back(i);
        out.tile_parent.push_back(parent_outline(i));
    }
    for (uint32_t i = 0; i < tree.size(); ++i) {
        if (in.index[i] < 0) continue;
        const tamrix_layout_rect &p = found.rects[size_t(in.index[i])];
        // An entry with no width or height is left out, for example one from x0 = 10 to x1 = 10.
        if (p.x1 > p.x0 && p.y1 > p.y0) out.placed.push_back(Placed{i, p.x0, p.y0, p.x1, p.y1});
    }
}

// The boxes the layout gives the nodes' names, in the tree's indices.
void label_boxes(const LayoutNodes &in, const LayoutOptions &options, const LaidOut &found,
                 std::vector<LabelBox> &out) {
    const tamrix_layout_options opt = library_options(options);
    // Without header bands no boxes are made at all, for files either.
    if (opt.header_height <= 0) return;
    std::vector<tamrix_layout_rect> boxes(in.nodes.size());
    const int32_t status = tamrix_layout_label_boxes(in.nodes.data(), int32_t(in.nodes.size()),
                                                     &opt, found.rects.data(), boxes.data());
    if (status == TAMRIX_LAYOUT_ERROR_MEMORY) throw std::bad_alloc();
    if (status != TAMRIX_LAYOUT_OK) throw std::logic_error(tamrix_layout_status_string(status));
    for (size_t k = 0; k < boxes.size(); ++k) {
        const tamrix_layout_rect &b = boxes[k];
        if (b.x1 > b.x0 && b.y1 > b.y0)
            out.push_back(LabelBox{in.order[k], b.x0, b.y0, b.x1, b.y1});
    }
}

}  // namespace

Scene build_scene(const Tree &tree, const Palette &palette, const std::vector<uint64_t> &weight,
                  const LayoutOptions &options, SceneNodes *where, std::vector<LabelBox> *labels) {
    Scene scene;
    // Both outputs are emptied before the early return and before anything can throw, since the
    // helpers only append and a reused object would keep its old entries.
    if (where) *where = SceneNodes{};
    if (labels) labels->clear();
    if (tree.empty()) return scene;
    // The layout takes its counts and indices as int32_t, so this check is what makes the
    // narrowing casts above hold.
    if (tree.size() > uint32_t(INT32_MAX))
        throw std::length_error("more entries than the layout takes");
    const LayoutNodes in = layout_nodes(tree, palette, weight, options);
    // A picture alone skips the arrays that trace records back to nodes.
    if (!where && !labels) {
        lay_out(in, options, scene, nullptr);
        return scene;
    }
    LaidOut found;
    lay_out(in, options, scene, &found);
    if (labels) label_boxes(in, options, found, *labels);
    if (where) to_tree(tree, options.root, in, found, scene, *where);
    return scene;
}

}  // namespace treemap
