// DISPLAY STATUS and LIST STATUS: the open tables with their memo files,
// filters and relations, the files in use, the settings with values, the
// handlers of ON, and the table of ON/OFF settings.
#include <string>
#include <vector>

#include "expr/lister.h"
#include "language/interpreter.h"
#include "language/keywords.h"
#include "language/clause_codes.h"
#include "language/listing.h"
#include "language/programs.h"
#include "listings/output.h"
#include "platform/keylabels.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/filters.h"
#include "tables/listings.h"
#include "tables/records_state.h"
#include "tables/work_area.h"
#include "ui/windows.h"

namespace tarnic::tables {

namespace {

// The id is the group times 1024 plus the index, so index 64 gives 5 * 1024 + 64 = 5184. The
// result is a plain char pointer, so joining it to a literal needs a std::string on one side.
const char* group5(int index) { return message_text(MessageId(5 * 1024 + index)); }

constexpr KeyCode kDefaultMacroKey = 0x1144;  // Shift+F10
// Ten places for the name, three for the dash and its blanks, five for the state and one blank
// after it: 10 + 3 + 5 + 1 = 19. Change it together with the format in settings_table.
constexpr int kEntryWidth = 19;                // "%-10s - %-5s "

// The lines of one open table.
std::string area_lines(int n) {
    // The area must be in use, because its table descriptor is read at once; status_listing tests
    // this before the call.
    const WorkArea& a = area(n);
    const TableDescriptor& t = table_of(a);
    std::string s;
    if (n == current_area()) s += group5(64);
    s += format_message(group5(65), {n, file_name(t.dbf)});
    if (t.read_only) s += group5(105);
    s += format_message(group5(66), {alias_text(a)});
    if (t.memo >= 0) s += format_message(group5(70), {file_name(t.memo)});
    if (has_filter(n)) s += group5(77) + filter_text(n);
    // Relations of all areas share one list, so only live entries whose parent is this area are
    // taken; the child's alias and the relation's expression follow.
    for (const Relation& r : records_state().relations) {
        if (!r.in_use || r.parent != n) continue;
        s += group5(78) + alias_text(area(r.child));
        std::size_t pos = 0;
        s += group5(79) + expr::list_expression(r.code, r.length, pos).text;
    }
    return s + "\n";
}

// The ON/OFF settings, sorted by name; Device has three states.
struct Entry {
    int name;  // group 5 index
    bool on;
};

// Nothing sorts these later: the order here is the order shown, so a new setting goes in at its
// alphabetical place whatever its index, as 71 follows 63. Color counts as off when there is no
// window system. The false at 43 is only a placeholder, since settings_table chooses that state
// itself.
std::vector<Entry> setting_entries() {
    const Settings& s = settings();
    ui::WindowSystem* ws = console_windows();
    return {
        {28, s.alternate},  {29, s.ansi},      {30, s.bell},     {31, s.blink},     {32, s.brstatus},
        {33, s.carry},      {34, s.century},   {35, s.clear},    {36, ws && ws->iscolor()},
        {37, s.compatible}, {38, s.confirm},   {39, s.console},  {40, s.cursor},    {41, s.debug},
        {42, s.deleted},    {43, false},       {44, s.echo},     {45, s.ems},       {46, s.escape},
        {47, s.exact},      {48, s.fields},    {49, s.fixed},    {50, s.headings},  {51, s.help},
        {52, s.intensity},  {53, s.logerrors}, {54, s.mouse},    {55, s.near_},     {56, s.optimize},
        {57, s.printer},    {58, s.safety},    {60, s.space},    {61, s.status},    {62, s.step},
        {63, s.sticky},     {71, s.sysmenus},  {72, s.talk},     {73, s.textmerge}, {74, s.titles},
        {75, s.unique},
    };
}

std::string settings_table() {
    const Settings& s = settings();
    std::vector<std::string> cells;
    for (const Entry& e : setting_entries()) {
        const char* state = e.on ? group5(80) : group5(81);
        // Device ignores the entry's flag: the printer comes first, then a named file, and the
        // third text is used when neither is set.
        if (e.name == 43) state = s.device_printer ? group5(82) : !s.device_file.empty() ? group5(96) : group5(83);
        cells.push_back(format_message("%-10s - %-5s ", {group5(e.name), state}));
    }
    ui::WindowSystem* ws = console_windows();
    int width = ws && ws->output_window() ? ws->output_window()->iwidth : 80;
    // A window narrower than 19 would give zero columns and a division by zero in the next step,
    // hence the minimum of one.
    int columns = std::max(1, width / kEntryWidth);
    // Rounded up so that a partly filled column still gets its rows: 40 entries at width 80 make 4
    // columns and (40 + 3) / 4 = 10 rows.
    int rows = (int(cells.size()) + columns - 1) / columns;
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Names run down the columns, so with 10 rows the first line shows entries 0, 10, 20
            // and 30. At width 60 there are 3 columns of 14 rows, and places 40 and 41 are past
            // the end and stay out.
            std::size_t i = std::size_t(c * rows + r);
            if (i < cells.size()) out += cells[i];
        }
        out += "\n";
    }
    return out;
}

