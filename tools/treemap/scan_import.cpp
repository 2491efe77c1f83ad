// SPDX-License-Identifier: MIT
// Reads a saved scan without trusting it: one pass over the bytes, with an
// explicit stack of the directories open and a fixed-size buffer, so that
// neither deep nesting nor gigabytes of white space cost more than the
// entries they hold, and every flaw is named with its line and column.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <iterator>
#include <set>
#include <vector>

#include "file_id.h"
#include "quote.h"
#include "saved_scan.h"

namespace treemap {

namespace {

// Longest name kept: the tree keeps names of up to 65535 bytes.
constexpr size_t MAX_NAME = 65535;
// Deepest nesting of the values that are skipped, such as the metadata.
constexpr size_t MAX_SKIPPED_DEPTH = 64;

// Thrown by Input::bad_at and caught in read_saved_scan. When `error` is set, `message` stays
// empty, and the failure is worded with strerror instead of a line and column.
struct Bad {
    std::string message;  // after "FILE:LINE:COLUMN: ", or
    int error = 0;        // the system's reason the input could not be read
};

// Gives the parser one byte of lookahead over a descriptor, through a 64 KiB buffer refilled when
// it runs dry. The unread bytes are those from pos_ to len_. Every step over a byte must keep
// line_ and line_start_ right, so new code should move through advance(). The descriptor is
// neither opened nor closed here.
class Input {
   public:
    explicit Input(int fd) : fd_(fd), buffer_(1 << 16) {}

    // The byte ahead, or -1 at the end of the input.
    int peek() {
        if (pos_ == len_ && !fill()) return -1;
        // The cast keeps a byte such as 0xFF at 255; as a signed char it would be -1 and pass for
        // the end of the input.
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    int get() {
        const int c = peek();
        if (c >= 0) advance(char(c));
        return c;
    }
    void skip_space() {
        for (;;) {
            if (pos_ == len_ && !fill()) return;
            const char c = buffer_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
            advance(c);
        }
    }
    // The bytes ahead that stand for themselves in a string (up to a
    // quote, a backslash or a control character), as far as the buffer
    // holds them.
    std::string_view plain_run() {
        // An empty view means either the end of the input or a byte that needs its own handling,
        // and string() tells the two apart with next(). A run can also stop just because the
        // buffer does, so the caller has to ask again. The view points into the buffer and holds
        // only until the next refill.
        if (pos_ == len_ && !fill()) return {};
        const size_t start = pos_;
        while (pos_ < len_) {
            const unsigned char c = static_cast<unsigned char>(buffer_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            // Stepping without advance() is right here: a newline is below 0x20 and ends the run,
            // so no line start is passed.
            ++pos_;
        }
        return std::string_view(buffer_.data() + start, pos_ - start);
    }
    // Where the byte ahead is: line and column.
    struct Place {
        uint64_t line, column;
    };
    // Columns count bytes, from 1: with line_start_ at 10 and the byte ahead at offset 12, the
    // column is 3.
    Place place() const { return Place{line_, offset() - line_start_ + 1}; }
    [[noreturn]] void bad(const std::string &what) const { bad_at(place(), what); }
    [[noreturn]] void bad_at(Place at, const std::string &what) const {
        // After a failed read peek() gives -1 as at a plain end, and the parser complains of input
        // cut short. The system's reason replaces that complaint.
        if (error_ != 0) throw Bad{"", error_};
        throw Bad{std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what};
    }

   private:
    int fd_;
    std::vector<char> buffer_;
    size_t pos_ = 0, len_ = 0;
    uint64_t consumed_ = 0;  // bytes before the buffer
    // Both offsets count from the start of the input, not of the buffer, so that they survive a
    // refill.
    uint64_t line_ = 1, line_start_ = 0;
    // Set at the end or after a failed read and not cleared again, so that no further read() is
    // tried.
    bool end_ = false;
    int error_ = 0;

    uint64_t offset() const { return consumed_ + pos_; }
    void advance(char c) {
        ++pos_;
        if (c == '\n') {
            ++line_;
            // Taken after the step, so it is the offset of the byte following the newline.
            line_start_ = offset();
        }
    }
    // To be called only with the buffer used up (pos_ == len_), since what it holds is dropped.
    // Moving len_ into consumed_ before both positions go to zero leaves offset() unchanged: after
    // a first full buffer, 0 + 65536 becomes 65536 + 0.
    bool fill() {
        if (end_) return false;
        consumed_ += len_;
        pos_ = len_ = 0;
        for (;;) {
            const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
            // A signal that arrives before any data is no failure, so the read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                end_ = true;
                if (n < 0) error_ = errno;
                return false;
            }
            len_ = size_t(n);
            return true;
        }
    }
};

// What an info object says of an entry.
struct Info {
    std::string name;
    Input::Place at{0, 0};  // where its object starts
    uint64_t asize = 0, dsize = 0, dev = 0, ino = 0;
    uint32_t nlink = 0;
    int64_t mtime = NO_TIME;
    Owner owner;
    bool has_name = false, has_dev = false, has_ino = false;
    bool hlnkc = false, read_error = false, notreg = false, excluded = false;
};

class Parser {
   public:
    explicit Parser(int fd) : in_(fd) {}

