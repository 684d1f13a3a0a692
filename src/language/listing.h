// What every listing shares (DISPLAY and LIST of memory, status,
// structure, files and records, DIR, and SELECT's result): the screenful
// pause and the redirection of TO PRINTER, TO FILE and NOCONSOLE.
//
// The pause waits at the screen, which lives in a layer above this one:
// the screen layer lends its step (set_pause_step) when its modules are
// installed. Until then a listing never waits.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnic::interp {

// What the pause step tells a listing: go on; go on after a wait (the
// record listing writes its heading again); stop at once, writing no
// totals (Escape under SET ESCAPE ON).
enum class Pause { Go, Waited, Stop };

// The pause step of a listing whose line count is `count`: `lines` lines
// were added since the last step (1 for each line of DISPLAY and DIR, a
// block's own line count, 0 for LIST, which never waits).
using PauseStep = Pause (*)(int& count, int lines);
void set_pause_step(PauseStep step);
Pause pause_step(int& count, int lines);

// The part of the memory listing after the system variables: the menus,
// popups and windows, which the screen layer keeps and lends this text of
// (empty until it does).
using MemoryObjectsText = std::string (*)();
void set_memory_objects_text(MemoryObjectsText text);
std::string memory_objects_text();

// A listing's redirection, from the start of its command to its end:
// TO PRINTER puts the printer in force, TO FILE writes the listing into a
// new text file (default extension TXT) after SET MARGIN blanks, and
// NOCONSOLE takes the console out of force. Each is undone on every way
// out; finish() closes the file and raises a write error it met.
class ListingOutput {
public:
    // `to` is the clause TO PRINTER (28 21) or TO FILE (28 12 name), or
    // nullptr; `end` bounds it.
    ListingOutput(const uint8_t* to, const uint8_t* end, bool noconsole = false);
    ~ListingOutput();
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;
    void finish();

private:
    class FileSink;
    std::unique_ptr<FileSink> file_;
    bool printer_ = false, noconsole_ = false;
    bool saved_printer_ = false, saved_console_ = false;
};

// A name clause's value at `p`: its text (FB), or the value of its
// expression, which must be a string ("Syntax error." otherwise).
std::string name_value(const uint8_t* p, const uint8_t* end);

// Writes `text` to the output in force, each line feed as a new line.
void write_text(std::string_view text);
// Writes `text` (line feeds as new lines) to the output in force, running
// the pause step before each line feed; false when the step stopped it.
bool write_paused(std::string_view text, int& count, bool pausing);

}  // namespace tarnic::interp
