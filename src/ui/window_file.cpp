// Window files: SAVE WINDOW and RESTORE WINDOW.
//
// Each window is one record: a 56-byte header, for a visible window a box
// record, its image and 12 zero bytes, then the "@WEN" and "@WN2"
// extension blocks. The file ends with one byte 1Ah.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "language/errors.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/windows.h"

namespace tarnic::ui {

namespace {

// The header adds up as 2 marker bytes, 2 zero bytes, 11 for the name, 2 for the length that
// follows, 3 single bytes, 12 for three attributes, 16 for four coordinates and 8 frame
// characters: 56. The fixed offsets in restore_window_bytes depend on this order.
constexpr size_t kHeaderSize = 56;
constexpr size_t kBoxSize = 4;
constexpr size_t kPadSize = 12;
// 4 tag bytes, 8 frame characters, 11 scheme bytes, 4 flag bytes and 80 for the title make 107.
constexpr size_t kExt1Size = 107;
// 4 tag bytes, 4 flag bytes, 16 for the normal rectangle, 8 for the minimized position, 1 fill
// byte and 80 for the footer make 113.
constexpr size_t kExt2Size = 113;
constexpr size_t kTextField = 80;

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

// Writes exactly field bytes. The text is cut to field - 1 so that at least one NUL remains, which
// field_text insists on when reading: in a field of 11, a 10-letter name is followed by one NUL.
void put_text(std::vector<uint8_t>& b, const std::string& s, size_t field) {
    std::string t = s.substr(0, field - 1);
    b.insert(b.end(), t.begin(), t.end());
    b.insert(b.end(), field - t.size(), 0);
}
int32_t gets32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }

// Coordinates from the file may hold any 32-bit value: the checks work in
// 64 bits so that no difference or magnitude can overflow.
bool span_fits(int32_t low, int32_t high, int64_t max_extent) {
    // Both ends are inclusive, so the extent is high - low + 1 and the strict comparison allows
    // exactly max_extent: 0 to 24 fits a limit of 25, 0 to 25 does not.
    return high >= low && int64_t{high} - low < max_extent;
}
bool within(int32_t v, int64_t limit) { return v >= -limit && v <= limit; }

// Accepts 1 to 10 characters, a letter or underscore first, then letters, digits or underscores.
// The casts to unsigned char are needed because the ctype functions are undefined for negative
// values.
bool valid_name(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A NUL-terminated text of a fixed field; false when the field holds no NUL.
bool field_text(const uint8_t* p, size_t field, std::string& out) {
    const void* z = std::memchr(p, 0, field);
    if (!z) return false;
    out.assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(z) - p);
    return true;
}

// A record with any bit outside these two masks is refused as invalid, so a new flag that is to be
// saved must be added here too.
constexpr uint32_t kKnownDefFlags = 0x3FFF;
constexpr uint32_t kKnownStateFlags = kStVisible | kStDeferred | kStObscured | kStMaximized |
                                      kStRepaint | kStShown | kStMinimized | kStMinPosSet |
                                      kStTitleShown;

// One record, read and checked before anything on the screen changes.
struct Record {
    std::string name;
    bool visible = false;
    uint8_t attrs[3]{};
    // Inclusive edges: the height is bottom - top + 1 and the width right - left + 1.
    int top = 0, left = 0, bottom = 0, right = 0;
    BorderString border{};
    std::vector<Cell> image;  // height x width, frame included
    // Tell which extension blocks were found. The fields below that belong to a missing block keep
    // their defaults and are not applied to the window.
    bool ext1 = false, ext2 = false;
    ColorScheme scheme{};
    uint32_t dflags = 0;
    std::string title;
    uint32_t sflags = 0;
    // The normal rectangle, also inclusive, which the window has apart from its minimized state.
    int ntop = 0, nleft = 0, nbottom = 0, nright = 0;
    int min_row = 0, min_col = 0;
    uint8_t fill = ' ';
    std::string footer;
};

[[noreturn]] void bad() { raise_error(err::INVALID_WINDOW_FILE); }

}  // namespace