    // Reads the whole scan; returns its root directory.
    Listing *parse(std::string &root_name) {
        in_.skip_space();
        if (in_.peek() < 0) in_.bad("the input is empty, not a saved scan");
        expect('[', "'[' at the start of a saved scan");
        const uint64_t major = number("the format's major version", UINT64_MAX);
        if (major != 1)
            in_.bad("format version " + std::to_string(major) + " is not known (version 1 is)");
        expect(',', "',' after the major version");
        number("the format's minor version", UINT64_MAX);
        expect(',', "',' after the minor version");
        in_.skip_space();
        if (in_.peek() != '{') in_.bad("expected the metadata object");
        metadata();
        expect(',', "',' after the metadata");
        in_.skip_space();
        if (in_.peek() == '{') in_.bad("the root is not a directory");
        expect('[', "the root directory, '['");
        Listing *root = tree(root_name);
        expect(']', "']' after the root directory");
        in_.skip_space();
        if (in_.peek() >= 0) in_.bad("unexpected text after the end of the saved scan");
        for (Listing &l : listings_) {
            l.entries = l.sorted_entries();
            entries_ += l.entries.size();
            name_bytes_ += l.names.size();
        }
        return root;
    }

    uint64_t excluded() const { return excluded_; }
    int64_t timestamp() const { return timestamp_; }
    size_t entries() const { return entries_; }
    size_t name_bytes() const { return name_bytes_; }

   private:
    Input in_;
    std::deque<Listing> listings_;
    uint64_t excluded_ = 0;
    int64_t timestamp_ = NO_TIME;  // when the scan was made, as its metadata says
    uint64_t directories_ = 0;
    size_t entries_ = 0, name_bytes_ = 0;  // in all the listings
    Info info_;        // the entry being read, its name's room kept from one to the next
    std::string key_;  // the field name being read
    uint64_t totals_[2] = {0, 0};  // of the files' apparent sizes and sizes on disk
    std::set<FileId> counted_;     // the files of several names counted

    // For places where the input may not end: the caller gets a byte from 0 to 255 and need not
    // test for -1.
    int next(const char *what) {
        const int c = in_.get();
        if (c < 0) in_.bad(std::string("unexpected end of input, in ") + what);
        return c;
    }
    // The byte is consumed only once it has matched, so a mismatch is reported at its own place.
    void expect(char c, const char *what) {
        in_.skip_space();
        if (in_.peek() != static_cast<unsigned char>(c)) {
            if (in_.peek() < 0) in_.bad(std::string("unexpected end of input: expected ") + what);
            in_.bad(std::string("expected ") + what);
        }
        in_.get();
    }

    uint64_t number(const char *what, uint64_t most) {
        in_.skip_space();
        int c = in_.peek();
        if (c < 0) in_.bad(std::string("unexpected end of input: expected ") + what);
        if (c == '-') in_.bad(std::string(what) + " is negative");
        if (c < '0' || c > '9') in_.bad(std::string(what) + " is not a whole number");
        const Input::Place start = in_.place();
        uint64_t v = 0;
        while (c >= '0' && c <= '9') {
            const uint64_t digit = uint64_t(c - '0');
            if (v > (most - digit) / 10) in_.bad(std::string(what) + " is too large");
            v = v * 10 + digit;
            in_.get();
            c = in_.peek();
            if (v == 0 && c >= '0' && c <= '9')
                in_.bad_at(start,
                           std::string(what) + " has a leading zero, which JSON does not allow");
        }
        if (c == '.' || c == 'e' || c == 'E') in_.bad(std::string(what) + " is not a whole number");
        return v;
    }

