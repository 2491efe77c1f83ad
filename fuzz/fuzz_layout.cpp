// SPDX-License-Identifier: MIT
// Fuzz target of the layout: arbitrary bytes become one tamrix_layout call,
// and what the header promises must hold for it.
//
// Input layout (missing bytes read as zero, so every input is a call):
//   0      null pointers: bit 0 nodes, 1 options, 2 result, 3 tiles,
//          4 tile_nodes, 5 outlines, 6 outline_nodes, 7 node_rects
//   1      tile capacity, int8: 0 one per leaf (always enough), above 0
//          v - 1, below 0 as it is
//   2      outline capacity, int8: likewise, with one per group
//   3      node count, int8: 0 every node decoded, above 0 at most v of
//          them, below 0 as it is
//   4-7    how options size, frames, order, min_leaf_size are set, and
//   8-13   how x0, y0, x1, y1, ridge_height, ridge_falloff are: one byte
//          each, whose bits 0-1 say 0: the default of _init; 1: the default
//          plus int8 >> 2 (quarters of a unit for the doubles); 2: the entry
//          byte >> 2 of a table of hostile values; 3: the raw value below
//   14, 15 the width and height the defaults are for, uint8 % 65
//   16-31  raw size, frames, order, min_leaf_size: int32, little-endian
//   32-79  raw x0, y0, x1, y1, ridge_height, ridge_falloff: double bits
//   80     how header_height is set, as bytes 4-7 (its default 0)
//   81     how inherited_slope_limit is set, as bytes 8-13 (its default 0)
//   84-87  raw header_height: int32, little-endian
//   88-95  raw inherited_slope_limit: double bits
//   96-    the nodes, 4 bytes each, 8 more after one whose weight is raw:
//          0    bit 0: a group (is_group 1, or with bit 1 this whole byte);
//               bits 2-4, the weight: 0-3 the operand; 4 the operand as
//               2^((op >> 5) - 1074) * (1 + (op & 31) / 32), subnormal to
//               1e293; 5 the operand's entry of the hostile doubles; 6 zero;
//               7 the 8 raw bytes that follow;
//               bits 5-6, the parent: 0-2 one of the groups listed before
//               it, the operand's count back from the latest (node 0: -1);
//               3 hostile: with the operand's bit 7 an entry of -1, -2,
//               INT32_MIN, INT32_MAX, the node itself, the next node, one
//               past every node; else the node (operand & 127) + 1 before it
//          1    the parent's operand
//          2-3  the weight's operand, uint16 little-endian
//        The colour is made from the node's index and byte 0.
//
// Checks, each a function below: the result is the code an independent
// reading of the header gives, with its node; a refusal writes no output
// and zeroes the counts; a layout writes nothing past a capacity, and its
// counts and first records are those of a call with room for everything;
// with room, the records agree with the node rectangles, lie inside their
// groups' frames, do not overlap, tile each group (unless min_leaf_size
// leaves holes), hold their share of the area and stay square within the
// documented bounds, are the reference layout's bit for bit, come out the
// same twice, size in two calls, and draw through tamrix_render_scene (each
// tile's cushion finite: a call whose would not be is refused, naming the
// first leaf in record order whose is not, as the reference finds it);
// the label boxes are refused as the layout is, and otherwise each lies
// inside its node, a group's in its frame, its band clear of its children.
#include <float.h>
#include <math.h>
#include <string.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "layout_reference.h"
#include "tamrix_layout.h"
#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/random.h"
#include "tamrix_test/trees.h"

