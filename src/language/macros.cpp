/*
 * Finds macro references in source lines and replaces them when the line runs. compile_source_line
 * stores a line that holds a reference as a macro line with its text, and compiles other lines
 * directly. run_macro_line later expands that text through the resolver's callbacks, compiles the
 * result and runs it, so each run sees the values of that moment. The macro character and the
 * resolver belong to the current language state.
 */
#include "language/macros.h"

#include "language/dispatch.h"
#include "language/errors.h"
#include "language/language_state.h"
#include "platform/bytes.h"

namespace tarnic {

namespace {

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }
}  // namespace

char macro_character() { return language_state().macro_char; }
void set_macro_character(char c) { language_state().macro_char = c; }
void set_macro_resolver(MacroResolver r) { language_state().macro_resolver = std::move(r); }
MacroResolver& macro_resolver() { return language_state().macro_resolver; }

// May shorten `line` even when it returns false: with "&", "x = 1 && note" becomes "x = 1 " and a
// line feed. A reference counts only when a letter or underscore follows the macro character, so
// "&5" is plain text.
bool needs_macro_substitution(std::string& line, bool text_mode) {
    if (text_mode) return false;
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '\\') return false;
    const char m = macro_character();
    bool found = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n') break;
        if (line[i] != m) continue;
        if (i + 1 < line.size() && line[i + 1] == m) {
            line[i] = '\n';  // the comment is cut off
            line.resize(i + 1);
            break;
        }
        if (i + 1 < line.size() && name_start(line[i + 1])) found = true;
    }
    return found;
}

// With A holding "cust", "&a.db" becomes "custdb" and "&a..db" becomes "cust.db", since the first
// dot ends the name and is replaced with it.
int expand_macros(std::string& text) {
    const char m = macro_character();
    int substitutions = 0;
    std::size_t i = 0;
    while ((i = text.find(m, i)) != std::string::npos) {
        if (i + 1 >= text.size() || !name_start(text[i + 1])) {
            ++i;
            continue;
        }
        std::size_t q = i + 1;
        std::string name;
        while (q < text.size() && name_char(text[q])) {
            // Characters past the eleventh are dropped from the name but still belong to the
            // reference.
            if (name.size() < kMacroNameChars) name += platform::upper_ascii(text[q]);
            ++q;
        }
        std::size_t ref_end = q;
        bool dot = q < text.size() && text[q] == '.';
        if (dot) ref_end = q + 1;
        std::optional<std::string> value;
        std::size_t b = q;
        while (!dot && b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
        // Blanks may stand before the bracket. A dot rules out subscripts, and for a name that is
        // no array the bracket stays as text after the value.
        if (!dot && b < text.size() && (text[b] == '(' || text[b] == '[') && macro_resolver().is_array &&
            macro_resolver().is_array(name)) {
            char open = text[b], close = open == '(' ? ')' : ']';
            int depth = 0;
            // Finds the matching bracket by counting nested ones of the same kind; without one,
            // the reference is left in place.
            std::size_t e = b;
            for (; e < text.size(); ++e) {
                if (text[e] == open) ++depth;
                else if (text[e] == close && --depth == 0) break;
            }
            if (e < text.size() && macro_resolver().element) {
                value = macro_resolver().element(name, std::string_view(text).substr(b + 1, e - b - 1));
                if (value) ref_end = e + 1;
            }
        } else if (macro_resolver().variable) {
            value = macro_resolver().variable(name);
        }
        if (!value) {
            // Steps past the unresolved reference, otherwise the same one would be found forever.
            i = ref_end;
            continue;
        }
        // Ends values that refer to themselves: A holding "&a" fails at the 257th substitution.
        if (++substitutions > kMaxMacroReferences) return err::RECURSIVE_MACRO_DEFINITION;
        // Checks the length after the replacement, so a result of 1023 bytes passes and 1024 does
        // not.
        if (text.size() - (ref_end - i) + value->size() >= kMaxSourceLine) return err::LINE_TOO_LONG;
        text.replace(i, ref_end - i, *value);
        // The substituted text is scanned again from the same place.
    }
    return 0;
}

int compile_source_line(std::string_view source, ByteSink& out, CompileState& state) {
    // A copy, because the check may cut the comment off; compile_line then gets the cut line too.
    std::string line(source);
    if (needs_macro_substitution(line, state.text_mode)) {
        std::size_t first = line.find_first_not_of(" \t");
        std::string_view text = std::string_view(line).substr(first);
        std::size_t nl = text.find('\n');
        if (nl != std::string_view::npos) text = text.substr(0, nl);
        if (text.size() >= kMaxSourceLine) return -err::LINE_TOO_LONG;
        std::size_t begin = out.size();
        out.put(verb::MACRO_LINE);
        out.text(text);
        out.put(kEndOfLine);
        return static_cast<int>(out.size() - begin);
    }
    return compile_line(line, out, state);
}

// The byte skipped is the verb code. The compiled code lives in a local sink, which lasts until
// run_line returns.
void run_macro_line(const uint8_t* line) {
    std::string text(read_text(line + 1));
    int err = expand_macros(text);
    if (err) raise_error(err);
    CompileState state;  // TEXT mode is cleared
    ByteSink code;
    compile_line_or_raise(text, code, state);
    run_line(code.bytes().data());
}

}  // namespace tarnic