// Builds the whole file in memory. Problems with single windows are put in the result's error
// instead of being raised, so the caller can store the good records first and report afterwards.
WindowSystem::SaveResult WindowSystem::save_window_bytes(const std::vector<std::string>& names,
                                                         bool all) const {
    SaveResult res;
    std::vector<const Window*> ws;
    if (all) {
        for (const Window* w : list_)
            if (w->dflags & kDefUser) ws.push_back(w);
    } else {
        for (const auto& n : names) {
            const Window* w = find_user_window(n);
            // An unknown name does not stop the loop; the names after it are still collected.
            if (!w) res.error = err::WINDOW_NOT_DEFINED;
            else ws.push_back(w);
        }
    }
    auto& b = res.bytes;
    for (const Window* w : ws) {
        // A minimized window is described by its normal rectangle, since its current one is only
        // the minimized form. The minimized state itself travels in the flags of the second block.
        const bool minimized = (w->sflags & kStMinimized) != 0;
        int top = w->top, left = w->left, height = w->height, width = w->width;
        if (minimized) {
            top = w->ntop;
            left = w->nleft;
            height = w->nheight;
            width = w->nwidth;
        }
        if (width > kMaxSavedWidth) {
            // The file cannot describe it; the others are still written.
            if (res.error == 0) res.error = err::WINDOW_COORDINATES_INVALID;
            continue;
        }
        // Works on a copy, so the marker is kept out of the file while the window itself stays as
        // it is.
        BorderString border = w->border;
        if (border[0] == 0xFF && border[1] == 0) border = BorderString{};  // minimized marker
        const bool visible = (w->sflags & kStVisible) != 0;
        const ColorScheme& sc = window_scheme(const_cast<Window*>(w));
        b.push_back(0x4B);
        b.push_back(0x0F);
        put16(b, 0);
        put_text(b, w->name, 11);
        // This length lets a reader skip the record. It covers the box, image, padding and first
        // block but not the second block: a visible window of 10 rows by 40 columns gives 800 + 4
        // + 12 + 107 = 923, a hidden one 107.
        put16(b, visible ? static_cast<uint32_t>(width * height * 2 + kBoxSize + kPadSize + kExt1Size)
                         : static_cast<uint32_t>(kExt1Size));
        b.push_back(visible ? 0x80 : 0);
        b.push_back(0);
        b.push_back(0);
        put32(b, sc[0]);
        put32(b, sc[1]);
        put32(b, sc[2]);
        put32(b, static_cast<uint32_t>(top));
        put32(b, static_cast<uint32_t>(left));
        put32(b, static_cast<uint32_t>(top + height - 1));
        put32(b, static_cast<uint32_t>(left + width - 1));
        b.insert(b.end(), border.begin(), border.begin() + 8);
        if (visible) {
            // The box repeats left, top, bottom and width as single bytes. Only the low byte is
            // kept, so a left of -1 becomes 255; the reader cuts its own values the same way
            // before comparing.
            b.push_back(static_cast<uint8_t>(left));
            b.push_back(static_cast<uint8_t>(top));
            b.push_back(static_cast<uint8_t>(top + height - 1));
            b.push_back(static_cast<uint8_t>(width));
            const int bw = has_border(border) ? 1 : 0;
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c) {
                    // Starts as a blank in the scheme's third attribute. It stays so where the
                    // contents are smaller than the rectangle being written, as can happen when
                    // the normal size differs from the current one.
                    Cell cell{' ', sc[2]};
                    bool frame = bw && (r == 0 || c == 0 || r == height - 1 || c == width - 1);
                    if (frame) {
                        // Frame characters are indexed 0 top, 1 bottom, 2 left, 3 right, then the
                        // corners: 4 top left, 5 top right, 6 bottom left, 7 bottom right. Corners
                        // are tested within their row, before the plain sides.
                        int k = r == 0 ? (c == 0 ? 4 : c == width - 1 ? 5 : 0)
                                : r == height - 1 ? (c == 0 ? 6 : c == width - 1 ? 7 : 1)
                                : c == 0 ? 2 : 3;
                        cell.ch = border[static_cast<size_t>(k)];
                    } else {
                        int ir = r - bw, ic = c - bw;
                        if (ir < w->iheight && ic < w->iwidth)
                            cell = w->contents[static_cast<size_t>(ir * w->iwidth + ic)];
                    }
                    b.push_back(cell.ch);
                    b.push_back(cell.attr);
                }
            b.insert(b.end(), kPadSize, 0);
        }
        // First extension block.
        b.insert(b.end(), {'@', 'W', 'E', 'N'});
        // The header took frame characters 0 to 7; the second set of eight goes here.
        b.insert(b.end(), border.begin() + 8, border.begin() + 16);
        b.insert(b.end(), sc.begin(), sc.end());
        put32(b, w->dflags);
        put_text(b, w->title, kTextField);
        // Second extension block.
        b.insert(b.end(), {'@', 'W', 'N', '2'});
        // Visibility is already given by the 80h byte of the header, so its bit is left out here.
        put32(b, w->sflags & ~kStVisible);
        put32(b, static_cast<uint32_t>(w->ntop));
        put32(b, static_cast<uint32_t>(w->nleft));
        // Sizes are turned into inclusive edges, as in the header; the reader adds the 1 back.
        put32(b, static_cast<uint32_t>(w->ntop + w->nheight - 1));
        put32(b, static_cast<uint32_t>(w->nleft + w->nwidth - 1));
        put32(b, static_cast<uint32_t>(w->min_row));
        put32(b, static_cast<uint32_t>(w->min_col));
        b.push_back(w->fill);
        put_text(b, w->footer, kTextField);
    }
    // The reader stops at this byte where a record would otherwise begin, so it must come after
    // the last record.
    b.push_back(0x1A);
    return res;
}

