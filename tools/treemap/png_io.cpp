// SPDX-License-Identifier: MIT
#include "png_io.h"

#include <errno.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace treemap {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Written from a signal handler, so kept in plain static storage: the
// temporary file to remove if the program is interrupted.
char g_temp_path[4096];

void remove_temp_and_exit(int sig) {
    if (g_temp_path[0] != '\0') unlink(g_temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

bool write_png(FILE *file, const uint8_t *pixels, uint32_t width, uint32_t height,
               std::string &error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        if (error.empty()) error = "out of memory";
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // The library's canvas limits, not libpng's default cap for untrusted input.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the fourth byte
    const size_t stride = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + stride * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool read_png(const std::string &path, std::vector<uint8_t> &pixels, uint32_t &width,
              uint32_t &height, std::string &error) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot read '" + path + "': " + strerror(errno);
        return false;
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, f) != 0;
    if (ok) {
        image.format = PNG_FORMAT_BGRA;
        width = image.width;
        height = image.height;
        pixels.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
    if (!ok) error = "cannot read '" + path + "' as PNG: " + image.message;
    png_image_free(&image);
    fclose(f);
    return ok;
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(const std::string &path, std::string &error) {
    discard();
    path_ = path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st;
    if (base.empty() || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        error = "cannot write '" + path + "': " + strerror(EISDIR);
        return false;
    }
    std::string temp = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = "cannot write '" + path + "': " + strerror(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    temp_ = temp;
    if (temp_.size() < sizeof g_temp_path) {
        memcpy(g_temp_path, temp_.c_str(), temp_.size() + 1);
        signal(SIGINT, remove_temp_and_exit);
        signal(SIGTERM, remove_temp_and_exit);
        signal(SIGHUP, remove_temp_and_exit);
    }
    return true;
}

bool AtomicFile::commit(std::string &error) {
    bool ok = file_ != nullptr;
    if (ok && (fflush(file_) != 0 || ferror(file_))) ok = false;
    const int saved = errno;
    if (file_ != nullptr && fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (ok && rename(temp_.c_str(), path_.c_str()) != 0) ok = false;
    if (!ok) {
        error = "cannot write '" + path_ + "': " + strerror(errno ? errno : saved);
        discard();
        return false;
    }
    g_temp_path[0] = '\0';
    temp_.clear();
    return true;
}

void AtomicFile::discard() {
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    g_temp_path[0] = '\0';
}

}  // namespace treemap
