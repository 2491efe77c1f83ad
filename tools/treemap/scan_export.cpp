// SPDX-License-Identifier: MIT
// Writes a saved scan: the tree depth first, one entry a line as ncdu
// writes it, through a buffer handed to the sink in pieces.
#include <time.h>

#include <vector>

#include "saved_scan.h"

namespace treemap {

namespace {

class Writer {
   public:
    explicit Writer(const TextSink &sink) : sink_(sink) { buffer_.reserve(CHUNK + 4096); }

    bool ok() const { return ok_; }
    void text(const char *s) { buffer_ += s; }
    void number(uint64_t n) {
        char digits[24];
        size_t k = sizeof digits;
        do {
            digits[--k] = char('0' + n % 10);
            n /= 10;
        } while (n != 0);
        buffer_.append(digits + k, sizeof digits - k);
    }
    void field(const char *name, uint64_t n) {
        buffer_ += ",\"";
        buffer_ += name;
        buffer_ += "\":";
        number(n);
    }
    // A JSON string of the bytes of `s`: quotes, backslashes and control
    // characters escaped, every other byte as it is, so that a name that is
    // not UTF-8 is read back as the same bytes, as ncdu does with its own.
    void string(std::string_view s) {
        static const char HEX[] = "0123456789abcdef";
        buffer_ += '"';
        for (const char c : s) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                buffer_ += '\\';
                buffer_ += c;
            } else if (u < 0x20) {
                const char *named = c == '\n'   ? "\\n"
                                    : c == '\t' ? "\\t"
                                    : c == '\r' ? "\\r"
                                    : c == '\b' ? "\\b"
                                    : c == '\f' ? "\\f"
                                                : nullptr;
                if (named) {
                    buffer_ += named;
                } else {
                    buffer_ += "\\u00";
                    buffer_ += HEX[u >> 4];
                    buffer_ += HEX[u & 15];
                }
            } else {
                buffer_ += c;
            }
        }
        buffer_ += '"';
    }
    void flush(bool always = false) {
        if (!ok_ || (!always && buffer_.size() < CHUNK)) return;
        if (!buffer_.empty()) ok_ = sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

   private:
    static constexpr size_t CHUNK = 1 << 16;
    const TextSink &sink_;
    std::string buffer_;
    bool ok_ = true;
};

void info(Writer &w, const Tree &tree, uint32_t i, std::string_view name, bool extended) {
    const Node &n = tree[i];
    w.text("{\"name\":");
    w.string(name);
    const SpecialFile *special = n.is_dir ? nullptr : tree.special(i);
    if (special) {
        // As ncdu writes them: the sizes they have, marked as taking none.
        if (special->apparent) w.field("asize", special->apparent);
        if (special->blocks) w.field("dsize", special->blocks);
        if (tree.has_device(i)) w.field("dev", tree.device(i));
    } else if (!n.is_dir) {
        const LinkedFile *link = tree.link(i);
        // Every name of a file counted once carries its sizes; the readers
        // count them once by device and inode.
        const uint64_t size = link ? link->size : n.size;
        const uint64_t other = link ? link->other : tree.other_size(i);
        const uint64_t apparent = tree.apparent_size ? size : other;
        const uint64_t blocks = tree.apparent_size ? other : size;
        if (apparent) w.field("asize", apparent);
        if (blocks) w.field("dsize", blocks);
        if (tree.has_device(i)) w.field("dev", tree.device(i));
        if (link) {
            w.field("ino", link->id.ino);
            w.text(",\"hlnkc\":true");
            w.field("nlink", link->links);
        }
    } else if (tree.has_device(i)) {
        w.field("dev", tree.device(i));
    }
    if (extended) {
        const Owner o = tree.owner(i);
        if (o.mode != 0) {
            w.field("uid", o.uid);
            w.field("gid", o.gid);
            w.field("mode", o.mode);
        }
        // A time before 1970 as ncdu writes it, the unsigned number of the
        // same 64 bits: ncdu refuses a negative one.
        if (tree.mtime(i) != NO_TIME) w.field("mtime", uint64_t(tree.mtime(i)));
    }
    if (special) w.text(",\"notreg\":true");
    if (n.read_error) w.text(",\"read_error\":true");
    w.text("}");
}

}  // namespace

bool write_saved_scan(const Tree &tree, const std::string &root_name, const std::string &version,
                      const TextSink &sink, bool extended) {
    Writer w(sink);
    w.text("[1,2,{\"progname\":\"tamrix-treemap\",\"progver\":");
    w.string(version);
    w.text(",\"timestamp\":");
    w.number(uint64_t(time(nullptr)));
    w.text("},\n");
    if (tree.empty() || !tree[0].is_dir) return false;
    // Depth first, with a stack of the directories open and how far each is
    // through its children, so that no depth is too deep.
    struct Open {
        uint32_t node, next;
    };
    std::vector<Open> open{Open{0, 0}};
    w.text("[");
    info(w, tree, 0, root_name, extended);
    while (!open.empty() && w.ok()) {
        Open &top = open.back();
        const Node &d = tree[top.node];
        if (top.next == d.child_count) {
            w.text("]");
            open.pop_back();
            continue;
        }
        const uint32_t c = d.first_child + top.next++;
        w.text(",\n");
        if (tree[c].is_dir) {
            w.text("[");
            info(w, tree, c, tree.name(c), extended);
            open.push_back(Open{c, 0});
        } else {
            info(w, tree, c, tree.name(c), extended);
        }
        w.flush();
    }
    w.text("]\n");
    w.flush(true);
    return w.ok();
}

}  // namespace treemap
