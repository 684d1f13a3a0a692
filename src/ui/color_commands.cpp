// SET COLOR, SET BLINK and the COLOR clause, applied to the scheme table and
// the windows that use it.
#include <cctype>

#include "language/errors.h"
#include "platform/bytes.h"
#include "ui/windows.h"

namespace tarnic::ui {

// Copies base and overlays the positions that list gives. Empty positions, and those from the
// first invalid pair on, keep base's values. With short_rule a list of fewer than three positions
// also sets pair 3 from pair 1: "W+/B,N/W" yields 2 positions, so s[2] becomes s[0], 1Fh.
ColorScheme WindowSystem::color_clause(const ColorScheme& base, const std::string& list,
                                       bool short_rule) const {
    ColorScheme s = base;
    std::string text = list.substr(0, 79);
    int n = parse_color_list(text, s.data(), 11, colors_.display_class(), true);
    if (short_rule && n < 3) s[2] = s[0];
    return s;
}

// Applies up to three positions (standard, enhanced, border) to the output window and spreads the
// first two over schemes 1 and 2. An absent or blank list instead puts back the defaults of both
// schemes and border colour 0.
void WindowSystem::set_color_to(const std::optional<std::string>& list, bool dbase4_compatible) {
    Window* out = output_;
    if (!list || list->find_first_not_of(" \t") == std::string::npos) {
        colors_.store_scheme(1, colors_.default_scheme(1));
        colors_.store_scheme(2, colors_.default_scheme(2));
        colors_.set_border_color(0);
        return;
    }
    const ColorScheme& cur = window_scheme(out);
    // v starts with the values in force, so a skipped position keeps its colour: ",N/W" changes
    // only v[1]. The values are copied before anything is stored, because cur is a reference.
    uint8_t v[3] = {cur[0], cur[1], static_cast<uint8_t>(colors_.border_color())};
    std::vector<bool> listed;
    std::string text = list->substr(0, 79);
    int n = parse_color_list(text, v, 3, colors_.display_class(), false, &listed);
    // n is 0 when the first pair is invalid or the first 79 characters are blank; nothing has been
    // stored yet, so the colours stay as they were.
    if (n == 0) return;
    const uint8_t S = v[0], E = v[1];
    // scheme_no -1 marks a window with colours of its own: its private pairs 1 and 2 change and
    // scheme 1 is left alone. Scheme 2 below is changed in both cases.
    if (out->scheme_no != -1) {
        ColorScheme s1 = colors_.scheme(1);
        // Two colours fill seven pairs: S goes to pairs 1, 3 and 4 and, with the bright bit added,
        // to pair 5; E goes to pairs 2, 6 and 7. With S = 17h pair 5 becomes 1Fh.
        s1[0] = s1[2] = s1[3] = S;
        s1[4] = static_cast<uint8_t>(S | 0x08);
        s1[1] = s1[5] = s1[6] = E;
        colors_.store_scheme(1, s1);
    } else {
        out->priv[0] = S;
        out->priv[1] = E;
    }
    // The count alone is not enough: "W/B,N/W," reads three positions, but the last is empty and
    // must not touch the border.
    if (n >= 3 && listed[2]) colors_.set_border_color(v[2]);
    out->text_attr = S;
    ColorScheme s2 = colors_.scheme(2);
    s2[0] = s2[2] = s2[3] = S;
    s2[1] = static_cast<uint8_t>(S | 0x08);
    // Pair 5 of scheme 2 is bright only in the dBASE IV compatible setting; otherwise it equals
    // the standard colour.
    s2[4] = dbase4_compatible ? static_cast<uint8_t>(S | 0x08) : S;
    s2[5] = s2[6] = E;
    colors_.store_scheme(2, s2);
}

// Changes one named area of the colours. The name is compared whole, in upper case. Only the first
// pair of the text counts, since parsing ends at a comma; an invalid or empty pair changes
// nothing.
void WindowSystem::set_color_of(const std::string& area_in, const std::string& pair) {
    std::string area = platform::upper_ascii(area_in);
    static const char* const areas[] = {"NORMAL",    "MESSAGES",    "TITLES", "BOX",
                                        "HIGHLIGHT", "INFORMATION", "FIELDS", "SHADOWS"};
    bool known = false;
    for (const char* a : areas) known |= area == a;
    if (!known) raise_error(err::SYNTAX_ERROR);
    uint8_t p = 0;
    std::string text = pair.substr(0, 79);
    // For blank text find_first_not_of() gives npos; min() cuts it to the text's size, so that
    // substr() gets a legal position and returns an empty text.
    PairResult r = parse_color_pair(text.substr(std::min(text.find_first_not_of(" \t"), text.size())),
                                    colors_.display_class());
    if (!r.valid || r.empty) return;
    p = r.attr;
    Window* out = output_;
    ColorScheme s1 = colors_.scheme(1), s2 = colors_.scheme(2);
    // Puts the colour into the output window's private pairs or into the local copy of scheme 1.
    // In the private case s1 stays as it was read, and the store_scheme() that follows writes the
    // same values back.
    auto own_or_s1 = [&](int idx) {
        if (out->scheme_no == -1) out->priv[static_cast<size_t>(idx)] = p;
        else s1[static_cast<size_t>(idx)] = p;
    };
    if (area == "NORMAL") {
        own_or_s1(0);
        colors_.store_scheme(1, s1);
        out->text_attr = p;
    } else if (area == "FIELDS") {
        own_or_s1(1);
        colors_.store_scheme(1, s1);
    } else if (area == "SHADOWS") {
        // The shadow colour sits at index 7. It shows beside windows rather than in their text, so
        // the whole screen is redrawn.
        s1[7] = p;
        colors_.store_scheme(1, s1);
        redraw_all();
    } else {
        if (area == "BOX") s1[2] = s2[2] = p;
        else if (area == "TITLES") s1[3] = s2[3] = p;
        else if (area == "HIGHLIGHT") s1[5] = s2[5] = p;
        else if (area == "INFORMATION") s1[6] = s2[6] = p;
        else if (area == "MESSAGES") {
            // MESSAGES reaches four entries: pair 5 of both schemes and pair 2 of scheme 2 get the
            // bright form, pair 1 of scheme 2 the plain one. 17h gives 1Fh, 1Fh, 1Fh and 17h.
            s1[4] = s2[4] = static_cast<uint8_t>(p | 0x08);
            s2[0] = p;
            s2[1] = static_cast<uint8_t>(p | 0x08);
        }
        colors_.store_scheme(1, s1);
        colors_.store_scheme(2, s2);
    }
}

// Sets scheme n from one of three sources, tried in order: another scheme, which wins over a list;
// the default when the list is absent or blank; or the list laid over the present scheme n. The
// short rule is off here, so a two-pair list leaves pair 3 alone.
void WindowSystem::set_color_of_scheme(int n, const std::optional<int>& from_scheme,
                                       const std::optional<std::string>& list) {
    if (n < 1 || n > kSchemeCount) raise_error(err::SYNTAX_ERROR);
    ColorScheme s;
    if (from_scheme) {
        if (*from_scheme < 1 || *from_scheme > kSchemeCount) raise_error(err::SYNTAX_ERROR);
        s = colors_.scheme(*from_scheme);
    } else if (!list || list->find_first_not_of(" \t") == std::string::npos) {
        s = colors_.default_scheme(n);
    } else {
        s = color_clause(colors_.scheme(n), *list, false);
    }
    colors_.store_scheme(n, s);
    if (n == 8) redraw_all();  // the system windows draw with scheme 8
}

// Loads a named colour set, or without a name reloads the current one. When no name is given and
// there is no current set, no lookup or no data, the defaults are loaded and the current name is
// cleared; shadows and blink then stay as they are.
void WindowSystem::set_color_set(const std::optional<std::string>& name, const ColorSetLookup& lookup) {
    std::optional<std::vector<uint8_t>> data;
    if (name && name->find_first_not_of(' ') != std::string::npos) {
        std::string n;
        // Blanks are dropped wherever they stand, and the key is cut to ten characters: "my set"
        // is looked up as "MYSET".
        for (char c : *name)
            if (c != ' ') n += platform::upper_ascii(c);
        n = n.substr(0, 10);
        if (lookup) data = lookup(n);
        if (!data) raise_error(err::COLORSET_RESOURCE_NOT_FOUND);
        // The name is stored only once its data was found, so a failed lookup leaves the current
        // set's name in place.
        colors_.set_color_set_name(n);
    } else if (!colors_.color_set_name().empty() && lookup) {
        data = lookup(colors_.color_set_name());
    }
    if (data) {
        ColorTable::SetFlags f = colors_.load_color_set(*data);
        shadows_ = f.shadows;
        set_blink(f.blink);
    } else {
        colors_.set_color_set_name("");
        colors_.load_defaults();
    }
    // Both loaders write the scheme table without calling on_store, so each window's cached text
    // attribute must be taken again from its pair 1 before the redraw.
    for (Window* w : list_) w->text_attr = pair_attr(w, 1);
    redraw_all();
}

// The flag is kept on any display, so it can be saved with a colour set; the backend hears of it
// only from EGA upward.
void WindowSystem::set_blink(bool on) {
    colors_.set_blink_flag(on);
    if (colors_.display_class() >= kEga && backend_) backend_->set_blink(on);
}

// ---------------------------------------------------------------------------
// Screen images

ScreenImage WindowSystem::capture_screen_image() const {
    const Window* w = output_;
    ScreenImage img;
    // Width goes in the high byte and height in the low one: 80 by 25 gives 5019h. Each is cut to
    // 8 bits. The cells follow as character and attribute, two bytes each.
    img.dims = static_cast<uint16_t>(((w->iwidth & 0xFF) << 8) | (w->iheight & 0xFF));
    img.bytes.reserve(w->contents.size() * 2);
    for (const Cell& c : w->contents) {
        img.bytes.push_back(c.ch);
        img.bytes.push_back(c.attr);
    }
    return img;
}

// Copies an image into the output window's contents. Cells the image does not reach keep what they
// hold, and the contents change even when the window is not painting.
void WindowSystem::restore_screen_image(const ScreenImage& img) {
    Window* w = output_;
    const int ww = w->iwidth, wh = w->iheight;
    const int iw = img.width(), ih = img.height();
    auto put = [&](size_t cell, size_t byte) {
        w->contents[cell] = Cell{img.bytes[byte], img.bytes[byte + 1]};
    };
    // With equal widths the cells line up one to one, so a single run suffices and the shorter of
    // image and window ends it. Other widths need a row by row copy of the common top left part.
    if (iw == ww) {
        size_t cells = std::min(img.bytes.size() / 2, static_cast<size_t>(ww) * wh);
        for (size_t i = 0; i < cells; ++i) put(i, 2 * i);
    } else {
        int nrows = std::min(wh, ih), ncols = std::min(ww, iw);
        for (int r = 0; r < nrows; ++r)
            for (int c = 0; c < ncols; ++c) {
                // Image and window have different row lengths: with an image 80 wide and a window
                // 40 wide, row 1 column 0 is byte 160 of the image and cell 40 of the window.
                size_t byte = 2 * (static_cast<size_t>(r) * iw + c);
                if (byte + 1 >= img.bytes.size()) break;  // never read past the image
                put(static_cast<size_t>(r) * ww + c, byte);
            }
    }
    if (paints(w)) paint_interior_part(w, {0, 0, rows_, cols_});
}

void WindowSystem::save_screen() {
    unnamed_image_.reset();
    unnamed_image_ = capture_screen_image();
}

// Each saved image can be restored once; a second call without a new save_screen() does nothing.
void WindowSystem::restore_screen() {
    if (!unnamed_image_) return;
    ScreenImage img = std::move(*unnamed_image_);
    // Moving from the value leaves the optional engaged, so it must be reset for the test above to
    // see it as used up.
    unnamed_image_.reset();
    restore_screen_image(img);
}

}  // namespace tarnic::ui