    // Seconds since the epoch. gdu writes times before it as negative
    // numbers, ncdu as the unsigned 64-bit numbers of the same bits.
    int64_t time_value(const char *what) {
        in_.skip_space();
        const bool negative = in_.peek() == '-';
        if (negative) in_.get();
        const uint64_t v = number(what, negative ? uint64_t(INT64_MAX) : UINT64_MAX);
        return negative ? -int64_t(v) : int64_t(v);
    }

    bool boolean(const char *what) {
        in_.skip_space();
        if (in_.peek() < 0) in_.bad(std::string("unexpected end of input: expected ") + what);
        // Six letters are enough to tell: "falsey" differs from "false" by its sixth, and a longer
        // word is not collected any further.
        std::string word;
        while (word.size() < 6 && in_.peek() >= 'a' && in_.peek() <= 'z') word += char(in_.get());
        if (word == "true") return true;
        if (word == "false") return false;
        in_.bad(std::string(what) + " is not true or false");
    }

    static void put_utf8(std::string *out, uint32_t cp) {
        // A null `out` means that the string is skipped; string() can then check its escapes with
        // the same code and store nothing.
        if (!out) return;
        if (cp < 0x80) {
            *out += char(cp);
        } else if (cp < 0x800) {
            *out += char(0xC0 | cp >> 6);
            *out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += char(0xE0 | cp >> 12);
            *out += char(0x80 | (cp >> 6 & 0x3F));
            *out += char(0x80 | (cp & 0x3F));
        } else {
            *out += char(0xF0 | cp >> 18);
            *out += char(0x80 | (cp >> 12 & 0x3F));
            *out += char(0x80 | (cp >> 6 & 0x3F));
            *out += char(0x80 | (cp & 0x3F));
        }
    }

    uint32_t hex4() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = next("a string");
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) in_.bad("a \\u escape needs four hexadecimal digits");
            v = v << 4 | uint32_t(d);
        }
        return v;
    }

    // A JSON string, kept in `out` (if given) as bytes: those that are not
    // UTF-8 as they are, escapes decoded.
    void string(std::string *out, const char *what) {
        in_.skip_space();
        if (in_.peek() != '"') in_.bad(std::string(what) + " is not a string");
        // A string too long is named where it starts: where the reading
        // notices depends on how the input came in, a pipe's pieces or a
        // file's blocks.
        const Input::Place start = in_.place();
        const auto check_length = [&] {
            if (out && out->size() > MAX_NAME)
                in_.bad_at(start, std::string(what) + " is longer than " +
                                      std::to_string(MAX_NAME) + " bytes");
        };
        in_.get();
        uint32_t high = 0;  // a high surrogate waiting for its low half
        for (;;) {
            if (!high) {
                const std::string_view run = in_.plain_run();
                if (out) out->append(run);
                check_length();
            }
            const int c = next("a string");
            if (c == '"') break;
            if (c < 0x20) in_.bad("a control character in a string");
            if (c == '\\') {
                escape(out, what, high);
            } else {
                lone_high(out, high);
                if (out) *out += char(c);
            }
            check_length();
        }
        lone_high(out, high);
    }

    // A high surrogate that no low half follows is U+FFFD.
    static void lone_high(std::string *out, uint32_t &high) {
        if (high) put_utf8(out, 0xFFFD);
        high = 0;
    }

    // The escape after a backslash.
    void escape(std::string *out, const char *what, uint32_t &high) {
        const int e = next("a string");
        if (e == 'u') return code_unit(out, what, hex4(), high);
        static const char FROM[] = "\"\\/bfnrt", TO[] = "\"\\/\b\f\n\r\t";
        const char *at = strchr(FROM, e);
        if (!at || e == 0) in_.bad("an unknown escape in a string");
        lone_high(out, high);
        put_utf8(out, uint32_t(TO[at - FROM]));
    }