void WindowSystem::save_window_file(const std::vector<std::string>& names, bool all,
                                    const std::string& file) const {
    // The windows that exist are written first; a name that is no user
    // window is reported after the file is closed.
    SaveResult r = save_window_bytes(names, all);
    // The view only points into r.bytes, so r must stay alive until the write is done.
    std::string_view data(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    if (!platform::write_whole_file(platform::add_default_extension(file, "WIN"), data))
        raise_error(platform::last_error() ? platform::last_error() : err::FILE_WRITE_ERROR);
    if (r.error) raise_error(r.error);
}

// Walks the records in file order and recreates each wanted one before reading the next. When a
// later record is invalid, the windows restored from earlier records therefore remain.
void WindowSystem::restore_window_bytes(const std::vector<std::string>& names_in, bool all,
                                        const std::vector<uint8_t>& bytes) {
    // Blanks are dropped and letters raised to capitals, so "my win" becomes "MYWIN". The name in
    // the file is compared exactly as it is stored.
    std::vector<std::string> names;
    for (const auto& n : names_in) {
        std::string u;
        for (char c : n)
            if (c != ' ') u += platform::upper_ascii(c);
        names.push_back(u);
    }
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t pos = 0;
    auto have = [&](size_t n) { return pos + n <= size; };
    // Reaching the end of the data exactly after a record is accepted as well as the closing 1Ah.
    while (pos < size && data[pos] != 0x1A) {
        if (!have(kHeaderSize)) bad();
        const uint8_t* h = data + pos;
        if (h[0] != 0x4B || h[1] != 0x0F) bad();
        Record rec;
        if (!field_text(h + 4, 11, rec.name)) bad();
        const uint16_t follow = get16(h + 15);
        const bool wanted = all || std::find(names.begin(), names.end(), rec.name) != names.end();
        if (!wanted) {
            // An unwanted record is skipped by its length without checking the rest of its
            // contents. The second block is not counted in that length and must be recognised by
            // its tag; have(4) also keeps the comparison inside the data when the length ran past
            // the end.
            pos += kHeaderSize + follow;
            if (have(4) && std::memcmp(data + pos, "@WN2", 4) == 0) pos += kExt2Size;
            if (pos > size) bad();
            continue;
        }
        // Header.
        if (!valid_name(rec.name)) bad();
        if (h[17] != 0x80 && h[17] != 0) bad();
        rec.visible = h[17] == 0x80;
        for (int i = 0; i < 3; ++i) {
            uint32_t a = get32(h + 20 + 4 * i);
            // Attributes are stored as 32-bit numbers but are single bytes in use; a larger value
            // is refused, not cut.
            if (a > 0xFF) bad();
            rec.attrs[i] = static_cast<uint8_t>(a);
        }
        rec.top = gets32(h + 32);
        rec.left = gets32(h + 36);
        rec.bottom = gets32(h + 40);
        rec.right = gets32(h + 44);
        // No wider than SAVE WINDOW writes, so that what was restored can be
        // saved again.
        if (!span_fits(rec.top, rec.bottom, kMaxHeight) || !span_fits(rec.left, rec.right, kMaxSavedWidth) ||
            !within(rec.top, 2 * kMaxHeight) || !within(rec.left, 2 * kMaxWidth))
            bad();
        std::memcpy(rec.border.data(), h + 48, 8);
        // The span checks above have bounded both differences, so these subtractions cannot
        // overflow.
        const int height = rec.bottom - rec.top + 1, width = rec.right - rec.left + 1;
        const size_t image_bytes = static_cast<size_t>(width) * height * 2;
        const size_t fixed = rec.visible ? image_bytes + kBoxSize + kPadSize : 0;
        // Two lengths are valid: with the first extension block and without it. For a hidden
        // window these are 107 and 0.
        if (follow != fixed + kExt1Size && follow != fixed) bad();
        pos += kHeaderSize;
        if (rec.visible) {
            if (!have(kBoxSize + image_bytes + kPadSize)) bad();
            const uint8_t* box = data + pos;
            // The box must agree with the header's rectangle, compared in single bytes as they
            // were written.
            if (box[0] != static_cast<uint8_t>(rec.left) || box[1] != static_cast<uint8_t>(rec.top) ||
                box[2] != static_cast<uint8_t>(rec.bottom) || box[3] != static_cast<uint8_t>(width))
                bad();
            pos += kBoxSize;
            rec.image.resize(static_cast<size_t>(width) * height);
            for (size_t i = 0; i < rec.image.size(); ++i) rec.image[i] = Cell{data[pos + 2 * i], data[pos + 2 * i + 1]};
            pos += image_bytes + kPadSize;
        }
        // First extension block.
        if (follow == fixed + kExt1Size) {
            if (!have(kExt1Size) || std::memcmp(data + pos, "@WEN", 4) != 0) bad();
            const uint8_t* e = data + pos;
            rec.ext1 = true;
            std::memcpy(rec.border.data() + 8, e + 4, 8);
            std::memcpy(rec.scheme.data(), e + 12, 11);
            // A shadow byte of 1 is accepted as another form of kShadowOn; after that only the two
            // shadow constants pass.
            if (rec.scheme[10] == 1) rec.scheme[10] = kShadowOn;
            if (rec.scheme[10] != kShadowOn && rec.scheme[10] != kShadowOff) bad();
            rec.dflags = get32(e + 23);
            // The flags must mark a user window and must not mark the screen, so a file cannot
            // bring in a window of another kind.
            if ((rec.dflags & ~kKnownDefFlags) || !(rec.dflags & kDefUser) || (rec.dflags & kDefScreen)) bad();
            // kDefSystemBorder is compared as a whole mask: either all of its bits are set or
            // none.
            if ((rec.dflags & kDefSystemBorder) != 0 && (rec.dflags & kDefSystemBorder) != kDefSystemBorder) bad();
            if (!field_text(e + 27, kTextField, rec.title)) bad();
            pos += kExt1Size;
        }
        // Second extension block, when one follows.
        if (rec.ext1 && have(4) && std::memcmp(data + pos, "@WN2", 4) == 0) {
            if (!have(kExt2Size)) bad();
            const uint8_t* e = data + pos;
            rec.ext2 = true;
            rec.sflags = get32(e + 4);
            if (rec.sflags & ~kKnownStateFlags) bad();
            rec.ntop = gets32(e + 8);
            rec.nleft = gets32(e + 12);
            rec.nbottom = gets32(e + 16);
            rec.nright = gets32(e + 20);
            if (!span_fits(rec.ntop, rec.nbottom, kMaxHeight) || !span_fits(rec.nleft, rec.nright, kMaxWidth))
                bad();
            rec.min_row = gets32(e + 24);
            rec.min_col = gets32(e + 28);
            if (!within(rec.min_row, 2 * kMaxHeight) || !within(rec.min_col, 2 * kMaxWidth)) bad();
            rec.fill = e[32];
            if (!field_text(e + 33, kTextField, rec.footer)) bad();
            pos += kExt2Size;
        }

        // Recreate it.
        if (Window* old = find_user_window(rec.name)) {
            // The comparison must come before the release, while old still points to a window. If
            // the old window was the output window, another is chosen before the new one is
            // created.
            bool was_output = old == output_;
            release_window(old);
            if (was_output) choose_output_window();
        }
        // Colour scheme 1 supplies the entries the header does not carry; the header replaces the
        // first three.
        ColorScheme scheme = colors_.scheme(1);
        scheme[0] = rec.attrs[0];
        scheme[1] = rec.attrs[1];
        scheme[2] = rec.attrs[2];
        BorderString border = rec.border;
        if (!rec.ext1) std::fill(border.begin() + 8, border.end(), 0);
        // Elements 0 to 15 are the two sets of eight frame characters; element 16 is kept as a
        // closing zero.
        border[16] = 0;
        if (!rec.ext1) {
            BorderString focused_only{};
            std::copy_n(rec.border.begin(), 8, focused_only.begin());
            border = focused_only;
        }
        // A frame needs two rows and two columns.
        if (has_border(border) && (width < 2 || height < 2)) bad();
        Window* w = nullptr;
        try {
            // A rectangle or border that create_window refuses is reported as an invalid file, so
            // the caller sees one error for bad contents.
            w = create_window(rec.top, rec.left, rec.bottom, rec.right, kUserWindowFlags, border, -1,
                              &scheme, rec.ext2 ? rec.fill : ' ');
        } catch (const TarnicError&) {
            bad();
        }
        if (!w) bad();
        w->name = rec.name;
        w->type = kTypeUser;
        // The file holds no cursor position, so the cursor starts at the top left of the interior.
        set_cursor(w, 0, 0);
        if (rec.visible) {
            // The image includes the frame but the contents do not, so a framed window is read one
            // row and one column further in: at width 40, interior cell 0,0 comes from image cell
            // 1 * 40 + 1 = 41.
            const int bw = has_border(border) ? 1 : 0;
            for (int r = 0; r < w->iheight; ++r)
                for (int c = 0; c < w->iwidth; ++c)
                    w->contents[static_cast<size_t>(r * w->iwidth + c)] =
                        rec.image[static_cast<size_t>((r + bw) * width + (c + bw))];
        }
        // The name serves as title unless the first block holds a title that is not empty.
        w->title = rec.name;
        if (rec.ext1) {
            // The complete scheme replaces the one made from the header's three attributes, and
            // the current text attribute must follow it.
            w->priv = rec.scheme;
            w->text_attr = w->priv[0];
            w->dflags = rec.dflags;
            if (!rec.title.empty()) w->title = rec.title;
        }
        if (rec.ext2) {
            // Only these two state bits are copied. The minimized state is brought about by
            // minimize, called last so that the saved positions and the normal size are already in
            // place; the remaining bits are not carried over.
            w->sflags |= rec.sflags & (kStTitleShown | kStMinPosSet);
            w->min_row = rec.min_row;
            w->min_col = rec.min_col;
            w->ntop = rec.ntop;
            w->nleft = rec.nleft;
            w->nheight = rec.nbottom - rec.ntop + 1;
            w->nwidth = rec.nright - rec.nleft + 1;
            w->footer = rec.footer;
            if (rec.sflags & kStMinimized) minimize(w);
        }
        if (rec.visible) {
            // Each visible window becomes the output window in turn, so after several the last
            // visible one in the file has the output.
            show(w);
            output_ = w;
        }
    }
}

void WindowSystem::restore_window_file(const std::vector<std::string>& names, bool all,
                                       const std::string& file) {
    // The file is read completely first, so a read error is raised before any window is touched.
    // The bytes then take the same path as those from a memo field.
    std::string bytes;
    if (!platform::read_whole_file(platform::add_default_extension(file, "WIN"), bytes))
        raise_error(platform::last_error());
    restore_window_bytes(names, all, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace tarnic::ui
