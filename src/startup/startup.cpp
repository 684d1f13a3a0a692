#include "startup/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <optional>

#include "expr/function_texts.h"
#include "language/errors.h"
#include "language/keyword_data.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/program_functions.h"
#include "language/variables.h"
#include "listings/output.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "language/set_command.h"
#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "startup/console.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/console_sink.h"
#include "startup/resource_file.h"
#include "startup/main_loop.h"
#include "startup/settings.h"
#include "startup/system_modules.h"
#include "startup/top_state.h"
#include "ui/window_verbs.h"

namespace tarnic {

namespace {

// Texts of group 1.
constexpr MessageId kMsgVariableTable = msg_id(1, 0);
constexpr MessageId kMsgNameTable = msg_id(1, 1);
constexpr MessageId kMsgScreenMap = msg_id(1, 2);
constexpr MessageId kMsgNoWorkspace = msg_id(1, 3);
constexpr MessageId kMsgNormalShutdown = msg_id(1, 4);
constexpr MessageId kMsgNoConfig = msg_id(1, 5);
constexpr MessageId kMsgNotEnoughMemory = msg_id(1, 6);
constexpr MessageId kMsgLogo = msg_id(1, 7);
constexpr MessageId kMsgProduct = msg_id(1, 10);
constexpr MessageId kMsgOverwriteMismatched = msg_id(1, 11);
constexpr MessageId kMsgCopying = msg_id(1, 12);
constexpr MessageId kMsgOverwriteInvalidResource = msg_id(1, 13);
constexpr MessageId kMsgMultiplyFault = msg_id(1, 14);
constexpr MessageId kMsgUsage = msg_id(1, 15);
constexpr MessageId kMsgTooManyFiles = msg_id(10, 13);
constexpr MessageId kMsgInsufficientMemory = msg_id(11, 34);

// This text and the next are built in because they are needed when no container is open to supply
// them.
constexpr const char* kInvalidExe = "\r\n\x07Invalid or missing .EXE file\r\n";
constexpr const char* kNoMemory = "\r\nInsufficient Memory\r\n";

// Opens the container of `path`; it must also hold every text that the
// keyword and function tables name.
bool open_container(const std::string& path) {
    if (!open_resource_container(path)) return false;
    if (group_string_count(kKeywordGroup) >= kKeywordGroupSize &&
        group_string_count(expr::kFunctionGroup) >= expr::kFunctionGroupSize)
        return true;
    close_resource_container();
    return false;
}


// The size of the arena: TARNIC_MEMORY in kilobytes (or with a K, M or G
// suffix), else the built-in default.
std::size_t arena_bytes() {
    std::optional<std::string> env = platform::environment_variable("TARNIC_MEMORY");
    if (!env || env->empty()) return mem::kDefaultArenaBytes;
    char* end = nullptr;
    unsigned long long n = std::strtoull(env->c_str(), &end, 10);
    unsigned long long unit = 1024;
    if (end && (*end == 'M' || *end == 'm')) unit = 1024ull * 1024;
    if (end && (*end == 'G' || *end == 'g')) unit = 1024ull * 1024 * 1024;
    unsigned long long total = n * unit;
    if (total > (1ull << 32)) total = 1ull << 32;
    return static_cast<std::size_t>(total);
}

std::string text_of(MessageId id) { return message_text(id); }


// Looks a file up as named, then along the search path; DOS name or empty.
std::string find_along_path(const std::string& name) {
    auto found = platform::find_on_path(name, settings().path);
    return found ? *found : std::string();
}

// The 32-bit multiply self-test: products of known factors must come out
// right every time.
bool multiply_self_test() {
    // Being volatile, the factors are read again in each round and the product cannot be folded
    // into a constant. 127911 * 31773 = 4064116203, which is the expected value and still fits in
    // 32 bits.
    volatile uint32_t a = 0x0001F3A7u, b = 0x00007C1Du;
    uint32_t expected = 0xF23D7DEBu;  // a * b modulo 2^32
    for (int i = 0; i < 60000; ++i)
        if (static_cast<uint32_t>(a * b) != expected) return false;
    return true;
}

void show_signon(bool with_logo) {
    System& s = the_system();
    console_clear();
    std::string text;
    // The block is taken as 14 lines high with the logo and 4 without: on 25 rows that leaves 5 or
    // 10 blank lines above it. On 132 columns the 80-column logo is moved right by 26.
    int top = with_logo ? (s.rows - 14) / 2 : (s.rows - 4) / 2;
    int left = (s.cols - 80) / 2;
    std::string pad(static_cast<std::size_t>(left > 0 ? left : 0), ' ');
    text.append(static_cast<std::size_t>(top > 0 ? top : 0), '\n');
    if (with_logo) {
        std::string logo = text_of(kMsgLogo);
        std::size_t pos = 0;
        // Each logo line gets the same left padding. The line break goes in front of every line
        // but the first, so the logo adds none after its last line; the product line brings its
        // own.
        while (pos <= logo.size()) {
            std::size_t nl = logo.find('\n', pos);
            std::string line = logo.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            if (pos > 0) text += '\n';
            text += pad + line;
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
    }
    std::string product = text_of(kMsgProduct);
    int centre = (s.cols - static_cast<int>(product.size())) / 2;
    text += "\n" + std::string(static_cast<std::size_t>(centre > 0 ? centre : 0), ' ') + product + "\n";
    console_write(text);
    console_flush();
}

// OVERLAY: the system's own file (the executable that holds the resource
// container) is used from a copy in the OVERLAY directory, made when
// needed; when the copy cannot be had the file already open stays in use.
void use_overlay_copy() {
    System& s = the_system();
    const Settings& st = settings();
    if (st.overlay.empty()) return;
    auto dir = platform::try_resolve_path(st.overlay);
    if (!dir) return;
    std::string target = platform::host_join(*dir, platform::host_file_name(s.exe_path));
    if (platform::host_same_file(*dir, platform::host_parent(s.exe_path))) return;
    auto exe_size = platform::host_file_size(s.exe_path);
    if (!exe_size) return;
    bool present = platform::host_exists(target);
    if (present) {
        auto size = platform::host_file_size(target);
        if (size && *size != *exe_size && !st.overlay_overwrite) {
            std::string question = format_message(text_of(kMsgOverwriteMismatched).c_str(),
                                                  {platform::host_file_name(target)});
            if (!console_ask(question, false)) return;
            present = false;
        } else if (size && *size != *exe_size) {
            present = false;
        }
    }
    if (!present) {
        console_write(text_of(kMsgCopying));
        console_flush();
        if (!platform::host_copy_file(s.exe_path, target)) return;
    }
    close_resource_container();
    if (open_container(target)) {
        s.exe_path = target;
    } else if (!open_container(s.exe_path)) {
        fatal_exit(kInvalidExe);
    }
}

void allocate_start_tables() {
    System& s = the_system();
    auto allocate = [](uint32_t size, MessageId name) {
        mem::Handle h = mem::handle_alloc(size, mem::kOwnerNames);
        // The main loop's catch does not exist yet, so a failed allocation ends the process here
        // instead of raising an error.
        if (!h) fatal_exit(text_of(kMsgNotEnoughMemory) + text_of(name) + "\n");
        std::memset(mem::handle_deref(h), 0, size);
        return h;
    };
    // 1000 entries of 4 bytes, 4000 bytes in all, zeroed by the helper.
    s.name_table = allocate(1000 * 4, kMsgNameTable);
    // The variable table is the variables module's own block (MVCOUNT
    // records of 22 bytes), sized now that the configuration is read.
    if (!vars::variables().reset(settings().mvcount))
        fatal_exit(text_of(kMsgNotEnoughMemory) + text_of(kMsgVariableTable) + "\n");
}

void create_workspace() {
    System& s = the_system();
    // progwork must already have been through normalise_work_directories, which fills an empty one
    // and adds the final backslash.
    int error = s.workspace.create(settings().progwork);
    if (error) {
        std::string text = "\n" + text_of(kMsgNoWorkspace) + ": " + error_message(error) + "\n";
        console_write(text);
        // The system cannot run without its workspace: shut down, and say
        // so in the exit status.
        quit_system(1);
    }
}

void open_user_resource_file() {
    System& s = the_system();
    if (!settings().resource) return;
    ResourceFileOpener opener;
    // The user resource table is opened by the module that keeps it; until
    // one is installed the system runs without one.
    for (const Module* m : installed_modules())
        if (m->open_resource_file) opener.open = m->open_resource_file;
    if (!opener.open) return;
    opener.ask_overwrite = [] { return console_ask(text_of(kMsgOverwriteInvalidResource), false); };
    opener.remove_files = [] {
        std::string name = resource_file_name(settings().resource_path, [](const std::string& d) {
            return platform::directory_exists(d);
        });
        platform::delete_file(platform::add_default_extension(name, "DBF"));
        platform::delete_file(platform::force_extension(platform::add_default_extension(name, "DBF"), "TQT"));
    };
    s.resource_file_open = open_resource_file(opener);
}

// The alternate file that the configuration names opens once the
// configuration is read (ALTERNATE ON is a line of its own); a file that
// cannot be made leaves none.
void open_configured_alternate() {
    Settings& st = settings();
    if (st.alternate_file.empty()) return;
    std::string name = platform::add_default_extension(platform::trim(st.alternate_file), "TXT");
    st.alternate_file.clear();
    bool opened = false;
    if (set_hooks().open_alternate) {
        try {
            opened = set_hooks().open_alternate(name, false);
        } catch (const TarnicError&) {
        }
    }
    if (opened) st.alternate_file = name;
    else st.alternate = false;
}

// The modules of the system, and the console as the output of ?, ?? and
// the listings.
void install_language() {
    install_modules(system_modules());
    listings::set_output_sink(listings::Stream::Console, &console_sink());
}

void install_reporter_hooks() {
    ErrorHooks& h = error_hooks();
    h.console = [](const std::string& text) {
        console_write(text);
        console_flush();
    };
    h.alert = [](const std::string& text, bool choices, bool suspend) {
        // In plain mode the message goes to standard error with the place
        // where it arose in front, as compilers give it.
        std::string shown = text;
        if (console_plain()) {
            std::string at = interp::failing_line_position();
            if (!at.empty()) shown = at + ": " + text;
        }
        switch (console_alert(shown, choices, suspend)) {
        case 'C': return ErrorChoice::Cancel;
        case 'I': return ErrorChoice::Ignore;
        case 'S': return ErrorChoice::Suspend;
        default: return ErrorChoice::None;
        }
    };
    h.abnormal_termination = [] {
        run_shutdown_steps();
        platform::write_output_now("ABNORMAL TERMINATION\r\n");
        platform::end_process_now(3);
    };
    h.cleanups.push_back([] { mem::free_temporary_blocks(); });
    // In plain mode a compile that found errors shows its error log on
    // standard error, and the exit status tells of them.
    language_state().compile_errors = [](const std::string& log) {
        if (!console_plain()) return;
        std::string lines;
        for (char ch : log)
            if (ch != '\r') lines += ch;
        platform::flush_stream(platform::StandardStream::Output);
        platform::write_stream(platform::StandardStream::Error, lines);
        platform::flush_stream(platform::StandardStream::Error);
        note_error_reported();
    };
    h.last_open_error = [] { return platform::last_error(); };
    install_error_reporter();
}

}  // namespace


int register_shutdown_step(std::function<void()> step) {
    int id = top_state().next_shutdown_step++;
    top_state().shutdown_steps[id] = std::move(step);
    return id;
}

void unregister_shutdown_step(int id) { top_state().shutdown_steps.erase(id); }

void run_shutdown_steps() {
    // Last registered first; a step that fails does not stop the others.
    run_module_shutdown_steps();
    // The workspace closes before the registered steps: its files are
    // deleted at once, so the last step, which writes back whatever is
    // still open, must not find them (a write-back to disk costs more
    // than all the rest of the run).
    the_system().workspace.close();
    while (!top_state().shutdown_steps.empty()) {
        auto it = std::prev(top_state().shutdown_steps.end());
        auto step = std::move(it->second);
        top_state().shutdown_steps.erase(it);
        try {
            if (step) step();
        } catch (...) {
        }
    }
    if (top_state().screen_up) {
        console_close();
        top_state().screen_up = false;
    }
    platform::flush_all_streams();
}

[[noreturn]] void fatal_exit(const std::string& text, int status) {
    if (top_state().screen_up) {
        console_close();
        top_state().screen_up = false;
    }
    platform::write_output_now(platform::cp437_to_utf8(text, platform::Cp437Mode::Plain));
    platform::end_process_now(status);
}

[[noreturn]] void quit_system(int status) {
    System& s = the_system();
    s.quitting = true;
    bool farewell = top_state().screen_up && !console_plain() && settings().clear;
    // Plain output ends with a complete line.
    if (console_plain() && console_sink().column() != 0) console_sink().new_line();
    run_shutdown_steps();
    if (farewell) {
        // The screen is the terminal's own again: the farewell goes below
        // what it showed before the system started.
        platform::write_output_now(platform::cp437_to_utf8(text_of(kMsgProduct) + text_of(kMsgNormalShutdown) + "\n", platform::Cp437Mode::Plain));
    }
    close_resource_container();
    platform::exit_process(status);
}

ConfigContext system_config_context(bool no_f11f12, int adapter_class) {
    ConfigContext c;
    c.no_f11f12 = no_f11f12;
    c.adapter_class = adapter_class;
    c.find_keyword = [](std::string_view word) -> std::string {
        CodeAndFlags found = lookup_set_keyword(word);
        // Code 0 means no such SET keyword and gives an empty name.
        return found.code ? set_keyword_name(found.code) : std::string();
    };
    c.drive_exists = [](char drive) { return platform::drive_exists(drive); };
    c.change_directory = [](const std::string& dir) { return platform::change_directory(dir); };
    // The search uses settings().path as it stands when the lookup is made, not when this context
    // is built.
    c.find_file = find_along_path;
    return c;
}

void normalise_work_directories() {
    Settings& s = settings();
    // With temp_drive "C:", an empty progwork becomes "C:.\", the current directory of that drive.
    std::string drive = s.temp_drive.empty() ? the_system().start_drive : s.temp_drive;
    for (std::string* dir : {&s.progwork, &s.editwork, &s.sortwork}) {
        if (dir->empty()) *dir = drive + ".\\";
    }
    // overlay takes part only here: left empty, it tells use_overlay_copy to do nothing.
    for (std::string* dir : {&s.progwork, &s.editwork, &s.sortwork, &s.overlay}) {
        if (!dir->empty() && dir->back() != '\\') *dir += '\\';
    }
}

[[noreturn]] void run_system(const std::vector<std::string>& args) {
    System& s = the_system();

    // Early steps.
    platform::install_termination_handlers();
    platform::raise_file_limit(255);
    if (!mem::memory_init(arena_bytes())) {
        platform::write_output_now(kNoMemory);
        platform::end_process_now(1);
    }
    // Registered first, so it runs last: whatever is still open when the
    // system ends is written back and closed, whichever slot holds it.
    register_shutdown_step([] { platform::close_all_files(); });
    s.start_drive = platform::current_drive_name();
    s.exe_path = platform::self_executable();
    if (s.exe_path.empty() || !open_container(s.exe_path)) {
        platform::write_output_now(kInvalidExe);
        platform::end_process_now(1);
    }
    {
        std::string dos = platform::dos_name_of(s.exe_path);
        std::size_t sep = dos.find_last_of("\\");
        s.home_dir = sep == std::string::npos ? std::string() : dos.substr(0, sep + 1);
    }

    // The start-up sequence.
    std::string config_name;
    if (auto env = platform::environment_variable("TARNICCFG")) config_name = *env;
    s.args = parse_command_line(args);
    if (s.args.help || s.args.version) {
        std::string text = text_of(kMsgProduct) + "\n";
        if (s.args.help) text += text_of(kMsgUsage);
        close_resource_container();
        platform::write_output_now(text);
        platform::end_process_now(0);
    }
    if (s.args.config_given) config_name = s.args.config_name;
    settings().temp_drive = s.start_drive;
    settings().default_drive = s.start_drive;

    bool plain = !platform::output_is_terminal();
    s.plain = plain;
    console_open(plain ? ConsoleMode::Plain : ConsoleMode::Terminal);
    top_state().screen_up = true;
    if (platform::ScreenBackend* b = console_backend()) {
        s.rows = std::clamp(b->device_rows(), 25, 60);
        s.cols = std::min(b->device_cols(), 132);
        if (s.cols < 80) s.cols = 80;
    }
    s.was_25x80 = s.rows == 25 && s.cols == 80;
    settings().blink = s.adapter_class >= 2;
    s.screen_map = mem::handle_alloc(static_cast<uint32_t>(s.rows * s.cols * 4 + 4), mem::kOwnerScreen);
    if (!s.screen_map) fatal_exit(text_of(kMsgNotEnoughMemory) + text_of(kMsgScreenMap) + "\n");

    settings().path = platform::dos_path_list(platform::environment_variable("PATH").value_or(""));
    install_language();
    bool signon = !s.args.no_signon && !plain;
    if (signon) show_signon(true);

    if (platform::raise_file_limit(255) < 10) fatal_exit("\n" + text_of(kMsgTooManyFiles) + "\n");

    if (!multiply_self_test()) fatal_exit(text_of(kMsgMultiplyFault));
    // The searches below look in the same directories for several names;
    // nothing changes them meanwhile, so each is listed once.
    std::optional<platform::ListingMemo> listings;
    listings.emplace();
    s.help_path = find_along_path("wenhelp.DBF");
    s.graph_path = find_along_path("WENGRAPH.EXE");
    if (platform::file_exists(s.home_dir + "WENDOC.EXE")) s.doc_path = s.home_dir + "WENDOC.EXE";
    for (auto [target, names] : {std::pair{&s.screen_generator, std::pair{"SCRNGEN.TQX", "SCRNGEN.PRG"}},
                                 std::pair{&s.menu_generator, std::pair{"MENUGEN.TQX", "MENUGEN.PRG"}}}) {
        for (const char* name : {names.first, names.second}) {
            if (!target->empty()) break;
            if (platform::file_exists(s.home_dir + name)) *target = s.home_dir + name;
            else *target = find_along_path(name);
        }
    }

    std::string config_file = resolve_config_name(
        config_name, [](const std::string& d) { return platform::directory_exists(d); }, find_along_path);
    listings.reset();
    settings().path.clear();
    if (s.adapter_class == 0) settings().shadows = false;
    if (!config_file.empty()) {
        std::string text;
        if (!platform::read_whole_file(config_file, text)) {
            console_write("\n" + text_of(kMsgNoConfig) + "\n");
        } else {
            s.config_file = config_file;
            apply_config_text(text, system_config_context(s.args.no_f11f12, s.adapter_class));
        }
    }
    if (s.args.no_ems) settings().ems = false;
    normalise_work_directories();
    use_overlay_copy();
    if (s.args.no_f11f12) settings().f11f12 = false;
    ui::apply_window_configuration();
    open_configured_alternate();

    s.startup_command = startup_command(s.args, settings().command);
    load_message_group(1);
    allocate_start_tables();
    create_workspace();
    s.printer_device = "PRN:";
    interactive_level() = kLevelInteractive | (s.startup_command.empty() ? 0 : kLevelStartupPending);
    if (!mem::memory_available(40000 + 1024)) {
        mem::purge_all_and_compact();
        if (!mem::memory_available(40000 + 1024))
            fatal_exit("\n" + text_of(kMsgInsufficientMemory) + "\n");
    }
    open_user_resource_file();
    if (signon) show_signon(false);
    else if (!plain) console_clear();

    // From here on errors have a console, an alert and a cleanup to go through, ready for the
    // first command.
    install_reporter_hooks();

    run_main_loop();
}

}  // namespace tarnic
