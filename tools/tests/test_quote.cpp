// SPDX-License-Identifier: MIT
// Names quoted as ls quotes them on a terminal (LC_ALL=C.UTF-8 ls
// --quoting-style=shell-escape gave every expected string here, and
// ls's messages the always-quoted ones).
#include <gtest/gtest.h>

#include <string>

#include "quote.h"

namespace {

using treemap::quote;
using treemap::Quoting;

struct Case {
    const char *name;
    const char *listed;  // as ls lists it
    const char *named;   // as coreutils name it in a message
};

const Case CASES[] = {
    {"plain", "plain", "'plain'"},
    {"", "''", "''"},
    {"with space", "'with space'", "'with space'"},
    {"-dash", "-dash", "'-dash'"},
    {"a.tar.gz", "a.tar.gz", "'a.tar.gz'"},
    {"pct%+,:@_]{}", "pct%+,:@_]{}", "'pct%+,:@_]{}'"},
    {"h#ash", "h#ash", "'h#ash'"},
    {"#start", "'#start'", "'#start'"},
    {"mid~t", "mid~t", "'mid~t'"},
    {"~", "'~'", "'~'"},
    {"eq=x", "'eq=x'", "'eq=x'"},
    {"q?", "'q?'", "'q?'"},
    {"star*", "'star*'", "'star*'"},
    {"dollar$", "'dollar$'", "'dollar$'"},
    {"b\\s", "'b\\s'", "'b\\s'"},
    {"back`", "'back`'", "'back`'"},
    {"a\"b", "'a\"b'", "'a\"b'"},
    {"amp&|;<>()[^!", "'amp&|;<>()[^!'", "'amp&|;<>()[^!'"},
    // A ' alone: double quotes where nothing else in the name is special
    // inside them, else '\''.
    {"'", "\"'\"", "\"'\""},
    {"it's", "\"it's\"", "\"it's\""},
    {"a'b c", "\"a'b c\"", "\"a'b c\""},
    {"a'b$", "'a'\\''b$'", "'a'\\''b$'"},
    {"a'b{", "'a'\\''b{'", "'a'\\''b{'"},
    // Control characters, C1 controls, separators and bytes that are not
    // UTF-8, outside the quotes.
    {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
    {"new\n", "'new'$'\\n'", "'new'$'\\n'"},
    {"\n", "''$'\\n'", "''$'\\n'"},
    {"\x1b]0;PWNED\a", "''$'\\033'']0;PWNED'$'\\a'", "''$'\\033'']0;PWNED'$'\\a'"},
    {"tab\there", "'tab'$'\\t''here'", "'tab'$'\\t''here'"},
    {"a\tb\x7f", "'a'$'\\t''b'$'\\177'", "'a'$'\\t''b'$'\\177'"},
    {"x\x01\x02y", "'x'$'\\001\\002''y'", "'x'$'\\001\\002''y'"},
    {"'\n", "''\\'''$'\\n'", "''\\'''$'\\n'"},
    {"a'\nb", "'a'\\'''$'\\n''b'", "'a'\\'''$'\\n''b'"},
    {"bad\xff"
     "name",
     "'bad'$'\\377''name'", "'bad'$'\\377''name'"},
    {"bad\xc3", "'bad'$'\\303'", "'bad'$'\\303'"},
    {"\xe2\x82", "''$'\\342\\202'", "''$'\\342\\202'"},
    {"\xc0\xaf", "''$'\\300\\257'", "''$'\\300\\257'"},  // an overlong '/'
    {"c1\xc2\x85x", "'c1'$'\\302\\205''x'", "'c1'$'\\302\\205''x'"},
    {"x\xe2\x80\xa8", "'x'$'\\342\\200\\250'", "'x'$'\\342\\200\\250'"},  // U+2028
    {"x\xef\xbf\xbe", "'x'$'\\357\\277\\276'", "'x'$'\\357\\277\\276'"},  // U+FFFE
    // Printable UTF-8 is shown as it is.
    {"\xc3\xbcmlaut", "\xc3\xbcmlaut", "'\xc3\xbcmlaut'"},
    {"ok\xe2\x82\xac", "ok\xe2\x82\xac", "'ok\xe2\x82\xac'"},
    {"x\xf0\x9f\x98\x80", "x\xf0\x9f\x98\x80", "'x\xf0\x9f\x98\x80'"},
    {"\xc3\xa9\xc2\x85", "'\xc3\xa9'$'\\302\\205'", "'\xc3\xa9'$'\\302\\205'"},
    {"a'b\xc3\xa9", "\"a'b\xc3\xa9\"", "\"a'b\xc3\xa9\""},
};

TEST(Quote, AsLsShowsNames) {
    for (const Case &c : CASES) {
        EXPECT_EQ(quote(c.name), c.listed) << c.listed;
        EXPECT_EQ(quote(c.name, Quoting::always), c.named) << c.named;
    }
}

TEST(Quote, WidthsAreTerminalColumns) {
    const struct {
        const char *text;
        size_t columns;
    } cases[] = {
        {"plain", 5},
        {"\xc3\xbcmlaut", 6},
        {"ok\xe2\x82\xac", 3},
        {"bad\xff", 4},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6},  // CJK, two columns each
        {"\xea\xb0\x80", 2},                          // a Hangul syllable
        {"\xef\xbc\xa1", 2},                          // a fullwidth A
        {"x\xf0\x9f\x98\x80", 3},                     // an emoji
        {"e\xcc\x81", 1},                             // e and a combining acute
        {"a\xe2\x80\x8b"
         "b",
         2},                     // a zero-width space
        {"\xe2\x80\xaeRTL", 3},  // a right-to-left override
    };
    for (const auto &c : cases) EXPECT_EQ(treemap::text_width(c.text), c.columns) << c.text;
}

}  // namespace
