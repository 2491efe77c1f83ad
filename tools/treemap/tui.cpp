// SPDX-License-Identifier: MIT
#include "tui.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "output_file.h"
#include "palette.h"
#include "quote.h"
#include "removal.h"
#include "saved_scan.h"
#include "scene.h"
#include "sizes.h"
#include "tui_picture.h"

namespace treemap {

namespace {

// The signals that end the browser, and the one that suspends it, noted by
// their handlers and acted on by the loop, which waits for keys at most
// this long at a time.
volatile sig_atomic_t pending_signal = 0;
// Kept apart from pending_signal because it does not end the browser: run() clears it and goes on,
// while pending_signal stays set and makes every wait give up.
volatile sig_atomic_t pending_stop = 0;
// In milliseconds. A signal that lands between the check and poll() does not interrupt the wait,
// so this bounds how late it is noticed.
constexpr int POLL_MS = 100;

// Only stores the number: curses and stdio may not be called from a signal handler. Of two signals
// that arrive before the loop looks, the later one counts.
void note_signal(int sig) {
    pending_signal = sig;
}
void note_stop(int) {
    pending_stop = 1;
}

// The terminal, set up for the browser and given back however it ends.
class Terminal {
   public:
    bool open(std::string &error) {
        // With standard input redirected, keys are still read from the controlling terminal. A
        // stream opened here is closed by close(); stdin is left open.
        input_ = isatty(STDIN_FILENO) ? stdin : fopen("/dev/tty", "r");
        if (!input_) {
            error = std::string("cannot read the terminal: ") + strerror(errno);
            return false;
        }
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = note_signal;
        // A signal ignored when the browser started (nohup) stays ignored; a
        // terminal that goes away is then told by the read that fails.
        for (int k = 0; k < 3; ++k) {
            // Reads the old action first, without changing it, both to restore it later and to see
            // whether the signal was ignored.
            sigaction(ENDING[k], nullptr, &old_[k]);
            if (old_[k].sa_handler != SIG_IGN) sigaction(ENDING[k], &sa, nullptr);
        }
        sa.sa_handler = note_stop;
        sigaction(SIGTSTP, &sa, &old_tstp_);
        // newterm returns null on failure where initscr would end the process, and it takes the
        // input stream chosen above.
        screen_ = newterm(nullptr, stdout, input_);
        if (!screen_) {
            error = "cannot use the terminal (TERM=" +
                    std::string(getenv("TERM") ? getenv("TERM") : "") + ")";
            restore_signals();
            return false;
        }
        // How many milliseconds curses waits after an escape byte to tell the Esc key from the
        // start of an arrow or function key.
        set_escdelay(25);
        cbreak();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        // getch must return at once with ERR, since the waiting is done by poll(), where signals
        // and a lost terminal are seen too.
        nodelay(stdscr, TRUE);
        curs_set(0);
        return true;
    }
    ~Terminal() { close(); }

    // Can run twice, as it does when browse() calls it and the destructor follows: the pointers
    // are cleared once released. The screen goes before the input stream that curses reads from.
    void close() {
        if (screen_) {
            endwin();
            delscreen(screen_);
            screen_ = nullptr;
        }
        if (input_ && input_ != stdin) fclose(input_);
        input_ = nullptr;
        restore_signals();
    }
    int input_fd() const { return fileno(input_); }

    // Stops the process as the terminal's suspend key would, the terminal
    // given back meanwhile.
    void suspend() {
        // Leaves curses mode for the time the shell has the terminal; the refresh() at the end
        // enters it again.
        endwin();
        fflush(stdout);
        struct sigaction dfl, mine;
        memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        // The default action must be in place for the raised signal to stop the process; with
        // note_stop installed it would only set the flag again. raise() returns when the process
        // is continued, and the handler is put back then.
        sigaction(SIGTSTP, &dfl, &mine);
        raise(SIGTSTP);
        sigaction(SIGTSTP, &mine, nullptr);
        refresh();
    }

   private:
    static constexpr int ENDING[3] = {SIGINT, SIGTERM, SIGHUP};
    FILE *input_ = nullptr;
    SCREEN *screen_ = nullptr;
    struct sigaction old_[3], old_tstp_;
    bool signals_set_ = true;

