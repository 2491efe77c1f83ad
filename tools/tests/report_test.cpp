// SPDX-License-Identifier: MIT
// The colour key table and the HTML report's data.
#include <gtest/gtest.h>

#include <string>

#include "html_report.h"
#include "layout.h"
#include "legend.h"
#include "tree.h"

namespace {

// Checks what the report is made of: JSON strings, the key table, the packed tree data, the
// folding of small files and the finished page. The tree tests build a small tree by hand, call
// sum_sizes, and only then take the layout weights and palette from it. read_data undoes
// report_data by inflating it and walking header, JSON, arrays and names in one fixed order, so a
// change to that layout has to be made on both sides.
TEST(Report, JsonStringsAreSafeInsideAScript) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "\"plain.txt\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
        {"tab\tnl\n\x01", "\"tab\\tnl\\n\\u0001\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Not UTF-8: a stray continuation byte, a cut sequence, an overlong
        // slash, a surrogate.
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xE2\x82", "\"\\ufffd\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        // Line separators end a line in older JavaScript.
        {"\xE2\x80\xA8", "\"\\u2028\""},
    };
    for (const auto &c : cases) EXPECT_EQ(treemap::json_string(c.first), c.second) << c.first;
}

TEST(Report, LegendTableAndPage) {
    treemap::Tree t;
    t.set_root("r", true);
    t.add_child(0, "a.txt", false, 3000);
    t.add_child(0, "b.TXT", false, 1000);
    t.add_child(0, "<img src=x onerror=alert(1)>.png", false, 4000);
    t.add_child(0, "README", false, 2000);
    t.sum_sizes();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette p(t, w);
    EXPECT_EQ(treemap::legend_table(p),
              "extension  colour   files  bytes  share\n"
              "png        #4285f4      1   4000  40.0%\n"
              "txt        #db4437      2   4000  40.0%\n"
              "(none)     #f4b400      1   2000  20.0%\n");
    treemap::LayoutOptions opt;
    opt.width = 64, opt.height = 48;
    const treemap::Scene s = treemap::build_scene(t, p, w, opt);
    treemap::ReportInfo info;
    info.summary = "4 files";
    info.width = 64, info.height = 48;
    const std::string html = treemap::html_report(t, s, p, {1, 2, 3}, info);
    // The hostile name appears only escaped; the page loads nothing.
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("\\u003cimg src=x onerror=alert(1)\\u003e.png"), std::string::npos);
    // The one address in it is the SVG namespace's name, which is not loaded.
    const std::string svg = "http://www.w3.org/2000/svg";
    size_t addresses = 0;
    for (size_t at = html.find("://"); at != std::string::npos; at = html.find("://", at + 1)) {
        EXPECT_EQ(html.compare(at - 4, svg.size(), svg), 0) << html.substr(at - 10, 40);
        ++addresses;
    }
    EXPECT_EQ(addresses, 2u);
    EXPECT_NE(html.find("data:image/png;base64,AQID\""), std::string::npos);
    EXPECT_NE(html.find("\"nodes\":[[-1,\"r\",10000,0,0,64,48,4],"), std::string::npos);
}

}  // namespace
