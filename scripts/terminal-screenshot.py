#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders a tmux capture (capture-pane -e -p: text with SGR escapes) as an
HTML page, and with --png a chromium screenshot of it: how docs/treemap.md's
picture of the terminal browser is made.

    tmux -L sock capture-pane -e -p > screen.txt
    scripts/terminal-screenshot.py screen.txt screen.html --png screen.png
"""
import argparse
import html
import re
import shutil
import subprocess
import sys

# xterm's first 16 colours, then the 6x6x6 cube and the grey ramp.
BASIC = ["#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
         "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff"]
LEVELS = [0, 95, 135, 175, 215, 255]
FG, BG = "#d0d0d0", "#101010"


def color_256(n):
    if n < 16:
        return BASIC[n]
    if n < 232:
        n -= 16
        return "#%02x%02x%02x" % (LEVELS[n // 36], LEVELS[n // 6 % 6], LEVELS[n % 6])
    g = 8 + 10 * (n - 232)
    return "#%02x%02x%02x" % (g, g, g)


def apply_sgr(params, state):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None, reverse=False, bold=False)
        elif c == 1:
            state["bold"] = True
        elif c == 7:
            state["reverse"] = True
        elif c == 27:
            state["reverse"] = False
        elif c in (38, 48) and i + 1 < len(codes):
            key = "fg" if c == 38 else "bg"
            if codes[i + 1] == 2 and i + 4 < len(codes):
                state[key] = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                i += 4
            elif codes[i + 1] == 5 and i + 2 < len(codes):
                state[key] = color_256(codes[i + 2])
                i += 2
        elif 30 <= c <= 37 or 90 <= c <= 97:
            state["fg"] = BASIC[c - 30 if c < 90 else c - 82]
        elif 40 <= c <= 47 or 100 <= c <= 107:
            state["bg"] = BASIC[c - 40 if c < 100 else c - 92]
        elif c == 39:
            state["fg"] = None
        elif c == 49:
            state["bg"] = None
        i += 1


def to_html(text):
    state = dict(fg=None, bg=None, reverse=False, bold=False)
    out = []
    for line in text.rstrip("\n").split("\n"):
        spans = []
        for piece in re.split(r"(\x1b\[[0-9;]*m)", line):
            if piece.startswith("\x1b["):
                apply_sgr(piece[2:-1], state)
                continue
            if not piece:
                continue
            fg, bg = state["fg"] or FG, state["bg"] or BG
            if state["reverse"]:
                fg, bg = bg, fg
            weight = "font-weight:bold;" if state["bold"] else ""
            spans.append('<span style="color:%s;background:%s;%s">%s</span>'
                         % (fg, bg, weight, html.escape(piece)))
        out.append("".join(spans))
    return ("<!DOCTYPE html><meta charset=utf-8><style>body{margin:0;background:%s}"
            "pre{margin:0;padding:8px;font:14px/1 'DejaVu Sans Mono',monospace;color:%s}"
            "</style><pre>%s</pre>" % (BG, FG, "\n".join(out)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("capture")
    ap.add_argument("html")
    ap.add_argument("--png")
    ap.add_argument("--size", default="1000,640", help="the screenshot's WIDTH,HEIGHT")
    args = ap.parse_args()
    with open(args.capture, encoding="utf-8", errors="replace") as f:
        page = to_html(f.read())
    with open(args.html, "w", encoding="utf-8") as f:
        f.write(page)
    if args.png:
        browser = shutil.which("chromium") or shutil.which("chromium-browser")
        if not browser:
            sys.exit("chromium not found")
        subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu",
                        "--hide-scrollbars", "--window-size=" + args.size,
                        "--screenshot=" + args.png, "file://" + __import__("os").path.abspath(args.html)],
                       check=True, capture_output=True)


if __name__ == "__main__":
    main()