namespace {

using tamrix_fuzz::byte_at;
using tamrix_fuzz::check;
using tamrix_fuzz::fail;
using tamrix_fuzz::read_le;
using Node = tamrix_layout_node;
using Rect = tamrix_layout_rect;

constexpr size_t HEADER = 96;
constexpr size_t RAW_INTS = 16, RAW_DOUBLES = 32;
constexpr int32_t MAX_CANVAS = 64;
constexpr uint8_t FILL = 0xA5, OTHER_FILL = 0x3C;

const int32_t HOSTILE_INTS[] = {0,    1,         -1,        2,          63,  64, 65, 72,
                                4096, INT32_MAX, INT32_MIN, -INT32_MAX, 255, 8,  12, 0x40000000};

double hostile_double(unsigned k) {
    constexpr size_t hostile = std::size(tamrix_test::HOSTILE_VALUES);
    constexpr size_t extreme = std::size(tamrix_test::EXTREME_WEIGHTS);
    k %= unsigned(hostile + extreme);
    return k < hostile ? tamrix_test::HOSTILE_VALUES[k] : tamrix_test::EXTREME_WEIGHTS[k - hostile];
}

// ------------------------------------------------------------ the input

struct Input {
    std::vector<Node> nodes;  // the nodes passed, node_count of them when that is positive
    int32_t node_count = 0;
    tamrix_layout_options opt{};
    // The options the library lays out by: those of a first-version size
    // without the fields it lacks.
    tamrix_layout_options effective{};
    uint8_t nulls = 0;
    int32_t tile_capacity = 0, outline_capacity = 0;
    int32_t leaves = 0, groups = 0;
};

int32_t decode_int(const uint8_t *data, size_t size, size_t how_at, size_t raw_at,
                   int32_t fallback) {
    const int8_t how = byte_at(data, size, how_at);
    switch (how & 3) {
    case 0: return fallback;
    case 1: return fallback + (how >> 2);
    case 2: return HOSTILE_INTS[unsigned(uint8_t(how) >> 2) % std::size(HOSTILE_INTS)];
    default: return read_le<int32_t>(data, size, raw_at);
    }
}

int32_t decode_int(const uint8_t *data, size_t size, int field, int32_t fallback) {
    return decode_int(data, size, 4 + size_t(field), RAW_INTS + 4 * size_t(field), fallback);
}

double decode_double(const uint8_t *data, size_t size, size_t how_at, size_t raw_at,
                     double fallback) {
    const int8_t how = byte_at(data, size, how_at);
    switch (how & 3) {
    case 0: return fallback;
    case 1: return fallback + (how >> 2) * 0.25;
    case 2: return hostile_double(unsigned(uint8_t(how) >> 2));
    default: return read_le<double>(data, size, raw_at);
    }
}

double decode_double(const uint8_t *data, size_t size, int field, double fallback) {
    return decode_double(data, size, 8 + size_t(field), RAW_DOUBLES + 8 * size_t(field), fallback);
}

tamrix_layout_options decode_options(const uint8_t *data, size_t size) {
    tamrix_layout_options o;
    tamrix_layout_options_init(&o, uint8_t(byte_at(data, size, 14)) % 65,
                               uint8_t(byte_at(data, size, 15)) % 65);
    o.size = uint32_t(decode_int(data, size, 0, int32_t(o.size)));
    o.frames = decode_int(data, size, 1, o.frames);
    o.order = decode_int(data, size, 2, o.order);
    o.min_leaf_size = decode_int(data, size, 3, o.min_leaf_size);
    o.x0 = decode_double(data, size, 0, o.x0);
    o.y0 = decode_double(data, size, 1, o.y0);
    o.x1 = decode_double(data, size, 2, o.x1);
    o.y1 = decode_double(data, size, 3, o.y1);
    o.ridge_height = decode_double(data, size, 4, o.ridge_height);
    o.ridge_falloff = decode_double(data, size, 5, o.ridge_falloff);
    o.header_height = decode_int(data, size, 80, 84, o.header_height);
    o.inherited_slope_limit = decode_double(data, size, 81, 88, o.inherited_slope_limit);
    return o;
}

std::vector<Node> decode_nodes(const uint8_t *data, size_t size) {
    std::vector<Node> nodes;
    std::vector<int32_t> groups;  // the groups listed so far
    for (size_t at = HEADER; at + 4 <= size; at += 4) {
        const uint8_t flags = data[at], parent_op = data[at + 1];
        const uint16_t op = read_le<uint16_t>(data, size, at + 2);
        const int32_t i = int32_t(nodes.size());
        Node n{};
        n.is_group = flags & 1 ? (flags & 2 ? flags : 1) : 0;
        switch ((flags >> 2) & 7) {
        case 4: n.weight = ldexp(1 + (op & 31) / 32.0, (op >> 5) - 1074); break;
        case 5: n.weight = hostile_double(op); break;
        case 6: n.weight = 0; break;
        case 7:
            n.weight = read_le<double>(data, size, at + 4);
            at += 8;
            break;
        default: n.weight = op; break;
        }
        if ((flags >> 5 & 3) != 3) {
            n.parent = i == 0           ? -1
                       : groups.empty() ? 0
                                        : groups[groups.size() - 1 - parent_op % groups.size()];
        } else if (parent_op & 0x80) {
            const int32_t odd[] = {-1, -2, INT32_MIN, INT32_MAX, i, i + 1, int32_t(size / 4)};
            n.parent = odd[(parent_op & 127) % std::size(odd)];
        } else {
            n.parent = i - 1 - (parent_op & 127);
        }
        n.color[0] = uint8_t(i * 37);
        n.color[1] = uint8_t(i * 101 + flags);
        n.color[2] = parent_op;
        if (n.is_group) groups.push_back(i);
        nodes.push_back(n);
    }
    return nodes;
}

Input decode(const uint8_t *data, size_t size) {
    Input in;
    in.nulls = uint8_t(byte_at(data, size, 0));
    in.opt = decode_options(data, size);
    // The fields past the size of an earlier version take their defaults.
    in.effective = in.opt;
    if (in.opt.size <= offsetof(tamrix_layout_options, header_height))
        in.effective.header_height = 0;
    if (in.opt.size <= offsetof(tamrix_layout_options, inherited_slope_limit))
        in.effective.inherited_slope_limit = 0;
    in.nodes = decode_nodes(data, size);
    const int8_t count = byte_at(data, size, 3);
    in.node_count = count == 0  ? int32_t(in.nodes.size())
                    : count > 0 ? std::min(int32_t(count), int32_t(in.nodes.size()))
                                : count;
    in.nodes.resize(size_t(std::max(in.node_count, 0)));
    for (const Node &n : in.nodes) ++(n.is_group ? in.groups : in.leaves);
    auto capacity = [](int8_t v, int32_t enough) { return v == 0 ? enough : v > 0 ? v - 1 : v; };
    in.tile_capacity = capacity(byte_at(data, size, 1), in.leaves);
    in.outline_capacity = capacity(byte_at(data, size, 2), in.groups);
    return in;
}

// ------------------------------------------------------------ one call

// Bytes of an output, every one `fill`, between guard bytes of the same.
class Guarded {
   public:
    static constexpr size_t GUARD = 64;
    Guarded(size_t size, uint8_t fill) : bytes_(size + 2 * GUARD, fill), fill_(fill) {}
    uint8_t *data() { return bytes_.data() + GUARD; }
    const uint8_t *data() const { return bytes_.data() + GUARD; }
    template <class T>
    const T &at(size_t i) const {
        return reinterpret_cast<const T *>(data())[i];
    }
    // True when no byte before `from` or from `to` on differs from the fill.
    bool untouched_outside(size_t from, size_t to) const {
        for (size_t i = 0; i < bytes_.size(); ++i)
            if ((i < GUARD + from || i >= GUARD + to) && bytes_[i] != fill_) return false;
        return true;
    }
    bool untouched() const { return untouched_outside(0, 0); }