    // A \u escape: a pair of surrogates is one character; a lone \udc80 to
    // \udcff is the byte 0x80 to 0xff, as some writers encode bytes that
    // are not UTF-8; other lone surrogates are U+FFFD.
    void code_unit(std::string *out, const char *what, uint32_t cp, uint32_t &high) {
        const bool low = cp >= 0xDC00 && cp <= 0xDFFF;
        if (!low) lone_high(out, high);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            high = cp;
        } else if (low && high) {
            put_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00));
            high = 0;
        } else if (low) {
            if (cp >= 0xDC80 && cp <= 0xDCFF) {
                if (out) *out += char(cp - 0xDC00);
            } else {
                put_utf8(out, 0xFFFD);
            }
        } else {
            if (cp == 0 && out) in_.bad(std::string(what) + " holds a NUL character");
            put_utf8(out, cp);
        }
    }

    // Skips any JSON value, nested at most MAX_SKIPPED_DEPTH deep.
    void skip_value() {
        std::vector<char> open;  // the closing brackets awaited
        for (;;) {
            // A value.
            in_.skip_space();
            const int c = in_.peek();
            if (c == '"') {
                string(nullptr, "a value");
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                skip_number();
            } else if (c == 't' || c == 'f' || c == 'n') {
                skip_word();
            } else if (c == '[' || c == '{') {
                if (open.size() == MAX_SKIPPED_DEPTH)
                    in_.bad("values nested more than " + std::to_string(MAX_SKIPPED_DEPTH) +
                            " deep");
                in_.get();
                in_.skip_space();
                const char close = c == '[' ? ']' : '}';
                if (in_.peek() == static_cast<unsigned char>(close)) {
                    in_.get();
                } else {
                    open.push_back(close);
                    if (close == '}') member_name();
                    continue;
                }
            } else {
                if (c < 0) in_.bad("unexpected end of input, in a value");
                in_.bad("expected a value");
            }
            // What follows a value.
            for (;;) {
                if (open.empty()) return;
                in_.skip_space();
                const int f = next("a value");
                if (f == ',') {
                    if (open.back() == '}') member_name();
                    break;
                }
                if (f != static_cast<unsigned char>(open.back()))
                    in_.bad(std::string("expected ',' or '") + open.back() + "'");
                open.pop_back();
            }
        }
    }

    // Digits, their value into `value` if given (saturating).
    size_t skip_digits(uint64_t *value = nullptr) {
        size_t n = 0;
        for (; in_.peek() >= '0' && in_.peek() <= '9'; ++n) {
            const uint64_t digit = uint64_t(in_.get() - '0');
            if (value)
                *value = *value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : *value * 10 + digit;
        }
        return n;
    }

    // A number as JSON writes one: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    // With `integer`, its value if it is a whole number that fits, else -1.
    void skip_number(int64_t *integer = nullptr) {
        const bool negative = in_.peek() == '-';
        if (negative) in_.get();
        const Input::Place start = in_.place();
        const bool zero = in_.peek() == '0';
        uint64_t value = 0;
        const size_t whole = skip_digits(&value);
        if (integer) *integer = !negative && value <= uint64_t(INT64_MAX) ? int64_t(value) : -1;
        if (integer && (in_.peek() == '.' || in_.peek() == 'e' || in_.peek() == 'E')) *integer = -1;
        if (whole == 0) in_.bad("a number without digits");
        if (zero && whole > 1) in_.bad_at(start, "a number with a leading zero");
        if (in_.peek() == '.') {
            in_.get();
            if (skip_digits() == 0) in_.bad("a number without digits after its '.'");
        }
        if (in_.peek() == 'e' || in_.peek() == 'E') {
            in_.get();
            if (in_.peek() == '+' || in_.peek() == '-') in_.get();
            if (skip_digits() == 0) in_.bad("a number without digits in its exponent");
        }
    }

    void skip_word() {
        std::string word;
        while (word.size() < 6 && in_.peek() >= 'a' && in_.peek() <= 'z') word += char(in_.get());
        if (word != "true" && word != "false" && word != "null") in_.bad("expected a value");
    }

    // The metadata object: its "timestamp" (seconds since 1970, a whole
    // number) is kept, everything else passed over as any value is.
    void metadata() {
        in_.get();
        in_.skip_space();
        if (in_.peek() == '}') {
            in_.get();
            return;
        }
        for (;;) {
            key_.clear();
            string(&key_, "a field name");
            expect(':', "':' after a field name");
            in_.skip_space();
            const int c = in_.peek();
            if (key_ == "timestamp" && (c == '-' || (c >= '0' && c <= '9'))) {
                int64_t t = -1;
                skip_number(&t);
                if (t >= 0) timestamp_ = t;
            } else {
                skip_value();
            }
            in_.skip_space();
            const int f = next("the metadata");
            if (f == '}') return;
            if (f != ',') in_.bad("expected ',' or '}'");
        }
    }

    void member_name() {
        string(nullptr, "a field name");
        expect(':', "':' after a field name");
    }

    // An info object, into `r`.
    void info(Info &r) {
        in_.skip_space();
        if (in_.peek() != '{') in_.bad("expected an info object, '{'");
        std::string name = std::move(r.name);
        r = Info{};
        r.name = std::move(name);  // its room kept
        r.at = in_.place();
        r.name.clear();
        in_.get();
        unsigned seen = 0;
        in_.skip_space();
        if (in_.peek() == '}') {
            in_.get();
        } else {
            for (;;) {
                field(r, seen);
                in_.skip_space();
                const int c = next("an info object");
                if (c == '}') break;
                if (c != ',') in_.bad("expected ',' or '}' in an info object");
            }
        }
        if (!r.has_name) in_.bad_at(r.at, "an entry has no name");
        if (r.name.empty()) in_.bad_at(r.at, "an entry's name is empty");
    }

    // One field of an info object, into `r`; `seen` marks the known ones
    // read, each of which may be given once.
    void field(Info &r, unsigned &seen) {
        static constexpr std::string_view KNOWN[] = {
            "name",       "asize",  "dsize",    "dev",   "ino",  "nlink", "hlnkc",
            "read_error", "notreg", "excluded", "mtime", "mode", "uid",   "gid"};
        static const char *const LABELS[] = {
            "the field 'name'",     "the field 'asize'",      "the field 'dsize'",
            "the field 'dev'",      "the field 'ino'",        "the field 'nlink'",
            "the field 'hlnkc'",    "the field 'read_error'", "the field 'notreg'",
            "the field 'excluded'", "the field 'mtime'",      "the field 'mode'",
            "the field 'uid'",      "the field 'gid'"};
        key_.clear();
        string(&key_, "a field name");
        expect(':', "':' after a field name");
        int k = -1;
        for (int i = 0; i < int(std::size(KNOWN)) && k < 0; ++i)
            if (key_ == KNOWN[i]) k = i;
        if (k >= 0) {
            if (seen & (1u << k)) in_.bad(std::string(LABELS[k]) + " is given twice");
            seen |= 1u << k;
        }
        const char *what = k >= 0 ? LABELS[k] : "";
        switch (k) {
        case 0:
            string(&r.name, what);
            r.has_name = true;
            break;
        case 1: r.asize = number(what, UINT64_MAX); break;
        case 2: r.dsize = number(what, UINT64_MAX); break;
        case 3:
            r.dev = number(what, UINT64_MAX);
            r.has_dev = true;
            break;
        case 4:
            r.ino = number(what, UINT64_MAX);
            r.has_ino = true;
            break;
        case 5: r.nlink = uint32_t(number(what, UINT32_MAX)); break;
        case 6: r.hlnkc = boolean(what); break;
        case 7: r.read_error = boolean(what); break;
        case 8: r.notreg = boolean(what); break;
        case 9:
            // A reason, such as "pattern"; some writers say true.
            in_.skip_space();
            if (in_.peek() == '"') {
                string(nullptr, what);
                r.excluded = true;
            } else {
                r.excluded = boolean(what);
            }
            break;
        case 10: r.mtime = time_value(what); break;
        case 11: r.owner.mode = uint32_t(number(what, UINT32_MAX)); break;
        case 12: r.owner.uid = uint32_t(number(what, UINT32_MAX)); break;
        case 13: r.owner.gid = uint32_t(number(what, UINT32_MAX)); break;
        default: skip_value();  // fields of other writers
        }
    }

    Listing &new_listing(const Info &i, uint64_t dev) {
        Listing &l = listings_.emplace_back();
        l.state = Listing::State::read;
        l.marked_error = i.read_error;
        l.mtime = i.mtime;
        l.owner = i.owner;
        // Directories carry no inode in a saved scan: each gets one of its
        // own, apart from any a file could have, so that none is taken for
        // another.
        l.id = FileId{dev, (uint64_t(1) << 63) | directories_++};
        return l;
    }

    // The root directory and all it holds; the input is past its '['.
    Listing *tree(std::string &root_name) {
        Info &root_info = info_;
        info(root_info);
        root_name = root_info.name;
        Listing *root = &new_listing(root_info, root_info.dev);
        std::vector<Listing *> open{root};  // the directories being read, innermost last
        while (!open.empty()) {
            Listing &dir = *open.back();
            in_.skip_space();
            const int c = next("a directory");
            if (c == ']') {
                open.pop_back();
                continue;
            }
            if (c != ',') in_.bad("expected ',' or ']' in a directory");
            in_.skip_space();
            const int kind = in_.peek();
            if (kind == '[')
                open.push_back(&directory(dir));
            else if (kind == '{')
                file(dir);
            else if (kind < 0)
                in_.bad("unexpected end of input, in a directory");
            else
                in_.bad("expected an entry: '{' for a file, '[' for a directory");
        }
        return root;
    }

    // An entry's info: its name is one a directory can hold, as every
    // writer of the format names entries (the root alone is a path).
    void entry_info(Info &i) {
        info(i);
        if (i.name == "." || i.name == "..")
            in_.bad_at(i.at, "an entry is named " + quote(i.name, Quoting::always) +
                                 ", which names no entry of its own");
        if (i.name.find('/') != std::string::npos) in_.bad_at(i.at, "an entry's name holds a '/'");
    }

    // A directory of `dir`, its info object read; the input is at its '['.
    Listing &directory(Listing &dir) {
        in_.get();
        in_.skip_space();
        if (in_.peek() != '{') in_.bad("a directory must start with its info object");
        Info &i = info_;
        entry_info(i);
        Listing &sub = new_listing(i, i.has_dev ? i.dev : dir.id.dev);
        if (i.excluded) {
            ++excluded_;  // read, for the brackets, and left out
        } else if (!i.notreg) {
            ListedEntry &e = dir.add(i.name);
            e.is_dir = true;
            e.id = sub.id;
            e.listing = &sub;
        }
        return sub;
    }

    // A file of `dir`; the input is at its '{'.
    void file(Listing &dir) {
        Info &i = info_;
        entry_info(i);
        if (i.excluded) {
            ++excluded_;
            return;
        }
        ListedEntry &e = dir.add(i.name);
        e.special = i.notreg;  // links, devices, pipes take no room
        e.apparent = i.asize;
        e.blocks = i.dsize;
        dir.set_extra(e, i.mtime, i.owner);
        e.id = FileId{i.has_dev ? i.dev : dir.id.dev, i.ino};
        e.links = i.nlink;
        e.count_once = i.hlnkc && i.has_ino;
        e.marked_error = i.read_error;
        if (!e.special) count(i, e);
    }

    // Adds a file to the totals, a file of several names once, as the
    // tree will. Every share is of the total, so a total past 2^64 - 1
    // bytes, which the tree's sizes cannot hold, is refused where it stops
    // fitting rather than drawn wrong.
    void count(const Info &i, const ListedEntry &e) {
        if (e.count_once && !counted_.insert(e.id).second) return;
        const uint64_t sizes[] = {i.asize, i.dsize};
        const char *const names[] = {"apparent sizes", "sizes on disk"};
        for (int k = 0; k < 2; ++k) {
            if (totals_[k] > UINT64_MAX - sizes[k])
                in_.bad_at(i.at, std::string("the files' ") + names[k] +
                                     " add up to more than 2^64 - 1 bytes here, more than "
                                     "the tool can count");
            totals_[k] += sizes[k];
        }
    }
};

}  // namespace

bool read_saved_scan(int fd, const std::string &name, bool apparent_size, Tree &tree,
                     ScanStats &stats, std::string &error) {
    Parser parser(fd);
    std::vector<ScanRoot> roots(1);
    ScanRoot &r = roots[0];
    try {
        r.entry.listing = parser.parse(r.name);
    } catch (const Bad &bad) {
        if (bad.error != 0)
            error = "cannot read " + quote(name, Quoting::always) + ": " + strerror(bad.error);
        else
            error = (name == "-" ? std::string("standard input") : quote(name)) + ":" + bad.message;
        return false;
    }
    r.label = r.name;
    r.entry.is_dir = true;
    r.entry.id = r.entry.listing->id;
    stats.excluded += parser.excluded();
    stats.timestamp = parser.timestamp();
    return assemble(roots, "", apparent_size, tree, stats, parser.entries(), parser.name_bytes());
}

}  // namespace treemap
