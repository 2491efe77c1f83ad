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

size_t text_width(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size(); ++width) {
        uint32_t cp;
        const size_t n = utf8_sequence(text, i, cp);
        i += n ? n : 1;
    }
    return width;
}

}  // namespace treemap