   private:
    std::vector<uint8_t> bytes_;
    uint8_t fill_;
};

// Which pointers a call passes, and its capacities.
struct Shape {
    bool nodes = true, options = true, result = true, tiles = true, tile_nodes = true,
         outlines = true, outline_nodes = true, node_rects = true;
    int32_t tile_capacity = 0, outline_capacity = 0;
};

Shape shape_of(const Input &in) {
    Shape s;
    bool *const pointers[] = {&s.nodes,      &s.options,  &s.result,        &s.tiles,
                              &s.tile_nodes, &s.outlines, &s.outline_nodes, &s.node_rects};
    for (int b = 0; b < 8; ++b) *pointers[b] = !(in.nulls >> b & 1);
    s.tile_capacity = in.tile_capacity;
    s.outline_capacity = in.outline_capacity;
    return s;
}

// Every array, room for every record the header says there can be.
Shape roomy(const Input &in) {
    Shape s;
    s.tile_capacity = in.leaves;
    s.outline_capacity = in.groups;
    return s;
}

size_t records(int32_t capacity) {
    return size_t(std::max(capacity, 0));
}

struct Outcome {
    int32_t status = 0;
    Guarded result, tiles, tile_nodes, outlines, outline_nodes, rects;
    Outcome(const Input &in, const Shape &s, uint8_t fill)
        : result(sizeof(tamrix_layout_result), fill),
          tiles(records(s.tile_capacity) * sizeof(tamrix_tile), fill),
          tile_nodes(records(s.tile_capacity) * sizeof(int32_t), fill),
          outlines(records(s.outline_capacity) * sizeof(tamrix_outline), fill),
          outline_nodes(records(s.outline_capacity) * sizeof(int32_t), fill),
          rects(in.nodes.size() * sizeof(Rect), fill) {}
    const tamrix_layout_result &counts() const { return result.at<tamrix_layout_result>(0); }
};

// The bytes of options a caller who says they are `size` long passes: at
// least 8, at most the struct.
size_t options_bytes(const tamrix_layout_options &opt) {
    return opt.size >= sizeof opt ? sizeof opt : std::max<size_t>(8, (opt.size + 7) & ~7u);
}

// The options as such a caller passes them: what lies past those bytes is
// an inaccessible page, so reading a field of a struct it refuses faults.
const tamrix_layout_options *place_options(const tamrix_layout_options &opt) {
    static tamrix_test::GuardedBuffer page(4096);
    if (!page.data()) fail("cannot map the options' page");
    const size_t given = options_bytes(opt);
    uint8_t *at = page.data() + page.size() - given;
    memcpy(at, &opt, given);
    return reinterpret_cast<const tamrix_layout_options *>(at);
}

std::unique_ptr<Outcome> run(const Input &in, const Shape &s, uint8_t fill) {
    auto o = std::make_unique<Outcome>(in, s, fill);
    // An exact allocation, so that the sanitizer sees a node read past the count.
    std::unique_ptr<Node[]> nodes(new Node[in.nodes.size()]);
    if (!in.nodes.empty()) memcpy(nodes.get(), in.nodes.data(), in.nodes.size() * sizeof(Node));
    const tamrix_layout_options *opt = place_options(in.opt);
    o->status = tamrix_layout(
        s.nodes ? nodes.get() : nullptr, in.node_count, s.options ? opt : nullptr,
        s.tiles ? reinterpret_cast<tamrix_tile *>(o->tiles.data()) : nullptr,
        s.tile_nodes ? reinterpret_cast<int32_t *>(o->tile_nodes.data()) : nullptr, s.tile_capacity,
        s.outlines ? reinterpret_cast<tamrix_outline *>(o->outlines.data()) : nullptr,
        s.outline_nodes ? reinterpret_cast<int32_t *>(o->outline_nodes.data()) : nullptr,
        s.outline_capacity, s.node_rects ? reinterpret_cast<Rect *>(o->rects.data()) : nullptr,
        s.result ? reinterpret_cast<tamrix_layout_result *>(o->result.data()) : nullptr);
    check(in.nodes.empty() ||
              memcmp(nodes.get(), in.nodes.data(), in.nodes.size() * sizeof(Node)) == 0,
          "the nodes were written");
    check(memcmp(opt, &in.opt, options_bytes(in.opt)) == 0, "the options were written");
    return o;
}

// ------------------------------------------------------------ what the header says

// The weights laid out by: a leaf's own, or 1 for every leaf when all are
// 0; a group's the sum of its children's, added from the last node. The
// first group whose sum overflows as they are added goes to `overflow`.
std::vector<double> sums(const std::vector<Node> &nodes, int32_t &overflow) {
    bool all_zero = true;
    for (const Node &n : nodes) all_zero = all_zero && (n.is_group || n.weight == 0);
    std::vector<double> w(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        w[i] = nodes[i].is_group ? 0 : all_zero ? 1 : nodes[i].weight;
    overflow = -1;
    for (size_t i = nodes.size(); i-- > 1;) {
        const size_t p = size_t(nodes[i].parent);
        w[p] += w[i];
        if (std::isinf(w[p]) && overflow < 0) overflow = int32_t(p);
    }
    return w;
}

// The checks of the options and the nodes, after the pointers and counts:
// the code and the node it names.
int32_t expected_after_counts(const Input &in, int32_t &node) {
    node = -1;
    const tamrix_layout_options &o = in.effective;
    if (o.size != sizeof o && o.size != offsetof(tamrix_layout_options, header_height) &&
        o.size != offsetof(tamrix_layout_options, inherited_slope_limit))
        return TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE;
    if (!std::isfinite(o.ridge_height) || !std::isfinite(o.ridge_falloff) ||
        (o.order != TAMRIX_LAYOUT_LARGEST_FIRST && o.order != TAMRIX_LAYOUT_AS_GIVEN) ||
        o.header_height < 0 || !std::isfinite(o.inherited_slope_limit) ||
        o.inherited_slope_limit < 0)
        return TAMRIX_LAYOUT_ERROR_OPTION;
    for (double edge : {o.x0, o.y0, o.x1, o.y1}) {
        const double whole = floor(edge + 0.5);
        if (!std::isfinite(whole) || whole < -2147483648.0 || whole > 2147483647.0)
            return TAMRIX_LAYOUT_ERROR_RECT;
    }
    if (o.x1 < o.x0 || o.y1 < o.y0) return TAMRIX_LAYOUT_ERROR_RECT;
    // A bad parent or weight: the first node at fault in array order, its
    // parent looked at before its weight.
    for (size_t i = 0; i < in.nodes.size(); ++i) {
        const int32_t p = in.nodes[i].parent;
        const double w = in.nodes[i].weight;
        node = int32_t(i);
        if (i == 0 ? p != -1 : p < 0 || size_t(p) >= i || !in.nodes[size_t(p)].is_group)
            return TAMRIX_LAYOUT_ERROR_PARENT;
        if (!std::isfinite(w) || w < 0) return TAMRIX_LAYOUT_ERROR_WEIGHT;
    }
    node = -1;
    return TAMRIX_LAYOUT_OK;
}

// The code the header gives a call, and the node it names; OK stands for
// laid out, OK or TRUNCATED.
int32_t expected_status(const Input &in, const Shape &s, int32_t &node) {
    node = -1;
    if (!s.options || !s.result) return TAMRIX_LAYOUT_ERROR_NULL;
    if ((!s.nodes && in.node_count > 0) || (!s.tiles && s.tile_capacity > 0) ||
        (!s.outlines && s.outline_capacity > 0))
        return TAMRIX_LAYOUT_ERROR_NULL;
    if (in.node_count < 0 || s.tile_capacity < 0 || s.outline_capacity < 0)
        return TAMRIX_LAYOUT_ERROR_COUNT;
    const int32_t status = expected_after_counts(in, node);
    if (status != TAMRIX_LAYOUT_OK) return status;
    sums(in.nodes, node);
    if (node >= 0) return TAMRIX_LAYOUT_ERROR_OVERFLOW;
    // The first tile of the reference layout whose cushion is not finite.
    const layout_test::Layout want = layout_test::Reference(in.nodes, in.effective).layout();
    for (size_t i = 0; i < want.tiles.size(); ++i) {
        const tamrix_tile &t = want.tiles[i];
        if (!std::isfinite(t.quad_x) || !std::isfinite(t.lin_x) || !std::isfinite(t.quad_y) ||
            !std::isfinite(t.lin_y)) {
            node = want.tile_nodes[i];
            return TAMRIX_LAYOUT_ERROR_CUSHION;
        }
    }
    return TAMRIX_LAYOUT_OK;
}

// The code the header gives tamrix_layout_label_boxes for the same call:
// the layout's checks but those of its other outputs and the sums.
int32_t expected_label_status(const Input &in, const Shape &s) {
    if (!s.options || (in.node_count > 0 && (!s.nodes || !s.node_rects)))
        return TAMRIX_LAYOUT_ERROR_NULL;
    if (in.node_count < 0) return TAMRIX_LAYOUT_ERROR_COUNT;
    int32_t node;
    return expected_after_counts(in, node);
}

// ------------------------------------------------------------ the checks

void check_status(const Outcome &got, int32_t want) {
    const bool laid_out = got.status == TAMRIX_LAYOUT_OK || got.status == TAMRIX_LAYOUT_TRUNCATED;
    check(got.status >= TAMRIX_LAYOUT_ERROR_CUSHION && got.status <= TAMRIX_LAYOUT_TRUNCATED,
          "a code the header does not have");
    check(got.status != TAMRIX_LAYOUT_ERROR_MEMORY, "out of memory on a small tree");
    const char *text = tamrix_layout_status_string(got.status);
    check(text && strcmp(text, "unknown status") != 0, "a code without its description");
    if (want == TAMRIX_LAYOUT_OK)
        check(laid_out, "a valid call refused");
    else
        check(got.status == want, "refused with another code than the header gives");
}

// A refusal writes no output, and says 0 records and the node at fault.
void check_refusal(const Outcome &got, const Shape &s, int32_t node) {
    if (s.result) {
        const tamrix_layout_result &r = got.counts();
        check(r.tile_count == 0 && r.outline_count == 0, "a refusal with counts");
        check(r.error_node == node, "a refusal names another node");
        check(got.result.untouched_outside(0, sizeof r), "written past the result");
    } else {
        check(got.result.untouched(), "a result written through a null pointer");
    }
    check(got.tiles.untouched() && got.tile_nodes.untouched() && got.outlines.untouched() &&
              got.outline_nodes.untouched() && got.rects.untouched(),
          "a refusal wrote an output");
}

// What a call with enough room wrote, read back.
struct Records {
    tamrix_layout_result counts;
    std::vector<tamrix_tile> tiles;
    std::vector<int32_t> tile_nodes;
    std::vector<tamrix_outline> outlines;
    std::vector<int32_t> outline_nodes;
    std::vector<Rect> rects;
};

template <class T>
std::vector<T> read_back(const Guarded &g, int32_t count) {
    std::vector<T> v(records(count));
    if (!v.empty()) memcpy(v.data(), g.data(), v.size() * sizeof(T));
    return v;
}

Records read_records(const Outcome &o, size_t nodes) {
    Records r;
    r.counts = o.counts();
    r.tiles = read_back<tamrix_tile>(o.tiles, r.counts.tile_count);
    r.tile_nodes = read_back<int32_t>(o.tile_nodes, r.counts.tile_count);
    r.outlines = read_back<tamrix_outline>(o.outlines, r.counts.outline_count);
    r.outline_nodes = read_back<int32_t>(o.outline_nodes, r.counts.outline_count);
    r.rects = read_back<Rect>(o.rects, int32_t(nodes));
    return r;
}

// The arrays of `got` hold the first records of `full`, and nothing past
// their capacities.
template <class T>
void check_prefix(const Guarded &got, bool passed, int32_t capacity, const std::vector<T> &full,
                  const char *what) {
    const size_t n = std::min(records(capacity), full.size());
    if (!passed) {
        check(got.untouched(), what);
        return;
    }
    check(got.untouched_outside(0, records(capacity) * sizeof(T)), what);
    check(n == 0 || memcmp(got.data(), full.data(), n * sizeof(T)) == 0, what);
}

// Any call that lays out gives the counts of the roomy call, its first
// records as far as each capacity goes, OK exactly when everything fits.
void check_against_full(const Outcome &got, const Shape &s, const Records &full) {
    const tamrix_layout_result &r = got.counts();
    check(r.tile_count == full.counts.tile_count && r.outline_count == full.counts.outline_count,
          "counts differ from a call with room for everything");
    check(r.error_node == -1, "a layout names a node");
    check(got.result.untouched_outside(0, sizeof r), "written past the result");
    const bool fits = r.tile_count <= s.tile_capacity && r.outline_count <= s.outline_capacity;
    check(got.status == (fits ? TAMRIX_LAYOUT_OK : TAMRIX_LAYOUT_TRUNCATED),
          "OK and TRUNCATED the wrong way round");
    check_prefix(got.tiles, s.tiles, s.tile_capacity, full.tiles,
                 "tiles past their capacity or not the first");
    check_prefix(got.tile_nodes, s.tile_nodes, s.tile_capacity, full.tile_nodes,
                 "tile nodes past their capacity or not the first");
    check_prefix(got.outlines, s.outlines, s.outline_capacity, full.outlines,
                 "outlines past their capacity or not the first");
    check_prefix(got.outline_nodes, s.outline_nodes, s.outline_capacity, full.outline_nodes,
                 "outline nodes past their capacity or not the first");
    check_prefix(got.rects, s.node_rects, int32_t(full.rects.size()), full.rects,
                 "node rectangles differ from a call with room for everything");
}

bool empty(const Rect &r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

bool zero(const Rect &r) {
    return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0;
}

bool inside(const Rect &a, const Rect &b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

bool same_edges(const Rect &r, double x0, double y0, double x1, double y1) {
    return r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1;
}

std::vector<int32_t> depths(const std::vector<Node> &nodes) {
    std::vector<int32_t> d(nodes.size(), 0);
    for (size_t i = 1; i < nodes.size(); ++i) d[i] = d[size_t(nodes[i].parent)] + 1;
    return d;
}

// The area inside a group's frame: 2 pixels at depths 0 and 1, 1 below.
Rect inner_of(const Rect &r, int32_t depth, bool frames) {
    const int64_t t = !frames ? 0 : depth < 2 ? 2 : 1;
    return Rect{int32_t(std::min<int64_t>(r.x0 + t, INT32_MAX)),
                int32_t(std::min<int64_t>(r.y0 + t, INT32_MAX)),
                int32_t(std::max<int64_t>(r.x1 - t, INT32_MIN)),
                int32_t(std::max<int64_t>(r.y1 - t, INT32_MIN))};
}

// What a group's children share: the area inside its frame less the band
// for its name, the top header_height rows when that area is
// TAMRIX_LAYOUT_LABEL_SPAN bands wide and high; and the band (else zero).
Rect children_area(const Rect &r, int32_t depth, const tamrix_layout_options &o, Rect *band) {
    Rect in = inner_of(r, depth, o.frames != 0);
    const int64_t h = o.header_height, least = h * TAMRIX_LAYOUT_LABEL_SPAN;
    const bool banded = h > 0 && int64_t(in.x1) - in.x0 >= least && int64_t(in.y1) - in.y0 >= least;
    if (band) *band = banded ? Rect{in.x0, in.y0, in.x1, int32_t(in.y0 + h)} : Rect{0, 0, 0, 0};
    if (banded) in.y0 = int32_t(in.y0 + h);
    return in;
}

__extension__ typedef unsigned __int128 Area;

Area area_of(const Rect &r) {
    return empty(r) ? 0 : Area(uint64_t(int64_t(r.x1) - r.x0)) * uint64_t(int64_t(r.y1) - r.y0);
}

// Every record is its node's: a leaf's tile, a group's outline at its
// depth, with the node's rectangle, colour and zero padding; a node is
// drawn at most once, and a node with no record has no rectangle.
void check_records(const Input &in, const Records &full) {
    const tamrix_layout_result &c = full.counts;
    check(c.tile_count >= 0 && c.tile_count <= in.leaves, "more tiles than leaves");
    check(c.outline_count >= 0 && c.outline_count <= in.groups, "more outlines than groups");
    check(in.opt.frames || c.outline_count == 0, "outlines without frames");
    const std::vector<int32_t> depth = depths(in.nodes);
    std::vector<int> drawn(in.nodes.size(), 0);
    for (size_t i = 0; i < full.tiles.size(); ++i) {
        const tamrix_tile &t = full.tiles[i];
        const int32_t n = full.tile_nodes[i];
        check(n >= 0 && size_t(n) < in.nodes.size() && !in.nodes[size_t(n)].is_group,
              "a tile of no leaf");
        check(same_edges(full.rects[size_t(n)], t.x0, t.y0, t.x1, t.y1),
              "a tile's edges are not its node's rectangle");
        check(memcmp(t.color, in.nodes[size_t(n)].color, 3) == 0,
              "a tile's colour is not its node's");
        check(t.pad0 == 0 && memcmp(t.pad1, "\0\0\0\0", 4) == 0, "a tile's padding is not 0");
        check(std::isfinite(t.quad_x) && std::isfinite(t.lin_x) && std::isfinite(t.quad_y) &&
                  std::isfinite(t.lin_y),
              "a tile's cushion is not finite");
        ++drawn[size_t(n)];
    }
    for (size_t i = 0; i < full.outlines.size(); ++i) {
        const tamrix_outline &o = full.outlines[i];
        const int32_t n = full.outline_nodes[i];
        check(n >= 0 && size_t(n) < in.nodes.size() && in.nodes[size_t(n)].is_group,
              "an outline of no group");
        check(same_edges(full.rects[size_t(n)], o.x0, o.y0, o.x1, o.y1),
              "an outline's edges are not its node's rectangle");
        check(o.level == depth[size_t(n)], "an outline's level is not its depth");
        check(memcmp(o.pad0, "\0\0\0\0", 4) == 0, "an outline's padding is not 0");
        ++drawn[size_t(n)];
    }
    for (size_t n = 0; n < in.nodes.size(); ++n) {
        const Rect &r = full.rects[n];
        check(drawn[n] <= 1, "a node drawn twice");
        check(zero(r) || !empty(r), "an empty rectangle that is not all zero");
        if (!in.nodes[n].is_group || in.opt.frames)
            check((drawn[n] == 1) == !zero(r),
                  "a rectangle without a record, or a record without one");
    }
}

// Every drawn node lies inside its drawn parent's frame, siblings do not
// overlap, and the children of a group tile the area inside its frame
// unless min_leaf_size leaves holes; each holds its share of that area to
// within w + h + 1 pixels (and the doubles' own error, 2^-52 of the area a
// row, which matters on rectangles of billions of pixels) and, largest
// first, is no longer and thinner than a strip of its area across the
// area's shorter side.
void check_geometry(const Input &in, const Records &full) {
    if (in.nodes.empty()) return;
    const tamrix_layout_options &o = in.effective;
    const Rect area{int32_t(floor(o.x0 + 0.5)), int32_t(floor(o.y0 + 0.5)),
                    int32_t(floor(o.x1 + 0.5)), int32_t(floor(o.y1 + 0.5))};
    const std::vector<int32_t> depth = depths(in.nodes);
    int32_t overflow;
    const std::vector<double> weight = sums(in.nodes, overflow);
    const Rect &root = full.rects[0];
    check(zero(root) || same_edges(root, area.x0, area.y0, area.x1, area.y1),
          "the root is not the rectangle");
    if (in.nodes[0].is_group) check(!zero(root) == !empty(area), "the root's rectangle not drawn");

    std::vector<std::vector<int32_t>> kids(in.nodes.size());
    std::vector<int32_t> weighed(in.nodes.size(), 0);  // children of weight above 0
    for (size_t n = 1; n < in.nodes.size(); ++n) {
        const size_t p = size_t(in.nodes[n].parent);
        if (weight[n] > 0) ++weighed[p];
        if (zero(full.rects[n])) continue;
        check(!zero(full.rects[p]), "a node drawn in a group that is not");
        check(weight[n] > 0, "a node of no weight drawn");
        check(inside(full.rects[n], children_area(full.rects[p], depth[p], o, nullptr)),
              "a node outside its group's frame or in its band");
        kids[p].push_back(int32_t(n));
    }
    for (size_t p = 0; p < in.nodes.size(); ++p) {
        if (kids[p].empty() && weighed[p] == 0) continue;
        const Rect in_frame = children_area(full.rects[p], depth[p], o, nullptr);
        Area covered = 0;
        for (size_t a = 0; a < kids[p].size(); ++a) {
            const Rect &r = full.rects[size_t(kids[p][a])];
            covered += area_of(r);
            for (size_t b = a + 1; b < kids[p].size(); ++b) {
                const Rect &q = full.rects[size_t(kids[p][b])];
                check(r.x1 <= q.x0 || q.x1 <= r.x0 || r.y1 <= q.y0 || q.y1 <= r.y0,
                      "siblings overlap");
            }
            const double iw = double(in_frame.x1) - in_frame.x0,
                         ih = double(in_frame.y1) - in_frame.y0;
            const double exact = weight[size_t(kids[p][a])] / weight[p] * (iw * ih);
            const double w = double(r.x1) - r.x0, h = double(r.y1) - r.y0;
            const double drift = double(weighed[p]) * (iw * ih) * 0x1p-52;
            check(fabs(w * h - exact) <= w + h + 1 + 4 * drift,
                  "a rectangle far from its share of the area");
            if (o.order == TAMRIX_LAYOUT_LARGEST_FIRST) {
                const double side = std::min(iw, ih);
                const double bound = std::max(side * side / exact, exact / (side * side));
                check((std::max(w, h) - 1) / (std::min(w, h) + 1) <= bound * (1 + 1e-9),
                      "a rectangle longer and thinner than the bound");
            }
        }
        if (o.min_leaf_size <= 1 && !zero(full.rects[p]) && !empty(in_frame))
            check(covered == area_of(in_frame), "a group's children leave a gap");
    }
}

// The label boxes of a call: refused with the code the header gives,
// writing nothing; else one per node and nothing past them, all zero
// without a header height, a group's its band (inside its frame, clear of
// every child) and a leaf's its tile where a line fits.
void check_label_boxes(const Input &in, const Shape &s, const std::vector<Rect> &rects) {
    std::unique_ptr<Node[]> nodes(new Node[in.nodes.size()]);
    if (!in.nodes.empty()) memcpy(nodes.get(), in.nodes.data(), in.nodes.size() * sizeof(Node));
    std::unique_ptr<Rect[]> given(new Rect[in.nodes.size()]);
    if (!rects.empty()) memcpy(given.get(), rects.data(), rects.size() * sizeof(Rect));
    Guarded boxes(in.nodes.size() * sizeof(Rect), FILL);
    const int32_t status = tamrix_layout_label_boxes(
        s.nodes ? nodes.get() : nullptr, in.node_count, s.options ? place_options(in.opt) : nullptr,
        s.node_rects ? given.get() : nullptr,
        s.node_rects ? reinterpret_cast<Rect *>(boxes.data()) : nullptr);
    const int32_t want = expected_label_status(in, s);
    check(status == want, "label boxes refused otherwise than the header says");
    if (status != TAMRIX_LAYOUT_OK) {
        check(boxes.untouched(), "refused label boxes written");
        return;
    }
    check(boxes.untouched_outside(0, in.nodes.size() * sizeof(Rect)), "label boxes past the nodes");
    const tamrix_layout_options &o = in.effective;
    const std::vector<int32_t> depth = depths(in.nodes);
    for (size_t n = 0; n < in.nodes.size(); ++n) {
        const Rect &b = boxes.at<Rect>(n), &r = rects[n];
        check(zero(b) || !empty(b), "an empty label box that is not all zero");
        check(zero(b) || (inside(b, r) && o.header_height > 0), "a label box outside its node");
        if (in.nodes[n].is_group) {
            Rect band;
            children_area(r, depth[n], o, &band);
            if (zero(r)) band = r;
            check(memcmp(&b, &band, sizeof b) == 0, "a group's label box is not its band");
        } else {
            const bool fits = o.header_height > 0 && int64_t(r.y1) - r.y0 >= o.header_height &&
                              int64_t(r.x1) - r.x0 >= int64_t(o.header_height) * 4;
            check(fits ? memcmp(&b, &r, sizeof b) == 0 : zero(b),
                  "a leaf's label box is not its tile where a line fits, or is where none does");
        }
        if (n > 0 && !zero(r)) {
            const Rect &pb = boxes.at<Rect>(size_t(in.nodes[n].parent));
            check(zero(pb) || r.y0 >= pb.y1 || r.x1 <= pb.x0 || r.x0 >= pb.x1,
                  "a child in its group's band");
        }
    }
}

// The plain reference layout gives the same records, bit for bit.
void check_reference(const Input &in, const Records &full) {
    const layout_test::Layout want = layout_test::Reference(in.nodes, in.effective).layout();
    auto same = [](const auto &a, const auto &b) {
        return a.size() == b.size() &&
               (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    check(same(full.tiles, want.tiles) && same(full.tile_nodes, want.tile_nodes),
          "tiles differ from the reference layout");
    check(same(full.outlines, want.outlines) && same(full.outline_nodes, want.outline_nodes),
          "outlines differ from the reference layout");
    check(same(full.rects, want.rects), "node rectangles differ from the reference layout");
}

// The records draw: on a canvas of at most 64 x 64 at the guard page, the
// scene is drawn and nothing before the canvas changes.
void check_render(const Input &in, const Records &full) {
    static tamrix_test::GuardedBuffer canvas(size_t(MAX_CANVAS) * MAX_CANVAS * 4);
    if (!canvas.data()) fail("cannot map the canvas");
    auto side = [](double edge) {
        return int32_t(std::min(std::max(floor(edge + 0.5), 1.0), double(MAX_CANVAS)));
    };
    const int32_t w = side(in.opt.x1), h = side(in.opt.y1);
    const size_t bytes = size_t(w) * size_t(h) * 4, before = canvas.size() - bytes;
    memset(canvas.data(), 0x77, canvas.size());
    const bool drawn =
        tamrix_render_scene(full.tiles.data(), full.counts.tile_count, full.outlines.data(),
                            full.counts.outline_count, w, h, 0.2, 1, canvas.data() + before, bytes);
    check(drawn, "the records' scene refused");
    for (size_t i = 0; i < before; ++i) check(canvas.data()[i] == 0x77, "drawn outside the canvas");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Input in = decode(data, size);
    const Shape shape = shape_of(in);
    const std::unique_ptr<Outcome> got = run(in, shape, FILL);
    int32_t node;
    const int32_t want = expected_status(in, shape, node);
    check_status(*got, want);
    if (want != TAMRIX_LAYOUT_OK) {
        check_refusal(*got, shape, node);
        check_label_boxes(in, shape, std::vector<Rect>(in.nodes.size(), Rect{0, 0, 0, 0}));
        return 0;
    }
    const Shape room = roomy(in);
    const std::unique_ptr<Outcome> full_call = run(in, room, FILL);
    check(full_call->status == TAMRIX_LAYOUT_OK, "a call with room for every record truncated");
    const Records full = read_records(*full_call, in.nodes.size());
    check_against_full(*got, shape, full);
    check_records(in, full);
    check_geometry(in, full);
    check_reference(in, full);
    check_label_boxes(in, shape, full.rects);

    // The same call again, over other bytes, writes the same ones.
    const std::unique_ptr<Outcome> again = run(in, room, OTHER_FILL);
    check(again->status == TAMRIX_LAYOUT_OK, "the same call, another code");
    check_against_full(*again, room, full);

    // The two calls of the header: no arrays to learn the counts, then
    // arrays of exactly those.
    Shape ask;
    ask.tiles = ask.tile_nodes = ask.outlines = ask.outline_nodes = ask.node_rects = false;
    const std::unique_ptr<Outcome> sizes = run(in, ask, FILL);
    check_against_full(*sizes, ask, full);
    Shape exact;
    exact.tile_capacity = full.counts.tile_count;
    exact.outline_capacity = full.counts.outline_count;
    const std::unique_ptr<Outcome> sized = run(in, exact, OTHER_FILL);
    check(sized->status == TAMRIX_LAYOUT_OK, "arrays of the counts returned are not enough");
    check_against_full(*sized, exact, full);

    check_render(in, full);
    return 0;
}
