/*
 * Checks how startup reads its arguments, edits typed lines, and names and opens the resource
 * file. Arguments become a CommandLine, whose tail startup_command turns into a DO line that
 * replaces the configured command. A LineEditor works on a CommandHistory: Enter stores the line
 * there and reset begins the next one. The resource file functions get their directory check,
 * opening, question and removal as callbacks, so these tests need no real files.
 */
#include <gtest/gtest.h>

#include "startup/command_line.h"
#include "startup/line_editor.h"
#include "startup/resource_file.h"

namespace tarnic {
namespace {

TEST(CommandLine, TailBecomesDoCommandAndWinsOverCommand) {
    CommandLine c = parse_command_line({"prog", "x", "y"});
    EXPECT_EQ(c.tail, "prog x y");
    EXPECT_EQ(startup_command(c, "DIR\n"), "DO prog x y\n");
    // With no tail the configured command comes back as it is, without a newline being added.
    EXPECT_EQ(startup_command(parse_command_line({}), "DIR"), "DIR");
    EXPECT_EQ(startup_command(parse_command_line({"-t"}), ""), "");
}

TEST(CommandLine, DashLettersInEitherCase) {
    CommandLine c = parse_command_line({"-c/tmp/my.tq", "-X", "-e", "-K", "-T", "-"});
    EXPECT_TRUE(c.config_given);
    EXPECT_EQ(c.config_name, "/tmp/my.tq");
    EXPECT_TRUE(c.no_ems);
    EXPECT_TRUE(c.no_f11f12);
    EXPECT_TRUE(c.no_signon);
    EXPECT_EQ(c.tail, "");
}

// Two dashes never name a one-letter switch: "--config" is not -C.
TEST(CommandLine, TwoDashWords) {
    // Known long words match in either case. Unknown ones and a bare "--" are dropped, and the
    // word after them still reaches the tail.
    CommandLine c = parse_command_line({"--config", "--Version", "--kiosk", "--", "prog"});
    EXPECT_FALSE(c.config_given);
    EXPECT_FALSE(c.no_f11f12);
    EXPECT_TRUE(c.version);
    EXPECT_FALSE(c.help);
    EXPECT_EQ(c.tail, "prog");
    EXPECT_TRUE(parse_command_line({"--HELP"}).help);
    EXPECT_FALSE(parse_command_line({"-help"}).help);  // -h: a dash letter, ignored
}

TEST(CommandLine, WordThatWouldReach256IsSkipped) {
    std::string big(250, 'a');
    // A word that does not fit is skipped alone; later words are still tried, so the third one is
    // kept.
    CommandLine c = parse_command_line({big, "bbbbbb", "cccc"});
    // 250 + 1 + 6 = 257 is too long; 250 + 1 + 4 = 255 still fits.
    EXPECT_EQ(c.tail, big + " cccc");
    EXPECT_LT(c.tail.size(), 256u);
    CommandLine d = parse_command_line({std::string(255, 'z')});
    EXPECT_EQ(d.tail.size(), 255u);
    // A word that is too long is dropped whole, not cut to 255.
    EXPECT_EQ(parse_command_line({std::string(256, 'z')}).tail, "");
}

// Returns the outcome of the last key, or Editing for an empty text. The cast keeps bytes above
// 127 from turning into negative key codes where char is signed.
LineEditor::Outcome type(LineEditor& e, const std::string& text) {
    LineEditor::Outcome last = LineEditor::Outcome::Editing;
    for (char c : text) last = e.key(static_cast<unsigned char>(c));
    return last;
}

TEST(LineEditor, EditingKeys) {
    CommandHistory h;
    LineEditor e(h);
    type(e, "DISPLY");
    e.key(kKeyLeft);
    type(e, "A");  // insert before the Y
    EXPECT_EQ(e.text(), "DISPLAY");
    e.key(kKeyHome);
    e.key(kKeyDel);
    EXPECT_EQ(e.text(), "ISPLAY");
    e.key(kKeyIns);  // overwrite mode
    type(e, "XX");
    EXPECT_EQ(e.text(), "XXPLAY");
    e.key(kKeyEnd);
    e.key(kKeyBackspace);
    EXPECT_EQ(e.text(), "XXPLA");
    e.key(kKeyRight);  // at the end: stays
    EXPECT_EQ(e.cursor(), 5u);
    EXPECT_EQ(e.key(kKeyEnter), LineEditor::Outcome::Done);
    EXPECT_EQ(h.size(), 1u);
}

TEST(LineEditor, UpAndDownRecallEarlierLines) {
    CommandHistory h;
    LineEditor e(h);
    // The carriage return acts as Enter and puts the line into the history.
    type(e, "? 1\r");
    e.reset();
    type(e, "? 2\r");
    e.reset();
    e.key(kKeyUp);
    EXPECT_EQ(e.text(), "? 2");
    e.key(kKeyUp);
    EXPECT_EQ(e.text(), "? 1");
    e.key(kKeyUp);  // nothing older
    EXPECT_EQ(e.text(), "? 1");
    e.key(kKeyDown);
    EXPECT_EQ(e.text(), "? 2");
    // Stepping down past the newest line leads back to an empty one.
    e.key(kKeyDown);
    EXPECT_EQ(e.text(), "");
}

TEST(LineEditor, LineHoldsAtMost1024Bytes) {
    CommandHistory h;
    LineEditor e(h);
    // The last 6 of the 1030 keys find the line full and add nothing.
    type(e, std::string(1030, 'x'));
    EXPECT_EQ(e.text().size(), LineEditor::kMaxLine);
}

TEST(ResourceFile, NameForms) {
    // Makes D:\RES the one directory. A trailing backslash marks a directory without this check,
    // and a name that is neither is used as the file itself.
    auto is_dir = [](const std::string& p) { return p == "D:\\RES"; };
    EXPECT_EQ(resource_file_name("", is_dir), "WENUSER");
    EXPECT_EQ(resource_file_name("C:\\X\\", is_dir), "C:\\X\\WENUSER");
    EXPECT_EQ(resource_file_name("D:\\RES", is_dir), "D:\\RES\\WENUSER");
    EXPECT_EQ(resource_file_name("MINE.DBF", is_dir), "MINE.DBF");
}

TEST(ResourceFile, OnlyAnInvalidFileLeadsToTheQuestion) {
    // The field answer is what the question would return if asked. Rows with answer true and no
    // questions show that a Yes has no effect unless it was asked for.
    struct Case {
        int first_error;
        bool answer;
        bool opened;
        int questions;
        int removals;
    } cases[] = {
        {0, false, true, 0, 0},     // opened at once
        {702, true, false, 0, 0},   // in use by another: run without, no question
        {705, true, false, 0, 0},   // access denied
        {120, true, false, 0, 0},   // does not exist
        {104, true, false, 0, 0},   // read error: not "invalid", no question
        {294, false, false, 1, 0},  // invalid, answer No (the default): kept
        {294, true, true, 1, 1},    // invalid, answer Yes: replaced
    };
    for (const Case& c : cases) {
        int opens = 0, questions = 0, removals = 0;
        ResourceFileOpener o;
        // Only the first attempt fails, so a second would succeed. Error 702 still ends unopened,
        // which shows that it is not retried; 294 with Yes opens on the second attempt, after one
        // removal.
        o.open = [&] { return opens++ == 0 ? c.first_error : 0; };
        o.ask_overwrite = [&] {
            ++questions;
            return c.answer;
        };
        o.remove_files = [&] { ++removals; };
        EXPECT_EQ(open_resource_file(o), c.opened) << c.first_error;
        EXPECT_EQ(questions, c.questions) << c.first_error;
        EXPECT_EQ(removals, c.removals) << c.first_error;
    }
}

}  // namespace
}  // namespace tarnic
