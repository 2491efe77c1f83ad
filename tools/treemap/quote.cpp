// SPDX-License-Identifier: MIT
#include "quote.h"

#include <stdio.h>

namespace treemap {

size_t utf8_sequence(std::string_view s, size_t i, uint32_t &cp) {
    const unsigned char c = (unsigned char)s[i];
    size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = (unsigned char)s[i + k];
        if ((d & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

namespace {

// The length of the printable character at s[i], or 0 when its bytes are to
// be escaped: C0 and C1 controls, DEL, the line and paragraph separators,
// noncharacters, and whatever is not UTF-8.
size_t printable_length(std::string_view s, size_t i) {
    uint32_t cp;
    const size_t n = utf8_sequence(s, i, cp);
    if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
        (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
        return 0;
    return n;
}

// Whether the ASCII character c at position i makes a shell read a name
// otherwise than as it is.
bool shell_special(char c, size_t i) {
    switch (c) {
    case '#':
    case '~': return i == 0;
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|': return true;
    default: return false;
    }
}

// Whether c means the same inside "..." as in the name, as ls decides it
// when a ' makes double quotes the shorter form.
bool plain_in_double_quotes(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c == ' ' || c == '%' || c == '+' || c == ',' || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '@' || c == ']' || c == '_' || c == '\'';
}

void append_escape(std::string &out, unsigned char c) {
    static const char letters[] = "\a\b\t\n\v\f\r";
    static const char names[] = "abtnvfr";
    for (int k = 0; letters[k]; ++k)
        if (c == (unsigned char)letters[k]) {
            out += '\\';
            out += names[k];
            return;
        }
    char buf[5];
    snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
}

}  // namespace

std::string quote(std::string_view name, Quoting quoting) {
    bool special = name.empty() || quoting == Quoting::always, escapes = false,
         single_quote = false, double_quotes = true;
    for (size_t i = 0; i < name.size();) {
        const size_t n = printable_length(name, i);
        if (n == 0) {
            escapes = true;
            break;
        }
        const unsigned char c = (unsigned char)name[i];
        special = special || (n == 1 && shell_special(char(c), i));
        single_quote = single_quote || c == '\'';
        double_quotes = double_quotes && plain_in_double_quotes(c);
        i += n;
    }
    if (!escapes && !special) return std::string(name);
    if (!escapes && single_quote && double_quotes) return "\"" + std::string(name) + "\"";

    std::string out = "'";
    for (size_t i = 0; i < name.size();) {
        const size_t n = printable_length(name, i);
        if (n > 0) {
            if (name[i] == '\'')
                out += "'\\''";
            else
                out.append(name.substr(i, n));
            i += n;
            continue;
        }
        // A run of bytes to escape goes between the quoted parts as $'...'.
        out += "'$'";
        for (; i < name.size() && printable_length(name, i) == 0; ++i)
            append_escape(out, (unsigned char)name[i]);
        out += "''";
    }
    out += '\'';
    // A name that ends in escapes needs no empty quotes after them.
    if (out.size() >= 3 && out.compare(out.size() - 3, 3, "'''") == 0) out.resize(out.size() - 2);
    return out;
}

namespace {

struct Range {
    uint32_t first, last;
};

bool within(const Range *ranges, size_t count, uint32_t cp) {
    for (size_t k = 0; k < count; ++k)
        if (cp >= ranges[k].first && cp <= ranges[k].last) return true;
    return false;
}

// Characters a terminal draws two columns wide: the East Asian wide and
// fullwidth blocks and the emoji blocks.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Characters that take no column of their own: combining marks over the
// character before, and the invisible format characters.
constexpr Range ZERO[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},   {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

}  // namespace

size_t text_width(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_sequence(text, i, cp);
        i += n ? n : 1;
        if (!n)
            ++width;  // a byte that is not UTF-8, shown escaped by quote()
        else if (within(WIDE, sizeof WIDE / sizeof *WIDE, cp))
            width += 2;
        else if (!within(ZERO, sizeof ZERO / sizeof *ZERO, cp))
            ++width;
    }
    return width;
}

}  // namespace treemap