    void restore_signals() {
        if (!signals_set_) return;
        for (int k = 0; k < 3; ++k) sigaction(ENDING[k], &old_[k], nullptr);
        sigaction(SIGTSTP, &old_tstp_, nullptr);
        signals_set_ = false;
    }
};

// `text` cut to `columns` terminal columns, with '~' where it was cut.
std::string fit(const std::string &text, int columns) {
    if (columns <= 0) return "";
    if (int(text_width(text)) <= columns) return text;
    std::string out;
    int used = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t n = utf8_sequence(text, i, cp);
        if (n == 0) n = 1;
        const std::string piece = text.substr(i, n);
        const int w = int(text_width(piece));
        if (used + w > columns - 1) break;
        out += piece;
        used += w;
        i += n;
    }
    return out + "~";
}

// Counts bytes, so it lines up ASCII text only. Text that is already too long is returned whole,
// not cut.
std::string pad_left(const std::string &s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string time_text(int64_t t) {
    if (t == NO_TIME) return "unknown";
    const time_t tt = time_t(t);
    struct tm tm;
    char buf[64];
    // A time that the calendar functions cannot express is shown as its plain number of seconds.
    if (!localtime_r(&tt, &tm) || !strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm))
        return std::to_string(t);
    return buf;
}

struct Key {
    const char *keys, *what;
};

// What `?` shows.
const Key KEYS[] = {
    {"up, down, j, k", "move the selection"},
    {"PgUp, PgDn, Home, End", "move by a page, to the first or last"},
    {"Enter, right, l", "open the selected directory"},
    {"left, <, h, Backspace", "go to the parent directory"},
    {"n", "sort by name (again: reversed)"},
    {"s", "sort by size (again: reversed)"},
    {"C", "sort by file count (again: reversed)"},
    {"M", "sort by modification time (again: reversed)"},
    {"t", "directories before files, or mixed"},
    {"a", "apparent sizes or disk use"},
    {"c", "file counts shown or hidden"},
    {"p", "the picture shown or hidden"},
    {"i", "details of the selected entry"},
    {"r", "scan the directory in view again"},
    {"d", "delete the selected entry (asks first)"},
    {"E", "save the scan to a file (ncdu's format)"},
    {"q", "quit"},
};

// Holds the directory in view as a sorted list of node indices plus a cursor, and draws in two
// layers: curses writes the text, then the picture's cells go straight to stdout on top. Keys
// change this state in handle(), and the next draw() shows it. Since curses knows nothing of the
// picture, whatever overwrites its cells must clear or mark shown_. The tree must not be empty, as
// the constructor reads its root.
class Browser {
   public:
    Browser(Tree &tree, const Options &opt, const ScanOptions &scan)
        : tree_(tree), opt_(opt), scan_(scan), palette_(tree, layout_weights(tree, false)) {
        files_ = file_counts(tree_);
        const char *no_color = getenv("NO_COLOR");
        const char *colorterm = getenv("COLORTERM");
        const std::string ct = colorterm ? colorterm : "";
        // As the NO_COLOR convention has it, the variable counts only when set to something other
        // than the empty string.
        color_ = !(no_color && *no_color);
        cells_ = ct == "truecolor" || ct == "24bit" ? CellColors::direct : CellColors::palette256;
        read_only_ = opt.read_only || !opt.import_from.empty();
        // Left empty when read-only; rescan() then works out the roots for itself.
        if (!read_only_) roots_ = removal_roots(tree_, opt.paths);
        // NO_NODE when the root is a single file: there is no directory to list, and the methods
        // that need one test for it.
        dir_ = tree_[0].is_dir ? 0 : NO_NODE;
        // A saved scan names its root by the absolute path already.
        root_name_ = opt.import_from.empty() ? absolute_path(std::string(tree_.name(0)))
                                             : std::string(tree_.name(0));
    }

