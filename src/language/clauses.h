// Clause kinds and the clause reader.
//
// A compiled line is the verb byte, the bytes of the clauses present in
// the order of the verb's template, and the end byte FE hex (the layout is
// written down in docs/compiled-lines.md). Every clause kind is one entry
// of the clause registry: its number (0 to 261, a file format), its leading
// keyword (0 for a positional clause), its parser and the decoder that
// tells a handler where the clause begins and ends.
//
// Verb handlers read their clauses only through ClauseReader:
//   ClauseReader r(line);
//   if (r.has(2)) evaluate(r.expression(2));
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/clause_codes.h"
#include "language/scanner.h"
#include "language/verbs.h"
#include "platform/bytes.h"

namespace tarnic {

constexpr unsigned kClauseKindCount = 262;
constexpr unsigned kTemplateBytes = 12;
constexpr std::size_t kMaxClauseBytes = 1024;  // clause data of one line
constexpr uint8_t kEndOfLine = 0xFE;
constexpr uint8_t kTextLeader = 0xFB;   // FB, 16-bit length, bytes
constexpr uint8_t kExprStart = 0xFC;
constexpr uint8_t kExprEnd = 0xFD;

constexpr unsigned kVerbCodes = 150;

// Numbers of the clause kinds (a file format: templates name them).
enum ClauseKind : uint16_t {
    kClauseNone = 0,
    kClauseOptimize = 1,      // OPTIMIZE 2F / NOOPTIMIZE 30
    kClauseScope = 2,         // ALL 03 / REST 24 / NEXT 1E expr / RECORD 23 expr
    kClauseFor = 3,           // 13 expr
    kClauseWhile = 4,         // 2B expr
    kClauseToNames = 5,       // 28 FB names (TO memvar list)
    kClauseExprList = 6,      // expr {07|17 expr}
    kClauseNever = 7,         // never consumes
    kClauseExpression = 8,    // expr
    kClauseItems = 9,         // ? items
    kClauseGoTarget = 10,     // TOP 29 / BOTTOM 36 / expr
    kClauseFileName = 11,     // FB name or expr
    kClauseDoHead = 12,       // WHILE 2B expr / CASE C9 / FB procedure name
    kClauseIn = 13,           // 16 FB name or expr
    kClauseWith = 14,         // DE expr list (WITH)
    kClauseForHead = 15,      // FB var, expr, 28, expr
    kClauseStep = 16,         // D4 expr (STEP)
    kClauseToTarget = 17,     // 28 then 21 (PRINTER) or 12 FB/expr (FILE)
    kClauseListSubject = 18,  // STRUCTURE/STATUS/MEMORY/HISTORY flags, FILES [LIKE]
    kClauseFieldList = 19,    // [FIELDS] expr list
    kClauseReturnTo = 20,     // 28 then MASTER (D1) or FB name
    kClauseToNamesPlain = 21, // TO names (STORE)
    kClauseSetWord = 22,      // SET keyword code byte
    kClauseRecordFlag = 23,   // RECORD 23 (GO RECORD n)
    kClauseInArea = 24,       // IN 16 expr
    kClauseAssignment = 25,   // expr (target) expr (value), written by the line compiler
    kClauseVariables = 26,    // 03 [18|C9 FB skeleton] (ALL [LIKE|EXCEPT]) / FB "A,B,C"
    kClauseArrays = 27,       // { FB name, expr {07 expr} } (DIMENSION)
    kClausePublicSubject = 28,  // 04 arrays (PUBLIC ARRAY) / variables
    kClauseFlagPage = 30,     // PAGE
    kClauseFlagRuntime = 31,  // RUNTIME
    kClauseFlagEncrypt = 32,  // ENCRYPT
    kClauseFlagNodebug = 33,  // NODEBUG / NODELETE
    kClauseFlagOff = 34,      // OFF
    kClauseFlagAdditive = 35, // ADDITIVE
    kClauseFlagAll = 36,      // ALL
    // Prompted input.
    kClauseFlagWindow = 37,   // WINDOW 2C
    kClauseFlagNoWait = 38,   // NOWAIT 3A
    kClauseFlagClear = 39,    // CLEAR 0C
    kClauseTimeout = 40,      // DB expr (TIMEOUT)
    kClauseToVariable = 41,   // 28 FB name
    kClausePromptTo = 42,     // 28 FB name [expr] (ACCEPT, INPUT: [prompt] TO name)
    kClauseKeys = 43,         // [0C] [expr] (KEYBOARD [CLEAR] [text])
    kClauseFlagPlain = 44,    // PLAIN 3B
    kClauseOnTrap = 45,       // 10 (ERROR) / CA (ESCAPE) / 17 (KEY), then FB command; FB kept text
    kClauseFlagNoConsole = 46,  // NOCONSOLE 39
    kClauseDirectory = 47,    // [20 expr (ON drive)] [18 name (LIKE skeleton)]
    // PACK, ZAP, CREATE FROM, COPY STRUCTURE EXTENDED.
    kClauseFlagMemo = 190,       // MEMO (MEMORY's byte, 1B)
    kClauseFlagDbf = 191,        // DBF 31
    kClauseFlagStructure = 192,  // STRUCTURE D9
    kClauseFlagExtended = 193,   // EXTENDED CD
    kClauseFromName = 194,       // 15 name (FROM file)
    // Window commands (the layouts are in docs/compiled-lines.md).
    kClauseDefineObject = 100,     // DEFINE WINDOW ... / kept text
    kClauseActivateObject = 101,   // ACTIVATE WINDOW ... / ACTIVATE SCREEN / kept text
    kClauseDeactivateObject = 102,
    kClauseShowObject = 103,
    kClauseHideObject = 104,
    kClauseReleaseObject = 105,
    kClauseClearObject = 106,
    kClauseMoveObject = 107,
    kClauseSizeObject = 108,
    kClauseZoomObject = 109,
    kClauseSaveObject = 110,       // SAVE WINDOW ... / SAVE SCREEN ... / kept text
    kClauseRestoreObject = 111,
    kClauseWindowNames = 112,      // name {07 name}
    kClauseInWindow = 113,         // 16 then 26 (SCREEN) or name
    kClausePlace = 114,            // 29 TOP / 36 BOTTOM / DC SAME
    kClauseNoShow = 115,           // DB
    kClauseSaveFlag = 116,         // 25
    kClauseFromPair = 117,         // 15 expr 07 expr
    kClauseToPair = 118,           // 28 expr 07 expr
    kClauseByPair = 119,           // 38 expr 07 expr
    kClauseCenter = 120,           // CA
    kClauseColor = 121,            // 0D then D9 expr / FB list / expr
    kClauseGrow = 122,             // CE GROW / D5 NOGROW
    kClauseFloat = 123,            // CC FLOAT / D3 NOFLOAT
    kClauseClose = 124,            // CB CLOSE / D0 NOCLOSE
    kClauseZoomFlag = 125,         // E2 ZOOM / DE NOZOOM
    kClauseShadow = 126,           // DC SHADOW / DA NOSHADOW
    kClauseTitle = 127,            // 27 expr
    kClauseFill = 128,             // E0 expr
    kClauseFooter = 129,           // CD expr
    kClauseMinimize = 130,         // CA
    kClauseBorder = 131,           // DF / 0F / DD / D8 / E1 / expression list
    kClauseZoomMode = 132,         // CC MIN / CB MAX / E3 NORM
    kClauseZoomOrigin = 133,       // 05 or 15, then expr 07 expr
    kClauseSizePair = 134,         // E0 expr 07 expr
    kClauseToWindowFile = 135,     // 28 then 1B name (MEMO) or name
    kClauseFromWindowFile = 136,   // 15 then 1B name (MEMO) or name
    kClauseToImage = 137,          // 28 FB variable name
    kClauseFromImage = 138,        // 15 FB variable name
    // Tables (the layouts are in docs/compiled-lines.md).
    kClauseAlias = 150,            // 02 FB name (ALIAS name)
    kClauseFlagAgain = 151,        // AGAIN
    kClauseFlagNoUpdate = 152,     // NOUPDATE
    kClauseShareMode = 153,        // 45 EXCLUSIVE / 53 SHARED
    kClauseIndexFiles = 154,       // CE names (INDEX file, file ...)
    kClauseOrder = 155,            // D0 [D7] name [D0 name] [CA|CB] (ORDER [TAG] n [OF file] [ASC|DESC])
    kClauseReplacements = 156,     // expr DE expr [01] {07 expr DE expr [01]} (field WITH value [ADDITIVE])
    kClauseFlagBlank = 157,        // BLANK
    kClauseToFile = 158,           // 28 FB name or expr (TO file)
    kClauseSortKeys = 159,         // 20 expr flags {07 expr flags} (ON field [/A][/C][/D], ...)
    kClauseSortOrder = 160,        // CA ASCENDING / CB DESCENDING
    kClauseFieldsList = 161,       // 11 expr {07 expr} (FIELDS list, the keyword required)
    kClauseCount = 170,            // expr, as kind 8, which leaves an IN keyword to its position (SKIP)
    // SCATTER, GATHER, INSERT, COPY MEMO and APPEND MEMO (with 190 MEMO and
    // 194 FROM file).
    kClauseArrayOrMemvarTo = 210,    // 28 FB name (TO array) / CF (MEMVAR)
    kClauseArrayOrMemvarFrom = 211,  // 15 FB name (FROM array) / CF (MEMVAR)
    kClauseFlagBefore = 212,         // BEFORE CB
    kClauseMemoField = 213,          // 1B expr (MEMO field)
    kClauseFlagOverwrite = 214,      // OVERWRITE D2
    kClauseMemoCopy = 215,           // 1B expr [28 name or expr] [01] (MEMO field TO file ADDITIVE)
    // COPY TO and APPEND FROM: the file's form.
    kClauseDataFormat = 216,  // CF format [with]; FB kept text for the forms not built
    // The aggregates and the copies between tables and arrays.
    kClauseCalcFunctions = 180,    // E0 function count expr... {07 E0 ...} (CALCULATE's functions)
    kClauseToArray = 181,          // 04 FB name (TO ARRAY name)
    kClauseFromArray = 182,        // 04 FB name (FROM ARRAY name)
    kClauseKeptText = 260,    // FB the clause text, kept until its command is built
    kClauseRestText = 261,    // FB the rest of the line (may be empty)
};

// Bytes emitted by the compiler, in the order of the layout.
class ByteSink {
public:
    void put(uint8_t b) { bytes_.push_back(b); }
    void put16(uint16_t v) { platform::put16(bytes_, v); }
    void put32(uint32_t v) { platform::put32(bytes_, v); }
    void append(const uint8_t* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    void append(const std::vector<uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    void text(std::string_view t);  // FB, 16-bit length, bytes
    std::size_t size() const { return bytes_.size(); }
    void truncate(std::size_t n) { bytes_.resize(n); }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Expressions inside clauses are compiled by the expression compiler. It
// takes the scanner at the expression's first token, writes FC, the code
// and FD, and returns the bytes written, 0 when no expression is present,
// or a negative error number; the scanner is left on the first token after
// the expression (as the current token, not consumed). The expression
// compiler of src/expr is installed from the start; tests may put another
// in its place.
using ExpressionCompiler = int (*)(Scanner& scanner, ByteSink& out, unsigned flags);
// The expression compiler of expr/, the one in force unless replaced.
int compile_with_expression_compiler(Scanner& scanner, ByteSink& out, unsigned flags);
void set_expression_compiler(ExpressionCompiler fn);
ExpressionCompiler expression_compiler();
int compile_expression(Scanner& scanner, ByteSink& out, unsigned flags = 0);

// The length of expression code that starts with FC, FD included; 0 when
// `p` does not start expression code or the code runs past `end`.
std::size_t expression_code_length(const uint8_t* p, const uint8_t* end);

// A template: up to 12 bytes of clause numbers; a number 255 or above is
// the byte FF followed by (number - 254); a 0 ends it.
using Template = std::array<uint8_t, kTemplateBytes>;
Template make_template(std::initializer_list<uint16_t> kinds);
std::vector<uint16_t> template_kinds(const Template& t);

struct VerbTemplate {
    Template clauses{};
    uint8_t required = 0;  // bit i: position i must be present
};
// The template of a verb code (an empty one for codes without clauses).
const VerbTemplate& verb_template(uint8_t verb);
// A module that brings a verb's syntax enters its template here; the
// built-in table gives the others. Unregistering restores the built-in one.
bool register_verb_template(uint8_t verb, const VerbTemplate& t);
void unregister_verb_template(uint8_t verb);
// The templates in force, by verb code; a part of the language layer's
// state (language/language_state.h). They start as the built-in ones.
struct VerbTemplates {
    std::array<VerbTemplate, kVerbCodes> by_verb;
    VerbTemplates();
};

struct ClauseParseContext;
using ClauseParser = int (*)(ClauseParseContext& ctx);
// How many bytes of a compiled clause follow its first byte; the clause
// starts at `p` (its first byte); returns the whole clause length, or 0
// when the bytes do not form the clause.
using ClauseDecoder = std::size_t (*)(const uint8_t* p, const uint8_t* end);

struct ClauseInfo {
    uint16_t number;
    uint16_t keyword;        // clause-keyword code; 0: positional
    ClauseParser parser;
    ClauseDecoder decoder;
    // Bytes with which the compiled clause can begin (the keyword's low
    // byte for keyword clauses); a handler's reader tells by them which
    // positions are present.
    std::array<uint8_t, 6> leaders;
    bool fills_at_end;       // filled (empty) when the line has ended
    const char* name;
};
// The registry entry of a clause kind, nullptr for an unused number.
const ClauseInfo* clause_info(uint16_t kind);
// How many entries the registry lists (two with one number would leave
// fewer kinds than entries).
std::size_t clause_registry_entries();

// Reads a compiled line by its verb's template.
class ClauseReader {
public:
    explicit ClauseReader(const uint8_t* line, std::size_t max_length = 1 + kMaxClauseBytes + 1);
    // Reads the clauses of a command form (see "Command forms" below) by
    // its clause list, from `p` up to the end of the line or `end`.
    ClauseReader(const std::vector<uint16_t>& kinds, const uint8_t* p, const uint8_t* end);
    uint8_t verb() const { return line_[0]; }
    std::size_t positions() const { return kinds_.size(); }
    uint16_t kind(std::size_t position) const { return kinds_.at(position); }
    bool has(std::size_t position) const { return position < starts_.size() && starts_[position] != nullptr; }
    // The clause's first byte (the keyword byte for keyword clauses).
    const uint8_t* clause(std::size_t position) const { return starts_.at(position); }
    std::size_t length(std::size_t position) const { return lengths_.at(position); }
    // The clause after its keyword byte (the whole clause for positional
    // kinds).
    const uint8_t* body(std::size_t position) const;
    // The first expression code in the clause body (nullptr when none).
    const uint8_t* expression(std::size_t position) const;
    // The text of a clause whose body begins with FB.
    std::string_view text(std::size_t position) const;
    // Every expression of an expression-list clause, in order.
    std::vector<const uint8_t*> expressions(std::size_t position) const;
    // A variables clause (kind 26, or the same bytes inside another kind).
    struct Variables {
        bool all = false;           // ALL [LIKE | EXCEPT skeleton]
        bool like = true;           // LIKE (or no skeleton); false: EXCEPT
        bool has_skeleton = false;
        std::string skeleton;       // upper case
        std::vector<std::string> names;
    };
    Variables variables(std::size_t position) const;
    // The arrays of an arrays clause (kind 27, or PUBLIC ARRAY): each
    // name with the expression code of its subscripts.
    struct Array {
        std::string_view name;
        std::vector<const uint8_t*> subscripts;
    };
    std::vector<Array> arrays(std::size_t position) const;
    // Length of the whole line, end byte included.
    std::size_t line_length() const { return length_; }

private:
    // Finds the positions present from `p`; returns where reading stopped.
    const uint8_t* read(const uint8_t* p, const uint8_t* end);
    const uint8_t* line_;
    std::size_t length_ = 0;
    std::vector<uint16_t> kinds_;
    std::vector<const uint8_t*> starts_;
    std::vector<std::size_t> lengths_;
};

// Reads FB, 16-bit length, bytes at `p`.
std::string_view read_text(const uint8_t* p);

// The bytes taken by the clauses of a clause list starting at `p`: the
// positions present, read as ClauseReader does (0 when none).
std::size_t clause_list_length(const std::vector<uint16_t>& kinds, const uint8_t* p, const uint8_t* end);

// ---------------------------------------------------------------------------
// Command forms.
//
// Verbs shared by several commands (DEFINE WINDOW and DEFINE MENU, SAVE
// SCREEN and SAVE TO ...) have one template position, the verb's "object"
// clause. It begins with the object keyword's low byte, then, for forms
// that name one window, that name (text, or the expression of "(expr)"),
// then the clauses of the form's own clause list. Forms that are not built
// yet keep their text (FB text) instead; their handlers raise "Feature not
// available.". The layouts are listed in docs/compiled-lines.md.
struct CommandForm {
    uint16_t object_kind;   // the verb's object clause kind
    uint8_t object;         // the object keyword's low byte
    bool named;             // a window name follows the object byte
    std::vector<uint16_t> kinds;  // the form's clause list
    uint32_t required = 0;  // positions that must be present
    uint32_t one_of = 0;    // at least one of these positions must be present
};
// The form of an object clause kind for an object byte, nullptr when none.
const CommandForm* command_form(uint16_t object_kind, uint8_t object);
// Every form (for the test that leaders stay distinct within each list).
const std::vector<CommandForm>& command_forms();

// Object bytes of the built forms.
constexpr uint8_t kObjectWindow = clause::byte_of(clause::WINDOWS);  // WINDOW, WINDOWS
constexpr uint8_t kObjectScreen = clause::byte_of(clause::SCREEN);
// The memory variables' forms (RELEASE names, SAVE TO, RESTORE FROM): no
// object word is written in the source; the byte is MEMVAR's.
constexpr uint8_t kObjectMemvar = clause::byte_of(clause::MEMVAR);

// The share mode of USE: EXCLUSIVE and SHARED (which has no keyword code of
// its own; EXCLUSIVE's low byte is AGAIN's).
constexpr uint8_t kShareExclusive = 0x45;
constexpr uint8_t kShareShared = 0x53;

// The flags byte after each key field of an ON clause (SORT).
enum : uint8_t { kSortKeyAscending = 1, kSortKeyNoCase = 2, kSortKeyDescending = 4 };

// CALCULATE's functions: each begins with this byte, then the function's
// number, then its argument count and its arguments' expression code.
constexpr uint8_t kCalcLeader = 0xE0;
enum CalcFunction : uint8_t { kCalcAvg, kCalcCnt, kCalcMax, kCalcMin, kCalcNpv, kCalcStd, kCalcSum, kCalcVar };

// Positions in the clause lists of the window forms.
namespace form {
enum DefineWindow { kDefFrom, kDefTo, kDefColor, kDefGrow, kDefFloat, kDefClose, kDefZoom, kDefShadow,
                    kDefTitle, kDefIn, kDefFill, kDefFooter, kDefMinimize, kDefBorder };
enum WindowList { kListAll, kListIn, kListPlace, kListFlag, kListNames };  // ACTIVATE, SHOW, HIDE
enum Deactivate { kDeactAll, kDeactNames };
enum Release { kRelNames };
enum Move { kMoveTo, kMoveBy, kMoveCenter };
enum Size { kSizeTo, kSizeBy };
enum Zoom { kZoomMode, kZoomOrigin, kZoomTo, kZoomSize };
enum WindowFile { kFileAll, kFileTarget, kFileNames };  // SAVE WINDOW, RESTORE WINDOW
enum Image { kImageVariable };                          // SAVE SCREEN, RESTORE SCREEN
enum ReleaseVariables { kRelVariables };                // RELEASE names / ALL ...
enum MemoryFile { kMemFile, kMemOption };  // SAVE TO (option: ALL ...), RESTORE FROM (option: ADDITIVE)
}  // namespace form

// A decoded object clause.
class FormReader {
public:
    // `r` reads the verb's line, `position` is the object clause's position.
    FormReader(const ClauseReader& r, std::size_t position);
    // False when the clause is absent or holds kept text.
    bool built() const { return form_ != nullptr; }
    uint8_t object() const { return object_; }
    // The window name (FB text or expression code), nullptr when none.
    const uint8_t* name() const { return name_; }
    const ClauseReader& clauses() const { return clauses_; }

private:
    const CommandForm* form_ = nullptr;
    uint8_t object_ = 0;
    const uint8_t* name_ = nullptr;
    ClauseReader clauses_;
};

}  // namespace tarnic
