// Colour schemes: the table of 24 schemes of ten colour pairs and a shadow
// flag, the text form of a colour pair ("W+/B"), the default lists chosen by
// the kind of display, and the SET COLOR family of commands.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnic::ui {

// Pairs 1 to 10 at indexes 0 to 9, then the shadow flag at index 10.
using ColorScheme = std::array<uint8_t, 11>;

constexpr int kSchemeCount = 24;
constexpr uint8_t kShadowOn = 0x08;   // "+": the windows of the scheme cast a shadow
constexpr uint8_t kShadowOff = 0xFF;  // "-": they do not
constexpr int kColorSetBytes = 482;

// Display classes.
enum DisplayClass : int { kMonochrome = 0, kCga = 1, kEga = 2, kVga = 3 };

// Result of reading one colour pair.
struct PairResult {
    bool valid = false;
    bool empty = false;     // nothing but blanks before the comma or the end
    uint8_t attr = 0;
    size_t consumed = 0;    // characters read, the ending comma excluded
};

// Reads one pair from `text`; it ends at a comma or the end of the text.
// `display_class` 0 reads every colour as white.
PairResult parse_color_pair(std::string_view text, int display_class);

// Reads a colour list into `target`, at most `max_positions` positions
// (11 for a scheme, 3 for SET COLOR TO, 1 for an area). Empty positions keep
// what is there. Stops at the first invalid pair. Returns the number of
// positions read (empty ones included, the invalid one excluded); `listed`
// receives whether each position was given. With `shadow_rule` an eleventh
// position that is not FFh becomes 08h.
int parse_color_list(std::string_view text, uint8_t* target, int max_positions,
                     int display_class, bool shadow_rule = true,
                     std::vector<bool>* listed = nullptr);

// "W+/B", "GR+/R*"; on a monochrome adapter U stands for blue.
std::string attribute_to_text(uint8_t attr, int display_class);

// Where the texts of the default lists come from: item k of message group
// 21 (0-35). The start-up code binds it to the resource container.
using ColorListSource = std::function<std::string(int item)>;

// The colour state: scheme table, display class, colour monitor flag,
// SET BLINK, the screen border colour and the current colour set's name.
class ColorTable {
public:
    ColorTable();

    void set_list_source(ColorListSource source) { source_ = std::move(source); }
    void set_display(int display_class, bool color_monitor);
    int display_class() const { return display_class_; }
    bool color_monitor() const { return color_monitor_; }  // ISCOLOR()

    // Which block of default lists applies: 0, 12 or 24.
    int default_block() const;
    // Loads all defaults: schemes 1-12 from their lists, 13-24 copies of 1.
    void load_defaults();
    // The default of scheme n (1-24); 13-24 are a copy of scheme 1's default.
    ColorScheme default_scheme(int n) const;

    const ColorScheme& scheme(int n) const;  // n from 1 to 24
    // Stores scheme n; `on_store` (if set) is told so the output window can
    // take the new pair 1.
    void store_scheme(int n, const ColorScheme& s);
    std::function<void(int n)> on_store;

    bool blink() const { return blink_; }
    void set_blink_flag(bool on) { blink_ = on; }
    int border_color() const { return border_color_; }
    void set_border_color(int c) { border_color_ = c; }
    const std::string& color_set_name() const { return color_set_name_; }
    void set_color_set_name(std::string n) { color_set_name_ = std::move(n); }

    // The 482 bytes of a colour set record (blink and shadows given by the
    // caller, who owns SET SHADOWS).
    std::vector<uint8_t> save_color_set(bool shadows) const;
    // Applies a colour set record; returns the SET BLINK and SET SHADOWS it
    // carried. Whole 20-byte slots only, at most 24.
    struct SetFlags { bool blink; bool shadows; };
    SetFlags load_color_set(const std::vector<uint8_t>& data);

private:
    std::array<ColorScheme, kSchemeCount> table_{};
    ColorListSource source_;
    int display_class_ = kVga;
    bool color_monitor_ = true;
    bool blink_ = true;
    int border_color_ = 0;
    std::string color_set_name_;
};

}  // namespace tarnic::ui