    int run(Terminal &term) {
        sort_entries();
        for (;;) {
            // The shell's way of telling a signal in an exit status: 130 for SIGINT, 2. browse()
            // takes the number back out of it.
            if (pending_signal) return 128 + pending_signal;
            if (pending_stop) {
                pending_stop = 0;
                term.suspend();
                // The shell has written over the screen meanwhile, so all cells of the picture
                // must be sent again.
                shown_.clear();
            }
            draw();
            struct pollfd p {
                term.input_fd(), POLLIN, 0
            };
            // A timeout is no reason to skip the getch() loop below: curses reports a resized
            // window as KEY_RESIZE there, without any byte to read.
            const int ready = poll(&p, 1, POLL_MS);
            // EINTR is a signal, which the top of the loop looks at next.
            if (ready < 0 && errno != EINTR) return lost();
            if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN))
                return lost();
            // Each key's screen is drawn before the next is read: a box one
            // key closed must be gone before another opens.
            for (int key; !pending_signal && (key = getch()) != ERR; draw())
                if (!handle(key)) return 0;
            // The terminal hung up but still had input, so the keys waiting were handled first.
            if (ready > 0 && (p.revents & POLLHUP)) return lost();
        }
    }

   private:
    Tree &tree_;
    const Options &opt_;
    const ScanOptions &scan_;
    Palette palette_;
    std::vector<uint32_t> files_;
    std::vector<RemovalRoot> roots_;
    bool color_ = true, read_only_ = false;
    CellColors cells_ = CellColors::direct;

    uint32_t dir_ = 0;
    std::vector<uint32_t> entries_;  // of dir_, sorted
    size_t cursor_ = 0, first_ = 0;  // selected entry, first shown
    ListOrder order_;
    bool show_counts_ = true, show_picture_ = true;
    std::string message_;
    std::string root_name_;

    // The picture of dir_, drawn again only when what it shows changes.
    Picture picture_;
    // What picture_ was drawn from. A change to the tree is not seen by comparing these, so
    // moved() sets `dir` to NO_NODE to force a new drawing.
    struct {
        uint32_t dir = NO_NODE;
        int width = 0, height = 0;
        bool other = false;
    } drawn_;
    std::vector<uint64_t> shown_;  // the cells as last sent
    int pic_top_ = 0, pic_left_ = 0, pic_rows_ = 0, pic_columns_ = 0;
    int sent_top_ = -1, sent_left_ = -1;   // where shown_ was sent
    std::vector<std::string> list_lines_;  // each terminal row's entry as last drawn

    // The picture's cells on terminal row `row` are to be sent again.
    void forget_row(int row) {
        // Rows outside the picture are ignored, which covers the list when the picture is below
        // it. With pic_top_ 2 and 39 columns, terminal row 5 is picture row 3, cells 117 to 155.
        const int r = row - pic_top_;
        if (r < 0 || r >= pic_rows_ || shown_.empty()) return;
        const size_t columns = size_t(pic_columns_);
        // shown_ may still have the size of an earlier layout; a row beyond its end has nothing to
        // forget.
        if ((size_t(r) + 1) * columns > shown_.size()) return;
        std::fill(shown_.begin() + long(size_t(r) * columns),
                  shown_.begin() + long((size_t(r) + 1) * columns), UINT64_MAX);
    }

    int lost() {
        // Nothing can be shown any more: end as a shell's job would.
        return 128 + SIGHUP;
    }

    // The size in the measure chosen with `a`; the tree holds both, so switching needs no new
    // scan.
    uint64_t shown_size(uint32_t i) const {
        return order_.other_measure ? tree_.other_size(i) : tree_[i].size;
    }
    // The tree's own measure, turned round when the other one is chosen: a tree of disk use shows
    // apparent sizes only with other_measure set.
    bool shows_apparent() const { return tree_.apparent_size != order_.other_measure; }
    uint32_t selected() const { return cursor_ < entries_.size() ? entries_[cursor_] : NO_NODE; }

    void sort_entries() {
        // Taken before the list is rebuilt, so that the cursor follows the entry and not its
        // position. It goes to the top when the entry is not in the new list.
        const uint32_t keep = selected();
        entries_.clear();
        if (dir_ == NO_NODE) return;
        entries_ = sorted_entries(tree_, files_, dir_, order_);
        cursor_ = 0;
        for (size_t k = 0; k < entries_.size(); ++k)
            if (entries_[k] == keep) cursor_ = k;
    }

    void open_dir(uint32_t dir, uint32_t select = NO_NODE) {
        dir_ = dir;
        cursor_ = first_ = 0;
        // Emptied first so that sort_entries() finds no selection to keep; it belonged to the
        // directory being left.
        entries_.clear();
        sort_entries();
        for (size_t k = 0; k < entries_.size(); ++k)
            if (entries_[k] == select) cursor_ = k;
    }

    void set_sort(SortBy by) {
        // Compares with the order in force, so `by` must be set after it. The same key turns the
        // order round; a different one starts unreversed.
        order_.reversed = order_.by == by ? !order_.reversed : false;
        order_.by = by;
        sort_entries();
    }

    // --- drawing

    int list_rows() const { return std::max(0, LINES - 3 - (pic_below() ? pic_rows_ + 1 : 0)); }
    // Beside the list the picture starts at row 2, just under the two header rows; any lower start
    // means it is below.
    bool pic_below() const { return pic_rows_ > 0 && pic_top_ > 2; }

    // Where the picture goes: beside the list on a wide terminal, below it
    // on a narrow one, nowhere on a small one or without colour.
    void place_picture() {
        pic_rows_ = pic_columns_ = 0;
        if (!color_ || !show_picture_ || dir_ == NO_NODE) return;
        // Three rows are taken: the title, the path and the status bar.
        const int rows = LINES - 3;
        if (COLS >= 100 && rows >= 4) {
            // With 100 columns the picture gets 39, from column 61 on. The list gets 60, which
            // still fits the bar of entry_line(), and column 60 stays blank between them.
            pic_columns_ = COLS * 2 / 5 - 1;
            pic_rows_ = rows;
            pic_top_ = 2;
            pic_left_ = COLS - pic_columns_;
        } else if (rows >= 16 && COLS >= 20) {
            // With 24 lines, rows is 21 and half is 10. After the adjustment below the picture has
            // 9 rows, 14 to 22, row 13 is blank, and list_rows() is 24 - 3 - 10 = 11, rows 2 to
            // 12.
            pic_rows_ = rows / 2;
            pic_columns_ = COLS;
            pic_top_ = 2 + rows - pic_rows_;
            pic_left_ = 0;
            --pic_rows_;  // a line between list and picture
            ++pic_top_;
        }
    }

    int list_columns() const { return pic_rows_ > 0 && !pic_below() ? pic_left_ - 1 : COLS; }

    // The absolute path of node `i`, as ncdu names entries.
    std::string full_path(uint32_t i) const {
        // The root's own name is left out of the chain, because root_name_ stands for it as an
        // absolute path.
        std::string p = root_name_;
        std::vector<uint32_t> chain;
        for (uint32_t k = i; k != 0 && k != NO_NODE; k = tree_[k].parent) chain.push_back(k);
        for (size_t c = chain.size(); c-- > 0;) {
            if (!p.empty() && p.back() != '/') p += '/';
            p += tree_.name(chain[c]);
        }
        return p;
    }
    std::string dir_path() const { return quote(full_path(dir_)); }

    void draw_bar(int row, const std::string &text) {
        attron(A_REVERSE);
        mvaddstr(row, 0, fit(text, COLS).c_str());
        // Filled to the right edge with the attribute still on, so the bar spans the whole row.
        for (int x = int(text_width(fit(text, COLS))); x < COLS; ++x) addch(' ');
        attroff(A_REVERSE);
    }

    std::string entry_line(uint32_t i, int width) const {
        const uint64_t total = dir_ == NO_NODE ? 0 : shown_size(dir_);
        const uint64_t size = shown_size(i);
        // An empty directory's total of 0 gives a share of 0 instead of a division by it.
        const double share = total ? double(size) / double(total) : 0.0;
        char pct[16];
        snprintf(pct, sizeof pct, "%5.1f%%", 100.0 * share);
        // Rounded to the nearest tenth: 3 of 8 is 37.5%, and int(3.75 + 0.5) gives 4 marks. The
        // line below needs 0 to 10 here, which holds as long as no entry is larger than its
        // directory.
        const int filled = int(share * 10 + 0.5);
        // On a narrow terminal the bar goes first, then the file counts,
        // so that names keep some room.
        std::string line = tree_[i].read_error ? "!" : " ";
        line += pad_left(short_size(size, opt_.units), 7) + " " + pct + " ";
        if (width >= 60)
            line += "[" + std::string(size_t(filled), '#') + std::string(size_t(10 - filled), ' ') +
                    "] ";
        if (show_counts_ && width >= 45)
            line += pad_left(tree_[i].is_dir ? std::to_string(files_[i]) : "", 8) + " ";
        std::string name = quote(tree_.name(i));
        if (tree_[i].is_dir) name += "/";
        return fit(line + " " + name, width);
    }

    void draw() {
        // Comes first because list_rows() and list_columns() are worked out from the place it
        // chooses.
        place_picture();
        erase();
        std::string title = std::string(" ") + PROGRAM + " " + VERSION +
                            " ~ arrow keys move, Enter opens, d deletes, ? for help, q quits";
        if (read_only_) title += " (read-only)";
        draw_bar(0, title);
        if (dir_ != NO_NODE) {
            const std::string head = "--- " + dir_path() + " ";
            mvaddstr(1, 0, fit(head, COLS).c_str());
            for (int x = int(text_width(fit(head, COLS))); x < COLS; ++x) addch('-');
        }
        const int rows = list_rows(), width = list_columns();
        // Scrolls just far enough to keep the cursor in view: with 10 rows and the cursor on entry
        // 10, first_ becomes 1.
        if (cursor_ < first_) first_ = cursor_;
        if (rows > 0 && cursor_ >= first_ + size_t(rows)) first_ = cursor_ - size_t(rows) + 1;
        // Curses may write a whole line again where its text changed, the
        // picture's cells on it too: those rows of the picture are sent again.
        std::vector<std::string> lines(size_t(std::max(0, LINES)));
        for (int r = 0; r < rows && first_ + size_t(r) < entries_.size(); ++r) {
            const size_t k = first_ + size_t(r);
            if (k == cursor_) attron(A_REVERSE);
            const std::string line = entry_line(entries_[k], width);
            if (size_t(2 + r) < lines.size())
                lines[size_t(2 + r)] = (k == cursor_ ? "*" : " ") + line;
            mvaddstr(2 + r, 0, line.c_str());
            if (k == cursor_) {
                for (int x = int(text_width(line)); x < width; ++x) addch(' ');
                attroff(A_REVERSE);
            }
        }
        if (entries_.empty() && rows > 0) mvaddstr(2, 1, "(empty directory)");
        // The picture's cells hold a character that is not blank to curses,
        // so that it never clears them as the ends of blank lines; the
        // picture itself is sent after the refresh.
        for (int r = 0; r < pic_rows_; ++r)
            for (int x = 0; x < pic_columns_; ++x)
                mvaddch(pic_top_ + r, pic_left_ + x, ' ' | A_INVIS);
        draw_bar(LINES - 1,
                 message_.empty() ? status_text() : " " + message_ + " |" + status_text());
        // Curses must have finished writing before send_picture() puts the cells on the screen, or
        // it would cover them.
        wnoutrefresh(stdscr);
        doupdate();
        // A different number of lines means the terminal was resized, so rows can no longer be
        // compared one to one.
        if (lines.size() != list_lines_.size()) shown_.clear();
        for (size_t row = 0; row < lines.size() && row < list_lines_.size(); ++row)
            if (lines[row] != list_lines_[row]) forget_row(int(row));
        list_lines_ = std::move(lines);
        send_picture();
    }

    std::string status_text() const {
        if (dir_ == NO_NODE) return "";
        // Which of the two stored sizes is disk use depends on how the tree was scanned, not on
        // the measure now shown.
        const uint64_t disk = tree_.apparent_size ? tree_.other_size(dir_) : tree_[dir_].size;
        const uint64_t apparent = tree_.apparent_size ? tree_[dir_].size : tree_.other_size(dir_);
        // Looked up by the number of SortBy, so the words must stand in the order of its values.
        static const char *SORTS[] = {"size", "name", "files", "time"};
        return std::string(" Disk usage: ") + long_size(disk, opt_.units) +
               "  Apparent size: " + long_size(apparent, opt_.units) +
               "  Files: " + std::to_string(files_[dir_]) + "  (showing " +
               (shows_apparent() ? "apparent sizes" : "disk use") + ", by " +
               SORTS[int(order_.by)] + (order_.reversed ? ", reversed" : "") + ")";
    }

    void send_picture() {
        // Forgetting the cells while hidden makes the whole picture go out when it is shown again.
        if (pic_rows_ == 0) {
            shown_.clear();
            return;
        }
        // Two pixel rows go into each terminal row, so 9 rows give a height of 18.
        const int width = pic_columns_, height = pic_rows_ * 2;
        if (drawn_.dir != dir_ || drawn_.width != width || drawn_.height != height ||
            drawn_.other != order_.other_measure) {
            PictureOptions po;
            po.other_measure = order_.other_measure;
            po.ambient = opt_.ambient;
            draw_directory(tree_, palette_, files_, dir_, width, height, po, picture_);
            drawn_.dir = dir_, drawn_.width = width, drawn_.height = height;
            drawn_.other = order_.other_measure;
            shown_.clear();
        }
        // Cells sent elsewhere, or hidden since, are sent again.
        if (pic_top_ != sent_top_ || pic_left_ != sent_left_) shown_.clear();
        sent_top_ = pic_top_, sent_left_ = pic_left_;
        const uint32_t sel = selected();
        // The mark is not part of what drawn_ compares: moving the cursor keeps the picture and
        // changes only the cells that show the selection.
        const tamrix_layout_rect *mark = sel == NO_NODE ? nullptr : picture_.place_of(sel);
        const std::string cells =
            picture_cells(picture_, pic_top_, pic_left_, cells_, mark, shown_);
        // Nothing to send, so an idle loop writes nothing here.
        if (cells.empty()) return;
        // The cursor and attributes curses left are saved and put back.
        fputs("\0337", stdout);
        fwrite(cells.data(), 1, cells.size(), stdout);
        fputs("\0338", stdout);
        fflush(stdout);
    }

    // A box over the middle of the screen with `lines`; returns the key
    // that closes it.
    int dialog(const std::string &title, const std::vector<std::string> &lines) {
        int width = int(text_width(title)) + 4;
        for (const std::string &l : lines) width = std::max(width, int(text_width(l)) + 4);
        // Two columns on each side are for the border and a space; on a narrow terminal the box
        // shrinks and its lines are cut by fit().
        width = std::min(width, COLS);
        const int height = std::min(int(lines.size()) + 2, LINES);
        WINDOW *w = newwin(height, width, (LINES - height) / 2, (COLS - width) / 2);
        if (!w) return ERR;
        box(w, 0, 0);
        mvwaddstr(w, 0, 2, fit(title, width - 4).c_str());
        for (int k = 0; k + 2 < height && k < int(lines.size()); ++k)
            mvwaddstr(w, k + 1, 2, fit(lines[size_t(k)], width - 4).c_str());
        keypad(w, TRUE);
        nodelay(w, TRUE);
        wrefresh(w);
        const int key = wait_key(w);
        delwin(w);
        shown_.clear();  // the box was drawn over the picture
        // Marks every line of the main screen as changed, so that the next refresh writes over the
        // box.
        touchwin(stdscr);
        return key;
    }

    // The next key read in window `w` (which a read refreshes), or ERR once
    // a signal or a lost terminal should end the browser.
    int wait_key(WINDOW *w) {
        // Curses returns ERR at once when no key is waiting, and poll() then waits for up to
        // POLL_MS. A request to suspend is not acted on here; it stays pending until run() gets
        // control again.
        for (;;) {
            if (pending_signal) return ERR;
            const int key = wgetch(w);
            if (key != ERR) return key;
            struct pollfd p {
                input_fd_, POLLIN, 0
            };
            const int ready = poll(&p, 1, POLL_MS);
            if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
                !(p.revents & POLLIN)) {
                // Noted as if the signal had come, so that the callers unwind through ERR and
                // run() returns 128 + SIGHUP.
                pending_signal = SIGHUP;
                return ERR;
            }
        }
    }

    // A line typed at the bottom of the screen, or false when cancelled.
    bool ask_line(const std::string &prompt, std::string &text) {
        for (;;) {
            const std::string shown = " " + prompt + text;
            draw_bar(LINES - 1, shown);
            curs_set(1);
            // The cursor stands after the text, but no further right than the last column when the
            // text fills the line.
            move(LINES - 1, std::min(COLS - 1, int(text_width(fit(shown, COLS)))));
            refresh();
            const int key = wait_key(stdscr);
            curs_set(0);
            // 27 is the Esc key. An empty line, below, counts as cancelled too.
            if (key == ERR || key == 27) return false;
            if (key == '\r' || key == '\n' || key == KEY_ENTER) return !text.empty();
            // Removes a whole UTF-8 character: continuation bytes (10xxxxxx) first, then the byte
            // before them. For C3 A9 that is A9, then C3.
            if (key == KEY_BACKSPACE || key == 127 || key == 8) {
                while (!text.empty() && (text.back() & 0xC0) == 0x80) text.pop_back();
                if (!text.empty()) text.pop_back();
            } else if (key >= 32 && key < 256) {
                // Characters beyond ASCII arrive as several keys of one byte each and are put
                // together here. Curses' own key codes start at 256 and are ignored.
                text += char(key);
            }
        }
    }

   public:
    // Set by browse() once the terminal is open and before run(), because keys may come from
    // /dev/tty instead of standard input.
    int input_fd_ = STDIN_FILENO;

   private:
    // --- keys

    bool handle(int key) {
        // A message lasts until the next key, not for a set time.
        message_.clear();
        // At least 1, so that the page keys still move when there is no room for a list.
        const size_t page = size_t(std::max(1, list_rows()));
        switch (key) {
        case 'q': return false;
        case KEY_UP:
        case 'k':
            if (cursor_ > 0) --cursor_;
            break;
        case KEY_DOWN:
        case 'j':
            if (cursor_ + 1 < entries_.size()) ++cursor_;
            break;
        case KEY_PPAGE: cursor_ = cursor_ > page ? cursor_ - page : 0; break;
        case KEY_NPAGE:
            if (!entries_.empty()) cursor_ = std::min(entries_.size() - 1, cursor_ + page);
            break;
        case KEY_HOME: cursor_ = 0; break;
        case KEY_END:
            if (!entries_.empty()) cursor_ = entries_.size() - 1;
            break;
        case KEY_ENTER:
        case '\r':
        case '\n':
        case KEY_RIGHT:
        case 'l':
            if (selected() != NO_NODE && tree_[selected()].is_dir) open_dir(selected());
            break;
        case KEY_LEFT:
        case '<':
        case 'h':
        case KEY_BACKSPACE:
        case 127:
        case 8:
            // Selects the directory just left, so that opening it again takes one key.
            if (dir_ != NO_NODE && dir_ != 0) open_dir(tree_[dir_].parent, dir_);
            break;
        case 'n': set_sort(SortBy::name); break;
        case 's': set_sort(SortBy::size); break;
        case 'C': set_sort(SortBy::files); break;
        case 'M':
            set_sort(SortBy::mtime);
            if (!tree_.empty()) message_ = "modification times are not known: sorted by name";
            break;
        case 't':
            order_.dirs_first = !order_.dirs_first;
            sort_entries();
            break;
        case 'a':
            order_.other_measure = !order_.other_measure;
            sort_entries();
            break;
        case 'c': show_counts_ = !show_counts_; break;
        case 'p':
            show_picture_ = !show_picture_;
            if (!color_) message_ = "no picture: NO_COLOR is set";
            break;
        case 'i': details(); break;
        case '?': help(); break;
        case 'd': delete_selected(); break;
        case 'r': rescan(); break;
        case 'E': save_scan(); break;
        case KEY_RESIZE:
            shown_.clear();
            // Makes curses clear and rewrite the whole screen at the next refresh, since its idea
            // of what is there no longer holds.
            clearok(curscr, TRUE);
            break;
        default: break;
        }
        return true;
    }

    void help() {
        std::vector<std::string> lines;
        for (const Key &k : KEYS) lines.push_back(pad_left(k.keys, 22) + "  " + k.what);
        lines.push_back("");
        lines.push_back("Press any key to go back.");
        dialog("Keys", lines);
    }

    std::string kind(uint32_t i) const { return tree_[i].is_dir ? "directory" : "file"; }

    void details() {
        const uint32_t i = selected();
        if (i == NO_NODE) return;
        const uint64_t disk = tree_.apparent_size ? tree_.other_size(i) : tree_[i].size;
        const uint64_t apparent = tree_.apparent_size ? tree_[i].size : tree_.other_size(i);
        // The exact number goes with the rounded one, which may hide a small difference.
        const auto bytes = [&](uint64_t n) {
            return long_size(n, opt_.units) + " (" + std::to_string(n) + " bytes)";
        };
        std::vector<std::string> lines = {
            "Name:          " + quote(tree_.name(i)),
            "Path:          " + quote(full_path(i)),
            "Type:          " + kind(i),
            "Disk usage:    " + bytes(disk),
            "Apparent size: " + bytes(apparent),
            "Files:         " + std::to_string(files_[i]),
            "Modified:      " + time_text(tree_.mtime(i)),
        };
        if (tree_[i].read_error) lines.push_back("Not read wholly: sizes may be short");
        lines.push_back("");
        lines.push_back("Press any key to go back.");
        dialog("Details", lines);
    }

    std::string size_words(uint32_t i) const {
        std::string s = long_size(shown_size(i), opt_.units);
        if (tree_[i].is_dir)
            s += ", " + std::to_string(files_[i]) + (files_[i] == 1 ? " file" : " files");
        return s;
    }

    // The tree changed: every index held moves where `map` says.
    void moved(const NodeMap &map, uint32_t keep_dir) {
        files_ = file_counts(tree_);
        drawn_.dir = NO_NODE;
        uint32_t d = map(keep_dir);
        if (d == NO_NODE) d = 0;
        open_dir(d);
    }

    void delete_selected() {
        const uint32_t i = selected();
        if (i == NO_NODE) return;
        if (read_only_) {
            message_ = opt_.import_from.empty() ? "read-only: nothing is deleted"
                                                : "a saved scan is read-only: nothing is deleted";
            return;
        }
        const int key = dialog(
            "Delete?", {"Delete the " + kind(i) + " " + quote(full_path(i), Quoting::always) + "?",
                        "(" + size_words(i) + ")", "", "y deletes it; any other key keeps it."});
        // Any key but y or Y keeps the entry, as does ERR from a signal, a lost terminal or a box
        // that could not be opened.
        if (key != 'y' && key != 'Y') {
            message_ = "nothing deleted";
            return;
        }
        // The name is copied now: once the tree is compacted, `i` may be another node or none.
        const std::string what = quote(tree_.name(i), Quoting::always);
        const Removal removal = remove_from_disk(tree_, i, roots_);
        // moved() opens the directory afresh with the cursor on top, so the position is saved here
        // and put back after it.
        const size_t position = cursor_;
        const uint32_t dir = dir_;
        // A deletion can succeed in part, so the nodes that did go are taken out of the tree even
        // when there are failures to list.
        if (!removal.removed.empty()) moved(tree_.remove(removal.removed), dir);
        // The entry that followed the deleted one comes under the cursor; after the last one it is
        // the new last, and 0 in an empty list.
        cursor_ = std::min(position, entries_.empty() ? 0 : entries_.size() - 1);
        if (removal.failures.empty()) {
            message_ = "deleted " + what;
            return;
        }
        std::vector<std::string> lines;
        // Room for the border, the count of the rest, the blank line and the closing hint.
        const size_t most = size_t(std::max(1, LINES - 6));
        for (size_t k = 0; k < removal.failures.size() && k < most; ++k)
            lines.push_back(quote(removal.failures[k].path, Quoting::always) + ": " +
                            removal.failures[k].reason);
        if (removal.failures.size() > most)
            lines.push_back("and " + std::to_string(removal.failures.size() - most) + " more");
        lines.push_back("");
        lines.push_back("Press any key to go back.");
        dialog("Not deleted (kept in the list)", lines);
        message_ = "could not delete " + std::to_string(removal.failures.size()) +
                   (removal.failures.size() == 1 ? " entry" : " entries");
    }

    // The path on the disk of directory `dir`, or "" when it is not below
    // a directory scanned.
    std::string disk_path(uint32_t dir) const {
        std::vector<uint32_t> chain;
        // Climbs to the nearest node that is a scanned root, collecting the nodes passed, then
        // adds their names below that root's path. With root "/data" and the nodes "a" and "b"
        // below it, the result is "/data/a/b".
        for (uint32_t k = dir; k != NO_NODE; k = tree_[k].parent) {
            for (const RemovalRoot &r : roots_)
                if (r.node == k) {
                    std::string p = r.path;
                    for (size_t c = chain.size(); c-- > 0;) {
                        if (!p.empty() && p.back() != '/') p += '/';
                        p += tree_.name(chain[c]);
                    }
                    return p;
                }
            chain.push_back(k);
        }
        return "";
    }

    void rescan() {
        if (dir_ == NO_NODE) return;
        if (!opt_.import_from.empty()) {
            message_ = "a saved scan cannot be scanned again";
            return;
        }
        std::vector<RemovalRoot> roots = roots_;
        // A read-only browser keeps no roots but may still scan again. disk_path() reads roots_,
        // so they are put there for that one call and the old ones restored, which keeps the
        // browser without roots for deleting.
        if (roots.empty()) roots = removal_roots(tree_, opt_.paths);
        const std::vector<RemovalRoot> saved = roots_;
        roots_ = roots;
        const std::string path = disk_path(dir_);
        roots_ = saved;
        if (path.empty()) {
            message_ = "this directory cannot be scanned again";
            return;
        }
        draw_bar(LINES - 1, " scanning " + quote(path, Quoting::always) + "...");
        refresh();
        Tree sub;
        sub.keep_inodes(true);
        ScanStats stats;
        ScanOptions scan = scan_;
        scan.progress = nullptr;
        // The new scan goes into a tree of its own, so a failure, or a path that is no longer a
        // directory, leaves the one on the screen untouched.
        if (!scan_paths({path}, scan, sub, stats) || !sub[0].is_dir) {
            message_ = "cannot scan " + quote(path, Quoting::always) + " again";
            return;
        }
        const uint32_t dir = dir_;
        moved(tree_.replace_children(dir, sub), dir);
        message_ =
            "scanned again" + (stats.errors.empty() ? std::string()
                                                    : ": " + std::to_string(stats.errors.size()) +
                                                          " entries could not be read");
    }

    void save_scan() {
        std::string name;
        // False also covers an empty name and a signal, not only Esc.
        if (!ask_line("Save the scan to: ", name)) {
            message_ = "not saved";
            return;
        }
        if (tree_.empty() || !tree_[0].is_dir) {
            message_ = "a saved scan is of a directory";
            return;
        }
        std::string error;
        OutputFile file;
        const std::string &root = root_name_;
        // Each step runs only if the one before it succeeded. publish() comes last, after the data
        // is written and prepared, and any failure leads to discard().
        const bool ok = file.open(name, error) && !file.is_terminal() &&
                        write_saved_scan(
                            tree_, root, VERSION,
                            [&](const char *data, size_t n) { return file.write(data, n, error); },
                            opt_.extended) &&
                        file.prepare(error) && file.publish(error);
        if (ok) {
            message_ = "saved the scan to " + quote(name, Quoting::always);
        } else {
            file.discard();
            // The terminal check is the step that sets no error text, so an empty one is taken to
            // mean it.
            message_ = error.empty()
                           ? "not saved: " + quote(name, Quoting::always) + " is a terminal"
                           : error;
        }
    }
};

}  // namespace

bool browser_built(std::string &) {
    return true;
}

bool can_browse(std::string &error) {
    // Only standard output is tested; the keys may come from elsewhere, see Terminal::open.
    if (isatty(STDOUT_FILENO)) return true;
    error = "-i browses on a terminal, and standard output is not one";
    return false;
}

int browse(Tree &tree, const Options &options, const ScanOptions &scan) {
    // Must come before curses starts, which takes the character encoding from the locale.
    setlocale(LC_ALL, "");
    // Cleared before the handlers are installed, so that a signal left from an earlier run does
    // not end this one at once.
    pending_signal = pending_stop = 0;
    Browser browser(tree, options, scan);
    Terminal term;
    std::string error;
    if (!term.open(error)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return EXIT_FAIL;
    }
    browser.input_fd_ = term.input_fd();
    int status = EXIT_FAIL;
    try {
        status = browser.run(term);
    } catch (...) {
        // An exception that nobody catches may end the program without running destructors, so the
        // terminal is given back before it is passed on.
        term.close();
        throw;
    }
    term.close();
    if (status > 128) {
        // Ended by a signal: the terminal is back; now end as it would have.
        signal(status - 128, SIG_DFL);
        raise(status - 128);
    }
    return status;
}

}  // namespace treemap