// Writes one item of the listing and runs the pause step for its lines;
// false when the listing stops.
bool item(const std::string& text, int& count, bool pausing) {
    // The whole text is written before the pause step runs, so a pause falls only between items,
    // never inside one. Without pausing the step is still called, with zero lines, and its Stop
    // still ends the listing.
    interp::write_text(text);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return interp::pause_step(count, pausing ? lines : 0) != interp::Pause::Stop;
}

}  // namespace

void status_listing(bool pausing) {
    const Settings& s = settings();
    // One count is passed by reference through all the items, so the pause step sees a single
    // listing and not separate blocks.
    int count = 3;
    // Every processor the system runs on is of the 80486's line or later.
    if (!item("\n" + std::string(group5(11)) + "80486", count, pausing)) return;
    for (int n = 1; n <= kUserAreas; ++n)
        if (area(n).in_use && !item(area_lines(n), count, pausing)) return;

    // The pieces are joined with nothing between them, so any separation has to come from the
    // message texts. Path, drive and printer device are listed even when empty; the others only
    // when set.
    std::string files;
    if (!s.alternate_file.empty()) files += group5(13) + s.alternate_file;
    if (!s.device_file.empty()) files += group5(95) + s.device_file;
    if (prog::ProgramPtr p = prog::procedure_file()) files += group5(12) + p->name;
    files += group5(14) + s.path;
    files += group5(15) + platform::current_drive_name();
    files += group5(16) + s.printer_device;
    if (s.catalog && !s.catalog_name.empty()) files += group5(17) + s.catalog_name;
    if (!item(files, count, pausing)) return;

    std::string values = format_message(group5(18), {current_area()});
    values += format_message(group5(19), {int(s.margin)});
    values += format_message(group5(20), {int(s.decimals)});
    values += format_message(group5(21), {int(s.memowidth)});
    values += format_message(group5(22), {int(s.typeahead)});
    values += format_message(group5(23), {int(s.blocksize)});
    values += group5(114);  // no expanded memory
    // The date setting's value is itself the index of its text in group 5, so its values and those
    // texts must stay in step.
    values += "\n" + std::string(group5(24)) + group5(int(s.date));
    // An empty macro key setting stands for the default key, which is shown by its label.
    std::string key = s.mackey.empty() ? platform::key_label_text(kDefaultMacroKey) : s.mackey;
    values += "\n" + std::string(group5(100)) + key;
    values += group5(109) + keyword_name(s.udfparms_reference ? clause::REFERENCE : clause::VALUE);
    if (!item(values, count, pausing)) return;

    const interp::Interpreter& in = interp::interpreter();
    // Handlers that are not set leave no line, but the text merge part is always added, so this
    // item is written in any case.
    std::string handlers;
    if (!in.on_key.empty()) handlers += "\n" + std::string(group5(25)) + in.on_key;
    if (!in.on_escape.empty()) handlers += "\n" + std::string(group5(26)) + in.on_escape;
    if (!in.on_error.empty()) handlers += "\n" + std::string(group5(27)) + in.on_error;
    std::string merge = group5(121);
    merge += format_message(group5(113), {s.textmerge_left, s.textmerge_right});
    merge += s.textmerge_show ? group5(122) : group5(123);
    if (!item(handlers + merge, count, pausing)) return;

    // The line breaks around the table count for the pause too: 10 rows at width 80 make 14 lines.
    if (!item("\n\n" + settings_table() + "\n\n", count, pausing)) return;
}

}  // namespace tarnic::tables
