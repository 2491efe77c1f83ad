// SPDX-License-Identifier: MIT
// File names as the tamrix-treemap tool shows them: quoted the way ls quotes
// them on a terminal, so that no name can move the cursor, retitle the
// terminal or break a line, and any name can be pasted back into a shell.
#ifndef TAMRIX_TREEMAP_QUOTE_H
#define TAMRIX_TREEMAP_QUOTE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace treemap {

// The length of the well-formed UTF-8 sequence that starts at s[i], with its
// code point in `cp`; 0 when the byte there starts none (a stray byte, an
// overlong form, a surrogate, or beyond U+10FFFF).
size_t utf8_sequence(std::string_view s, size_t i, uint32_t &cp);

enum class Quoting {
    as_needed,  // as ls lists names: plain names stay bare
    always,     // as coreutils name files in messages: always in quotes
};

// `name` in the shell-escape style of ls: bare when no character in it means
// anything to a shell, else in '...' (or "..." when it holds a ' and nothing
// that is special there), and control characters, C1 controls and bytes that
// are not UTF-8 as $'\n' or $'\377' outside the quotes, as in 'a'$'\n''b'.
// Names are taken as UTF-8 whatever the locale.
std::string quote(std::string_view name, Quoting quoting = Quoting::as_needed);

// Columns the text takes on a terminal: two for East Asian wide characters
// and emoji, none for combining marks and invisible format characters, one
// for anything else: for lining up what quote() returns.
size_t text_width(std::string_view text);

}  // namespace treemap

#endif
